// Spawners, which make objects of one type one at a time, on demand or from
// a queue with a delay between them; the two generators, spawners preset to
// make Samsmites or Doganboys; and area-damage emitters, invisible objects
// that hurt everything near them for a few seconds.
#pragma once
#include <cstdint>

#include "drel/drelgob.h"

// The class data. Saved as the spawned type, the name as a string of at
// most 15 characters and its NUL, then the rest as 4-byte words in order.
struct drelSpawnerData {
  int32_t spawnedType;     // 0: nothing
  char name[16];           // model of the spawned objects, "" none
  uint32_t parameters[4];  // their creation parameters
  klGobHandle parent;      // they are made under it; KLGOB_NONE: the scene's root
  float delay;             // seconds between queued spawns
  int32_t queued;
  float countdown;         // to the next queued spawn
  int32_t adoptChildren;   // the first think takes the children as the example
  fvector offset;          // added to each spawned object's position
  int32_t shutOff;
  float reach;             // added to the reach of area damage against it
};
enum { DREL_SPAWNER_SAVE_SIZE = 60 };   // and the name's length

// The class data of an emitter, saved as seven 4-byte words in this order.
struct drelAreaDamageData {
  float lifetime;
  int32_t minimum, maximum;
  float interval;     // seconds of global time between hurts
  float lastDamage;   // global time of the last
  float radius;
  int32_t damageType;
};
enum { DREL_AREADAMAGE_SAVE_SIZE = 28 };

// Class GOBCLASS_SPAWNER. With a model also targetable, with hit points
// drelDiffScale(hitpoints), damage filter 9 and exploding projectiles. The
// object needs a record.
void drelSpawnerCreate(KLGOB* gob, float delay, int hitpoints);
// Spawners preset for OBJ_SAMSMITE and OBJ_DOGANBOY: spawned parameter 0
// is first, parent null makes them at the scene's root, count are queued.
void drelSamsmiteGeneratorCreate(KLGOB* gob, float first, int count, KLGOB* parent);
void drelDoganboyGeneratorCreate(KLGOB* gob, float first, int count, KLGOB* parent);
drelSpawnerData* drelSpawnerDataOf(KLGOB* gob);   // null unless a spawner with its data

// Script calls; anything that is not a spawner is left alone. A name longer
// than 15 characters is cut to 15, as the resource table compares names.
void drelSpawnerSetSpawnedObject(KLGOB* spawner, int type, const char* name, float p0, float p1, float p2, float p3,
                                 float delay, KLGOB* parent);
KLGOB* drelSpawnerSpawnObject(KLGOB* spawner);   // null when nothing was made
void drelSpawnerQueue(KLGOB* spawner, int count);
void drelSpawnerShutOff(KLGOB* spawner);
// One more queued unless shut off: one of its spawned objects is gone.
void drelSpawnerAddOne(KLGOB* spawner);
float drelSpawnerReach(KLGOB* spawner);   // 0 for anything else

// Class GOBCLASS_AREADAMAGE with the values of the kind of that type
// (OBJ_ 650 or 651). The object needs a record.
void drelAreaDamageCreate(KLGOB* gob, int type);
drelAreaDamageData* drelAreaDamageDataOf(KLGOB* gob);

void drelSpawnerKindRegister(void);   // classes 14 and 18, the set-ups of 510, 511, 540, 650 and 651
