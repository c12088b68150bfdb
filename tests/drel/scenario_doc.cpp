// The sample's workshop (level 2) played on the real game: the Doctor walks
// to the bench, picks up the three things on it, toasts the loaf and takes
// the plutonium; and the second hall's north end leads there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "drel/dreldialog.h"
#include "drel/drelframe.h"
#include "drel/drellua.h"
#include "drel/drelgametab.h"
#include "kelm/klgobgm.h"
#include "zent/ztgame.h"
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
#include "zent/zt2d.h"
#include "zent/ztmain.h"
#include "zent/ztshot.h"
#include "zent/ztstate.h"

namespace {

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
  // The screen as the frame drew it, drawn again now.
  static std::vector<uint8_t> picture(void (*draw)(void)) {
    std::vector<uint8_t> rgb((size_t)ztGetClientWidth() * ztGetClientHeight() * 3);
    ztClearScreen();
    draw();
    ztGrabScreen(rgb.data());
    return rgb;
  }
  // How many pixels of the frame the object's model makes: the frame drawn
  // with it and without it.
  static int pixelsOf(KLGOB* gob) {
    const std::vector<uint8_t> with = picture(drelFrameDrawLayers);
    klGobEnterStasis(gob);
    const std::vector<uint8_t> without = picture(drelFrameDrawLayers);
    klGobExitStasis(gob);
    int n = 0;
    for (size_t i = 0; i < with.size(); i += 3) n += with[i] != without[i] || with[i + 1] != without[i + 1];
    return n;
  }
  // To the bench and over its things, then the toaster and the loaf in
  // hand and together.
  void makeToast() {
    toBench();
    ASSERT_TRUE(play(taps({kNextItem, kLeftHand, kRightHand, kCombine})));
  }
};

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

// The toast as the player sees it: the slice is in the picture as it
// flies from the Doctor's hand, lands as one toast, and walking round the
// bench to it picks it up before it fades.
TEST_F(Workshop, TheToastFliesInSightAndIsPickedUpWhereItLands) {
  ASSERT_TRUE(startInLevel(2));
  KLGOB* doc = named("doc");
  ASSERT_NE(doc, nullptr);
  makeToast();
  int seen = 0, flying = 0, made = 0;
  KLGOB* toast = nullptr;
  for (int f = 0; f < 150 && !toast; f++) {
    frames(1);
    for (KLGOB* g : ofType(OBJ_TOAST)) {
      flying++;
      seen += pixelsOf(g) > 20;
    }
    toast = named("talbotisadork");
  }
  EXPECT_GT(flying, 5);
  // Out of his hand at his side it is seen until it is far beyond him.
  EXPECT_GE(seen * 4, flying) << seen << " of " << flying << " frames in flight";
  ASSERT_NE(toast, nullptr);
  const fvector at = toast->position;
  // Round the bench's west end (it spans x -1.5 to 1.5, y 3.25 to 4.75).
  ASSERT_TRUE(walk({{-2.2f, 2.9f, 0}, {-2.2f, 5.3f, 0}, at}));
  for (int f = 0; f < 10; f++) {
    frames(1);
    made = std::max(made, (int)ofType(OBJ_TOASTITEM).size());
  }
  EXPECT_EQ(drelDocHasItem(doc, OBJ_TOASTITEM), 1);
  EXPECT_LE(made, 1);   // one slice, one toast
  EXPECT_EQ(scriptErrors(), "");
}

// The toast as a person sees it at the frame times of a slow machine and
// of a fast one: the slice is in the picture over the Doctor's head for
// most of its flight, the toast it leaves is in the picture while it lies,
// and one slice leaves one toast (a key the landing's frames reach exactly
// fires once).
class WorkshopToast : public Workshop, public ::testing::WithParamInterface<float> {
 protected:
  uint64_t us = 0;
  Recording r;
  void frame(int key = -2) { r.frame(GetParam(), key); }
  void step(int n) {
    for (int i = 0; i < n; i++) {
      ticks += us;
      drelGameFrame();
    }
  }
};

TEST_P(WorkshopToast, TheToastIsSeenInFlightAndWhereItLands) {
  const float dt = GetParam();
  us = (uint64_t)std::lround(dt * 1e6);
  ASSERT_TRUE(startInLevel(2));
  KLGOB* doc = named("doc");
  ASSERT_NE(doc, nullptr);
  // The landing over, up to the bench and standing: a second, a second
  // and half a second of game time (a frame steps at most 0.1 s of it);
  // then the toast's four keys tapped.
  const int second = (int)std::lround(1 / std::fmin(dt, 0.1f));
  for (int i = 0; i < second; i++) frame();
  for (int i = 0; i < second; i++) frame(kKeyUp);
  for (int i = 0; i < second / 2; i++) frame();
  for (int key : {kNextItem, kLeftHand, kRightHand, kCombine}) {
    frame(key);
    for (int i = 0; i < 3; i++) frame();
  }
  ASSERT_TRUE(play(r));
  step(second * 5 / 2 + 16);
  ASSERT_EQ(drelDocGetHeldItem(doc, 0), OBJ_TOASTER);
  int flying = 0, flyingSeen = 0, lying = 0, lyingSeen = 0, made = 0;
  for (int f = 0; f < 6 * second; f++) {
    step(1);
    for (KLGOB* g : ofType(OBJ_TOAST)) {
      auto* d = g->record ? static_cast<const drelBulletData*>(g->record->classData) : nullptr;
      if (d && !d->active) continue;   // landed
      flying++;
      flyingSeen += pixelsOf(g) > 40;
    }
    const std::vector<KLGOB*> toasts = ofType(OBJ_TOASTITEM);
    made = std::max(made, (int)toasts.size());
    for (KLGOB* g : toasts) {
      if (g->model->transparency < 1) continue;   // fading
      lying++;
      lyingSeen += pixelsOf(g) > 40;
    }
  }
  EXPECT_GT(flying, 0);
  EXPECT_GE(flyingSeen * 4, flying * 3) << flyingSeen << " of " << flying << " frames in flight";
  EXPECT_GT(lying, 0);
  EXPECT_EQ(lyingSeen, lying) << "the toast seen in " << lyingSeen << " of the " << lying << " frames it lay";
  EXPECT_EQ(made, 1);
  EXPECT_EQ(scriptErrors(), "");
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, WorkshopToast, ::testing::Values(1.0f / 60, 0.05f, 0.1f, 0.2f));

// The credits as the player reads them: each text on a row of its own
// (drawn alone, the rows of their grey), rolling up at the game's speed,
// and shown until they have rolled in whole before the title comes back.
TEST_F(Workshop, TheCreditsRollLineByLineLongEnoughToRead) {
  constexpr float kSpeed = 0.04f, kLine = 0.041667f, kBox = 1.0f;   // the credits' roll
  ASSERT_TRUE(startInLevel(2));
  frames(30);
  drelLuaDoString("Save.toasts = 1 Save.punches = PUNCHES_TO_END");
  int shown = 0;
  while (number("Level.ending") != 1 && shown++ < 10) frames(1);
  ASSERT_EQ(number("Level.ending"), 1);
  const int h = ztGetClientHeight(), w = ztGetClientWidth();
  auto credits = [] {
    ztBegin2D();
    drelDialogDraw();
  };
  // The tops of the rows holding the text's grey; the bottoms too when asked.
  auto rowTops = [&](std::vector<int>* bottoms = nullptr) {
    const std::vector<uint8_t> rgb = picture(credits);
    std::vector<int> tops;
    bool before = false;
    for (int y = h - 1; y >= 0; y--) {   // from the top of the screen
      bool grey = false;
      for (int x = 0; x < w && !grey; x++) {
        const uint8_t* p = &rgb[((size_t)y * w + x) * 3];
        grey = std::abs(p[0] - 178) <= 8 && p[0] == p[1] && p[1] == p[2];
      }
      if (grey && !before) tops.push_back(h - 1 - y);
      if (!grey && before && bottoms) bottoms->push_back(h - 1 - y);
      before = grey;
    }
    return tops;
  };
  int frame = 0;
  for (; frame < 15 * 30; frame++) frames(1);   // rolled well in
  std::vector<int> ends;
  const std::vector<int> first = rowTops(&ends);
  for (int i = 0; i < 30; i++, frame++) frames(1);
  const std::vector<int> later = rowTops();
  // Seven texts, seven rows, each apart from the next by more than its own
  // height: no two rows touch.
  ASSERT_EQ(first.size(), 7u);
  ASSERT_EQ(later.size(), 7u);
  ASSERT_EQ(ends.size(), 7u);
  for (size_t i = 1; i < first.size(); i++)
    EXPECT_GT(first[i] - ends[i - 1], ends[i - 1] - first[i - 1]) << "rows " << i - 1 << " and " << i << " touch";
  // A second later each row is the roll's speed higher.
  for (size_t i = 0; i < first.size(); i++) EXPECT_NEAR(first[i] - later[i], kSpeed * h, 2) << i;
  // Rolled in from below the box until the scroll passes its end: the
  // whole text when it is shorter than the box.
  const int lines = (int)std::lround((first.back() - first.front()) / (kLine * h)) + 1;
  const float seconds = (kBox + std::max(0.0f, lines * kLine - kBox)) / kSpeed;
  while (number("Level.number") == 2 && frame < 120 * 30) {
    frames(1);
    frame++;
  }
  EXPECT_EQ(number("Level.number"), 0);
  EXPECT_GE(frame, (int)(seconds * 30) - 2) << lines << " lines";
  EXPECT_LE(frame, (int)(seconds * 30) + 60) << lines << " lines";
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
