// Kurt in the sample's first hall on recorded input at 1/60 s a frame:
// the run from rest, the nine intent pairs, the jump and its height, no jump
// from the air, and how far the turn keys turn him on the ground and in
// the air.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "drel/dreloptions.h"
#include "drel/drelgametab.h"
#include "drel/kinds/drelkurt.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klgob.h"
#include "kelm/klquat.h"
#include "keycodes.h"
#include "samplerun.h"

namespace {

class KurtRun : public SampleRun {
 protected:
  KLGOB* kurt() { return klGobFromHandle(klGobFindByName("player")); }
  // Level 1 with Kurt standing at the start point, landed, facing +Y.
  void standing() {
    ASSERT_TRUE(startInLevel(1));
    frames(30);
    ASSERT_NE(kurt(), nullptr);
    ASSERT_NE(drelKurtDataOf(kurt()), nullptr);
  }
};

constexpr float kDt = 1.0f / 60;


// From the hall's point (the start's path crosses the ricochet effect
// waiting at the origin), with the hall door taken away: the run passes
// its doorway.
TEST_F(KurtRun, ForwardFromRestRunsUpToFifteen) {
  standing();
  drelLuaDoString("klGobDelete(halldoor)  drelWarpToCheckpoint(player, 1)");
  frames(20);
  const double y0 = kurt()->position.y;
  ASSERT_TRUE(play(held({kKeyUp}, 60, kDt)));
  int reached = -1;
  for (int i = 1; i <= 60; i++) {
    frames(1);
    if (reached < 0 && drelKurtDataOf(kurt())->forwardSpeed >= 15.0f) reached = i;
  }
  EXPECT_EQ(reached, 15);
  EXPECT_NEAR(kurt()->position.y - y0, 13.25, 0.02);
  EXPECT_NEAR(kurt()->position.x, 0, 1e-3);
  EXPECT_TRUE(klAnimIsPlaying(kurt(), ANIM_RUNF));
  EXPECT_EQ(scriptErrors(), "");
}

// Each pair of intents, held until the speeds settle, gives the table's
// speeds and ground animation; forward beats backward, right beats left.
TEST_F(KurtRun, TheNineIntentPairs) {
  standing();
  struct {
    std::initializer_list<int> keys;
    int index;
  } cases[] = {{{kKeyUp, kKeyZ}, 0},   {{kKeyUp}, 1},   {{kKeyUp, kKeyX}, 2},   {{kKeyZ}, 3},
               {{}, 4},                 {{kKeyX}, 5},    {{kKeyDown, kKeyZ}, 6}, {{kKeyDown}, 7},
               {{kKeyDown, kKeyX}, 8},  {{kKeyUp, kKeyDown, kKeyZ, kKeyX}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    drelLuaDoString("drelWarpToCheckpoint(player, 0)");
    frames(20);
    hold(c.keys, 20, kDt);
    const drelKurtData* d = drelKurtDataOf(kurt());
    EXPECT_EQ(d->moveIntent * 3 + d->strafeIntent, c.index);
    EXPECT_FLOAT_EQ(d->forwardSpeed, drelKurtMoveSpeeds[0][c.index]);
    EXPECT_FLOAT_EQ(d->strafeSpeed, drelKurtMoveSpeeds[1][c.index]);
    EXPECT_TRUE(klAnimIsPlaying(kurt(), drelKurtMoveAnims[DREL_KURT_ANIMS_GROUND][c.index]));
    frames(2);
  }
  EXPECT_EQ(scriptErrors(), "");
}

// Up 15.5 against a gravity of 30: 4.004 at the top, in the 31st frame;
// a second press in the air does nothing.
TEST_F(KurtRun, AJumpPeaksAtFourAndNoneFromTheAir) {
  standing();
  const double z0 = kurt()->position.z;
  Recording r = held({kKeySpace}, 1, kDt);
  Recording rest = held({}, 10, kDt);
  r.bytes.insert(r.bytes.end(), rest.bytes.begin(), rest.bytes.end());
  Recording again = held({kKeySpace}, 1, kDt);
  r.bytes.insert(r.bytes.end(), again.bytes.begin(), again.bytes.end());
  rest = held({}, 60, kDt);
  r.bytes.insert(r.bytes.end(), rest.bytes.begin(), rest.bytes.end());
  ASSERT_TRUE(play(r));
  double top = z0;
  int topFrame = 0;
  for (int i = 1; i <= 72; i++) {
    frames(1);
    if (kurt()->position.z > top) {
      top = kurt()->position.z;
      topFrame = i;
    }
  }
  EXPECT_NEAR(top - z0, 4.004, 0.03);
  EXPECT_NEAR(topFrame, 31, 1);
  EXPECT_NEAR(kurt()->position.z, z0, 0.05);   // back down: the second press made no jump
  EXPECT_EQ(scriptErrors(), "");
}

// 30 frames of the left turn key: 1.77 radians a second on the ground (turn
// factor 0.59, three times), 0.59 in the air.
TEST_F(KurtRun, TurnKeysTurnThreeTimesFasterOnTheGround) {
  standing();
  float before = QuatYaw(&kurt()->orientation);
  // The sample's turn sensitivity, 0.35: about 100 degrees a second.
  EXPECT_NEAR(drelGetTurnFactor(), 0.59f, 1e-5f);
  hold({kKeyLeft}, 30, kDt);
  float turned = QuatYaw(&kurt()->orientation) - before;
  EXPECT_NEAR(turned, 0.59 * 3 * 0.5, 0.02);

  frames(10);
  Recording r = held({kKeySpace}, 1, kDt);
  Recording turn = held({kKeyLeft}, 30, kDt);
  r.bytes.insert(r.bytes.end(), turn.bytes.begin(), turn.bytes.end());
  ASSERT_TRUE(play(r));
  frames(1);
  before = QuatYaw(&kurt()->orientation);
  frames(30);
  turned = std::remainder(QuatYaw(&kurt()->orientation) - before, 6.2831853f);
  EXPECT_NEAR(turned, 0.59 * 0.5, 0.02);
  EXPECT_EQ(scriptErrors(), "");
}

// Page Down at the sample's look sensitivity (0.2) in the hall's view of
// 65 degrees: a tap of a tenth of a second lowers it by under five degrees,
// half a second held by about 24, so a player can aim at the floor.
TEST_F(KurtRun, PageDownLowersTheViewByUnderFiftyDegreesASecond) {
  standing();
  KLGOB* camera = drelGetCameraGob();
  ASSERT_TRUE(camera && camera->camera);
  const float kDegree = 0.017453292f;
  float before = camera->camera->pitchGoal;
  hold({kKeyPageDown}, 3);
  EXPECT_NEAR((before - camera->camera->pitchGoal) / kDegree, 4.84, 0.1);
  frames(30);
  before = camera->camera->pitchGoal;
  hold({kKeyPageDown}, 15);
  EXPECT_NEAR((before - camera->camera->pitchGoal) / kDegree, 24.2, 0.3);
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
