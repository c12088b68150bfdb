// The sample's workshop (level 2) played on the real game: the Doctor walks
// to the bench, picks up the three things on it, toasts the loaf and takes
// the plutonium; and the second hall's north end leads there.
#include <gtest/gtest.h>

#include "drel/kinds/dreldoc.h"
#include "drel/kinds/dreldochand.h"
#include "drel/drellua.h"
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
};

constexpr int kLeftHand = kKeyZ, kRightHand = kKeyX, kCombine = kKeyC,
              kNextItem = kKeyRightBracket;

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

// Kurt walked past y 38 in the second hall starts the workshop once the
// hall is won (the fight's scenarios win it; here it is marked won), and
// not before.
TEST_F(Workshop, TheSecondHallsNorthEndLeadsThereOnceTheHallIsWon) {
  ASSERT_TRUE(startInLevel(1));
  Recording north;
  add(north, 300, kKeyUp);
  ASSERT_TRUE(play(north));
  EXPECT_FALSE(untilLevel(2, 320));
  drelLuaDoString("Save.hallWon = 1");
  ASSERT_TRUE(play(north));
  EXPECT_TRUE(untilLevel(2, 320));
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
