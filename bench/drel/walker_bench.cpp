// A game-scene frame of 200 grunts pursuing a target that runs round a
// room, while 500 projectiles fly over them: each walker's pursuit (as its
// script calls it every frame), the think hooks with the walker update,
// the ground probe, physics and the collision pass: microseconds per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "drel/kinds/drelbullet.h"
#include "drel/drelfactory.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/kinds/drelwalker.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klscene.h"
#include "tools/kindmodel.h"
#include "tools/modwrite.h"
#include "tools/samplegame.h"
#include "zent/ztio.h"
#include "zent/zttime.h"

#include "benchgame.h"

namespace {

// Writes bytes to data/<name> relative to the current directory. The ofstream is a temporary, so
// it is flushed and closed at the end of this statement, before any loader opens the file. A
// failed open or write is not reported.
void putFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream("data/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// Projectiles that end are fired again from above the room's middle.
void refill(KLSCENE* scene, std::vector<KLGOB*>& shots) {
  // Slot i gets kinds[i % 3], so the 500 slots cycle through the three kinds.
  static const int kinds[] = {427, 456, 405};
  for (size_t i = 0; i < shots.size(); i++) {
    // Slots that are still null (the first call) or whose object carries KLGOB_DELETED are fired
    // again. Any other slot still holds a live projectile and is left alone.
    if (shots[i] && !(shots[i]->flags & KLGOB_DELETED)) continue;
    quaternion q;
    // The heading turns 0.0126 rad per slot about Z. Slot 499 is at about 6.29 rad, so the 500
    // shots fan out just over one full turn.
    QuatFromAxisAngle(&q, &klAxisZ, (float)i * 0.0126f);
    fvector at = {0, 0, 8};
    KLGOB* b = drelCreateObject(nullptr, kinds[i % 3], scene, nullptr, -1, &at, &q, nullptr, nullptr);
    drelShootBullet(b, nullptr, nullptr, &q);
    shots[i] = b;
  }
}

void BM_Frame200WalkersPursuingAmong500Projectiles(benchmark::State& state) {
  // Both model files are written before any object that names them is created.
  putFile("grunt.mod", kmWrite(sgGruntModel()));
  // A tree of a single node whose normal points up (nz = 1) serves as the floor.
  std::vector<mwBspNode> floor(1);
  floor[0].nz = 1;
  putFile("floor.mod", mwWriteModel(mwTreeWorld("floor", floor)));
  KLSCENE* scene = klSceneCreate();
  drelSceneSetScenes(scene, nullptr);
  drelSceneInit();
  KLGOB* ground = drelCreateObject("floor", 624, scene, nullptr, -1, nullptr, nullptr, "floor", nullptr);
  klGobGMGetModel(ground);
  fvector start = {0, 0, 0.05f};
  KLGOB* target = drelCreateObject("target", 7777, scene, nullptr, -1, &start, nullptr, nullptr, nullptr);
  drelSetAITargetGob(target);
  std::vector<KLGOB*> walkers;
  for (int i = 0; i < 200; i++) {
    // Places the walkers on a 20 by 10 grid, 6 apart and centred on the origin: i = 0 lands at
    // (-57, -27), i = 199 at (57, 27). The 0.05 height is just above the floor.
    const fvector at = {(float)(i % 20) * 6 - 57, (float)(i / 20) * 6 - 27, 0.05f};
    walkers.push_back(drelCreateObject(nullptr, OBJ_GRUNT, scene, nullptr, -1, &at, nullptr, nullptr, nullptr));
  }
  // All 500 slots start null, so the first refill fires every one of them.
  std::vector<KLGOB*> shots(500, nullptr);
  refill(scene, shots);
  int n = 0;
  for (auto _ : state) {
    // With a step of 0.01 rad a frame, the target's 30 by 20 ellipse takes about 628 frames per
    // lap.
    const float a = (float)n++ * 0.01f;
    target->position = {30 * std::cos(a), 20 * std::sin(a), 0.05f};
    for (KLGOB* w : walkers) drelWalkerAIPersue(w, 4, 0.3f);
    // The frame runs in this order: flush, lists, ground probe, update. Objects flagged as deleted
    // during the update stay in memory until the next pass of this flush. That lets refill read
    // their flags and replace them in between.
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    drelSceneProbeGround(scene);
    klSceneUpdate(scene);
    ztSetGlobalTime(ztGetGlobalTime() + ztGetDeltaT());
    // Refiring spent projectiles is kept out of the timed frame.
    state.PauseTiming();
    refill(scene, shots);
    state.ResumeTiming();
  }
  state.counters["walkers"] = 200;
  state.counters["projectiles"] = 500;
  klSceneReset(scene);
  drelSceneSetScenes(nullptr, nullptr);
}
BENCHMARK(BM_Frame200WalkersPursuingAmong500Projectiles)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchGameStart("drel_walker_bench", false);
  return benchGameRun(argc, argv, 1 / 30.0f);
}
