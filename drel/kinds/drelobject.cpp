/*
 * Sets up several object kinds: destructables, proximity doors, lava, and short-lived explosions,
 * effects, ricochets and one-shots. Each kind registers its class callbacks and a factory setup
 * row that builds the object from its parameters. Doors and lava keep their state in a zeroed
 * block made by drelClassDataReplace. That block is written through a field table and kept on load
 * only when drelClassBlockKeep accepts it. The short-lived kinds create a model, play one
 * animation, and delete themselves when it ends.
 */
#include "drel/kinds/drelobject.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "kelm/klanim.h"
#include "kelm/klcoll.h"
#include "kelm/klgobgm.h"
#include "kelm/klsave.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"

namespace {

// -- destructables ------------------------------------------------------------

constexpr int kDestructableFilter = DAMAGE_GOODGUY | DAMAGE_SNIPER;
// Written into the record's impact bits by drelCreateDestructable.
constexpr uint32_t kDestructableImpact = 2;

// Parameter 1 nonzero makes a destroyed object stay as a wreck instead of going away.
bool leavesWreck(const KLGOB* gob) { return drelParamInt(gob, 1) != 0; }

void destructableDamage(KLGOB* gob, KLGOB*, int amount, int, int) {
  drelGobRecord* r = gob->record;
  // A wreck has filter 0, so it ignores further hits, as does anything already at zero hit points.
  if (r->damageFilter == 0 || r->hitPoints <= 0) return;
  // A zero result means the object survived, so it plays the damage overlay and stays.
  if (!drelSubtractHitpoints(gob, amount)) {
    klAnimPlay(gob, ANIM_DAMAGE0, ANIMFLAG_OVERLAY);
    return;
  }
  drelGobFireOnDie(gob);
  // The die handler can take the record away, so it is checked again.
  if (!drelGobHasRecord(gob)) return;
  if (leavesWreck(gob)) {
    // A wreck's filter and maximum are zeroed so it takes no more damage.
    gob->record->damageFilter = 0;
    gob->record->maximumHitPoints = 0;
  }
  // Without its dying animation nothing would ever end an object that goes.
  if (klAnimExists(gob, ANIM_DIE)) klAnimPlay(gob, ANIM_DIE, ANIMFLAG_NOTRANS);
  else if (!leavesWreck(gob)) klGobDelete(gob);
}

void destructableAnimLoop(KLGOB* gob, int animation, klAnimState*) {
  // Ends objects that go when their dying animation finishes; wrecks stay.
  if (animation == ANIM_DIE && !leavesWreck(gob)) klGobDelete(gob);
}

void setupDestructable(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) {
  // Parameter 0 is the base hit points.
  drelCreateDestructable(gob, drelParamInt(gob, 0));
  drelGiveModel(gob, model);
}

// -- proximity doors ----------------------------------------------------------

constexpr float kDefaultDoorRadius = 20.0f;

inline constexpr klSaveField kDoorSaved[] = {
    KL_SAVE_WORD(drelProxDoorData, open),   KL_SAVE_WORD(drelProxDoorData, stayOpen),
    KL_SAVE_WORD(drelProxDoorData, spare),  KL_SAVE_WORD(drelProxDoorData, radius),
    KL_SAVE_WORD(drelProxDoorData, locked), KL_SAVE_END};
// Keeps the struct size equal to the saved size.
static_assert(sizeof(drelProxDoorData) == DREL_PROXDOOR_SAVE_SIZE);

void doorThink(KLGOB* door) {
  drelProxDoorData* d = drelProxDoorDataOf(door);
  KLGOB* player = drelGetPlayerGob();
  // Locked doors ignore the player entirely.
  if (!d || d->locked || !player) return;
  // The radius is exclusive: with radius 20, a player at 19.9 opens the door and one at 20 counts
  // as outside.
  if (Distance(&door->position, &player->position) >= d->radius) {
    // Closes only after the opening animation has finished, and never for a stay-open door.
    if (d->open && !d->stayOpen && !klAnimIsPlaying(door, ANIM_OPEN)) {
      klAnimPlay(door, ANIM_CLOSE, ANIMFLAG_NOTRANS);
      d->open = 0;
    }
  } else if (!d->open && !klAnimIsPlaying(door, ANIM_CLOSE)) {
    klAnimPlay(door, ANIM_OPEN, ANIMFLAG_NOTRANS);
    d->open = 1;
  }
}

void doorSave(KLGOB* gob, klSaveStream* s) { drelClassBlockSave(s, drelProxDoorDataOf(gob), kDoorSaved); }

void doorLoad(KLGOB* gob, klSaveStream* s) {
  // Reads into a zeroed local, so only a good read reaches drelClassBlockKeep.
  drelProxDoorData d = {};
  if (klSaveReadFields(s, &d, kDoorSaved)) drelClassBlockKeep(gob, s, &d, sizeof d, true, "drelProxDoorData");
}

void setupDoor(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) {
  drelFactoryGiveModel(gob, model);
  // Parameter 0 is the radius (0 means 20), parameter 1 stay-open, parameter 2 spare.
  drelProxDoorCreate(gob, drelParamFloat(gob, 0), drelParamInt(gob, 1), drelParamInt(gob, 2));
}

// -- lava ---------------------------------------------------------------------

constexpr float kClockWrap = 86400.0f;

inline constexpr klSaveField kLavaSaved[] = {
    KL_SAVE_WORD(drelLavaData, kind), KL_SAVE_WORD(drelLavaData, damage), KL_SAVE_WORD(drelLavaData, interval),
    KL_SAVE_WORD(drelLavaData, lastDamage), KL_SAVE_END};
static_assert(sizeof(drelLavaData) == DREL_LAVA_SAVE_SIZE);

// Returns null for a kind not in drelLavaKindTable. Create, load and touch all use it as a check.
const drelLavaKind* lavaKind(int kind) {
  for (const drelLavaKind& k : drelLavaKindTable)
    if (k.kind == kind) return &k;
  return nullptr;
}

void lavaSave(KLGOB* gob, klSaveStream* s) { drelClassBlockSave(s, drelLavaDataOf(gob), kLavaSaved); }

void lavaLoad(KLGOB* gob, klSaveStream* s) {
  drelLavaData d = {};
  // A loaded block is kept only when its kind is in the table.
  if (klSaveReadFields(s, &d, kLavaSaved)) drelClassBlockKeep(gob, s, &d, sizeof d, lavaKind(d.kind) != nullptr, "drelLavaData");
}

void setupLava(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) {
  drelFactoryGiveModel(gob, model);
  // The kind is the object's own type; parameter 0 is the damage and parameter 1 the interval.
  drelLavaCreate(gob, drelGetGobType(gob), drelParamInt(gob, 0), drelParamFloat(gob, 1));
}

}  // namespace

// -- class data and its blocks ------------------------------------------------

void* drelClassDataReplace(drelGobRecord* r, size_t size, const char* what) {
  // The new block is allocated before the old one is freed, so a failed allocation leaves the old
  // data in place.
  void* d = ZT_ALLOC(size, what);
  if (!d) return nullptr;
  memset(d, 0, size);
  if (r->classData) ZT_FREE(r->classData);
  r->classData = d;
  return d;
}

void drelClassBlockSave(klSaveStream* s, const void* data, const klSaveField* fields) {
  // A missing block writes zeros, so the stream still holds each field. Each field table must
  // therefore fit in DREL_CLASS_BLOCK_MAX bytes.
  static const uint8_t zeros[DREL_CLASS_BLOCK_MAX] = {};
  klSaveWriteFields(s, data ? data : zeros, fields);
}

void drelClassBlockKeep(KLGOB* gob, klSaveStream* s, const void* block, size_t size, bool ok, const char* what) {
  drelGobRecord* r = drelGobGetRecord(gob);
  void* kept = r && ok ? drelClassDataReplace(r, size, what) : nullptr;
  // With no record, a rejected block or a failed allocation, the block is dropped and
  // klSaveSeek(s, -1) is called on the stream.
  if (!kept) {
    klSaveSeek(s, -1);
    return;
  }
  memcpy(kept, block, size);
}

// -- destructables ------------------------------------------------------------

void drelCreateDestructable(KLGOB* gob, int hitpoints) {
  if (!gob) return;
  drelGobRecord* r = drelGobHasRecord(gob) ? drelGobGetRecord(gob) : drelGobRecordCreate(gob);
  if (!r) return;
  r->type = OBJ_DESTRUCTABLE;
  drelGobSetClass(gob, GOBCLASS_DESTRUCTABLE);
  r->damageFilter = kDestructableFilter;
  // Replaces only the impact bits and keeps the rest of the flags.
  r->flags = (r->flags & ~DREL_GOBF_IMPACT) | (kDestructableImpact << DREL_GOBF_IMPACT_SHIFT);
  drelGobSetExplodeOnContact(gob, 1);
  drelGobSetTargetable(gob, 0);
  int scaled = drelDiffScale(hitpoints);
  // A negative scaled value falls back to the unscaled hit points.
  drelSetHitpointsAndMaximum(r, scaled < 0 ? hitpoints : scaled);
}

// -- proximity doors ----------------------------------------------------------

drelProxDoorData* drelProxDoorDataOf(KLGOB* gob) {
  // Class data is read as a door block only when the class says so.
  if (drelGobClassId(gob) != GOBCLASS_PROXDOOR) return nullptr;
  return static_cast<drelProxDoorData*>(gob->record->classData);
}

void drelProxDoorCreate(KLGOB* gob, float radius, int stayOpen, int spare) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  auto* d = static_cast<drelProxDoorData*>(drelClassDataReplace(r, sizeof(drelProxDoorData), "drelProxDoorData"));
  // open and locked start at 0 from the zeroed block. The class is set only once the data exists.
  if (!d) return;
  d->stayOpen = stayOpen;
  d->spare = spare;
  d->radius = radius == 0 ? kDefaultDoorRadius : radius;
  drelGobSetClass(gob, GOBCLASS_PROXDOOR);
}

void drelProxDoorLock(KLGOB* door, int lock) {
  drelProxDoorData* d = drelProxDoorDataOf(door);
  if (!d) return;
  // Locking an open door closes it at once, even during its opening. Unlocking does not open it;
  // doorThink does that on a later frame.
  if (lock && d->open) {
    klAnimPlay(door, ANIM_CLOSE, 0);
    d->open = 0;
  }
  d->locked = lock;
}

// -- lava ---------------------------------------------------------------------

drelLavaData* drelLavaDataOf(KLGOB* gob) {
  if (drelGobClassId(gob) != GOBCLASS_LAVA) return nullptr;
  return static_cast<drelLavaData*>(gob->record->classData);
}

void drelLavaCreate(KLGOB* gob, int kind, int damage, float interval) {
  drelGobRecord* r = drelGobGetRecord(gob);
  // An unknown kind leaves the object with no lava data and its class unchanged.
  if (!r || !lavaKind(kind)) return;
  auto* d = static_cast<drelLavaData*>(drelClassDataReplace(r, sizeof(drelLavaData), "drelLavaData"));
  if (!d) return;
  d->kind = kind;
  d->damage = damage;
  d->interval = interval;
  drelGobSetClass(gob, GOBCLASS_LAVA);
}

void drelLavaTouch(KLGOB* lava, KLGOB* character, klContact* contact) {
  drelLavaData* d = drelLavaDataOf(lava);
  const drelLavaKind* k = d ? lavaKind(d->kind) : nullptr;
  if (!k || !character || !drelGobHasRecord(character)) return;
  int amount = k->amount;
  // Timed kinds deal their own damage at most once per interval. With interval 0.5 and the last
  // hit at 10.0, a touch at 10.4 does nothing and one at 10.6 deals damage and resets the time.
  // Untimed kinds deal the table amount on every touch.
  if (k->timed) {
    float now = ztGetGlobalTime(), since = now - d->lastDamage;
    if (since < 0) since += kClockWrap;
    if (!(since > d->interval)) return;
    d->lastDamage = now;
    amount = d->damage;
  }
  if (k->push) {
    // The push is the contact normal, or zero without a contact. It is set before the damage so
    // that a death this touch can use it.
    fvector push = contact ? contact->normal : fvector{0, 0, 0};
    drelDeathSetPush(&push);
  }
  drelDealDamage(lava, character, amount, k->damageType, -1);
}

void drelObjectKindRegister(void) {
  const drelGobClass destructable = {.onDamage = destructableDamage, .onAnimLoop = destructableAnimLoop};
  drelKindsClass(GOBCLASS_DESTRUCTABLE, destructable);
  drelKindsSetupRow(DREL_FACTORY_ROW_801, setupDestructable);

  const drelGobClass door = {.think = doorThink, .saveState = doorSave, .loadState = doorLoad};
  drelKindsClass(GOBCLASS_PROXDOOR, door);
  drelKindsSetupRow(DREL_FACTORY_ROW_700, setupDoor);

  const drelGobClass lava = {.saveState = lavaSave, .loadState = lavaLoad};
  drelKindsClass(GOBCLASS_LAVA, lava);
  drelKindsSetupRow(DREL_FACTORY_ROW_530, setupLava);
}

// -- explosions and effects ---------------------------------------------------

namespace {

enum { OBJ_EXPLOSION_FIRST = 604, OBJ_EXPLOSION_RANDOM = 623, OBJ_EXPLOSION_LATER = 680, OBJ_EFFECT_FIRST = 625 };
enum { OBJ_RICOCHET_FIRST = 652, OBJ_CONEFARTMOVIE = 429 };

// A random whole number 0 to n - 1; a draw of 1.0 counts as just below it.
int randomBelow(int n) {
  // A ztRand draw of 1.0 would give n, which the clamp turns into n - 1.
  int k = (int)std::floor(ztRand(ZT_HERE) * n);
  return k < n ? k : n - 1;
}

// Plays the animation cross-faded; without it (or without a model)
// nothing would ever end the object, so it goes at once.
void playOrDelete(KLGOB* gob, int animation) {
  if (gob->model && klAnimExists(gob, animation)) klAnimPlay(gob, animation, 0);
  else klGobDelete(gob);
}

void setModel(KLGOB* gob, const char* name, int classId) {
  // The model is created by name before the class is set; playOrDelete then checks for it.
  gob->model = klGobGMCreate(name);
  drelGobSetClass(gob, classId);
}

void explosionEnded(KLGOB* gob, int animation, klAnimState*) {
  // Ends an explosion on ANIM_EXPLODE or on any of the 86 action animations counted from
  // ANIM_ACTION00.
  if (animation == ANIM_EXPLODE || (animation >= ANIM_ACTION00 && animation <= ANIM_ACTION00 + 85)) klGobDelete(gob);
}

void effectEnded(KLGOB* gob, int animation, klAnimState*) {
  if (animation == ANIM_ACTION00) klGobDelete(gob);
}

// Ricochets and one-shots end with any of the animations 77 to 82.
void shortEnded(KLGOB* gob, int animation, klAnimState*) {
  if (animation >= ANIM_ACTION00 && animation <= ANIM_ACTION00 + 5) klGobDelete(gob);
}

int typeOf(KLGOB* gob) { return drelGetGobType(gob); }

void setupExplosion(KLGOB* gob, KLSCENE*, KLGOB*, const char*) {
  int type = typeOf(gob);
  // Type 623 uses model explode19 with one of five random animations. Types from 680 use type -
  // 660. Others count from 604, so 610 uses explode6.
  if (type == OBJ_EXPLOSION_RANDOM) drelExplosionCreate(gob, 19, 5);
  else if (type >= OBJ_EXPLOSION_LATER) drelExplosionCreate(gob, type - 660, 0);
  else drelExplosionCreate(gob, type - OBJ_EXPLOSION_FIRST, 0);
}

void setupEffect(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelEffectCreate(gob, typeOf(gob)); }
void setupRicochet(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelRicochetCreate(gob, typeOf(gob)); }

void setupOneShot(KLGOB* gob, KLSCENE*, KLGOB*, const char*) {
  const int type = typeOf(gob);
  drelOneShotEffectCreate(gob, type == OBJ_CONEHEADFART ? "conefart" : type == OBJ_CONEFARTMOVIE ? "conefartmovie" : "effect05");
}

}  // namespace

void drelExplosionCreate(KLGOB* gob, int n, int count) {
  char name[24];
  // The model name is "explode" plus n, and count picks the animation.
  snprintf(name, sizeof name, "explode%d", n);
  setModel(gob, name, GOBCLASS_EXPLOSION);
  // A count above 0 picks ANIM_ACTION00 plus 0 to count - 1; otherwise ANIM_EXPLODE plays.
  playOrDelete(gob, count > 0 ? ANIM_ACTION00 + randomBelow(count) : ANIM_EXPLODE);
}

void drelEffectCreate(KLGOB* gob, int type) {
  char name[24];
  // Two-digit names counted from 625: type 627 uses "effect02".
  snprintf(name, sizeof name, "effect%02d", type - OBJ_EFFECT_FIRST);
  setModel(gob, name, GOBCLASS_EFFECT);
  playOrDelete(gob, ANIM_ACTION00);
}

void drelRicochetCreate(KLGOB* gob, int type) {
  setModel(gob, "ricochet", GOBCLASS_RICOCHET);
  // Each ricochet type owns two animations, and the second plays half the time: type 653 plays
  // ANIM_ACTION00 + 2 or + 3.
  int animation = ANIM_ACTION00 + 2 * (type - OBJ_RICOCHET_FIRST);
  if (ztRand(ZT_HERE) >= 0.5) animation++;
  playOrDelete(gob, animation);
}

void drelOneShotEffectCreate(KLGOB* gob, const char* model) {
  // One of the five animations 77 to 81.
  setModel(gob, model, GOBCLASS_ONESHOT);
  playOrDelete(gob, ANIM_ACTION00 + randomBelow(5));
}

void drelEffectKindsRegister(void) {
  drelKindsClass(GOBCLASS_EXPLOSION, {.onAnimLoop = explosionEnded});
  drelKindsClass(GOBCLASS_EFFECT, {.onAnimLoop = effectEnded});
  // Ricochets and one-shots share one class table.
  const drelGobClass brief = {.onAnimLoop = shortEnded};
  drelKindsClass(GOBCLASS_RICOCHET, brief);
  drelKindsClass(GOBCLASS_ONESHOT, brief);
  // All three explosion rows share one setup, which splits them by type.
  for (int row : {DREL_FACTORY_ROW_604, DREL_FACTORY_ROW_623, DREL_FACTORY_ROW_680})
    drelKindsSetupRow(row, setupExplosion);
  drelKindsSetupRow(DREL_FACTORY_ROW_625, setupEffect);
  drelKindsSetupRow(DREL_FACTORY_ROW_652, setupRicochet);
  for (int row : {DREL_FACTORY_ROW_402, DREL_FACTORY_ROW_429, DREL_FACTORY_ROW_630})
    drelKindsSetupRow(row, setupOneShot);
}
