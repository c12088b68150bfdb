// A game-scene frame with Kurt made by the factory holding his shot among
// 50 walls and 20 walkers-to-be (objects with physics): the chaingun's ray
// with the cone target pick, then the fireball gun's projectiles, each
// frame's think hooks, physics and collision pass: microseconds per frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "drel/drelfactory.h"
#include "drel/kinds/drelkurtgear.h"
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

// Stores, under the names later objects are created with, Kurt's model, one small box shared by
// six gear and shot names, and the wall.
void writeModels() {
  kmModel kurt;
  // Kurt's body is one box 0.8 across and 1 high, with four points above it at heights 1.2 to 1.8.
  kurt.slots = {kmBox("KT_BUTT", {-0.4f, -0.4f, 0}, {0.4f, 0.4f, 1}), kmPoint("KT_TORSO", {0, 0, 1.2f}),
                kmPoint("KT_FORER", {0.3f, 0.3f, 1.2f}), kmPoint("KT_HANDL", {-0.3f, 0.5f, 1.2f}),
                kmPoint("KT_HEAD", {0, 0, 1.8f})};
  // The shoot animation has only its id set, so Kurt's model holds an ANIM_SHOOT entry whose other
  // fields keep kmAnim's defaults.
  kmAnim shoot;
  shoot.id = ANIM_SHOOT;
  kurt.anims = {shoot};
  benchPutModel("kurt", kmWrite(kurt));
  kmModel small;
  small.slots = {kmBox("body", {-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f})};
  // All six names get the same 0.2-unit cube.
  for (const char* name : {"chute", "chaingun", "schaingun", "fballgun", "ricochet", "lasershot2"})
    benchPutModel(name, kmWrite(small));
  kmModel wall;
  wall.slots = {kmBox("wall", {-2, -0.5f, 0}, {2, 0.5f, 4})};
  benchPutModel("wall", kmWrite(wall));
}

void BM_FrameKurtShooting(benchmark::State& state) {
  // The benchmark argument picks the gun: 0 and 2 are registered below. It is passed to
  // drelKurtSetGun and reported as the "gun" counter.
  const int gun = (int)state.range(0);
  writeModels();
  KLSCENE* scene = klSceneCreate();
  drelSceneSetScenes(scene, nullptr);
  drelSceneInit();
  KLGOB* kurt = drelCreateObject("kurt", OBJ_KURT, scene, nullptr, -1, nullptr, nullptr, nullptr, nullptr);
  drelKurtData* d = drelKurtDataOf(kurt);
  kurt->physics->gravityScale = 0;
  // Seventy objects are laid on rays 0.0898 rad apart, so the 70 span 70 * 0.0898 = 6.286 rad,
  // about one full turn. The first 50 (i < 50) stand at radius 30 and the last 20 at radius 12.
  for (int i = 0; i < 70; i++) {
    quaternion q;
    QuatFromAxisAngle(&q, &klAxisZ, (float)i * 0.0898f);
    fvector dir;
    QuatYDir(&dir, &q);
    const float r = i < 50 ? 30.0f : 12.0f;
    fvector at = {dir.x * r, dir.y * r, 0};
    KLGOB* g = drelCreateObject(nullptr, 7777, scene, nullptr, -1, &at, &q, "wall", nullptr);
    g->model = klGobGMCreate("wall");
    // Only the inner 20 get physics cylinders (2 high, 1 across, no gravity) and are marked
    // targetable, which makes them the objects the gun can pick.
    if (i >= 50) {
      g->physics = klGobPhysicsCreate();
      g->physics->gravityScale = 0;
      g->physics->cylHeight = 2;
      g->physics->cylDiameter = 1;
      drelGobSetTargetable(g, 1);
    }
  }
  klGobFlushDeleted(scene);
  klSceneBuildLists(scene);
  klSceneUpdate(scene);   // the first think
  // The gun is set once, after the first scene update; each timed frame then only holds
  // shootIntent at 1.
  drelKurtSetGun(kurt, gun);
  for (auto _ : state) {
    d->shootIntent = 1;
    // For any gun but 0, ammo is topped back to 100 whenever it falls below 10, so the gun keeps
    // firing through the timing; gun 0 is never refilled.
    if (gun && d->ammo < 10) d->ammo = 100;
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    klSceneUpdate(scene);
  }
  // The counter only labels the result row with the gun number.
  state.counters["gun"] = gun;
  klSceneReset(scene);
  drelSceneSetScenes(nullptr, nullptr);
}
BENCHMARK(BM_FrameKurtShooting)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchGameStart("drel_kurtgear_bench", false);
  klModelInitHandlers();
  return benchGameRun(argc, argv, 1 / 60.0f);
}
