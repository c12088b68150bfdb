// The sample game's scenario: level 1 played on the real game with a
// driven clock, one leg per thing the halls hold, each checked from the
// script state and the objects the game made.
#include <gtest/gtest.h>

#include <string>

#include "drel/drellua.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "samplerun.h"
#include "tools/kindmodel.h"

namespace {

class Scenario : public SampleRun {};

// Recorded input: the up arrow held for n frames.
Recording forward(int n) {
  Recording r;
  for (int i = 0; i < n; i++) r.frame(SampleRun::kFrameUs / 1e6f, 200);
  return r;
}

// The crate steered by recorded input walks from the first hall into the
// second at the script's 6 a second.
TEST_F(Scenario, SteeredFromTheFirstHallIntoTheSecond) {
  ASSERT_TRUE(startInLevel(1));
  const double y0 = number("player.position.y");
  ASSERT_TRUE(play(forward(120)));
  frames(121);
  EXPECT_NEAR(number("player.position.y"), y0 + 24, 0.25);
  EXPECT_NEAR(number("player.position.x"), 0, 1e-4);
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

}  // namespace
