/*
 * Implements the blower class. drelBlowerCreate attaches a zeroed, enabled drelBlowerData as the
 * record's class data and flags the object as a force field. drelBlowerSetShape, or the factory
 * set-ups for rows 500 to 502 reading the object's parameters, fills in the shape. When the
 * forceField class operation runs for an object, fieldDirection decides whether the object lies in
 * the field and which way it is pushed. drelBlowerForceField then turns that into a force, into a
 * direct acceleration for the player, or into nothing. The six saved fields keep an instant save's
 * stream in step whether or not the object still has its data.
 */
#include "drel/kinds/drelblower.h"

#include <cmath>
#include <cstring>

#include "drel/kinds/dreldochand.h"
#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/kinds/drelkurt.h"
#include "drel/kinds/drelwalker.h"
#include "drel/drelmode.h"
#include "kelm/klanim.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klsave.h"
#include "zent/ztmem.h"

namespace {

// Below this an offset has no direction to push along.
constexpr float kNoDirection = 1e-6f;
// The player is pushed by a fixed acceleration rather than a force.
constexpr float kPlayerPush = 40;

bool isKurtWithChute(KLGOB* gob) {
  int c = drelGobClassId(gob);
  return (c == GOBCLASS_KURT || c == GOBCLASS_KURTSNIPER) && drelKurtIsChuteOpen(gob);
}

bool isPlayer(KLGOB* gob) { return klGobGetHandle(gob) == drelScene.playerObject; }

// The push direction at gob, false outside the field or where there is none.
bool fieldDirection(KLGOB* blower, const drelBlowerData* b, KLGOB* gob, fvector* dir) {
  fvector axis;
  // The field's axis is the blower's local Z direction.
  QuatZDir(&axis, &blower->orientation);
  fvector off = gob->position;
  VectorSub(&off, &blower->position);
  // Sphere: inside the radius the push points straight out from the centre, and a negative
  // strength later turns it inward through the force's sign.
  if (b->shape == DREL_BLOWER_SPHERE) {
    float d2 = VectorDot(&off, &off);
    if (!(d2 <= b->radius * b->radius)) return false;
    // An object almost at the centre of a sphere that does not push gets nothing, and an offset
    // below kNoDirection gives nothing either.
    if (d2 <= 0.001f && !(b->strength > 0)) return false;
    float d = sqrtf(d2);
    if (!(d >= kNoDirection)) return false;
    *dir = *VectorMul(&off, 1 / d);
    return true;
  }
  if (b->shape != DREL_BLOWER_STREAM && b->shape != DREL_BLOWER_PUSHOUT) return false;
  // s and t are the blower's and the object's positions along the axis, so t - s is the distance
  // into the field; with length 10 and radius 3, an object 4 along and 2 off the axis is inside.
  float s = VectorDot(&axis, &blower->position), t = VectorDot(&axis, &gob->position);
  if (!(s <= t && t <= s + b->length)) return false;
  fvector along = axis;
  VectorMul(&along, t - s);
  fvector out = off;
  VectorSub(&out, &along);
  float d = VectorLength(&out);
  if (!(d <= b->radius)) return false;
  // A stream pushes along the axis; a push-out pushes straight away from the axis.
  if (b->shape == DREL_BLOWER_STREAM) {
    *dir = axis;
    return true;
  }
  if (!(d >= kNoDirection)) return false;
  *dir = *VectorMul(&out, 1 / d);
  return true;
}

constexpr klSaveField kBlowerSaved[] = {
    KL_SAVE_WORD(drelBlowerData, enabled), KL_SAVE_WORD(drelBlowerData, shape),
    KL_SAVE_WORD(drelBlowerData, radius),  KL_SAVE_WORD(drelBlowerData, length),
    KL_SAVE_WORD(drelBlowerData, strength), KL_SAVE_WORD(drelBlowerData, flags), KL_SAVE_END};

// A non-blower writes a zeroed block, so the stream keeps its size.
void saveState(KLGOB* gob, klSaveStream* s) {
  drelBlowerData zero = {};
  const drelBlowerData* b = drelBlowerDataOf(gob);
  klSaveWriteFields(s, b ? b : &zero, kBlowerSaved);
}

// Fresh data replaces the record's class data; the class itself is not set here.
void loadState(KLGOB* gob, klSaveStream* s) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  auto* b = static_cast<drelBlowerData*>(ZT_ALLOC(sizeof(drelBlowerData), "drelBlowerData"));
  if (!b) return;
  memset(b, 0, sizeof *b);
  klSaveReadFields(s, b, kBlowerSaved);
  if (r->classData) ZT_FREE(r->classData);
  r->classData = b;
}

void setupShape(KLGOB* gob, const char* model, int shape) {
  drelFactoryGiveModel(gob, model);
  drelBlowerCreate(gob);
  // A sphere has no length, so its parameters are radius, strength and flags in slots 0 to 2; the
  // other shapes read radius, length, strength and flags from slots 0 to 3.
  if (shape == DREL_BLOWER_SPHERE)
    drelBlowerSetShape(gob, shape, drelParamFloat(gob, 0), 0, drelParamFloat(gob, 1), drelParamInt(gob, 2));
  else
    drelBlowerSetShape(gob, shape, drelParamFloat(gob, 0), drelParamFloat(gob, 1), drelParamFloat(gob, 2),
                       drelParamInt(gob, 3));
}

void setupCylinder(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) { setupShape(gob, model, DREL_BLOWER_STREAM); }
void setupSphere(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) { setupShape(gob, model, DREL_BLOWER_SPHERE); }
void setupPushOut(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) { setupShape(gob, model, DREL_BLOWER_PUSHOUT); }

void playIfPresent(KLGOB* gob, int anim, int flags) {
  // Plays only when the object has a model and that animation.
  if (gob->model && klAnimExists(gob, anim)) klAnimPlay(gob, anim, flags);
}

}  // namespace

drelBlowerData* drelBlowerDataOf(KLGOB* gob) {
  if (drelGobClassId(gob) != GOBCLASS_BLOWER) return nullptr;
  return static_cast<drelBlowerData*>(gob->record->classData);
}

void drelBlowerCreate(KLGOB* gob) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  auto* b = static_cast<drelBlowerData*>(ZT_ALLOC(sizeof(drelBlowerData), "drelBlowerData"));
  // If the allocation fails, the object keeps its old class data and class and is not marked as a
  // force field.
  if (!b) return;
  memset(b, 0, sizeof *b);
  b->enabled = 1;
  if (r->classData) ZT_FREE(r->classData);
  r->classData = b;
  drelGobSetClass(gob, GOBCLASS_BLOWER);
  gob->flags |= KLGOB_FORCEFIELD;
}

void drelBlowerSetShape(KLGOB* blower, int shape, float radius, float length, float strength, int flags) {
  drelBlowerData* b = drelBlowerDataOf(blower);
  if (!b) return;
  b->shape = shape;
  b->radius = radius;
  b->length = length;
  b->strength = strength;
  b->flags = flags;
}

void drelBlowerEnable(KLGOB* blower) {
  drelBlowerData* b = drelBlowerDataOf(blower);
  if (!b) return;
  b->enabled = 1;
  // Enabling plays the enabled animation as an interruption, plus the activate animation as an
  // overlay.
  playIfPresent(blower, ANIM_ENABLED, ANIMFLAG_INTERRUPT);
  playIfPresent(blower, ANIM_ACTIVATE, ANIMFLAG_OVERLAY);
}

void drelBlowerDisable(KLGOB* blower) {
  drelBlowerData* b = drelBlowerDataOf(blower);
  if (!b) return;
  b->enabled = 0;
  playIfPresent(blower, ANIM_DISABLED, ANIMFLAG_INTERRUPT);
}

void drelBlowerSetLength(KLGOB* blower, float length) {
  if (drelBlowerData* b = drelBlowerDataOf(blower)) b->length = length;
}

int drelBlowerIsEnabled(KLGOB* gob) {
  const drelBlowerData* b = drelBlowerDataOf(gob);
  return b && b->enabled ? 1 : 0;
}

void drelBlowerForceField(KLGOB* blower, KLGOB* gob, fvector* force) {
  *force = {0, 0, 0};
  const drelBlowerData* b = drelBlowerDataOf(blower);
  // A disabled blower or a non-blower gives no force, and so does an object without a record or
  // one marked as resisting blowers.
  if (!b || !b->enabled || !drelGobHasRecord(gob) || drelGobResistsBlower(gob)) return;
  const bool all = (b->flags & DREL_BLOWERF_ALL) != 0;
  // Without DREL_BLOWERF_ALL, only Kurt or the Kurt sniper with the chute open is affected.
  if (!all && !isKurtWithChute(gob)) return;
  // A doc is skipped when drelDocIsLeafBlower holds for it and the blower's parent.
  if (drelGobClassId(gob) == GOBCLASS_DOC && drelDocIsLeafBlower(gob, klGobFromHandle(blower->parent))) return;
  fvector dir;
  if (!fieldDirection(blower, b, gob, &dir)) return;

  const float strength = b->strength;
  fvector v = gob->physics ? gob->physics->carriedVelocity : fvector{0, 0, 0};
  const float u = VectorDot(&v, &dir);
  // slower: the object's carried velocity along the push still falls short of the strength, e.g.
  // strength 10 and u 4, or strength -10 and u -4.
  const bool slower = (strength > 0 && u < strength) || (strength < 0 && u > strength);
  // Rigid bodies get the full strength along the direction whatever their speed.
  if (gob->rigidBody) {
    *force = *VectorMul(&dir, strength);
  } else if (isPlayer(gob) && !all) {
    // The player outside an ALL field gets an acceleration of 40 along the push instead of a
    // force, and the returned force stays zero.
    if (slower && gob->physics) {
      fvector push = dir;
      VectorMul(&push, strength > 0 ? kPlayerPush : -kPlayerPush);
      VectorAdd(&gob->physics->acceleration, &push);
    }
  } else if (slower) {
    *force = *VectorMul(&dir, strength - u);
    // Other objects get the missing speed as force, capped at |strength|: with strength 10, u 4
    // gives 6, and u -20 gives 30, cut to 10.
    float len = VectorLength(force), cap = fabsf(strength);
    if (len > cap) VectorMul(force, cap / len);
  }
  // In an ALL field, Kurt under his chute gets twice the force.
  if (all && isKurtWithChute(gob)) VectorMul(force, 2);
  if ((b->flags & DREL_BLOWERF_TUMBLE) && drelGobClassId(gob) == GOBCLASS_WALKER) drelWalkerTumble(gob);
  // The force is handed to the scene as lift even when it is zero.
  klGobPhysicsAddLift(drelGetScene(), gob, force);
}

void drelBlowerKindRegister(void) {
  const drelGobClass ops = {.forceField = drelBlowerForceField, .saveState = saveState, .loadState = loadState};
  drelKindsClass(GOBCLASS_BLOWER, ops);
  drelKindsSetupRow(DREL_FACTORY_ROW_500, setupCylinder);
  drelKindsSetupRow(DREL_FACTORY_ROW_501, setupSphere);
  drelKindsSetupRow(DREL_FACTORY_ROW_502, setupPushOut);
}
