// A game-scene frame of 20 spawners keeping their objects coming, 10 turrets
// round a target shooting at it, 5 spheres of doom wandering and looking
// about, and the turrets' shots: the think hooks, physics and collision
// pass, microseconds per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "drel/drelfactory.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelspawner.h"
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

// One type number is used for both the target and every spawned object.
constexpr int kPlain = 7777;

void putModels() {
  kmModel turret;
  turret.slots = {kmBox("block", {-0.6f, -0.6f, -0.6f}, {0.6f, 0.6f, 0.6f}),
                  kmBox("gun", {-0.2f, 0, -0.2f}, {0.2f, 1.4f, 0.2f}), kmPoint("muzzle", {0, 1.7f, 0})};
  // The gun is raised 0.4, and the muzzle is parented to slot 1 (the gun), so it sits 1.7 along
  // the gun.
  turret.slots[1].at = {0, 0, 0.4f};
  turret.slots[2].parent = 1;
  // The shoot animation's entry carries 427, the record type the timed loop counts as shots.
  turret.anims = {kmAnimOf(ANIM_SHOOT, 2, 0, {{0.5f, 427, 2}}), kmAnimOf(127, 0.5f, 0), kmAnimOf(ANIM_DIE, 1, 1)};
  // Written with benchPutData as a .mod file, unlike the benchPutModel calls in the other
  // benchmarks.
  benchPutData("turret.mod", kmWrite(turret));
  kmModel sphere;
  sphere.slots = {kmBox("body", {-1.5f, -1.5f, 0}, {1.5f, 1.5f, 3}), kmPoint("swivel", {0, 0, 1.5f})};
  sphere.anims = {kmAnimOf(ANIM_WALK, 1, 0), kmAnimOf(127, 1, 0), kmAnimOf(ANIM_SHOOT, 1, 0)};
  benchPutData("sphere.mod", kmWrite(sphere));
}

// Point i of n on a circle of the given radius, at angle a = 2π·i/n, with facing set to yaw a + π.
// For example, i = 0 gives (0, r, 0) facing yaw π, and i = 5 of 20 gives a = π/2, so (-r, 0, 0).
fvector around(int i, int n, float radius, quaternion* facing) {
  const float a = 6.2831853f * (float)i / (float)n;
  const fvector at = {-std::sin(a) * radius, std::cos(a) * radius, 0};
  QuatFromEuler(facing, a + 3.14159265f, 0, 0);   // facing the centre
  return at;
}

void BM_Frame20Spawners10Turrets5Spheres(benchmark::State& state) {
  KLSCENE* scene = klSceneCreate();
  drelSceneSetScenes(scene, nullptr);
  drelSceneInit();
  // Difficulty is fixed at 0.5.
  drelSetDifficulty(0.5f);
  const fvector centre = {0, 0, 0};
  // The target sits at the origin, which is the centre of every ring below.
  KLGOB* target = drelCreateObject("target", kPlain, scene, nullptr, -1, &centre, nullptr, nullptr, nullptr);
  target->physics = klGobPhysicsCreate();
  target->physics->gravityScale = 0;
  target->physics->cylHeight = 2;
  target->physics->cylDiameter = 1;
  drelSetAITargetGob(target);

  std::vector<KLGOB*> spawners;
  // Twenty spawners on a ring of radius 30, each with a first parameter of 0.25. Each spawns
  // objects of kPlain type and has 4 queued.
  for (int i = 0; i < 20; i++) {
    quaternion q;
    fvector at = around(i, 20, 30, &q);
    uint32_t p[4] = {drelParamFromFloat(0.25f), 0, 0, 0};
    KLGOB* s = drelCreateObject(nullptr, OBJ_SPAWNER, scene, nullptr, -1, &at, &q, nullptr, p);
    drelSpawnerSetSpawnedObject(s, kPlain, nullptr, 0, 0, 0, 0, 0.25f, nullptr);
    drelSpawnerQueue(s, 4);
    spawners.push_back(s);
  }
  // Ten turrets on a ring of radius 15, lifted to z = 1, with parameters 25, 60 and 1000.
  for (int i = 0; i < 10; i++) {
    quaternion q;
    fvector at = around(i, 10, 15, &q);
    at.z = 1;
    uint32_t p[4] = {drelParamFromFloat(25), drelParamFromFloat(60), drelParamFromFloat(1000), 0};
    drelCreateObject(nullptr, OBJ_TURRET, scene, nullptr, -1, &at, &q, "turret", p);
  }
  // Five spheres on a ring of radius 8, at z = 3.
  for (int i = 0; i < 5; i++) {
    quaternion q;
    fvector at = around(i, 5, 8, &q);
    at.z = 3;
    uint32_t p[4] = {drelParamFromFloat(5), drelParamFromFloat(3), drelParamFromFloat(2), drelParamFromFloat(1000)};
    drelCreateObject(nullptr, OBJ_SPHEREOFDOOM, scene, nullptr, -1, &at, &q, "sphere", p);
  }
  float now = 0;
  int frame = 0;
  double shots = 0, spawned = 0;
  for (auto _ : state) {
    // Game time advances by the frame step before each update.
    now += ztGetDeltaT();
    ztSetGlobalTime(now);
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    klSceneUpdate(scene);
    // The counting and deleting pass is paused out of the timing.
    state.PauseTiming();
    // Every second the spawned objects go, and their spawners replace them.
    const bool clear = ++frame % 60 == 0;
    // Scans every handle slot, rebuilding its handle with the slot's current generation. Slots
    // that give no object, or an object with no record, are skipped.
    for (int slot = 0; slot < KLGOB_MAX_HANDLES; slot++) {
      KLGOB* g = klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(slot), (uint16_t)slot));
      if (!g || !g->record) continue;
      // Shots are counted before the spawner check, so they are counted whether or not a spawner
      // made them.
      if (g->record->type == 427) shots++;
      if (g->record->spawner == KLGOB_NONE) continue;
      spawned++;
      if (clear) klGobDelete(g);
    }
    state.ResumeTiming();
  }
  state.counters["spawners"] = 20;
  state.counters["turrets"] = 10;
  state.counters["spheres"] = 5;
  // Both figures are per-frame averages of objects present; the frame check keeps a zero frame
  // count from dividing.
  state.counters["shots"] = frame ? shots / frame : 0;       // in flight, on average
  state.counters["spawned"] = frame ? spawned / frame : 0;
  klSceneReset(scene);
  drelSceneSetScenes(nullptr, nullptr);
}
BENCHMARK(BM_Frame20Spawners10Turrets5Spheres)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchGameStart("drel_spawner_bench", false);
  klModelInitHandlers();
  putModels();
  return benchGameRun(argc, argv, 1 / 60.0f);
}
