// Finite numbers at the ends of the float range, passed by scripts (speeds,
// factors, times, arcs, creation parameters, far places) into the sample's
// first level: after the call and a few frames an instant save of the world
// is written, not refused, and loads back. A value that would leave the
// float range is refused where it is made, and the world keeps no value its
// own save refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "drel/drelinstant.h"
#include "drel/drellua.h"
#include "drel/kinds/drelwalkattack.h"
#include "drel/kinds/drelwalker.h"
#include "kelm/klcamera.h"
#include "kelm/klgob.h"
#include "kelm/klphys.h"
#include "samplerun.h"
#include "savewatch.h"

namespace {

class WorldSave : public SampleRun {
 protected:
  // "" when an instant save of the world is written, passes the load's
  // check and loads back into the level; else what went wrong.
  // The first live object with a place, orientation, velocity or camera
  // number out of the float range.
  static const char* nonFinite() {
    for (int slot = 0; slot < KLGOB_MAX_HANDLES; slot++) {
      const KLGOB* g = klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(slot), (uint16_t)slot));
      if (!g) continue;
      std::vector<float> v = {g->position.x,    g->position.y,    g->position.z,   g->orientation.w,
                              g->orientation.x, g->orientation.y, g->orientation.z};
      if (const klPhysics* p = g->physics)
        for (const fvector* w : {&p->inputVelocity, &p->carriedVelocity, &p->endVelocity, &p->platformVelocity,
                                 &p->rise, &p->lift, &p->stepVelocity, &p->newPosition, &p->forceSum,
                                 &p->platformDisplacement, &p->impulse, &p->acceleration, &p->measuredVelocity,
                                 &p->frameStart})
          v.insert(v.end(), {w->x, w->y, w->z});
      if (const klCamera* c = g->camera) v.insert(v.end(), {c->heading, c->pitch, c->distance, c->height});
      if (!AllFinite(v.data(), (int)v.size())) return g->name ? g->name : "?";
    }
    return nullptr;
  }
  std::string saveAndLoad() {
    char path[DREL_INSTANT_PATH_MAX];
    if (!drelInstantSavePath("world.sav", path)) return "no path";
    std::string file = path;
    for (char& c : file)
      if (c == '\\') c = '/';
    std::filesystem::remove(file);
    const SaveWatch save = saveWatchStart("world.sav");
    drelLuaDoString("drelStartInstantSave('world.sav', 'world')");
    frames(2);
    const std::vector<uint8_t> bytes = saveWatchBytes("world.sav");
    if (bytes.empty()) return "not written: " + saveWatchConsoleSince(save);
    if (const char* why = drelInstantCheck(bytes.data(), bytes.size())) return std::string("refused: ") + why;
    const SaveWatch load = saveWatchStart("world.sav");
    drelLuaDoString("drelStartInstantLoad('world.sav')");
    untilLevel(1, 10);
    frames(3);
    const std::string said = saveWatchConsoleSince(load);
    if (said.find("Instant load failed") != std::string::npos) return said;
    if (number("Level.number") != 1) return "the load left the level: " + said;
    return "";
  }
};

TEST_F(WorldSave, FiniteExtremesLeaveAWorldItsSaveHolds) {
  struct Case {
    const char* call;
    int frames;   // run before the save
    std::function<void()> setUp = nullptr;
    bool saves = true;   // false: a moment the game takes no save in
  };
  // A walker of the type made by the chunk, fighting: alerted, in the
  // state given, with its species value (shots) and cooldown.
  auto fighter = [](const char* chunk, int state, float shots, float cooldown) {
    return [=] {
      drelLuaDoString(chunk);
      drelWalkerData* w = drelWalkerDataOf(named("w"));
      ASSERT_NE(w, nullptr);
      w->alerted = 1;
      w->speciesState = state;
      w->speciesValue = shots;
      w->shotCooldown = cooldown;
    };
  };
  const char* dog =
      "w = drelCreateObjectLua('w', OBJ_DOGANBOY, drelGetScene(), nil, nil, 0, -3, 0.05)"
      "  drelSetLuaEvent(w, 'OnUpdate', function(self) drelDoganboyAttack(self)  drelWalkerAnimUpdate(self) end)";
  // In the second hall, out of sight of Kurt in the first: it decides anew
  // every frame.
  const char* bird =
      "points.high = {x = 8, y = 18, z = 3.4e38, f = 0}"
      "  w = drelCreateObjectLua('w', OBJ_BIRDBRAIN1, drelGetScene(), nil, nil, 8, 18, 2, 1, 0, 0, 0, nil, 0, 3.4e38)"
      "  drelWalkerSetPen(w, 'high', 10)"
      "  drelSetLuaEvent(w, 'OnUpdate', function(self) drelBirdbrainAttack(self)  drelWalkerAnimUpdate(self) end)";
  auto run = [this](const char* chunk, int n) {
    return [=, this] {
      drelLuaDoString(chunk);
      frames(n);
    };
  };
  const char* far = "drelGobSetPositionXYZ(camera, -3e38, -3e38, 0)  drelGobSetPositionXYZ(player, 3e38, 3e38, 0)";
  const Case cases[] = {
      {"", 1},
      {"local i = 0  while i < 40 do drelGobMoveToPoint(turret, 'start', -3e38)  i = i + 1 end", 3},
      {"VectorMul(grunt1.position, 3e38)  VectorMul(grunt1.position, 0)", 3},
      {"local i = 0  while i < 200 do VectorAdd(turret.position, turret.position)  i = i + 1 end", 3},
      {"klSceneShake(drelGetScene(), 0.1, 1e38, 1e30, nil)", 10},
      {"ztForceDeltaT(1e-45)", 3},
      {"drelCreateObjectLua('arc', OBJ_TURRET, drelGetScene(), nil, nil, 8.5, 20, 1, 1, 0, 0, 0, 'turret',"
       " 25, 2e38, 40, 0)",
       3},
      {"drelMaxGiveItem(max, 302, -1)", 3},
      {"drelGobSetPositionXYZ(player, 3e38, 3e38, 0.5)", 3, fighter(dog, DREL_WS_ATTACK, 3, 10)},
      {"", 30, fighter(bird, DREL_WS_ATTACK, 0, 0)},
      // The camera follows, or (dying in lava) only looks, across more
      // than the float range.
      {"drelGobSetPositionXYZ(player, -3e38, 0, 0)", 3, run("drelGobSetPositionXYZ(player, 3e38, 0, 0)", 3)},
      {far, 3},
      {far, 3, run("drelDealDamage(player, player, 1000, DAMAGE_LAVAFALL, -1)", 4), false},
      // Blowers at the float limit push a walker together: up, and towards -x.
      {"w = drelCreateObjectLua('w', OBJ_DOGANBOY, drelGetScene(), nil, nil, 0, -3, 0.05)"
       "  local k, i = {500, 500, 501, 502}, 1"
       "  while k[i] do drelCreateObjectLua('fan' .. i, k[i], drelGetScene(), nil, nil, i, -3, 0, 1, 0, 0, 0, nil,"
       " 3.4e38, 3.4e38, 3.4e38, 3.4e38)  i = i + 1 end",
       3},
      // Shots made far from their target: aimed with a spread, and homing.
      {"drelCreateObjectLua('shot', OBJ_DOGANBOYSHOT, drelGetScene(), nil, nil, 1e20, -4, 0.5)", 3},
      {"drelCreateObjectLua('shot', OBJ_BIFSHOT, drelGetScene(), nil, nil, 3e38, -4, 0.5)", 3,
       run("drelGobSetPositionXYZ(player, -3e38, -4, 0.5)", 1)},
  };
  ASSERT_TRUE(startInLevel(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    if (c.setUp) c.setUp();
    drelLuaDoString(c.call);   // refused calls end their chunk with an error
    const char* bad = nullptr;
    for (int i = 0; i < c.frames && !bad; i++) {
      frames(1);
      bad = nonFinite();
    }
    EXPECT_EQ(bad, nullptr) << bad;
    if (c.saves && !bad) {
      EXPECT_EQ(saveAndLoad(), "");
    }
    drelLuaDoString("ztForceDeltaT(0)  drelNewGame(1, 0)");
    ASSERT_TRUE(untilLevel(1, 10));
    frames(5);
  }
}

}  // namespace

