// A walker fighting Kurt on the real game: a Doganboy at the second hall's
// far end, brought in by a fixture script with its model as a loose file,
// runs the combat routine from its script update; Kurt standing in the
// hall loses hit points to its shots, his chaingun wins, and the same seed
// gives the same fight frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "drel/drelwalker.h"
#include "kelm/klcommand.h"
#include "kelm/klgob.h"
#include "kelm/klquat.h"
#include "kelm/klscene.h"
#include "samplerun.h"
#include "tools/kindmodel.h"
#include "zent/zttime.h"

namespace {

// The Doganboy's body: its head, hand and muzzle slots, and an animation of
// each id it plays; the shot's key 12 fires at the muzzle.
kmModel doganboy() {
  kmModel m;
  m.slots = {kmBox("doggnBoy_root", {-1.5f, -1.5f, 0}, {1.5f, 1.5f, 3.5f}),
             kmBox("DOGGNBOY_HEAD", {-0.8f, -0.8f, 3.5f}, {0.8f, 0.8f, 4.8f}),
             kmPoint("DOGGNBOY_TARGET", {1.6f, 0.5f, 2.5f}), kmPoint("DBOY1SHOTBOOM", {0, 2, 3})};
  for (int32_t id : {ANIM_WALK, ANIM_RUN, ANIM_WALKBACK, ANIM_STRAFELEFT, ANIM_STRAFERIGHT, ANIM_TURN, ANIM_READY0,
                     ANIM_READY1, ANIM_READY2, ANIM_UP, ANIM_DOWN, ANIM_ACTION00})
    m.anims.push_back(kmAnimOf(id, 1, 0));
  for (int32_t id : {ANIM_LIFTOFF, ANIM_LAND, ANIM_DAMAGE0, ANIM_KNOCKDOWN, ANIM_GETUP, ANIM_ALERT, ANIM_SCARED,
                     ANIM_TAUNT0, ANIM_TAUNT1, ANIM_VICTORY, ANIM_DIE, ANIM_HEADSHOT, ANIM_ACTION02, ANIM_MELEE})
    m.anims.push_back(kmAnimOf(id, 2, 1));
  m.anims.push_back(kmAnimOf(ANIM_SHOOT, 2, 1, {{0.5f, CUSTKEY_USER1}}));
  m.anims.push_back(kmAnimOf(ANIM_THROW, 2, 1, {{0.5f, CUSTKEY_THROW}}));
  return m;
}

const char* const kFixture = R"(
function DogFight(me)
  drelDoganboyAttack(me)
  drelWalkerAnimUpdate(me)
end
function DogHurt(me, attacker, amount, kind, slot)
  drelWalkerDefaultOnDamage(me, attacker, amount, kind, slot)
end
-- At the far end of the second hall, turned to face the door.
function MakeDogan()
  dogan = drelCreateObjectLua("dogan", OBJ_DOGANBOY, drelGetScene(), nil, nil, 0, 30, 0.5, 0, 0, 0, 1)
  drelSetLuaEvent(dogan, "OnUpdate", DogFight)
  drelSetLuaEvent(dogan, "OnDamage", DogHurt)
end
)";

class WalkAttackScenario : public SampleRun {
 protected:
  void SetUp() override {
    SampleRun::SetUp();
    ASSERT_TRUE(addFile("data/doganboy.mod", kmWrite(doganboy())));
    ASSERT_TRUE(addFile("data/dboy1shot.mod",
                        kmWrite({{kmBox("shot", {-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f})}, {}})));
    ASSERT_TRUE(addFile("scripts/walkfight.lua", std::string(kFixture)));
  }
  static KLGOB* dogan() { return klGobFromHandle(klGobFindByName("dogan")); }
  static int shotsInFlight() {
    int n = 0;
    KLSCENE* scene = drelGetScene();
    for (int i = 0; KLGOB* g = klGobResolveAt(&scene->modelList, i); i++) n += drelGetGobType(g) == OBJ_DOGANBOYSHOT;
    return n;
  }
  // Kurt in the second hall facing the Doganboy, which arrives with the
  // seed set; then frames with Kurt's hit points after each.
  std::vector<int> fight(int n, bool shoot, int* shots = nullptr) {
    // The hall's grunts and turret would join in: the fight is the Doganboy's.
    drelLuaDoString("klGobDelete(grunt1) klGobDelete(grunt2) klGobDelete(turret)\n"
                    "drelGobSetPositionXYZ(player, 0, 16, 0.5)");
    KLGOB* kurt = drelGetPlayerGob();
    QuatIdentity(&kurt->orientation);
    kurt->record->hitPoints = 1000;   // he outlasts the fight
    frames(10);
    ztSeedRand(1234);
    drelLuaDoString("dofile('walkfight') MakeDogan()");
    std::vector<int> hp;
    int seen = 0;
    for (int i = 0; i < n; i++) {
      if (shoot && dogan() && drelWalkerDataOf(dogan()) && !drelWalkerDataOf(dogan())->dead) {
        Recording r;
        r.frame(SampleRun::kFrameUs / 1e6f, klGetCommandBinding(COM_SHOOT));
        play(r);
      }
      const int before = shotsInFlight();
      frames(1);
      if (shotsInFlight() > before) seen++;
      hp.push_back(drelGetHitpoints(kurt));
    }
    if (shots) *shots = seen;
    return hp;
  }
};

TEST_F(WalkAttackScenario, TheDoganboyShootsAtKurtAndHisChaingunWins) {
  ASSERT_TRUE(startInLevel(1));
  int shots = 0;
  const std::vector<int> hp = fight(240, false, &shots);
  ASSERT_NE(dogan(), nullptr);
  drelWalkerData* w = drelWalkerDataOf(dogan());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->alerted, 1);
  EXPECT_GT(shots, 0) << "no 403 was fired";
  std::vector<int> losses;
  for (size_t i = 1; i < hp.size(); i++)
    if (hp[i] < hp[i - 1]) losses.push_back(hp[i - 1] - hp[i]);
  ASSERT_FALSE(losses.empty()) << "Kurt was never hit";
  for (int loss : losses) {
    EXPECT_GE(loss, 2);
    EXPECT_LE(loss, 10);
  }

  // Now Kurt fires back: the Doganboy dies.
  int frame = 0;
  for (; frame < 30 * 30 && !w->dead; frame++) {
    Recording r;
    r.frame(SampleRun::kFrameUs / 1e6f, klGetCommandBinding(COM_SHOOT));
    ASSERT_TRUE(play(r));
    frames(1);
    if (!(w = drelWalkerDataOf(dogan()))) break;
  }
  EXPECT_TRUE(!w || w->dead) << "still standing after " << frame << " frames";
  EXPECT_GT(drelGetHitpoints(drelGetPlayerGob()), 0);
  EXPECT_EQ(scriptErrors(), "");
}

// The whole game twice on the same driven clock: a second start after the
// first has been taken down.
TEST_F(WalkAttackScenario, TheSameSeedGivesTheSameFightFrameByFrame) {
  ASSERT_TRUE(startInLevel(1));
  const std::vector<int> first = fight(150, false);
  EXPECT_EQ(scriptErrors(), "");
  TearDown();
  inited = false;
  SetUp();
  ASSERT_TRUE(startInLevel(1));
  const std::vector<int> second = fight(150, false);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); i++) ASSERT_EQ(first[i], second[i]) << "frame " << i;
  EXPECT_LT(first.back(), first.front());
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
