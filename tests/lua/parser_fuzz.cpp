// Fuzzes the compiler: any input is compiled or rejected with a Lua error,
// and whatever compiles must pass the verifier of precompiled code.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lua/ldo.h"
#include "lua/lgc.h"
#include "lua/lparser.h"
#include "lua/lundump.h"
#include "lua/luadebug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static int runs;
  if (lua_state == nullptr) {
    lua_open();
    setnil(&L->errorim); /* errors are expected; keep them quiet */
  }
  Proto *f = nullptr;
  StkId top = L->top;
  int status = luaD_protect(top, [&] { f = luaY_parser((const char *)data, size, "fuzz"); });
  lua_debug = 0;
  if (status == 0) {
    if (luaD_protect(top, [&] { luaU_verify(f, "fuzz"); })) {
      fprintf(stderr, "compiled code failed verification\n");
      abort();
    }
  }
  if (++runs % 256 == 0) luaC_collect(0);
  return 0;
}
