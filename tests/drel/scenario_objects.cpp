// The sample's door, crates and lava pool played on the real game: the
// door between the halls against the steered crate, the crates broken by
// script damage, and the lava's damage on the game's own clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drel/drellua.h"
#include "drel/drelobject.h"
#include "kelm/klanim.h"
#include "kelm/klgob.h"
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

// The door stays shut while the first hall's line shows, even with the
// crate beside it; once the line is read it opens for the crate within 6
// and closes behind it in the second hall.
TEST_F(ScenarioObjects, TheHallDoorWaitsForTheFirstLineThenOpensAndClosesBehind) {
  ASSERT_TRUE(startInLevel(1));
  KLGOB* door = named("halldoor");
  ASSERT_NE(door, nullptr);
  const drelProxDoorData* d = drelProxDoorDataOf(door);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->radius, 6.0f);
  EXPECT_EQ(d->locked, 1);
  EXPECT_EQ(number("drelGetPlayerGob() == player"), 1);

  // Up to 4 in front of the door (y 8) while the line is still showing.
  const double y0 = number("player.position.y");
  const int toDoor = (int)((8 - y0) / 6 * 30);
  ASSERT_TRUE(play(forward(toDoor)));
  frames(toDoor + 1);
  ASSERT_NEAR(number("player.position.y"), 8, 0.25);
  ASSERT_EQ(number("Save.firsthall"), 1);
  ASSERT_EQ(number("drelDialogIsDone()"), 0) << "the line ended before the crate reached the door";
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

  // Through into the second hall: more than 6 past the door it closes.
  ASSERT_TRUE(play(forward(75)));
  bool closing = false;
  for (int i = 0; i < 76; i++) {
    frames(1);
    if (number("player.position.y") < 17.9) {
      EXPECT_EQ(d->open, 1) << number("player.position.y");
    }
    closing = closing || klAnimIsPlaying(door, ANIM_CLOSE);
  }
  EXPECT_GT(number("player.position.y"), 20);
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

// The crate stands in the pool and touches it every frame: 5 damage each
// time a little more than a second of game time has passed, the lava the
// attacker.
TEST_F(ScenarioObjects, StandingInTheLavaCostsFiveASecond) {
  ASSERT_TRUE(startInLevel(1));
  KLGOB* lava = named("lava");
  ASSERT_NE(drelLavaDataOf(lava), nullptr);
  drelLuaDoString("hurt = {n = 0}"
                  "  drelSetLuaEvent(player, 'OnDamage', function(self, by, n, t)"
                  "    if by == lava and t == DAMAGE_LAVA then hurt.n = hurt.n + 1  hurt[hurt.n] = n end end)"
                  "  drelGobSetPositionXYZ(player, -8, 37, 0.5)");
  KLGOB* player = named("player");
  ASSERT_NE(player, nullptr);
  std::vector<int> at;
  for (int i = 0; i < 30 * 4; i++) {
    frames(1);
    const double before = number("hurt.n");
    drelLavaTouch(lava, player, nullptr);
    if (number("hurt.n") > before) at.push_back(i);
  }
  ASSERT_GE(at.size(), 3u);
  for (size_t i = 1; i < at.size(); i++) EXPECT_EQ(at[i] - at[i - 1], 31);   // just over 30 frames a second
  EXPECT_EQ(number("hurt[1]"), 5);
  EXPECT_EQ(number("hurt[2]"), 5);
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
