// The sample's workshop (level 2) played on the real game: the Doctor walks
// to the bench, picks up the three things on it, toasts the loaf and takes
// the plutonium; and the second hall's north end leads there.
#include <gtest/gtest.h>

#include "drel/kinds/dreldoc.h"
#include "drel/kinds/dreldochand.h"
#include "drel/kinds/drelhyde.h"
#include "drel/drelpause.h"
#include "drel/drelmode.h"
#include "kelm/klgob.h"
#include "kelm/klhooks.h"
#include "kelm/klscene.h"
#include "keycodes.h"
#include "samplerun.h"

namespace {

class Workshop : public SampleRun {
 protected:
  // n frames, each with the key held (-2 none).
  static void add(Recording& r, int n, int key = -2) {
    for (int i = 0; i < n; i++) r.frame(kFrameUs / 1e6f, key);
  }
  // From the start up to the bench, over its things, and standing.
  void toBench(void) {
    Recording walk;
    add(walk, 30);
    add(walk, 30, kKeyUp);
    add(walk, 15);
    ASSERT_TRUE(play(walk));
    frames(76);
  }
};

constexpr int kLeftHand = kKeyZ, kRightHand = kKeyX, kCombine = kKeyC,
              kNextItem = kKeyRightBracket;

// Tapped keys: each one frame down, then three frames up.
Recording taps(std::initializer_list<int> keys) {
  Recording r;
  for (int k : keys) {
    r.frame(SampleRun::kFrameUs / 1e6f, k);
    for (int i = 0; i < 3; i++) r.frame(SampleRun::kFrameUs / 1e6f);
  }
  return r;
}

TEST_F(Workshop, TheDoctorPicksUpToastsTheLoafAndTakesThePlutonium) {
  ASSERT_TRUE(startInLevel(2));
  KLGOB* doc = named("doc");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(drelGetPlayerGob(), doc);
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_DOC);
  Recording walk;
  add(walk, 30);        // the landing over
  add(walk, 30, kKeyUp);   // to the bench and over its things
  add(walk, 15);
  ASSERT_TRUE(play(walk));
  frames(76);
  for (int type : {OBJ_TOASTER, OBJ_LOAF, OBJ_PLUTONIUM}) EXPECT_EQ(drelDocHasItem(doc, type), 1) << type;

  // Both lists up to the things, each in hand, then both together.
  Recording toast;
  for (int key : {kNextItem, kLeftHand, kRightHand, kCombine}) {
    add(toast, 1, key);
    add(toast, 3);
  }
  ASSERT_TRUE(play(toast));
  frames(12);
  EXPECT_EQ(drelDocGetHeldItem(doc, 0), OBJ_TOASTER);
  bool flew = false;
  for (int f = 0; f < 150 && !named("talbotisadork"); f++) {
    frames(1);
    for (int i = 0; KLGOB* g = klGobResolveAt(&drelGetScene()->modelList, i); i++) {
      flew = flew || drelGetGobType(g) == OBJ_TOAST;
    }
  }
  EXPECT_TRUE(flew);
  KLGOB* left = named("talbotisadork");
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(drelGetGobType(left), OBJ_TOASTITEM);
  // It flew out over the floor in front of the bench and came down there
  // (where the flying slice met the floor), in sight, not stuck on a wall
  // at the height it was made.
  EXPECT_GT(left->position.y - doc->position.y, 4);
  EXPECT_LT(left->position.z, 0.5);
  EXPECT_FALSE(klGobIsStasis(left));

  // The plutonium: the right list's next slot in hand, then used alone.
  Recording dose;
  add(dose, 1, kNextItem);
  add(dose, 3);
  add(dose, 1, kRightHand);
  add(dose, 3);
  add(dose, 1, kRightHand);
  add(dose, 40);
  ASSERT_TRUE(play(dose));
  frames(50);
  EXPECT_EQ(drelDocHasItem(doc, OBJ_PLUTONIUM), 0);
  EXPECT_EQ(drelDocHasItem(doc, OBJ_TOASTER), 1);
  EXPECT_EQ(scriptErrors(), "");
}

// Z and X take the things in the left and right hand: the Doctor stays
// where he stands, a key held or tapped.
TEST_F(Workshop, TheHandsKeysDoNotStepTheDoctorAside) {
  ASSERT_TRUE(startInLevel(2));
  KLGOB* doc = named("doc");
  ASSERT_NE(doc, nullptr);
  toBench();
  frames(15);
  const fvector at = doc->position;
  ASSERT_TRUE(play(taps({kNextItem, kLeftHand, kRightHand})));
  frames(13);
  hold({kLeftHand}, 20);
  hold({kRightHand}, 20);
  frames(20);
  EXPECT_EQ(drelDocGetHeldItem(doc, 0), OBJ_TOASTER);
  EXPECT_NEAR(doc->position.x, at.x, 0.05);
  EXPECT_NEAR(doc->position.y, at.y, 0.05);

  // As Hyde, Z and X step him aside again.
  drelSwitchPlayMode(PLAYMODE_HYDE);
  frames(2);
  EXPECT_EQ(number("klGetCommandBinding(COM_STRAFELEFT)"), kKeyZ);
  EXPECT_EQ(number("klGetCommandBinding(COM_STRAFERIGHT)"), kKeyX);
  EXPECT_EQ(scriptErrors(), "");
}

// Hyde's life runs only while the game runs: not while P holds it, not
// behind the Esc menu.
TEST_F(Workshop, HydesLifeStandsWhileTheGameIsHeld) {
  ASSERT_TRUE(startInLevel(2));
  toBench();
  ASSERT_TRUE(play(taps({kNextItem, kLeftHand, kRightHand, kCombine})));   // a toast first
  frames(16 + 150);
  ASSERT_TRUE(walk({{0, 1.2f, 0}}));   // Hyde needs room to grow
  ASSERT_TRUE(play(taps({kNextItem, kRightHand, kRightHand})));
  for (int i = 0; i < 200 && drelGetPlayMode() != PLAYMODE_HYDE; i++) frames(1);
  ASSERT_EQ(drelGetPlayMode(), PLAYMODE_HYDE);
  drelHydeData* h = drelHydeDataOf(drelGetPlayerGob());
  ASSERT_NE(h, nullptr);
  frames(30);
  ASSERT_GT(h->lifeLeft, 20);

  for (int key : {kKeyP, kKeyEsc}) {
    ASSERT_TRUE(play(taps({key})));
    frames(4);
    EXPECT_EQ(drelIsGamePaused(), 1) << key;
    const float left = h->lifeLeft;
    frames(20 * 30);
    EXPECT_FLOAT_EQ(h->lifeLeft, left) << key;
    ASSERT_TRUE(play(taps({key})));
    frames(4);
    EXPECT_EQ(drelIsGamePaused(), 0) << key;
    frames(30);
    EXPECT_LT(h->lifeLeft, left - 0.5f) << key;
    EXPECT_GT(h->lifeLeft, left - 1.5f) << key;
  }
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_HYDE);
  EXPECT_EQ(scriptErrors(), "");
}

// Kurt walked past y 38 in the second hall starts the workshop.
TEST_F(Workshop, TheSecondHallsNorthEndLeadsThere) {
  ASSERT_TRUE(startInLevel(1));
  Recording north;
  add(north, 300, kKeyUp);
  ASSERT_TRUE(play(north));
  EXPECT_TRUE(untilLevel(2, 320));
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
