#include "drel/drellua.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "drel/drelscript.h"
#include "klu/kluconsole.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "lua/lualib.h"
#include "tolua/tolua.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/ztstr.h"
#include "zent/zttexture.h"

namespace {

// The allocator's caller location for every block of the script library.
constexpr const char* kMemUnit = "lmem.cpp";
constexpr int kFreeLine = 43;
constexpr int kAllocLine = 47;

int lastRunFailed;   // the last script drelLuaRunScript ran stopped at an error

// A taken script resource is released however its run ends: script errors
// unwind through here as exceptions.
struct TakenScript {
  ztResourceRecord* r;
  explicit TakenScript(ztResourceRecord* record) : r(record) { ztGetResource(r); }
  ~TakenScript() { ztReleaseResource(r); }
};

struct ScriptBlock {
  ScriptBlock() { lua_beginblock(); }
  ~ScriptBlock() { lua_endblock(); }
};

int (*gamePackage)(void);
int (*instantSavePackage)(void);
int (*instantResolvePackage)(void);
int gobTag;

// The body the next protected call runs. A body may come back through
// drelLuaProtect (a script it runs does dofile, or loads a texture), so
// each call keeps the one it replaced.
struct Body {
  void (*run)(void*);
  void* arg;
};
Body pending;

void runPending(void) {
  Body body = pending;
  body.run(body.arg);
}

// Result n of the script call as an integer, or the default when it is
// missing, not a number or out of an integer's range.
uint32_t texInfoResult(int n, uint32_t fallback) {
  lua_Object o = lua_getresult(n);
  if (o == LUA_NOOBJECT || !lua_isnumber(o)) return fallback;
  double d = lua_getnumber(o);
  if (!(d > -2147483648.0 && d < 2147483648.0)) return fallback;
  return (uint32_t)(int32_t)d;
}

// t[key] without tag methods; nil when t is not a table.
lua_Object rawIndex(lua_Object t, int key) {
  if (!lua_istable(t)) return LUA_NOOBJECT;
  lua_pushobject(t);
  lua_pushnumber(key);
  return lua_rawgettable();
}

}  // namespace

void drelLuaSetGamePackage(int (*open)(void)) { gamePackage = open; }
void drelLuaSetInstantPackages(int (*save)(void), int (*resolve)(void)) {
  instantSavePackage = save;
  instantResolvePackage = resolve;
}

int drelLuaProtect(void (*body)(void* arg), void* arg) {
  if (!lua_state) return 1;
  struct Restore {
    Body saved = pending;
    ~Restore() { pending = saved; }
  } restore;
  pending = {body, arg};
  // The block releases the function and whatever the body leaves behind.
  // A native function without upvalues costs no memory, and a call from
  // outside any script finds the stack empty and no block open, so nothing
  // here raises before the call protects; inside a script a raise would
  // reach that script's own protection.
  ScriptBlock block;
  lua_pushcfunction(runPending);
  return lua_callfunction(lua_pop()) != 0;
}

void* drelLuaRealloc(void* block, size_t size) {
  if (size == 0) {
    if (block) ztFree(block, kMemUnit, kFreeLine);
    return nullptr;
  }
  if (!block) return ztMalloc(size, 0, kMemUnit, kAllocLine, nullptr);
  return ztRealloc(block, size, 0, kMemUnit, kAllocLine, nullptr);
}

void drelLuaInit(void) {
  lua_setreallochook(drelLuaRealloc);
  strlib_open();   // creates the state
  mathlib_open();
  ScriptBlock block;
  // The script packages register in this order: the host's, game, engine
  // and platform, instant save, instant resolve.
  drelLuaOpenHost();
  if (gamePackage) gamePackage();
  else tolua_open();
  drelLuaOpenEngine();
  if (instantSavePackage) instantSavePackage();
  if (instantResolvePackage) instantResolvePackage();
  // A tag look-up opens and closes a script block, which would drop what a
  // caller pushed before it: the one the game pushes objects with is taken
  // here, once.
  gobTag = tolua_tag("KLGOB");
}

int drelGobTag(void) { return gobTag; }

int drelLuaRunScript(const char* name) {
  lastRunFailed = 0;
  ztResourceRecord* r = ztFindResource(name, ".lua");
  if (!r) return 0;
  int ran = 0;
  drelScript([&] {
    TakenScript script(r);
    if (!r->data) return;
    int size = r->size > INT_MAX ? INT_MAX : (int)r->size;
    // A script that fails has still run: what it did before its error stays
    // done, and the error method has already reported the failure.
    lastRunFailed = lua_dobuffer(static_cast<const char*>(r->data), size, name) != 0;
    ran = 1;
  });
  return ran;
}

int drelLuaScriptFailed(void) { return lastRunFailed; }

void drelLuaDoString(const char* text) {
  if (!text) return;
  drelScript([&] { lua_dostring(text); });
}

void drelLuaGetTexInfo(const char* resourceName, ztTexOptions* options) {
  drelScript([&] {
    lua_Object f = lua_getglobal("GetTexInfo");
    lua_pushstring(resourceName);
    if (lua_callfunction(f) != 0) return;
    options->mipmap = texInfoResult(1, options->mipmap);
    options->clamp = texInfoResult(2, options->clamp);
    options->noReduce = texInfoResult(3, options->noReduce);
    options->blendMode = texInfoResult(4, options->blendMode);
    options->fog = texInfoResult(7, options->fog != 0) != 0;
  });
}

void drelLuaReadFontWidths(float* widths, int columns, int rows) {
  std::fill(widths, widths + (size_t)columns * rows, 0.0f);   // what an error leaves unread
  drelScript([&] {
    lua_Object dim = lua_rawgetglobal("dim");
    // A handle lasts until its block ends: one block per column and one per
    // cell hold the stack to a few slots, whatever the grid.
    for (int c = 1; c <= columns; c++) {
      ScriptBlock columnBlock;
      lua_Object column = rawIndex(dim, c);
      for (int r = 1; r <= rows; r++) {
        ScriptBlock cellBlock;
        lua_Object v = rawIndex(column, r);
        double w = v != LUA_NOOBJECT && lua_isnumber(v) ? lua_getnumber(v) : 0;
        // A width that is not finite, or too large for a float, reads as 0.
        float f = (float)w;
        widths[(size_t)(r - 1) * columns + (c - 1)] = std::isfinite(f) ? f : 0;
      }
    }
  });
}

void drelLuaError(void) {
  const char* message = lua_getstring(lua_getparam(1));
  kluConsolePrint("lua: %s", message ? message : "(no message)");
}

void drelLuaPrint(void) {}

void drelLuaEcho(void) {
  kluConsolePrint("%s", luaL_check_string(1));
}

void drelLuaDoFile(void) {
  lua_Object name = lua_getparam(1);
  if (lua_isstring(name)) drelLuaRunScript(lua_getstring(name));
}

void drelLuaSetText(char** field, const char* own, const char* text) {
  char* copy = nullptr;
  if (text) {
    copy = ztStrDup(text, ZT_HERE);
    if (!copy) return;   // out of memory: the old text stays
  }
  drelLuaFreeText(field, own);
  *field = copy;
}

void drelLuaFreeText(char** field, const char* own) {
  if (*field != own) ZT_FREE(*field);
  *field = nullptr;
}
