// A game-scene frame of 500 projectiles among 50 targets: straight shots,
// homing missiles and rigid-body grenades in open space, each frame's
// think hooks, physics and collision pass: microseconds per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "drel/kinds/drelbullet.h"
#include "drel/drelfactory.h"
#include "drel/drelmode.h"
#include "kelm/klgob.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klscene.h"
#include "zent/ztio.h"
#include "zent/zttime.h"

#include "benchgame.h"

namespace {

// Targets get zero gravity scale so they stay where they are placed on the ring, and a physics
// cylinder 2 high and 1 across for the collision pass to test shots against.
KLGOB* makeTarget(KLSCENE* scene, fvector at) {
  KLGOB* g = drelCreateObject(nullptr, 7777, scene, nullptr, -1, &at, nullptr, nullptr, nullptr);
  g->physics = klGobPhysicsCreate();
  g->physics->gravityScale = 0;
  g->physics->cylHeight = 2;
  g->physics->cylDiameter = 1;
  drelGobSetTargetable(g, 1);
  drelGobSetSeekable(g, 1);
  return g;
}

// Projectiles that outlive their flight are fired again from the centre.
void refill(KLSCENE* scene, std::vector<KLGOB*>& shots, const std::vector<KLGOB*>& targets) {
  // The kind is chosen by slot index modulo 3, so the three kinds take turns round the ring; for
  // example slot 4 gets 4 % 3 = 1, kind 456.
  static const int kinds[] = {427, 456, 405};
  for (size_t i = 0; i < shots.size(); i++) {
    // A slot is refilled only when it is empty (every slot on the first call) or its projectile
    // has been flagged deleted; live projectiles keep flying.
    if (shots[i] && !(shots[i]->flags & KLGOB_DELETED)) continue;
    quaternion q;
    // The heading turns 0.0126 rad per slot, so slot 499 is at about 6.29 rad and the 500 shots
    // fan out over roughly one full turn about Z.
    QuatFromAxisAngle(&q, &klAxisZ, (float)i * 0.0126f);
    fvector at = {0, 0, 1};
    KLGOB* b = drelCreateObject(nullptr, kinds[i % 3], scene, nullptr, -1, &at, &q, nullptr, nullptr);
    // Only slots with i % 3 == 1 are given a target, taken round the target list: slot 4 homes on
    // targets[4 % 50], targets[4].
    drelShootBullet(b, nullptr, i % 3 == 1 ? targets[i % targets.size()] : nullptr, &q);
    shots[i] = b;
  }
}

void BM_Frame500ProjectilesAmong50Targets(benchmark::State& state) {
  KLSCENE* scene = klSceneCreate();
  drelSceneSetScenes(scene, nullptr);
  drelSceneInit();
  std::vector<KLGOB*> targets;
  for (int i = 0; i < 50; i++) {
    quaternion q;
    // A step of 0.1257 rad over 50 targets (49 * 0.1257 ≈ 6.16) spreads them round a circle of
    // radius 40 in the ground plane.
    QuatFromAxisAngle(&q, &klAxisZ, (float)i * 0.1257f);
    fvector dir;
    QuatYDir(&dir, &q);
    targets.push_back(makeTarget(scene, {dir.x * 40, dir.y * 40, 0}));
  }
  // The slots start null so that the first refill fires all 500.
  std::vector<KLGOB*> shots(500, nullptr);
  refill(scene, shots, targets);
  for (auto _ : state) {
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    klSceneUpdate(scene);
    // Refilling is left out of the timing, so each iteration measures only the frame itself.
    state.PauseTiming();
    refill(scene, shots, targets);
    state.ResumeTiming();
  }
  // These counters are the fixed sizes of the scene, not counts of what survived.
  state.counters["projectiles"] = 500;
  state.counters["targets"] = 50;
  klSceneReset(scene);
  drelSceneSetScenes(nullptr, nullptr);
}
BENCHMARK(BM_Frame500ProjectilesAmong50Targets)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchGameStart("drel_bullet_bench", false);
  return benchGameRun(argc, argv, 1 / 60.0f);
}
