// The main of the engine benches that load files: a fresh scratch directory
// with a data folder, the resource table and the model handlers, a clean
// object table and a fixed frame time, then the benchmarks.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "bench/scratch.h"
#include "kelm/klgobgm.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/zttime.h"

inline int runFileBenches(const char* dirName, int argc, char** argv, const std::function<void()>& before = {},
                          const std::function<void()>& after = {}) {
  setenv("DREL_HEADLESS", "1", 0);
  std::filesystem::path dir = benchScratchDir(dirName);
  std::filesystem::create_directories(dir / "data");
  std::filesystem::create_directories(dir / "save");
  std::filesystem::current_path(dir);
  ztSetLanguage(0);
  ztStartIoThread();
  ztInitResources();
  klModelInitHandlers();
  klGobInit();
  ztSetDeltaT(1 / 30.0f);
  if (before) before();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (after) after();
  ztStopIoThread();
  return 0;
}
