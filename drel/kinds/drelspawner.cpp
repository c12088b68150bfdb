/*
 * Gives objects the spawner class and the area-damage class: their think, damage, save and load
 * handlers, and the set-up functions the factory calls for rows 510, 511, 540, 650 and 651. A
 * spawner's state sits in its record's class data. Scripts and lost spawns add to its queue
 * through drelSpawnerQueue and drelSpawnerAddOne, and spawnerThink counts down the delay and calls
 * drelSpawnerSpawnObject once each time the countdown runs out. On its first think a spawner takes
 * its recorded children as the example of what to make. An area emitter counts down a lifetime,
 * hurts everything within its radius at a fixed interval of global time, and deletes itself when
 * the lifetime runs out.
 */
#include "drel/kinds/drelspawner.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelobject.h"
#include "drel/drelscript.h"
#include "drel/kinds/drelwalker.h"
#include "kelm/klanim.h"
#include "kelm/klhooks.h"
#include "kelm/klsave.h"
#include "zent/zttime.h"

namespace {

// Damage filter given to spawners that have a model: both flags combined.
constexpr int kSpawnerFilter = DAMAGE_GOODGUY | DAMAGE_SNIPER;
constexpr uint32_t kImpactStyle = 2;
// A negative difference of global times is taken as the clock having wrapped, and this is added
// back.
constexpr float kClockWrap = 86400.0f;
// Longest name in characters that fits name[16] with its NUL; copyName, spawnerSave and readName
// all keep to it.
constexpr int kNameMost = 15;

// The fields before and after the name, which goes on its own.
inline constexpr klSaveField kSpawnerHead[] = {KL_SAVE_WORD(drelSpawnerData, spawnedType), KL_SAVE_END};
// Written after the name in this order and read back with the same table, so reordering or adding
// a member changes the save format.
inline constexpr klSaveField kSpawnerTail[] = {
    KL_SAVE_WORDS_OF(drelSpawnerData, parameters, 4), KL_SAVE_WORD(drelSpawnerData, parent),
    KL_SAVE_WORD(drelSpawnerData, delay),            KL_SAVE_WORD(drelSpawnerData, queued),
    KL_SAVE_WORD(drelSpawnerData, countdown),        KL_SAVE_WORD(drelSpawnerData, adoptChildren),
    KL_SAVE_VECTOR(drelSpawnerData, offset),         KL_SAVE_WORD(drelSpawnerData, shutOff),
    KL_SAVE_WORD(drelSpawnerData, reach),            KL_SAVE_END};

inline constexpr klSaveField kAreaSaved[] = {
    KL_SAVE_WORD(drelAreaDamageData, lifetime),   KL_SAVE_WORD(drelAreaDamageData, minimum),
    KL_SAVE_WORD(drelAreaDamageData, maximum),    KL_SAVE_WORD(drelAreaDamageData, interval),
    KL_SAVE_WORD(drelAreaDamageData, lastDamage), KL_SAVE_WORD(drelAreaDamageData, radius),
    KL_SAVE_WORD(drelAreaDamageData, damageType), KL_SAVE_END};
static_assert(sizeof(drelAreaDamageData) == DREL_AREADAMAGE_SAVE_SIZE);
// The 16-byte name is not counted in the save size, because it is written on its own as a string.
static_assert(sizeof(drelSpawnerData) == DREL_SPAWNER_SAVE_SIZE + 16);
// The area-damage kind that drelAreaDamageCreate looks up.
constexpr int kFirstAreaKind = 650;

void copyName(char* to, const char* from) {
  // snprintf stops at 15 characters and always ends with a NUL, and a null name becomes "". A
  // 20-character model name keeps only its first 15.
  snprintf(to, kNameMost + 1, "%s", from ? from : "");
}

// Linear search of the table. An unknown type gives null, and createGenerator then does nothing.
const drelGeneratorKind* generatorKind(int type) {
  for (const drelGeneratorKind& k : drelGeneratorKindTable)
    if (k.type == type) return &k;
  return nullptr;
}

const drelAreaDamageKind* areaKind(int type) {
  for (const drelAreaDamageKind& k : drelAreaDamageKindTable)
    if (k.type == type) return &k;
  return nullptr;
}

// Where spawned objects go: under the spawner's parent, else the spawner.
klGobHandle spawnParentOf(const KLGOB* spawner) {
  return spawner->parent != KLGOB_NONE ? spawner->parent : klGobGetHandle(spawner);
}

// Every child with a record becomes the example: the spawner makes copies
// of it from now on, and the child itself moves up beside the spawner.
void adoptChildren(KLGOB* spawner, drelSpawnerData* d) {
  // Handles are gathered before anything is moved, because attaching a child elsewhere changes the
  // spawner's child list. Each handle is then looked up again in case that object is gone.
  std::vector<klGobHandle> children;
  for (int i = 0; i < klGobGetChildCount(spawner); i++)
    if (KLGOB* c = klGobGetChild(spawner, i)) children.push_back(klGobGetHandle(c));
  const klGobHandle self = klGobGetHandle(spawner);
  for (klGobHandle h : children) {
    KLGOB* child = klGobFromHandle(h);
    // Children without a record stay where they are. With several recorded children, each
    // overwrites the same fields, so the last one handled is the example.
    if (!child || !drelGobHasRecord(child)) continue;
    drelGobRecord* r = child->record;
    d->spawnedType = r->type;
    copyName(d->name, r->modelName);
    memcpy(d->parameters, r->parameters, sizeof d->parameters);
    d->parent = spawnParentOf(spawner);
    // Marks the child as this spawner's own, as drelSpawnerSpawnObject does for the copies it
    // makes.
    r->spawner = self;
    klGobAttach(drelGetScene(), klGobFromHandle(spawner->parent), child, -1);
  }
  // Cleared even when there were no children, so adoption runs only on the first think.
  d->adoptChildren = 0;
}

void spawnerThink(KLGOB* gob) {
  drelSpawnerData* d = drelSpawnerDataOf(gob);
  if (!d) return;
  // Keeps the ready animation going, unless the die animation has started.
  if (gob->model && klAnimExists(gob, ANIM_READY0) && !klAnimIsPlaying(gob, ANIM_DIE))
    klAnimPlay(gob, ANIM_READY0, 0);
  if (d->adoptChildren) adoptChildren(gob, d);
  // With delay 2 and a queue of 3 filled from empty, the countdown starts at 0. The first spawn
  // therefore comes on the next think, and the others 2 and 4 seconds later.
  if (d->queued <= 0) return;
  d->countdown -= ztGetDeltaT();
  if (d->countdown > 0) return;
  // The queue and countdown are moved on before spawning, so a script run by the spawn already
  // sees them updated.
  d->queued--;
  d->countdown = d->delay;
  // At most one spawn each think, even when one frame's delta covers several delays.
  drelSpawnerSpawnObject(gob);
}

void spawnerDamage(KLGOB* gob, KLGOB*, int amount, int, int) {
  drelGobRecord* r = gob->record;
  // Objects without a model, or already dead, ignore damage.
  if (!gob->model || r->hitPoints <= 0) return;
  // The death sequence runs only when drelSubtractHitpoints returns true.
  if (!drelSubtractHitpoints(gob, amount)) return;
  drelGobFireOnDie(gob);
  if (!drelSpawnerDataOf(gob)) return;
  // Shutting off empties the queue and blocks further queuing. When the die animation loops,
  // deleteAfterDying deletes the spawner.
  drelSpawnerShutOff(gob);
  klAnimStop(gob, ANIM_SPAWN, 0);
  klAnimPlay(gob, ANIM_DIE, ANIMFLAG_NOTRANS);
}

void deleteAfterDying(KLGOB* gob, int animation, klAnimState*) {
  // Registered as onAnimLoop for both classes that use it, so the object goes once its die
  // animation loops.
  if (animation == ANIM_DIE) klGobDelete(gob);
}

void spawnerSave(KLGOB* gob, klSaveStream* s) {
  // An object that is not a spawner writes zeros, so the stream keeps the same layout.
  static const drelSpawnerData none = {};
  const drelSpawnerData* d = drelSpawnerDataOf(gob);
  if (!d) d = &none;
  klSaveWriteFields(s, d, kSpawnerHead);
  klSaveWriteStringN(s, d->name, kNameMost);
  klSaveWriteFields(s, d, kSpawnerTail);
}

// The name must end within its 16 bytes.
bool readName(klSaveStream* s, char* name) {
  // Reads at most 16 bytes and stops at the NUL: "abc" takes 4 bytes. It fails on 16 bytes without
  // a NUL or at the end of the stream.
  for (int i = 0; i <= kNameMost; i++) {
    uint8_t c;
    if (!klSaveReadU8(s, &c)) return false;
    name[i] = (char)c;
    if (c == 0) return true;
  }
  return false;
}

void spawnerLoad(KLGOB* gob, klSaveStream* s) {
  drelSpawnerData d = {};
  if (!klSaveReadFields(s, &d, kSpawnerHead)) return;
  if (!readName(s, d.name)) {
    // On a bad name it steps the stream back one byte and keeps nothing.
    klSaveSeek(s, -1);
    return;
  }
  // The data is kept only once the whole tail has been read.
  if (klSaveReadFields(s, &d, kSpawnerTail)) drelClassBlockKeep(gob, s, &d, sizeof d, true, "drelSpawnerData");
}

void areaThink(KLGOB* gob) {
  drelAreaDamageData* d = drelAreaDamageDataOf(gob);
  if (!d) return;
  d->lifetime -= ztGetDeltaT();
  // Written as !(x > 0), so a NaN lifetime also deletes the emitter.
  if (!(d->lifetime > 0)) {
    klGobDelete(gob);
    return;
  }
  const float now = ztGetGlobalTime();
  float since = now - d->lastDamage;
  // With lastDamage 86399.5 and now 0.5, since is -86399 before the wrap and 1 after it.
  if (since < 0) since += kClockWrap;
  // Strictly greater, so a NaN interval never hurts anything.
  if (!(since > d->interval)) return;
  d->lastDamage = now;
  // Passes the maximum before the minimum, in that order.
  drelDealDamageArea(gob, d->radius, d->maximum, d->minimum, d->damageType);
}

void areaSave(KLGOB* gob, klSaveStream* s) { drelClassBlockSave(s, drelAreaDamageDataOf(gob), kAreaSaved); }

void areaLoad(KLGOB* gob, klSaveStream* s) {
  drelAreaDamageData d = {};
  if (klSaveReadFields(s, &d, kAreaSaved)) drelClassBlockKeep(gob, s, &d, sizeof d, true, "drelAreaDamageData");
}

void createArea(KLGOB* gob, const drelAreaDamageKind* k) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r || !k) return;
  // Replaces any class data the record already had. Nothing further happens if that fails.
  auto* d = static_cast<drelAreaDamageData*>(drelClassDataReplace(r, sizeof(drelAreaDamageData), "drelAreaDamageData"));
  if (!d) return;
  d->lifetime = k->lifetime;
  d->minimum = k->minimum;
  d->maximum = k->maximum;
  d->interval = k->interval;
  d->radius = k->radius;
  d->damageType = k->damageType;
  drelGobSetClass(gob, GOBCLASS_AREADAMAGE);
}

// The kind table supplies the delay, hit points, spawned type, offset, reach and bullseye. The
// caller supplies parameter 0, the parent and the queue count.
void createGenerator(KLGOB* gob, int type, float first, int count, KLGOB* parent) {
  const drelGeneratorKind* k = generatorKind(type);
  if (!k) return;
  drelSpawnerCreate(gob, k->delay, k->hitpoints);
  drelSpawnerData* d = drelSpawnerDataOf(gob);
  if (!d) return;
  d->spawnedType = k->spawnedType;
  d->parameters[0] = drelParamFromFloat(first);
  // Overrides the default parent that drelSpawnerCreate set. A null parent gives KLGOB_NONE.
  d->parent = parent ? klGobGetHandle(parent) : KLGOB_NONE;
  // The offset is taken only for a generator with a model.
  if (gob->model) d->offset = {k->offset[0], k->offset[1], k->offset[2]};
  d->reach = k->reach;
  drelGobSetBullseye(gob, k->bullseye);
  // Queued last, after the data is filled in. This also zeroes the countdown, so the first object
  // comes on the next think.
  drelSpawnerQueue(gob, count);
}

void setupSpawner(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) {
  drelFactoryGiveModel(gob, model);
  // Parameter 0 is the delay and parameter 1 the hit points.
  drelSpawnerCreate(gob, drelParamFloat(gob, 0), drelParamInt(gob, 1));
}

void setupSamsmiteGenerator(KLGOB* gob, KLSCENE*, KLGOB* parent, const char*) {
  // Parameter 2 is the first spawned parameter and parameter 0 the queue count. No model is given
  // here, unlike the Doganboy set-up.
  drelSamsmiteGeneratorCreate(gob, drelParamFloat(gob, 2), drelParamInt(gob, 0), parent);
}

void setupDoganboyGenerator(KLGOB* gob, KLSCENE*, KLGOB* parent, const char* model) {
  drelFactoryGiveModel(gob, model);
  drelDoganboyGeneratorCreate(gob, drelParamFloat(gob, 2), drelParamInt(gob, 0), parent);
}

// The kind is picked by the object's own type; an unknown type leaves the object unchanged.
void setupArea(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { createArea(gob, areaKind(drelGetGobType(gob))); }

}  // namespace

drelSpawnerData* drelSpawnerDataOf(KLGOB* gob) {
  // The class check is what makes the cast of classData valid.
  if (drelGobClassId(gob) != GOBCLASS_SPAWNER) return nullptr;
  return static_cast<drelSpawnerData*>(gob->record->classData);
}

void drelSpawnerCreate(KLGOB* gob, float delay, int hitpoints) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  auto* d = static_cast<drelSpawnerData*>(drelClassDataReplace(r, sizeof(drelSpawnerData), "drelSpawnerData"));
  if (!d) return;
  drelGobSetClass(gob, GOBCLASS_SPAWNER);
  // Puts kImpactStyle in the impact bits and keeps every other flag.
  r->flags = (r->flags & ~DREL_GOBF_IMPACT) | (kImpactStyle << DREL_GOBF_IMPACT_SHIFT);
  if (gob->model) {
    drelGobSetTargetable(gob, 1);
    // Hit points and their maximum are both set from drelDiffScale(hitpoints).
    drelSetHitpointsAndMaximum(r, drelDiffScale(hitpoints));
    r->damageFilter = kSpawnerFilter;
    drelGobSetExplodeOnContact(gob, 1);
  }
  // Spawned objects go under the spawner's parent, else under the spawner itself.
  d->parent = spawnParentOf(gob);
  d->delay = delay;
  // The next think adopts the children as the example.
  d->adoptChildren = 1;
}

void drelSamsmiteGeneratorCreate(KLGOB* gob, float first, int count, KLGOB* parent) {
  createGenerator(gob, OBJ_SAMSMITEGENERATOR, first, count, parent);
}

void drelDoganboyGeneratorCreate(KLGOB* gob, float first, int count, KLGOB* parent) {
  createGenerator(gob, OBJ_DOGANBOYGENERATOR, first, count, parent);
}

void drelSpawnerSetSpawnedObject(KLGOB* spawner, int type, const char* name, float p0, float p1, float p2, float p3,
                                 float delay, KLGOB* parent) {
  drelSpawnerData* d = drelSpawnerDataOf(spawner);
  if (!d) return;
  d->spawnedType = type;
  copyName(d->name, name);
  const float p[4] = {p0, p1, p2, p3};
  for (int i = 0; i < 4; i++) d->parameters[i] = drelParamFromFloat(p[i]);
  d->delay = delay;
  d->parent = parent ? klGobGetHandle(parent) : KLGOB_NONE;
}

KLGOB* drelSpawnerSpawnObject(KLGOB* spawner) {
  drelSpawnerData* d = drelSpawnerDataOf(spawner);
  if (!d) return nullptr;
  // The spawn animation plays even when there is no type to make.
  if (spawner->model && klAnimExists(spawner, ANIM_SPAWN)) klAnimPlay(spawner, ANIM_SPAWN, ANIMFLAG_OVERLAY);
  if (d->spawnedType == 0) return nullptr;
  char name[64];
  // Named "<spawner name>_spawn", cut to 63 characters.
  snprintf(name, sizeof name, "%s_spawn", spawner->name ? spawner->name : "");
  // Position, facing, parameters, offset and handle are copied first, because creating the object
  // can run scripts that move or remove the spawner.
  const fvector at = spawner->position;
  const quaternion facing = spawner->orientation;
  uint32_t params[4];
  memcpy(params, d->parameters, sizeof params);
  const fvector offset = d->offset;
  const klGobHandle self = klGobGetHandle(spawner);
  KLGOB* made = drelCreateObject(name, d->spawnedType, drelGetScene(), klGobFromHandle(d->parent), -1, &at, &facing,
                                 d->name[0] ? d->name : nullptr, params);
  // An object without a record is returned without the spawner link or the offset.
  if (!made || !drelGobHasRecord(made)) return made;
  made->record->spawner = self;
  // The offset is added after creation, on top of the spawner's position.
  made->position.x += offset.x;
  made->position.y += offset.y;
  made->position.z += offset.z;
  // The new object's set-up may have run scripts; the spawner may be gone.
  if (klGobFromHandle(self) != spawner) return made;
  // With an OnSpawn event, the script gets the spawner and then the new object pushed, and the
  // Doganboy set-up below is skipped. The object is looked up again by handle because the script
  // may remove it.
  if (drelGobHasEvent(spawner, DREL_EV_OnSpawn)) {
    const klGobHandle child = klGobGetHandle(made);
    drelScript([&] {
      drelPushGob(spawner);
      drelPushGob(made);
      drelGobCallEvent(spawner, DREL_EV_OnSpawn);
    });
    return klGobFromHandle(child);
  }
  // Doganboys hop with parameter 3 of the spawner as both values, are alerted, and are penned.
  if (drelGetGobType(spawner) == OBJ_DOGANBOYGENERATOR) {
    const float hop = drelParamFloat(spawner, 3);
    drelWalkerJumpRandomDirection(made, hop, hop);
    drelWalkerAlert(made, 0);
    float radius;
    // Parameter 0 of the spawned object holds a float's bits; they are copied back into a float to
    // give the pen radius.
    memcpy(&radius, &params[0], sizeof radius);
    // Penned about where it stands now, the model's offset included.
    if (drelWalkerData* w = drelWalkerDataOf(made)) w->penCentre = made->position;
    drelWalkerSetPen(made, nullptr, radius);
  }
  return made;
}

void drelSpawnerQueue(KLGOB* spawner, int count) {
  drelSpawnerData* d = drelSpawnerDataOf(spawner);
  if (!d || d->shutOff) return;
  // An empty queue restarts the countdown at 0, so the first new spawn does not wait a full delay.
  if (d->queued == 0) d->countdown = 0;
  // Added in double and saturated, so 2147483000 + 1000 gives 2147483647 instead of wrapping.
  d->queued = ToIntSaturated((double)d->queued + count);
}

void drelSpawnerShutOff(KLGOB* spawner) {
  drelSpawnerData* d = drelSpawnerDataOf(spawner);
  if (!d) return;
  d->queued = 0;
  // Nothing here clears shutOff, so a shut-off spawner stays off.
  d->shutOff = 1;
}

void drelSpawnerAddOne(KLGOB* spawner) {
  drelSpawnerData* d = drelSpawnerDataOf(spawner);
  // Unlike drelSpawnerQueue, this leaves the countdown as it is.
  if (d && !d->shutOff) d->queued = ToIntSaturated((double)d->queued + 1);
}

float drelSpawnerReach(KLGOB* spawner) {
  const drelSpawnerData* d = drelSpawnerDataOf(spawner);
  return d ? d->reach : 0;
}

void drelAreaDamageCreate(KLGOB* gob) { createArea(gob, areaKind(kFirstAreaKind)); }

drelAreaDamageData* drelAreaDamageDataOf(KLGOB* gob) {
  if (drelGobClassId(gob) != GOBCLASS_AREADAMAGE) return nullptr;
  return static_cast<drelAreaDamageData*>(gob->record->classData);
}

void drelSpawnerKindRegister(void) {
  const drelGobClass spawner = {.think = spawnerThink, .onDamage = spawnerDamage,
                                .onAnimLoop = deleteAfterDying, .saveState = spawnerSave,
                                .loadState = spawnerLoad};
  drelKindsClass(GOBCLASS_SPAWNER, spawner);
  drelKindAnswers answers = {};
  // The spawner answers reach queries and is told when one of its spawned objects is lost.
  answers.reach = drelSpawnerReach;
  answers.lostSpawn = drelSpawnerAddOne;
  drelKindsAnswer(GOBCLASS_SPAWNER, answers);
  drelKindsSetupRow(DREL_FACTORY_ROW_540, setupSpawner);
  drelKindsSetupRow(DREL_FACTORY_ROW_510, setupSamsmiteGenerator);
  drelKindsSetupRow(DREL_FACTORY_ROW_511, setupDoganboyGenerator);

  // Area emitters get only think, save and load handlers.
  const drelGobClass area = {.think = areaThink, .saveState = areaSave, .loadState = areaLoad};
  drelKindsClass(GOBCLASS_AREADAMAGE, area);
  drelKindsSetupRow(DREL_FACTORY_ROW_650, setupArea);
  drelKindsSetupRow(DREL_FACTORY_ROW_651, setupArea);
}
