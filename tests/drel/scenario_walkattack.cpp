// The second hall's walkers fighting Kurt on the sample game: the grunts
// see him as he comes in and shoot (gruntshots from their guns) and strike
// at him; Doganboys from the generator at "far" fire their shots; his
// chaingun wins; the generator keeps two coming until the three crates
// are broken; a decoy he throws draws their fire; the same seed gives the
// same fight frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/drelframe.h"
#include "drel/drelgob.h"
#include "drel/kinds/drelinv.h"
#include "drel/kinds/drelkurtgear.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelwalker.h"
#include "kelm/klcommand.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klquat.h"
#include "kelm/klvec.h"
#include "hallfight.h"
#include "samplerun.h"
#include "zent/zttime.h"

namespace {

constexpr int kGruntShot = 427;   // the grunts' and the turret's shot

struct Hurt {
  int attacker, amount, damageType, lost;
};
std::vector<Hurt> hurts;
void (*kurtDamage)(KLGOB*, KLGOB*, int, int, int) = nullptr;

// Kurt's own damage with what it cost him noted.
void noteDamage(KLGOB* gob, KLGOB* attacker, int amount, int damageType, int slot) {
  const int before = drelGetHitpoints(gob);
  kurtDamage(gob, attacker, amount, damageType, slot);
  hurts.push_back({drelGetGobType(attacker), amount, damageType, before - drelGetHitpoints(gob)});
}

// The hits a decoy takes, by whom.
std::vector<int> decoyHitBy;
void (*decoyDamage)(KLGOB*, KLGOB*, int, int, int) = nullptr;
void noteDecoyDamage(KLGOB* gob, KLGOB* attacker, int amount, int damageType, int slot) {
  decoyHitBy.push_back(drelGetGobType(attacker));
  decoyDamage(gob, attacker, amount, damageType, slot);
}

class WalkAttackScenario : public SampleRun {
 protected:
  KLGOB* kurt = nullptr;

  void TearDown() override {
    if (kurtDamage) {
      drelGobClass ops = *drelGobClassAt(kurtClass);
      ops.onDamage = kurtDamage;
      drelGobClassStore(kurtClass, ops);
      kurtDamage = nullptr;
    }
    if (decoyDamage) {
      drelGobClass ops = *drelGobClassAt(GOBCLASS_DECOY);
      ops.onDamage = decoyDamage;
      drelGobClassStore(GOBCLASS_DECOY, ops);
      decoyDamage = nullptr;
    }
    SampleRun::TearDown();
  }
  // Level 1 with the seed set and Kurt's damage noted; the turret, whose
  // gruntshots are not the walkers', leaves.
  bool begin() {
    if (!startInLevel(1)) return false;
    kurt = drelGetPlayerGob();
    if (!kurt) return false;
    hurts.clear();
    kurtClass = drelGobClassId(kurt);
    drelGobClass ops = *drelGobClassAt(kurtClass);
    kurtDamage = ops.onDamage;
    ops.onDamage = noteDamage;
    drelGobClassStore(kurtClass, ops);
    drelLuaDoString("klGobDelete(turret)");
    kurt->record->hitPoints = 1000;   // he outlasts the fight
    ztSeedRand(1234);
    return kurtDamage != nullptr;
  }
  void place(const fvector& at, const fvector& facing) {
    quaternion q;
    QuatFromEuler(&q, HeadingTo(&at, &facing), 0, 0);
    const fvector p = {at.x, at.y, kurt->position.z};
    klGobSetTransform(kurt, &p, &q);
  }
  void face(const fvector& at) {
    QuatRotateZ(&kurt->orientation, HeadingTo(&kurt->position, &at) - QuatYaw(&kurt->orientation));
  }
  void shoot() {
    Recording r;
    r.frame(SampleRun::kFrameUs / 1e6f, klGetCommandBinding(COM_SHOOT));
    ASSERT_TRUE(play(r));
    frames(1);
  }
  static bool standing(KLGOB* g) {
    drelWalkerData* w = drelWalkerDataOf(g);
    return w && !w->dead && g->record->hitPoints > 0;
  }
  // Kurt shoots at the walker until it is down; false when it stands.
  bool shootDown(KLGOB* g, int max = 600) {
    const klGobHandle h = klGobGetHandle(g);
    for (int i = 0; i < max; i++) {
      if (klGobFromHandle(h) != g || !standing(g)) return true;
      face(g->position);
      shoot();
    }
    return false;
  }
  // Kurt in the hall's south end, facing up it; then n frames.
  std::vector<int> comeIn(int n) {
    place({0, 14, 0}, {0, 30, 0});
    std::vector<int> hp;
    for (int i = 0; i < n; i++) {
      frames(1);
      hp.push_back(drelGetHitpoints(kurt));
    }
    return hp;
  }
  static int shotsOf(int type) {
    int n = 0;
    for (KLGOB* g : ofType(type)) n += g != nullptr;
    return n;
  }

  int kurtClass = 0;
};

TEST_F(WalkAttackScenario, TheHallsWalkersShootAndStrikeAtKurtAndHisChaingunWins) {
  ASSERT_TRUE(begin());
  // Coming in: the grunts see him, the Doganboys come from "far".
  int dogShots = 0, gruntShots = 0;
  place({0, 14, 0}, {0, 30, 0});
  for (int i = 0; i < 300; i++) {
    const int dog = shotsOf(OBJ_DOGANBOYSHOT), grunt = shotsOf(kGruntShot);
    frames(1);
    dogShots += shotsOf(OBJ_DOGANBOYSHOT) > dog;
    gruntShots += shotsOf(kGruntShot) > grunt;
  }
  EXPECT_EQ(number("Save.gruntSaw"), 2);
  const std::vector<KLGOB*> dogs = ofType(OBJ_DOGANBOY);
  EXPECT_EQ(dogs.size(), 1u);
  EXPECT_GT(dogShots, 0) << "no Doganboy's shot was fired";
  EXPECT_GT(gruntShots, 0) << "no gruntshot was fired";

  // Up close to a grunt: its swipe.
  KLGOB* grunt = klGobFromHandle(klGobFindByName("grunt1"));
  ASSERT_NE(grunt, nullptr);
  auto swiped = [] {
    for (const Hurt& h : hurts)
      if (h.attacker == OBJ_GRUNT && h.damageType == (DAMAGE_BADGUY | DAMAGE_KNOCKDOWN) && h.amount > 4 && h.lost)
        return true;   // a swipe that cost him, not a bump
    return false;
  };
  for (int i = 0; i < 600 && !swiped(); i++) {
    fvector at = grunt->position, ahead;
    QuatYDir(&ahead, &grunt->orientation);
    VectorAdd(&at, VectorMul(&ahead, 4));
    if (i % 30 == 0) place(at, grunt->position);
    frames(1);
  }
  // What each cost him: the amount dealt, or nothing while he cannot be
  // hurt (knocked down by a swipe). A walker he runs into knocks him down
  // too, for 2 to 4.
  int shots = 0, swipes = 0;
  for (const Hurt& h : hurts) {
    EXPECT_TRUE(h.attacker == OBJ_GRUNT || h.attacker == OBJ_DOGANBOY) << h.attacker;
    if (h.lost) {
      EXPECT_EQ(h.lost, h.amount);
    }
    if (h.damageType == (DAMAGE_BADGUY | DAMAGE_KNOCKDOWN) && h.amount <= 4) {
      EXPECT_GE(h.amount, 2);   // a bump
    } else if (h.damageType == (DAMAGE_BADGUY | DAMAGE_KNOCKDOWN)) {
      EXPECT_EQ(h.attacker, OBJ_GRUNT);
      EXPECT_EQ(h.amount, 15);   // the grunt row's attack damage
      swipes += h.lost > 0;
    } else if (h.amount > 1) {   // a shot's; the near zap costs 1
      EXPECT_GE(h.amount, 2);
      EXPECT_LE(h.amount, 10);
      shots += h.lost > 0;
    }
  }
  EXPECT_GT(shots, 0);
  EXPECT_GT(swipes, 0);

  // The chaingun: each walker goes down, the grunts to the floor, the
  // Doganboy dead; another comes for the one gone.
  for (const char* name : {"grunt1", "grunt2"}) {
    KLGOB* g = klGobFromHandle(klGobFindByName(name));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(shootDown(g)) << name;
  }
  for (KLGOB* d : ofType(OBJ_DOGANBOY)) EXPECT_TRUE(shootDown(d));
  int more = 0;
  for (int i = 0; i < 20 * 30 && more < 1; i++) {
    frames(1);
    more = 0;
    for (KLGOB* d : ofType(OBJ_DOGANBOY)) more += standing(d);
  }
  EXPECT_EQ(more, 1);

  // The three crates broken shut the generator off: the last one is the last.
  drelLuaDoString("drelDealDamage(player, crate1, 50, DAMAGE_GOODGUY, -1)"
                  "drelDealDamage(player, crate2, 50, DAMAGE_GOODGUY, -1)"
                  "drelDealDamage(player, crate3, 50, DAMAGE_GOODGUY, -1)");
  EXPECT_EQ(number("Save.cratesBroken"), 3);
  for (KLGOB* d : ofType(OBJ_DOGANBOY)) EXPECT_TRUE(shootDown(d));
  frames(20 * 30);
  int left = 0;
  for (KLGOB* d : ofType(OBJ_DOGANBOY)) left += standing(d);
  EXPECT_EQ(left, 0);
  EXPECT_GT(drelGetHitpoints(kurt), 0);
  EXPECT_EQ(scriptErrors(), "");
}

// What a hit does shows: a grunt under Kurt's fire tips back (its body
// turned off upright) and the walkers' shots leave sparks where they meet
// the hall and a red burst where they hit Kurt.
TEST_F(WalkAttackScenario, HitsShowOnTheWalkersAndWhereTheShotsLand) {
  ASSERT_TRUE(begin());
  place({0, 14, 0}, {0, 30, 0});
  frames(60);   // seen
  KLGOB* grunt = named("grunt1");
  ASSERT_NE(grunt, nullptr);
  const int body = klGobGMGetSltIndexByName(grunt, "GRUNT_BODY");
  float tipped = 0;
  std::vector<klGobHandle> sparks, bursts;
  auto note = [](std::vector<klGobHandle>& seen, int type) {
    for (KLGOB* g : ofType(type))
      if (std::find(seen.begin(), seen.end(), klGobGetHandle(g)) == seen.end()) seen.push_back(klGobGetHandle(g));
  };
  for (int i = 0; i < 600; i++) {
    if (standing(grunt) && i < 60) {
      face(grunt->position);
      shoot();
    } else {
      // Now and then out of the way of the shots in flight, which fly on.
      if (i % 20 == 0) place({(i / 20) % 2 ? 3.0f : -3.0f, 14, 0}, {0, 30, 0});
      frames(1);
    }
    if (const klSlotInstance* s = klGobGMGetSlot(grunt, body); s && standing(grunt))
      tipped = std::max(tipped, 2 * std::acos(std::min(1.0f, std::fabs(s->rotation.w))));
    note(sparks, 625);
    note(bursts, 626);
  }
  EXPECT_GT(tipped, 0.2f);
  EXPECT_FALSE(sparks.empty());
  EXPECT_FALSE(bursts.empty());
  EXPECT_EQ(scriptErrors(), "");
}

// A decoy Kurt throws in the hall is the walkers' target: they turn to it
// and their shots go to it, until it is gone.
TEST_F(WalkAttackScenario, AThrownDecoyDrawsTheWalkersFire) {
  ASSERT_TRUE(begin());
  decoyHitBy.clear();
  drelGobClass ops = *drelGobClassAt(GOBCLASS_DECOY);
  decoyDamage = ops.onDamage;
  ASSERT_NE(decoyDamage, nullptr);
  ops.onDamage = noteDecoyDamage;
  drelGobClassStore(GOBCLASS_DECOY, ops);
  place({0, 14, 0}, {0, 30, 0});
  frames(120);   // seen, and the Doganboys are in
  ASSERT_EQ(number("Save.gruntSaw"), 2);
  drelKurtData* d = drelKurtDataOf(kurt);
  ASSERT_NE(d, nullptr);
  drelInventoryAdd(&d->items, OBJ_DECOYITEM, 1);
  int at = 0;
  while (at < 8 && drelInventoryTypeAt(&d->items, at) != OBJ_DECOYITEM) at++;
  ASSERT_LT(at, 8);
  for (int i = 0; i < 8 && d->items.current != at; i++) press(klGetCommandBinding(COM_INVNEXT));
  ASSERT_EQ(d->items.current, at);
  press(klGetCommandBinding(COM_INVENABLE));
  KLGOB* decoy = nullptr;
  for (int i = 0; i < 300 && !decoy; i++) {
    frames(1);
    const std::vector<KLGOB*> made = ofType(OBJ_DECOY);
    if (!made.empty()) decoy = made[0];
  }
  ASSERT_NE(decoy, nullptr) << "the thrown decoy never landed";
  EXPECT_EQ(drelGetAITargetGob(), decoy);
  // Kurt steps back through the door, out of their way.
  place({0, 6, 0}, {0, 0, 0});
  const klGobHandle h = klGobGetHandle(decoy);
  KLGOB* grunts[2] = {klGobFromHandle(klGobFindByName("grunt1")), klGobFromHandle(klGobFindByName("grunt2"))};
  bool turned[2] = {false, false};
  for (int i = 0; i < 15 * 30 && klGobFromHandle(h); i++) {
    for (int g = 0; g < 2; g++) {
      const float off = std::remainder(QuatYaw(&grunts[g]->orientation) - HeadingTo(&grunts[g]->position, &decoy->position),
                                       2 * 3.14159265f);
      turned[g] = turned[g] || std::fabs(off) < 0.17f;
    }
    frames(1);
  }
  // A grunt the fight has carried into the fan's stream may not get to turn.
  EXPECT_TRUE(turned[0] || turned[1]);
  int byGrunts = 0, byDogs = 0;
  for (int t : decoyHitBy) {
    byGrunts += t == OBJ_GRUNT;
    byDogs += t == OBJ_DOGANBOY;
  }
  EXPECT_GT(byGrunts, 0);
  EXPECT_GT(byDogs, 0);
  // Its time run out, Kurt is their target again.
  for (int i = 0; i < 10 * 30 && drelGetAITargetGob() != kurt; i++) frames(1);
  EXPECT_EQ(drelGetAITargetGob(), kurt);
  EXPECT_EQ(scriptErrors(), "");
}

// The whole game twice on the same driven clock: a second start after the
// first has been taken down.
TEST_F(WalkAttackScenario, TheSameSeedGivesTheSameFightFrameByFrame) {
  ASSERT_TRUE(begin());
  const std::vector<int> first = comeIn(240);
  EXPECT_EQ(scriptErrors(), "");
  TearDown();
  inited = false;
  SetUp();
  ASSERT_TRUE(begin());
  const std::vector<int> second = comeIn(240);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); i++) ASSERT_EQ(first[i], second[i]) << "frame " << i;
  EXPECT_LT(first.back(), first.front());
  EXPECT_EQ(scriptErrors(), "");
}


// Level 1 as a player who fights plays it: the first hall's table and
// door, then the second hall fought through. On his own hit points he gets
// there alive in most of the seeds.
class HallPlayer : public HallFight {
 protected:
  Run play(int seed) {
    Run r;
    toTheSecondHall();
    ztSeedRand((uint32_t)seed);   // the fight's own course
    fight(r);
    return r;
  }
};

TEST_F(HallPlayer, APlayerWhoFightsGetsThroughTheSecondHallMostTimes) {
  start();
  drelLogoState = DREL_LOGO_NONE;
  const int kSeeds = 6;
  int through = 0;
  std::string log;
  for (int seed = 1; seed <= kSeeds; seed++) {
    const Run r = play(seed);
    bool all = true;
    for (bool b : r.reached) all = all && b;
    through += all;
    log += "seed " + std::to_string(seed) + ": hp " + std::to_string(r.hp) + " after " +
           std::to_string(r.frames) + " frames, reached";
    for (int g = 0; g < kGoals; g++) log += r.reached[g] ? " 1" : " 0";
    log += "\n";
  }
  EXPECT_GE(through, kSeeds * 2 / 3) << log;
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
