// The sample's door, crates and lava pool played on the real game: the
// door between the halls against Kurt walking, the crates broken by
// script damage, and the lava's damage to Kurt standing in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "drel/drelobject.h"
#include "kelm/klanim.h"
#include "kelm/klgob.h"
#include "kelm/klvec.h"
#include "samplerun.h"

namespace {

class ScenarioObjects : public SampleRun {
 protected:
  static KLGOB* named(const char* name) { return klGobFromHandle(klGobFindByName(name)); }
  static Recording forward(int n) {
    Recording r;
    for (int i = 0; i < n; i++) r.frame(SampleRun::kFrameUs / 1e6f, 200);
    return r;
  }
};

// Kurt walked by recorded input: the door stays shut while the first
// hall's line shows, even with him within its radius; once the line is
// read it opens, and it closes behind him in the second hall.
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

// Ten hits of 2 break each crate; the first two go once they have sunk,
// the third stays as a wreck that takes no more damage.
TEST_F(ScenarioObjects, TenHitsBreakEachCrateAndTheLastStaysAWreck) {
  ASSERT_TRUE(startInLevel(1));
  drelLuaDoString("broken = 0  function CountBroken(self) broken = broken + 1 end"
                  "  drelSetLuaEvent(crate1, 'OnDie', CountBroken)  drelSetLuaEvent(crate2, 'OnDie', CountBroken)"
                  "  drelSetLuaEvent(crate3, 'OnDie', CountBroken)");
  const char* crates[] = {"crate1", "crate2", "crate3"};
  for (const char* name : crates) {
    SCOPED_TRACE(name);
    const std::string hit = std::string("drelDealDamage(player, ") + name + ", 2, DAMAGE_GOODGUY, -1)";
    const std::string hp = std::string("drelGetHitpoints(") + name + ")";
    for (int i = 0; i < 9; i++) {
      drelLuaDoString(hit.c_str());
      frames(3);
    }
    EXPECT_EQ(number(hp.c_str()), 2);
    drelLuaDoString(hit.c_str());
    EXPECT_EQ(number(hp.c_str()), 0);
    EXPECT_TRUE(klAnimIsPlaying(named(name), ANIM_DIE));
  }
  EXPECT_EQ(number("broken"), 3);
  frames(45);   // the sinking takes a second
  EXPECT_EQ(named("crate1"), nullptr);
  EXPECT_EQ(named("crate2"), nullptr);
  KLGOB* wreck = named("crate3");
  ASSERT_NE(wreck, nullptr);
  drelLuaDoString("drelDealDamage(player, crate3, 2, DAMAGE_GOODGUY, -1)");
  EXPECT_EQ(number("broken"), 3);
  EXPECT_EQ(wreck->record->damageFilter, 0);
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
