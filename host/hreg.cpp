/*
 * Keeps registry values as one escaped text line each in a single file, parsed and written by
 * hostRegParse and hostRegFormat. Every read loads and parses the whole file again. Every change
 * goes through modify, which takes an exclusive flock on a sibling .lock file, reloads the file,
 * runs a lambda on the values and replaces the file through hostFileReplace. Lookups match the
 * hive exactly and match key and name with hostCaseCompare, after normKey trims the backslashes at
 * the key's ends. A read skips damaged lines, while a change refuses to run when any line is
 * damaged, so a partly damaged file is never rewritten without its unreadable lines.
 */
#include "host/hreg.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/hfilepriv.h"
#include "host/hregtext.h"
#include "host/hstr.h"

namespace {

typedef hostRegValue RegValue;

// Indexed by hive number, so the order must follow HOST_HKEY_LOCAL_MACHINE = 0 and
// HOST_HKEY_CURRENT_USER = 1.
const char* hiveNames[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

// Works in a single pass, so an escape it writes is never escaped again. For example, the text a|b
// is written a\pb, which leaves '|' and line breaks only as separators.
std::string escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '\\') o += "\\\\";
    else if (c == '|') o += "\\p";
    else if (c == '\n') o += "\\n";
    else if (c == '\r') o += "\\r";
    else o += c;
  }
  return o;
}

// Splits the escaped fields of a line at each '|', undoing the escapes;
// false for an escape the writer never makes.
bool splitFields(const std::string& s, std::vector<std::string>* fields) {
  // Starts with one empty field, so "" gives one field and "a||b" gives three.
  fields->assign(1, "");
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (c == '|') {
      fields->emplace_back();
      continue;
    }
    if (c == '\\') {
      if (++i == s.size()) return false;
      c = s[i] == '\\' ? '\\' : s[i] == 'p' ? '|' : s[i] == 'n' ? '\n' : s[i] == 'r' ? '\r' : 0;
      if (c == 0) return false;
    }
    fields->back() += c;
  }
  return true;
}

bool parseDword(const std::string& s, uint32_t* out) {
  // Allowing at most ten digits keeps v within 64 bits before the range check, so 4294967295
  // passes and 4294967296 fails. Leading zeros are accepted.
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (uint64_t)(c - '0');
  }
  if (v > UINT32_MAX) return false;
  *out = (uint32_t)v;
  return true;
}

// The hive's name ends at the first '\'; the key, name, type and value follow.
bool parseLine(const std::string& line, RegValue* v) {
  // For example, HKEY_CURRENT_USER\Software\\X|Vol|d|7 gives hive 1, key Software\X, name Vol and
  // dword 7.
  size_t slash = line.find('\\');
  if (slash == std::string::npos) return false;
  std::string hive = line.substr(0, slash);
  v->hive = hive == hiveNames[0] ? 0 : hive == hiveNames[1] ? 1 : -1;
  std::vector<std::string> f;
  if (v->hive < 0 || !splitFields(line.substr(slash + 1), &f) || f.size() != 4) return false;
  if (f[2] != "s" && f[2] != "d") return false;
  v->key = f[0];
  v->name = f[1];
  v->isDword = f[2] == "d";
  v->text.clear();
  v->dword = 0;
  if (v->isDword) return parseDword(f[3], &v->dword);
  v->text = f[3];
  return true;
}

std::string normKey(const char* key) {
  // Only the ends are trimmed, so "\A\B\" becomes "A\B"; a null key becomes "".
  std::string k = key ? key : "";
  while (!k.empty() && k.back() == '\\') k.pop_back();
  while (!k.empty() && k.front() == '\\') k.erase(0, 1);
  return k;
}

// The stored values; a missing file holds none. False when the file
// cannot be read or has a damaged line, whose neighbours are still given.
bool load(std::vector<RegValue>* vals) {
  vals->clear();
  FILE* f = fopen(hostRegPath(), "rb");
  // A missing file counts as an empty registry; any other open failure fails the load.
  if (!f) return errno == ENOENT;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool readOk = !ferror(f);
  fclose(f);
  return hostRegParse(text, vals) && readOk;
}

void makeParents(const std::string& path) {
  // Creates each ancestor directory in turn, from the one under the root downward. Directories
  // that already exist fail without effect, and any other failure shows up when the lock file
  // cannot be opened.
  for (size_t i = 1; i < path.size(); i++)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
}

// The pointer returned points into vals and stays valid only until vals next grows or shrinks.
RegValue* find(std::vector<RegValue>& vals, int hive, const char* key, const char* name) {
  std::string k = normKey(key);
  for (RegValue& v : vals)
    if (v.hive == hive && hostCaseCompare(v.key.c_str(), k.c_str()) == 0 &&
        hostCaseCompare(v.name.c_str(), name ? name : "") == 0)
      return &v;
  return nullptr;
}

// Holds the registry's lock file locked for one read-modify-write, so that
// writers in other processes wait instead of losing each other's values.
class WriteLock {
 public:
  WriteLock() {
    std::string path = std::string(hostRegPath()) + ".lock";
    makeParents(path);
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Retries the blocking flock when a signal interrupts it; any other failure leaves the lock
    // unheld.
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      close(fd_);
      fd_ = -1;
    }
  }
  ~WriteLock() {
    // Closing the descriptor also releases the flock.
    if (fd_ >= 0) close(fd_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Runs change on the stored values and writes them back, under the lock;
// 0 when the file cannot be read, change declines or the write fails.
template <typename Change>
int modify(Change change) {
  // The lock is taken before load, so no other writer can change the file between this read and
  // the write.
  WriteLock lock;
  std::vector<RegValue> vals;
  if (!lock.held() || !load(&vals) || !change(vals)) return 0;
  std::string text = hostRegFormat(vals);
  return hostFileReplace(hostRegPath(), text.data(), text.size());
}

int set(int hive, const char* key, const char* name, bool isDword, const char* text, uint32_t d) {
  if (hive != 0 && hive != 1) return 0;
  return modify([&](std::vector<RegValue>& vals) {
    RegValue* v = find(vals, hive, key, name);
    if (!v) {
      // A new value is stored with the normalized key and with the name as given; an existing
      // value keeps the spelling already stored.
      vals.push_back(RegValue{hive, normKey(key), name ? name : "", false, "", 0});
      v = &vals.back();
    }
    v->isDword = isDword;
    v->text = text ? text : "";
    v->dword = d;
    return true;
  });
}

// Reading makes do with the lines that can be read; only a change needs
// the whole file.
const RegValue* lookup(std::vector<RegValue>& vals, int hive, const char* key, const char* name) {
  load(&vals);
  return find(vals, hive, key, name);
}

}  // namespace

bool hostRegParse(const std::string& text, std::vector<hostRegValue>* out) {
  out->clear();
  bool clean = true;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Accepts CRLF line ends as well as LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    RegValue v;
    if (parseLine(line, &v)) out->push_back(v);
    else clean = false;
  }
  return clean;
}

std::string hostRegFormat(const std::vector<hostRegValue>& values) {
  std::string text;
  for (const RegValue& v : values) {
    // Any hive other than 1 is written as HKEY_LOCAL_MACHINE.
    text += std::string(hiveNames[v.hive == 1 ? 1 : 0]) + "\\" + escape(v.key) + "|" + escape(v.name);
    text += v.isDword ? "|d|" + std::to_string(v.dword) : "|s|" + escape(v.text);
    text += '\n';
  }
  return text;
}

// Rebuilt on each call into one static string, so the text returned lasts until the next call.
const char* hostRegPath(void) {
  static std::string path;
  const char* env = getenv("DREL_REGISTRY");
  if (env && *env) return (path = env).c_str();
  const char* xdg = getenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  if (xdg && *xdg) path = std::string(xdg) + "/drel/registry";
  else path = std::string(home && *home ? home : ".") + "/.config/drel/registry";
  return path.c_str();
}

int hostRegGetString(int hive, const char* key, const char* name, char* out, size_t size) {
  std::vector<RegValue> vals;
  const RegValue* v = lookup(vals, hive, key, name);
  if (!v || v->isDword || !out || size == 0) return 0;
  // A text longer than size - 1 is cut short, and the call still returns 1.
  snprintf(out, size, "%s", v->text.c_str());
  return 1;
}

int hostRegGetDword(int hive, const char* key, const char* name, uint32_t* out) {
  std::vector<RegValue> vals;
  const RegValue* v = lookup(vals, hive, key, name);
  if (!v || !v->isDword || !out) return 0;
  *out = v->dword;
  return 1;
}

int hostRegSetString(int hive, const char* key, const char* name, const char* value) {
  return set(hive, key, name, false, value, 0);
}

int hostRegSetDword(int hive, const char* key, const char* name, uint32_t value) {
  return set(hive, key, name, true, nullptr, value);
}

int hostRegDeleteValue(int hive, const char* key, const char* name) {
  return modify([&](std::vector<RegValue>& vals) {
    RegValue* v = find(vals, hive, key, name);
    // An absent value makes the change decline, so modify leaves the file untouched and returns 0.
    if (!v) return false;
    vals.erase(vals.begin() + (v - vals.data()));
    return true;
  });
}
