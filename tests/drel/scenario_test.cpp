// The sample game's scenario: level 1 played on the real game with a
// driven clock, one leg per thing the halls hold, each checked from the
// script state and the objects the game made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "drel/drelframe.h"
#include "drel/kinds/drelitem.h"
#include "drel/kinds/drelobject.h"
#include "drel/drellua.h"
#include "kelm/klanim.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klhooks.h"
#include "kelm/klscene.h"
#include "kelm/klray.h"
#include "samplerun.h"
#include "zent/ztres.h"
#include "tools/kindmodel.h"

namespace {

class Scenario : public SampleRun {};


// Kurt steered by recorded input runs from the first hall through the
// door into the second: 2 s at up to 15 a second, from the door once it
// has opened for him (after the first hall's line).
TEST_F(Scenario, SteeredFromTheFirstHallIntoTheSecond) {
  ASSERT_TRUE(startInLevel(1));
  frames(30);   // landed from the checkpoint's half unit up
  for (int i = 0; i < 30 * 30 && number("Save.doorLocked") == 1; i++) frames(1);
  ASSERT_TRUE(walk({{0, 7, 0}}));
  frames(40);   // he stops; the door slides open
  const drelProxDoorData* door = drelProxDoorDataOf(klGobFromHandle(klGobFindByName("halldoor")));
  ASSERT_NE(door, nullptr);
  ASSERT_EQ(door->open, 1);
  const double y0 = number("player.position.y");
  ASSERT_TRUE(play(held({200}, 60)));
  frames(61);
  EXPECT_GT(number("player.position.y"), 14);
  EXPECT_NEAR(number("player.position.y"), y0 + 28.4, 0.5);
  EXPECT_NEAR(number("player.position.x"), 0, 1e-3);
  EXPECT_EQ(scriptErrors(), "");
}

// Loose fixture files join the sample's archives: a script the level runs
// by name and a model that an object it makes shows.
TEST_F(Scenario, LooseFixtureFilesJoinTheSample) {
  kmModel target;
  target.slots = {kmBox("body", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 2}), kmPoint("eye", {0, 0, 1.8f})};
  ASSERT_TRUE(addFile("data/target.mod", kmWrite(target)));
  ASSERT_TRUE(addFile("scripts/fixture.lua",
                      "fixtureTarget = Make('target', OBJ_SCENERY, drelGetScene(), nil, 3, 4, 0, 'target')\n"
                      "fixtureRan = 1\n"));
  EXPECT_FALSE(addFile("../outside.lua", "x = 1"));
  EXPECT_FALSE(addFile("/tmp/outside.lua", "x = 1"));
  ASSERT_TRUE(startInLevel(1));
  drelLuaDoString("dofile('fixture')");
  frames(2);
  EXPECT_EQ(number("fixtureRan"), 1);
  KLGOB* gob = klGobFromHandle(klGobFindByName("target"));
  ASSERT_NE(gob, nullptr);
  ASSERT_NE(klGobGMGetModel(gob), nullptr);
  EXPECT_EQ(klGobGMGetSltIndexByName(gob, "eye"), 1);
  EXPECT_EQ(scriptErrors(), "");
}

// The halls' tree: a body dropped in the first hall comes to rest on its
// floor (its ball of radius 2 on it), rays meet the walls and the shut
// door, and the camera stays inside the south wall when Kurt backs up
// against it (it keeps 5 behind him: without the wall, well past it).
TEST_F(Scenario, BodiesRestOnTheFloorsAndRaysAndTheCameraMeetTheWalls) {
  ASSERT_TRUE(startInLevel(1));
  drelLuaDoString("points.drop = {x = 5, y = 0, z = 6, f = 0} "
                  "drop = Make('drop', OBJ_SCENERY, drelGetScene(), hall1, 5, 0, 6, 'bigcrate') "
                  "drelGobMakePhysics(drop) drelGobSyncSetPosition(drop, 'drop')");
  // It bounces lower and lower (restitution 0.75) from the 4 it fell,
  // never into the floor.
  double lowest = 6, highest = 0;
  for (int i = 0; i < 330; i++) {
    frames(1);
    const double z = number("drop.position.z");
    lowest = std::min(lowest, z);
    if (i >= 300) highest = std::max(highest, z);
  }
  EXPECT_GE(lowest, 1.99);
  EXPECT_LT(highest, 2.75);
  EXPECT_NEAR(number("drop.position.x"), 5, 1e-3);
  EXPECT_NEAR(number("drop.position.y"), 0, 1e-3);

  struct {
    fvector from, to;
    bool hit;
    float y;
  } rays[] = {
      {{6, 8, 1}, {6, 16, 1}, true, 11.8f},     // the wall between the halls
      {{0, 8, 1}, {0, 16, 1}, true, 11.75f},    // its door, shut
      {{-8, 0, 1}, {-8, -20, 1}, true, -12},    // the first hall's south wall
      {{-8, 30, 1}, {-8, 50, 1}, true, 40},     // the second hall's north wall
      {{-8, 30, 1}, {-8, 30, -1}, true, 0},     // the floor (a z of 0)
  };
  for (const auto& r : rays) {
    klContact c;
    const int hit = klRayCast(drelMainGameScene(), &r.from, &r.to, 1, &c, nullptr, nullptr, klRaySolidFilter);
    EXPECT_EQ(hit != 0, r.hit) << r.from.y << " to " << r.to.y;
    if (!hit) continue;
    EXPECT_NEAR(r.from.z == r.to.z ? c.point.y : c.point.z, r.y, 1e-3);
  }

  ASSERT_TRUE(play(held({208}, 60)));   // back to the south wall: his cylinder stops him
  frames(61);
  EXPECT_NEAR(number("player.position.y"), -11.6, 0.05);
  EXPECT_GT(number("camera.position.y"), -12);
  EXPECT_LT(number("camera.position.y"), -11);
  EXPECT_EQ(scriptErrors(), "");
}

// The first hall's table and the workshop's bench are solid to who walks
// into them: run at for a second from the side, each stops at its edge
// (the table's east end at x -0.5, the bench's south edge at y 3.25) a
// body's radius off. (Held against the table longer, Kurt climbs onto it.)
TEST_F(Scenario, TheTableAndTheBenchStopWhoWalksIntoThem) {
  struct Case {
    int level;
    fvector from, into;
    bool alongX;
    float edge;
  } cases[] = {{1, {1, -2, 0}, {-5, -2, 0}, true, -0.5f}, {2, {0, 1, 0}, {0, 7, 0}, false, 3.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    if (!inited) {
      ASSERT_TRUE(startInLevel(c.level));
    } else {
      drelLuaDoString(("drelNewGame(" + std::to_string(c.level) + ", 0)").c_str());
      ASSERT_TRUE(untilLevel(c.level, 10));
    }
    frames(30);   // landed
    ASSERT_TRUE(walk({c.from}));
    EXPECT_FALSE(walk({c.into}, 30));
    KLGOB* who = named(c.level == 1 ? "player" : "doc");
    ASSERT_NE(who, nullptr);
    const float at = c.alongX ? who->position.x : who->position.y;
    EXPECT_GT(std::fabs(at - c.edge), 0.2f);
    EXPECT_LT(std::fabs(at - c.edge), 0.6f);
    EXPECT_EQ(c.alongX ? at > c.edge : at < c.edge, true);
  }
  EXPECT_EQ(scriptErrors(), "");
}

// The fan in the second hall (a stream 4 long of strength 45, against a
// gravity of 30) lifts the crate put 3 over it: the crate rises above the
// stream's top, falls back into it and is lifted again, for as long as the
// fan runs, straight over the fan. Switched off, the fan lets it down onto
// its blades (the crate's ball of radius 2 on them).
TEST_F(Scenario, TheFanLiftsTheCrateAndKeepsItInItsStream) {
  ASSERT_TRUE(startInLevel(1));
  auto z = [] { return number("fancrate.position.z"); };
  double lowest = 100, highest = 0, lateHighest = 0, drift = 0;
  for (int i = 0; i < 300; i++) {
    frames(1);
    lowest = std::min(lowest, z());
    highest = std::max(highest, z());
    if (i >= 240) lateHighest = std::max(lateHighest, z());
    drift = std::max({drift, std::fabs(number("fancrate.position.x") + 7), std::fabs(number("fancrate.position.y") - 20)});
  }
  EXPECT_GT(highest, 5);       // well above where it was put
  EXPECT_LT(highest, 7.5);     // not blown away: back into the stream each time
  EXPECT_GT(lateHighest, 5);   // still lifted after ten seconds
  EXPECT_GE(lowest, 2.3);      // never into the fan
  EXPECT_LT(drift, 1e-3);

  drelLuaDoString("drelBlowerDisable(fan)");
  frames(240);
  highest = 0;
  for (int i = 0; i < 30; i++) {
    frames(1);
    highest = std::max(highest, z());
  }
  EXPECT_LT(highest, 3);
  EXPECT_GE(z(), 2.3);
  EXPECT_EQ(scriptErrors(), "");
}

// The table in the first hall: each item spins where the script laid it
// under the sign of its row, and each is one Kurt picks up (the level's
// player): nothing on it waits for another character.
TEST_F(Scenario, TheItemsSpinOnTheirTableForKurtToPickUp) {
  ASSERT_TRUE(startInLevel(1));
  frames(2);
  struct {
    const char* name;
    int type;
    float x, y;
    const char* sign;
  } items[] = {{"apple", 313, -0.8f, -1.85f, "fx_selecthth"},
               {"grenade1", 317, -0.8f, -2.25f, "fx_selectitm"},
               {"grenade2", 317, -0.8f, -2.05f, "fx_selectitm"},
               {"schaingun", 356, -0.8f, -2.65f, "fx_selectgun"},
               {"schaingun2", 356, -0.8f, -2.45f, "fx_selectgun"}};
  for (const auto& it : items) {
    SCOPED_TRACE(it.name);
    KLGOB* g = klGobFromHandle(klGobFindByName(it.name));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(drelItemIsItem(g));
    EXPECT_EQ(drelGetGobType(g), it.type);
    EXPECT_TRUE(klAnimIsPlaying(g, ANIM_SPIN));
    EXPECT_NEAR(g->position.x, it.x, 1e-4);
    EXPECT_NEAR(g->position.y, it.y, 1e-4);
    EXPECT_NEAR(g->position.z, 0.9, 1e-4);
    KLGOB* sign = klGobFromHandle(klGobFindByName((std::string(it.name) + "sign").c_str()));
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(klGobFromHandle(sign->parent), g);
    EXPECT_EQ(sign->parentSlot, klGobGMGetSltIndexByName(g, "signpos"));
    EXPECT_STREQ(sign->model->model->name, it.sign);
  }
  drelLuaDoString("drelGobSetPositionXYZ(player, -3, -6, 0.5)");   // by the table
  frames(30);
  for (int i = 0; KLGOB* g = klGobResolveAt(&drelGetScene()->modelList, i); i++) {
    if (!drelItemIsItem(g)) continue;
    const int picker = drelItemClassOfGob(g)->picker;
    EXPECT_TRUE(picker == GOBCLASS_KURT || picker == GOBCLASS_KURTSNIPER) << (g->name ? g->name : "?");
  }
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace

