// The walkers' game frame with every walker fighting: grunts whose script
// update runs the combat routine and then the walker update, against a
// target that circles them; microseconds per frame by walker count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "drel/drelfactory.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/kinds/drelwalker.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klscene.h"
#include "tools/kindmodel.h"
#include "tools/modwrite.h"
#include "tools/samplegame.h"
#include "zent/zttime.h"

#include "benchgame.h"

namespace {

// Besides the scene update, each frame probes the ground and then advances global time by 1/30 s
// itself.
void frame(KLSCENE* scene) {
  klGobFlushDeleted(scene);
  klSceneBuildLists(scene);
  drelSceneProbeGround(scene);
  klSceneUpdate(scene);
  ztSetGlobalTime(ztGetGlobalTime() + 1 / 30.0f);
}

void BM_FrameWalkersFighting(benchmark::State& state) {
  benchPutModel("grunt", kmWrite(sgGruntModel()));
  benchPutModel("wchunk", kmWrite(sgWalkerChunkModel()));
  benchPutModel("gruntshot", kmWrite(sgWalkerChunkModel()));
  // One BSP node with nz = 1 forms the floor's world tree.
  std::vector<mwBspNode> tree(1);
  tree[0].nz = 1;
  benchPutModel("floor", mwWriteModel(mwTreeWorld("floor", tree)));
  // Fight runs drelDoganboyAttack and then drelWalkerAnimUpdate. SetDefaultWalkerEvents sets the
  // given object's OnUpdate to Fight.
  drelLuaDoString(
      "function Fight(me) drelDoganboyAttack(me) drelWalkerAnimUpdate(me) end\n"
      "function SetDefaultWalkerEvents(me, n) drelSetLuaEvent(me, 'OnUpdate', Fight) end");
  KLSCENE* scene = klSceneCreate();
  drelSceneSetScenes(scene, nullptr);
  drelSceneInit();
  // A fixed seed and start time make each run begin the same way.
  ztSeedRand(7);
  ztSetGlobalTime(100);
  KLGOB* floor = drelCreateObject("floor", OBJ_SCENERY, scene, nullptr, -1, nullptr, nullptr, "floor", nullptr);
  klGobGMGetModel(floor);
  KLGOB* target = drelCreateObject("target", 7777, scene, nullptr, -1, nullptr, nullptr, nullptr, nullptr);
  drelFactoryGiveModel(target, "wchunk");
  target->physics = klGobPhysicsCreate();
  target->physics->gravityScale = 0;
  // bullseyeHeight is set to 3 on the target's record.
  target->record->bullseyeHeight = 3;
  drelSetAITargetGob(target);
  const int count = (int)state.range(0);
  for (int i = 0; i < count; i++) {
    // Walkers sit in rows of 8, 10 apart: x from -35 to 35 and y from -20 upward. Forty make 5
    // rows (y -20 to 20); ten make one full row and 2 more.
    const fvector at = {(float)(i % 8) * 10 - 35, (float)(i / 8) * 10 - 20, 0.05f};
    KLGOB* g = drelCreateObject(nullptr, OBJ_GRUNT, scene, nullptr, -1, &at, nullptr, nullptr, nullptr);
    // Each walker's pen is set to 80.
    drelWalkerSetPen(g, nullptr, 80);
  }
  float t = 0;
  // x and y swing at 0.3 and 0.2 rad per second with amplitude 30, so the target's path is not a
  // circle and stays within 30 of the origin on each axis.
  auto move = [&] {
    t += 1 / 30.0f;
    target->position = {30 * std::sin(t * 0.3f), 30 * std::cos(t * 0.2f), 0.05f};
  };
  // Sixty untimed frames, 2 s of game time, run before timing begins.
  for (int i = 0; i < 60; i++) {
    move();
    frame(scene);
  }
  for (auto _ : state) {
    move();
    frame(scene);
  }
  int alive = 0, alerted = 0;
  // Walks the model list until klGobResolveAt gives null. Objects with walker data count as alive,
  // and those flagged alerted are counted as well.
  for (int i = 0; KLGOB* g = klGobResolveAt(&scene->modelList, i); i++) {
    drelWalkerData* w = drelWalkerDataOf(g);
    alive += w != nullptr;
    alerted += w && w->alerted;
  }
  state.counters["walkers"] = alive;
  state.counters["alerted"] = alerted;
  klSceneReset(scene);
  drelSceneSetScenes(nullptr, nullptr);
}
// Run with 10 and with 40 walkers.
BENCHMARK(BM_FrameWalkersFighting)->Arg(10)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchGameStart("drel_walkattack_bench", true);
  klModelInitHandlers();
  return benchGameRun(argc, argv, 1 / 30.0f);
}
