/*
 * Hyde's player class: one think per frame, the callbacks of a class table, the conversion back to
 * the Doctor, and save and load of his state. All of them share the drelHydeData kept in the
 * record's classData; drelHydeCreate fills it and loadState replaces it. freeToAct and freeToTurn
 * are the main locks: damage, ledge grabs, landings and the conversion clear them, and onAnimLoop
 * sets them again when the matching animation ends. A conversion runs in three steps:
 * drelHydeConvertToDoc sets converting, then each think cross-fades the two bodies, and the end of
 * ANIM_ACTION06 hands play to the Doctor.
 */
#include "drel/kinds/drelhyde.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/dreldialog.h"
#include "drel/drelfactory.h"
#include "drel/drelhealth.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/kinds/drelobject.h"
#include "drel/drelpause.h"
#include "drel/kinds/drelplayer.h"
#include "drel/drelsight.h"
#include "kelm/klanim.h"
#include "kelm/klbump.h"
#include "kelm/klcamera.h"
#include "kelm/klcommand.h"
#include "kelm/klfont.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klray.h"
#include "kelm/klsave.h"
#include "kelm/klscene.h"
#include "kelm/klvec.h"
#include "zent/ztmem.h"
#include "zent/ztstate.h"
#include "zent/zttime.h"

namespace {

// The full cylinder is 3 by 3. The small one is used while growthPending waits for room. kStep,
// kMinClimb and kStepProbe go to drelPlayerBody, and kBullseye goes to drelPlayerRecord.
constexpr float kHeight = 3.0f, kDiameter = 3.0f, kSmallHeight = 1.9f, kSmallDiameter = 0.6f;
constexpr float kStep = 0.6f, kMinClimb = 2.8f, kStepProbe = 3.5f, kBullseye = 2.0f;
constexpr int kHitpoints = 240;
// kLethal damage kills him whatever his hitpoints. kFilter is the set of damage types he takes at
// all. After a fatal hit, his filter narrows to kLethal. The static_assert pins both masks, so a
// change in the damage flags shows up at compile time.
constexpr int kLethal = DAMAGE_LAVAFALL | DAMAGE_LAVAFLOAT | DAMAGE_LAVADEATH;
constexpr int kFilter = DAMAGE_BADGUY | DAMAGE_LAVA | DAMAGE_FALLING | kLethal;
static_assert(kLethal == 2240 && kFilter == 2262, "Hyde's damage masks");
// kComboGap is the seconds after a punch beyond which the combo restarts. kWarning is the seconds
// of life left when the blink starts. kDay is added to a negative interval when the global clock
// reads below lastPunch.
constexpr float kComboGap = 3.0f, kWarning = 5.0f, kDay = 86400.0f;
// A target counts as in reach within its cylinder diameter plus kReach. kPunchRay is the length of
// the aimed ray.
constexpr float kReach = 4.0f, kPunchRay = 7.0f;
constexpr int kPunchDamage = 100, kRayDamage = 50;
// The growth probe and his new position are lifted this much above his current position.
constexpr float kGrowthLift = 0.001f;
enum { kCrossFade = 0, kSwitch = ANIMFLAG_NOTRANS, kOverlay = ANIMFLAG_OVERLAY };

const drelPlayerNumbers* numbers(void) { return drelPlayerNumbersOf(GOBCLASS_HYDE); }
bool idle(const drelHydeData* d) { return d->moveIntent == DREL_MOVE_NONE && d->strafeIntent == DREL_STRAFE_NONE; }
void setFree(drelHydeData* d, int on) { d->freeToAct = d->freeToTurn = on; }
void stopSpeeds(drelHydeData* d) { d->forwardSpeed = d->strafeSpeed = 0; }

void setCylinder(KLGOB* hyde, float height, float diameter) {
  if (!hyde->physics) return;
  hyde->physics->cylHeight = height;
  hyde->physics->cylDiameter = diameter;
}

// Only acts while the grab plays. It returns control and the 2000 camera follow, just as the
// grab's own loop end does.
void endLedgeGrab(KLGOB* hyde, drelHydeData* d) {
  if (!klAnimIsPlaying(hyde, ANIM_GRABLEDGE)) return;
  klAnimStop(hyde, ANIM_GRABLEDGE, 1);
  setFree(d, 1);
  drelPlayerCameraFollow(2000);
}

// Also stops the ANIM_ACTION25 overlay that onCustomKey starts when a knockdown is frozen in the
// air.
void endKnockdown(KLGOB* hyde, drelHydeData* d) {
  if (!klAnimIsPlaying(hyde, ANIM_KNOCKDOWN)) return;
  klAnimStop(hyde, ANIM_KNOCKDOWN, 1);
  klAnimStop(hyde, ANIM_ACTION25, 1);
  setFree(d, 1);
}

// The warning blink of his last seconds comes off whenever his life time
// ends or changes, so no level is left over for the next Hyde.
void dropWarning(KLGOB* hyde, drelHydeData* d) {
  if (d->lifeWarned) drelBlinkPop(hyde);
  d->lifeWarned = 0;
}

KLGOB* doctor(void) { return drelGetPlayModePlayerGob(PLAYMODE_DOC); }

// Cases are checked in order. A knockdown or death frozen in the air by onCustomKey resumes at
// speed 1. A moving landing plays only the sound. An idle, free landing stops him and locks him
// until ANIM_LAND loops. Fall damage applies in every case.
void landing(KLGOB* hyde, drelHydeData* d) {
  const int held = klAnimIsPlaying(hyde, ANIM_KNOCKDOWN) ? ANIM_KNOCKDOWN
                   : klAnimIsPlaying(hyde, ANIM_DIE)     ? ANIM_DIE
                                                         : -1;
  if (held >= 0) {
    klAnimSetSpeed(hyde, held, 1.0f);
    klAnimStop(hyde, ANIM_ACTION25, 0);
  } else if (!idle(d)) {
    if (d->landSound) klGobGSPlay(d->landSound, 0, 1, 0.2f, 1);
  } else if (d->freeToAct) {
    stopSpeeds(d);
    d->freeToAct = 0;
    klAnimPlay(hyde, ANIM_LAND, kCrossFade);
  }
  drelPlayerFallDamage(hyde, numbers());
}

// Runs every think while growthPending is set. If the full cylinder meets a solid at the lifted
// point, he drops back to the small one and tries again next frame.
void grow(KLGOB* hyde, drelHydeData* d) {
  KLSCENE* scene = drelGetScene();
  if (!d->growthPending || !scene || !hyde->physics) return;
  setCylinder(hyde, kHeight, kDiameter);
  fvector at = hyde->position;
  at.z += kGrowthLift;
  klContact c;
  if (klCollisionQuerySolid(scene, 1, &at, &at, &c, hyde)) {
    setCylinder(hyde, kSmallHeight, kSmallDiameter);
    return;
  }
  klGobSetTransform(hyde, &at, &hyde->orientation);
  d->growthPending = 0;
}

// Combo example: punches at 10.0 and then 11.5 are 1.5 s apart, below 3, so combo goes from 0 to 1
// and ANIM_ACTION01 plays. A gap of 3 s or more restarts at ANIM_ACTION00, and after ANIM_ACTION03
// the count wraps to 0. punchReady stays 0 until that punch animation loops.
void punch(KLGOB* hyde, drelHydeData* d) {
  const float now = ztGetGlobalTime();
  float since = now - d->lastPunch;
  if (since < 0) since += kDay;
  d->combo = since >= kComboGap ? 0 : (d->combo + 1) % 4;
  klAnimPlay(hyde, ANIM_ACTION00 + d->combo, kOverlay);
  d->punchReady = 0;
  d->lastPunch = now;
}

// The two bodies flicker as the conversion runs: t of Hyde's animation.
void crossFade(KLGOB* hyde) {
  KLGOB* doc = doctor();
  klAnimState* a = klGobGMFindAnim(hyde, ANIM_ACTION06);
  if (!doc || !a) return;
  klGobSetTransform(doc, &hyde->position, &hyde->orientation);
  const float t = a->time;
  klGobGMSetTransparency(hyde, t);
  klGobGMSetTransparency(doc, 1 - t);
  const int k = ToIntSaturated(40.0f * std::sqrt(t));
  klGobGMSetVisible(hyde, k % 2);
  klGobGMSetVisible(doc, !(k % 2));
}

void animate(KLGOB* hyde, drelHydeData* d, int i, float turned, float dt) {
  if (!drelPlayerIsOnGround(hyde)) {
    const int row = hyde->physics->carriedVelocity.z > 0 ? DREL_KURT_ANIMS_RISING : DREL_KURT_ANIMS_FALLING;
    klAnimPlay(hyde, drelKurtMoveAnims[row][i], kCrossFade);
    d->idleCounter = 0;
    return;
  }
  if (!idle(d)) {
    klAnimPlay(hyde, drelKurtMoveAnims[DREL_KURT_ANIMS_GROUND][i], kCrossFade);
    d->idleCounter = 0;
    return;
  }
  const bool turning = std::fabs(turned) > 0.75f * dt;
  if (turning || d->turnAnimTimer > 0) {
    if (turning) d->turnAnimTimer = 0.1f;
    else d->turnAnimTimer -= dt;
    klAnimPlay(hyde, ANIM_TURN, kCrossFade);
    if (dt > 0) klAnimSetSpeed(hyde, ANIM_TURN, turned / dt * 0.25f);
    d->idleCounter = 0;
  } else if (d->idleCounter == 0) {
    klAnimPlay(hyde, ANIM_READY0, kCrossFade);
  }
}

// The death update runs first, every frame. Turning needs only freeToTurn; movement and its
// animation also need freeToAct and physics.
void moveStep(KLGOB* hyde, drelHydeData* d, float dt) {
  drelDeathUpdate();
  const drelPlayerNumbers* n = numbers();
  float turned = 0;
  if (d->freeToTurn) turned = drelPlayerTurn(hyde, &d->headingGoal, n->turnRate);
  if (!d->freeToAct || !hyde->physics) return;
  const int move = drelPlayerMoveIndex(d->moveIntent, d->strafeIntent);
  drelPlayerMove(hyde, n, move, d->speedFactor, &d->forwardSpeed, &d->strafeSpeed);
  animate(hyde, d, move, turned, dt);
}

// Order each frame: ground and landing, growth, input, fade, cross-fade, movement, then the life
// countdown. When input is not allowed, the intents are reset so he stops moving.
void playerThink(KLGOB* hyde) {
  drelHydeData* d = drelHydeDataOf(hyde);
  if (!d) return;
  if (drelPlayerUpdateGround(hyde)) landing(hyde, d);
  grow(hyde, d);
  const float dt = ztGetDeltaT();
  if (!drelPlayerInputAllowed()) {
    d->moveIntent = DREL_MOVE_NONE;
    d->strafeIntent = DREL_STRAFE_NONE;
  } else {
    const drelPlayerNumbers* n = numbers();
    d->moveIntent = drelPlayerReadMove();
    const bool jump = klGetCommandValue(COM_JUMP) > 0 || klGetCommandValue(COM_JUMP2) > 0;
    // A jump needs the ground, freedom to act and level ground.
    if (jump && drelPlayerIsOnGround(hyde) && d->freeToAct && drelPlayerGroundIsLevel(hyde))
      drelPlayerJump(hyde, n->jumpSpeed);
    d->headingGoal = drelPlayerTurnGoal(hyde, n, dt);
    d->strafeIntent = drelPlayerReadStrafe();
    if (klGetCommandValue(COM_MELEE) > 0 && d->freeToAct && d->punchReady) punch(hyde, d);
    drelPlayerLook(dt);
  }
  drelPlayerDistanceFade(hyde);
  if (d->converting) crossFade(hyde);
  moveStep(hyde, d, dt);
  // A life of 0, a negative value or NaN means no countdown. If the conversion is refused,
  // lifeLeft stays at or below 0, so the countdown stops anyway.
  if (!(d->lifeLeft > 0)) return;
  d->lifeLeft -= dt;
  if (d->lifeLeft <= 0) {
    drelHydeConvertToDoc(hyde);
  } else if (d->lifeLeft < kWarning && !d->lifeWarned) {
    drelBlinkPush(hyde);
    d->lifeWarned = 1;
  }
}

void noForce(KLGOB*, KLGOB*, fvector*) {}
void noDestroy(KLGOB*) {}

// The hit moment of a punch, from custom key 2. First it sweeps the physics list for targets in
// reach and inside the 45° facing cone, each taking 100. Then it casts a ray of kPunchRay along
// the aim; the first solid hit takes 50 at the slot it struck.
void punchHit(KLGOB* hyde) {
  KLSCENE* scene = drelGetScene();
  if (!scene) return;
  const float cone = std::cos(3.14159265f / 4);
  for (int i = 0; KLGOB* g = klGobResolveAt(&scene->physicsList, i); i++) {
    if (g == hyde || (g->flags & KLGOB_DELETED)) continue;
    const float diameter = g->physics ? g->physics->cylDiameter : 0;
    // A target with no cylinder, or with diameter 0, gets the bare kReach of 4.
    const float reach = diameter > 0 ? diameter + kReach : kReach;
    if (!(drelGobDistance(hyde, g) < reach) || !(drelAIFacingDot(hyde, g) > cone)) continue;
    drelDealDamage(hyde, g, kPunchDamage, DAMAGE_GOODGUY, -1);
    drelShowHealthBar(g);
    if (!drelHydeDataOf(hyde)) return;   // a script answer may have ended him
  }
  fvector from, along;
  drelEyePoint(hyde, &from);
  quaternion aim;
  drelAimOrientation(hyde, &aim);
  QuatYDir(&along, &aim);
  fvector to = from;
  VectorAdd(&to, VectorMul(&along, kPunchRay));
  klContact c;
  if (!klRayCast(scene, &from, &to, 1, &c, hyde, drelGobIsStaticObject, klRaySolidFilter)) return;
  if (KLGOB* hit = klGobFromHandle(c.gob)) {
    drelDealDamage(hyde, hit, kRayDamage, DAMAGE_PUNCH, c.slot);
    drelShowHealthBar(hit);
  }
}

// Keys USER1 and USER2 while airborne freeze the knockdown or the death animation at speed 0 and
// overlay ANIM_ACTION25. landing() resumes them.
void onCustomKey(KLGOB* hyde, int, int key) {
  if (!drelHydeDataOf(hyde)) return;
  if (key == 2) {
    punchHit(hyde);
  } else if ((key == CUSTKEY_USER1 || key == CUSTKEY_USER2) && !drelPlayerIsOnGround(hyde)) {
    klAnimSetSpeed(hyde, key == CUSTKEY_USER1 ? ANIM_KNOCKDOWN : ANIM_DIE, 0);
    klAnimPlay(hyde, ANIM_ACTION25, kOverlay);
  }
}

// Breaks off a running conversion: Hyde is made fully shown and the Doctor goes back into stasis.
// Clearing converting first keeps the later end of ANIM_ACTION06 from handing play over. He is
// then locked, and from now on only lethal damage gets through.
void fatalHit(KLGOB* hyde, drelHydeData* d, int type) {
  if (d->converting) {
    d->converting = 0;
    klGobGMSetTransparency(hyde, 1);
    klGobGMSetVisible(hyde, 1);
    if (KLGOB* doc = doctor()) klGobEnterStasis(doc);
  }
  endKnockdown(hyde, d);
  endLedgeGrab(hyde, d);
  stopSpeeds(d);
  setFree(d, 0);
  drelGobSetDamageFilter(hyde, kLethal);
  drelBlinkStartTimed(hyde, 2000.0f, 0);
  drelGobSetResistBlower(hyde, 1);
  drelPlayerStartDeath(hyde, GOBCLASS_HYDE, type);
  drelHideBossHealthBar();
}

// dying is read before the hitpoints are subtracted, so a hit during a running death never starts
// a second one. Lethal types go to fatalHit even when hitpoints remain.
void onDamage(KLGOB* hyde, KLGOB*, int amount, int type, int) {
  drelHydeData* d = drelHydeDataOf(hyde);
  if (!d) return;
  d->idleCounter = 0;
  if (!drelPlayerDamageReaches(hyde, &amount, type, kLethal)) return;
  const int lethal = type & kLethal;
  const int dying = drelDeathGetState();
  const int killed = drelSubtractHitpoints(hyde, amount);
  if (!killed && !lethal) {
    // A knockdown starts only if none is playing, but the blink and flash repeat on every
    // knockdown hit.
    if (type & DAMAGE_KNOCKDOWN) {
      if (!klAnimIsPlaying(hyde, ANIM_KNOCKDOWN)) {
        endLedgeGrab(hyde, d);
        stopSpeeds(d);
        setFree(d, 0);
        drelGobSetResistBlower(hyde, 1);
        klAnimPlay(hyde, ANIM_KNOCKDOWN, kCrossFade);
        klAnimSetSpeed(hyde, ANIM_KNOCKDOWN, 1.0f);
      }
      drelBlinkStartTimed(hyde, 3.0f, 1);
      drelPlayerHurtFlash(1);
      return;
    }
    if (d->damageSound) klGobGSPlay(d->damageSound, 0, 1, 0.0f, 0);
    if (d->freeToAct && drelPlayerIsOnGround(hyde) && idle(d))
      klAnimPlay(hyde, ztRand(ZT_HERE) <= 0.5 ? ANIM_DAMAGE1 : ANIM_DAMAGE0, kOverlay);
    // The strong flash is for hits above 24, for example 25 or more.
    drelPlayerHurtFlash(amount > 24);
    return;
  }
  if (!dying) fatalHit(hyde, d, type);
}

// Only objects with a record count. Touching a walker or a sphere of doom zeroes his speeds.
void onCollision(KLGOB* hyde, KLGOB* other, klContact* contact) {
  drelHydeData* d = drelHydeDataOf(hyde);
  if (!d || !drelGobHasRecord(other)) return;
  const int cls = drelGobClassId(other);
  if (cls == GOBCLASS_WALKER || cls == GOBCLASS_SPHEREOFDOOM) stopSpeeds(d);
  else if (cls == GOBCLASS_LAVA) drelLavaTouch(other, hyde, contact);
}

// Acts when a step rose higher than minClimb while he was free. With a ledge-grab animation he is
// locked, with a close camera, until that animation loops; without one he just keeps control.
void onStep(KLGOB* hyde, klContact*) {
  drelHydeData* d = drelHydeDataOf(hyde);
  klPhysics* p = hyde->physics;
  if (!d || !p || !d->freeToAct || !(p->minClimb > 0) || !(p->lastRise > p->minClimb)) return;
  if (!klAnimExists(hyde, ANIM_GRABLEDGE)) {
    setFree(d, 1);
    drelPlayerCameraFollow(2000);
    return;
  }
  klAnimPlay(hyde, ANIM_GRABLEDGE, kSwitch);
  drelPlayerCameraFollow(10);
  klGobGMUpdateAnims(hyde);
  setFree(d, 0);
}

// The end of the conversion hands the play to the Doctor.
void conversionEnds(KLGOB* hyde, drelHydeData* d) {
  KLGOB* doc = doctor();
  d->freeToAct = 1;
  d->converting = 0;
  drelBlinkStop(hyde);
  klGobEnterStasis(hyde);
  klGobGMSetTransparency(hyde, 1);
  klGobGMSetVisible(hyde, 1);
  if (doc) {
    drelBlinkStop(doc);
    klGobGMSetTransparency(doc, 1);
    klGobGMSetVisible(doc, 1);
  }
  d->idleCounter = 0;
  drelSwitchPlayMode(PLAYMODE_DOC);
  drelEnablePlayerControl();
}

// Idle cycle: ANIM_READY0 loops three times, then ANIM_READY1 plays once. At that point the
// counter becomes -1, so READY1's loop brings it back to 0 with READY0.
void onAnimLoop(KLGOB* hyde, int id, klAnimState*) {
  drelHydeData* d = drelHydeDataOf(hyde);
  if (!d) return;
  switch (id) {
    case ANIM_READY0:
    case ANIM_READY1:
      if (++d->idleCounter == 3) {
        klAnimPlay(hyde, ANIM_READY1, kCrossFade);
        d->idleCounter = -1;
      } else {
        klAnimPlay(hyde, ANIM_READY0, kCrossFade);
      }
      break;
    case ANIM_LAND: setFree(d, 1); break;
    case ANIM_KNOCKDOWN:
      setFree(d, 1);
      drelGobSetResistBlower(hyde, 0);
      break;
    case ANIM_GRABLEDGE:
      setFree(d, 1);
      drelPlayerCameraFollow(2000);
      break;
    case ANIM_DIE:
    case ANIM_ACTION07:
    case ANIM_ACTION08: drelDeathAnimEnded(); break;
    case ANIM_ACTION00:
    case ANIM_ACTION01:
    case ANIM_ACTION02:
    case ANIM_ACTION03: d->punchReady = 1; break;
    case ANIM_ACTION06:
      // A fatal hit breaks the conversion off; its animation may still end.
      if (d->converting) conversionEnds(hyde, d);
      break;
    default: break;
  }
}

// The order of this list is the saved layout. turnAnimTimer and the sound pointers are not in it;
// the sounds follow it as two indices. The _IN entries carry the accepted range of their field.
constexpr klSaveField kSaved[] = {
    KL_SAVE_WORD_IN(drelHydeData, moveIntent, 0, 2), KL_SAVE_WORD_IN(drelHydeData, strafeIntent, 0, 2),
    KL_SAVE_WORD(drelHydeData, headingGoal),  KL_SAVE_WORD(drelHydeData, forwardSpeed),
    KL_SAVE_WORD(drelHydeData, strafeSpeed),  KL_SAVE_WORD(drelHydeData, speedFactor),
    KL_SAVE_WORD(drelHydeData, freeToAct),    KL_SAVE_WORD(drelHydeData, freeToTurn),
    KL_SAVE_COUNTER(drelHydeData, idleCounter), KL_SAVE_WORD_IN(drelHydeData, combo, 0, 3),
    KL_SAVE_WORD(drelHydeData, lastPunch),    KL_SAVE_WORD(drelHydeData, punchReady),
    KL_SAVE_WORD(drelHydeData, lifeLeft),     KL_SAVE_WORD(drelHydeData, lifeWarned),
    KL_SAVE_WORD(drelHydeData, converting),   KL_SAVE_WORD(drelHydeData, growthPending),
    KL_SAVE_END};
// Loaded sound indices must lie from -1, meaning none, to 255.
constexpr int kSoundRange = 256;

// Without data, an all-zero record is written so the stream layout stays the same. Missing sounds
// are written as -1.
void saveState(KLGOB* hyde, klSaveStream* s) {
  drelHydeData* d = drelHydeDataOf(hyde);
  drelHydeData zero;
  if (!d) {
    memset(&zero, 0, sizeof zero);
    d = &zero;
  }
  klSaveWriteFields(s, d, kSaved);
  for (KLGOBSOUND* snd : {d->damageSound, d->landSound})
    klSaveWriteU32(s, (uint32_t)(snd ? klGobGSGetIndex(hyde, snd) : -1));
}

// Reads into a local first. On any failed read, the existing data stays and the stream is moved
// back. A check pass stops after validating. Sound indices are resolved against this object's own
// sounds.
void loadState(KLGOB* hyde, klSaveStream* s) {
  drelGobRecord* r = drelGobGetRecord(hyde);
  if (!r) return;
  drelHydeData loaded;
  memset(&loaded, 0, sizeof loaded);
  bool ok = klSaveReadFields(s, &loaded, kSaved);
  int32_t sounds[2] = {-1, -1};
  for (int32_t& v : sounds) ok = ok && klSaveReadI32In(s, &v, -1, kSoundRange - 1);
  if (!ok) {
    klSaveSeek(s, -1);
    return;
  }
  if (klSaveIsCheck(s)) return;
  auto* d = static_cast<drelHydeData*>(ZT_ALLOC(sizeof(drelHydeData), "drelHydeData"));
  if (!d) {
    klSaveFail(s, KL_SAVE_NO_MEMORY);
    return;
  }
  *d = loaded;
  d->damageSound = sounds[0] >= 0 ? klGobGSGetByIndex(hyde, sounds[0]) : nullptr;
  d->landSound = sounds[1] >= 0 ? klGobGSGetByIndex(hyde, sounds[1]) : nullptr;
  if (r->classData) ZT_FREE(r->classData);
  r->classData = d;
}

}  // namespace

// Null for a null object, any other class, or a Hyde whose data was never made.
drelHydeData* drelHydeDataOf(KLGOB* gob) {
  if (!gob || drelGobClassId(gob) != GOBCLASS_HYDE || !gob->record->classData) return nullptr;
  return static_cast<drelHydeData*>(gob->record->classData);
}

// Defaults: no intents, speed factor 1, free, punch ready, lifeLeft 0 (no countdown). If the
// allocation fails, the player record and sounds are never set up.
void drelHydeCreate(KLGOB* gob, KLSCENE*, KLGOB*, const char*) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  drelFactoryGiveModel(gob, "hyde");
  drelPlayerBody(gob, kHeight, kDiameter, kStep, kMinClimb, kStepProbe);
  auto* d = static_cast<drelHydeData*>(ZT_ALLOC(sizeof(drelHydeData), "drelHydeData"));
  if (!d) return;
  memset(d, 0, sizeof *d);
  d->moveIntent = DREL_MOVE_NONE;
  d->strafeIntent = DREL_STRAFE_NONE;
  d->speedFactor = 1.0f;
  setFree(d, 1);
  d->punchReady = 1;
  if (r->classData) ZT_FREE(r->classData);
  r->classData = d;
  drelPlayerRecord(gob, GOBCLASS_HYDE, kBullseye, kFilter, kHitpoints);
  d->landSound = klGobAddSound(gob, "hyde_land", 1);
  d->damageSound = klGobAddSound(gob, "hyde_damage", 1);
  gob->flags |= KLGOB_FORCEFIELD;
}

// Pops any pushed warning first, so the new life time can warn again. A value of 0 or less means
// no countdown.
void drelHydeSetLifeTime(KLGOB* hyde, float seconds) {
  drelHydeData* d = drelHydeDataOf(hyde);
  if (!d) return;
  dropWarning(hyde, d);
  d->lifeLeft = seconds;
}

// grow() takes him to full size on a later think, once there is room.
void drelHydeStartGrowth(KLGOB* hyde) {
  drelHydeData* d = drelHydeDataOf(hyde);
  if (!d) return;
  setCylinder(hyde, kSmallHeight, kSmallDiameter);
  d->growthPending = 1;
}

// Refused while dying or already converting. Control stays disabled until conversionEnds.
void drelHydeConvertToDoc(KLGOB* hyde) {
  drelHydeData* d = drelHydeDataOf(hyde);
  if (!d || d->converting || drelDeathGetState()) return;
  // The life countdown ends here, or it would warn again while he converts.
  dropWarning(hyde, d);
  d->lifeLeft = 0;
  endLedgeGrab(hyde, d);
  endKnockdown(hyde, d);
  stopSpeeds(d);
  d->freeToAct = 0;
  drelDisablePlayerControl();
  KLGOB* doc = doctor();
  d->converting = 1;
  drelBlinkStartTimed(hyde, 2000.0f, 0);
  if (doc) {
    drelBlinkStartTimed(doc, 2000.0f, 0);
    klGobExitStasis(doc);
    if (drelGobHasRecord(doc)) {
      // Example: Hyde at 240 gives 240 / 4 + 10 = 70, capped at the Doctor's maximum.
      const int hp = hyde->record->hitPoints / 4 + 10;
      const int most = doc->record->maximumHitPoints;
      doc->record->hitPoints = (uint16_t)(hp < most ? hp : most);
    }
    klAnimPlay(doc, ANIM_ACTION19, kCrossFade);
  }
  klAnimPlay(hyde, ANIM_ACTION06, kCrossFade);
  if (KLGOB* camera = drelGetCameraGob()) {
    drelApplyCameraPreset(camera, PLAYMODE_DOC);
    if (camera->camera) camera->camera->smoothRate = 5.0f;
  }
  if (KLSCENE* scene = drelGetScene()) klSceneShake(scene, 0.03f, 9.0f, 3.0f, "rumble1");
  // Moves the object mode from Hyde to the Doctor.
  if (hyde->physics) hyde->physics->objectMode = 0;
  if (doc && doc->physics) doc->physics->objectMode = 1;
}

// 1 only if the player object is Hyde, he can act and turn, and no death runs.
int drelHydeCutSceneAllowed(void) {
  drelHydeData* d = drelHydeDataOf(drelGetPlayerGob());
  return d && d->freeToAct && d->freeToTurn && !drelDeathGetState() ? 1 : 0;
}

// Draws his hitpoints right-aligned: the x position moves left by the text width times 0.021.
void drelHydeDrawHud(KLGOB* hyde) {
  if (!drelHydeDataOf(hyde)) return;
  char text[16];
  snprintf(text, sizeof text, "%d", (int)hyde->record->hitPoints);
  const klFont* font = klFontFind("font");
  const float w = font ? klFontTextWidth(font, text) : 0.0f;
  ztSetColor(1, 1, 1, 1);
  drelDrawHudText(text, 0.883f - w * 0.021f, 0.848f, 0.042f, 0.042f);
}

// Binds the factory row, class handlers, HUD and play-mode check.
void drelHydeKindRegister(void) {
  drelKindsSetupRow(DREL_FACTORY_ROW_103, drelHydeCreate);
  const drelGobClass ops = {.playerThink = playerThink, .forceField = noForce, .onCustomKey = onCustomKey,
                            .onDamage = onDamage, .onCollision = onCollision, .onDestroy = noDestroy,
                            .onStep = onStep, .onAnimLoop = onAnimLoop, .saveState = saveState,
                            .loadState = loadState};
  drelKindsClass(GOBCLASS_HYDE, ops);
  drelKindsHud(GOBCLASS_HYDE, drelHydeDrawHud);
  // Mode 6's save point is the Doctor's (drel/drelprogress.cpp).
  drelKindsPlayMode(PLAYMODE_HYDE, drelHydeCutSceneAllowed, nullptr);
}
