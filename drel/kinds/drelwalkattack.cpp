/*
 * Runs the per-frame behaviour of walker gobs: one fighting state machine shared by the Doganboy
 * and grunt routines, plus separate routines for birdbrains, Samsmites, cone-head civilians and
 * Zizzies, and the player-steered fish. Each routine reads and writes the walker's data, switching
 * on speciesState and using shotCooldown as a per-state timer and speciesValue or speciesValues as
 * per-state counters. In the Fight routine, decide picks the next state from random draws against
 * the walker's attack profile, and each state hands control back through DREL_WS_DECIDE when it
 * ends. Animation keys reach onCustomKey and landed shots reach onShotLanded once
 * drelWalkAttackKindRegister installs them on the walker class.
 */
#include "drel/kinds/drelwalkattack.h"

#include <cmath>
#include <cstdint>

#include "drel/kinds/drelbullet.h"
#include "drel/dreldamage.h"
#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/dreloptions.h"
#include "drel/drelpause.h"
#include "drel/kinds/drelplayer.h"
#include "drel/drelsight.h"
#include "drel/kinds/drelwalker.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klcommand.h"
#include "kelm/klgobgm.h"
#include "kelm/klhooks.h"
#include "kelm/klmodel.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klray.h"
#include "kelm/klscene.h"
#include "kelm/klvec.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Angle tolerance in radians for facing(): the cosine of the yaw gap must beat cos(0.17), so a
// walker within about 9.7 degrees either side counts as facing.
constexpr float kFacing = 0.17f;
// A walker moving less than 0.02 on every axis since the last check counts as still; after 3 such
// counted frames in a row stuck() trips.
constexpr float kStuckMove = 0.02f;
constexpr int kStuckFrames = 3;
// Lead scale: the target's velocity is multiplied by distance times 0.025, so at distance 40 the
// aim point is one full velocity ahead.
constexpr float kLeadFactor = 0.025f;
// clearShot refuses targets more than 60 degrees above or below the eye line.
constexpr float kMaxPitch = kPi / 3;
constexpr float kRecentHurt = 0.5f;
constexpr int kDamageFilter = DAMAGE_GOODGUY | DAMAGE_SNIPER;
constexpr int kBadGuyKnockdown = DAMAGE_BADGUY | DAMAGE_KNOCKDOWN;   // 1026

// Every random draw in this file comes through here.
float rand01() { return (float)ztRand(ZT_HERE); }

float yawOf(const KLGOB* gob) { return QuatYaw(&gob->orientation); }
void setYaw(KLGOB* gob, float heading) { drelGobSetOrientation(gob, heading, 0, 0); }
// Within kFacing of the heading, either way round.
bool facing(const KLGOB* gob, float heading) { return std::cos(yawOf(gob) - heading) > std::cos(kFacing); }
bool hasAnim(KLGOB* gob, int id) { return gob->model && klAnimExists(gob, id); }
bool isJumper(const drelWalkerData* w) { return (w->typeRow->flags & DREL_WALKERF_JUMPER) != 0; }
bool isGrunt(int type) { return type == OBJ_GRUNT || type == OBJ_INVISOGRUNT; }
bool onGround(const KLGOB* gob) { return gob->physics && gob->physics->wallSlide; }

// A limp threshold of 0 or less turns limping off; with threshold 5 a walker limps from 5 hit
// points down.
bool limping(const KLGOB* gob, const drelWalkerData* w) {
  return w->typeRow->limpThreshold > 0 && gob->record->hitPoints <= w->typeRow->limpThreshold;
}

float planarDistance(const fvector& a, const fvector& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// A disabled pen never counts as left; this measures in 3D, unlike the planar pen distance in the
// birdbrain routine.
bool outsidePen(const KLGOB* gob, const drelWalkerData* w) {
  return w->penEnabled && Distance(&gob->position, &w->penCentre) > w->penRadius;
}

// The walker when a routine may act now: ready and on ground or flying.
drelWalkerData* actor(KLGOB* gob) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  return w && drelWalkerIsReady(gob) ? w : nullptr;
}

// A shot or strike that keeps the walker busy until its end; a model
// without the animation leaves it ready, so the routine decides again.
bool playAction(KLGOB* gob, drelWalkerData* w, int id) {
  // Clearing ready is what keeps the walker busy, so actor() and hunter() return null until the
  // animation's end makes it ready again.
  if (!w->ready || !hasAnim(gob, id)) return false;
  w->ready = 0;
  klAnimPlay(gob, id, ANIMFLAG_INTERRUPT);
  return true;
}

// Faces the target, ahead of it by its carried velocity when leading.
bool faceTarget(KLGOB* gob, drelWalkerData* w, KLGOB* target, bool lead) {
  fvector at = target->position;
  if (lead && target->physics) {
    fvector ahead = target->physics->carriedVelocity;
    // Example: target 20 away moving (10,0,0) gives 10 x 20 x 0.025 = 5, so the aim point is 5
    // ahead of it. desiredHeading is set even when not yet facing, so turning goes on next frame.
    VectorMul(&ahead, Distance(&gob->position, &target->position) * kLeadFactor);
    VectorAdd(&ahead, &at);
    // A target too far to measure is faced where it is.
    if (VectorIsFinite(&ahead)) at = ahead;
  }
  w->desiredHeading = HeadingTo(&gob->position, &at);
  return facing(gob, w->desiredHeading);
}

// Needs sight, no other walker in the line, and a pitch under kMaxPitch; a target 10 up and 10
// across has atan2 of pi/4, so the shot is clear.
bool clearShot(KLGOB* gob, KLGOB* target) {
  if (!drelWalkerCanSeeGob(gob, target) || drelAIWalkerInLine(gob, target)) return false;
  fvector a, b;
  drelEyePoint(gob, &a);
  drelEyePoint(target, &b);
  return std::atan2(std::fabs(b.z - a.z), planarDistance(a, b)) < kMaxPitch;
}

// Counts frames in which a walker that means to move stays put; true on
// the frame that trips the check (the last position is kept then).
bool stuck(KLGOB* gob, drelWalkerData* w, bool counted) {
  const fvector& p = gob->position;
  const fvector& q = w->lastPosition;
  const bool still = std::fabs(p.x - q.x) < kStuckMove && std::fabs(p.y - q.y) < kStuckMove &&
                     std::fabs(p.z - q.z) < kStuckMove;
  // An uncounted frame, or a walker that means to stand, breaks the streak; lastPosition is
  // refreshed on every call so each frame is compared only with the one before.
  if (counted && (w->moveMode != 0 || w->strafe != 0) && still) {
    if (++w->speciesCounter >= kStuckFrames) {
      w->speciesCounter = 0;
      return true;
    }
  } else {
    w->speciesCounter = 0;
  }
  w->lastPosition = gob->position;
  return false;
}

// A point of the pen: rand x radius from the centre along a random angle.
fvector penPoint(const drelWalkerData* w) {
  const float r = rand01() * w->penRadius;
  // The angle is measured from +y, since sin goes to x and cos to y.
  const float a = rand01() * 2 * kPi - kPi;
  fvector at = w->penCentre;
  at.x += std::sin(a) * r;
  at.y += std::cos(a) * r;
  return at;
}

void stop(KLGOB* gob) { drelWalkerStop(gob); }

// KLGOB_NONE maps to no gob without asking the scene.
KLGOB* live(klGobHandle h) { return h == KLGOB_NONE ? nullptr : klGobFromHandle(h); }

// The walker when a routine that hunts target may act now; a walker
// without a target is stopped.
drelWalkerData* hunter(KLGOB* gob, KLGOB* target) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w) return nullptr;
  if (!target) {
    stop(gob);
    return nullptr;
  }
  return drelWalkerIsReady(gob) ? w : nullptr;
}

// -- the combat routine -------------------------------------------------------------

struct Fight {
  KLGOB* gob;
  drelWalkerData* w;
  const drelAttackProfile* p;
  KLGOB* target;
  float d;
  int type;

  void state(int s) { w->speciesState = s; }
  // speciesValue holds the shots left in the volley, counted down by attackStep.
  void attack() {
    state(DREL_WS_ATTACK);
    w->speciesValue = (float)p->volley;
  }
  void flee() {
    state(DREL_WS_FLEE);
    // A draw of 0.5 gives a flee timer of 3.5.
    w->shotCooldown = rand01() * 3 + 2;
  }
  void approach() {
    state(DREL_WS_APPROACH);
    w->shotCooldown = 3.0f;
  }
  void act(int animation) {
    state(DREL_WS_ACT);
    // The animation id is kept as a float and played by the DREL_WS_ACT case once the walker faces
    // its target.
    w->speciesValues[0] = (float)animation;
  }
  void taunt() {
    // A draw of 0.5 gives trunc(-1.995) = -1, so 112 + 1 = 113 is stored.
    if (isGrunt(type)) act(112 - (int)std::trunc(rand01() * -3.99f));
    else act(rand01() < 0.5f && hasAnim(gob, ANIM_TAUNT1) ? ANIM_TAUNT1 : ANIM_TAUNT0);
  }
  bool panics() {
    // The random draw is only made when health and recent hurt both pass, so the number of draws
    // per call varies.
    return drelGobGetHealth(gob) < p->panicHealth && w->timeSinceHurt < kRecentHurt && rand01() < p->panicChance &&
           hasAnim(gob, ANIM_SCARED);
  }
  bool lead() const { return p->leadAim != 0; }
  bool back() {
    // Control returns to decide on the next update, or the same update when called before the
    // switch.
    state(DREL_WS_DECIDE);
    return true;
  }
  void decide();
  void circle();
  void attackStep();
  void leap();
  void feign();
  void wait();
};

void Fight::decide() {
  // Movement and strafe are cleared first so a chosen state starts from a standing walker, and any
  // state left unchosen stays DREL_WS_DECIDE and decides again next update.
  w->moveMode = 0;
  w->strafe = 0;
  w->rePlanTime = 0;
  state(DREL_WS_DECIDE);
  // Turret walkers never return to the pen, leap, circle or back off; they only panic, attack or
  // taunt.
  if (!w->turret && outsidePen(gob, w)) {
    state(DREL_WS_RETURN);
    w->shotCooldown = 3.0f;
  } else if (!w->turret && !limping(gob, w)) {
    // Parameter 1 is the leap chance for jumpers, tested only within leapDistance.
    if (isJumper(w) && rand01() < drelParamFloat(gob, 1) && d < p->leapDistance) {
      state(DREL_WS_LEAP);
    } else if (panics()) {
      if (type == OBJ_CONEHEAD && rand01() < 0.5f) flee();
      else act(ANIM_SCARED);
    } else if (!(d < p->farDistance)) {
      if (rand01() < p->manoeuvreChance) approach();
    } else if (!(d < p->nearDistance)) {
      // Each comparison makes its own draw; a higher manoeuvreChance makes attacks rarer, and an
      // invisible grunt always attacks in this band.
      if (rand01() > p->manoeuvreChance || type == OBJ_INVISOGRUNT) {
        attack();
      } else if (rand01() < p->tauntChance) {
        taunt();
      } else if (!(rand01() < p->circleChance)) {
        approach();
      } else {
        state(DREL_WS_CIRCLE);
        // Two sideways steps, each checked when the one-unit timer runs out.
        w->speciesValue = 2;
        w->shotCooldown = 1.0f;
        w->strafe = rand01() <= 0.5f ? 1 : -1;
      }
    } else if (rand01() > p->manoeuvreChance || type == OBJ_INVISOGRUNT) {
      attack();
    } else if (rand01() <= p->panicChance) {
      flee();
    } else {
      state(DREL_WS_BACKOFF);
      w->shotCooldown = 3.0f;
    }
  } else if (!w->turret) {
    // A limping walker either flees or attacks.
    if (rand01() <= p->manoeuvreChance) flee();
    else attack();
  } else if (panics()) {
    act(ANIM_SCARED);
  } else if (!(rand01() < p->tauntChance)) {
    attack();
  } else {
    taunt();
  }
}

// The walker keeps facing the target each frame; on each timer expiry it probes the strafing side,
// spending a step when clear. With speciesValue 2 this gives two clear probes, and the third
// expiry, or any blocked probe, returns to decide.
void Fight::circle() {
  faceTarget(gob, w, target, lead());
  if (outsidePen(gob, w)) {
    back();
    return;
  }
  if (w->shotCooldown > 0) return;
  const float side = yawOf(gob) - (float)w->strafe * kPi / 2;
  if (w->speciesValue > 0 && !drelWalkerProbeAhead(gob, side, w->typeRow->probeDistance, 1, nullptr)) {
    w->speciesValue -= 1;
  } else {
    back();
  }
  w->shotCooldown = 1.0f;
}

// Faces the target every frame but acts only when the timer has run out. A cone-head hurt within
// kRecentHurt gives up; others need a clear shot, and a Bif without one keeps a single shot and
// turns its heading an eighth of a turn toward side.
void Fight::attackStep() {
  const bool aimed = faceTarget(gob, w, target, lead());
  if (w->shotCooldown > 0) return;
  if (type == OBJ_CONEHEAD) {
    if (w->timeSinceHurt <= kRecentHurt) {
      back();
      return;
    }
  } else if (!clearShot(gob, target)) {
    if (type == OBJ_BIF) {
      w->speciesValue = 1;
      w->desiredHeading += w->side * kPi / 4;
    } else {
      back();
    }
    return;
  }
  if (!aimed) return;
  const float range = w->typeRow->attackRange;
  // Melee is chosen within attackRange, and always for an invisible grunt; the volley ends after
  // one strike.
  if ((range > 0 && d <= range) || type == OBJ_INVISOGRUNT) {
    playAction(gob, w, ANIM_MELEE);
    back();
    return;
  }
  // The grenade is thrown only on the last shot of a volley, between 25 and 45 away, on a draw
  // under 0.7, and never while limping.
  if (type == OBJ_DOGANBOY && d >= 25 && d <= 45 && rand01() < 0.7f && w->speciesValue == 1 && !limping(gob, w)) {
    drelWalkerThrowObject(gob, OBJ_DOGANBOYGRENADE);
    back();
    return;
  }
  playAction(gob, w, limping(gob, w) ? ANIM_ACTION02 : ANIM_SHOOT);
  // The shot is counted even when playAction had nothing to play.
  w->speciesValue -= 1;
  if (!(w->speciesValue > 0)) back();
  w->shotCooldown = p->shotInterval;
  // A Bif switches its sidestep direction on a draw under 0.2.
  if (type == OBJ_BIF && rand01() < 0.2f) w->side = -w->side;
}

// Waits until facing the target without lead, then lands past it by (draw + 1) x 0.5 x
// leapDistance; a draw of 0.5 with leapDistance 10 lands 7.5 beyond.
void Fight::leap() {
  if (!faceTarget(gob, w, target, false)) return;
  fvector dir = {target->position.x - gob->position.x, target->position.y - gob->position.y, 0};
  const float len = std::hypot(dir.x, dir.y);
  if (len > 0) VectorMul(&dir, 1 / len);
  fvector at = target->position;
  VectorMul(&dir, (rand01() + 1) * 0.5f * p->leapDistance);
  VectorAdd(&at, &dir);
  // Deciding is set before the pen test so a landing outside the pen drops the leap and decides
  // again.
  back();
  if (w->penEnabled && Distance(&at, &w->penCentre) > w->penRadius) return;
  // Example: landing 20 away gives apex 15; a positive parameter 2 of 8 caps it at 8.
  float apex = 0.75f * Distance(&gob->position, &at);
  const float cap = drelParamFloat(gob, 2);
  if (cap > 0 && apex > cap) apex = cap;
  w->moveTarget = at;
  drelWalkerJumpTo(gob, apex);
}

// Holds still for the timer set when drelGruntOnDamage knocked it down, then restores full health,
// the damage filter, hit checks and targeting.
void Fight::feign() {
  stop(gob);
  if (w->shotCooldown > 0) return;
  back();
  gob->record->hitPoints = gob->record->maximumHitPoints;
  gob->record->damageFilter = kDamageFilter;
  drelWalkerSetActorHitCheck(gob, 1);
  drelGobSetTargetable(gob, 1);
  // With a get-up animation the walker stays busy until it ends; without one it is ready at once.
  if (hasAnim(gob, ANIM_GETUP)) {
    klAnimPlay(gob, ANIM_GETUP, ANIMFLAG_INTERRUPT);
  } else {
    w->ready = 1;
    w->turningEnabled = 1;
  }
}

// The initial state, and state 3 when no rule chose another.
void Fight::wait() {
  // An unalerted walker checks for sight only once per one-unit timer; once alerted, or already
  // alerted, it plays ANIM_ALERT through the act state.
  if (!w->alerted) {
    if (w->shotCooldown > 0) return;
    if (!drelWalkerCanSeeGob(gob, target)) {
      w->shotCooldown = 1.0f;
      return;
    }
    drelWalkerAlert(gob, 1);
  }
  act(ANIM_ALERT);
}

// Fails only without walker data; p and target may still be null, and each caller checks them.
bool fightOf(KLGOB* gob, Fight* f) {
  f->gob = gob;
  f->w = drelWalkerDataOf(gob);
  if (!f->w) return false;
  f->p = drelWalkerAttackProfile(gob);
  f->target = drelGetAITargetGob();
  f->type = gob->record->type;
  f->d = f->target ? Distance(&gob->position, &f->target->position) : 0;
  return true;
}

// -- the attack keys ------------------------------------------------------------------

void onCustomKey(KLGOB* gob, int, int key) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w) return;
  const int type = gob->record->type;
  KLGOB* target = drelGetAITargetGob();
  if (key == 2) {
    // Key 2 is the melee strike: cone damage over attackRange with kPi/4 as its angle, with
    // knockdown.
    drelDealDamageCone(gob, w->typeRow->attackRange, kPi / 4, w->typeRow->attackDamage, kBadGuyKnockdown);
  } else if (key == CUSTKEY_THROW) {
    KLGOB* held = live(w->heldObject);
    // The handle is cleared before the check so a held object that no longer exists leaves nothing
    // held.
    w->heldObject = KLGOB_NONE;
    if (!held) return;
    // The object is detached into the scene before being fired as a bullet.
    klGobAttach(drelGetScene(), nullptr, held, -1);
    drelShootBullet(held, gob, nullptr, nullptr);
  } else if (key == CUSTKEY_USER1 && target) {
    if (type == OBJ_CONEHEAD) {
      // The cone-head hits for 1 or 2 on a coin flip, only within 38.
      if (Distance(&gob->position, &target->position) < 38.0f)
        drelDealDamage(gob, target, rand01() > 0.5f ? 1 : 2, DAMAGE_BADGUY, -1);
    } else if (type == OBJ_DOGANBOY && clearShot(gob, target)) {
      // The Doganboy shot goes off at the slot named DBOY1SHOTBOOM, only with a clear shot.
      drelHookAnimKey(gob, klGobGMGetSltIndexByName(gob, "DBOY1SHOTBOOM"), OBJ_DOGANBOYSHOT);
    }
  } else if (key == CUSTKEY_SHOOT && target && type == OBJ_GRUNT) {
    // A grunt's shot lands 1 damage when the target is in line of sight within kPi/4 and 50.
    if (drelAILineOfSight(gob, target, kPi / 4, 50.0f)) drelDealDamage(gob, target, 1, DAMAGE_BADGUY, -1);
  }
}

void onShotLanded(KLGOB* shooter) {
  if (!drelWalkerDataOf(shooter)) return;
  // A walker celebrates a landed shot on a draw over 0.5.
  if (rand01() > 0.5f) drelWalkerPlayAnim(shooter, ANIM_VICTORY);
}

// -- the Samsmites and the civilians ---------------------------------------------------

void seek(KLGOB* gob, drelWalkerData* w, KLGOB* target) {
  const float dt = ztGetDeltaT();
  if (w->rePlanTime > 0) {
    if (drelWalkerProbeAhead(gob, yawOf(gob), 3.0f, 0, nullptr)) {
      w->desiredHeading += w->side * kPi / 2;
    } else {
      w->moveMode = 1;
      w->rePlanTime -= dt;
    }
    return;
  }
  const bool inPen = !outsidePen(target, w);
  // Charges only when within 18, the ray is unblocked, the target is at most 0.5 higher, inside
  // the pen, and in front.
  if (Distance(&gob->position, &target->position) < 18.0f && !drelAIRayBlocked(gob, &target->position) &&
      target->position.z - gob->position.z < 0.5f && inPen && drelAIFacingDot(gob, target) > 0) {
    w->moveMode = 2;
    w->desiredHeading = HeadingTo(&gob->position, &target->position);
    setYaw(gob, w->desiredHeading);
    w->speciesState = DREL_WS_CHARGE;
    return;
  }
  // Otherwise a new plan of draw + 0.3, e.g. 0.8 for a draw of 0.5.
  w->rePlanTime = rand01() + 0.3f;
  w->moveMode = 1;
  // A target outside the pen is not followed; the walker roams to a random pen point instead.
  if (!inPen) {
    const fvector at = penPoint(w);
    w->desiredHeading = HeadingTo(&gob->position, &at);
  } else {
    // The heading is jittered by (draw - 0.5) x pi/2, so a draw of 0.9 turns it 0.2 pi off the
    // target.
    w->desiredHeading = HeadingTo(&gob->position, &target->position) + (rand01() - 0.5f) * kPi / 2;
  }
}

void turnRound(KLGOB* gob, drelWalkerData* w) {
  w->desiredHeading = yawOf(gob) + kPi;
  setYaw(gob, w->desiredHeading);
}

void charge(KLGOB* gob, drelWalkerData* w, KLGOB* target) {
  // The pen edge is pulled in by 2 so a charge stops short of leaving the pen.
  const bool outside = w->penEnabled && Distance(&gob->position, &w->penCentre) > w->penRadius - 2.0f;
  const float d = Distance(&gob->position, &target->position);
  if (d >= 2.0f) {
    // Keeps running while 4 ahead is clear, the target is within 36, and the walker is inside the
    // margin.
    if (!drelWalkerProbeAhead(gob, yawOf(gob), 4.0f, 0, nullptr) && d <= 36.0f && !outside) {
      w->moveMode = 2;
      return;
    }
    stop(gob);
    // A walker at the pen edge is not turned round, so it does not face out of the pen.
    if (!outside) turnRound(gob, w);
    w->speciesState = DREL_WS_SEEK;
  } else if (gob->record->type == OBJ_FLAMINGSAMSMITE) {
    // A flaming Samsmite burns the area for 7 and turns away to charge again; any other Samsmite
    // blows up for 15 and dies.
    stop(gob);
    turnRound(gob, w);
    w->speciesState = DREL_WS_SEEK;
    drelDealDamageArea(gob, 5.0f, 7, 0, kBadGuyKnockdown);
  } else {
    drelDealDamageArea(gob, 5.0f, 15, 0, kBadGuyKnockdown);
    // The damage can change the gob, so its walker data is looked up again before dying.
    if (drelWalkerDataOf(gob)) drelWalkerDie(gob);
  }
}

void cower(drelWalkerData* w) {
  w->speciesState = DREL_WS_COWER;
  w->shotCooldown = 2.0f;
  // speciesValues[0] picks the burning or the scared animation for the cower state.
  w->speciesValues[0] = rand01() <= 0.5f ? 1.0f : 0.0f;
}

void idle(drelWalkerData* w) {
  w->speciesState = DREL_WS_IDLE;
  w->shotCooldown = rand01() * 5 + 1;
}

bool nearCivilian(KLGOB* gob, KLGOB* target) {
  return target && Distance(&gob->position, &target->position) < 20.0f;
}

void civilianDecide(KLGOB* gob, drelWalkerData* w, KLGOB* target) {
  const float r = rand01();
  stop(gob);
  // One draw serves all tests: near a non-doc target with r 0.3 the walker cowers; not near, r 0.3
  // makes it stroll and r 0.6 idles.
  if (nearCivilian(gob, target) && drelGetGobType(target) != OBJ_DOC && r > 0.2f) {
    cower(w);
  } else if (r >= 0.5f) {
    idle(w);
  } else {
    const fvector at = penPoint(w);
    if (drelAIRayBlocked(gob, &at)) {
      idle(w);
    } else {
      w->moveTarget = at;
      w->speciesState = DREL_WS_STROLL;
      w->shotCooldown = 20.0f;
    }
  }
}

// -- the fish -------------------------------------------------------------------------

void setParam(KLGOB* gob, int i, float v) { gob->record->parameters[i] = drelParamFromFloat(v); }

// Creates physics when missing and gives up if that fails; gravity is off so the fish keeps its
// height, and the two fish differ only in fromBottom.
void fishPhysics(KLGOB* gob, bool fromBottom) {
  if (!gob->physics) gob->physics = klGobPhysicsCreate();
  klPhysics* p = gob->physics;
  if (!p) return;
  p->worldMode = 2;
  p->cylHeight = 1.0f;
  p->cylDiameter = 1.0f;
  p->sweepShape = 2;
  p->fromBottom = fromBottom ? 1 : 0;
  p->objectMode = 1;
  p->gravityScale = 0;
}

// Replaces the input velocity each call rather than adding to it, along the orientation's Y
// direction.
void swimForward(KLGOB* gob, float speed) {
  if (!gob->physics) return;
  fvector ahead;
  QuatYDir(&ahead, &gob->orientation);
  VectorMul(&ahead, speed);
  gob->physics->inputVelocity = ahead;
}

void swim(KLGOB* gob, int animation, float speed) {
  if (gob->model) klAnimPlay(gob, animation, 0);
  swimForward(gob, speed);
}

// Factory setup hooks; scene, parent and name are not used.
void setupSuperFish(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelSuperFishCreate(gob); }
void setupDoganfish(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelDoganfishCreate(gob); }

}  // namespace

// A row out of range yields null, and the Fight routines then do nothing.
const drelAttackProfile* drelWalkerAttackProfile(KLGOB* gob) {
  const drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w) return nullptr;
  const int row = w->typeRow->attackProfile;
  return row >= 0 && row < DREL_ATTACK_PROFILES ? &drelAttackProfiles[row] : nullptr;
}

// Starts a throw only for a ready walker holding no live object; the thrown object is created at
// the hand slot named by handSlot, or at the walker itself when that name is empty or not found.
// The CUSTKEY_THROW key later releases it.
void drelWalkerThrowObject(KLGOB* gob, int type) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w || !w->ready || live(w->heldObject)) return;
  // Without the throw animation its key never comes: nothing is taken.
  if (!hasAnim(gob, ANIM_THROW)) return;
  const int slot = w->typeRow->handSlot[0] ? klGobGMGetSltIndexByName(gob, w->typeRow->handSlot) : -1;
  fvector at = gob->position;
  quaternion q = gob->orientation;
  if (slot >= 0) klGobGMGetSlotWorld(gob, slot, &at, &q);
  KLGOB* held = drelCreateObject(nullptr, type, drelGetScene(), gob, slot, &at, &q, nullptr, nullptr);
  // The factory runs scripts: the walker must still be the one it was.
  if (!held || drelWalkerDataOf(gob) != w) return;
  if (held->model) klAnimPlay(held, ANIM_HELD, ANIMFLAG_NOTRANS);
  klAnimPlay(gob, ANIM_THROW, ANIMFLAG_INTERRUPT);
  w->ready = 0;
  w->heldObject = klGobGetHandle(held);
}

// Runs decide against a given target, replacing the AI target and its distance.
void drelDoganboyDecide(KLGOB* gob, KLGOB* target) {
  Fight f;
  if (!target || !fightOf(gob, &f) || !f.p) return;
  f.target = target;
  f.d = Distance(&gob->position, &target->position);
  f.decide();
}

// Per-frame Fight routine; always returns 0. Without target or profile the walker stops and
// decides again after 0.3.
int drelDoganboyAttack(KLGOB* gob) {
  Fight f;
  if (!fightOf(gob, &f)) return 0;
  drelWalkerData* w = f.w;
  if (!f.target || !f.p) {
    stop(gob);
    w->speciesState = DREL_WS_DECIDE;
    w->shotCooldown = 0.3f;
    return 0;
  }
  // A busy walker, unless feigning, only keeps turning toward the target during an attack volley,
  // except the Ultra-Doganboy.
  if (w->speciesState != DREL_WS_FEIGN && !drelWalkerIsReady(gob)) {
    if (w->speciesState == DREL_WS_ATTACK && f.type != OBJ_ULTRADOGANBOY) faceTarget(gob, w, f.target, f.lead());
    return 0;
  }
  if (stuck(gob, w, true)) w->speciesState = DREL_WS_DECIDE;
  // Deciding in the same update lets the chosen state act at once below.
  if (w->speciesState == DREL_WS_DECIDE) f.decide();
  const drelAttackProfile* p = f.p;
  switch (w->speciesState) {
    case DREL_WS_CIRCLE:
      f.circle();
      break;
    case DREL_WS_RETURN:
      if (!(w->shotCooldown > 0)) {
        f.back();
        break;
      }
      w->moveTarget = w->penCentre;
      drelWalkerMoveStep(gob, 1, 1, 0, 1, 4.0f);
      // With radius 20 the return ends within 10 of the centre, or when the timer runs out.
      if (Distance(&gob->position, &w->penCentre) <= w->penRadius * 0.5f) f.back();
      break;
    case DREL_WS_BACKOFF:
      if (!(w->shotCooldown > 0)) {
        f.back();
        break;
      }
      w->moveMode = 3;
      faceTarget(gob, w, f.target, false);
      // Backing off ends on leaving the pen, when the ground behind (yaw + pi) is blocked, or once
      // keepDistance is reached.
      if (outsidePen(gob, w) || drelWalkerProbeAhead(gob, yawOf(gob) + kPi, w->typeRow->probeDistance, 1, nullptr) ||
          f.d >= p->keepDistance)
        f.back();
      break;
    case DREL_WS_ATTACK:
      f.attackStep();
      break;
    case DREL_WS_APPROACH:
      if (w->shotCooldown > 0) {
        w->moveTarget = f.target->position;
        drelWalkerMoveStep(gob, 1, 0, p->approachWobble, 1, 4.0f);
      }
      // f.d is measured at the start of the update, before this move.
      if (!(w->shotCooldown > 0) || outsidePen(gob, w) || f.d < p->keepDistance) f.back();
      break;
    case DREL_WS_LEAP:
      f.leap();
      break;
    case DREL_WS_FEIGN:
      f.feign();
      break;
    case DREL_WS_ACT:
      if (faceTarget(gob, w, f.target, false)) {
        // The stored float id is turned back into an int before playing.
        drelWalkerPlayAnim(gob, ToIntSaturated(w->speciesValues[0]));
        f.back();
      }
      break;
    case DREL_WS_FLEE: {
      fvector away = {gob->position.x - f.target->position.x, gob->position.y - f.target->position.y, 0};
      const float len = std::hypot(away.x, away.y);
      // The flee point is 10 straight away in the plane; a walker on top of its target gets its
      // own position and stays put.
      if (len > 0) VectorMul(&away, 10 / len);
      w->moveTarget = gob->position;
      VectorAdd(&w->moveTarget, &away);
      drelWalkerMoveStep(gob, 1, 0, p->approachWobble, 1, 4.0f);
      if (outsidePen(gob, w) || f.d > 3 * p->keepDistance || !(w->shotCooldown > 0)) f.back();
      break;
    }
    default:
      // Covers the initial state and any state not handled above.
      f.wait();
      break;
  }
  return 0;
}

void drelGruntOnDamage(KLGOB* gob, KLGOB*, int amount, int damageType, const char* slot) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w || w->dead) return;
  const char* weak = w->typeRow->weakSpot;
  // A hit on the weak-spot slot, when that slot exists on the model, explodes the head whatever
  // the damage filter.
  if (slot && slot[0] && weak[0] && klNameEqual(slot, weak) && klGobGMGetSltIndexByName(gob, slot) >= 0) {
    drelWalkerHeadExplode(gob);
    w->timeSinceHurt = 0;
    w->speciesState = DREL_WS_DECIDE;
    return;
  }
  if (!drelIsDamageType(damageType, gob->record->damageFilter)) return;
  // When drelSubtractHitpoints returns true the walker feigns: untargetable, unhittable, filtering
  // all damage and busy for 6 until feign() gets it up.
  if (drelSubtractHitpoints(gob, amount)) {
    w->speciesState = DREL_WS_FEIGN;
    w->shotCooldown = 6.0f;
    w->ready = 0;
    w->turningEnabled = 0;
    w->pendingActionAnimation = -1;
    gob->record->hitPoints = 0;
    gob->record->damageFilter = 0;
    drelWalkerSetActorHitCheck(gob, 0);
    drelGobSetTargetable(gob, 0);
    if (hasAnim(gob, ANIM_KNOCKDOWN)) klAnimPlay(gob, ANIM_KNOCKDOWN, ANIMFLAG_INTERRUPT);
  } else if (onGround(gob) && hasAnim(gob, ANIM_DAMAGE0)) {
    w->ready = 0;
    klAnimPlay(gob, ANIM_DAMAGE0, ANIMFLAG_INTERRUPT);
  }
  w->timeSinceHurt = 0;
}

// Per-frame birdbrain routine. Being stuck while not attacking forces a one-shot attack; it never
// acts until it has seen the target once.
int drelBirdbrainAttack(KLGOB* gob) {
  KLGOB* target = drelGetAITargetGob();
  drelWalkerData* w = hunter(gob, target);
  if (!w) return 0;
  if (stuck(gob, w, w->speciesState != DREL_WS_ATTACK)) {
    w->speciesState = DREL_WS_ATTACK;
    w->speciesValue = 1;
  }
  const bool sight = drelWalkerCanSeeGob(gob, target);
  if (!w->alerted) {
    if (!sight) return 0;
    drelWalkerAlert(gob, 1);
  }
  const float d = Distance(&gob->position, &target->position);
  // Planar, so the flying walker's height does not count against the pen.
  const float h = planarDistance(gob->position, w->penCentre);
  const bool open = sight && !drelAIWalkerInLine(gob, target);
  const float vertical = w->typeRow->verticalSpeed;
  auto attackWith = [&](int shots) {
    w->speciesState = DREL_WS_ATTACK;
    w->speciesValue = (float)shots;
  };
  switch (w->speciesState) {
    case DREL_WS_RETURN:
      // Flies to the pen centre at its current height.
      w->moveTarget = {w->penCentre.x, w->penCentre.y, gob->position.z};
      drelWalkerMoveStep(gob, 1, 1, 0, 1, 4.0f);
      // Ends on coming within half the pen radius, the target within 15, or the timer out with an
      // open shot; the timer is zeroed so the first shot is immediate.
      if (h < w->penRadius * 0.5f || d < 15.0f || (!(w->shotCooldown > 0) && open)) {
        attackWith(3);
        w->shotCooldown = 0;
      }
      break;
    case DREL_WS_ATTACK: {
      stop(gob);
      const bool aimed = faceTarget(gob, w, target, false);
      // With no open shot or no shots left: outside the pen it returns; a draw of 0.4 or more
      // reloads 3 shots within 30 or else approaches; a lower draw picks a height.
      if (!open || !(w->speciesValue > 0)) {
        if (h > w->penRadius) {
          w->speciesState = DREL_WS_RETURN;
          w->shotCooldown = 3.0f;
        } else if (rand01() >= 0.4f) {
          if (d <= 30.0f) {
            w->speciesValue = 3;
          } else {
            if (rand01() < 0.3f) drelWalkerPlayAnim(gob, ANIM_TAUNT0);
            w->speciesState = DREL_WS_APPROACH;
            w->shotCooldown = 3.0f;
          }
        } else {
          const float top = drelParamFloat(gob, 1);
          float goal = target->position.z + 10.0f;
          // Example: target z 5, pen z 0, top 20 gives goal 15, kept unless the draw is under 0.5;
          // otherwise penCentre.z + draw x top.
          if (rand01() < 0.5f || goal < w->penCentre.z || goal > top) goal = w->penCentre.z + rand01() * top;
          // A goal beyond the float range is no height to fly to: it decides again.
          if (!AllFinite(&goal, 1)) break;
          w->speciesValues[1] = goal;
          w->speciesState = DREL_WS_HEIGHT;
        }
        break;
      }
      if (w->shotCooldown > 0 || !aimed) break;
      // At or beyond attackRange it shoots with a one-unit timer; closer it strikes with a
      // three-unit timer.
      if (d >= w->typeRow->attackRange) {
        playAction(gob, w, limping(gob, w) ? ANIM_ACTION02 : ANIM_SHOOT);
        w->shotCooldown = 1.0f;
      } else {
        playAction(gob, w, ANIM_MELEE);
        w->shotCooldown = 3.0f;
      }
      w->speciesValue -= 1;
      break;
    }
    case DREL_WS_APPROACH:
      w->moveTarget = target->position;
      drelWalkerMoveStep(gob, 1, 0, kPi / 6, 1, 4.0f);
      if (h > w->penRadius || d < 30.0f || (!(w->shotCooldown > 0) && open)) {
        attackWith(3);
        // The timer is capped at 1 so the first shot follows soon.
        if (w->shotCooldown > 1.0f) w->shotCooldown = 1.0f;
      }
      break;
    case DREL_WS_HEIGHT: {
      const float goal = w->speciesValues[1];
      float up = 0;
      // The band of 0.5 each way stops hunting: goal 15 at z 12 climbs at verticalSpeed, and
      // anywhere from 14.5 to 15.5 ends with a one-shot attack.
      if (gob->position.z > goal + 0.5f) up = -vertical;
      else if (gob->position.z < goal - 0.5f) up = vertical;
      // Levels out at the goal, where the climb or descent ends.
      if (gob->physics) gob->physics->inputVelocity.z = up;
      if (up == 0 || !gob->physics) attackWith(1);
      break;
    }
    default:
      // speciesValue is left as it was, so the attack ends at once if it holds no shots.
      w->speciesState = DREL_WS_ATTACK;
      break;
  }
  return 0;
}

int drelSamsmiteAttack(KLGOB* gob) {
  KLGOB* target = drelGetAITargetGob();
  drelWalkerData* w = hunter(gob, target);
  if (!w) return 0;
  // Any state other than charge or seek is turned into seek for the next update.
  if (w->speciesState == DREL_WS_CHARGE) charge(gob, w, target);
  else if (w->speciesState == DREL_WS_SEEK) seek(gob, w, target);
  else w->speciesState = DREL_WS_SEEK;
  return 0;
}

// Per-frame civilian routine; timeUp reads the timer set by the last decision.
int drelConeheadCivUpdate(KLGOB* gob) {
  drelWalkerData* w = actor(gob);
  if (!w) return 0;
  KLGOB* target = drelGetAITargetGob();
  const bool timeUp = !(w->shotCooldown > 0);
  switch (w->speciesState) {
    case DREL_WS_DECIDE:
      civilianDecide(gob, w, target);
      break;
    case DREL_WS_FLEE:
      // Flee and stroll redecide when the timer runs out or drelWalkerMoveStep returns non-zero.
      if (timeUp || drelWalkerMoveStep(gob, 1, 0, kPi / 2, 0, 4.0f)) civilianDecide(gob, w, target);
      break;
    case DREL_WS_COWER:
      drelWalkerPlayAnim(gob, w->speciesValues[0] != 0 ? ANIM_BURNING : ANIM_SCARED);
      stop(gob);
      if (timeUp) civilianDecide(gob, w, target);
      break;
    case DREL_WS_STROLL:
      if (timeUp || drelWalkerMoveStep(gob, 0, 0, kPi / 4, 0, 4.0f)) civilianDecide(gob, w, target);
      break;
    default:
      // Idle and any other state also redecide the moment a target comes near.
      if (timeUp || nearCivilian(gob, target)) civilianDecide(gob, w, target);
      break;
  }
  return 0;
}

void drelConeheadCivOnHear(KLGOB* gob, const char*, float, float, float) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w) return;
  // A sound makes an idle civilian cower and a strolling or cowering one flee to a pen point; a
  // blocked flee point is ignored.
  if (w->speciesState == DREL_WS_IDLE) {
    cower(w);
  } else if (w->speciesState == DREL_WS_STROLL || w->speciesState == DREL_WS_COWER) {
    const fvector at = penPoint(w);
    if (drelAIRayBlocked(gob, &at)) return;
    w->moveTarget = at;
    w->speciesState = DREL_WS_FLEE;
    w->shotCooldown = 20.0f;
  }
}

int drelConeheadLemming(KLGOB* gob) {
  drelWalkerData* w = actor(gob);
  if (!w) return 0;
  // The lemming stands until it faces its heading, then snaps to it and walks.
  if (!facing(gob, w->desiredHeading)) {
    w->moveMode = 0;
    return 0;
  }
  setYaw(gob, w->desiredHeading);
  w->moveMode = 1;
  if (onGround(gob) && drelWalkerProbeAhead(gob, w->desiredHeading, 3.0f, 0, nullptr)) {
    w->desiredHeading += kPi;
    // Keeps the heading below 2 pi: 5.0 + pi = 8.14 wraps to 1.86.
    if (w->desiredHeading > 2 * kPi) w->desiredHeading -= 2 * kPi;
  }
  return 0;
}

// Returns 1 when outside the pen or closer than close, else 0. A height of -1 keeps the target's
// own z.
int drelZizzyPersue(KLGOB* gob, KLGOB* target, float close, float wobble, int run, float height) {
  drelWalkerData* w = hunter(gob, target);
  if (!w) return 0;
  w->moveTarget = target->position;
  if (height != -1.0f) w->moveTarget.z = height;
  drelWalkerMoveStep(gob, run, 0, wobble, 1, 4.0f);
  if (outsidePen(gob, w)) return 1;
  return Distance(&gob->position, &target->position) < close ? 1 : 0;
}

// Unlike drelAddHitpoints this also heals a Zizzy at 0 hit points.
void drelZizzyAddHitpoints(KLGOB* gob, int amount) {
  if (!drelWalkerDataOf(gob)) return;
  drelGobRecord* r = gob->record;
  // Summed in 64 bits so the int addition cannot overflow, then capped at the maximum and clamped
  // to int16: 0 + 5 with maximum 10 gives 5.
  int64_t v = (int64_t)r->hitPoints + amount;
  if (v > r->maximumHitPoints) v = r->maximumHitPoints;
  r->hitPoints = (int16_t)(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

// Casts 500 along the ZIZZY_BEAM slot's Z direction, deals 10 knockdown damage to any gob hit, and
// moves the effect to the hit point facing along the surface normal.
void drelZizzyPlaceLaserEffect(KLGOB* gob, KLGOB* effect) {
  KLSCENE* scene = drelGetScene();
  if (!drelWalkerDataOf(gob) || !effect || !scene) return;
  const int slot = klGobGMGetSltIndexByName(gob, "ZIZZY_BEAM");
  if (slot < 0) return;
  // The handle is taken before the damage so the effect can be looked up again afterwards.
  const klGobHandle effectHandle = klGobGetHandle(effect);
  fvector from;
  quaternion q;
  klGobGMGetSlotWorld(gob, slot, &from, &q);
  fvector to;
  QuatZDir(&to, &q);
  VectorMul(&to, 500.0f);
  VectorAdd(&to, &from);
  klContact c;
  if (!klRayCast(scene, &from, &to, 1, &c, gob, nullptr, nullptr)) return;
  if (KLGOB* hit = live(c.gob)) drelDealDamage(gob, hit, 10, kBadGuyKnockdown, -1);
  // The damage may have run scripts that took the effect away.
  if (!(effect = live(effectHandle))) return;
  effect->position = c.point;
  QuatFromDir(&effect->orientation, &c.normal);
}

void drelZizzyFriendlyKnockDown(KLGOB* gob, KLGOB* other) {
  if (!drelWalkerDataOf(gob) || !drelGobHasRecord(other)) return;
  // Calls the other gob's class onDamage hook directly, when it has one, with zero damage and the
  // knockdown type.
  if (auto hurt = drelGobClassOf(other->record)->onDamage) hurt(other, gob, 0, DAMAGE_KNOCKDOWN, -1);
}

void drelZizzyAlignWhipShot(KLGOB* gob, KLGOB* shot) {
  if (!gob || !shot) return;
  drelGobAlignWith(shot, gob, 1);
  // Random roll of (draw - 0.5) x 0.3 pi about Z, so a draw of 0 rolls -0.15 pi.
  QuatRotateZ(&shot->orientation, (rand01() - 0.5f) * 0.3f * kPi);
}

void drelSuperFishCreate(KLGOB* gob) {
  if (!drelGobHasRecord(gob)) return;
  drelFactoryGiveModel(gob, "fishy");
  fishPhysics(gob, false);
}

void drelDoganfishCreate(KLGOB* gob) {
  if (!drelGobHasRecord(gob)) return;
  drelFactoryGiveModel(gob, "doganfishy");
  fishPhysics(gob, true);
}

// Player-steered swimming: mouse and turn commands change yaw, a burst parameter speeds the fish
// and blends in the run animation, and a phase parameter sways the camera.
void drelFishOnUpdate(KLGOB* gob) {
  if (!drelGobHasRecord(gob)) return;
  const float dt = ztGetDeltaT();
  float yaw = yawOf(gob) + klGetAxisValue(AXIS_MOUSELEFTRIGHT) * dt * 30;
  const float right = klGetCommandValue(COM_TURNRIGHT), left = klGetCommandValue(COM_TURNLEFT);
  const float turn = drelGetTurnFactor() * dt * 4.5f;
  if (right > 0) yaw -= right * turn;
  else if (left > 0) yaw += left * turn;
  yaw = std::fmod(yaw, 2 * kPi);
  // Keeps yaw within 0 to 2 pi after fmod, which can leave it negative.
  if (yaw < 0) yaw += 2 * kPi;

  float burst = drelParamFloat(gob, 1);
  if (burst > 0) {
    // A burst of 8 drains by 3 per unit of delta time, lasting 8/3 units; a new one starts only
    // once the last is spent.
    burst = std::fmax(burst - 3 * dt, 0.0f);
  } else if (klGetCommandValue(COM_INVCOMBINE) > 0 || klGetCommandValue(COM_JUMP) > 0 ||
             klGetCommandValue(COM_JUMP2) > 0) {
    burst = 8.0f;
  }
  setParam(gob, 1, burst);
  const float share = burst / 8;
  if (gob->model) {
    klAnimPlay(gob, ANIM_WALK, 0);
    if (burst > 0) {
      klAnimPlay(gob, ANIM_RUN, ANIMFLAG_NOTRANS | ANIMFLAG_OVERLAY);
      if (klAnimState* s = klGobGMFindAnim(gob, ANIM_RUN)) {
        s->weight = share;
        s->weightRate = 0;
      }
    } else {
      klAnimStop(gob, ANIM_RUN, 0);
    }
  }
  // 120 pi holds whole periods of both camera sways (18 of sin(0.3 phase), 36 of sin(0.6 phase)),
  // so wrapping there causes no jump.
  float phase = drelParamFloat(gob, 0) + kPi * dt;
  if (phase >= 120 * kPi) phase -= 120 * kPi;
  setParam(gob, 0, phase);

  float pitch = 0;
  KLGOB* cameraGob = drelGetCameraGob();
  if (klCamera* cam = cameraGob ? cameraGob->camera : nullptr) {
    drelPlayerLook(dt);
    // The pull rises from 0 to 1.5 as share reaches 0.9, then falls to 0 at a full burst; both
    // pieces give 1.5 at 0.9.
    const float pull = share <= 0.9f ? 1.5f * share / 0.9f : 15 * (1 - share);
    cam->distanceGoal = 2.5f + 0.2f * std::sin(0.3f * phase) + pull;
    cam->headingOffset = 0.2094f * std::sin(0.6f * phase);
    cam->smoothRate = 20.0f;
    pitch = cam->pitch;
  }
  QuatFromEuler(&gob->orientation, yaw, pitch, 0);
  // Speed runs from 9.5 at a fresh burst down to 1.5 cruising.
  swimForward(gob, burst + 1.5f);
  drelPlayerDistanceFade(gob);
}

// Returns 1 once within radius; 0 without a record or when the point name is null or unknown.
int drelDoganfishGotoPoint(KLGOB* gob, const char* point, float radius) {
  fvector at;
  if (!drelGobHasRecord(gob) || !point || !drelGetScriptPoint(&at, nullptr, point)) return 0;
  drelTurnToward(gob, HeadingTo(&gob->position, &at), 1.5f);
  swim(gob, ANIM_WALK, 3.0f);
  return Distance(&gob->position, &at) < radius ? 1 : 0;
}

int drelDoganfishFeedingFrenzy(KLGOB* gob) {
  KLGOB* player = drelGetPlayerGob();
  if (!drelGobHasRecord(gob) || !player) return 0;
  fvector dir = player->position;
  VectorSub(&dir, &gob->position);
  // Faces the player in 3D unless both are at the same point.
  if (VectorDot(&dir, &dir) > 0) QuatFromDir(&gob->orientation, &dir);
  swim(gob, ANIM_RUN, 8.0f);
  return Distance(&gob->position, &player->position) < 2.0f ? 1 : 0;
}

void drelRandomRotation(KLGOB* gob) {
  if (!gob) return;
  const float yaw = rand01() * 2 * kPi - kPi;
  const float pitch = rand01() * 2 * kPi - kPi;
  const float roll = rand01() * 2 * kPi - kPi;
  QuatFromEuler(&gob->orientation, yaw, pitch, roll);
}

// Copies the walker class, overrides its custom-key and shot-landed hooks, and stores it back; the
// two factory rows get the fish setup hooks.
void drelWalkAttackKindRegister(void) {
  drelGobClass ops = *drelGobClassAt(GOBCLASS_WALKER);
  ops.onCustomKey = onCustomKey;
  ops.onShotLanded = onShotLanded;
  drelKindsClass(GOBCLASS_WALKER, ops);
  drelKindsSetupRow(DREL_FACTORY_ROW_212, setupSuperFish);
  drelKindsSetupRow(DREL_FACTORY_ROW_218, setupDoganfish);
}
