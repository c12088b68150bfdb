// Simple level objects, each a handler class of its own: destructables,
// which break under the player's damage and go or leave a wreck; proximity
// doors, which open as the player comes near; and lava, which hurts the
// characters that touch it.
#pragma once
#include <cstdint>

#include "drel/drelgob.h"

struct klContact;
struct klSaveField;
struct klSaveStream;

// -- class data and its blocks ------------------------------------------------

// Class data of size bytes, zeroed, in place of any the record held; null
// when out of memory (the old data stays).
void* drelClassDataReplace(drelGobRecord* record, size_t size, const char* what);
// A class block as its fields give it; zeros for an object of the class
// without its data. No block is larger than DREL_CLASS_BLOCK_MAX bytes.
enum { DREL_CLASS_BLOCK_MAX = 128 };
void drelClassBlockSave(klSaveStream* stream, const void* data, const klSaveField* fields);
// A block read whole becomes the record's class data; a value the kind does
// not take (ok false), or no memory, fails the load (the stream's error is
// sticky).
void drelClassBlockKeep(KLGOB* gob, klSaveStream* stream, const void* block, size_t size, bool ok,
                        const char* what);

// -- destructables ------------------------------------------------------------

// Makes any object a destructable (type OBJ_DESTRUCTABLE), giving it a
// record first when it has none. Hit points and maximum are
// drelDiffScale(hitpoints), or hitpoints when that scales negative.
// Creation parameter p1 non-zero leaves a wreck instead of deleting it.
void drelCreateDestructable(KLGOB* gob, int hitpoints);

// -- proximity doors ----------------------------------------------------------

// The class data, saved as five 4-byte fields in this order.
struct drelProxDoorData {
  int32_t open;
  int32_t stayOpen;   // never closes by distance
  int32_t spare;      // kept and saved, read by nothing
  float radius;       // the player opens it nearer than this
  int32_t locked;     // ignores the player while non-zero
};
enum { DREL_PROXDOOR_SAVE_SIZE = 20 };

// Class GOBCLASS_PROXDOOR, closed and unlocked; radius 0 becomes 20. The
// object needs a record.
void drelProxDoorCreate(KLGOB* gob, float radius, int stayOpen, int spare);
// A non-zero lock closes an open door at once, cross-faded; 0 unlocks.
// Anything that is not a door is left alone.
void drelProxDoorLock(KLGOB* door, int lock);
drelProxDoorData* drelProxDoorDataOf(KLGOB* gob);   // null unless a door with its data

// -- lava ---------------------------------------------------------------------

// The class data, saved as four 4-byte fields in this order.
struct drelLavaData {
  int32_t kind;       // the object type, OBJ_LAVA to OBJ_LAVADEATH
  int32_t damage;     // what the timed kinds deal
  float interval;     // seconds of global time between timed damages
  float lastDamage;   // global time of the last timed damage
};
enum { DREL_LAVA_SAVE_SIZE = 16 };

// Class GOBCLASS_LAVA. The object needs a record; kind must be a lava type.
void drelLavaCreate(KLGOB* gob, int kind, int damage, float interval);
drelLavaData* drelLavaDataOf(KLGOB* gob);   // null unless lava with its data
// The characters' OnCollision calls this when they touch lava: the lava's
// kind deals its damage, the lava the attacker. Without a character with a
// record nothing happens; contact may be null.
void drelLavaTouch(KLGOB* lava, KLGOB* character, klContact* contact);

void drelObjectKindRegister(void);   // the classes and the set-ups of 530, 700 and 801

// -- explosions and effects ---------------------------------------------------

// Short-lived objects that delete themselves when their animation ends,
// or at once when it is missing. Explosion n is the model "explode<n>":
// with a count c above 0 it plays one of the animations 77 to 77 + c - 1
// at random, else the explosion animation.
void drelExplosionCreate(KLGOB* gob, int n, int count);
void drelEffectCreate(KLGOB* gob, int type);         // "effect<type - 625, two digits>"
void drelRicochetCreate(KLGOB* gob, int type);       // types 652 to 654
void drelOneShotEffectCreate(KLGOB* gob, const char* model);
// Classes 27 to 30 and the set-ups of 402, 429, 604, 623, 625, 630, 652, 680.
void drelEffectKindsRegister(void);
