#include "drel/drellua.h"

#include <climits>

#include "klu/kluconsole.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "lua/lualib.h"
#include "tolua/tolua.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"

namespace {

// The allocator's caller location for every block of the script library.
constexpr const char* kMemUnit = "lmem.cpp";
constexpr int kFreeLine = 43;
constexpr int kAllocLine = 47;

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

void printNothing(void) {}

}  // namespace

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
  lua_pushcfunction(drelLuaError);
  lua_seterrormethod();
  lua_register("print", printNothing);
  lua_register("echo", drelLuaEcho);
  lua_register("dofile", drelLuaDoFile);
  // The script packages register here, in this order: game, engine and
  // platform, instant save, instant resolve. The game package opens the
  // binding run-time; until it exists the host opens it itself.
  tolua_open();
}

int drelLuaRunScript(const char* name) {
  ztResourceRecord* r = ztFindResource(name, ".lua");
  if (!r) return 0;
  // The block comes first: a block that cannot open raises before the
  // resource is taken.
  ScriptBlock block;
  TakenScript script(r);
  if (!r->data) return 0;
  int size = r->size > INT_MAX ? INT_MAX : (int)r->size;
  return lua_dobuffer(static_cast<const char*>(r->data), size, name) == 0;
}

void drelLuaDoString(const char* text) {
  if (!text) return;
  ScriptBlock block;
  lua_dostring(text);
}

void drelLuaError(void) {
  const char* message = lua_getstring(lua_getparam(1));
  kluConsolePrint("lua: %s", message ? message : "(no message)");
}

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
    copy = ztStrDup(text, __FILE__, __LINE__);
    if (!copy) return;   // out of memory: the old text stays
  }
  drelLuaFreeText(field, own);
  *field = copy;
}

void drelLuaFreeText(char** field, const char* own) {
  if (*field != own) ztFree(*field, __FILE__, __LINE__);
  *field = nullptr;
}
