// The message loop's idle turn (a peek that finds nothing, then an empty
// frame) with and without a window, and the game's generator against the
// standard library's MT19937.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "host/hwin.h"
#include "zent/ztgame.h"
#include "zent/ztmain.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"

// Links the game's frame callback to the running benchmark; set before WinMain starts.
static benchmark::State* frameState;
static bool withWindow;

void drelGameInit(void) {
  // With a window, a hidden 64 × 64 window is made; without one, none is set.
  if (withWindow) ztSetWindow(hostCreateWindow("drelclass", "bench", 64, 64, HOST_WINDOW_HIDDEN));
}
void drelGameCommandLine(const char*) {}
void drelGameFrame(void) {
  // Each frame is one benchmark iteration; when the state says stop, ztQuit ends the loop and
  // WinMain returns.
  if (!frameState->KeepRunning()) ztQuit(0);
}
void drelGameShutdown(void) {
  // The window is destroyed and the queue drained before the class is unregistered.
  if (ztGetWindow()) hostDestroyWindow(ztGetWindow());
  ztSetWindow(nullptr);
  hostMsg m;
  while (hostPeekMessage(&m, HOST_PM_REMOVE)) {
  }
  hostUnregisterClass("drelclass");
}
void drelCallOnF4(void) {}
void drelCallGetTexInfo(const char*, ztTexOptions*) {}
void drelGamePrint(const char*) {}
// Writes an empty string whenever there is room for one.
void drelStringGetA(int, int max, char* out) {
  if (max > 0) out[0] = 0;
}

static void BM_IdleTurn(benchmark::State& state) {
  frameState = &state;
  withWindow = state.range(0) != 0;
  // Runs the whole game loop; it returns once drelGameFrame has quit.
  WinMain(nullptr, nullptr, "", 1);
}
BENCHMARK(BM_IdleTurn)->Arg(0)->Arg(1)->ArgName("window");

static void BM_RandAgainstStd(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const int n = 1 << 20;
  std::mt19937 reference(4357);
  double ours = 0, theirs = 0, sink = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    // Both generators run n = 1,048,576 draws a round, timed separately.
    for (int i = 0; i < n; i++) sink += ztRand(ZT_HERE);
    auto t1 = clock::now();
    // Each std output is turned into a double and added to sink in the same way as ztRand's.
    for (int i = 0; i < n; i++) sink += reference() * 2.3283064370807974e-10;
    auto t2 = clock::now();
    ours += std::chrono::duration<double, std::nano>(t1 - t0).count();
    theirs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  // Keeps sink, and so both loops, from being optimised away.
  benchmark::DoNotOptimize(sink);
  double runs = (double)state.iterations() * n;
  state.counters["ztRand_ns"] = ours / runs;
  state.counters["std_mt19937_ns"] = theirs / runs;
  // Above 1 means ztRand takes longer per number than MT19937.
  state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_RandAgainstStd)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
