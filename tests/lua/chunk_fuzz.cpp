// Fuzzes the loader of precompiled chunks: malformed chunks are rejected
// with a Lua error; chunks that load are run within a memory budget and
// the step limit of the fuzz build, one limit for the whole input. Steps
// count calls and backward jumps, and also the work a single step may do
// without bound (bytes of strings made, compared, read or written to the
// scratch buffer, calls of the pattern matcher and the pattern bytes it
// reads, blocks collected, table slots and globals passed over) and, charged here, every allocation and
// its bytes. The bytes allocated over the whole run are bounded too. So
// one input stays within a fraction of a second, well inside the run's
// timeout on a busy machine.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lua/ldo.h"
#include "lua/lua.h"
#include "lua/lualib.h"
#include "lua/lundump.h"

namespace {

long budget;    // bytes the script may still hold
long allocated; // bytes it may still allocate over its run

void *limitedRealloc(void *block, size_t size) {
  size_t old = block ? ((size_t *)block)[-1] : 0;
  if (size == 0) {
    budget += (long)old;
    free((size_t *)block - 1);
    return nullptr;
  }
  if ((long)size - (long)old > budget || (long)size > allocated) return nullptr;
  size_t *p = (size_t *)realloc(block ? (size_t *)block - 1 : nullptr, size + sizeof(size_t));
  if (p == nullptr) return nullptr;
  budget -= (long)size - (long)old;
  allocated -= (long)size;
  luaD_spend(size + STEP_UNITS);
  *p = size;
  return p + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  budget = 16L << 20;
  allocated = 32L << 20;
  luaD_setsteplimit(100000);
  lua_setreallochook(limitedRealloc);
  lua_strlibopen();
  lua_mathlibopen();
  setnil(&L->errorim);
  const char *unsafe[] = {"print", "dofile"};
  for (const char *name : unsafe) {
    lua_pushnil();
    lua_rawsetglobal(name);
  }
  std::string buff = "\033" + std::string((const char *)data, size);
  LoadState S;
  luaU_initload(&S, buff.data(), buff.size(), "fuzz");
  StkId top = L->top;
  for (;;) {
    Proto *f = nullptr;
    if (luaD_protect(top, [&] { f = luaU_undump1(&S); })) break;
    if (f == nullptr) break;
    L->top->ttype = LUA_T_PROTO;
    L->top->value.tf = f;
    L->top++;
    luaD_protect(top, [&] { luaD_call(top, MULT_RET); });
    L->top = top;
  }
  lua_close();
  lua_setreallochook(nullptr);
  return 0;
}
