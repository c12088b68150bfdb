// The sample's door, crates and lava pool played on the real game: the
// door between the halls against Kurt walking, the crates broken by his
// chaingun, and the lava's damage to Kurt standing in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/drelgametab.h"
#include "drel/drelhealth.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelobject.h"
#include "kelm/klanim.h"
#include "kelm/klcommand.h"
#include "kelm/klgob.h"
#include "kelm/klquat.h"
#include "kelm/klvec.h"
#include "samplerun.h"

namespace {

class ScenarioObjects : public SampleRun {
 protected:
  static KLGOB* named(const char* name) { return klGobFromHandle(klGobFindByName(name)); }
  static Recording forward(int n) { return held({200}, n); }
};

// Kurt walked by recorded input: the door stays shut while the first
// hall's line shows, even with him within its radius; once the line is
// read it opens, and it closes behind him in the second hall. The shut
// panel stops him.
TEST_F(ScenarioObjects, TheHallDoorWaitsForTheFirstLineThenOpensAndClosesBehind) {
  ASSERT_TRUE(startInLevel(1));
  frames(30);   // Kurt has landed
  KLGOB* door = named("halldoor");
  ASSERT_NE(door, nullptr);
  const drelProxDoorData* d = drelProxDoorDataOf(door);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->radius, 6.0f);
  EXPECT_EQ(d->locked, 1);
  ASSERT_EQ(drelGetPlayerGob(), named("player"));
  auto distance = [&] { return Distance(&door->position, &drelGetPlayerGob()->position); };

  ASSERT_TRUE(play(forward(30)));
  frames(40);
  ASSERT_LT(distance(), 6) << drelGetPlayerGob()->position.y;
  ASSERT_EQ(number("Save.firsthall"), 1);
  ASSERT_EQ(number("drelDialogIsDone()"), 0) << "the line ended before Kurt reached the door";
  EXPECT_EQ(d->open, 0);
  EXPECT_FALSE(klAnimIsPlaying(door, ANIM_OPEN));
  // The shut panel (half a unit thick at y 12) stops him running at it.
  ASSERT_TRUE(play(forward(15)));
  float farthest = 0;
  for (int i = 0; i < 16; i++) {
    frames(1);
    farthest = std::max(farthest, drelGetPlayerGob()->position.y);
  }
  ASSERT_EQ(number("Save.doorLocked"), 1) << "the line ended while he ran at the door";
  EXPECT_LT(farthest, 11.75f);
  EXPECT_GT(farthest, 11.0f);
  EXPECT_EQ(d->open, 0);

  int waited = 0;
  while (number("Save.doorLocked") == 1 && waited < 30 * 30) {
    frames(1);
    waited++;
    ASSERT_EQ(d->open, 0) << "opened while locked, frame " << waited;
  }
  ASSERT_EQ(number("Save.doorLocked"), 0);
  frames(1);
  EXPECT_EQ(d->locked, 0);
  EXPECT_EQ(d->open, 1);
  EXPECT_TRUE(klAnimIsPlaying(door, ANIM_OPEN));

  // Through into the second hall: 6 past the door it closes.
  frames(30);   // the door has slid open
  ASSERT_TRUE(play(forward(45)));
  bool closing = false;
  for (int i = 0; i < 75; i++) {
    frames(1);
    if (distance() < 5.9) {
      EXPECT_EQ(d->open, 1) << drelGetPlayerGob()->position.y;
    }
    closing = closing || klAnimIsPlaying(door, ANIM_CLOSE);
  }
  EXPECT_GT(drelGetPlayerGob()->position.y, 18);
  EXPECT_EQ(d->open, 0);
  EXPECT_TRUE(closing);
  EXPECT_EQ(scriptErrors(), "");
}

// Kurt walks through the door into the second hall and breaks the crates
// with his chaingun held on each by recorded input: every hit costs 2 and
// shows the crate's bar, ten break a crate; the first two go once they have
// sunk, the third stays as a wreck that takes no more damage.
TEST_F(ScenarioObjects, KurtsChaingunBreaksTheCratesAndTheLastStaysAWreck) {
  ASSERT_TRUE(startInLevel(1));
  frames(30);
  drelLuaDoString("broken = 0  function CountBroken(self) broken = broken + 1 end"
                  "  drelSetLuaEvent(crate1, 'OnDie', CountBroken)  drelSetLuaEvent(crate2, 'OnDie', CountBroken)"
                  "  drelSetLuaEvent(crate3, 'OnDie', CountBroken)");
  KLGOB* kurt = drelGetPlayerGob();
  ASSERT_NE(kurt, nullptr);
  ASSERT_TRUE(walk({{0, 8, 0}}));
  for (int i = 0; i < 30 * 30 && number("Save.doorLocked") == 1; i++) frames(1);
  frames(30);   // the door slides open
  ASSERT_TRUE(walk({{0, 16, 0}, {0, 30, 0}}));
  const int shoot = klGetCommandBinding(COM_SHOOT);
  ASSERT_GE(shoot, 0);
  // Looking down a little (page down), so that his shots meet the crates.
  ASSERT_TRUE(play(held({klGetCommandBinding(COM_LOOKDOWN)}, 5)));
  frames(25);
  const char* crates[] = {"crate1", "crate2", "crate3"};
  for (const char* name : crates) {
    SCOPED_TRACE(name);
    KLGOB* crate = named(name);
    ASSERT_NE(crate, nullptr);
    ASSERT_TRUE(walk({{crate->position.x, 35, 0}}));
    frames(10);   // come to a stop
    QuatRotateZ(&kurt->orientation, -QuatYaw(&kurt->orientation));   // face north
    std::vector<int> costs;
    int hp = drelGetHitpoints(crate);
    ASSERT_EQ(hp, 20);
    ASSERT_TRUE(play(held({shoot}, 90)));
    int f = 0;
    for (; f < 90 && hp > 0; f++) {
      drelHideBossHealthBar();
      frames(1);
      const int now = drelGetHitpoints(crate);
      if (now == hp) continue;
      costs.push_back(hp - now);
      hp = now;
      if (now == 0) break;   // the breaking hit leaves the bar as it was
      EXPECT_GT(drelGetHealthBar()->timeLeft, 0) << "hit " << costs.size() << " showed no bar";
      EXPECT_FLOAT_EQ(drelGetHealthBar()->value, now * 0.005f);
      EXPECT_FLOAT_EQ(drelGetHealthBar()->maximum, 20 * 0.005f);
    }
    EXPECT_EQ(costs, std::vector<int>(10, 2));
    EXPECT_EQ(drelGetHitpoints(crate), 0);
    EXPECT_TRUE(klAnimIsPlaying(crate, ANIM_DIE));
    frames(90 - f);   // the rest of the recording
  }
  EXPECT_EQ(number("broken"), 3);
  frames(45);   // the sinking takes a second
  EXPECT_EQ(named("crate1"), nullptr);
  EXPECT_EQ(named("crate2"), nullptr);
  KLGOB* wreck = named("crate3");
  ASSERT_NE(wreck, nullptr);
  EXPECT_EQ(wreck->record->damageFilter, 0);
  ASSERT_TRUE(play(held({shoot}, 30)));
  frames(31);
  EXPECT_EQ(number("broken"), 3);
  EXPECT_EQ(named("crate3"), wreck);
  EXPECT_EQ(scriptErrors(), "");
}

// Kurt put down in the pool: his contact with the lava costs him 5 each
// time a little more than a second of game time has passed.
TEST_F(ScenarioObjects, StandingInTheLavaCostsFiveASecond) {
  ASSERT_TRUE(startInLevel(1));
  frames(30);
  ASSERT_NE(drelLavaDataOf(named("lava")), nullptr);
  drelLuaDoString("drelGobSetPositionXYZ(player, -8, 37, 1)");
  std::vector<int> at;
  std::vector<double> lost;
  double hp = number("drelGetHitpoints(player)");
  for (int i = 0; i < 30 * 4; i++) {
    frames(1);
    const double now = number("drelGetHitpoints(player)");
    if (now != hp) {
      at.push_back(i);
      lost.push_back(hp - now);
      hp = now;
    }
  }
  ASSERT_GE(at.size(), 3u);
  for (size_t i = 1; i < at.size(); i++) EXPECT_EQ(at[i] - at[i - 1], 31);   // just over 30 frames a second
  for (double n : lost) EXPECT_EQ(n, 5);
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
