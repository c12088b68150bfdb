// Kurt's chute and sniper mode on his kind model, run by his own thinks at
// 1/60 s a frame: the chute drag and when the chute opens and closes, the
// entry and its refusal in the air, side steps, turning and zoom, the
// shots of each sniper item with their intervals and bullet cameras, the
// shield, and the ways back to normal mode.
#include <gtest/gtest.h>
#include <climits>
#include <cstdint>

#include <cmath>
#include <vector>

#include "drel/drelhealth.h"
#include "drel/kinds/drelinv.h"
#include "drel/kinds/drelitem.h"
#include "sniperfix.h"
#include "kelm/klsave.h"

namespace {

class Sniper : public SniperRig {
 protected:
  // Every object of the game scene of a type, not deleted.
  std::vector<KLGOB*> ofType(int type) {
    std::vector<KLGOB*> out;
    for (int i = 0; KLGOB* g = klGobResolveAt(&scene->roots, i); i++)
      if (drelGetGobType(g) == type && !(g->flags & KLGOB_DELETED)) out.push_back(g);
    return out;
  }
  void give(int type, int count) { drelInventoryAdd(&d->sniperItems, type, count); }
  void select(int type) {
    for (int i = 0; i < d->sniperItems.slotCount; i++)
      if (d->sniperItems.slots[i].type == type) drelInventorySelect(&d->sniperItems, i);
  }
  // Fires the current item with the last shot the given seconds ago.
  bool shotAfter(float seconds) {
    ztSetGlobalTime(1000.0f);
    d->lastSniperShot = 1000.0f - seconds;
    const float before = d->lastSniperShot;
    drelKurtSniperShot(kurt);
    return d->lastSniperShot != before;
  }
};

TEST_F(Sniper, TheChuteHeldOutsideAnUpdraftHoldsTheFallButStaysClosed) {
  kurt->position = {0, 0, 200};
  step(2);
  press({COM_CHUTE});
  std::vector<float> z;
  for (int i = 0; i < 120; i++) {
    step();
    z.push_back(kurt->position.z);
  }
  // The frame's velocity is 2.8 down; gravity adds its half step within the frame.
  EXPECT_NEAR(kurt->physics->stepVelocity.z, -2.8f, 1e-3f);
  const float descent = (z[118] - z[119]) / kDt;
  EXPECT_NEAR(descent, 2.8f + 15 * kDt, 1e-3f);
  EXPECT_EQ(d->chuteOpen, 0);
  EXPECT_TRUE(klAnimIsPlaying(kurt, ANIM_DOWN));
  EXPECT_TRUE(klGobIsStasis(klGobFromHandle(d->chute)));
  release({COM_CHUTE});
  step(30);
  EXPECT_GT((z[119] - kurt->position.z) / 30 / kDt, 5.0f);   // falling freely again
}

TEST_F(Sniper, AnUpdraftOpensTheChuteAndTheLandingClosesIt) {
  KLGOB* fan = make("fan", 500, nullptr, 3, 12, 5, 1);   // a stream up the Z axis, for everything
  fan->position = {0, 0, 2};
  kurt->position = {0, 0, 9};
  step(2);
  press({COM_CHUTE});
  step(3);
  EXPECT_EQ(d->chuteOpen, 1);
  KLGOB* chute = klGobFromHandle(d->chute);
  EXPECT_FALSE(klGobIsStasis(chute));
  EXPECT_TRUE(klAnimIsPlaying(chute, ANIM_OPEN));
  EXPECT_EQ(drelKurtIsChuteOpen(kurt), 1);
  klGobDelete(fan);
  for (int i = 0; i < 3000 && !drelPlayerIsOnGround(kurt); i++) step();
  ASSERT_TRUE(drelPlayerIsOnGround(kurt));
  // The landing animation owns the body; the chute closes as it ends.
  int frames = 0;
  while (d->chuteOpen && frames < 60) {
    step();
    frames++;
  }
  EXPECT_EQ(d->chuteOpen, 0);
  EXPECT_TRUE(klAnimIsPlaying(chute, ANIM_CLOSE));
  step(70);
  EXPECT_TRUE(klGobIsStasis(chute));   // the end of ANIM_CLOSE
  // Releasing the command in the air closes it too.
  fan = make("fan", 500, nullptr, 3, 12, 5, 1);
  fan->position = {0, 0, 2};
  kurt->position = {0, 0, 9};
  step(3);
  EXPECT_EQ(d->chuteOpen, 1);
  release({COM_CHUTE});
  step();
  EXPECT_EQ(d->chuteOpen, 0);
}

TEST_F(Sniper, EntryOnTheGroundOnlyAndWhatItSetsUp) {
  kurt->position = {0, 0, 50};
  step(2);
  tap({COM_SMTOGGLE});
  step();
  EXPECT_EQ(drelGobClassId(kurt), GOBCLASS_KURT);
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_KURT);
  kurt->position = {0, 0, 0.05f};
  step(60);
  ASSERT_TRUE(drelPlayerIsOnGround(kurt));

  d->shieldStrength = 70;
  tap({COM_SMTOGGLE});
  EXPECT_EQ(drelGobClassId(kurt), GOBCLASS_KURTSNIPER);
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_KURT);   // the switch waits for the frame
  step();
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_SNIPER);
  EXPECT_FLOAT_EQ(kurt->physics->minClimb, -1);
  EXPECT_FLOAT_EQ(kurt->physics->stepProbe, -1);
  KLGOB* own = sniperCamera();
  EXPECT_FALSE(klGobIsStasis(own));
  EXPECT_EQ(own->camera->enabled, 1u);
  for (klGobHandle g : d->guns) EXPECT_TRUE(klGobIsStasis(klGobFromHandle(g)));
  EXPECT_FALSE(klGobIsStasis(gauge));
  EXPECT_TRUE(klAnimIsPlaying(gauge, ANIM_ACTION01));   // below 100, not below 50
  EXPECT_FLOAT_EQ(cam()->fov, 60);                        // the sniper camera preset

  // Back with the toggle: Kurt's class, mode and settings again.
  tap({COM_SMTOGGLE});
  EXPECT_EQ(drelGobClassId(kurt), GOBCLASS_KURT);
  step();
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_KURT);
  EXPECT_FLOAT_EQ(kurt->physics->minClimb, 1.0f);
  EXPECT_FLOAT_EQ(kurt->physics->stepProbe, 2.5f);
  EXPECT_TRUE(klGobIsStasis(sniperCamera()));
  EXPECT_TRUE(klGobIsStasis(gauge));
  EXPECT_FALSE(klGobIsStasis(klGobFromHandle(d->guns[0])));
  // Nothing more when already in normal mode.
  drelKurtEnterNormalMode(kurt);
  EXPECT_EQ(drelScene.pendingPlayMode, PLAYMODE_KURT);
}

TEST_F(Sniper, SideStepsAndTurningThatSlowsWithTheZoom) {
  enterSniper();
  press({COM_SMSTRAFERIGHT});
  step(30);
  EXPECT_FLOAT_EQ(d->strafeSpeed, 4.0f);
  EXPECT_TRUE(klAnimIsPlaying(kurt, ANIM_RUNR));
  release({COM_SMSTRAFERIGHT});
  step(30);
  EXPECT_FLOAT_EQ(d->strafeSpeed, 0);
  struct {
    float fov, rate;
  } cases[] = {{60, 3.0f}, {30, 1.65f}, {10, 0.55f}};
  for (auto c : cases) {
    SCOPED_TRACE(c.fov);
    cam()->fov = c.fov;
    const float before = QuatYaw(&kurt->orientation);
    press({COM_TURNLEFT});
    step(30);
    release({COM_TURNLEFT});
    float turned = QuatYaw(&kurt->orientation) - before;
    if (turned < 0) turned += 6.2831853f;
    EXPECT_NEAR(turned / (30 * kDt), c.rate, 0.02f);
    cam()->fov = c.fov;   // the preset is not re-applied; the zoom keeps it
  }
}

TEST_F(Sniper, ZoomStopsAtItsTwoEnds) {
  enterSniper();
  press({COM_SMZOOMIN});
  step(400);
  EXPECT_FLOAT_EQ(cam()->fov, 0.8f);
  EXPECT_FALSE(klAnimIsPlaying(scope, ANIM_ACTION02));
  release({COM_SMZOOMIN});
  press({COM_SMZOOMOUT});
  step(5);
  EXPECT_TRUE(klAnimIsPlaying(scope, ANIM_ACTION03));
  step(400);
  EXPECT_FLOAT_EQ(cam()->fov, 60.0f);
  release({COM_SMZOOMOUT});
  // One zoom step: f + (0.4 f + 1) dt a.
  cam()->fov = 30;
  drelKurtZoom(kurt, -5);
  EXPECT_FLOAT_EQ(cam()->fov, 30 - 13.0f * kDt * 5);
}

TEST_F(Sniper, ShotIntervalsAcrossItemsAndTheClocksWrap) {
  enterSniper();
  give(OBJ_SNIPERGRENADEITEM, 20);
  struct {
    int item;
    float after;
    bool fired;
  } cases[] = {{OBJ_SNIPERBULLETITEM, 0.49f, false}, {OBJ_SNIPERBULLETITEM, 0.51f, true},
               {OBJ_SNIPERGRENADEITEM, 0.99f, false}, {OBJ_SNIPERGRENADEITEM, 1.01f, true},
               {OBJ_SNIPERGRENADEITEM, 0.51f, false}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.item << " " << c.after);
    select(c.item);
    EXPECT_EQ(shotAfter(c.after), c.fired);
  }
  // A change of item keeps the interval of the last shot's time.
  select(OBJ_SNIPERBULLETITEM);
  ASSERT_TRUE(shotAfter(0.6f));
  select(OBJ_SNIPERGRENADEITEM);
  drelKurtSniperShot(kurt);
  EXPECT_FLOAT_EQ(d->lastSniperShot, 1000.0f);
  // Across the wrap of the global clock.
  select(OBJ_SNIPERBULLETITEM);
  d->lastSniperShot = 86399.8f;
  ztSetGlobalTime(0.2f);
  drelKurtSniperShot(kurt);
  EXPECT_FLOAT_EQ(d->lastSniperShot, 86399.8f);
  ztSetGlobalTime(0.35f);
  drelKurtSniperShot(kurt);
  EXPECT_FLOAT_EQ(d->lastSniperShot, 0.35f);
  EXPECT_EQ(drelInventoryCountOf(&d->sniperItems, OBJ_SNIPERBULLETITEM), -1);   // unlimited stays so
}

TEST_F(Sniper, EachItemFiresItsKindFromTheCamera) {
  enterSniper();
  camera->position = {1, 2, 3};
  for (const drelSniperAmmo& row : drelSniperAmmoTable) {
    if (!row.projectile) continue;
    SCOPED_TRACE(row.item);
    give(row.item, 2);
    select(row.item);
    const int before = drelInventoryCountOf(&d->sniperItems, row.item);
    ASSERT_TRUE(shotAfter(5));
    std::vector<KLGOB*> shots = ofType(row.projectile);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_STREQ(shots[0]->name, row.name);
    EXPECT_EQ(klGobFromHandle(d->sniperShot), shots[0]);
    EXPECT_EQ(drelInventoryCountOf(&d->sniperItems, row.item), before < 0 ? before : before - 1);
    KLGOB* bc = klGobFromHandle(d->bulletCamera);
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(drelGetGobType(bc), 111);
    EXPECT_EQ(klGobFromHandle(bc->parent), shots[0]);
    EXPECT_FLOAT_EQ(bc->camera->fov, 45);
    EXPECT_FLOAT_EQ(bc->camera->viewport[0], 0.8f);
    if (drelBulletClassHasRigidBody(row.projectile)) {
      EXPECT_EQ(bc->camera->target, shots[0]->handle);
      EXPECT_FLOAT_EQ(bc->camera->distanceGoal, 6);
    } else {
      EXPECT_EQ(bc->camera->follow, 0u);
      EXPECT_EQ(bc->parentSlot, klGobGMGetSltIndexByName(shots[0], "camera"));
    }
    EXPECT_EQ(sniperCamera()->camera->enabled, 0u);
    EXPECT_TRUE(klAnimIsPlaying(scope, ANIM_SHOOT));
    klGobDelete(shots[0]);
    step();
    // The view comes back once the shot is gone.
    EXPECT_EQ(d->bulletCamera, KLGOB_NONE);
    EXPECT_EQ(d->sniperShot, KLGOB_NONE);
    EXPECT_EQ(sniperCamera()->camera->enabled, 1u);
  }
}

TEST_F(Sniper, TheLastUnitSelectsSlotZeroAndCallsOutOfAmmo) {
  enterSniper();
  run("outOf = 0\nsetEvent(kurt, 'OnOutOfAmmo', function(k, t) outOf = t end)");
  give(OBJ_SNIPERGRENADEITEM, 1);
  select(OBJ_SNIPERGRENADEITEM);
  ASSERT_TRUE(shotAfter(5));
  EXPECT_EQ(d->sniperItems.current, 0);
  run("result = outOf");
  EXPECT_EQ(number("result"), OBJ_SNIPERGRENADEITEM);
  EXPECT_EQ(drelInventoryCountOf(&d->sniperItems, OBJ_SNIPERGRENADEITEM), 0);
}

TEST_F(Sniper, TheShieldTakesABlowWholeAndTheNextHurts) {
  enterSniper();
  give(OBJ_SNIPERSHIELD, 2);
  select(OBJ_SNIPERSHIELD);
  ASSERT_TRUE(shotAfter(5));
  EXPECT_EQ(d->shieldStrength, 150);
  EXPECT_TRUE(klAnimIsPlaying(gauge, ANIM_ACTION00));
  EXPECT_FALSE(shotAfter(5));   // not again while it is up
  drelDealDamage(nullptr, kurt, 60, DAMAGE_BADGUY, -1);
  EXPECT_EQ(d->shieldStrength, 90);
  EXPECT_TRUE(klAnimIsPlaying(gauge, ANIM_ACTION01));
  drelDealDamage(nullptr, kurt, 200, DAMAGE_BADGUY, -1);
  EXPECT_EQ(d->shieldStrength, -110);
  EXPECT_TRUE(klAnimIsPlaying(gauge, ANIM_ACTION03));
  EXPECT_EQ(kurt->record->hitPoints, 100);
  // A blow beyond the saved range leaves the shield at its least.
  d->shieldStrength = 1;
  drelDealDamage(nullptr, kurt, INT_MAX, DAMAGE_BADGUY, -1);
  EXPECT_EQ(d->shieldStrength, INT16_MIN);
  d->shieldStrength = -110;
  step(40);
  EXPECT_TRUE(klGobIsStasis(gauge));   // the end of ANIM_ACTION03
  drelDealDamage(nullptr, kurt, 10, DAMAGE_BADGUY, -1);
  EXPECT_EQ(kurt->record->hitPoints, 90);
  EXPECT_TRUE(klAnimIsPlaying(scope, ANIM_ACTION04));
  EXPECT_EQ(drelGobClassId(kurt), GOBCLASS_KURTSNIPER);
  // A knockdown takes him out of sniper mode.
  drelDealDamage(nullptr, kurt, 10, DAMAGE_BADGUY | DAMAGE_KNOCKDOWN, -1);
  EXPECT_EQ(drelGobClassId(kurt), GOBCLASS_KURT);
  EXPECT_TRUE(klAnimIsPlaying(kurt, ANIM_KNOCKDOWN));
  EXPECT_GT(kurt->record->blinkTimer, 0);
}

TEST_F(Sniper, TheScriptFunctionLeavesSniperMode) {
  enterSniper();
  run("drelKurtEnterNormalMode(kurt)");
  EXPECT_EQ(drelGobClassId(kurt), GOBCLASS_KURT);
  step();
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_KURT);
  run("drelKurtEnterNormalMode(nil)");   // nothing for no Kurt
}

TEST_F(Sniper, AStepOffALedgeEndsSniperModeAtOnce) {
  enterSniper();
  kurt->position.z = 3;   // as a step off a ledge leaves him
  step();
  EXPECT_EQ(drelGobClassId(kurt), GOBCLASS_KURT);
  EXPECT_EQ(drelScene.pendingPlayMode, PLAYMODE_KURT);
  EXPECT_FLOAT_EQ(cam()->fov, 60);
}

TEST_F(Sniper, AKurtSavedInSniperModeLoadsInIt) {
  enterSniper();
  d->shieldStrength = 120;
  std::vector<uint8_t> bytes = memoryWrite([&](klSaveStream* s) { drelGobClassOf(kurt->record)->saveState(kurt, s); });
  EXPECT_EQ(bytes.size(), (size_t)DREL_KURT_SAVE_SIZE);
  klSaveStream* in = klSaveOpenMemory(bytes.data(), bytes.size());
  ASSERT_NE(in, nullptr);
  drelGobClassOf(kurt->record)->loadState(kurt, in);
  klSaveClose(in);
  d = drelKurtDataOf(kurt);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->shieldStrength, 120);
  EXPECT_EQ(drelGobClassId(kurt), GOBCLASS_KURTSNIPER);
  press({COM_SMSTRAFELEFT});
  step(30);
  EXPECT_FLOAT_EQ(d->strafeSpeed, -4.0f);   // the sniper think runs on the loaded data
}

}  // namespace
