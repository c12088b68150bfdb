/*
 * Implements projectiles. drelBulletCreate looks up the class row for a type and gives the object
 * its model, its physics settings and, for rigid rows, a rigid body. It also attaches a
 * drelBulletData holding the per-shot counters. drelShootBullet then records shooter and target,
 * chooses an orientation and sets the velocity. From then on the class operations drive the shot:
 * think counts lifetime and fuse down and steers homing shots, onCollision pierces, bounces or
 * explodes, and explode either impacts at once or plays a landing animation whose loop calls
 * impact. impact deals the damage and plays a hit animation whose loop deletes the shot through
 * endings; script events run during these calls may take the record away, so the data is looked up
 * again after each.
 */
#include "drel/kinds/drelbullet.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "drel/kinds/drelblower.h"
#include "drel/dreldamage.h"
#include "drel/dreldilate.h"
#include "drel/drelfactory.h"
#include "drel/drelhealth.h"
#include "drel/drelkinds.h"
#include "drel/kinds/drelkurt.h"
#include "drel/drelmode.h"
#include "drel/drelscript.h"
#include "drel/drelsight.h"
#include "kelm/klanim.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klray.h"
#include "kelm/klrigid.h"
#include "kelm/klsave.h"
#include "kelm/klscene.h"
#include "klu/kluconsole.h"
#include "zent/ztmem.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kLeadCap = 50;          // distance beyond which aiming leads no further
constexpr float kHomingFullSpeed = 20;  // nearer, a homing shot slows down
constexpr float kSeekCone = kPi / 2, kSeekRange = 100;
// The reach of both the pull damage and the final purge of type 422.
constexpr float kBlackHoleReach = 20;
constexpr int kBlackHoleDamage = 500;
constexpr float kTiny = 1e-6f;

drelBulletData* dataOf(KLGOB* gob) {
  if (drelGobClassId(gob) != GOBCLASS_BULLET) return nullptr;
  return static_cast<drelBulletData*>(gob->record->classData);
}

// Flags come from the shared class row, not from the object.
bool has(const drelBulletData* b, uint32_t flag) { return (b->classRow->flags & flag) != 0; }

fvector forwardOf(const quaternion& q) {
  fvector f;
  QuatYDir(&f, &q);
  return f;
}

fvector minus(fvector a, const fvector& b) { return *VectorSub(&a, &b); }
fvector times(fvector a, float s) { return *VectorMul(&a, s); }

// The rotation that turns unit vector a onto unit vector b; about fallback
// (a unit vector across a) when they point apart.
quaternion turnOnto(const fvector& a, const fvector& b, const fvector& fallback) {
  float c = VectorDot(&a, &b);
  fvector axis = a;
  VectorCross(&axis, &b);
  quaternion q;
  if (c < -1 + kTiny) return *QuatFromAxisAngle(&q, &fallback, kPi);
  // Half-angle form: s = 2cos(θ/2) and |a × b| = sin θ, so w = cos(θ/2) and the vector part is
  // sin(θ/2) along the axis; a = b gives c 1, s 2 and the identity. Near c = -1, s nears 0, which
  // is why that case takes the fallback half-turn.
  float s = sqrtf(2 * (c + 1));
  q = {s / 2, axis.x / s, axis.y / s, axis.z / s};
  return *QuatNormalize(&q);
}

void setPositionAll(KLGOB* gob, const fvector& p) {
  // All three positions take p, so none still holds the old place.
  gob->position = gob->prevPosition = gob->preMovePosition = p;
}

KLGOB* objectAt(klGobHandle h) { return h == KLGOB_NONE ? nullptr : klGobFromHandle(h); }

bool isPlayer(const KLGOB* gob) { return gob && klGobGetHandle(gob) == drelScene.playerObject; }

bool isKurtWithChute(KLGOB* gob) {
  int c = drelGobClassId(gob);
  return (c == GOBCLASS_KURT || c == GOBCLASS_KURTSNIPER) && drelKurtIsChuteOpen(gob);
}

// Runs the script event with the arguments gob, the class number (left out when negative) and the
// bullet, and only when gob has a record and a handler.
void callMethod(KLGOB* gob, int event, int classNumber, KLGOB* bullet) {
  if (!drelGobHasRecord(gob) || !drelGobHasEvent(gob, event)) return;
  drelScript([&] {
    drelPushGob(gob);
    if (classNumber >= 0) lua_pushnumber(classNumber);
    drelPushGob(bullet);
    drelGobCallEvent(gob, event);
  });
}

// Direct damage and the area bounds, scaled by play mode for the rows that ask.
int byPlayMode(const drelBulletData* b, int amount) {
  if (!has(b, DREL_BULLETF_PLAYMODESCALE)) return amount;
  switch (drelGetPlayMode()) {
    // Integer arithmetic: 100 becomes 150 in PLAYMODE_MAX and 60 in PLAYMODE_DOC, while 5 becomes
    // 7 and 3.
    case PLAYMODE_MAX: return amount * 3 / 2;
    case PLAYMODE_DOC: return amount * 6 / 10;
    default: return amount;
  }
}

void setVelocity(KLGOB* gob, const fvector& v) {
  if (gob->rigidBody) {
    // A rigid body takes momentum P = mass × v along with the velocity.
    gob->rigidBody->state.P = times(v, gob->rigidBody->mass);
    gob->rigidBody->velocity = v;
  }
  if (gob->physics) gob->physics->inputVelocity = v;
}

void faceAlong(KLGOB* gob, const fvector& dir) {
  // A near-zero direction leaves the orientation as it is.
  if (VectorLength(&dir) > kTiny) QuatFromDir(&gob->orientation, &dir);
}

void placeOnSurface(KLGOB* gob, const drelBulletData* b, const fvector& normal) {
  static const fvector up = {0, 0, 1};
  // UPRIGHT rows stand on world up whatever the surface normal.
  drelBulletSurfaceOrientation(has(b, DREL_BULLETF_UPRIGHT) ? &up : &normal, &gob->orientation);
}

// -- endings, impact, explosion --------------------------------------------------

void endings(KLGOB* gob) {
  // An already deleted shot is left alone, so a second call adds no second effect.
  if (gob->flags & KLGOB_DELETED) return;
  // Type 422 returns time dilation to 1 over 0.1 and shakes the scene; type 424 leaves an
  // OBJ_DECOY at its place under its own parent.
  if (drelGetGobType(gob) == 422) {
    drelDilateSetFactor(1.0f, 0.1f, 0);
    klSceneShake(drelGetScene(), 0, 1, 1, nullptr);
  } else if (drelGetGobType(gob) == 424) {
    drelCreateObject(nullptr, OBJ_DECOY, drelGetScene(), objectAt(gob->parent), -1, &gob->position, &gob->orientation,
                     nullptr, nullptr);
  }
  klGobDelete(gob);
}

int impactStyle(KLGOB* hit) {
  // The impact style is a bit field of the hit's record flags, and 0 for objects without a record.
  return drelGobHasRecord(hit) ? (int)((hit->record->flags & DREL_GOBF_IMPACT) >> DREL_GOBF_IMPACT_SHIFT) : 0;
}

int impactAnimation(KLGOB* hit) {
  // No hit gives ACTION04, the player ACTION00, and styles 1 and 2 give ACTION01 and ACTION02; the
  // rest get ACTION04 for a non-stasis world model and ACTION03 otherwise.
  if (!hit) return ANIM_ACTION04;
  if (isPlayer(hit)) return ANIM_ACTION00;
  const int style = impactStyle(hit);
  if (style == 1) return ANIM_ACTION01;
  if (style == 2) return ANIM_ACTION02;
  return !klGobIsStasis(hit) && klGobIsWorldModel(hit) ? ANIM_ACTION04 : ANIM_ACTION03;
}

void impact(KLGOB* gob) {
  drelBulletData* b = dataOf(gob);
  if (!b) return;
  const drelBulletClass* row = b->classRow;
  const int type = drelGetGobType(gob);
  KLGOB* hit = objectAt(b->contact.gob);
  KLGOB* shooter = objectAt(b->shooter);
  KLGOB* target = objectAt(b->target);
  // Only a hit on the recorded target tells the shooter the shot landed: through its OnShotLanded
  // script when it has one, or else through its class's onShotLanded.
  if (target && shooter && hit == target) {
    if (drelGobHasRecord(shooter) && drelGobHasEvent(shooter, DREL_EV_OnShotLanded)) {
      drelScript([&] {
        drelPushGob(shooter);
        lua_pushnumber(type);
        drelGobCallEvent(shooter, DREL_EV_OnShotLanded);
      });
    } else if (drelGobHasRecord(shooter)) {
      if (auto landed = drelGobClassOf(shooter->record)->onShotLanded) landed(shooter);
    }
    if (!(b = dataOf(gob))) return;
  }
  // OnShotExploded goes to the shooter on every impact, with the projectile's type; hit and
  // shooter are looked up again after it.
  if ((shooter = objectAt(b->shooter))) callMethod(shooter, DREL_EV_OnShotExploded, type, gob);
  if (!(b = dataOf(gob))) return;   // a script method took the projectile's record
  hit = objectAt(b->contact.gob);
  shooter = objectAt(b->shooter);

  const int anim = impactAnimation(hit);
  // When the hit animation exists, ending waits for its loop in onAnimLoop; otherwise the shot
  // ends at the bottom of this call.
  const bool animates = klAnimExists(gob, anim);
  if (animates) {
    klAnimPlay(gob, anim, ANIMFLAG_NOTRANS);
    drelGobBroadcastHear(gob, "", 50);
  }

  // Example: min 10, max 20 and a random 0.5 give 15, which the play-mode scale turns into 22 in
  // PLAYMODE_MAX.
  int amount = row->minDamage + (int)((float)ztRand(ZT_HERE) * (float)(row->maxDamage - row->minDamage));
  amount = byPlayMode(b, amount);
  const int sniper = has(b, DREL_BULLETF_SNIPER) ? DAMAGE_SNIPER : 0;
  // Direct shots damage only what they hit, carrying DAMAGE_SNIPER for sniper rows.
  if (!has(b, DREL_BULLETF_EXPLOSIVE)) {
    if (hit) drelDealDamage(shooter, hit, amount, row->damageType | sniper, -1);
  } else {
    if (hit) {
      // Explosive shots hit the struck object with area-typed damage and add a 1-point sniper hit
      // for sniper rows. They then deal area damage around the shot within blastRadius, with the
      // scaled maxDamage and minDamage, passing the struck object as the exception.
      drelDealDamage(shooter, hit, amount, row->damageType | DAMAGE_AREA, -1);
      if (sniper) drelDealDamage(shooter, hit, 1, row->damageType | DAMAGE_AREA | DAMAGE_SNIPER, -1);
    }
    drelDealDamageAreaExcept(gob, row->blastRadius, byPlayMode(b, row->maxDamage), byPlayMode(b, row->minDamage),
                             row->damageType | DAMAGE_AREA, hit);
  }
  // When the player's shot hits an object with an impact style, that object's health bar is shown.
  if (isPlayer(shooter) && impactStyle(hit) != 0) drelShowHealthBar(hit);
  if (!animates) endings(gob);
}

void explode(KLGOB* gob, const klContact* contact) {
  drelBulletData* b = dataOf(gob);
  if (!b) return;
  // Once inactive, the shot is skipped by think's timers and by onCollision; it also loses
  // gravity, kept input and its rigid body.
  b->active = 0;
  if (klPhysics* p = gob->physics) {
    p->gravityScale = 0;
    p->keepInput = 0;
    klGobPhysicsReset(p);
  }
  klGobRigidBodyFree(gob);
  // Without a contact, as when the fuse runs out, damage follows at once at the current position.
  if (!contact) {
    impact(gob);
    return;
  }
  setPositionAll(gob, contact->point);
  b->contact = *contact;
  // landPending makes the next think orient or snap the shot onto what it hit.
  b->landPending = 1;
  KLGOB* hit = objectAt(contact->gob);
  // Against static world with a landing animation ACTION05, impact waits for that animation's
  // loop.
  if (hit && klGobIsStaticWorld(hit) && klAnimExists(gob, ANIM_ACTION05))
    klAnimPlay(gob, ANIM_ACTION05, ANIMFLAG_NOTRANS);
  else
    impact(gob);
}

void bounce(KLGOB* gob, drelBulletData* b, const klContact* contact) {
  const fvector& n = contact->normal;
  KLGOB* target = objectAt(b->target);
  bool steered = false;
  // A zizzy shot with a target is sent straight at it in the horizontal plane at class speed
  // instead of reflecting.
  if (has(b, DREL_BULLETF_REFLECT) && drelGetGobType(gob) == OBJ_ZIZZYSHOT1 && target && gob->physics) {
    fvector dir = minus(target->position, gob->position);
    dir.z = 0;
    if (VectorLength(&dir) > kTiny) {
      VectorNormalize(&dir);
      fvector v = times(dir, b->classRow->speed);
      gob->physics->inputVelocity = v;
      faceAlong(gob, v);
      steered = true;
    }
  }
  if (has(b, DREL_BULLETF_REFLECT) && !steered && gob->physics) {
    fvector v = gob->physics->inputVelocity;
    // Mirror reflection v - 2(v·n)n: v (3, 0, -4) off floor normal (0, 0, 1) becomes (3, 0, 4).
    v = minus(v, times(n, 2 * VectorDot(&v, &n)));
    gob->physics->inputVelocity = v;
    faceAlong(gob, v);
  }
  if (has(b, DREL_BULLETF_ALIGN)) placeOnSurface(gob, b, n);
  // The bounce sound plays at volume 20 when the shot has one.
  if (b->bounceSound && b->bounceSound->instance) {
    ztSndSetVolume(b->bounceSound->instance, 20);
    klGobGSPlay(b->bounceSound, 0, 1, 0, 0);
  }
}

// -- the class operations -------------------------------------------------------------

void blackHolePull(KLGOB* gob, drelBulletData* b) {
  KLGOB* player = drelGetPlayerGob();
  // The pull hurts only while the inner blower exists and is enabled; the player within 20 takes
  // 500 black-hole damage, and the hole then enters stasis.
  if (!player || !drelBlowerIsEnabled(objectAt(b->innerBlower))) return;
  if (!(Distance(&player->position, &gob->position) < kBlackHoleReach)) return;
  drelDealDamage(gob, player, kBlackHoleDamage, DAMAGE_BLACKHOLE, -1);
  klGobEnterStasis(gob);
}

void home(KLGOB* gob, drelBulletData* b, float dt) {
  KLGOB* target = objectAt(b->target);
  // A seeking shot without a target looks each frame for one within a 90° cone up to 100 ahead.
  if (!target && has(b, DREL_BULLETF_SEEK)) {
    target = drelFindSeekTarget(gob, &gob->orientation, kSeekCone, kSeekRange);
    b->target = target ? klGobGetHandle(target) : KLGOB_NONE;
  }
  if (!target) return;
  fvector eye;
  drelEyePoint(target, &eye);
  fvector u = minus(eye, gob->position), f = forwardOf(gob->orientation);
  const float d = VectorLength(&u);
  // Flat homing turns only about the vertical, so both vectors lose their height.
  if (has(b, DREL_BULLETF_FLATHOMING)) {
    u.z = f.z = 0;
    VectorNormalize(&f);
  }
  // A target too far to measure gives no turn.
  if (VectorIsFinite(&u) && VectorLength(&u) > kTiny && VectorLength(&f) > kTiny) {
    VectorNormalize(&u);
    const float c = VectorDot(&u, &f);
    fvector axis = f;
    VectorCross(&axis, &u);
    // A target exactly behind leaves f × u empty, so the turn uses the shot's Z axis instead.
    if (c < 0 && VectorLength(&axis) < kTiny) QuatZDir(&axis, &gob->orientation);   // right behind
    quaternion turn;
    const float step = dt * b->classRow->turnRate;
    // While the angle to the target exceeds this frame's turn (dt × turnRate), the shot turns by
    // that step; otherwise it turns the rest of the way with the half-angle form used by turnOnto.
    if (c <= cosf(step)) {
      QuatFromAxisAngle(&turn, &axis, step);
    } else {
      float s = sqrtf(2 * (c + 1));
      turn = {sqrtf((c + 1) / 2), axis.x / s, axis.y / s, axis.z / s};
    }
    QuatMul(&gob->orientation, &turn);
    QuatNormalize(&gob->orientation);
    // A seeking shot drops a target that is behind it and searches again on the next frame.
    if (has(b, DREL_BULLETF_SEEK) && c < 0) b->target = KLGOB_NONE;
  }
  // Within 20 the speed is scaled by (0.5d + 10) × 0.05: half speed at d 0, 0.75 at 10 and full at
  // 20.
  const float speed = d >= kHomingFullSpeed ? b->classRow->speed : b->classRow->speed * (0.5f * d + 10) * 0.05f;
  if (gob->physics) gob->physics->inputVelocity = times(forwardOf(gob->orientation), speed);
}

void think(KLGOB* gob) {
  drelBulletData* b = dataOf(gob);
  if (!b) return;
  const float dt = ztGetDeltaT();
  if (b->landPending) {
    // Snap rows take the position and facing of the player or of a physics object they landed on;
    // the others lie on the contact surface, and UPRIGHT rows do so even with no object hit.
    KLGOB* on = objectAt(b->contact.gob);
    if (on && ((has(b, DREL_BULLETF_SNAPPLAYER) && isPlayer(on)) || (has(b, DREL_BULLETF_SNAPPHYSICS) && on->physics))) {
      gob->position = on->position;
      gob->orientation = on->orientation;
    } else if (on || has(b, DREL_BULLETF_UPRIGHT)) {
      placeOnSurface(gob, b, b->contact.normal);
    }
    b->landPending = 0;
  }
  // The black hole's pull runs before the active check, so it works whether or not the shot is
  // active.
  if (drelGetGobType(gob) == 422) blackHolePull(gob, b);
  if (!b->active) return;
  // A negative lifetime never runs out; running out ends the shot with no impact or damage.
  if (b->classRow->lifetime >= 0) {
    b->lifetimeLeft -= dt;
    if (b->lifetimeLeft <= 0) {
      b->active = 0;
      endings(gob);
      return;
    }
  }
  // The fuse burns only once the bounce limit is reached, and at its end the shot explodes where
  // it is unless NOFUSE; with limit 3 and fuse 2 it burns for 2 s after the third bounce.
  if (!has(b, DREL_BULLETF_NOCOUNT) && b->bounces >= b->classRow->bounceLimit) {
    b->fuseLeft -= dt;
    if (b->fuseLeft < 0 && !has(b, DREL_BULLETF_NOFUSE)) {
      explode(gob, nullptr);
      return;
    }
  }
  if (has(b, DREL_BULLETF_HOMING)) home(gob, b, dt);
  // Rigid rows turn a tenth of the way toward their momentum each frame, so the shot faces along
  // its flight.
  if (has(b, DREL_BULLETF_RIGID) && gob->rigidBody) {
    const fvector& p = gob->rigidBody->state.P;
    if (VectorLength(&p) > kTiny) {
      quaternion along;
      QuatFromDir(&along, &p);
      QuatSlerp(&gob->orientation, &along, 0.1f);
    }
  }
}

void onCollision(KLGOB* gob, KLGOB* other, klContact* contact) {
  drelBulletData* b = dataOf(gob);
  // Collisions are ignored while inactive and with the shot itself, the shooter or model-less
  // objects; when a slot is given, a non-solid slot of the other object is ignored too.
  if (!b || !b->active || !other || other == gob || klGobGetHandle(other) == b->shooter || !other->model) return;
  if (contact->slot != -1 && !klGobGMIsSolid(other, contact->slot)) return;
  const bool world = klGobIsStaticWorld(other) != 0;
  if (world && has(b, DREL_BULLETF_PASSWORLD)) return;
  // An object flagged explode-on-contact sets off a counted shot at once, unless the row forbids
  // it or, for PHYSICSONLY rows, the object has no physics.
  if (!has(b, DREL_BULLETF_NOOBJECTEXPLODE) && !has(b, DREL_BULLETF_NOCOUNT) && drelGobHasRecord(other) &&
      (other->record->flags & DREL_GOBF_EXPLODEONCONTACT) && (!has(b, DREL_BULLETF_PHYSICSONLY) || other->physics)) {
    explode(gob, contact);
    return;
  }
  // Each pass through a non-world object uses up one pierce and does not count as a bounce.
  if (b->pierceLeft > 0 && !world) {
    b->pierceLeft--;
    bounce(gob, b, contact);
    return;
  }
  if (!has(b, DREL_BULLETF_NOCOUNT)) {
    b->bounces++;
    // Reaching the limit explodes the shot here only when no fuse time remains; otherwise think's
    // fuse finishes it.
    if (b->bounces >= b->classRow->bounceLimit && !(b->fuseLeft > 0)) {
      explode(gob, contact);
      return;
    }
  }
  bounce(gob, b, contact);
}

void onAnimLoop(KLGOB* gob, int animation, klAnimState*) {
  if (!dataOf(gob)) return;
  // ACTION00 to ACTION04 are the hit animations played by impact, so their loop ends the shot;
  // ACTION05 is the landing animation played by explode and leads to impact.
  if (animation >= ANIM_ACTION00 && animation <= ANIM_ACTION04) endings(gob);
  else if (animation == ANIM_ACTION05) impact(gob);
}

void onDamage(KLGOB* gob, KLGOB* attacker, int, int, int) {
  drelBulletData* b = dataOf(gob);
  if (!b || !has(b, DREL_BULLETF_RIGID) || !gob->rigidBody || !attacker) return;
  fvector dir = minus(gob->position, attacker->position);
  if (VectorLength(&dir) < kTiny) return;
  VectorNormalize(&dir);
  const fvector centre = {0, 0, 0};
  // A hit on a rigid shot knocks it with impulse 10 at its centre, away from the attacker.
  klGobApplyImpulse(gob, &centre, &dir, 10);
}

KLGOB* makeBlower(KLGOB* hole, const char* name, float radius, float length, float strength) {
  fvector at;
  quaternion facing;
  // The blower sits 40 below the hole's blowerpos slot, is made as type 502 (the push-out set-up)
  // from radius, length, strength and a fourth parameter, and starts disabled.
  klGobGMGetSlotWorld(hole, klGobGMGetSltIndexByName(hole, "blowerpos"), &at, &facing);
  at.z -= 40;
  uint32_t params[4] = {drelParamFromFloat(radius), drelParamFromFloat(length), drelParamFromFloat(strength),
                        drelParamFromFloat(1.0f)};
  KLGOB* blower = drelCreateObject(name, 502, drelGetScene(), hole, -1, &at, &facing, nullptr, params);
  drelBlowerDisable(blower);
  return blower;
}

// The black hole's last key: everything near it with a record goes, but the
// player and bosses; the black hole goes with the rest. A deletion only
// marks the object until the frame's flush, so the key's caller may go on
// with it.
void blackHolePurge(KLGOB* hole) {
  KLSCENE* scene = drelGetScene();
  if (!scene) return;
  // Handles are gathered first and resolved again before each deletion, so an object that an
  // earlier OnDie already removed is skipped; at most KLGOB_MAX_HANDLES are taken.
  static klGobHandle doomed[KLGOB_MAX_HANDLES];
  int n = 0;
  for (int i = 0; i < scene->physicsList.count && n < KLGOB_MAX_HANDLES; i++) {
    KLGOB* g = klGobFromHandle((klGobHandle)scene->physicsList.items[i]);
    if (!drelGobHasRecord(g) || isPlayer(g) || (g->record->flags & DREL_GOBF_BOSS)) continue;
    if (Distance(&g->position, &hole->position) < kBlackHoleReach) doomed[n++] = klGobGetHandle(g);
  }
  for (int i = 0; i < n; i++) {
    KLGOB* g = klGobFromHandle(doomed[i]);
    if (!g || (g->flags & KLGOB_DELETED)) continue;
    klGobDelete(g);
    if (drelGobHasRecord(g)) drelGobFireOnDie(g);
  }
}

void blackHoleKey(KLGOB* gob, drelBulletData* b) {
  // Three stages on successive USER1 keys. First, with no blowers yet: flash, slow time to 0.15,
  // make the hole resist blowers and create two disabled pulling blowers, an inner one (radius 40,
  // strength -30) and an outer one (radius 200, strength -5).
  if (b->innerBlower == KLGOB_NONE && b->outerBlower == KLGOB_NONE) {
    drelFlashScreen(1, 1, 1, 1);
    drelDilateSetFactor(0.15f, 1.0f, 1);
    drelGobSetResistBlower(gob, 1);
    KLGOB* inner = makeBlower(gob, "innerblower", 40, 80, -30);
    KLGOB* outer = makeBlower(gob, "outerblower", 200, 400, -5);
    if (!(b = dataOf(gob))) return;
    b->innerBlower = inner ? klGobGetHandle(inner) : KLGOB_NONE2;
    b->outerBlower = outer ? klGobGetHandle(outer) : KLGOB_NONE2;
  } else if (drelGetDilateFactor() != 1.0f) {
    klSceneShake(drelGetScene(), 0.01f, 5, 10, "rumble2");
    drelDilateSetFactor(1.0f, 3.3f, 0);
    drelBlowerEnable(objectAt(b->innerBlower));
    drelBlowerEnable(objectAt(b->outerBlower));
  } else {
    drelFlashScreen(1, 1, 1, 1);
    for (klGobHandle h : {b->innerBlower, b->outerBlower})
      if (KLGOB* blower = objectAt(h)) klGobDelete(blower);
    blackHolePurge(gob);
  }
}

void onCustomKey(KLGOB* gob, int, int value) {
  drelBulletData* b = dataOf(gob);
  // Only the USER1 key does anything; a toast also drops an OBJ_TOASTITEM at its place under its
  // parent.
  if (!b || value != CUSTKEY_USER1) return;
  if (drelGetGobType(gob) == 422) {
    blackHoleKey(gob, b);
  } else if (drelGetGobType(gob) == OBJ_TOAST) {
    drelCreateObject("talbotisadork", OBJ_TOASTITEM, drelGetScene(), objectAt(gob->parent), -1, &gob->position,
                     &gob->orientation, nullptr, nullptr);
  }
}

// -- the instant save ---------------------------------------------------------------

// The block in the stream's order; the bounce sound's index follows it.
constexpr klSaveField kBulletSaved[] = {
    KL_SAVE_WORD(drelBulletData, active),       KL_SAVE_WORD(drelBulletData, bounces),
    KL_SAVE_WORD(drelBulletData, pierceLeft),   KL_SAVE_WORD(drelBulletData, lifetimeLeft),
    KL_SAVE_WORD(drelBulletData, fuseLeft),     KL_SAVE_WORD(drelBulletData, shooter),
    KL_SAVE_WORD(drelBulletData, target),       KL_SAVE_WORD(drelBulletData, innerBlower),
    KL_SAVE_WORD(drelBulletData, outerBlower),  KL_SAVE_RECORD_OF(drelBulletData, contact, klContactSaved),
    KL_SAVE_WORD(drelBulletData, landPending),  KL_SAVE_END};

void saveState(KLGOB* gob, klSaveStream* s) {
  // A non-bullet writes a zeroed block with an initialised contact, keeping the stream's size.
  drelBulletData zero = {};
  klContactInit(&zero.contact);
  const drelBulletData* b = dataOf(gob);
  if (!b) b = &zero;
  klSaveWriteFields(s, b, kBulletSaved);
  // The bounce sound is saved as its index among the object's sounds, or -1 for none.
  klSaveWriteU32(s, (uint32_t)(b->bounceSound ? klGobGSGetIndex(gob, b->bounceSound) : -1));
}

void loadState(KLGOB* gob, klSaveStream* s) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  auto* b = static_cast<drelBulletData*>(ZT_ALLOC(sizeof(drelBulletData), "drelBulletData"));
  if (!b) return;
  memset(b, 0, sizeof *b);
  // The class row is not saved; it is found again from the record's type before the fields are
  // read.
  b->classRow = drelBulletClassFind(r->type);
  klSaveReadFields(s, b, kBulletSaved);
  int32_t sound = -1;
  klSaveReadI32(s, &sound);
  b->bounceSound = sound >= 0 ? klGobGSGetByIndex(gob, sound) : nullptr;
  if (r->classData) ZT_FREE(r->classData);
  r->classData = b;
}

// -- the factory's rows ---------------------------------------------------------------

KLGOB* shooterOf(KLGOB* gob) { return objectAt(drelParamHandle(gob, 0)); }

void setupOnly(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelBulletCreate(gob, drelGetGobType(gob)); }

// Fires along the facing of the shooter named by parameter 0, or along its own facing when there
// is none, at the AI target; passing an orientation means the shot is not aimed at that target.
void setupAlongShooter(KLGOB* gob, KLSCENE*, KLGOB*, const char*) {
  drelBulletCreate(gob, drelGetGobType(gob));
  KLGOB* shooter = shooterOf(gob);
  quaternion facing = shooter ? shooter->orientation : gob->orientation;
  drelShootBullet(gob, shooter, drelGetAITargetGob(), &facing);
}

void setupAlongOwn(KLGOB* gob, KLSCENE*, KLGOB*, const char*) {
  drelBulletCreate(gob, drelGetGobType(gob));
  quaternion facing = gob->orientation;
  drelShootBullet(gob, shooterOf(gob), drelGetAITargetGob(), &facing);
}

// No orientation is passed, so drelShootBullet aims with lead and spread at the AI target, or at
// the player when there is none.
void setupAimed(KLGOB* gob, KLSCENE*, KLGOB*, const char*) {
  drelBulletCreate(gob, drelGetGobType(gob));
  KLGOB* target = drelGetAITargetGob();
  if (!target) target = drelGetPlayerGob();
  drelShootBullet(gob, shooterOf(gob), target, nullptr);
}

// A shot whose ray to the player's eye is blocked is deleted before it becomes a bullet; otherwise
// it is its own shooter.
void setupAtPlayerUnlessBlocked(KLGOB* gob, KLSCENE*, KLGOB*, const char*) {
  KLGOB* player = drelGetPlayerGob();
  if (player) {
    fvector eye;
    drelEyePoint(player, &eye);
    if (drelAIRayBlocked(gob, &eye)) {
      klGobDelete(gob);
      return;
    }
  }
  drelBulletCreate(gob, drelGetGobType(gob));
  drelShootBullet(gob, gob, player, nullptr);
}

// Target selection: c the candidate's cosine against the forward axis,
// false when it has no direction.
typedef bool (*ConeCosine)(const fvector& dir, const quaternion& facing, float* c);

// Works in the facing's local frame with height dropped, so only the horizontal angle off local Y
// counts: local (0, 5, 3) gives c 1.
bool aimCosine(const fvector& dir, const quaternion& facing, float* c) {
  quaternion inverse = facing;
  QuatInverse(&inverse);
  fvector local = dir;
  QuatRotateVector(&local, &inverse);
  local.z = 0;
  if (VectorLength(&local) < kTiny) return false;
  VectorNormalize(&local);
  *c = local.y;
  return true;
}

// The full 3D cosine between the direction and the forward (Y) axis.
bool seekCosine(const fvector& dir, const quaternion& facing, float* c) {
  if (VectorLength(&dir) < kTiny) return false;
  fvector u = dir, f = forwardOf(facing);
  VectorNormalize(&u);
  *c = VectorDot(&u, &f);
  return true;
}

KLGOB* findTarget(KLGOB* shooter, const quaternion* facing, float cone, float range, uint32_t wanted,
                  ConeCosine cosine) {
  KLSCENE* scene = drelGetScene();
  if (!scene || !shooter || !facing) return nullptr;
  fvector from;
  drelEyePoint(shooter, &from);
  // cone is the full angle; a candidate must lie within half of it on either side.
  const float minCos = cosf(cone / 2);
  float best = range;
  KLGOB* found = nullptr;
  for (int i = 0; i < scene->modelList.count; i++) {
    KLGOB* g = klGobFromHandle((klGobHandle)scene->modelList.items[i]);
    if (!drelGobHasRecord(g) || g == shooter || !(g->record->flags & wanted)) continue;
    fvector to;
    drelEyePoint(g, &to);
    fvector dir = minus(to, from);
    const float d = VectorLength(&dir);
    float c;
    if (!(d < range) || !cosine(dir, *facing, &c) || !(c > minCos)) continue;
    // Lower scores win, and range is the first bound: dead ahead at 40 scores 0.05 × 40 = 2, while
    // c 0.8 at 10 scores 2.5, so the better-aligned far target is chosen.
    const float score = (1.05f - c) * d;
    if (!(score < best)) continue;
    // The line-of-sight ray is cast only for a candidate that would win, and it ignores the
    // candidate itself.
    if (klRayCast(scene, &from, &to, 0, nullptr, g, nullptr, klRaySolidFilter)) continue;
    best = score;
    found = g;
  }
  return found;
}

void playRicochet(KLGOB* effect, KLGOB* hit) {
  // No new ricochet starts while any of ACTION00 to ACTION05 is playing.
  for (int a = ANIM_ACTION00; a <= ANIM_ACTION05; a++)
    if (klAnimIsPlaying(effect, a)) return;
  for (int i = 0; i < klGobGetChildCount(effect); i++)
    if (KLGOB* child = klGobGetChild(effect, i)) setPositionAll(child, effect->position);
  // A random pick within the pair for the hit's style: style 0 gives ACTION00 or 01, style 1 gives
  // 02 or 03, and style 2 gives 04 or 05.
  int anim = (ztRand(ZT_HERE) >= 0.5 ? ANIM_ACTION01 : ANIM_ACTION00) + 2 * impactStyle(hit);
  klAnimPlay(effect, anim, ANIMFLAG_NOTRANS);
}

}  // namespace

const drelBulletClass* drelBulletClassFind(int type) {
  const drelBulletClass* row = drelBulletClassTable;
  while (row->type != 0 && row->type != type) row++;
  return row;
}

int drelBulletClassHasRigidBody(int type) {
  return (drelBulletClassFind(type)->flags & DREL_BULLETF_RIGID) != 0;
}

void drelBulletSurfaceOrientation(const fvector* normal, quaternion* out) {
  static const fvector x = {1, 0, 0}, y = {0, 1, 0};
  fvector n = *normal;
  if (VectorLength(&n) < kTiny) n = {0, 0, 1};
  VectorNormalize(&n);
  quaternion q;
  // A quarter turn back about X, combined with turning Y onto the normal; a zero normal counts as
  // straight up, and X serves as the axis when the normal points against Y.
  QuatFromAxisAngle(&q, &x, -kPi / 2);
  quaternion onto = turnOnto(y, n, x);
  *out = *QuatMul(&q, &onto);
}

void drelBulletCreate(KLGOB* gob, int type) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  const drelBulletClass* row = drelBulletClassFind(type);
  // A shot attached to a slot starts at that slot's place on the parent.
  if (gob->flags & KLGOB_ONSLOT) {
    if (KLGOB* parent = objectAt(gob->parent)) klGobGMGetSlotWorld(parent, gob->parentSlot, &gob->position, &gob->orientation);
  }
  gob->preMovePosition = gob->position;
  drelFactoryGiveModel(gob, row->model);

  if (!gob->physics) gob->physics = klGobPhysicsCreate();
  if (klPhysics* p = gob->physics) {
    const uint32_t f = row->flags;
    // A row without a radius has no cylinder; its rigid body sweeps as a point.
    const float size = row->radius > 0 ? 2 * row->radius : -1;
    p->keepInput = 1;
    p->gravityScale = row->gravityScale;
    if (f & DREL_BULLETF_PASSWORLD) {
      p->worldMode = 1;
      p->stepUp = 0;
    } else {
      p->worldMode = 6;
    }
    if (f & DREL_BULLETF_CYLINDER) {
      p->objectMode = 1;
      p->cylHeight = p->cylDiameter = size;
    } else {
      p->objectMode = (f & DREL_BULLETF_SNIPER) ? 2 : 3;
      p->cylHeight = p->cylDiameter = -1;
    }
    // Rigid rows override the world mode and size, and get zeroed inertia, a body placed at the
    // object, and the row's restitution, friction and speed limit.
    if (f & DREL_BULLETF_RIGID) {
      p->worldMode = size > 0 ? 5 : 7;
      p->cylHeight = p->cylDiameter = size;
      if (!gob->rigidBody) gob->rigidBody = klGobRigidBodyCreate();
      if (klRigidBody* body = gob->rigidBody) {
        body->restitution = row->restitution;
        body->friction = row->friction;
        body->linearLimit = row->maxSpeed;
        memset(&body->inverseBodyInertia, 0, sizeof body->inverseBodyInertia);
        memset(&body->inverseWorldInertia, 0, sizeof body->inverseWorldInertia);
        body->state.position = gob->position;
        body->state.orientation = gob->orientation;
      }
      if (f & DREL_BULLETF_RIGIDCYLINDER) {
        p->worldMode = 2;
        p->sweepShape = 2;
        p->fromBottom = 0;
        p->stepUp = 0;
        p->slide = 0;
      }
    }
  }

  drelGobSetClass(gob, GOBCLASS_BULLET);
  drelGobSetDamageFilter(gob, row->damageFilter);
  auto* b = static_cast<drelBulletData*>(ZT_ALLOC(sizeof(drelBulletData), "drelBulletData"));
  if (!b) return;
  memset(b, 0, sizeof *b);
  b->classRow = row;
  // The counters start from the row's pierces, lifetime and fuse, and every handle starts empty.
  b->pierceLeft = row->pierceCount;
  b->lifetimeLeft = row->lifetime;
  b->fuseLeft = row->fuse;
  b->shooter = b->target = b->innerBlower = b->outerBlower = KLGOB_NONE;
  klContactInit(&b->contact);
  if (r->classData) ZT_FREE(r->classData);
  r->classData = b;
  if (row->flags & DREL_BULLETF_RESISTBLOWER) drelGobSetResistBlower(gob, 1);
  if (row->bounceSound[0]) {
    b->bounceSound = klGobAddSound(gob, row->bounceSound, 1);
    // The bounce sound gets minimum distance 5 and maximum distance 100.
    if (b->bounceSound && b->bounceSound->instance) {
      ztSndSetMinDistance(b->bounceSound->instance, 5);
      ztSndSetMaxDistance(b->bounceSound->instance, 100);
    }
  }
}

void drelShootBullet(KLGOB* gob, KLGOB* shooter, KLGOB* target, const quaternion* orientation) {
  drelBulletData* b = dataOf(gob);
  if (!b) return;
  b->active = 1;
  b->target = target ? klGobGetHandle(target) : KLGOB_NONE;
  b->shooter = shooter ? klGobGetHandle(shooter) : KLGOB_NONE;
  // The shooter is added to the physics ignore list; onCollision also skips it.
  if (shooter && gob->physics) klListAppend(&gob->physics->ignored, (klListItem)b->shooter, ZT_HERE);
  // The method may delete either object; what it leaves is looked up again.
  quaternion given = orientation ? *orientation : quaternion{1, 0, 0, 0};
  callMethod(shooter, DREL_EV_OnSpawn, -1, gob);
  if (!(b = dataOf(gob))) return;
  target = objectAt(b->target);
  shooter = objectAt(b->shooter);
  if (klAnimExists(gob, ANIM_SHOOT)) klAnimPlay(gob, ANIM_SHOOT, ANIMFLAG_NOTRANS);

  const drelBulletClass* row = b->classRow;
  quaternion q;
  if (!target) {
    // Without a target the shot takes the given orientation, else the shooter's, else its own,
    // rotated by spread about X.
    q = orientation ? given : shooter ? shooter->orientation : gob->orientation;
    if (row->spread > 0) {
      static const fvector x = {1, 0, 0};
      quaternion pitch;
      QuatFromAxisAngle(&pitch, &x, row->spread);
      q = *QuatMul(&pitch, &q);
    }
  } else if (orientation) {
    q = given;
  } else {
    const float d = Distance(&gob->position, &target->position);
    fvector aim;
    drelEyePoint(target, &aim);
    // Lead: the aim point moves by the target's velocity times (reach / speed) × lead, with reach
    // capped at 50 unless FARLEAD; d 30, speed 60, lead 1 and velocity (10, 0, 0) move it 5 along
    // X. Vertical velocity is dropped unless the target is Kurt under his chute.
    if (row->lead > 0 && row->speed > 0) {
      float reach = d;
      if (!(row->flags & DREL_BULLETF_FARLEAD) && reach > kLeadCap) reach = kLeadCap;
      fvector v = target->physics ? target->physics->measuredVelocity : fvector{0, 0, 0};
      if (!isKurtWithChute(target)) v.z = 0;
      VectorAdd(&aim, VectorMul(&v, reach / row->speed * row->lead));
    }
    const float rx = (float)ztRand(ZT_HERE), ry = (float)ztRand(ZT_HERE);
    // Random scatter of up to ±0.5 × spread × d / 100 on each horizontal axis: spread 2 at d 30
    // gives up to ±0.3.
    aim.x += (rx - 0.5f) * row->spread * d * 0.01f;
    aim.y += (ry - 0.5f) * row->spread * d * 0.01f;
    fvector dir = minus(aim, gob->position);
    q = gob->orientation;
    // A target too far to measure (its spread leaves the float range) gives
    // no aim: the shot keeps its own facing.
    if (VectorIsFinite(&dir) && VectorLength(&dir) > kTiny) QuatFromDir(&q, &dir);
  }
  gob->orientation = q;
  // Flight starts along the chosen facing at the row's speed.
  setVelocity(gob, times(forwardOf(q), row->speed));
}

void drelShootBulletLua(KLGOB* gob, KLGOB* shooter, KLGOB* target, float x, float y, float z) {
  fvector dir = {x, y, z};
  // A direction of no length is no direction: the shot is not fired at all
  // rather than along some other way.
  if (!VectorToUnit(&dir)) {
    kluConsolePrint("drelShootBulletLua refused: the direction has no length");
    return;
  }
  quaternion q;
  QuatFromDir(&q, &dir);
  drelShootBullet(gob, shooter, target, &q);
}

void drelBulletVanish(KLGOB* gob) {
  drelBulletData* b = dataOf(gob);
  if (!b) return;
  b->active = 0;
  // Ends the shot without an impact or damage.
  endings(gob);
}

int drelBulletHasContact(KLGOB* gob) {
  const drelBulletData* b = dataOf(gob);
  // True only while the stored contact's object still resolves.
  return b && objectAt(b->contact.gob) ? 1 : 0;
}

KLGOB* drelFindAimTarget(KLGOB* shooter, const quaternion* orientation, float cone, float range) {
  return findTarget(shooter, orientation, cone, range, DREL_GOBF_TARGETABLE, aimCosine);
}

KLGOB* drelFindSeekTarget(KLGOB* shooter, const quaternion* orientation, float cone, float range) {
  // A candidate with either flag counts.
  return findTarget(shooter, orientation, cone, range, DREL_GOBF_TARGETABLE | DREL_GOBF_SEEKABLE, seekCosine);
}

void drelBulletPlaceRicochet(KLGOB* effect, const fvector* point, const fvector* normal, KLGOB* hit) {
  if (!effect || !point || !normal) return;
  // Placed 0.1 off the surface along the normal.
  fvector at = times(*normal, 0.1f);
  setPositionAll(effect, *VectorAdd(&at, point));
  drelBulletSurfaceOrientation(normal, &effect->orientation);
  playRicochet(effect, hit);
}

void drelBulletPlaceRicochetOnGob(KLGOB* effect, KLGOB* hit, const quaternion* orientation) {
  if (!effect || !hit || !orientation) return;
  fvector eye;
  drelEyePoint(hit, &eye);
  // Placed at the hit object's eye point, facing along the shot's forward axis.
  setPositionAll(effect, eye);
  fvector f = forwardOf(*orientation);
  faceAlong(effect, f);
  playRicochet(effect, hit);
}

void drelBulletKindRegister(void) {
  const drelGobClass ops = {.think = think, .onCustomKey = onCustomKey, .onDamage = onDamage,
                            .onCollision = onCollision, .onAnimLoop = onAnimLoop, .saveState = saveState,
                            .loadState = loadState};
  drelKindsClass(GOBCLASS_BULLET, ops);
  drelKindsSetupRow(DREL_FACTORY_ROW_400, setupAlongShooter);
  drelKindsSetupRow(DREL_FACTORY_ROW_401, setupOnly);
  drelKindsSetupRow(DREL_FACTORY_ROW_432, setupAlongOwn);
  drelKindsSetupRow(DREL_FACTORY_ROW_403, setupAimed);
  drelKindsSetupRow(DREL_FACTORY_ROW_442, setupAtPlayerUnlessBlocked);
}
