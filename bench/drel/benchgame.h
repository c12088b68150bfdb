// The start-up and run the game benchmarks share: a fresh game directory
// under the temporary directory, the resource table with its loader thread,
// the console, the script host (with the game's packages when asked) and
// the object table.
#pragma once
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/scratch.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "kelm/klgob.h"
#include "klu/kluconsole.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/zttime.h"

inline void benchGameStart(const char* name, bool gamePackages) {
  setenv("DREL_HEADLESS", "1", 0);
  std::filesystem::path dir = benchScratchDir(name);
  std::filesystem::create_directories(dir / "data");
  std::filesystem::current_path(dir);
  ztSetLanguage(0);
  ztStartIoThread();
  ztInitResources();
  kluInitConsole(40, 30);
  if (gamePackages) drelLuaUseGamePackage();
  drelLuaInit();
  klGobInit();
}

// A file of the game's data directory (a model, a sound), written whole.
inline void benchPutData(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream("data/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// A model file of the game's data directory: "name.mod".
inline void benchPutModel(const char* name, const std::vector<uint8_t>& bytes) {
  benchPutData(std::string(name) + ".mod", bytes);
}

// The benchmarks run at a fixed frame time, then the loader thread stopped.
inline int benchGameRun(int argc, char** argv, float dt) {
  ztSetDeltaT(dt);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ztStopIoThread();
  return 0;
}
