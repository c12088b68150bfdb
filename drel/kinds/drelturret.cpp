/*
 * Drives two non-walking enemies, the turret and the sphere of doom: their aim, their states,
 * damage, save and load, and the factory set-ups for rows 230 and 240. On its first think a turret
 * finds its "gun" slot, and on the second it takes its eye height from it. While scanning it
 * sweeps the gun's yaw between -halfArc and +halfArc and starts firing once the AI target is
 * inside the arc, in range, within the gun's cone and not blocked. While firing it tracks the
 * target until it loses it. The sphere goes from wander to scan (one full turn) to fire (for
 * fireTime) and back to wander, timing each state in global time. A death plays ANIM_DIE, and
 * deleteAfterDying deletes the object when that animation loops.
 */
#include "drel/kinds/drelturret.h"

#include <cmath>

#include "drel/dreldamage.h"
#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelobject.h"
#include "drel/drelsight.h"
#include "kelm/klanim.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klray.h"
#include "kelm/klsave.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kImpactStyle = 2;
constexpr int kScanAnim = 127;          // the animation of looking about
constexpr float kSightDot = 0.75f;      // the gun sees within this of its axis
// A negative difference of global times is taken as the clock having wrapped, and this is added
// back.
constexpr float kClockWrap = 86400.0f;
// How many random points drelSphereWanderPoint tries before falling back to home.
constexpr int kWanderDraws = 64;
constexpr float kSphereLift = 1.5f;     // creation lowers it, home lies as far below
constexpr float kSphereSize = 3.0f;     // its cylinder's height and diameter
// A cone of pi/6, which is 30 degrees, and a range of 200 for the sphere's sight test.
constexpr float kSphereSightCone = kPi / 6, kSphereSightRange = 200;

// state and scanDirection are declared with their allowed ranges. Load and save share this table,
// so its order is the save format.
inline constexpr klSaveField kTurretSaved[] = {
    KL_SAVE_WORD_IN(drelTurretData, state, DREL_TURRET_SCANNING, DREL_TURRET_DEAD),
    KL_SAVE_WORD(drelTurretData, range),
    KL_SAVE_WORD(drelTurretData, halfArc),       KL_SAVE_WORD(drelTurretData, yaw),
    KL_SAVE_WORD(drelTurretData, pitch),         KL_SAVE_WORD(drelTurretData, scanSpeed),
    KL_SAVE_WORD_IN(drelTurretData, scanDirection, -1, 1), KL_SAVE_WORD(drelTurretData, eyePending),
    KL_SAVE_SLOT_INDEX(drelTurretData, gunSlot), KL_SAVE_END};
static_assert(sizeof(drelTurretData) == DREL_TURRET_SAVE_SIZE);

inline constexpr klSaveField kSphereSaved[] = {
    KL_SAVE_VECTOR(drelSphereData, home),        KL_SAVE_WORD(drelSphereData, wanderRadius),
    KL_SAVE_WORD(drelSphereData, wanderTime),    KL_SAVE_WORD(drelSphereData, speed),
    KL_SAVE_WORD(drelSphereData, spinRate),      KL_SAVE_WORD(drelSphereData, lookAhead),
    KL_SAVE_WORD(drelSphereData, fireTime),      KL_SAVE_VECTOR(drelSphereData, wanderTarget),
    KL_SAVE_WORD(drelSphereData, blocked),
    KL_SAVE_WORD_IN(drelSphereData, state, DREL_SPHERE_START, DREL_SPHERE_FIRE),
    KL_SAVE_WORD(drelSphereData, stateStart),    KL_SAVE_WORD(drelSphereData, spare),
    KL_SAVE_WORD(drelSphereData, lastProbe),     KL_SAVE_END};
static_assert(sizeof(drelSphereData) == DREL_SPHERE_SAVE_SIZE);

void setImpactStyle(drelGobRecord* r) {
  r->flags = (r->flags & ~DREL_GOBF_IMPACT) | (kImpactStyle << DREL_GOBF_IMPACT_SHIFT);
}

float secondsSince(float then) {
  float since = ztGetGlobalTime() - then;
  // With then 86399 and now 1, since is -86398, which becomes 2.
  return since < 0 ? since + kClockWrap : since;
}

void deleteAfterDying(KLGOB* gob, int animation, klAnimState*) {
  if (animation == ANIM_DIE) klGobDelete(gob);
}

// -- turrets --------------------------------------------------------------------

// The offset from the turret to its target in the turret's own frame.
fvector offsetInFrame(const KLGOB* turret, const KLGOB* target) {
  // Subtracts the positions, then rotates by the inverse orientation, so the offset is along the
  // turret's own axes.
  fvector v = target->position;
  VectorSub(&v, &turret->position);
  quaternion back = turret->orientation;
  QuatInverse(&back);
  QuatRotateVector(&v, &back);
  return v;
}

// Measured from the frame's +y axis, positive toward -x. (0,1,0) gives 0 and (-1,0,0) gives pi/2.
float bearingOf(const fvector& v) { return atan2f(-v.x, v.y); }

klSlotInstance* gunOf(KLGOB* turret, const drelTurretData* d) {
  // A gunSlot of -1 means no gun, and then no slot is looked up.
  return d->gunSlot >= 0 ? klGobGMGetSlot(turret, d->gunSlot) : nullptr;
}

bool turretSees(KLGOB* turret, const drelTurretData* d, KLGOB* target, const fvector& offset) {
  klSlotInstance* gun = gunOf(turret, d);
  if (!gun) return false;
  const float distance = VectorLength(&offset);
  // Zero distance, distance at or past the range, and NaN all fail.
  if (!(distance > 0) || !(distance < d->range)) return false;
  fvector unit = offset, forward;
  VectorMul(&unit, 1 / distance);
  // Forward is the gun's y axis under its override rotation. A dot above 0.75 means within about
  // 41 degrees of it.
  QuatYDir(&forward, &gun->overrideRotation);
  if (!(VectorDot(&unit, &forward) > kSightDot)) return false;
  KLSCENE* scene = drelGetScene();
  // Without a scene the ray test is skipped, and the target counts as seen.
  if (!scene) return true;
  fvector from, eye;
  quaternion facing;
  klGobGMGetSlotWorld(turret, d->gunSlot, &from, &facing);
  drelEyePoint(target, &eye);
  klContact c;
  // The turret's own handle is passed to the ray test. The target is seen when the test returns
  // false.
  return !klRayLineOfSight(scene, &from, &eye, &c, klGobGetHandle(turret), 0);
}

// The first frame finds the gun and gives it the turret's aim; the next,
// once the model has placed it, its height becomes the turret's eye.
void findGun(KLGOB* turret, drelTurretData* d) {
  // First frame: look up the slot and turn on its override. The override bits are replaced by 2.
  if (d->gunSlot < 0) {
    d->gunSlot = klGobGMGetSltIndexByName(turret, "gun");
    if (klSlotInstance* gun = gunOf(turret, d))
      gun->flags = (uint16_t)((gun->flags & ~KL_SLOT_OVERRIDE) | 2);
    return;
  }
  if (!d->eyePending) return;
  fvector at;
  quaternion facing;
  klGobGMGetSlotWorld(turret, d->gunSlot, &at, &facing);
  // The bullseye height is the gun's world height above the turret's position.
  drelGobSetBullseye(turret, at.z - turret->position.z);
  d->eyePending = 0;
}

void scan(KLGOB* turret, drelTurretData* d, KLGOB* target) {
  // At the default pi/4 rad/s with a 0.1 s frame, the yaw moves by about 0.0785. With halfArc
  // pi/4, one sweep from edge to edge takes 2 s.
  d->yaw += (float)d->scanDirection * d->scanSpeed * ztGetDeltaT();
  if (d->yaw > d->halfArc) {
    d->yaw = d->halfArc;
    d->scanDirection = -1;
  } else if (d->yaw < -d->halfArc) {
    d->yaw = -d->halfArc;
    d->scanDirection = 1;
  }
  if (!target) return;
  const fvector v = offsetInFrame(turret, target);
  // The switch needs the bearing strictly inside the arc and turretSees to pass. The actual shot
  // comes from the shooting animation.
  if (fabsf(bearingOf(v)) < d->halfArc && turretSees(turret, d, target, v)) d->state = DREL_TURRET_FIRING;
}

void fire(KLGOB* turret, drelTurretData* d, KLGOB* target) {
  if (target) {
    const fvector v = offsetInFrame(turret, target);
    const float bearing = bearingOf(v);
    // The yaw follows the bearing even outside the arc. The pitch is the target's elevation above
    // the turret's horizontal plane.
    d->yaw = bearing;
    d->pitch = atan2f(v.z, sqrtf(v.x * v.x + v.y * v.y));
    // Uses <= here against < in scan, so a target exactly on the arc's edge keeps the turret
    // firing but cannot start it.
    if (fabsf(bearing) <= d->halfArc && turretSees(turret, d, target, v)) {
      if (!klAnimIsPlaying(turret, ANIM_SHOOT)) klAnimPlay(turret, ANIM_SHOOT, ANIMFLAG_NOTRANS);
      return;
    }
  }
  // With no target, or one that is lost, the turret goes back to scanning and its scan animation.
  d->state = DREL_TURRET_SCANNING;
  klAnimPlay(turret, kScanAnim, 0);
}

void turretThink(KLGOB* turret) {
  drelTurretData* d = drelTurretDataOf(turret);
  if (!d) return;
  // A dead turret skips finding and aiming but keeps its last yaw and pitch on the gun.
  if (d->state != DREL_TURRET_DEAD) {
    findGun(turret, d);
    KLGOB* target = drelGetAITargetGob();
    if (d->state == DREL_TURRET_SCANNING) scan(turret, d, target);
    else fire(turret, d, target);
  }
  // The gun's override rotation is rebuilt from yaw and pitch on every think.
  if (klSlotInstance* gun = gunOf(turret, d)) QuatFromEuler(&gun->overrideRotation, d->yaw, d->pitch, 0);
}

void turretDamage(KLGOB* turret, KLGOB*, int amount, int, int) {
  if (turret->record->hitPoints <= 0 || !drelSubtractHitpoints(turret, amount)) return;
  // A dead turret can no longer be targeted. ANIM_DIE plays as an overlay.
  drelGobSetTargetable(turret, 0);
  drelGobFireOnDie(turret);
  drelTurretData* d = drelTurretDataOf(turret);
  if (!d) return;
  klAnimStop(turret, ANIM_SHOOT, 0);
  klAnimPlay(turret, ANIM_DIE, ANIMFLAG_OVERLAY);
  d->state = DREL_TURRET_DEAD;
}

void turretSave(KLGOB* gob, klSaveStream* s) { drelClassBlockSave(s, drelTurretDataOf(gob), kTurretSaved); }

void turretLoad(KLGOB* gob, klSaveStream* s) {
  drelTurretData d = {};
  if (!klSaveReadFields(s, &d, kTurretSaved)) return;
  drelClassBlockKeep(gob, s, &d, sizeof d, true, "drelTurretData");
}

void setupTurret(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) {
  drelFactoryGiveModel(gob, model);
  // Parameters: 0 range, 1 arc in degrees, 2 hit points, 3 sniper-only.
  drelTurretCreate(gob, drelParamFloat(gob, 0), drelParamFloat(gob, 1), drelParamInt(gob, 2), drelParamInt(gob, 3));
}

// -- the sphere of doom ---------------------------------------------------------

void startState(drelSphereData* d, int state) {
  d->state = state;
  // stateStart is in global time, which is what secondsSince expects.
  d->stateStart = ztGetGlobalTime();
}

void wander(KLGOB* gob, drelSphereData* d) {
  klAnimPlay(gob, ANIM_WALK, 0);
  fvector to = d->wanderTarget;
  VectorSub(&to, &gob->position);
  // A new point is drawn when within 0.5 of the current one, or when the last probe found the way
  // blocked.
  if (VectorLength(&to) < 0.5f || d->blocked) {
    d->wanderTarget = drelSphereWanderPoint(d);
    d->blocked = 0;
    to = d->wanderTarget;
    VectorSub(&to, &gob->position);
  }
  // When the wander time has run out the state moves to scan, but the sphere still moves this
  // frame.
  if (secondsSince(d->stateStart) > d->wanderTime) startState(d, DREL_SPHERE_SCAN);
  const float length = VectorLength(&to);
  fvector dir = {0, 0, 0};
  // At zero distance the direction stays zero and the sphere stands still.
  if (length > 0) {
    dir = to;
    VectorMul(&dir, 1 / length);
  }
  if (gob->physics) {
    gob->physics->inputVelocity = dir;
    // The input velocity is the unit direction times speed.
    VectorMul(&gob->physics->inputVelocity, d->speed);
  }
  KLSCENE* scene = drelGetScene();
  // Probes at most once a second. A block a probe finds is acted on at the top of the next think,
  // before this line clears it.
  if (!(secondsSince(d->lastProbe) > 1.0f)) {
    d->blocked = 0;
    return;
  }
  d->lastProbe = ztGetGlobalTime();
  fvector from, ahead;
  drelEyePoint(gob, &from);
  ahead = dir;
  VectorMul(&ahead, d->lookAhead);
  VectorAdd(&ahead, &from);
  // The probe runs from the eye point to lookAhead units along the direction of travel. A hit
  // marks the way blocked.
  d->blocked = scene && klRayCast(scene, &from, &ahead, 0, nullptr, gob, nullptr, nullptr) ? 1 : 0;
}

void scanAbout(KLGOB* gob, drelSphereData* d) {
  // Turns by spinRate times the frame time.
  QuatRotateZ(&gob->orientation, d->spinRate * ztGetDeltaT());
  klAnimPlay(gob, kScanAnim, 0);
  // A full turn takes 2*pi/spinRate seconds, about 3.14 s at the default 2. A spinRate of 0 or
  // less never ends the scan by time.
  if (d->spinRate > 0 && secondsSince(d->stateStart) > 2 * kPi / d->spinRate) {
    startState(d, DREL_SPHERE_WANDER);
    // The first wander probe then comes a second after wandering starts.
    d->lastProbe = d->stateStart;
    return;
  }
  if (drelAILineOfSight(gob, drelGetAITargetGob(), kSphereSightCone, kSphereSightRange))
    startState(d, DREL_SPHERE_FIRE);
}

void fireAt(KLGOB* gob, drelSphereData* d) {
  klAnimPlay(gob, ANIM_SHOOT, 0);
  KLGOB* target = drelGetAITargetGob();
  if (!target || secondsSince(d->stateStart) > d->fireTime) {
    startState(d, DREL_SPHERE_WANDER);
    // Setting lastProbe one second back makes a probe due as soon as any time has passed.
    d->lastProbe = d->stateStart - 1.0f;
    return;
  }
  const float dx = target->position.x - gob->position.x, dy = target->position.y - gob->position.y,
              dz = target->position.z - gob->position.z;
  // Yaw is set to face the target, with the same convention as bearingOf. The body gets no pitch.
  QuatFromEuler(&gob->orientation, atan2f(-dx, dy), 0, 0);
  if (klSlotInstance* swivel = klGobGMGetSlot(gob, klGobGMGetSltIndexByName(gob, "swivel"))) {
    swivel->flags = (uint16_t)((swivel->flags & ~KL_SLOT_OVERRIDE) | 1);
    // The swivel's override bits are replaced by 1, and its third angle is the negated elevation
    // to the target.
    QuatFromEuler(&swivel->overrideRotation, 0, 0, -atan2f(dz, sqrtf(dx * dx + dy * dy)));
  }
}

void sphereThink(KLGOB* gob) {
  drelSphereData* d = drelSphereDataOf(gob);
  if (!d) return;
  switch (d->state) {
    case DREL_SPHERE_START:
      // Leaving START on the first think means stateStart is stamped then rather than at creation.
      startState(d, DREL_SPHERE_WANDER);
      break;
    case DREL_SPHERE_WANDER:
      wander(gob, d);
      break;
    case DREL_SPHERE_SCAN:
      scanAbout(gob, d);
      break;
    case DREL_SPHERE_FIRE:
      fireAt(gob, d);
      break;
    default:
      break;
  }
}

void sphereDamage(KLGOB* gob, KLGOB*, int amount, int, int) {
  if (gob->record->hitPoints <= 0 || !drelSubtractHitpoints(gob, amount)) return;
  drelGobFireOnDie(gob);
  drelSphereData* d = drelSphereDataOf(gob);
  if (!d) return;
  klAnimPlay(gob, ANIM_DIE, ANIMFLAG_NOTRANS);
  drelGobSetTargetable(gob, 0);
  d->state = DREL_SPHERE_DEAD;
}

// Registered as the sphere's collision handler; it does nothing.
void sphereCollision(KLGOB*, KLGOB*, klContact*) {}

void sphereSave(KLGOB* gob, klSaveStream* s) { drelClassBlockSave(s, drelSphereDataOf(gob), kSphereSaved); }

void sphereLoad(KLGOB* gob, klSaveStream* s) {
  drelSphereData d = {};
  if (klSaveReadFields(s, &d, kSphereSaved)) drelClassBlockKeep(gob, s, &d, sizeof d, true, "drelSphereData");
}

void setupSphere(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) {
  drelFactoryGiveModel(gob, model);
  // Parameters: 0 wander radius, 1 wander time, 2 speed, 3 hit points.
  drelSphereOfDoomCreate(gob, drelParamFloat(gob, 0), drelParamFloat(gob, 1), drelParamFloat(gob, 2),
                         drelParamInt(gob, 3));
}

}  // namespace

drelTurretData* drelTurretDataOf(KLGOB* gob) {
  if (drelGobClassId(gob) != GOBCLASS_TURRET) return nullptr;
  return static_cast<drelTurretData*>(gob->record->classData);
}

void drelTurretCreate(KLGOB* gob, float range, float arc, int hitpoints, int sniperOnly) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  auto* d = static_cast<drelTurretData*>(drelClassDataReplace(r, sizeof(drelTurretData), "drelTurretData"));
  if (!d) return;
  drelGobSetClass(gob, GOBCLASS_TURRET);
  setImpactStyle(r);
  drelGobSetExplodeOnContact(gob, 1);
  drelGobSetSeekable(gob, 1);
  // Hit points of 0 or less leave health, filter and targetability as they were.
  if (hitpoints > 0) {
    drelSetHitpointsAndMaximum(r, drelDiffScale(hitpoints));
    // A sniper-only turret takes only DAMAGE_SNIPER and cannot be targeted.
    r->damageFilter = sniperOnly == 0 ? DAMAGE_GOODGUY | DAMAGE_SNIPER : DAMAGE_SNIPER;
    drelGobSetTargetable(gob, sniperOnly == 0);
  }
  d->state = DREL_TURRET_SCANNING;
  d->range = range;
  // The arc in degrees becomes halfArc in radians, so 90 gives about 1.5708, and the gun sweeps
  // that far to either side.
  d->halfArc = arc * kPi / 180;
  // An arc near the float limit overflows on the way: the other order does not.
  if (!AllFinite(&d->halfArc, 1)) d->halfArc = arc / 180 * kPi;
  // pi/4 rad/s, which is 45 degrees a second.
  d->scanSpeed = kPi / 4;
  d->scanDirection = 1;
  // findGun starts from no slot and a pending eye height.
  d->eyePending = 1;
  d->gunSlot = -1;
}

drelSphereData* drelSphereDataOf(KLGOB* gob) {
  if (drelGobClassId(gob) != GOBCLASS_SPHEREOFDOOM) return nullptr;
  return static_cast<drelSphereData*>(gob->record->classData);
}

fvector drelSphereWanderPoint(const drelSphereData* d) {
  const float radius = d->wanderRadius;
  // A radius of 0, less than 0, or NaN gives home.
  if (!(radius > 0)) return d->home;
  for (int i = 0; i < kWanderDraws; i++) {
    fvector p;
    float* axes[3] = {&p.x, &p.y, &p.z};
    const float* from[3] = {&d->home.x, &d->home.y, &d->home.z};
    // Each axis moves by (2r-1)*radius for a draw r, so r = 0.75 gives +0.5*radius.
    for (int k = 0; k < 3; k++) *axes[k] = *from[k] + (2 * (float)ztRand(ZT_HERE) - 1) * radius;
    // Draws in the cube are kept only when they fall inside the ball around home.
    if (Distance(&p, &d->home) <= radius) return p;
  }
  return d->home;
}

void drelSphereOfDoomCreate(KLGOB* gob, float wanderRadius, float wanderTime, float speed, int hitpoints) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  // Physics is created when missing. Without it, the sphere is not set up.
  if (!gob->physics) gob->physics = klGobPhysicsCreate();
  auto* d = static_cast<drelSphereData*>(drelClassDataReplace(r, sizeof(drelSphereData), "drelSphereData"));
  if (!d || !gob->physics) return;
  // Created at z = 10, the sphere drops to 8.5, and home goes below that at 7.
  gob->position.z -= kSphereLift;
  klPhysics* p = gob->physics;
  p->worldMode = 2;
  p->cylHeight = p->cylDiameter = kSphereSize;
  p->sweepShape = 2;
  p->fromBottom = 1;
  p->objectMode = 1;
  p->gravityScale = 0;
  // Made in the middle of a frame, its first sweep starts where it stands.
  klGobPhysicsFrameStart(gob);
  gob->preMovePosition = gob->position;
  // The bullseye sits kSphereLift above the position.
  drelGobSetBullseye(gob, kSphereLift);
  drelGobSetClass(gob, GOBCLASS_SPHEREOFDOOM);
  setImpactStyle(r);
  drelGobSetExplodeOnContact(gob, 1);
  r->flags |= DREL_GOBF_ROOMATTACH;
  if (hitpoints > 0) {
    // The health bar and drelGobGetHealth measure against the maximum.
    drelSetHitpointsAndMaximum(r, drelDiffScale(hitpoints));
    r->damageFilter = DAMAGE_GOODGUY | DAMAGE_SNIPER;
    drelGobSetTargetable(gob, 1);
  }
  d->home = gob->position;
  d->home.z -= kSphereLift;
  d->wanderRadius = wanderRadius;
  d->wanderTime = wanderTime;
  d->speed = speed;
  d->spinRate = 2.0f;
  // Speed 4 gives a probe 5.5 long.
  d->lookAhead = speed + 1.5f;
  d->fireTime = 3.0f;
  // The first target is where the sphere stands, so the first wander think is within 0.5 and draws
  // a new point.
  d->wanderTarget = gob->position;
  d->state = DREL_SPHERE_START;
}

void drelTurretKindRegister(void) {
  const drelGobClass turret = {.think = turretThink, .onDamage = turretDamage, .onAnimLoop = deleteAfterDying,
                               .saveState = turretSave, .loadState = turretLoad};
  drelKindsClass(GOBCLASS_TURRET, turret);
  drelKindsSetupRow(DREL_FACTORY_ROW_230, setupTurret);

  // The sphere also gets a collision handler, which the turret does not.
  const drelGobClass sphere = {.think = sphereThink, .onDamage = sphereDamage, .onCollision = sphereCollision,
                               .onAnimLoop = deleteAfterDying, .saveState = sphereSave,
                               .loadState = sphereLoad};
  drelKindsClass(GOBCLASS_SPHEREOFDOOM, sphere);
  drelKindsSetupRow(DREL_FACTORY_ROW_240, setupSphere);
}
