// The Doctor on recorded input at 1/60 s a frame: creation, walking with and
// without boots, the jump, landing damage, the ledge, pain, knockdown and
// shock, and the save point.
#include <gtest/gtest.h>

#include "docfix.h"
#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/drelprogress.h"
#include "kelm/klanim.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "zent/ztbytes.h"

namespace {

class Doc : public DocRig {};

TEST_F(Doc, CreationGivesBodyRecordLadderAndEmptyHands) {
  start();
  klPhysics* p = doc->physics;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->worldMode, 2u);
  EXPECT_EQ(p->objectMode, 1u);
  EXPECT_EQ(p->sweepShape, 2u);
  EXPECT_FLOAT_EQ(p->cylHeight, 1.9f);
  EXPECT_FLOAT_EQ(p->cylDiameter, 0.6f);
  EXPECT_FLOAT_EQ(p->minClimb, 1.8f);
  EXPECT_FLOAT_EQ(p->stepProbe, 2.5f);
  EXPECT_EQ(drelGobClassId(doc), GOBCLASS_DOC);
  EXPECT_EQ(doc->record->damageFilter, 2774);
  EXPECT_EQ(hp(), 60);
  EXPECT_EQ(doc->record->maximumHitPoints, 60);
  EXPECT_TRUE(doc->flags & KLGOB_FORCEFIELD);
  KLGOB* ladder = klGobFromHandle(d->ladder);
  ASSERT_NE(ladder, nullptr);
  EXPECT_STREQ(ladder->name, "ladder");
  EXPECT_TRUE(klGobIsStasis(ladder));
  EXPECT_EQ(drelGobClassId(ladder), GOBCLASS_DOCLADDER);
  EXPECT_GE(d->palm[0], 0);
  EXPECT_GE(d->palm[1], 0);
  // The first step put the empty hand in each list.
  for (int hand = 0; hand < 2; hand++) {
    EXPECT_EQ(d->hands[hand].slotCount, 7);
    EXPECT_EQ(drelInventoryTypeAt(&d->hands[hand], 0), DREL_INVENTORY_EMPTY_HAND);
    EXPECT_EQ(drelInventoryTypeAt(&d->hands[hand], 1), 0);
  }
  EXPECT_EQ(d->firstThink, 0);
  EXPECT_TRUE(drelDocCutSceneAllowed());
}

// Anything that is not the Doctor is left alone by his functions.
TEST_F(Doc, FunctionsRefuseOtherObjectsAndHandsOutsideTheTwo) {
  start();
  KLGOB* crate = make("crate", 520, "apple");
  drelDocSetBoots(crate, 1);
  drelDocGiveItem(crate, OBJ_POP, 1);
  drelDocInitAI(nullptr);
  EXPECT_EQ(drelDocHasItem(crate, OBJ_POP), 0);
  EXPECT_EQ(drelDocDataOf(crate), nullptr);
  hold(0, OBJ_POP);
  drelDocRemoveHeldItem(doc, 2, 1);
  drelDocRemoveHeldItem(doc, -1, 1);
  EXPECT_EQ(drelDocGetHeldItem(doc, 5), 0);
  EXPECT_EQ(count(OBJ_POP), 1);
}

TEST_F(Doc, ForwardFromRestWithAndWithoutBoots) {
  struct Case {
    int boots;
    float distance, run;
  } cases[] = {{0, 9.25f, 1.0f}, {1, 5.75f, 0.7f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boots);
    start();
    drelDocSetBoots(doc, c.boots);
    const float y0 = doc->position.y;
    press({COM_FORWARD});
    step(60);
    release({COM_FORWARD});
    // His heading 0 faces +y.
    EXPECT_NEAR(std::fabs(doc->position.y - y0), c.distance, 0.02f);
    EXPECT_NEAR(klGobGMFindAnim(doc, ANIM_RUNF)->speed, c.run, 1e-5);
    klGobDelete(doc);
    klSceneReset(scene);
  }
}

TEST_F(Doc, JumpPeaksInItsTwentiethFrameAndNotWithBoots) {
  start();
  const float z0 = doc->position.z;
  press({COM_JUMP});
  step();
  release({COM_JUMP});
  float peak = doc->position.z;
  int at = 1;
  for (int f = 2; f < 60; f++) {
    step();
    if (doc->position.z > peak) peak = doc->position.z, at = f;
  }
  EXPECT_NEAR(peak - z0, 1.667f, 0.02f);
  EXPECT_EQ(at, 20);

  step(30);
  drelDocSetBoots(doc, 1);
  const float rest = doc->position.z;
  tap({COM_JUMP});
  step(10);
  EXPECT_NEAR(doc->position.z, rest, 1e-3);
}

// Landing speeds and what they leave of 60 hitpoints.
TEST_F(Doc, LandingDamageAboveTwenty) {
  start();
  const struct {
    float speed;
    int left;
  } cases[] = {{25, 50}, {29.5f, 50}, {30, 40}, {20, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    doc->record->hitPoints = 60;
    drelBlinkStop(doc);
    doc->physics->wallSlide = 0;
    doc->physics->stepVelocity.z = -c.speed;
    drelGobClassAt(GOBCLASS_DOC)->think(doc);
    EXPECT_EQ(hp(), c.left);
  }
}

// A 2.2 ledge: the grab, the key half-way through it, and the lift onto the
// computed target, which the solid query from the start allows.
TEST_F(Doc, LedgeGrabLiftsHimOntoTheLedge) {
  std::vector<mwBspNode> tree(3);
  tree[0].front = 1;
  tree[1] = {0, -1, 0, 2, 2, -1};   // empty for y < 2
  tree[2] = {0, 0, 1, -2.2f, -1, -1};  // else empty above 2.2
  putModel("ledge", mwWriteModel(mwTreeWorld("ledge", tree)));
  klGobGMGetModel(make("ledge", 624, "ledge"));
  start({0, 1.2f, 0.05f});
  step(5);
  press({COM_FORWARD});
  bool grabbed = false;
  for (int f = 0; f < 60 && !grabbed; f++) {
    step();
    grabbed = klAnimIsPlaying(doc, ANIM_GRABLEDGE);
  }
  release({COM_FORWARD});
  ASSERT_TRUE(grabbed);
  EXPECT_FALSE(d->freeToAct);
  EXPECT_FALSE(d->freeToTurn);
  const klContact contact = d->ledgeContact;
  ASSERT_NE(contact.gob, KLGOB_NONE);
  for (int f = 0; f < 60 && !d->ledgePending; f++) step();
  ASSERT_TRUE(d->ledgePending);
  const float z = doc->position.z;
  step();
  EXPECT_FALSE(d->ledgePending);
  EXPECT_NEAR(doc->position.x, contact.point.x + 0.1f * contact.normal.x, 0.05f);
  EXPECT_NEAR(doc->position.z, z - 2.0f, 0.5f);
  step(60);
  EXPECT_TRUE(d->freeToAct);
}

// Electric hits: the shock's length by amount, the death it leaves at
// 0 hitpoints, a second hit adding nothing, and a shock met while an item
// is in use, which neither animates nor frees the body at its end.
TEST_F(Doc, ElectricShocks) {
  start();
  drelDealDamage(nullptr, doc, 10, DAMAGE_LAVAELECTRIC, -1);
  EXPECT_FLOAT_EQ(d->shockLeft, 1.5f);
  EXPECT_FALSE(d->freeToAct);
  ASSERT_NE(klGobFromHandle(d->shockEffect), nullptr);
  EXPECT_TRUE(klAnimIsPlaying(doc, ANIM_ACTION30));
  EXPECT_EQ(hp(), 50);
  drelBlinkStop(doc);
  drelDealDamage(nullptr, doc, 10, DAMAGE_LAVAELECTRIC, -1);
  EXPECT_FLOAT_EQ(d->shockLeft, 1.5f);   // no time added
  step(88);
  EXPECT_FALSE(d->freeToAct);
  step(3);   // 90 frames of 1/60 s, give or take the sum's rounding
  EXPECT_TRUE(d->freeToAct);
  EXPECT_EQ(d->shockEffect, KLGOB_NONE);
  EXPECT_FALSE(klAnimIsPlaying(doc, ANIM_ACTION30));

  // In use: 0.1 s, no effect, the body stays with the use.
  drelBlinkStop(doc);
  d->itemsAllowed = 0;
  d->freeToAct = 0;
  drelDealDamage(nullptr, doc, 10, DAMAGE_LAVAELECTRIC, -1);
  EXPECT_FLOAT_EQ(d->shockLeft, 0.1f);
  EXPECT_EQ(d->shockEffect, KLGOB_NONE);
  step(7);
  EXPECT_LE(d->shockLeft, 0);
  EXPECT_FALSE(d->freeToAct);

  // 60: 2.5 s, then the electric death.
  d->itemsAllowed = d->freeToAct = 1;
  drelBlinkStop(doc);
  drelDealDamage(nullptr, doc, 60, DAMAGE_LAVAELECTRIC, -1);
  EXPECT_FLOAT_EQ(d->shockLeft, 2.5f);
  EXPECT_EQ(hp(), 0);
  EXPECT_FALSE(d->dead);
  step(148);
  EXPECT_FALSE(d->dead);
  step(3);
  EXPECT_TRUE(d->dead);
  EXPECT_EQ(drelDeathGetState(), 1);
  drelDeathReset();
}

// Pain, knockdown and the blink between them; a knockdown while an item is
// in use only blinks and flashes.
TEST_F(Doc, PainKnockdownAndBlink) {
  start();
  drelDealDamage(nullptr, doc, 5, DAMAGE_BADGUY, -1);
  EXPECT_EQ(hp(), 55);
  EXPECT_TRUE(d->freeToAct);
  drelDealDamage(nullptr, doc, 5, DAMAGE_BADGUY | DAMAGE_KNOCKDOWN, -1);
  EXPECT_EQ(hp(), 50);
  EXPECT_TRUE(klAnimIsPlaying(doc, ANIM_KNOCKDOWN));
  EXPECT_FALSE(d->freeToAct);
  EXPECT_TRUE(drelBlinkIsTimed(doc));
  drelDealDamage(nullptr, doc, 5, DAMAGE_BADGUY, -1);
  EXPECT_EQ(hp(), 50);   // blinking
  step(60);
  EXPECT_TRUE(d->freeToAct);
  EXPECT_FALSE(klAnimIsPlaying(doc, ANIM_KNOCKDOWN));

  drelBlinkStop(doc);
  d->itemsAllowed = 0;
  drelDealDamage(nullptr, doc, 5, DAMAGE_BADGUY | DAMAGE_KNOCKDOWN, -1);
  EXPECT_EQ(hp(), 45);
  EXPECT_FALSE(klAnimIsPlaying(doc, ANIM_KNOCKDOWN));
  EXPECT_TRUE(d->freeToAct);
  EXPECT_TRUE(drelBlinkIsTimed(doc));
}

// The save point: hitpoints and both hands' slots with their marks, read
// back into a new Doctor by his first step, the marked slots in hand again.
TEST_F(Doc, SavePointCarriesHitpointsAndHands) {
  drelCreateEmptyGame();
  drelSetCurrentLevel(2);
  drelSetCurrentCheckpoint(0);
  start();
  hold(OBJ_TOASTER, OBJ_LOAF);
  drelDocGiveItem(doc, OBJ_POP, 3);
  doc->record->hitPoints = 42;
  ASSERT_EQ(drelSavePoint(), 1);
  const drelSavedPoint* point = drelFindCurrentSavedPoint();
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(ztReadU16(point->bytes + 4), 42);
  EXPECT_EQ(ztReadU16(point->bytes + 8), DREL_INVENTORY_EMPTY_HAND);
  EXPECT_EQ(ztReadU16(point->bytes + 12), OBJ_TOASTER);
  EXPECT_EQ(ztReadU16(point->bytes + 14), 1 | 1 << 14);

  klGobDelete(doc);
  klSceneReset(scene);
  start();
  EXPECT_EQ(hp(), 42);
  EXPECT_EQ(drelDocGetHeldItem(doc, 0), OBJ_TOASTER);
  EXPECT_EQ(drelDocGetHeldItem(doc, 1), OBJ_LOAF);
  EXPECT_EQ(count(OBJ_POP), 3);
  EXPECT_EQ(d->hands[0].current, 0);
  EXPECT_TRUE(drelInventoryIsMarked(&d->hands[0], 1));
  EXPECT_FALSE(drelInventoryIsMarked(&d->hands[0], 0));
}

}  // namespace
