// The game on a copy of the sample data with its real window (run under a
// display, e.g. Xvfb): the start-up through WinMain to the end of the first
// swapped frame, and a frame of 500 objects (half of them with a script
// OnUpdate method) and 20 rooms in the game scene, in milliseconds: the
// frame's processor time up to the swap, and its whole time with the swap.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/scratch.h"
#include "drel/drelfactory.h"
#include "drel/drelframe.h"
#include "drel/drelgob.h"
#include "drel/drellua.h"
#include "drel/drelscript.h"
#include "host/hwin.h"
#include "kelm/klscene.h"
#include "lua/lua.h"
#include "tools/modwrite.h"
#include "zent/ztfile.h"
#include "zent/ztgame.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/zttime.h"
#include "zent/ztvideo.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const fs::path kSample = fs::path(DREL_SOURCE_DIR) / "data" / "sample";

void freshGameDir(void) {
  static const fs::path dir = benchScratchDir("drel_game_bench");
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(kSample, dir, fs::copy_options::recursive);
  fs::create_directories(dir / "save");
  fs::current_path(dir);
}

Clock::time_point firstSwapEnd;
bool swapped;

// The step after the swap of the first frame ends the run.
void afterFirstSwap(const char* step) {
  if (swapped || strcmp(step, "slow guard") != 0) return;
  swapped = true;
  firstSwapEnd = Clock::now();
  ztQuit(0);
}

void BM_StartUpToFirstSwap(benchmark::State& state) {
  static char instance;
  for (auto _ : state) {
    freshGameDir();
    swapped = false;
    drelSetGameTrace(afterFirstSwap);
    const Clock::time_point start = Clock::now();
    WinMain(&instance, nullptr, "", 1);
    drelSetGameTrace(nullptr);
    lua_close();
    hostUnregisterClass("drelclass");
    if (!swapped) {
      state.SkipWithError("no frame was swapped (no window?)");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(firstSwapEnd - start).count());
  }
}
BENCHMARK(BM_StartUpToFirstSwap)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

double luaNumber(const char* global) {
  lua_beginblock();
  double n = lua_getnumber(lua_getglobal(global));
  lua_endblock();
  return n;
}

KLGOB* make(int type, const char* model, float x, float y, float z) {
  const fvector at = {x, y, z};
  return drelCreateObject(nullptr, type, drelMainGameScene(), nullptr, -1, &at, nullptr, model, nullptr);
}

void makeScene(void) {
  drelLogoState = DREL_LOGO_NONE;   // the game scene alone, no logo over it
  make(110, nullptr, 0, -30, 4);   // the default camera, looking along +Y
  for (int i = 0; i < 20; i++) make(803, "benchroom", (float)(i % 5) * 25 - 50, (float)(i / 5) * 25, 0);
  drelLuaDoString("updates = 0 function bump(self) updates = updates + 1 end");
  for (int i = 0; i < 500; i++) {
    KLGOB* gob = make(800, "benchcube", (float)(i % 25) - 12, (float)(i / 25) * 2, (float)(i % 7) * 0.5f);
    if (gob && i % 2) drelScript([&] { drelSetLuaEvent(gob, "OnUpdate", lua_getglobal("bump")); });
  }
}

// Frame 1 makes the scene (in place of the logos), frames 2 to 11 load its models and textures,
// the next ones are measured; then the run ends.
constexpr int kWarmFrames = 11, kMeasured = 200;
struct FrameTimes {
  double cpu, whole;
};
std::vector<FrameTimes> measured;
int frameNo;
int rootCount;
double scriptedUpdates;

void sceneFrames(const char* step) {
  if (strcmp(step, "counter") == 0 && ++frameNo == 1) makeScene();
  if (strcmp(step, "slow guard") != 0 || frameNo <= kWarmFrames) return;
  measured.push_back({drelGetMainState()->lastCpuMs, drelGetMainState()->lastFrameMs});
  if ((int)measured.size() < kMeasured) return;
  rootCount = 0;
  while (klSceneGetGob(drelMainGameScene(), rootCount)) rootCount++;
  scriptedUpdates = luaNumber("updates");
  ztQuit(0);
}

void BM_Frame500Objects20Rooms(benchmark::State& state) {
  freshGameDir();
  mwSave("data/benchcube.mod", mwWriteModel(mwCube(0.4f)));
  mwSave("data/benchroom.mod", mwWriteModel(mwCube(12.0f)));
  measured.clear();
  frameNo = 0;
  drelSetGameTrace(sceneFrames);
  static char instance;
  WinMain(&instance, nullptr, "", 1);
  drelSetGameTrace(nullptr);
  lua_close();
  hostUnregisterClass("drelclass");
  if ((int)measured.size() < kMeasured) {
    state.SkipWithError("the game did not run its frames (no window?)");
    return;
  }
  double cpu = 0, whole = 0;
  size_t k = 0;
  for (auto _ : state) {
    const FrameTimes& t = measured[k++ % measured.size()];
    cpu += t.cpu;
    whole += t.whole;
    state.SetIterationTime(t.whole / 1000.0);
  }
  const double n = (double)state.iterations();
  state.counters["cpu_ms"] = cpu / n;
  state.counters["whole_ms"] = whole / n;
  state.counters["objects"] = rootCount;
  state.counters["scripted_updates"] = scriptedUpdates;
}
BENCHMARK(BM_Frame500Objects20Rooms)->UseManualTime()->Iterations(kMeasured)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("DREL_HEADLESS", "1", 0);   // messages on stderr, the window still shown
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
