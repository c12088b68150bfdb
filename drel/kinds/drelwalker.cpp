/*
 * Implements the walker class: it builds a walker from a row of the walker type table and, each
 * frame, turns the intents scripts set into motion and animation. All state lives in a
 * drelWalkerData block that replaces the gob record's class data. Scripts set moveMode, strafe,
 * desiredHeading and moveTarget through the intent calls, and drelWalkerAnimUpdate turns them into
 * ground contact, turning, velocity and animation. The ready flag gates movement: reactions,
 * actions, jumps, knockdowns and deaths clear it, and onAnimLoop sets it again when those
 * animations end. drelWalkerKindRegister connects the class hooks and factory rows; save and load
 * share one field order.
 */
#include "drel/kinds/drelwalker.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "drel/dreldamage.h"
#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/drelscript.h"
#include "drel/drelsight.h"
#include "kelm/klanim.h"
#include "kelm/klbump.h"
#include "kelm/klcamera.h"
#include "kelm/klcommand.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klray.h"
#include "kelm/klrigid.h"
#include "kelm/klsave.h"
#include "kelm/klscene.h"
#include "kelm/klvec.h"
#include "zent/ztmem.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kFacing = 0.17f;        // facing a heading: within this
constexpr float kTurnStop = 0.01f;      // turning stops below this error
constexpr float kTurnShown = 0.0005f;   // a smaller step shows no turn
// drelWalkerProbeAhead casts at most once per this many seconds; a call made sooner answers 0 (not
// blocked) without casting.
constexpr float kProbeInterval = 0.4f;
// A negative gap since the last probe has this added, so a global clock that wraps at this length
// still gives a small positive gap.
constexpr float kDayLength = 86400.0f;
// Alpha per second: a fade from 1 reaches 0 in about 3.3 s.
constexpr float kFadeRate = 0.3f;
// timeSinceHurt stops counting here; creation also starts it here, so a new walker does not flinch
// on its first frame.
constexpr float kHurtCap = 100.0f;
constexpr float kPenRadius = 25.0f;
// Seconds a tumble lasts after the last drelWalkerTumble call; kTumbleCylinder is the size the
// physics cylinder shrinks to meanwhile.
constexpr float kTumbleTime = 2.0f;
constexpr float kTumbleCylinder = 4.0f;
constexpr float kTumbleLift = 0.05f;
// Compared with the squared rigid-body speed, so bounces slower than 15 units per second make no
// sound.
constexpr float kBounceSpeed2 = 225.0f;
constexpr int kBounceVolume = 20;   // percent
constexpr float kHearRadius = 50.0f;
// A ray hit counts as ground only when its normal's z is above this, so a surface steeper than
// about 40 degrees is not ground.
constexpr float kGroundNormal = 0.76f;
// A player's jump lands 20 units ahead with an apex 10 units above the start.
constexpr float kPlayerJumpReach = 20.0f, kPlayerJumpApex = 10.0f;
constexpr int kChatAttached = 665;   // the side field once the chat model is on
constexpr int kChunkType = 900;   // the factory's debris chunk
constexpr int kDamageFilter = DAMAGE_GOODGUY | DAMAGE_SNIPER;

bool isFlyer(const drelWalkerData* w) { return (w->typeRow->flags & DREL_WALKERF_FLYER) != 0; }
bool isJumper(const drelWalkerData* w) { return (w->typeRow->flags & DREL_WALKERF_JUMPER) != 0; }
bool hasCylinder(const drelWalkerType* t) { return t->cylinderHeight > 0 && t->cylinderWidth > 0; }
bool isDogan(int type) { return type == OBJ_DOGANBOY; }
bool isDoganOrPoopsy(int type) { return type == OBJ_DOGANBOY || type == OBJ_POOPSY; }
bool isGrunt(int type) { return type == OBJ_GRUNT || type == OBJ_INVISOGRUNT; }

// ztRand's result as a float; callers treat it as lying from 0 to 1 and guard the case where it
// reaches 1.0.
float rand01() { return (float)ztRand(ZT_HERE); }

// Maps an angle into about -π..π; a non-finite angle becomes 0 so one bad heading does not spread.
// Example: 7.0 gives 7.0 - 6.283 = 0.717; -4.0 stays -4.0 after fmod, then adding 2π gives 2.283.
float wrap(float a) {
  if (!std::isfinite(a)) return 0;
  a = std::fmod(a, 2 * kPi);
  if (a > kPi) a -= 2 * kPi;
  if (a < -kPi) a += 2 * kPi;
  return a;
}

float yawOf(const KLGOB* gob) { return QuatYaw(&gob->orientation); }

// Replaces the whole orientation with a pure turn about z, so any pitch or roll is dropped.
void setYaw(KLGOB* gob, float heading) {
  const fvector up = {0, 0, 1};
  QuatFromAxisAngle(&gob->orientation, &up, heading);
}

bool hasAnim(KLGOB* gob, int id) { return gob->model && klAnimExists(gob, id); }

// Reads the named point into *at (a missing one leaves it); false when the
// point was refused for a number that is not finite: the call then acts on
// nothing.
bool pointInto(fvector* at, const char* point) {
  return !point || drelReadScriptPoint(at, nullptr, point) != DREL_POINT_REFUSED;
}

// A gob without a model plays nothing, so callers need not check for one.
void play(KLGOB* gob, int id, int flags = 0) {
  if (gob->model) klAnimPlay(gob, id, flags);
}

// Ignores height. Example: (0,0) to (3,4) is 5 at any z.
float planarDistance(const fvector& a, const fvector& b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The physics wallSlide field serves as the walker's on-ground flag; a gob without physics counts
// as airborne.
bool onGround(const KLGOB* gob) { return gob->physics && gob->physics->wallSlide; }

void setOnGround(KLGOB* gob, bool on) {
  if (gob->physics) gob->physics->wallSlide = on ? 1 : 0;
}

// A threshold of 0 turns limping off. Otherwise, with a threshold of 20, a walker limps from 20
// hit points down.
bool limping(KLGOB* gob, const drelWalkerData* w) {
  return w->typeRow->limpThreshold > 0 && gob->record->hitPoints <= w->typeRow->limpThreshold;
}

// The held object is deleted, not released. The handle is cleared even when the object is already
// gone.
void dropHeld(drelWalkerData* w) {
  if (w->heldObject != KLGOB_NONE)
    if (KLGOB* held = klGobFromHandle(w->heldObject)) klGobDelete(held);
  w->heldObject = KLGOB_NONE;
}

// idleState 0 makes chooseAnimation start the idle cycle from its first animation.
void becomeReady(drelWalkerData* w) {
  w->ready = 1;
  w->turningEnabled = 1;
  w->idleState = 0;
}

// Not ready while the animation runs; at once ready again when the model
// lacks it, so a walker never waits for an end that cannot come.
void playReaction(KLGOB* gob, drelWalkerData* w, int id, int flags = 0) {
  if (hasAnim(gob, id)) {
    w->ready = 0;
    play(gob, id, flags);
  }
}

void setCylinder(KLGOB* gob, float height, float width) {
  if (!gob->physics) return;
  gob->physics->cylHeight = height;
  gob->physics->cylDiameter = width;
}

// 1 when the shape the physics now holds fits at the position raised a
// little; the walker is moved there.
bool fitsRaised(KLGOB* gob) {
  // The query's start and end are the same point, so it tests overlap at the raised spot rather
  // than sweeping. With no scene it answers false and the walker stays put.
  KLSCENE* scene = drelGetScene();
  if (!scene) return false;
  fvector at = gob->position;
  at.z += kTumbleLift;
  klContact c;
  if (klCollisionQuerySolid(scene, KL_SHAPE_CYLINDER, &at, &at, &c, gob)) return false;
  gob->position = at;
  return true;
}

// Tries the row's full cylinder again. When that does not fit, the small cylinder returns and
// smallCylinder stays set, so tumbleStep retries on every later frame until it fits.
void restoreCylinder(KLGOB* gob, drelWalkerData* w) {
  const drelWalkerType* t = w->typeRow;
  setCylinder(gob, t->cylinderHeight, t->cylinderWidth);
  if (fitsRaised(gob)) {
    w->smallCylinder = 0;
  } else {
    setCylinder(gob, kTumbleCylinder, kTumbleCylinder);
  }
}

void beginFade(KLGOB* gob, drelWalkerData* w) {
  w->fading = 1;
  // An invisogrunt fades from its current transparency so it does not flash opaque; every other
  // walker starts from 1.
  w->alpha = gob->record->type == OBJ_INVISOGRUNT && gob->model ? gob->model->transparency : 1.0f;
}

// What the end of a death animation does, also run at once for a model
// that lacks the animation.
void deathAnimEnded(KLGOB* gob, drelWalkerData* w, bool headshot) {
  const uint32_t f = w->typeRow->flags;
  // The fade flag wins over the delete flag; a fading walker with the delete flag is deleted
  // later, by fade(), once alpha reaches 0.
  if ((!headshot && w->headExploded) || (f & DREL_WALKERF_FADES)) beginFade(gob, w);
  else if (f & DREL_WALKERF_DELETE) klGobDelete(gob);
}

// What every way of dying shares; false when the walker was dead already.
bool startDying(KLGOB* gob, drelWalkerData* w) {
  // Targetable, ready and turning are cleared even when the walker is already dead, so a repeated
  // death keeps it inert without running the rest again.
  drelGobSetTargetable(gob, 0);
  w->ready = 0;
  w->turningEnabled = 0;
  if (w->dead) return false;
  w->dead = 1;
  return true;
}

void finishDying(KLGOB* gob, drelWalkerData* w) {
  // Object collision goes off, the OnDie event fires, and any held object is deleted.
  if (gob->physics) gob->physics->objectMode = 0;
  drelGobFireOnDie(gob);
  dropHeld(w);
}

void callSetDefaultEvents(KLGOB* gob, int number) {
  // Calls the Lua global SetDefaultWalkerEvents(gob, number) when it is defined; when it is
  // missing, nothing runs.
  drelScript([&] {
    lua_Object f = lua_getglobal("SetDefaultWalkerEvents");
    if (!lua_isfunction(f)) return;
    drelPushGob(gob);
    lua_pushnumber(number);
    lua_callfunction(f);
  });
}

// Answers null when the gob has no record or the allocation fails, leaving any previous class data
// in place. Otherwise the old block is freed and a zeroed one replaces it.
drelWalkerData* allocData(KLGOB* gob) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return nullptr;
  auto* w = static_cast<drelWalkerData*>(ZT_ALLOC(sizeof(drelWalkerData), "drelWalkerData"));
  if (!w) return nullptr;
  memset(w, 0, sizeof *w);
  if (r->classData) ZT_FREE(r->classData);
  r->classData = w;
  return w;
}

// -- the per-frame update -------------------------------------------------------------

bool probeGroundRigid(KLGOB* gob, const drelWalkerType* t) {
  KLSCENE* scene = drelGetScene();
  if (!scene) return false;
  // The ray runs from 1 unit above the position to 0.3 below it, plus half the cylinder height.
  // Example: a cylinder of height 6 puts the end 3.3 below. Only the static world is hit.
  fvector from = gob->position, to = gob->position;
  from.z += 1.0f;
  to.z -= 0.3f;
  if (t->cylinderHeight > 0) to.z -= t->cylinderHeight * 0.5f;
  klContact c;
  if (!klRayCast(scene, &from, &to, 1, &c, gob, klGobIsStaticWorld, nullptr)) return false;
  return c.normal.z > kGroundNormal;
}

bool groundNow(KLGOB* gob, const drelWalkerData* w) {
  // Rows without the probe flag count as on ground every frame. Without a rigid body, the record's
  // ground contact decides; with one, the ray probe decides.
  if (!(w->typeRow->flags & DREL_WALKERF_PROBEGROUND)) return true;
  if (!gob->rigidBody) return gob->record->groundContact.gob != KLGOB_NONE;
  return probeGroundRigid(gob, w->typeRow);
}

void landing(KLGOB* gob, drelWalkerData* w, bool now) {
  const bool was = onGround(gob);
  setOnGround(gob, now);
  // LAND plays only for a jumper that was airborne and now touches down while standing still, not
  // strafing, ready and falling.
  if (!isJumper(w) || was || !now || w->moveMode != 0 || w->strafe != 0 || !w->ready) return;
  if (!(gob->physics && gob->physics->carriedVelocity.z < 0)) return;
  playReaction(gob, w, ANIM_LAND);
}

void tumbleStep(KLGOB* gob, drelWalkerData* w, float dt) {
  // While the timer runs, the cylinder shrinks once to the tumble size. If even that does not fit
  // raised, the full cylinder is kept and the shrink is tried again next frame.
  if (w->tumbleTime > 0) {
    w->tumbleTime = std::fmax(w->tumbleTime - dt, 0.0f);
    if (!w->smallCylinder) {
      setCylinder(gob, kTumbleCylinder, kTumbleCylinder);
      w->smallCylinder = 1;
      if (!fitsRaised(gob)) {
        setCylinder(gob, w->typeRow->cylinderHeight, w->typeRow->cylinderWidth);
        w->smallCylinder = 0;
      }
    }
    return;
  }
  // When the timer has run out, a doganboy still on a rigid body returns to character physics: it
  // is set upright, its root slot is released from the body and it plays its get-up.
  if (isDogan(gob->record->type) && gob->rigidBody) {
    klGobRigidBodyFree(gob);
    if (gob->physics) {
      klGobPhysicsReset(gob->physics);
      gob->physics->stepUp = 1;
      gob->physics->slide = 1;
    }
    QuatIdentity(&gob->orientation);
    QuatIdentity(&gob->prevOrientation);
    int slot = klGobGMGetSltIndexByName(gob, "doggnBoy_root");
    if (klSlotInstance* s = klGobGMGetSlot(gob, slot)) s->flags &= (uint16_t)~KL_SLOT_OVERRIDE;
    becomeReady(w);
    play(gob, ANIM_GETUP);
  }
  if (w->smallCylinder) restoreCylinder(gob, w);
}

// The applied step.
float turnStep(KLGOB* gob, drelWalkerData* w, float dt) {
  if (!w->turningEnabled) return 0;
  // Turning starts only when the error exceeds kFacing and then continues until it drops below
  // kTurnStop, so small drift never starts a turn. Example: error 0.5, turnRate 2, dt 0.1 gives a
  // limit of 0.2, so the step is 0.2.
  const float err = wrap(w->desiredHeading - yawOf(gob));
  if (std::fabs(err) < kTurnStop) {
    w->turningNow = 0;
    return 0;
  }
  if (!w->turningNow && !(std::fabs(err) > kFacing)) return 0;
  const float limit = dt * w->typeRow->turnRate;
  const float step = std::fmax(-limit, std::fmin(err, limit));
  QuatRotateZ(&gob->orientation, step);
  w->turningNow = 1;
  return step;
}

void chooseAnimation(KLGOB* gob, drelWalkerData* w, float step, float dt) {
  const drelWalkerType* t = w->typeRow;
  // Priority runs from moving, to strafing, to a visible turn, to a flinch, to idling. Modes
  // outside 1..3 fall through to the later cases.
  if (w->moveMode > 0 && w->moveMode < 4) {
    play(gob, drelWalkerMoveAnims[w->moveMode][limping(gob, w) ? 1 : 0]);
    w->idleState = 0;
  } else if (w->strafe != 0 && hasAnim(gob, ANIM_STRAFELEFT)) {
    play(gob, w->strafe < 0 ? ANIM_STRAFELEFT : ANIM_STRAFERIGHT);
    w->idleState = 0;
  } else if (std::fabs(step) > kTurnShown) {
    play(gob, ANIM_TURN);
    // The turn animation's speed is the turn rate in radians per second; it is negative for right
    // turns.
    if (dt > 0) klAnimSetSpeed(gob, ANIM_TURN, step / dt);
    w->idleState = 0;
  } else if (w->timeSinceHurt == 0 && t->flinch > 0 && hasAnim(gob, ANIM_DAMAGE0)) {
    playReaction(gob, w, ANIM_DAMAGE0);
  } else if (t->idleVariants < 2 || w->idleState == 0) {
    play(gob, gob->record->type == OBJ_BIF && w->alerted ? ANIM_READY2 : ANIM_READY0);
    w->idleState = 1;
  } else if (w->idleState == 3) {
    // rand may reach 1.0: the index stays on the last variant.
    int k = (int)(rand01() * (float)(t->idleVariants - 1));
    if (k > t->idleVariants - 2) k = t->idleVariants - 2;
    play(gob, k == 0 ? ANIM_READY1 : ANIM_READY2);
    w->idleState = -1;
  }
}

void moveAndAnimate(KLGOB* gob, drelWalkerData* w, float step, float dt) {
  // Not ready: no velocity is set and no animation chosen, so the playing reaction runs
  // undisturbed.
  if (!w->ready) return;
  const drelWalkerType* t = w->typeRow;
  const bool flyer = isFlyer(w);
  // An airborne non-flyer keeps its jump's horizontal speed; a rising jumper shows UP and anything
  // else falling shows DOWN.
  if (!flyer && !onGround(gob)) {
    play(gob, isJumper(w) && gob->physics && gob->physics->carriedVelocity.z > 0 ? ANIM_UP : ANIM_DOWN);
    drelGobSetPlanarVelocity(gob, w->jumpHorizontalSpeed, 0);
    w->idleState = 0;
    return;
  }
  // A mode outside 0..3 uses the standing speed, so the speeds table is never read past its end.
  const int mode = w->moveMode >= 0 && w->moveMode < 4 ? w->moveMode : 0;
  float forward = t->speeds[mode];
  if (limping(gob, w)) forward *= 0.5f;
  const float side = (float)w->strafe * t->strafeSpeed;
  if (flyer) drelGobSetPlanarVelocity(gob, forward, side);
  else drelGobSetMoveVelocity(gob, forward, side, t->slopeGravity, t->slideThreshold);
  chooseAnimation(gob, w, step, dt);
}

void timers(KLGOB* gob, drelWalkerData* w, float dt) {
  if (w->timeSinceHurt < kHurtCap) w->timeSinceHurt = std::fmin(w->timeSinceHurt + dt, kHurtCap);
  // A pending launch, set by the end of LIFTOFF or by a jump without that animation, adds the
  // vertical speed once and marks the walker airborne and ready.
  if (w->launchPending) {
    if (gob->physics) gob->physics->inputVelocity.z += w->jumpVerticalSpeed;
    setOnGround(gob, false);
    w->ready = 1;
    w->launchPending = 0;
  }
  if (w->shotCooldown > 0) w->shotCooldown = std::fmax(w->shotCooldown - dt, 0.0f);
}

// False when the walker was deleted.
bool fade(KLGOB* gob, drelWalkerData* w, float dt) {
  // Only rows with the delete flag are deleted at alpha 0; others stay, fully transparent.
  // Children fade for chunk deaths.
  const bool remove = (w->typeRow->flags & DREL_WALKERF_DELETE) != 0;
  if (w->fading) {
    w->alpha = std::fmax(w->alpha - kFadeRate * dt, 0.0f);
    if (gob->model) gob->model->transparency = w->alpha;
    if (w->alpha <= 0 && remove) {
      klGobDelete(gob);
      return false;
    }
  }
  if (w->childrenFading != 0) {
    w->childrenAlpha = std::fmax(w->childrenAlpha - kFadeRate * dt, 0.0f);
    for (int i = 0; i < klGobGetChildCount(gob); i++)
      if (KLGOB* child = klGobGetChild(gob, i)) klGobGMSetTransparency(child, w->childrenAlpha);
    if (w->childrenAlpha <= 0 && remove) {
      w->childrenFading = 0;
      klGobDelete(gob);
      return false;
    }
  }
  return true;
}

void attachChatModel(KLGOB* gob, drelWalkerData* w) {
  const int type = gob->record->type;
  // Runs only for civilian types 2 to 5. Setting side to the marker keeps the chat model from
  // being attached again on later frames.
  if (type < OBJ_CONEHEADCIV2 || type > OBJ_CONEHEADCIV5 || w->side == kChatAttached) return;
  int slot = klGobGMGetSltIndexByName(gob, "CCHATDUMMY");
  char name[16];
  // The model name carries a number taken from the type, so each civilian type gets its own chat
  // model.
  snprintf(name, sizeof name, "cchat0%d", type - 249);
  KLGOB* chat = drelCreateObject(nullptr, 0, drelGetScene(), gob, slot, &gob->position, &gob->orientation, nullptr,
                                 nullptr);
  if (chat) drelFactoryGiveModel(chat, name);
  w->side = kChatAttached;
}

void speciesLooks(KLGOB* gob, drelWalkerData* w, float dt) {
  const int type = gob->record->type;
  // The weak spot is shown when the cycle passes 1 s and hidden when it passes 3 s and wraps.
  // Example: 0.9 + 0.2 = 1.1 shows it; 2.95 + 0.1 = 3.05 wraps to 0.05 and hides it.
  if (type == OBJ_BIF) {
    // The weak spot's cycle of 3 s; a frame time far out of scale wraps
    // it by the remainder (a step past the float range is not taken).
    const float before = w->weakSpotCycle, cycle = before + dt;
    if (!AllFinite(&cycle, 1)) return;
    w->weakSpotCycle = cycle;
    const int slot = klGobGMGetSltIndexByName(gob, w->typeRow->weakSpot);
    if (before <= 1.0f && w->weakSpotCycle > 1.0f && slot >= 0) klGobGMSetSltVisible(gob, slot, 1);
    if (w->weakSpotCycle > 3.0f) {
      w->weakSpotCycle = std::fmod(w->weakSpotCycle, 3.0f);
      if (slot >= 0) klGobGMSetSltVisible(gob, slot, 0);
    }
  } else if (type == OBJ_INVISOGRUNT) {
    // A frame time far out of scale would run the phase past the float
    // range: the shimmer then holds where it was.
    const float side = w->side + 2 * dt;
    // An invisogrunt uses side as its shimmer phase, wrapped at one turn; transparency then swings
    // between 0.07 and 0.13.
    if (AllFinite(&side, 1)) w->side = side >= 2 * kPi ? side - 2 * kPi : side;
    if (gob->model) gob->model->transparency = 0.1f + 0.03f * std::sin(w->side);
  } else {
    attachChatModel(gob, w);
  }
}

// -- creation and the factory's rows ------------------------------------------------

void setupPhysics(KLGOB* gob, const drelWalkerData* w) {
  // A walker without physics gets some here; if creation fails, the setup is skipped.
  if (!gob->physics) gob->physics = klGobPhysicsCreate();
  klPhysics* p = gob->physics;
  if (!p) return;
  const drelWalkerType* t = w->typeRow;
  p->worldMode = 2;
  p->objectMode = 0;
  // Flyers get no gravity. Rows with a cylinder use it as the swept shape measured from the bottom
  // and collide with objects; rows without one do not collide with objects.
  if (isFlyer(w)) p->gravityScale = 0;
  if (hasCylinder(t)) {
    p->cylHeight = t->cylinderHeight;
    p->cylDiameter = t->cylinderWidth;
    p->sweepShape = 2;
    p->fromBottom = 1;
    p->objectMode = 1;
  }
}

// The record's fields are 16 bits.
void setHitpoints(drelGobRecord* r, int hp) {
  // Example: -5 becomes 0 and 40000 becomes 32767. Current and maximum hit points are both set.
  hp = hp < 0 ? 0 : hp > 32767 ? 32767 : hp;
  r->hitPoints = r->maximumHitPoints = (int16_t)hp;
}

void create(KLGOB* gob, int rowType, int number) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  // An unknown type finds the table's terminating row, never null.
  const drelWalkerType* t = drelWalkerTypeFind(rowType);
  drelFactoryGiveModel(gob, t->model);
  drelWalkerData* w = allocData(gob);
  if (!w) return;

  drelGobSetClass(gob, GOBCLASS_WALKER);
  // Both bits are cleared before the OR so the impact field holds exactly 1 and the probe flag
  // comes only from the row.
  r->flags &= ~(DREL_GOBF_IMPACT | DREL_GOBF_PROBEGROUND);
  r->flags |= DREL_GOBF_TARGETABLE | DREL_GOBF_EXPLODEONCONTACT | DREL_GOBF_ROOMATTACH |
              (1u << DREL_GOBF_IMPACT_SHIFT);
  if (t->flags & DREL_WALKERF_PROBEGROUND) r->flags |= DREL_GOBF_PROBEGROUND;
  if (t->flags & DREL_WALKERF_FLYER) r->flags |= DREL_GOBF_RESISTBLOWER;
  r->bullseyeHeight = t->eyeHeight;
  setHitpoints(r, drelDiffScale(t->hitpoints));
  r->damageFilter = kDamageFilter;

  w->typeRow = t;
  w->ready = 1;
  w->turningEnabled = 1;
  w->desiredHeading = yawOf(gob);
  w->timeSinceHurt = kHurtCap;
  w->heldObject = KLGOB_NONE;
  // -1 means no action animation is pending; onAnimLoop compares against it.
  w->pendingActionAnimation = -1;
  w->childrenAlpha = 1.0f;
  w->alpha = 1.0f;
  w->penCentre = gob->position;
  w->penRadius = kPenRadius;
  // -1 lies outside every DREL_WS state, so a species routine sees a fresh walker.
  w->speciesState = -1;
  // side picks the direction a blocked walker turns in drelWalkerMoveStep.
  w->side = rand01() > 0.5f ? 1.0f : -1.0f;
  w->lastPosition = gob->position;
  // Starting from now makes the first probe wait a full interval.
  w->lastProbeTime = ztGetGlobalTime();

  setupPhysics(gob, w);

  const int type = r->type;
  if (type == OBJ_DOGANBOY) w->bounceSound = klGobAddSound(gob, "dogan_bounce", 1);
  if (type == OBJ_INVISOGRUNT) {
    drelGobSetTargetable(gob, 0);
    // For the invisogrunt, side instead holds a random starting shimmer phase.
    w->side = rand01() * 2 * kPi;
  }
  if (type == OBJ_ZIZZY) {
    // Zizzy takes its hit points from creation parameter 3, scaled by difficulty, instead of from
    // the row.
    setHitpoints(r, drelDiffScale(drelParamInt(gob, 3)));
  }
  callSetDefaultEvents(gob, number);
}

// The walker's type comes from the gob itself. A string given to the row names the pen's centre
// point, and creation parameter 0 gives its radius.
void setupWalker(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) {
  const int type = drelGetGobType(gob);
  drelWalkerCreate(gob, type, type);
  if (model && drelWalkerDataOf(gob)) drelWalkerSetPen(gob, model, drelParamFloat(gob, 0));
}

void setupTurret(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) {
  // Always built from the BIF row and given the BIF type, whatever the gob's own type was.
  drelWalkerCreate(gob, OBJ_BIF, OBJ_BIF);
  if (!drelWalkerDataOf(gob)) return;
  drelWalkerSetTurret(gob, 1);
  gob->record->type = OBJ_BIF;
  if (model) drelWalkerSetPen(gob, model, drelParamFloat(gob, 0));
}

void setupCivilian(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) {
  drelConeheadCivCreate(gob, model, drelParamFloat(gob, 0));
}

// -- class operations ---------------------------------------------------------------

void onHear(KLGOB* gob, const char*, const fvector*) { drelWalkerAlert(gob, 1); }

void onCollision(KLGOB* gob, KLGOB* other, klContact*) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  // Only a tumbling walker with a bounce sound (a doganboy) makes one, and only against a gob that
  // has no physics.
  if (!w || !gob->rigidBody || !other || other->physics || !w->bounceSound) return;
  const fvector v = gob->rigidBody->velocity;
  if (!(VectorDot(&v, &v) > kBounceSpeed2)) return;
  if (w->bounceSound->instance) ztSndSetVolume(w->bounceSound->instance, kBounceVolume);
  klGobGSPlay(w->bounceSound, 0, 1, 0, 0);
}

void onAnimLoop(KLGOB* gob, int id, klAnimState*) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w) return;
  // A script's action animation is checked first; its end makes the walker ready whatever its id.
  if (w->pendingActionAnimation != -1 && id == w->pendingActionAnimation) {
    becomeReady(w);
    w->pendingActionAnimation = -1;
    return;
  }
  const int type = gob->record->type;
  switch (id) {
    case ANIM_READY0:
    case ANIM_READY1:
    case ANIM_READY2:
      w->idleState++;
      break;
    case ANIM_LIFTOFF:
      w->launchPending = 1;
      break;
    case ANIM_KNOCKDOWN:
      // Grunts stay not ready after a knockdown; their own routine decides when they rise.
      if (!isGrunt(type)) becomeReady(w);
      break;
    case ANIM_LAND:
    case ANIM_MELEE:
    case ANIM_SHOOT:
    case ANIM_THROW:
    case ANIM_GETUP:
    case ANIM_ACTION02:
    case ANIM_DAMAGE0:
    case ANIM_DAMAGE2:
      becomeReady(w);
      break;
    case ANIM_DIE:
      deathAnimEnded(gob, w, false);
      break;
    case ANIM_HEADSHOT:
      // For dogan and poopsy the headshot is an overlay beside DIE, whose end does the work, so
      // its own end is ignored.
      if (!isDoganOrPoopsy(type)) deathAnimEnded(gob, w, true);
      break;
    default:
      break;
  }
}

// The block: the type number; fields 1 to 12; 14 to 26; the pen centre;
// 30, 31; the move target; 35, 36, 37, 46, 38, 39, 40; the last position;
// 44, 45; then the bounce sound's index in the object's sound list.
template <class Io, class W>
void eachSavedField(W* w, Io&& io) {
  io.i(&w->ready);
  io.i(&w->turningEnabled);
  io.i(&w->moveMode);
  io.i(&w->strafe);
  io.f(&w->desiredHeading);
  io.n(&w->idleState);
  io.f(&w->timeSinceHurt);
  io.f(&w->jumpVerticalSpeed);
  io.i(&w->launchPending);
  io.f(&w->jumpHorizontalSpeed);
  io.i(&w->turningNow);
  io.f(&w->tumbleTime);
  io.i(&w->dead);
  io.u(&w->heldObject);
  io.i(&w->smallCylinder);
  io.i(&w->headExploded);
  io.i(&w->pendingActionAnimation);
  io.f(&w->childrenFading);
  io.f(&w->childrenAlpha);
  io.i(&w->fading);
  io.f(&w->alpha);
  io.i(&w->cliffCheck);
  io.i(&w->alerted);
  io.f(&w->shotCooldown);
  io.i(&w->penEnabled);
  io.v(&w->penCentre);
  io.f(&w->penRadius);
  io.i(&w->speciesState);
  io.v(&w->moveTarget);
  io.f(&w->speciesValue);
  io.i(&w->turret);
  io.f(&w->side);
  io.f(&w->weakSpotCycle);
  io.f(&w->rePlanTime);
  io.f(&w->speciesValues[0]);
  io.f(&w->speciesValues[1]);
  io.v(&w->lastPosition);
  io.n(&w->speciesCounter);
  io.f(&w->lastProbeTime);
}

// i and n both write 32 bits; only reading treats them differently.
struct Writer {
  klSaveStream* s;
  void i(const int32_t* v) { klSaveWriteU32(s, (uint32_t)*v); }
  void n(const int32_t* v) { i(v); }
  void u(const uint32_t* v) { klSaveWriteU32(s, *v); }
  void f(const float* v) { klSaveWriteFloat(s, *v); }
  void v(const fvector* p) {
    f(&p->x);
    f(&p->y);
    f(&p->z);
  }
};

struct Reader {
  klSaveStream* s;
  // Floats must read finite and counters must read in range; what a failed read leaves is up to
  // klsave.
  void i(int32_t* v) { klSaveReadI32(s, v); }
  // A count the code steps by one.
  void n(int32_t* v) { klSaveReadI32In(s, v, -1, KL_SAVE_COUNTER_MAX); }
  void u(uint32_t* v) { klSaveReadU32(s, v); }
  void f(float* v) { klSaveReadFiniteFloat(s, v); }
  void v(fvector* p) {
    f(&p->x);
    f(&p->y);
    f(&p->z);
  }
};

void saveState(KLGOB* gob, klSaveStream* s) {
  // A gob without walker data still writes a full block, from zeroed fields and the terminating
  // row, so the stream keeps the same layout.
  drelWalkerData zero = {};
  zero.typeRow = drelWalkerTypeFind(0);
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w) w = &zero;
  klSaveWriteU32(s, w->typeRow->type);
  eachSavedField(w, Writer{s});
  // The bounce sound is saved as its index in the gob's sound list; -1, written as all ones, means
  // none.
  klSaveWriteU32(s, (uint32_t)(w->bounceSound ? klGobGSGetIndex(gob, w->bounceSound) : -1));
}

void loadState(KLGOB* gob, klSaveStream* s) {
  // Loading always builds a fresh block; an unknown saved type finds the terminating row.
  drelWalkerData* w = allocData(gob);
  if (!w) return;
  uint32_t type = 0;
  klSaveReadU32(s, &type);
  w->typeRow = drelWalkerTypeFind((int)type);
  eachSavedField(w, Reader{s});
  int32_t sound = -1;
  klSaveReadIndex(s, &sound);
  // A negative index restores no bounce sound.
  w->bounceSound = sound >= 0 ? klGobGSGetByIndex(gob, sound) : nullptr;
}

}  // namespace

// Linear search of a table that ends in a row of type 0. An unknown type, or 0 itself, answers
// that terminating row, never null.
const drelWalkerType* drelWalkerTypeFind(int type) {
  const drelWalkerType* t = drelWalkerTypeTable;
  while (t->type != 0 && (int)t->type != type) t++;
  return t;
}

drelWalkerData* drelWalkerDataOf(KLGOB* gob) {
  if (drelGobClassId(gob) != GOBCLASS_WALKER) return nullptr;
  auto* w = static_cast<drelWalkerData*>(gob->record->classData);
  // Null unless the gob is of the walker class and its data has a row, so callers may use typeRow
  // without a check.
  return w && w->typeRow ? w : nullptr;
}

void drelWalkerCreate(KLGOB* gob, int type, int number) {
  if (gob) create(gob, type, number);
}

void drelConeheadCivCreate(KLGOB* gob, const char* point, float radius) {
  if (!gob) return;
  create(gob, OBJ_CONEHEADCIV1, OBJ_CONEHEADCIV1);
  drelWalkerData* w = drelWalkerDataOf(gob);
  // The pen is set only when a point is given and accepted; otherwise the civilian roams without
  // one.
  if (!w || !point || !pointInto(&w->penCentre, point)) return;
  w->penEnabled = 1;
  w->penRadius = radius;
}

void drelWalkerThink(KLGOB* gob) { drelWalkerAnimUpdate(gob); }

void drelWalkerAnimUpdate(KLGOB* gob) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w) return;
  const float dt = ztGetDeltaT();
  // Ground contact comes first so landing and movement see this frame's contact; the turn step
  // feeds the animation choice. Fade may delete the gob, and then species looks are skipped.
  landing(gob, w, groundNow(gob, w));
  tumbleStep(gob, w, dt);
  const float step = turnStep(gob, w, dt);
  moveAndAnimate(gob, w, step, dt);
  timers(gob, w, dt);
  if (!fade(gob, w, dt)) return;
  speciesLooks(gob, w, dt);
}

void drelWalkerPlayerThink(KLGOB* gob) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w) return;
  const bool flyer = isFlyer(w);
  // Flyers never count as on ground here; for others the record's contact decides.
  landing(gob, w, !flyer && gob->record->groundContact.gob != KLGOB_NONE);
  if (drelPlayerInputAllowed()) {
    auto fired = [](int c) { return klGetCommandValue(c) > 0; };
    const drelWalkerType* t = w->typeRow;
    const float yaw = yawOf(gob);
    if (isJumper(w) && (fired(COM_JUMP) || fired(COM_JUMP2))) {
      fvector ahead;
      QuatYDir(&ahead, &gob->orientation);
      VectorMul(&ahead, kPlayerJumpReach);
      w->moveTarget = gob->position;
      VectorAdd(&w->moveTarget, &ahead);
      drelWalkerJumpTo(gob, kPlayerJumpApex);
    }
    // Forward wins over backward: forward with run gives 2, forward alone 1, backward 3 and
    // nothing 0.
    w->moveMode = fired(COM_FORWARD) ? (fired(COM_RUN) ? 2 : 1) : fired(COM_BACKWARD) ? 3 : 0;
    w->strafe = fired(COM_STRAFELEFT) ? -1 : fired(COM_STRAFERIGHT) ? 1 : 0;
    // The mouse axis is added to the current yaw, not to the old goal, and the turn keys add a
    // further quarter turn.
    w->desiredHeading = yaw + klGetAxisValue(AXIS_MOUSELEFTRIGHT);
    if (fired(COM_TURNRIGHT)) w->desiredHeading -= kPi / 4;
    else if (fired(COM_TURNLEFT)) w->desiredHeading += kPi / 4;
    if (gob->physics) {
      if (fired(COM_FLOATUP)) gob->physics->inputVelocity.z = t->verticalSpeed;
      else if (fired(COM_FLOATDOWN)) gob->physics->inputVelocity.z = -t->verticalSpeed;
    }
    // Shooting needs the cooldown spent and the walker ready; a limping walker uses ACTION02. The
    // cooldown itself is not set here.
    if (!(w->shotCooldown > 0) && w->ready && (fired(COM_SHOOT) || fired(COM_SHOOT2))) {
      playReaction(gob, w, limping(gob, w) ? ANIM_ACTION02 : ANIM_SHOOT);
    }
    KLGOB* camera = drelGetCameraGob();
    if (camera && camera->camera)
      camera->camera->pitchGoal += klGetAxisValue(AXIS_SMLOOKUPDOWN) * camera->camera->fov / 45.0f;
  }
  drelWalkerAnimUpdate(gob);
}

// -- intents --------------------------------------------------------------------------

void drelWalkerStop(KLGOB* gob) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w) return;
  w->moveMode = 0;
  w->strafe = 0;
  w->desiredHeading = yawOf(gob);
}

// Answers 1 on arrival: planar distance below arrive and, for flyers, height within 0.5. Every 1
// to 4 s the heading is aimed again, with a wobble beyond 10 units. Between those aims, a probe
// finds blockages.
int drelWalkerMoveStep(KLGOB* gob, int run, int stopToTurn, float wobble, int avoid, float arrive) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w) return 0;
  const bool flyer = isFlyer(w);
  w->strafe = 0;
  const float d = planarDistance(gob->position, w->moveTarget);
  const float dz = flyer ? std::fabs(w->moveTarget.z - gob->position.z) : 0;
  if (d < arrive) {
    if (dz < 0.5f) {
      w->rePlanTime = 0;
      return 1;
    }
    // Within arrive but at the wrong height, a flyer stops moving across and only climbs or sinks
    // below.
    w->moveMode = 0;
  } else {
    const float err = wrap(yawOf(gob) - w->desiredHeading);
    if (!(w->rePlanTime > 0)) {
      w->desiredHeading = HeadingTo(&gob->position, &w->moveTarget);
      // Example: wobble 0.3 adds an offset from -0.3 to 0.3 to the heading.
      if (d > 10.0f) w->desiredHeading += (2 * rand01() - 1) * wobble;
      w->rePlanTime = rand01() * 3 + 1;
    } else {
      const bool blocked =
          avoid && drelWalkerProbeAhead(gob, w->desiredHeading, w->typeRow->probeDistance, 1, nullptr);
      w->rePlanTime -= ztGetDeltaT();
      if (std::fabs(err) < kFacing && blocked) {
        w->moveMode = 0;
        // Facing and blocked: the walker stands, turns a quarter turn toward its side and waits a
        // fresh 1 to 4 s before aiming at the target again.
        w->desiredHeading += w->side * kPi / 2;
        w->rePlanTime = rand01() * 3 + 1;
      } else if (blocked || (stopToTurn && !(std::fabs(err) < kFacing))) {
        w->moveMode = 0;
      } else {
        w->moveMode = run ? 2 : 1;
      }
    }
  }
  if (flyer && !(dz < 0.5f) && gob->physics) {
    const float v = w->typeRow->verticalSpeed;
    if (gob->position.z > w->moveTarget.z + 0.5f) gob->physics->inputVelocity.z = -v;
    else if (gob->position.z < w->moveTarget.z - 0.5f) gob->physics->inputVelocity.z = v;
  }
  return 0;
}

int drelWalkerGotoPoint(KLGOB* gob, const char* point, int run, int stopToTurn, float wobble, int avoid,
                        float arrive) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w || !pointInto(&w->moveTarget, point)) return 0;
  return drelWalkerMoveStep(gob, run, stopToTurn, wobble, avoid, arrive);
}

int drelWalkerAIPersue(KLGOB* gob, float close, float wobble) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w) return 0;
  KLGOB* target = drelGetAITargetGob();
  if (!target) {
    drelWalkerStop(gob);
    return 0;
  }
  w->moveTarget = target->position;
  drelWalkerMoveStep(gob, 1, 0, wobble, 1, 4.0f);
  // Answers 1 outside its pen as well as when close, so a chasing script stops at the pen's edge.
  if (w->penEnabled && Distance(&gob->position, &w->penCentre) > w->penRadius) return 1;
  return Distance(&gob->position, &target->position) < close ? 1 : 0;
}

namespace {

// Sets the move target from a point; null when the walker is none or the
// point was refused.
drelWalkerData* targetPoint(KLGOB* gob, const char* point) {
  // Answers null when there is no walker or the point is refused.
  drelWalkerData* w = drelWalkerDataOf(gob);
  return w && pointInto(&w->moveTarget, point) ? w : nullptr;
}

bool facing(KLGOB* gob, float heading) { return std::fabs(wrap(yawOf(gob) - heading)) < kFacing; }

}  // namespace

int drelWalkerGotoPointDirectly(KLGOB* gob, const char* point, int run, float arrive) {
  drelWalkerData* w = targetPoint(gob, point);
  if (!w) return 0;
  // No avoidance and no re-aiming here. The walker turns in place and walks only once facing: run
  // 0 gives mode 1, run 1 mode 2.
  if (planarDistance(gob->position, w->moveTarget) < arrive) return 1;
  w->desiredHeading = HeadingTo(&gob->position, &w->moveTarget);
  w->strafe = 0;
  // A script's flag may be any int: the mode wraps as a 32-bit word.
  w->moveMode = facing(gob, w->desiredHeading) ? (int32_t)((uint32_t)run + 1u) : 0;
  return 0;
}

int drelWalkerStrafeToPoint(KLGOB* gob, const char* point, int left, float arrive) {
  drelWalkerData* w = targetPoint(gob, point);
  if (!w) return 0;
  if (planarDistance(gob->position, w->moveTarget) < arrive) return 1;
  // The heading is set a quarter turn off the target so that a sideways step goes toward it; left
  // turns -π/2 and strafes -1.
  w->desiredHeading = HeadingTo(&gob->position, &w->moveTarget) + (left ? -kPi / 2 : kPi / 2);
  w->moveMode = 0;
  w->strafe = facing(gob, w->desiredHeading) ? (left ? -1 : 1) : 0;
  return 0;
}

int drelWalkerJumpTo(KLGOB* gob, float apex) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  KLSCENE* scene = drelGetScene();
  if (!w || !scene) return 0;
  const float g = scene->gravity.z;
  if (!(g < 0)) return 0;   // no fall, no flight to work out
  const float dz = w->moveTarget.z - gob->position.z;
  // h is the apex height above the start, at least the target's height and at least 0. The time is
  // the rise to h plus the fall from h to the target. Example: g -10, apex 5, dz 0, d 20 gives t =
  // 1 + 1 = 2, vertical 10, horizontal 10.
  const float h = std::fmax(std::fmax(apex, dz), 0.0f);
  const float t = std::sqrt(-2 * (h - dz) / g) + std::sqrt(-2 * h / g);
  const float d = planarDistance(gob->position, w->moveTarget);
  const float flight[] = {std::sqrt(-2 * g * h), t > 0 ? d / t : 0, HeadingTo(&gob->position, &w->moveTarget)};
  // A non-finite result refuses the jump before any field changes.
  if (!drelFinitePlacement("drelWalkerJumpTo", flight, 3)) return 0;
  w->jumpVerticalSpeed = flight[0];
  w->jumpHorizontalSpeed = flight[1];
  w->desiredHeading = flight[2];
  setYaw(gob, w->desiredHeading);
  w->moveMode = 0;
  w->ready = 0;
  // On ground with LIFTOFF, that animation's end starts the launch; otherwise timers() launches on
  // the next update.
  if (onGround(gob) && hasAnim(gob, ANIM_LIFTOFF)) play(gob, ANIM_LIFTOFF);
  else w->launchPending = 1;
  dropHeld(w);
  return 1;
}

namespace {

// A jump to a target of its own; a refused one leaves the move target as
// it was and answers false.
bool jumpToward(KLGOB* gob, drelWalkerData* w, const fvector& target, float apex) {
  const fvector target0 = w->moveTarget;
  w->moveTarget = target;
  if (drelWalkerJumpTo(gob, apex)) return true;
  w->moveTarget = target0;
  return false;
}

}  // namespace

int drelWalkerJumpToPoint(KLGOB* gob, const char* point, float apex) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  // A missing point leaves at as the current move target, so the walker jumps there; the answer is
  // always 1.
  fvector at = w ? w->moveTarget : fvector{};
  if (w && pointInto(&at, point)) jumpToward(gob, w, at, apex);
  return 1;
}

int drelWalkerJumpRandomDirection(KLGOB* gob, float distance, float apex) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w) return 1;
  // The heading is random over a full turn, and the landing point lies distance ahead along it.
  const float heading = rand01() * 2 * kPi;
  const quaternion facing0 = gob->orientation;
  const float heading0 = w->desiredHeading;
  setYaw(gob, heading);
  w->desiredHeading = heading;
  fvector ahead, at = gob->position;
  QuatYDir(&ahead, &gob->orientation);
  VectorMul(&ahead, distance);
  VectorAdd(&at, &ahead);
  if (!jumpToward(gob, w, at, apex)) {   // refused: it does not turn either
    gob->orientation = facing0;
    w->desiredHeading = heading0;
  }
  return 1;
}

// -- facing ---------------------------------------------------------------------------

namespace {

int headTo(KLGOB* gob, const fvector& at, float offset) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w) return 0;
  float heading = HeadingTo(&gob->position, &at) + offset;
  // A heading above one turn loses one turn; the answer is 1 when the walker already faces it.
  if (heading > 2 * kPi) heading -= 2 * kPi;
  w->desiredHeading = heading;
  return facing(gob, heading) ? 1 : 0;
}

}  // namespace

int drelWalkerHeadToPoint(KLGOB* gob, const char* point) {
  fvector at;
  if (!drelWalkerDataOf(gob)) return 0;
  // With no point, or one that cannot be read, it only reports whether the walker faces its
  // current goal.
  if (!point || !drelGetScriptPoint(&at, nullptr, point)) return facing(gob, drelWalkerDataOf(gob)->desiredHeading);
  return headTo(gob, at, 0);
}

int drelWalkerHeadToGob(KLGOB* gob, KLGOB* other) { return other ? headTo(gob, other->position, 0) : 0; }

int drelWalkerHeadToGobDelta(KLGOB* gob, KLGOB* other, float offset) {
  return other ? headTo(gob, other->position, offset) : 0;
}

void drelWalkerHeadToGobLead(KLGOB* gob, KLGOB* other, float speed) {
  if (!other || !drelWalkerDataOf(gob)) return;
  // Leads by the time the shot needs. Example: distance 30 at speed 10 gives 3 s; velocity (2,0,0)
  // moves the aim 6 units along x. A speed of 0 or less gives no lead.
  const float t = speed > 0 ? Distance(&gob->position, &other->position) / speed : 0;
  fvector at = other->position;
  if (other->physics) {
    fvector lead = other->physics->carriedVelocity;
    VectorMul(&lead, t);
    VectorAdd(&at, &lead);
  }
  // A slow projectile or a far target overflows the lead: the heading stays.
  const float aim[] = {at.x, at.y, at.z};
  if (drelFinitePlacement("drelWalkerHeadToGobLead", aim, 3)) headTo(gob, at, 0);
}

void drelWalkerHeadToPosition(KLGOB* gob, const fvector* point) {
  if (point) headTo(gob, *point, 0);
}

// -- sensing --------------------------------------------------------------------------

int drelWalkerProbeAhead(KLGOB* gob, float heading, float distance, int mode, KLGOB** hit) {
  // The ray runs 1 unit above the ground to the point distance ahead along heading. Mode 0 passes
  // drelGobHasNoPhysics as the filter; other modes pass none.
  if (hit) *hit = nullptr;
  drelWalkerData* w = drelWalkerDataOf(gob);
  KLSCENE* scene = drelGetScene();
  if (!w || !scene) return 0;
  const float now = ztGetGlobalTime();
  float since = now - w->lastProbeTime;
  if (since < 0) since += kDayLength;
  if (since < kProbeInterval) return 0;
  w->lastProbeTime = now;
  const fvector up = {0, 0, 1};
  quaternion q;
  QuatFromAxisAngle(&q, &up, heading);
  fvector dir;
  QuatYDir(&dir, &q);
  fvector p = gob->position;
  VectorMul(&dir, distance);
  VectorAdd(&p, &dir);
  fvector from = gob->position, to = p;
  from.z += 1.0f;
  to.z += 1.0f;
  klContact c;
  if (klRayCast(scene, &from, &to, 1, &c, gob, mode == 0 ? drelGobHasNoPhysics : nullptr, nullptr)) {
    // Both none handles give a null hit even though the ray was blocked.
    if (hit) *hit = c.gob == KLGOB_NONE || c.gob == KLGOB_NONE2 ? nullptr : klGobFromHandle(c.gob);
    return 1;
  }
  // With cliff checking on, the answer is also 1 when nothing lies within 5 units below the ray's
  // end.
  if (!w->cliffCheck) return 0;
  fvector down = p;
  down.z -= 5.0f;
  return klRayCast(scene, &to, &down, 0, nullptr, gob, drelGobHasNoPhysics, nullptr) ? 0 : 1;
}

int drelWalkerCanSeeGob(KLGOB* gob, KLGOB* other) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  KLSCENE* scene = drelGetScene();
  if (!w || !other || !scene) return 0;
  fvector a, b;
  drelEyePoint(gob, &a);
  drelEyePoint(other, &b);
  // An unalerted walker sees only targets within 5 units or in front of it; then a static solid
  // between the eyes blocks the view.
  if (!w->alerted && !(Distance(&gob->position, &other->position) < 5.0f) && !(drelAIFacingDot(gob, other) > 0))
    return 0;
  return klRayCast(scene, &a, &b, 0, nullptr, gob, drelGobIsStaticSolid, nullptr) ? 0 : 1;
}

int drelWalkerAlert(KLGOB* gob, int broadcast) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w || w->alerted) return 1;
  // Setting the flag before broadcasting stops hearers that alert in turn from echoing back
  // without end.
  w->alerted = 1;
  if (broadcast) drelGobBroadcastHear(gob, "", kHearRadius);
  return 1;
}

void drelWalkerCheckCliffs(KLGOB* gob) {
  if (drelWalkerData* w = drelWalkerDataOf(gob)) w->cliffCheck = 1;
}

// -- setters and queries --------------------------------------------------------------

void drelWalkerSetActorHitCheck(KLGOB* gob, int on) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w || !gob->physics) return;
  // Turning it on takes effect only for rows with a cylinder; otherwise the setting stays off.
  if (!on) gob->physics->objectMode = 0;
  else if (hasCylinder(w->typeRow)) gob->physics->objectMode = 1;
}

void drelWalkerSetPen(KLGOB* gob, const char* point, float radius) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w || !pointInto(&w->penCentre, point)) return;
  w->penEnabled = 1;
  w->penRadius = radius;
}

void drelWalkerSetTurret(KLGOB* gob, int on) {
  if (drelWalkerData* w = drelWalkerDataOf(gob)) w->turret = on;
}

int drelWalkerIsReady(KLGOB* gob) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  return w && w->ready && (onGround(gob) || isFlyer(w)) ? 1 : 0;
}

int drelWalkerIsPhysics(KLGOB* gob) { return drelWalkerDataOf(gob) && gob->rigidBody ? 1 : 0; }

int drelWalkerPlayAnim(KLGOB* gob, int animation) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  // Answers 0 when not ready or the model lacks the animation; otherwise the end of the animation
  // makes the walker ready again through onAnimLoop.
  if (!w || !w->ready || !hasAnim(gob, animation)) return 0;
  w->ready = 0;
  w->pendingActionAnimation = animation;
  play(gob, animation, ANIMFLAG_INTERRUPT);
  return 1;
}

// -- damage and death -----------------------------------------------------------------

void drelWalkerDefaultOnDamage(KLGOB* gob, KLGOB* attacker, int amount, int damageType, const char* slot) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w || w->dead || !drelIsDamageType(damageType, gob->record->damageFilter)) return;
  const drelWalkerType* t = w->typeRow;
  const int type = gob->record->type;
  // A weak spot needs a non-empty slot that exists on the model and matches the row's name; for a
  // BIF it counts only while its cycle is at most 1 s.
  const bool weakSpot = slot && slot[0] && t->weakSpot[0] && klGobGMGetSltIndexByName(gob, slot) >= 0 &&
                        klNameEqual(slot, t->weakSpot) && !(type == OBJ_BIF && w->weakSpotCycle > 1.0f);
  if (weakSpot) {
    // A weak-spot hit kills whatever the amount.
    if (isDoganOrPoopsy(type)) drelWalkerHeadExplode(gob);
    else drelWalkerDie(gob);
  } else if (drelSubtractHitpoints(gob, amount)) {
    drelWalkerDie(gob);
  } else if (onGround(gob) && (damageType & DAMAGE_KNOCKDOWN) && attacker && drelAIFacingDot(gob, attacker) > 0.5f &&
             type != OBJ_BADMAX) {
    drelWalkerFallDown(gob);
  }
  // Set even when the hit kills or knocks down; the next update's animation choice sees it.
  w->timeSinceHurt = 0;
}

void drelWalkerDie(KLGOB* gob) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w || !startDying(gob, w)) return;
  w->launchPending = 0;
  // launchPending is cleared so a pending jump cannot lift the corpse and make it ready.
  if (hasAnim(gob, ANIM_DIE)) play(gob, ANIM_DIE, ANIMFLAG_INTERRUPT);
  else deathAnimEnded(gob, w, false);
  finishDying(gob, w);
}

void drelWalkerHeadExplode(KLGOB* gob) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w || !startDying(gob, w)) return;
  w->headExploded = 1;
  gob->record->hitPoints = 0;
  // Dogan and poopsy overlay the headshot on DIE. Others play HEADSHOT, whose end runs the death
  // end as a headshot, or run it at once without the animation.
  if (isDoganOrPoopsy(gob->record->type)) {
    play(gob, ANIM_HEADSHOT, ANIMFLAG_NOTRANS | ANIMFLAG_OVERLAY);
    if (hasAnim(gob, ANIM_DIE)) play(gob, ANIM_DIE, ANIMFLAG_INTERRUPT);
    else deathAnimEnded(gob, w, false);
  } else if (hasAnim(gob, ANIM_HEADSHOT)) {
    play(gob, ANIM_HEADSHOT, ANIMFLAG_INTERRUPT);
  } else {
    deathAnimEnded(gob, w, true);
  }
  finishDying(gob, w);
}

void drelWalkerDieChunk(KLGOB* gob) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w || !startDying(gob, w)) return;
  w->childrenFading = 1;
  w->childrenAlpha = 1.0f;
  // The body is hidden at once; chunks spawn and children fade through fade() until deletion.
  if (gob->model) gob->model->transparency = 0;
  const uint32_t none[4] = {};
  // The factory's chunks show their own model; a walker's show "wchunk".
  for (int i = 0; i < DREL_WALKER_CHUNKS; i++)
    drelChunkSetModel(
        drelCreateObject(nullptr, kChunkType, drelGetScene(), gob, -1, &gob->position, &gob->orientation, "wchunk", none),
        "wchunk");
  finishDying(gob, w);
}

void drelWalkerFallDown(KLGOB* gob) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  // Only a living, grounded walker with a knockdown animation falls; the end of that animation
  // makes it ready again, grunts excepted.
  if (!w || w->dead || !onGround(gob) || !hasAnim(gob, ANIM_KNOCKDOWN)) return;
  w->ready = 0;
  w->turningEnabled = 0;
  play(gob, ANIM_KNOCKDOWN, ANIMFLAG_INTERRUPT);
  dropHeld(w);
}

void drelWalkerTumble(KLGOB* gob) {
  drelWalkerData* w = drelWalkerDataOf(gob);
  if (!w || gob->record->type != OBJ_DOGANBOY) return;
  // Only the first call builds the bouncy, frictionless rigid body and hands the root slot to it;
  // later calls just reset the timer that tumbleStep counts down.
  if (!gob->rigidBody) {
    gob->rigidBody = klGobRigidBodyCreate();
    if (klRigidBody* b = gob->rigidBody) {
      b->integrator = 0;
      b->restitution = 1.0f;
      b->friction = 0;
      b->linearLimit = 2 * kPi;
      b->state.position = gob->position;
      b->state.orientation = gob->orientation;
      const int slot = klGobGMGetSltIndexByName(gob, "doggnBoy_root");
      if (klSlotInstance* s = klGobGMGetSlot(gob, slot)) s->flags = (uint16_t)((s->flags & ~KL_SLOT_OVERRIDE) | 1);
      b->slot = slot;
    }
    setOnGround(gob, false);
    w->ready = 0;
    play(gob, ANIM_ACTION07, ANIMFLAG_INTERRUPT);
    if (gob->physics) {
      gob->physics->stepUp = 0;
      gob->physics->slide = 0;
    }
  }
  dropHeld(w);
  w->tumbleTime = kTumbleTime;
}

void drelWalkerKindRegister(void) {
  // Installs the class hooks, answers placement by facing the given position, and gives the
  // factory rows for walkers, turrets and civilians their setup functions.
  const drelGobClass ops = {.playerThink = drelWalkerPlayerThink, .think = drelWalkerThink, .onHear = onHear,
                            .onCollision = onCollision, .onAnimLoop = onAnimLoop, .saveState = saveState,
                            .loadState = loadState};
  drelKindsClass(GOBCLASS_WALKER, ops);
  drelKindAnswers answers = {};
  answers.placed = drelWalkerHeadToPosition;
  drelKindsAnswer(GOBCLASS_WALKER, answers);
  drelKindsSetupRow(DREL_FACTORY_ROW_200, setupWalker);
  drelKindsSetupRow(DREL_FACTORY_ROW_209, setupTurret);
  drelKindsSetupRow(DREL_FACTORY_ROW_250, setupCivilian);
}
