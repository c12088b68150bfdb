// A game frame with Max holding four uzis, all firing, beside a
// script-driven Kurt walking to and fro in front of him: microseconds per
// frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "drel/drelfactory.h"
#include "drel/kinds/drelkurt.h"
#include "drel/kinds/drelmax.h"
#include "drel/kinds/drelmaxgun.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelplayer.h"
#include "kelm/klgobgm.h"
#include "kelm/klscene.h"
#include "tools/kindmodel.h"
#include "tools/samplegame.h"
#include "zent/zttime.h"

#include "benchgame.h"

namespace {

// Max's and Kurt's models both use sgMaxModel. The names uzi, ricochet and chute all hold the same
// gun model.
void BM_FrameMaxFourUzisBesideKurt(benchmark::State& state) {
  benchPutModel("max", kmWrite(sgMaxModel()));
  benchPutModel("uzi", kmWrite(sgMaxGunModel()));
  benchPutModel("ricochet", kmWrite(sgMaxGunModel()));
  // Kurt walks in a body of Max's shape: his own parts do not count here.
  benchPutModel("kurt", kmWrite(sgMaxModel()));
  benchPutModel("chute", kmWrite(sgMaxGunModel()));
  KLSCENE* scene = klSceneCreate();
  // World collision is on, with the floor at height 0.
  scene->worldCollision = 1;
  scene->floorHeight = 0;
  drelSceneSetScenes(scene, nullptr);
  drelSceneInit();
  // Global time is set to 100 before any object is created.
  ztSetGlobalTime(100);
  // Two named script points: a at (-4, 6, 0) and b at (4, 6, 0), 8 apart. Kurt is created on a.
  drelLuaDoString("points = {a = {x = -4, y = 6, z = 0, f = 0}, b = {x = 4, y = 6, z = 0, f = 0}}");
  KLGOB* max = drelCreateObject("max", OBJ_MAX, scene, nullptr, -1, nullptr, nullptr, nullptr, nullptr);
  fvector at = {-4, 6, 0};
  KLGOB* kurt = drelCreateObject("kurt", OBJ_KURT, scene, nullptr, -1, &at, nullptr, nullptr, nullptr);
  drelMaxInitAI(max);
  drelKurtInitAI(kurt);
  // Four calls with OBJ_UZI give Max his four uzis; the "armed" counter reports the result.
  for (int i = 0; i < 4; i++) drelMaxAIGiveGun(max, OBJ_UZI);
  // Thirty untimed frames run before shooting starts and before timing begins.
  for (int i = 0; i < 30; i++) {
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    klSceneUpdate(scene);
  }
  drelMaxAIShoot(max, 1);
  const char* goal = "b";
  for (auto _ : state) {
    // When drelMaxAIGotoPoint returns nonzero, the goal swaps between "a" and "b", so Kurt walks
    // to and fro. The first goal is "b", since he starts on a.
    if (drelMaxAIGotoPoint(kurt, goal)) goal = goal[0] == 'a' ? "b" : "a";
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    klSceneUpdate(scene);
  }
  drelMaxData* m = drelMaxDataOf(max);
  // Reads 0 when drelMaxDataOf gives null.
  state.counters["armed"] = m ? m->armed : 0;
  klSceneReset(scene);
  drelSceneSetScenes(nullptr, nullptr);
}
BENCHMARK(BM_FrameMaxFourUzisBesideKurt)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchGameStart("drel_max_bench", true);
  klModelInitHandlers();
  // This benchmark steps at 1/30 s per frame.
  return benchGameRun(argc, argv, 1 / 30.0f);
}
