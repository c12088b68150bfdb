/*
 * Answers the driver loader's questions about files on disk. Every string result goes through
 * copyOut, which writes the whole text with its terminator or nothing at all. The system-directory
 * override is process-wide state that is consulted before any library is loaded.
 */
#include "host/hlibinfo.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static std::string overrideDir;
static bool overridden;

void hostLibSystemDirectoryOverride(const char* dir) {
  overridden = dir != nullptr;
  overrideDir = dir ? dir : "";
}

// Returns 0 for a null out, an empty string, or one that needs more than size bytes with its
// terminator. For example, "/usr" needs a size of at least 5.
static size_t copyOut(const std::string& s, char* out, size_t size) {
  if (!out || s.empty() || s.size() >= size) return 0;
  memcpy(out, s.c_str(), s.size() + 1);
  return s.size();
}

size_t hostLibSystemDirectory(char* out, size_t size) {
  if (overridden) return copyOut(overrideDir, out, size);
  static void* lib = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);   // never closed
  link_map* map = nullptr;
  if (!lib || dlinfo(lib, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return 0;
  std::string path = map->l_name;
  size_t slash = path.rfind('/');
  // A library that sits directly under the root gives 0, not an empty directory.
  if (slash == std::string::npos || slash == 0) return 0;
  return copyOut(path.substr(0, slash), out, size);
}

int hostFileLastWriteTime(const char* path, uint32_t* high, uint32_t* low) {
  if (!path) return 0;
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  struct stat st;
  int ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  fclose(f);
  if (!ok) return 0;
  // FILETIME counts 100 ns units from 1601-01-01.
  uint64_t t = ((uint64_t)st.st_mtim.tv_sec + 11644473600ull) * 10000000ull +
               (uint64_t)st.st_mtim.tv_nsec / 100;
  if (high) *high = (uint32_t)(t >> 32);
  if (low) *low = (uint32_t)t;
  return 1;
}

int hostLibFileVersion(const char* path, uint32_t* ms, uint32_t* ls) {
  if (ms) *ms = 0;
  if (ls) *ls = 0;
  if (!path) return 0;
  char* real = realpath(path, nullptr);
  if (!real) return 0;
  std::string name = real;
  free(real);
  name = name.substr(name.rfind('/') + 1);
  size_t at = name.find(".so.");
  if (at == std::string::npos) return 0;
  uint32_t part[4] = {0, 0, 0, 0};
  const char* p = name.c_str() + at + 4;
  // Reads up to four dot-separated decimal fields, each at most 0xffff, and missing fields stay 0.
  // For example, libGL.so.1.7 gives ms 0x00010007 and ls 0. A non-digit, an empty field, a fifth
  // field or trailing text fails and leaves both words 0.
  for (int i = 0; i < 4; i++) {
    if (*p < '0' || *p > '9') return 0;
    char* end;
    unsigned long v = strtoul(p, &end, 10);
    if (v > 0xffff) return 0;
    p = end;
    part[i] = (uint32_t)v;
    if (*p == 0) break;
    if (*p != '.' || i == 3) return 0;
    p++;
  }
  if (ms) *ms = part[0] << 16 | part[1];
  if (ls) *ls = part[2] << 16 | part[3];
  return 1;
}

size_t hostFullPathName(const char* path, char* out, size_t size) {
  if (!path || !*path) return 0;
  std::string full;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    full = cwd;
    full += '/';
  }
  full += path;
  std::vector<std::string> parts;
  size_t i = 0;
  // Splits at '/', drops empty and '.' components, and lets '..' drop the component before it but
  // never go past the root, so /a/./b/../../.. becomes /. Links are not followed.
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string tidy;
  for (const std::string& part : parts) tidy += "/" + part;
  if (tidy.empty()) tidy.push_back('/');
  return copyOut(tidy, out, size);
}
