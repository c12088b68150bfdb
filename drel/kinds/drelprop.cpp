/*
 * Four prop classes: decoys, boxing gloves, refuellers and ambient sounds. Each is made by a
 * create function that gives a model only when one is missing, sets the class and seeds its state,
 * and is then driven by its class's think each frame. Decoys, gloves and refuellers keep their
 * state in the record's numeric parameters, with integers stored as floats. The ambient sound
 * keeps a class-data block that it saves and loads field by field. drelPropKindsRegister binds
 * each class's handlers and ties a factory set-up row to each create function.
 */
#include "drel/kinds/drelprop.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelobject.h"
#include "kelm/klanim.h"
#include "kelm/klgobsnd.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klrigid.h"
#include "kelm/klsave.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

namespace {

// Each parameter is written through drelParamFromFloat. States, flags and modes stored this way
// are read back with drelParamInt.
void setParam(KLGOB* gob, int index, float value) { gob->record->parameters[index] = drelParamFromFloat(value); }

void giveModel(KLGOB* gob, const char* model) {
  if (!gob->model) gob->model = klGobGMCreate(model);
}

// Shared by decoys and gloves: the object deletes itself when its die animation ends, and other
// loops are ignored.
void deleteAfterDying(KLGOB* gob, int animation, klAnimState*) {
  if (animation == ANIM_DIE) klGobDelete(gob);
}

// -- decoys -----------------------------------------------------------------------

enum { DECOY_LIFE = 0, DECOY_STATE = 1, DECOY_PERMANENT = 3 };
// Parameter 3 equal to exactly 1.0 marks a permanent decoy, which never counts down and never
// takes the AI target.
enum { DECOY_INFLATING = 0, DECOY_STANDING = 1, DECOY_DESTROYED = 2 };
// Life in seconds, and the strength of the push from a blow.
constexpr float kDecoyLife = 15.0f, kDecoyPush = 10.0f;

bool isDecoy(KLGOB* gob) { return drelGobClassId(gob) == GOBCLASS_DECOY; }
bool permanent(KLGOB* decoy) { return drelParamFloat(decoy, DECOY_PERMANENT) == 1.0f; }
int decoyState(KLGOB* decoy) { return drelParamInt(decoy, DECOY_STATE); }

// The player is the AI target again once the decoy is.
void handBack(KLGOB* decoy) {
  // Acts only while this decoy holds the target, so a target already moved elsewhere is left
  // alone.
  if (drelScene.aiTarget == klGobGetHandle(decoy)) drelSetAITargetGob(drelGetPlayerGob());
}

void decoyThink(KLGOB* decoy) {
  const int state = decoyState(decoy);
  // Inflating lasts until ACTION00 first loops.
  if (state == DECOY_INFLATING) {
    if (klAnimJustLooped(decoy, ANIM_ACTION00)) setParam(decoy, DECOY_STATE, DECOY_STANDING);
    return;
  }
  // A destroyed decoy does nothing here; the end of its die animation deletes it.
  if (state != DECOY_STANDING) return;
  klAnimPlay(decoy, ANIM_SPIN, ANIMFLAG_NOTRANS);
  if (permanent(decoy)) return;
  // Counts down by the frame's delta: a 15 second life at dt 0.02 lasts 750 thinks. The negated
  // test also destroys on a NaN life.
  const float life = drelParamFloat(decoy, DECOY_LIFE) - ztGetDeltaT();
  setParam(decoy, DECOY_LIFE, life);
  if (!(life > 0)) drelDecoyDeeeeeeeeeeeestroy(decoy);
}

void decoyDamage(KLGOB* decoy, KLGOB* attacker, int amount, int damageType, int) {
  drelDecoyDefaultOnDamage(decoy, attacker, amount, damageType);
}

// Also hands back on destruction, so a decoy removed by other means does not leave the AI aimed at
// it.
void decoyDestroyed(KLGOB* decoy) { handBack(decoy); }

void setupDecoy(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelDecoyCreate(gob); }

// -- boxing gloves ------------------------------------------------------------------

enum { GLOVE_PRIZE = 0, GLOVE_STATE = 1, GLOVE_FLAGS = 2, GLOVE_MODE = 3 };
// CHOOSE picks a prize on the first approach; MIRAGE makes the glove vanish instead of acting.
enum { GLOVE_CHOOSE = 0x1, GLOVE_MIRAGE = 0x2 };
// MODE_FIRST lasts only until the first choice, and MODE_PUNCH means no prize is ever given.
enum { MODE_FIRST = -1, MODE_RANDOM = 0, MODE_PUNCH = 1 };
// Reach is measured from the BOXGL_TRIGGER slot. The player must go farther than the rearm
// distance before the glove resets.
constexpr float kGloveReach = 1.7f, kGloveRearm = 10.0f;
constexpr int kPunchDamage = 20;

bool isGlove(KLGOB* gob) { return drelGobClassId(gob) == GOBCLASS_BOXINGGLOVE; }
int gloveFlags(KLGOB* glove) { return drelParamInt(glove, GLOVE_FLAGS); }
void setGloveFlags(KLGOB* glove, int flags) { setParam(glove, GLOVE_FLAGS, (float)flags); }

// The slot's world position; its facing is discarded.
fvector slotPoint(KLGOB* gob, const char* slot) {
  fvector at;
  quaternion facing;
  klGobGMGetSlotWorld(gob, klGobGMGetSltIndexByName(gob, slot), &at, &facing);
  return at;
}

// The prize still waiting on the glove's "PRIZE" slot (a model without it:
// a child of the prize's type), if any, goes: a glove holds one at a time.
void dropUntakenPrize(KLGOB* glove) {
  // Negative when the model has no PRIZE slot.
  const int slot = klGobGMGetSltIndexByName(glove, "PRIZE");
  const int prize = drelParamInt(glove, GLOVE_PRIZE);
  // Children are gathered first and deleted afterwards, so deletions cannot shift the child
  // indices during the walk.
  std::vector<KLGOB*> untaken;
  for (int i = 0; i < klGobGetChildCount(glove); i++) {
    KLGOB* c = klGobGetChild(glove, i);
    if (!c) continue;
    const bool onSlot = (c->flags & KLGOB_ONSLOT) != 0;
    // With a slot, takes children attached to it. Without one, takes unslotted children of the
    // prize's type, and none when the prize is 0.
    if (slot >= 0 ? onSlot && c->parentSlot == slot : !onSlot && prize != 0 && drelGetGobType(c) == prize)
      untaken.push_back(c);
  }
  for (KLGOB* c : untaken) klGobDelete(c);
}

void givePrize(KLGOB* glove, int type) {
  dropUntakenPrize(glove);
  // Type 0 stores no prize, which makes the next approach a punch.
  setParam(glove, GLOVE_PRIZE, (float)type);
  if (type == 0) return;
  // The prize is made as the glove's child on its PRIZE slot, at the glove's position and
  // orientation.
  drelCreateObject(nullptr, type, drelGetScene(), glove, klGobGMGetSltIndexByName(glove, "PRIZE"), &glove->position,
                   &glove->orientation, nullptr, nullptr);
}

void choosePrize(KLGOB* glove) {
  const double r = ztRand(ZT_HERE);
  const int mode = drelParamInt(glove, GLOVE_MODE);
  // The mode is read before it is reset, so a MODE_FIRST glove chooses once from the first-choice
  // rows and from the random rows after that. A punch-only glove keeps its mode.
  if (mode != MODE_PUNCH) setParam(glove, GLOVE_MODE, MODE_RANDOM);
  givePrize(glove, drelBoxingGlovePrizeFor(drelGetPlayMode(), mode, r));
}

void punch(KLGOB* glove, KLGOB* player) {
  klAnimPlay(glove, ANIM_ACTION00, ANIMFLAG_NOTRANS);
  const klGobHandle who = klGobGetHandle(player);
  drelDealDamage(glove, player, kPunchDamage, DAMAGE_BADGUY | DAMAGE_KNOCKDOWN, -1);
  // The damage may have removed the player, so it is looked up again by handle. The teleport is
  // skipped if the player is gone or the glove is no longer a glove.
  player = klGobFromHandle(who);
  if (!player || !isGlove(glove)) return;
  const fvector to = slotPoint(glove, "BOXGL_TELEPORT");
  const quaternion facing = player->orientation;
  // Moves the player to the BOXGL_TELEPORT slot and keeps its facing.
  klGobSetTransform(player, &to, &facing);
}

void gloveThink(KLGOB* glove) {
  KLGOB* player = drelGetPlayerGob();
  // Without a player nothing runs, not even the idle animation.
  if (!player) return;
  const fvector trigger = slotPoint(glove, "BOXGL_TRIGGER");
  const float d = Distance(&trigger, &player->position);
  const int state = drelParamInt(glove, GLOVE_STATE);
  // Read before the switch; only state 2 uses it.
  const bool prize = drelParamInt(glove, GLOVE_PRIZE) != 0;
  // A mirage idles like any glove and vanishes instead of punching.
  if ((gloveFlags(glove) & GLOVE_MIRAGE) && state == 0 && d < kGloveReach) {
    // The die animation's end deletes the glove through deleteAfterDying. State 1 keeps this
    // branch from running again.
    klAnimPlay(glove, ANIM_DIE, 0);
    setParam(glove, GLOVE_STATE, 1);
    return;
  }
  // States: 0 armed, 1 acting, 2 waiting for the player to leave, 3 rearming.
  switch (state) {
    case 0:
      if (d >= kGloveReach) {
        klAnimPlay(glove, ANIM_READY0, ANIMFLAG_NOTRANS);
        return;
      }
      // The flag is cleared, so only the first approach chooses here. Later prizes are chosen when
      // the glove rearms.
      if (gloveFlags(glove) & GLOVE_CHOOSE) {
        choosePrize(glove);
        setGloveFlags(glove, gloveFlags(glove) & ~GLOVE_CHOOSE);
      }
      setParam(glove, GLOVE_STATE, 1);
      // With no prize the glove punches; otherwise ACTION01 presents the prize.
      if (drelParamInt(glove, GLOVE_PRIZE) == 0) punch(glove, player);
      else klAnimPlay(glove, ANIM_ACTION01, ANIMFLAG_NOTRANS);
      return;
    case 1:
      // Each action has its own ready pose: READY1 after a punch and READY2 after a prize.
      if (klAnimJustLooped(glove, ANIM_ACTION00)) {
        klAnimPlay(glove, ANIM_READY1, 0);
        setParam(glove, GLOVE_STATE, 2);
      } else if (klAnimJustLooped(glove, ANIM_ACTION01)) {
        klAnimPlay(glove, ANIM_READY2, 0);
        setParam(glove, GLOVE_STATE, 2);
      }
      return;
    case 2:
      if (d > kGloveRearm) {
        // ACTION03 plays if a prize was held and ACTION02 if not.
        klAnimPlay(glove, prize ? ANIM_ACTION03 : ANIM_ACTION02, 0);
        setParam(glove, GLOVE_STATE, 3);
      }
      return;
    case 3:
      if (klAnimJustLooped(glove, ANIM_ACTION02) || klAnimJustLooped(glove, ANIM_ACTION03)) {
        // Back to armed with a fresh prize; a prize of 0 means the next approach is punched.
        setParam(glove, GLOVE_STATE, 0);
        choosePrize(glove);
      }
      return;
    default:
      return;
  }
}

void setupGlove(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelBoxingGloveCreate(gob); }

// -- refuellers ---------------------------------------------------------------------

enum { REFUEL_LEFT = 0 };
// Counted in thinks, not seconds.
constexpr float kRefuelFrames = 2.0f;

void refuellerThink(KLGOB* gob) {
  klAnimPlay(gob, ANIM_SPIN, 0);
  float left = drelParamFloat(gob, REFUEL_LEFT);
  // Nothing happens at zero or below. A use sets 2, so the USE overlay stops on the second think
  // after it.
  if (!(left > 0)) return;
  left -= 1.0f;   // a frame, not a second
  setParam(gob, REFUEL_LEFT, left);
  if (!(left > 0)) klAnimStop(gob, ANIM_USE, 0);
}

void setupRefueller(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelRefuellerCreate(gob); }

// -- ambient sounds -------------------------------------------------------------------

inline constexpr klSaveField kAmbientSaved[] = {
    KL_SAVE_WORD(drelAmbientData, minimum),   KL_SAVE_WORD(drelAmbientData, maximum),
    KL_SAVE_WORD(drelAmbientData, playValue), KL_SAVE_WORD(drelAmbientData, volume),
    KL_SAVE_WORD(drelAmbientData, next),      KL_SAVE_END};
// The struct must be exactly as large as the five saved words, so its layout and the save agree.
static_assert(sizeof(drelAmbientData) == DREL_AMBIENT_SAVE_SIZE);

float nextPlay(const drelAmbientData* d) {
  // Uniform between the two bounds: minimum 5, maximum 15 and r 0.5 give 10 seconds.
  return d->minimum + (float)ztRand(ZT_HERE) * (d->maximum - d->minimum);
}

void ambientThink(KLGOB* gob) {
  drelAmbientData* d = drelAmbientDataOf(gob);
  if (!d) return;
  d->next -= ztGetDeltaT();
  if (d->next > 0) return;
  // Plays the first attached sound with playValue. Without a sound the next time is still
  // rescheduled.
  if (KLGOBSOUND* s = klGobGSGetByIndex(gob, 0)) klGobGSPlay(s, 0, 0, d->playValue, 1);
  d->next = nextPlay(d);
}

void ambientSave(KLGOB* gob, klSaveStream* s) { drelClassBlockSave(s, drelAmbientDataOf(gob), kAmbientSaved); }

void ambientLoad(KLGOB* gob, klSaveStream* s) {
  // Fields start at zero. The block is kept only when the whole read succeeds, and ok is true
  // because any value is accepted.
  drelAmbientData d = {};
  if (klSaveReadFields(s, &d, kAmbientSaved)) drelClassBlockKeep(gob, s, &d, sizeof d, true, "drelAmbientData");
}

void setupAmbient(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) {
  // Parameters 0 to 3 give minimum, maximum, playValue and volume; the model name is used as the
  // sound to load.
  drelAmbientSoundCreate(gob, model, drelParamFloat(gob, 0), drelParamFloat(gob, 1), drelParamFloat(gob, 2),
                         drelParamFloat(gob, 3));
}

}  // namespace

// -- decoys -----------------------------------------------------------------------

void drelDecoyCreate(KLGOB* gob) {
  // Nothing is made without a record.
  if (!drelGobHasRecord(gob)) return;
  giveModel(gob, "dummydecoy");
  drelGobSetClass(gob, GOBCLASS_DECOY);
  if (!gob->physics) gob->physics = klGobPhysicsCreate();
  if (klPhysics* p = gob->physics) {
    p->keepInput = 1;
    p->gravityScale = 0.75f;
    p->objectMode = 1;
    p->cylDiameter = 1.0f;
    p->cylHeight = 2.0f;
    p->worldMode = 5;
  }
  // Made in the middle of a frame, its first sweep starts where it stands.
  klGobPhysicsFrameStart(gob);
  gob->preMovePosition = gob->position;
  if (!gob->rigidBody) gob->rigidBody = klGobRigidBodyCreate();
  if (klRigidBody* b = gob->rigidBody) {
    b->restitution = 0.7f;
    b->friction = 0.3f;
    // Zero inverse inertia gives impulses no angular effect, so blows push the decoy without
    // turning it.
    memset(&b->inverseBodyInertia, 0, sizeof b->inverseBodyInertia);
    memset(&b->inverseWorldInertia, 0, sizeof b->inverseWorldInertia);
  }
  setParam(gob, DECOY_LIFE, kDecoyLife);
  setParam(gob, DECOY_STATE, DECOY_INFLATING);
  drelGobSetBullseye(gob, 1.5f);
  // Both sides' blows count, and a single hit point is all it has.
  drelGobSetDamageFilter(gob, DAMAGE_GOODGUY | DAMAGE_BADGUY);
  gob->record->hitPoints = gob->record->maximumHitPoints = 1;
  drelGobSetTargetable(gob, 1);
  // Permanence is read here, so parameter 3 must be set before this call.
  if (!permanent(gob)) drelSetAITargetGob(gob);
  // Inflating plays ACTION00, and its first loop makes the decoy stand.
  klAnimPlay(gob, ANIM_ACTION00, ANIMFLAG_NOTRANS);
}

void drelDecoyDeeeeeeeeeeeestroy(KLGOB* decoy) {
  if (!isDecoy(decoy)) return;
  // The damage overlay is stopped so the die animation plays alone.
  klAnimStop(decoy, ANIM_DAMAGE0, 0);
  klAnimPlay(decoy, ANIM_DIE, ANIMFLAG_NOTRANS | ANIMFLAG_NOREWIND);
  // The destroyed state halts the think; the end of the die animation deletes the decoy.
  setParam(decoy, DECOY_STATE, DECOY_DESTROYED);
  handBack(decoy);
}

void drelDecoyDefaultOnDamage(KLGOB* decoy, KLGOB* attacker, int, int damageType) {
  // Only a standing decoy reacts; inflating or destroyed ones ignore blows.
  if (!isDecoy(decoy) || decoyState(decoy) != DECOY_STANDING) return;
  if (damageType & DAMAGE_SNIPER) {
    drelDecoyDeeeeeeeeeeeestroy(decoy);
    klGobRigidBodyFree(decoy);
    return;
  }
  // Without an attacker there is no direction, so there is neither a flinch nor a push.
  if (!attacker) return;
  klAnimPlay(decoy, ANIM_DAMAGE0, ANIMFLAG_OVERLAY);
  fvector away = decoy->position;
  VectorSub(&away, &attacker->position);
  const float length = VectorLength(&away);
  // An attacker at the same point gives no direction, so there is no push and no division by zero.
  if (!(length > 0)) return;
  VectorMul(&away, 1 / length);
  const fvector centre = {0, 0, 0};
  // An impulse of 10 along the unit direction, applied at the body's centre.
  klGobApplyImpulse(decoy, &centre, &away, kDecoyPush);
}

// -- boxing gloves ------------------------------------------------------------------

int drelBoxingGlovePrizeFor(int playMode, int prizeMode, double r) {
  if (prizeMode == MODE_PUNCH) return 0;
  // Rows are filtered by whether the play mode is PLAYMODE_MAX and whether this is the first
  // choice.
  const int maxMode = playMode == PLAYMODE_MAX, first = prizeMode == MODE_FIRST;
  for (const drelGlovePrize& p : drelGlovePrizeTable) {
    if (p.maxMode != maxMode || p.first != first) continue;
    // Rows are tried in order. With bounds 0.25 then 0.5, r = 0.4 fails the first and takes the
    // second, unless an earlier row is marked always.
    if (p.always || r < (double)p.bound) return p.prize;
  }
  // When no row matches the result is 0, a punch.
  return 0;
}

void drelBoxingGloveCreate(KLGOB* gob) {
  if (!drelGobHasRecord(gob)) return;
  giveModel(gob, "boxingglove");
  drelGobSetClass(gob, GOBCLASS_BOXINGGLOVE);
  setParam(gob, GLOVE_PRIZE, 0);
  setParam(gob, GLOVE_STATE, 0);
  setParam(gob, GLOVE_FLAGS, GLOVE_CHOOSE);
  // A new glove has no prize and is armed, with CHOOSE set and the first-choice mode, so its first
  // approach picks a prize.
  setParam(gob, GLOVE_MODE, MODE_FIRST);
}

void drelBoxingGloveSetPrize(KLGOB* glove, int type) {
  // Non-gloves are ignored. Any prize still waiting is replaced.
  if (isGlove(glove)) givePrize(glove, type);
}

void drelBoxingGloveAlwaysPunch(KLGOB* glove) {
  // Takes effect at the next choice; a prize already held stays until then.
  if (isGlove(glove)) setParam(glove, GLOVE_MODE, MODE_PUNCH);
}

void drelBoxingGloveSetMirage(KLGOB* glove, int on) {
  if (!isGlove(glove)) return;
  const int flags = gloveFlags(glove);
  setGloveFlags(glove, on ? flags | GLOVE_MIRAGE : flags & ~GLOVE_MIRAGE);
}

// -- refuellers ---------------------------------------------------------------------

void drelRefuellerCreate(KLGOB* gob) {
  if (!drelGobHasRecord(gob)) return;
  giveModel(gob, "refueller");
  drelGobSetClass(gob, GOBCLASS_REFUELLER);
}

void drelRefuellerUse(KLGOB* refueller) {
  if (drelGobClassId(refueller) != GOBCLASS_REFUELLER) return;
  // Restarts the count even while a use is running.
  setParam(refueller, REFUEL_LEFT, kRefuelFrames);
  klAnimPlay(refueller, ANIM_USE, ANIMFLAG_OVERLAY);
}

// -- ambient sounds -------------------------------------------------------------------

drelAmbientData* drelAmbientDataOf(KLGOB* gob) {
  // Class data is returned as it stands; only the class is checked.
  if (drelGobClassId(gob) != GOBCLASS_AMBIENTSOUND) return nullptr;
  return static_cast<drelAmbientData*>(gob->record->classData);
}

void drelAmbientSoundCreate(KLGOB* gob, const char* sound, float minimum, float maximum, float playValue,
                            float volume) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r || !sound) return;
  // Any non-finite value stops the set-up before anything changes.
  for (float v : {minimum, maximum, playValue, volume})
    if (!std::isfinite(v)) return;
  KLGOBSOUND* s = klGobSoundLoad(sound);
  if (!s) return;
  auto* d = static_cast<drelAmbientData*>(drelClassDataReplace(r, sizeof(drelAmbientData), "drelAmbientData"));
  // Without memory the loaded sound is freed, and the object keeps its old data and class.
  if (!d) {
    klGobSoundFree(s);
    return;
  }
  // The class is set only once the block exists, so the think and save find their data.
  drelGobSetClass(gob, GOBCLASS_AMBIENTSOUND);
  // Negative bounds clamp to 0: -3 becomes 0.
  d->minimum = minimum < 0 ? 0 : minimum;
  d->maximum = maximum < 0 ? 0 : maximum;
  d->playValue = playValue;
  d->volume = volume;
  d->next = nextPlay(d);
  s->flags |= KLGOBSOUND_RANDOM;
  ztSndSetRandomPitch(s->instance, 1);
  // Volume is scaled by 100 and saturated, so 0.8 becomes 80.
  ztSndSetVolume(s->instance, ToIntSaturated((double)volume * 100));
  // Joins the object's sound list, from which ambientThink plays index 0.
  klListAppend(&gob->sounds, (klListItem)s, ZT_HERE);
}

void drelPropKindsRegister(void) {
  const drelGobClass decoy = {.think = decoyThink, .onDamage = decoyDamage, .onDestroy = decoyDestroyed,
                              .onAnimLoop = deleteAfterDying};
  drelKindsClass(GOBCLASS_DECOY, decoy);
  drelKindsSetupRow(DREL_FACTORY_ROW_570, setupDecoy);

  const drelGobClass glove = {.think = gloveThink, .onAnimLoop = deleteAfterDying};
  drelKindsClass(GOBCLASS_BOXINGGLOVE, glove);
  drelKindsSetupRow(DREL_FACTORY_ROW_590, setupGlove);

  const drelGobClass refueller = {.think = refuellerThink};
  drelKindsClass(GOBCLASS_REFUELLER, refueller);
  drelKindsSetupRow(DREL_FACTORY_ROW_560, setupRefueller);

  // Only the ambient sound saves and loads class data; the other props rely on their parameters.
  const drelGobClass ambient = {.think = ambientThink, .saveState = ambientSave, .loadState = ambientLoad};
  drelKindsClass(GOBCLASS_AMBIENTSOUND, ambient);
  drelKindsSetupRow(DREL_FACTORY_ROW_1101, setupAmbient);
}
