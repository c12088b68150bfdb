// The game's think hook over 2000 objects of one kind whose class think
// does a little arithmetic; half of them carry a script OnUpdate method
// instead: microseconds per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "drel/drelscript.h"
#include "kelm/klhooks.h"
#include "kelm/klscene.h"
#include "klu/kluconsole.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/zttime.h"

#include "benchgame.h"

namespace {

void classThink(KLGOB* gob) { gob->position.x += 0.01f; }
void setup(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelGobSetClass(gob, GOBCLASS_ITEM); }

void BM_ThinkHook2000Objects(benchmark::State& state) {
  KLSCENE* scene = klSceneCreate();
  drelSceneSetScenes(scene, nullptr);
  drelSceneInit();
  drelGobClass ops = {};
  ops.think = classThink;
  drelKindsClass(GOBCLASS_ITEM, ops);
  drelKindsSetup(7000, 7000, setup);
  drelLuaDoString("n = 0 function up(self) n = n + 1 end");
  std::vector<KLGOB*> gobs;
  for (int i = 0; i < 2000; i++) {
    KLGOB* gob = drelCreateObject(nullptr, 7000, scene, nullptr, -1, nullptr, nullptr, nullptr, nullptr);
    if (i % 2) drelScript([&] { drelSetLuaEvent(gob, "OnUpdate", lua_getglobal("up")); });
    gobs.push_back(gob);
  }
  for (auto _ : state)
    for (KLGOB* gob : gobs) drelHookGobThink(gob);
  state.counters["objects"] = 2000;
  state.counters["scripted"] = 1000;
  klSceneReset(scene);
  drelSceneSetScenes(nullptr, nullptr);
}
BENCHMARK(BM_ThinkHook2000Objects)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchGameStart("drel_think_bench", false);
  ztSetDeltaT(1 / 30.0f);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ztStopIoThread();
  return 0;
}
