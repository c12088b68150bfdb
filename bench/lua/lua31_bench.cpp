// Script benchmarks: each script is run by the lua31 interpreter's library
// in a fresh state; the figure is the time of one run.
#include <benchmark/benchmark.h>

#include <string>

#include "lua/lua.h"
#include "lua/lualib.h"

static void runScript(benchmark::State &state, const char *name) {
  std::string path = std::string(DREL_SOURCE_DIR) + "/bench/lua/scripts/" + name;
  for (auto _ : state) {
    lua_strlibopen();
    lua_mathlibopen();
    if (lua_dofile(path.c_str()) != 0) state.SkipWithError("script failed");
    lua_close();
  }
}

BENCHMARK_CAPTURE(runScript, calls, "calls.lua")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runScript, tables, "tables.lua")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runScript, strings, "strings.lua")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runScript, methods, "methods.lua")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
