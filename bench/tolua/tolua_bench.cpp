// The binding run-time's hot paths: field reads and writes of user-type
// values through tag methods, and calls of bound functions with checks.
#include <benchmark/benchmark.h>

#include <string>

#include "lua/lua.h"
#include "lua/lualib.h"
#include "testpkg.h"

static void runScript(benchmark::State &state, const char *src) {
  lua_strlibopen();
  lua_mathlibopen();
  openGamePackage();
  openEnginePackage();
  // Each benchmark resets the four objects to position 0 with ids 0 to 3, so an earlier
  // benchmark's writes do not carry over.
  for (int i = 0; i < 4; i++) gobs[i] = Gob{"gob", {0, 0, 0}, i};
  std::string s = src;
  for (auto _ : state) {
    // Every iteration runs the whole script once, 10,000 loop turns; a failing run marks the
    // benchmark with an error.
    if (lua_dostring(s.c_str()) != 0) state.SkipWithError("script failed");
  }
  // The state is closed after the timed loop, once per benchmark.
  lua_close();
}

BENCHMARK_CAPTURE(runScript, fields,
                  "local g, i = gobGet(1), 1 while i <= 10000 do "
                  "g.position.x = g.position.x + g.id i = i + 1 end")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runScript, calls,
                  "local i, s = 1, 0 while i <= 10000 do s = s + sum(i, 2) + gobId(gobGet(2)) i = i + 1 end")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runScript, scriptfields,
                  "local g, i = gobGet(1), 1 g.counter = 0 while i <= 10000 do "
                  "g.counter = g.counter + 1 i = i + 1 end")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
