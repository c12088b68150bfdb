// A game-scene frame with Kurt made by the factory running: forward with
// his heading goal turning, so the movement step eases his speeds, turns
// him, sets his velocity and picks his run animation each frame, among 50
// walls; the think hooks, physics and collision pass: microseconds per frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "drel/drelfactory.h"
#include "drel/kinds/drelkurt.h"
#include "drel/drelmode.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klscene.h"
#include "tools/kindmodel.h"
#include "zent/ztio.h"
#include "zent/zttime.h"

#include "benchgame.h"

namespace {

void BM_FrameKurtRunning(benchmark::State& state) {
  benchPutModel("kurt", kmWrite(kmKurt()));
  benchPutModel("chute", kmWrite(kmKurtChute()));
  kmModel wall;
  wall.slots = {kmBox("wall", {-2, -0.5f, 0}, {2, 0.5f, 4})};
  benchPutModel("wall", kmWrite(wall));
  KLSCENE* scene = klSceneCreate();
  drelSceneSetScenes(scene, nullptr);
  drelSceneInit();
  KLGOB* kurt = drelCreateObject("kurt", OBJ_KURT, scene, nullptr, -1, nullptr, nullptr, nullptr, nullptr);
  drelKurtData* d = drelKurtDataOf(kurt);
  kurt->physics->gravityScale = 0;
  for (int i = 0; i < 50; i++) {
    quaternion q;
    QuatFromAxisAngle(&q, &klAxisZ, (float)i * 0.1257f);
    fvector dir;
    QuatYDir(&dir, &q);
    fvector at = {dir.x * 30, dir.y * 30, 0};
    KLGOB* g = drelCreateObject(nullptr, 7777, scene, nullptr, -1, &at, &q, "wall", nullptr);
    g->model = klGobGMCreate("wall");
  }
  klGobFlushDeleted(scene);
  klSceneBuildLists(scene);
  klSceneUpdate(scene);   // the first think
  int frame = 0;
  for (auto _ : state) {
    // A circle of radius about 15 / 1.5 = 10 inside the walls.
    d->moveIntent = 0;
    d->strafeIntent = (frame / 120) % 2 ? 2 : 1;
    d->headingGoal = QuatYaw(&kurt->orientation) + 0.025f;
    frame++;
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    klSceneUpdate(scene);
  }
  klSceneReset(scene);
  drelSceneSetScenes(nullptr, nullptr);
}
BENCHMARK(BM_FrameKurtRunning)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchGameStart("drel_kurt_bench", false);
  klModelInitHandlers();
  return benchGameRun(argc, argv, 1 / 60.0f);
}
