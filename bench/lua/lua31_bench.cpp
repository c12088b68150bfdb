// Script benchmarks, one per kind of work the game's scripts do. Each
// benchmark runs its script five times, each in a fresh state, and reports
// the best run: "Time" and run_ms are the CPU time of that run (the CPU
// column is the five runs together), ops/s the script's own count of
// operations (its global `ops') over that time.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "lua/lua.h"
#include "lua/lualib.h"

static void runScript(benchmark::State &state, const char *name) {
  std::string path = std::string(DREL_SOURCE_DIR) + "/bench/lua/scripts/" + name;
  for (auto _ : state) {
    double best = 0, ops = 0;
    for (int run = 0; run < 5; run++) {
      std::clock_t start = std::clock();
      lua_open();
      lua_strlibopen();
      lua_mathlibopen();
      int status = lua_dofile(path.c_str());
      double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
      lua_Object count = lua_getglobal("ops");
      if (status != 0 || !lua_isnumber(count)) {
        lua_close();
        state.SkipWithError("script failed");
        return;
      }
      ops = lua_getnumber(count);
      lua_close();
      if (run == 0 || seconds < best) best = seconds;
    }
    state.SetIterationTime(best);
    state.counters["run_ms"] = best * 1e3;
    state.counters["ops/s"] = ops / best;
  }
}

#define SCRIPT(kind) \
  BENCHMARK_CAPTURE(runScript, kind, #kind ".lua") \
      ->Iterations(1)                              \
      ->UseManualTime()                            \
      ->Unit(benchmark::kMillisecond)

SCRIPT(calls);   // recursion, several results, closures, varargs
SCRIPT(tables);  // arrays, a sieve, string keys, records, nested tables
SCRIPT(strings); // building, gsub with functions, strfind, format
SCRIPT(methods); // an "index" tag method finding classes, plain methods

BENCHMARK_MAIN();
