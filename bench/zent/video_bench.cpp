// Time from ztSetVideoMode to the first swapped frame: the first call
// (driver list, display modes, window, pixel format, context) and the mode
// switch of every later call (window and context re-created, script written).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "bench/scratch.h"
#include "gls/glsgl.h"
#include "host/hdisplay.h"
#include "zent/ztmain.h"
#include "zent/ztvideo.h"
#include "zent/ztwndproc.h"


static bool firstFrame(void) {
  if (!ztGetGLRC()) return false;
  glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SwapBuffers(ztGetDC());
  glFinish();
  return true;
}

static bool opened;

static void BM_FirstVideoMode(benchmark::State& state) {
  for (auto _ : state) {
    ztSetVideoMode(640, 480, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0);
    if (!firstFrame()) state.SkipWithError("no display");
    state.PauseTiming();
    opened = true;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstVideoMode)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_ModeSwitch(benchmark::State& state) {
  if (!opened) {
    state.SkipWithError("no first video mode");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    int big = i++ & 1;
    ztSetVideoMode(big ? 800 : 640, big ? 600 : 480, big ? 32 : 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0);
    if (!firstFrame()) state.SkipWithError("mode switch lost the context");
  }
}
BENCHMARK(BM_ModeSwitch)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("DREL_HEADLESS", "1", 0);
  if (!getenv("DISPLAY") || hostDisplayProbe() != HOST_PROBE_COMPLETE) {
    printf("zent_video_bench: no display, nothing measured (run under xvfb-run)\n");
    return 0;
  }
  std::filesystem::path dir = benchScratchDir("drel_video_bench");
  std::filesystem::create_directories(dir / "save");
  std::filesystem::current_path(dir);
  ztInitGlobals();
  hostWndClass wc = {"drelclass", HOST_CS_DBLCLKS, ztWndProc};
  hostRegisterClass(&wc);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
