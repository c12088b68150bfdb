// Script calls built from fuzz input: a game directory of the process's
// own with the resources and the console, the bytes read in order (zero
// once they run out), numbers and texts as script literals, user-type
// values set as globals v0, v1 ..., and a call of a catalog function with
// up to one argument more than it declares.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "drel/drelbind.h"
#include "drel/drellua.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klscene.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "tolua/tolua.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/zttime.h"

// Headless, in <temp>/<name>-<pid> with data, save and scripts folders.
inline void fuzzEnterGameDir(const char* name) {
  setenv("DREL_HEADLESS", "1", 1);
  std::filesystem::path dir = std::filesystem::temp_directory_path() / (name + ("-" + std::to_string(getpid())));
  for (const char* sub : {"data", "save", "scripts"}) std::filesystem::create_directories(dir / sub);
  std::filesystem::current_path(dir);
  ztSetLanguage(0);
  ztStartIoThread();
  ztInitResources();
  kluInitConsole(40, 30);
}

template <size_t N>
bool fuzzLeftOut(const char* const (&names)[N], const char* name) {
  for (const char* n : names)
    if (strcmp(n, name) == 0) return true;
  return false;
}

struct FuzzBytes {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (!n) return 0;
    n--;
    return *p++;
  }
  uint64_t word() {
    uint64_t w = 0;
    for (int i = 0; i < 8; i++) w = w << 8 | byte();
    return w;
  }
  // Any double, NaN and the infinities included.
  std::string number() {
    uint64_t w = word();
    double d;
    memcpy(&d, &w, sizeof d);
    if (d != d) return "(0/0)";
    if (d - d != 0) return d > 0 ? "(1/0)" : "(-1/0)";
    char buf[64];
    snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
  }
  // Up to 11 letters, sometimes with format directives after them.
  std::string text() {
    std::string s = "'";
    for (int len = byte() % 12; len > 0; len--) s += (char)('a' + byte() % 26);
    return s + (byte() & 1 ? "%s%n'" : "'");
  }
};

inline void fuzzSetValue(int i, void* p, int tag) {
  lua_beginblock();
  tolua_pushusertype(p, tag);
  lua_setglobal(("v" + std::to_string(i)).c_str());
  lua_endblock();
}

// "r = name(a, b ...)" with as many arguments as the input asks, each from
// argument(in).
template <class Argument>
std::string fuzzCall(const drelBindEntry& f, FuzzBytes& in, Argument argument) {
  int declared = f.args[0] ? 1 : 0;
  for (const char* c = f.args; *c; c++) declared += *c == ',';
  int count = in.byte() % (declared + 2);
  std::string call = std::string("r = ") + f.name + "(";
  for (int i = 0; i < count; i++) call += (i ? ", " : "") + argument(in);
  return call + ")";
}
