#include "host/hreg.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// File format, one value a line:  HIVE\key\path|name|s|text  or  ...|d|number
// with '\\', '|' and line breaks escaped in names and texts.
namespace {

struct RegValue {
  int hive;
  std::string key, name;
  bool isDword;
  std::string text;
  uint32_t dword;
};

const char* hiveNames[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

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

std::string unescape(const std::string& s) {
  std::string o;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '\\' || i + 1 == s.size()) { o += s[i]; continue; }
    char c = s[++i];
    o += c == 'p' ? '|' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return o;
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] == '\\' && i + 1 < line.size()) { parts.back() += line[i]; parts.back() += line[++i]; }
    else if (line[i] == '|') parts.emplace_back();
    else parts.back() += line[i];
  }
  return parts;
}

std::string normKey(const char* key) {
  std::string k = key ? key : "";
  while (!k.empty() && k.back() == '\\') k.pop_back();
  while (!k.empty() && k.front() == '\\') k.erase(0, 1);
  return k;
}

std::vector<RegValue> load() {
  std::vector<RegValue> vals;
  FILE* f = fopen(hostRegPath(), "rb");
  if (!f) return vals;
  std::string line;
  int c;
  auto flush = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> p = split(line);
    line.clear();
    if (p.size() != 4 || (p[2] != "s" && p[2] != "d")) return;
    size_t slash = p[0].find('\\');
    std::string hive = p[0].substr(0, slash);
    RegValue v{};
    v.hive = hive == hiveNames[0] ? 0 : hive == hiveNames[1] ? 1 : -1;
    if (v.hive < 0) return;
    v.key = slash == std::string::npos ? "" : unescape(p[0].substr(slash + 1));
    v.name = unescape(p[1]);
    v.isDword = p[2] == "d";
    if (v.isDword) v.dword = (uint32_t)strtoul(p[3].c_str(), nullptr, 10);
    else v.text = unescape(p[3]);
    vals.push_back(v);
  };
  while ((c = fgetc(f)) != EOF) {
    if (c == '\n') flush();
    else line += (char)c;
  }
  if (!line.empty()) flush();
  fclose(f);
  return vals;
}

void makeParents(const std::string& path) {
  for (size_t i = 1; i < path.size(); i++)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
}

int save(const std::vector<RegValue>& vals) {
  std::string path = hostRegPath();
  makeParents(path);
  std::string tmp = path + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return 0;
  for (const RegValue& v : vals) {
    std::string line = std::string(hiveNames[v.hive]) + "\\" + escape(v.key) + "|" + escape(v.name);
    line += v.isDword ? "|d|" + std::to_string(v.dword) : "|s|" + escape(v.text);
    fprintf(f, "%s\n", line.c_str());
  }
  bool ok = fflush(f) == 0 && fsync(fileno(f)) == 0;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return 0;
  }
  return 1;
}

RegValue* find(std::vector<RegValue>& vals, int hive, const char* key, const char* name) {
  std::string k = normKey(key);
  for (RegValue& v : vals)
    if (v.hive == hive && strcasecmp(v.key.c_str(), k.c_str()) == 0 &&
        strcasecmp(v.name.c_str(), name ? name : "") == 0)
      return &v;
  return nullptr;
}

int set(int hive, const char* key, const char* name, bool isDword, const char* text, uint32_t d) {
  if (hive != 0 && hive != 1) return 0;
  std::vector<RegValue> vals = load();
  RegValue* v = find(vals, hive, key, name);
  if (!v) {
    vals.push_back(RegValue{hive, normKey(key), name ? name : "", false, "", 0});
    v = &vals.back();
  }
  v->isDword = isDword;
  v->text = text ? text : "";
  v->dword = d;
  return save(vals);
}

}  // namespace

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
  std::vector<RegValue> vals = load();
  RegValue* v = find(vals, hive, key, name);
  if (!v || v->isDword || !out || size == 0) return 0;
  snprintf(out, size, "%s", v->text.c_str());
  return 1;
}

int hostRegGetDword(int hive, const char* key, const char* name, uint32_t* out) {
  std::vector<RegValue> vals = load();
  RegValue* v = find(vals, hive, key, name);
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
  std::vector<RegValue> vals = load();
  RegValue* v = find(vals, hive, key, name);
  if (!v) return 0;
  vals.erase(vals.begin() + (v - vals.data()));
  return save(vals);
}
