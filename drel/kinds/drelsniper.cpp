/*
 * Kurt's parachute and his sniper mode. drelKurtForceField works out the chute's drag on Kurt and
 * stores it in ownDrag, and drelKurtChuteRule takes that drag back out of the physics force sum so
 * that only an outside updraft opens the chute. drelKurtEnterSniperMode swaps the object's class
 * and play mode, wakes the sniper camera and the shield gauge, and puts the guns into stasis. From
 * then on drelKurtSniperThink reads the input each frame, fires shots that hand the view to a
 * bullet camera until the shot lands, and calls drelKurtEnterNormalMode to undo all of this. All
 * state sits in the drelKurtData that these calls share.
 */
#include "drel/kinds/drelsniper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "drel/kinds/drelbullet.h"
#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/dreldialog.h"
#include "drel/drelfactory.h"
#include "drel/kinds/drelitem.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/dreloptions.h"
#include "drel/kinds/drelplayer.h"
#include "drel/drelroom.h"
#include "drel/drelscript.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klcommand.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klscene.h"
#include "kelm/klvec.h"
#include "zent/zttime.h"

namespace {

// The drag holds Kurt's speed along gravity at this value: only a faster fall is pushed back, by
// the amount it goes over.
constexpr float kChuteFall = 2.8f;          // the fall speed the chute drag holds
constexpr float kTurnRate = 3.0f;           // radians per second
constexpr float kZoomStep = 5.0f;
// The zoom limits, and the field of view that normal mode restores.
constexpr float kFovMin = 0.8f, kFovMax = 60.0f, kFovNormal = 60.0f;
constexpr float kTurnAnimLimit = 0.025f;
// Added to a negative elapsed time between shots, before the cooldown check.
constexpr float kDay = 86400.0f;
constexpr float kBulletCamDistance = 6.0f, kBulletCamFov = 45.0f;
constexpr float kClimbNormal = 1.0f, kProbeNormal = 2.5f;
// Copied as is into each bullet camera's viewport.
const float kSmallView[4] = {0.8f, 0.7f, 0.2f, 0.35f};
// Short names for the animation flags used in this file; a cross-fade passes no flags.
enum { kCrossFade = 0, kSwitch = ANIMFLAG_NOTRANS, kOverlay = ANIMFLAG_OVERLAY, kRestart = ANIMFLAG_INTERRUPT };
// Damage of these types goes past the shield and always ends in drelKurtFatalHit.
enum { kLethalMask = DAMAGE_LAVAFALL | DAMAGE_LAVAFLOAT | DAMAGE_BLACKHOLE | DAMAGE_LAVADEATH };

// Null for KLGOB_NONE, for a handle that resolves to nothing, or for an object marked deleted. The
// helpers below do nothing in those cases.
KLGOB* live(klGobHandle h) {
  KLGOB* g = h == KLGOB_NONE ? nullptr : klGobFromHandle(h);
  return g && !(g->flags & KLGOB_DELETED) ? g : nullptr;
}

klCamera* cameraOf(KLGOB* g) { return g ? g->camera : nullptr; }
klCamera* playCamera(void) { return cameraOf(drelGetCameraGob()); }

void play(klGobHandle h, int anim, int flags) {
  if (KLGOB* g = live(h)) klAnimPlay(g, anim, flags);
}

void stop(klGobHandle h, int anim) {
  if (KLGOB* g = live(h)) klAnimStop(g, anim, 0);
}

bool playing(klGobHandle h, int anim) {
  KLGOB* g = live(h);
  return g && klAnimIsPlaying(g, anim);
}

void setEnabled(klGobHandle h, int on) {
  if (klCamera* c = cameraOf(live(h))) c->enabled = (uint32_t)on;
}

// The unit direction of the game scene's gravity; false without one.
bool gravityDirection(fvector* g) {
  KLSCENE* scene = drelGetScene();
  if (!scene || VectorLength(&scene->gravity) == 0) return false;
  *g = scene->gravity;
  VectorNormalize(g);
  return true;
}

// Shows nothing for an empty slot or for an item class whose message is negative.
void showItemTip(drelKurtData* d) {
  const int type = drelInventoryTypeAt(&d->sniperItems, d->sniperItems.current);
  if (!type) return;
  const int text = drelItemClassOf(type)->message;
  if (text >= 0) drelShowToolTipMessage(0, 0.883333f, 1.0f, 0.05f, 2.0f, text);
}

// A linear search of the ammo table; null when the item is not listed.
const drelSniperAmmo* ammoOf(int item) {
  for (const drelSniperAmmo& row : drelSniperAmmoTable)
    if (row.item == item) return &row;
  return nullptr;
}

// The script gets Kurt and the item type, and runs only when the event is defined.
void callOutOfAmmo(KLGOB* kurt, int item) {
  if (!drelGobHasEvent(kurt, DREL_EV_OnOutOfAmmo)) return;
  drelScript([&] {
    drelPushGob(kurt);
    lua_pushnumber(item);
    drelGobCallEvent(kurt, DREL_EV_OnOutOfAmmo);
  });
}

// The small camera riding a projectile: on its slot "camera" when the
// projectile has no rigid body, else following it from behind.
KLGOB* makeBulletCamera(KLGOB* shot, int type) {
  const bool rigid = drelBulletClassHasRigidBody(type) != 0;
  const int slot = rigid || !shot->model ? -1 : klGobGMGetSltIndexByName(shot, "camera");
  KLGOB* cam = drelCreateObject("bulcam", 111, drelGetScene(), shot, slot, nullptr, nullptr, nullptr, nullptr);
  klCamera* c = cameraOf(cam);
  if (!c) return cam;
  memcpy(c->viewport, kSmallView, sizeof kSmallView);
  c->fov = kBulletCamFov;
  if (rigid) {
    c->target = klGobGetHandle(shot);
    c->distanceGoal = kBulletCamDistance;
    klGobSetTransform(cam, &shot->position, &shot->orientation);
  } else {
    c->follow = 0;
    fvector at;
    quaternion q;
    klGobGMGetSlotWorld(shot, slot, &at, &q);
    klGobSetTransform(cam, &at, &q);
  }
  return cam;
}

// The view comes back from the bullet camera once its shot has landed or gone.
void returnFromBulletCamera(drelKurtData* d) {
  KLGOB* shot = live(d->sniperShot);
  // A live shot that has not made contact yet keeps the bullet view.
  if (shot && !drelBulletHasContact(shot)) return;
  klCamera* own = cameraOf(live(d->sniperCamera));
  // The guard means the bullet camera is deleted only once, while the sniper camera is still off.
  if (!own || own->enabled) return;
  own->enabled = 1;
  klGobGCSnapToTarget(live(d->sniperCamera));
  if (KLGOB* cam = live(d->bulletCamera)) klGobDelete(cam);
  d->bulletCamera = d->sniperShot = KLGOB_NONE;
}

void sniperMoveStep(KLGOB* kurt, drelKurtData* d, float dt) {
  // The timed blink counts down in the think hook after every think.
  drelKurtDeathCountdown(kurt);
  float turned = 0;
  if (d->freeToTurn) turned = drelPlayerTurn(kurt, &d->headingGoal, kTurnRate);
  // Clamped to 0 to 2 because it indexes the step speed and step animation tables.
  const int strafe = d->strafeIntent >= 0 && d->strafeIntent < 3 ? d->strafeIntent : DREL_STRAFE_NONE;
  const bool ground = drelPlayerIsOnGround(kurt) != 0;
  // In the air the last strafe speed is kept as it is; it eases toward the table speed only on the
  // ground.
  if (!ground) {
    drelGobSetPlanarVelocity(kurt, 0, d->strafeSpeed);
  } else {
    if (d->freeToAct) d->strafeSpeed = drelApproachValue(d->strafeSpeed, drelKurtSniperStepSpeeds[strafe], 60, 120);
    drelGobSetMoveVelocity(kurt, 0, d->strafeSpeed, 21.0f, 0.57f);
  }
  if (ground && d->freeToAct) {
    if (strafe != DREL_STRAFE_NONE) {
      klAnimPlay(kurt, drelKurtSniperStepAnims[strafe], kCrossFade);
    } else if (std::fabs(turned) > kTurnAnimLimit) {
      klAnimPlay(kurt, ANIM_TURN, kCrossFade);
      // Turning drives the animation speed: a turn of 0.05 in a dt of 0.02 gives a speed of -2.5.
      if (dt > 0) klAnimSetSpeed(kurt, ANIM_TURN, -(turned / dt));
    } else {
      klAnimPlay(kurt, ANIM_READY0, kCrossFade);
    }
  }
  if (d->headSlot >= 0 && drelGetCameraGob()) klAnimPlay(kurt, ANIM_ACTION00, kOverlay);
  returnFromBulletCamera(d);
  drelKurtCloakStep(kurt, dt);
  if (!d->dead) drelKurtPickUpItems(kurt);
}

// The chute goes into stasis once its close animation loops.
void chuteOnAnimLoop(KLGOB* chute, int id, klAnimState*) {
  if (id == ANIM_CLOSE) klGobEnterStasis(chute);
}

// The gauge goes into stasis once its empty animation (ACTION03) loops.
void gaugeOnAnimLoop(KLGOB* gauge, int id, klAnimState*) {
  if (id == ANIM_ACTION03) klGobEnterStasis(gauge);
}

}  // namespace

void drelKurtCloseChute(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d || !d->chuteOpen) return;
  d->chuteOpen = 0;
  play(d->chute, ANIM_CLOSE, kSwitch);
}

void drelKurtChuteRule(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d || !d->freeToAct) return;
  // Letting go of the chute command always closes the chute.
  if (!d->chuteCommand) {
    drelKurtCloseChute(kurt);
    return;
  }
  if (d->chuteOpen || !kurt->physics) return;
  // Kurt's own drag is part of the sum but is no updraft: it is left out.
  fvector sum = kurt->physics->forceSum, g;
  VectorSub(&sum, &d->ownDrag);
  // The chute opens only when the force left over points against gravity, which means a negative
  // dot product, as in an updraft. A zero sum or a scene without gravity leaves it shut.
  if (VectorIsZero(&sum) || !gravityDirection(&g) || !(VectorDot(&sum, &g) < 0)) return;
  d->chuteOpen = 1;
  if (KLGOB* chute = live(d->chute)) {
    klGobExitStasis(chute);
    klAnimPlay(chute, ANIM_OPEN, kSwitch);
  }
}

void drelKurtForceField(KLGOB* field, KLGOB* gob, fvector* force) {
  *force = {0, 0, 0};
  if (field != gob) return;
  drelKurtData* d = drelKurtDataOf(gob);
  if (!d) return;
  // Cleared on every call, so the chute rule never subtracts a drag from an earlier frame.
  d->ownDrag = {0, 0, 0};
  fvector g;
  if (!d->chuteCommand || !d->freeToAct || !gob->physics || !gravityDirection(&g)) return;
  const float along = VectorDot(&g, &gob->physics->carriedVelocity);
  // Falling at 5.0 gives a force of g times (2.8 - 5.0), that is 2.2 against gravity. Any speed of
  // 2.8 or less adds no lift.
  if (!(along > kChuteFall)) return;
  *force = g;
  VectorMul(force, kChuteFall - along);
  d->ownDrag = *force;
  klGobPhysicsAddLift(drelGetScene(), gob, force);
}

void drelKurtEnterSniperMode(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  // Only plain Kurt, on the ground and free to act, can switch.
  if (!d || drelGobClassId(kurt) != GOBCLASS_KURT || !drelPlayerIsOnGround(kurt) || !d->freeToAct) return;
  drelCameraCheatOff();
  klAnimStop(kurt, ANIM_SHOOT, 0);
  for (int g = 0; g < DREL_KURT_GUNS; g++)
    if (KLGOBSOUND* s = d->sounds[DREL_KURT_SND_GUN0 + g]) klGobGSStop(s);
  d->shootIntent = 0;
  drelSwitchPlayMode(PLAYMODE_SNIPER);
  drelGobSetClass(kurt, GOBCLASS_KURTSNIPER);
  if (KLGOB* cam = live(d->sniperCamera)) {
    klGobExitStasis(cam);
    klGobGCSnapToTarget(cam);
    setEnabled(d->sniperCamera, 1);
  }
  d->moveIntent = DREL_MOVE_NONE;
  d->forwardSpeed = d->strafeSpeed = 0;
  // Both set to -1 while sniping; normal mode restores them to 1.0 and 2.5.
  if (klPhysics* p = kurt->physics) p->minClimb = p->stepProbe = -1;
  play(d->scope, ANIM_ACTION00, kSwitch | kOverlay | kRestart);
  showItemTip(d);
  for (klGobHandle gun : d->guns)
    if (KLGOB* g = live(gun)) klGobEnterStasis(g);
  if (d->shieldStrength > 0) {
    if (KLGOB* gauge = live(d->shieldGauge)) {
      klGobExitStasis(gauge);
      // The gauge shows the shield's band: 150 or 100 plays ACTION00 at delta 1, 70 plays
      // ACTION01, and 30 plays ACTION02, both at delta 0.
      const int anim = d->shieldStrength < 50 ? ANIM_ACTION02 : d->shieldStrength < 100 ? ANIM_ACTION01 : ANIM_ACTION00;
      klAnimPlay(gauge, anim, kSwitch);
      klAnimSetDelta(gauge, anim, anim == ANIM_ACTION00 ? 1.0f : 0.0f);
    }
  }
}

void drelKurtEnterNormalMode(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  // Runs whenever the current play mode or the pending one is not Kurt's.
  if (!d || (drelScene.playMode == PLAYMODE_KURT && drelScene.pendingPlayMode == PLAYMODE_KURT)) return;
  // The exit sound is added on first use and kept for later exits.
  if (!d->sounds[DREL_KURT_SND_SNIPEREXIT]) d->sounds[DREL_KURT_SND_SNIPEREXIT] = klGobAddSound(kurt, "zoom_end", 0);
  if (KLGOBSOUND* s = d->sounds[DREL_KURT_SND_SNIPEREXIT]) klGobGSPlay(s, 0, 1, 0.0f, 0);
  if (KLGOB* gauge = live(d->shieldGauge)) klGobEnterStasis(gauge);
  if (KLGOB* cam = live(d->sniperCamera)) klGobEnterStasis(cam);
  setEnabled(d->bulletCamera, 0);
  d->bulletCamera = KLGOB_NONE;
  d->moveIntent = DREL_MOVE_NONE;
  d->forwardSpeed = d->strafeSpeed = 0;
  if (klPhysics* p = kurt->physics) {
    p->minClimb = kClimbNormal;
    p->stepProbe = kProbeNormal;
  }
  if (KLGOB* player = drelGetPlayerGob()) {
    klAnimStop(player, ANIM_ACTION00, 0);
    klAnimPlay(player, ANIM_READY0, kCrossFade);
  }
  if (klCamera* c = playCamera()) c->fov = kFovNormal;
  drelSwitchPlayMode(PLAYMODE_KURT);
  drelGobSetClass(kurt, GOBCLASS_KURT);
  drelHideToolTipMessage();
  // A gun index out of range falls back to the chaingun.
  const int gun = d->gun >= 0 && d->gun < DREL_KURT_GUNS ? d->gun : DREL_KURT_GUN_CHAINGUN;
  if (KLGOB* g = live(d->guns[gun])) {
    klGobExitStasis(g);
    klAnimPlay(g, ANIM_HELD, kSwitch);
  }
}

void drelKurtZoom(KLGOB* kurt, float amount) {
  drelKurtData* d = drelKurtDataOf(kurt);
  klCamera* c = playCamera();
  if (!d || !c) return;
  // The step grows with the field of view. At fov 60, a dt of 1/60 and an amount of -5, it is (24
  // + 1) / 60 * -5, about -2.08. At fov 1 it is only about -0.12.
  float f = c->fov + (0.4f * c->fov + 1.0f) * ztGetDeltaT() * amount;
  // While zooming in the scope plays ACTION02, which stops once the clamp at 0.8 is reached.
  // Zooming out does the same with ACTION03 and 60.
  if (amount <= 0) {
    if (f < kFovMin) {
      f = kFovMin;
      stop(d->scope, ANIM_ACTION02);
    } else {
      play(d->scope, ANIM_ACTION02, kSwitch);
    }
  } else if (f > kFovMax) {
    f = kFovMax;
    stop(d->scope, ANIM_ACTION03);
  } else {
    play(d->scope, ANIM_ACTION03, kSwitch);
  }
  c->fov = f;
}

void drelKurtSniperShot(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  drelInventoryState* inv = &d->sniperItems;
  const int item = drelInventoryTypeAt(inv, inv->current);
  if (!item) return;
  float elapsed = ztGetGlobalTime() - d->lastSniperShot;
  if (elapsed < 0) elapsed += kDay;
  // The cooldown is the item class's timeValue, in seconds of global time.
  if (elapsed <= drelItemClassOf(item)->timeValue) return;
  // A second shield cannot be used while one still holds.
  if (item == OBJ_SNIPERSHIELD && d->shieldStrength > 0) return;
  // When the removal returns 1, the selection goes back to slot 0 and the out-of-ammo event runs.
  if (drelInventoryRemoveAt(inv, inv->current, 1) == 1) {
    drelInventorySelect(inv, 0);
    callOutOfAmmo(kurt, item);
    if (!(d = drelKurtDataOf(kurt))) return;   // the script may have ended him
  }
  // The shot time is stamped only after the cooldown check and the ammo removal.
  d->lastSniperShot = ztGetGlobalTime();
  if (item == OBJ_SNIPERSHIELD) {
    if (KLGOB* gauge = live(d->shieldGauge)) {
      klGobExitStasis(gauge);
      klAnimPlay(gauge, ANIM_ACTION00, kSwitch);
    }
    d->shieldStrength = DREL_SNIPER_SHIELD;
    return;
  }
  // Every shot other than the shield sets revealTimer to 1.0.
  d->revealTimer = 1.0f;
  const drelSniperAmmo* ammo = ammoOf(item);
  KLGOB* camera = drelGetCameraGob();
  if (!ammo || !ammo->projectile || !camera) return;
  KLGOB* shot = drelCreateObject(ammo->name, ammo->projectile, drelGetScene(), nullptr, -1, &camera->position,
                                 &camera->orientation, nullptr, nullptr);
  if (!shot) return;
  // The aim is the camera's orientation at the moment the projectile is created.
  const quaternion aim = camera->orientation;
  drelShootBullet(shot, kurt, nullptr, &aim);
  d->sniperShot = klGobGetHandle(shot);
  // Both cameras are turned off. The new bullet camera takes the view until returnFromBulletCamera
  // turns the sniper camera back on.
  setEnabled(d->sniperCamera, 0);
  setEnabled(d->bulletCamera, 0);
  KLGOB* cam = makeBulletCamera(shot, ammo->projectile);
  d->bulletCamera = cam ? klGobGetHandle(cam) : KLGOB_NONE;
  play(d->scope, ANIM_SHOOT, kOverlay | kRestart);
}

void drelKurtSniperThink(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  drelPlayerUpdateGround(kurt);
  const float dt = ztGetDeltaT();
  if (!drelPlayerInputAllowed()) {
    d->moveIntent = DREL_MOVE_NONE;
    d->strafeIntent = DREL_STRAFE_NONE;
  } else {
    klCamera* c = playCamera();
    const float f = c ? c->fov : kFovNormal;
    // Mouse turning is scaled by fov / 60, so at fov 6 the same movement turns a tenth as far.
    d->headingGoal = QuatYaw(&kurt->orientation) + klGetAxisValue(AXIS_SMMOUSELEFTRIGHT) * f / 60.0f;
    // Key turning is slower in the air (1/60) than on the ground (0.05).
    const float k = drelPlayerIsOnGround(kurt) ? 0.05f : 1.0f / 60.0f;
    const float t = drelGetTurnFactor();
    const float right = klGetCommandValue(COM_TURNRIGHT), left = klGetCommandValue(COM_TURNLEFT);
    if (right > 0)
      d->headingGoal -= t * right * f * dt * k;
    else if (left > 0)
      d->headingGoal += t * left * f * dt * k;
    if (c) {
      const float keys = klGetCommandValue(COM_LOOKUP) - klGetCommandValue(COM_LOOKDOWN);
      const float change = drelGetLookFactor() * keys * dt * 2.25f + klGetAxisValue(AXIS_LOOKUPDOWN);
      c->pitchGoal += drelGetSniperLookInversion() * f * change / 60.0f;
    }
    d->strafeIntent = klGetCommandValue(COM_SMSTRAFERIGHT) > 0  ? DREL_STRAFE_RIGHT
                      : klGetCommandValue(COM_SMSTRAFELEFT) > 0 ? DREL_STRAFE_LEFT
                                                                : DREL_STRAFE_NONE;
    if (klGetCommandValue(COM_SMSHOOT) > 0) {
      drelKurtSniperShot(kurt);
      // Data is fetched again, because the out-of-ammo script may have ended Kurt.
      if (!(d = drelKurtDataOf(kurt))) return;
    }
    // Zoom input is ignored while the scope plays ACTION01.
    const bool busy = playing(d->scope, ANIM_ACTION01);
    if (klGetCommandValue(COM_SMZOOMIN) > 0) {
      if (!busy) drelKurtZoom(kurt, -kZoomStep);
    } else if (klGetCommandValue(COM_SMZOOMOUT) > 0) {
      if (!busy) drelKurtZoom(kurt, kZoomStep);
    } else {
      stop(d->scope, ANIM_ACTION02);
      stop(d->scope, ANIM_ACTION03);
      if (klGetCommandValue(COM_INVPREV) > 0) {
        drelInventoryPrevious(&d->sniperItems);
        showItemTip(d);
      } else if (klGetCommandValue(COM_INVNEXT) > 0) {
        drelInventoryNext(&d->sniperItems);
        showItemTip(d);
      }
    }
  }
  if (KLGOB* cam = live(d->sniperCamera)) klGobDistanceFade(cam, kurt);
  sniperMoveStep(kurt, d, dt);
  // Leaving the ground, or the toggle under player control 1, ends sniper mode after the move
  // step.
  if (!drelPlayerIsOnGround(kurt) || (drelScene.playerControl == 1 && klGetCommandValue(COM_SMTOGGLE) > 0))
    drelKurtEnterNormalMode(kurt);
}

void drelKurtSniperOnDamage(KLGOB* kurt, KLGOB*, int amount, int type, int) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d || !drelKurtDamageReaches(kurt, &amount, type)) return;
  const int lethal = type & kLethalMask;
  // A shield of 1 or more takes all damage that is not lethal, and hit points are untouched. At
  // 120, a hit of 30 leaves 90; that crosses 100, so the gauge plays ACTION01.
  if (d->shieldStrength >= 1 && !lethal) {
    const int before = d->shieldStrength;
    // Kept within what the save point and the instant save hold.
    d->shieldStrength = (int)std::max<int64_t>((int64_t)before - amount, INT16_MIN);
    const int now = d->shieldStrength;
    if (now < 1)
      play(d->shieldGauge, ANIM_ACTION03, kSwitch);
    else if (now < 50 && before >= 50)
      play(d->shieldGauge, ANIM_ACTION02, kSwitch);
    else if (now < 100 && before >= 100)
      play(d->shieldGauge, ANIM_ACTION01, kSwitch);
    return;
  }
  const int killed = drelSubtractHitpoints(kurt, amount);
  // A hit that neither kills, is lethal nor knocks down only plays the scope's flinch (ACTION04).
  if (!killed && !lethal && !(type & DAMAGE_KNOCKDOWN)) {
    play(d->scope, ANIM_ACTION04, kCrossFade);
    return;
  }
  // Normal mode comes first, so the fatal hit or the knockdown runs on plain Kurt.
  drelKurtEnterNormalMode(kurt);
  if (killed || lethal)
    drelKurtFatalHit(kurt, type);
  else
    drelKurtKnockdown(kurt);
}

void drelKurtSniperOnCollision(KLGOB* kurt, KLGOB* other, klContact* contact) {
  drelKurtData* d = drelKurtDataOf(kurt);
  // Objects without a record, and the sphere of doom, are ignored here.
  if (!d || !drelGobHasRecord(other) || drelGobClassId(other) == GOBCLASS_SPHEREOFDOOM) return;
  if (drelPlayerContact(kurt, other, contact)) d->revealTimer = 1.0f;
}

// Class 10 reuses Kurt's destroy, anim-loop and save calls. The chute and the gauge each get only
// their anim-loop handler.
void drelSniperKindRegister(void) {
  const drelGobClass ops = {.playerThink = drelKurtSniperThink, .onDamage = drelKurtSniperOnDamage,
                            .onCollision = drelKurtSniperOnCollision, .onDestroy = drelKurtOnDestroy,
                            .onAnimLoop = drelKurtOnAnimLoop, .saveState = drelKurtSaveState,
                            .loadState = drelKurtLoadState};
  drelKindsClass(GOBCLASS_KURTSNIPER, ops);
  const drelGobClass chute = {.onAnimLoop = chuteOnAnimLoop};
  drelKindsClass(GOBCLASS_KURTCHUTE, chute);
  const drelGobClass gauge = {.onAnimLoop = gaugeOnAnimLoop};
  drelKindsClass(GOBCLASS_KURTHUD, gauge);
}
