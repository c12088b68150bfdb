// The game's start-up on the sample data, up to its first swapped frame,
// and back down: milliseconds a run (a window and a GL context each time,
// so it needs a display).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "drel/drelframe.h"
#include "gamerun.h"
#include "zent/ztgame.h"

namespace fs = std::filesystem;

namespace {

bool swapped;
void onStep(const char* step) {
  if (!strcmp(step, "swap")) swapped = true;
}

void BM_StartupToTheFirstSwappedFrame(benchmark::State& state) {
  for (auto _ : state) {
    swapped = false;
    gameRunInit();
    drelGameTrace = onStep;
    drelGameCommandLine("");
    drelGameFrame();
    state.PauseTiming();
    if (!swapped) state.SkipWithError("no frame was swapped");
    gameRunEnd(true);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupToTheFirstSwappedFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  setenv("DREL_HEADLESS", "1", 0);
  fs::path dir = fs::temp_directory_path() / "drel_startup_bench";
  fs::remove_all(dir);
  fs::copy(fs::path(DREL_SOURCE_DIR) / "data" / "sample", dir, fs::copy_options::recursive);
  fs::current_path(dir);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
