// The sample's grunts in the second hall: they go round their four points,
// see Kurt as he comes through the door, fight him inside their pen and
// die from his chaingun.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelwalker.h"
#include "kelm/klanim.h"
#include "kelm/klcommand.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klquat.h"
#include "kelm/klvec.h"
#include "samplerun.h"

namespace {

constexpr float kDt = SampleRun::kFrameUs / 1e6f;
constexpr float kPi = 3.14159265f;
const fvector kPenCentre = {4.75f, 17.5f, 0};   // the point "gruntpen"
constexpr float kPenRadius = 10;

class ScenarioWalker : public SampleRun {
 protected:
  static KLGOB* named(const char* name) { return klGobFromHandle(klGobFindByName(name)); }
  static float planar(const fvector& a, const fvector& b) { return std::hypot(a.x - b.x, a.y - b.y); }
  static float wrap(float a) { return std::remainder(a, 2 * kPi); }
  // One frame with the keys of the commands held.
  void hold(std::initializer_list<int> commands) {
    Recording r;
    for (int c : commands) r.event(klGetCommandBinding(c), 1.0f);
    r.frame(SampleRun::kFrameUs / 1e6f);
    ASSERT_TRUE(play(r));
    frames(1);
  }
  void face(KLGOB* kurt, const fvector& at) {
    QuatRotateZ(&kurt->orientation, HeadingTo(&kurt->position, &at) - QuatYaw(&kurt->orientation));
  }
  bool walk(KLGOB* kurt, const fvector& p, int max = 200) {
    for (int n = 0; planar(kurt->position, p) > 0.4f; n++) {
      if (n > max) return false;
      face(kurt, p);
      hold({COM_FORWARD});
    }
    return true;
  }
};

TEST_F(ScenarioWalker, GruntsGoRoundSeeKurtAtTheDoorFightHimInTheirPenAndDie) {
  ASSERT_TRUE(startInLevel(1));
  KLGOB* grunts[2] = {named("grunt1"), named("grunt2")};
  for (KLGOB* g : grunts) {
    ASSERT_NE(drelWalkerDataOf(g), nullptr);
    EXPECT_EQ(g->record->hitPoints, 20);   // the sample takes 20 of their 40 at the start
  }
  KLGOB* kurt = drelGetPlayerGob();
  ASSERT_NE(kurt, nullptr);
  // The leg is the grunts': the Doganboys stay away, and Kurt outlasts the
  // grunts' shots.
  drelLuaDoString("klGobDelete(doggen)");
  kurt->record->hitPoints = 1000;

  // The round, frame by frame.
  KLGOB* g = grunts[0];
  drelWalkerData* w = drelWalkerDataOf(g);
  const char* round[4] = {"round1", "round2", "round3", "round4"};
  fvector points[4];
  for (int i = 0; i < 4; i++) {
    std::string e = std::string("points.") + round[i];
    points[i] = {(float)number((e + ".x").c_str()), (float)number((e + ".y").c_str()), 0};
  }
  int arrivals = 0, ran = 0, stood = 0;
  int next = (int)number("Save.grunts.grunt1.next");
  for (int f = 0; f < 450 && arrivals < 6; f++) {
    const float yaw = QuatYaw(&g->orientation), plan = w->rePlanTime;
    const fvector at = g->position;
    frames(1);
    const float turned = std::fabs(wrap(QuatYaw(&g->orientation) - yaw));
    EXPECT_LE(turned, 4 * kDt + 1e-4f) << f;
    const float moved = planar(g->position, at) / kDt;
    const float err = std::fabs(wrap(QuatYaw(&g->orientation) - w->desiredHeading));
    const int now = (int)number("Save.grunts.grunt1.next");
    if (now != next) {   // answered 1: within 4 of the point
      EXPECT_LT(planar(g->position, points[next - 1]), 4.0f) << f;
      arrivals++;
      next = now;
      continue;
    }
    if (!w->ready || w->rePlanTime > plan) continue;   // a landing; a new heading keeps the last mode
    if (w->moveMode == 0) {
      EXPECT_LT(moved, 1.0f) << f;
      EXPECT_TRUE(turned > 0 ? klAnimIsPlaying(g, ANIM_TURN) : true) << f;
      stood += err >= 0.17f;
    } else {
      EXPECT_LT(err, 0.17f) << f;
      EXPECT_NEAR(moved, 20, 1.0f) << f;
      EXPECT_TRUE(klAnimIsPlaying(g, ANIM_RUN)) << f;
      ran++;
    }
  }
  EXPECT_GE(arrivals, 4);
  EXPECT_GT(ran, 20);
  EXPECT_GT(stood, 5);
  EXPECT_EQ(number("Save.gruntSaw or 0"), 0);

  // Kurt to the door; it opens once the first hall's line is read.
  ASSERT_TRUE(walk(kurt, {0, 7, 0}));
  for (int i = 0; i < 30 * 30 && number("Save.doorLocked") == 1; i++) frames(1);
  ASSERT_EQ(number("Save.doorLocked"), 0);
  frames(30);
  ASSERT_TRUE(walk(kurt, {0, 13.5f, 0}));
  for (int i = 0; i < 60 && number("Save.gruntSaw or 0") < 2; i++) frames(1);
  EXPECT_EQ(number("Save.gruntSaw"), 2);

  // Kurt goes from side to side inside the pen; they fight him and stay in it.
  float nearest[2] = {1e9f, 1e9f};
  for (const fvector& p : {fvector{-3, 17, 0}, fvector{4, 17, 0}, fvector{0, 17, 0}}) {
    for (int n = 0; planar(kurt->position, p) > 0.4f && n < 200; n++) {
      face(kurt, p);
      hold({COM_FORWARD});
      for (int i = 0; i < 2; i++) {
        EXPECT_LT(planar(grunts[i]->position, kPenCentre), kPenRadius + 1.5f);
        nearest[i] = std::fmin(nearest[i], planar(grunts[i]->position, kurt->position));
      }
    }
  }
  for (float d : nearest) EXPECT_LT(d, 12.0f);

  // The chaingun: 2 a hit, 10 hits each knock a grunt down; 6 s later it
  // is up with its full 40. Only a hit on its dome kills it: a shot of
  // his meeting the dome (2 with the dome's slot, as his gun's ray deals
  // it). Then the fade and the deletion its row asks for.
  for (KLGOB* grunt : grunts) {
    const klGobHandle h = klGobGetHandle(grunt);
    drelWalkerData* gw = drelWalkerDataOf(grunt);
    ASSERT_NE(gw, nullptr);
    int hits = 0, hp = grunt->record->hitPoints;
    for (int i = 0; i < 300 && grunt->record->hitPoints > 0; i++) {
      face(kurt, grunt->position);
      hold({COM_SHOOT});
      if (grunt->record->hitPoints < hp) {
        EXPECT_EQ(hp - grunt->record->hitPoints, 2);
        hits++;
      }
      hp = grunt->record->hitPoints;
    }
    EXPECT_EQ(hits, 10);
    EXPECT_EQ(gw->dead, 0);
    EXPECT_TRUE(klAnimIsPlaying(grunt, ANIM_KNOCKDOWN));
    int down = 0;
    while (down < 300 && grunt->record->hitPoints == 0) {
      frames(1);
      down++;
    }
    EXPECT_NEAR(down, 6 * 30, 3);
    EXPECT_EQ(grunt->record->hitPoints, 40);
    drelDealDamage(kurt, grunt, 2, DAMAGE_GOODGUY, klGobGMGetSltIndexByName(grunt, "GRUNT_DOMEEMIT"));
    ASSERT_EQ(gw->dead, 1);
    int faded = 0;
    for (int i = 0; i < 300 && klGobFromHandle(h); i++) {
      frames(1);
      if (klGobFromHandle(h)) faded += drelWalkerDataOf(grunt)->fading;
    }
    EXPECT_EQ(klGobFromHandle(h), nullptr);
    EXPECT_GT(faded, 60);
  }
  EXPECT_EQ(scriptErrors(), "");
}

// A grunt as the player in PLAYMODE_WALKER, steered by recorded input:
// forward walks at its walk speed, the turn key turns it at its turn rate,
// and its update animates it.
TEST_F(ScenarioWalker, AsThePlayerAGruntWalksAndTurnsByRecordedInput) {
  ASSERT_TRUE(addFile("scripts/gruntplayer.lua",
                      "pgrunt = Make('pgrunt', OBJ_GRUNT, drelGetScene(), nil, 4, -2, 0.05)\n"
                      "drelSetLuaEvent(pgrunt, 'OnUpdate', nil)\n"
                      "drelSetPlayModeGobs(PLAYMODE_WALKER, pgrunt, nil)\n"
                      "drelSwitchPlayMode(PLAYMODE_WALKER)\n"));
  ASSERT_TRUE(startInLevel(1));
  drelLuaDoString("dofile('gruntplayer')");
  frames(40);   // landed and played its landing out
  KLGOB* g = named("pgrunt");
  drelWalkerData* w = drelWalkerDataOf(g);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(drelGetPlayerGob(), g);
  ASSERT_EQ(w->ready, 1);
  const fvector at = g->position;
  for (int i = 0; i < 30; i++) hold({COM_FORWARD});
  EXPECT_EQ(w->moveMode, 1);
  EXPECT_TRUE(klAnimIsPlaying(g, ANIM_WALK));
  EXPECT_NEAR(g->position.y - at.y, 6 * 30 * kDt, 0.3f);   // the row's walk speed
  EXPECT_NEAR(g->position.x, at.x, 1e-3f);
  hold({});
  EXPECT_EQ(w->moveMode, 0);
  const float yaw = QuatYaw(&g->orientation);
  // Held, the turn key asks a quarter of pi beyond the yaw every frame: the
  // grunt turns at its turn rate, and stops when the key is let go.
  for (int i = 0; i < 10; i++) hold({COM_TURNLEFT});
  EXPECT_NEAR(wrap(QuatYaw(&g->orientation) - yaw), 10 * 4 * kDt, 1e-3f);
  EXPECT_TRUE(klAnimIsPlaying(g, ANIM_TURN));
  const float turned = QuatYaw(&g->orientation);
  for (int i = 0; i < 5; i++) hold({});
  EXPECT_NEAR(wrap(QuatYaw(&g->orientation) - turned), 0, 1e-4f);
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
