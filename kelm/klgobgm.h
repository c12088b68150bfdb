// Model instances: the per-object state of a model that an object shows
// (its model field). The model itself is shared through its ".mod"
// resource record; the instance holds the state of every slot (animated
// transform, visibility, collision bits, shatter pieces) and of every
// animation, and answers for the slots' world transforms. An instance is
// built lazily, at the first use that needs its model.
#pragma once
#include <cstdint>

#include "kelm/klgob.h"
#include "kelm/klmodel.h"
#include "kelm/klsave.h"
#include "zent/ztres.h"

struct ztResourceRecord;
struct KLSCENE;
struct klShatterPiece;

// Play state of one animation of an instance.
typedef struct klAnimState {
  uint32_t playing;
  int32_t priority;
  uint32_t style;  // 0 loop, 1 once, 2 ping-pong, 3 and 4 as 1
  float time;      // 0 to 1
  float prevTime;
  float speed;  // animation lengths per second, negative backwards
  float weight;
  float weightRate;
  uint32_t justLooped;
  uint32_t playingLastFrame;
} klAnimState;

inline constexpr klSaveField klAnimStateSaved[] = {
    KL_SAVE_WORD(klAnimState, playing),    KL_SAVE_WORD(klAnimState, priority),
    KL_SAVE_WORD(klAnimState, style),      KL_SAVE_WORD(klAnimState, time),
    KL_SAVE_WORD(klAnimState, prevTime),   KL_SAVE_WORD(klAnimState, speed),
    KL_SAVE_WORD(klAnimState, weight),     KL_SAVE_WORD(klAnimState, weightRate),
    KL_SAVE_WORD(klAnimState, justLooped), KL_SAVE_WORD(klAnimState, playingLastFrame),
    KL_SAVE_END};

enum {
  KL_SLOT_OVERRIDE = 0x3,  // 0 none, 1 multiply, 2 replace
  KL_SLOT_VISIBLE = 0x4,
  KL_SLOT_COLLIDABLE = 0x8,
  KL_SLOT_BOUNCE = 0x10,  // shatter pieces bounce
  KL_SLOT_SOLID = 0x20,
};

// What every frame's animation and placement touch comes first, in one
// cache line.
typedef struct klSlotInstance {
  fvector position;  // relative to the parent slot, or to the object for a root
  quaternion rotation;
  fvector prevPosition;
  quaternion prevRotation;
  int16_t pieceCount;  // 0 whole, > 0 flying, -1 gone
  uint16_t flags;
  quaternion overrideRotation;
  klVec4 colour;
  float values[4];  // [2] self-illumination factor, [3] transparency
  fvector pieceMin, pieceMax;
  float shatterStart;
  float fade;
  float pieceLife;
  klShatterPiece* pieces;
} klSlotInstance;

// As saved; the pieces follow, pieceCount of them. The flags keep bits 0 to 5.
inline constexpr klSaveField klSlotSaved[] = {
    KL_SAVE_VECTOR(klSlotInstance, position),
    KL_SAVE_QUAD(klSlotInstance, rotation),
    KL_SAVE_VECTOR(klSlotInstance, prevPosition),
    KL_SAVE_QUAD(klSlotInstance, prevRotation),
    KL_SAVE_QUAD(klSlotInstance, overrideRotation),
    KL_SAVE_QUAD(klSlotInstance, colour),
    KL_SAVE_WORDS_OF(klSlotInstance, values, 4),
    KL_SAVE_VECTOR(klSlotInstance, pieceMin),
    KL_SAVE_VECTOR(klSlotInstance, pieceMax),
    KL_SAVE_WORD(klSlotInstance, shatterStart),
    KL_SAVE_WORD(klSlotInstance, fade),
    KL_SAVE_WORD(klSlotInstance, pieceLife),
    KL_SAVE_HALF(klSlotInstance, pieceCount),
    KL_SAVE_HALF_KEEP(klSlotInstance, flags, 0x3f),
    KL_SAVE_END};

enum {
  KL_INST_SHADOW_MESHES = 0x1,
  KL_INST_CASTS_SHADOWS = 0x2,
  KL_INST_SLOT_FLAG = 0x4,  // a slot's byte 126 had bit 0
  KL_INST_VISIBLE = 0x8,
  KL_INST_DRAWN = 0x10,  // set by the renderer
  KL_INST_NEW = 0x1e,
};

// What one track target acts on, resolved at its first key and checked at
// every later one: the game may delete a bound child or free a bound sound.
typedef struct klAnimBinding {
  klGobHandle child;  // KLGOB_NONE until bound
  struct KLGOBSOUND* sound;
} klAnimBinding;

// A slot track's value sampled at an animation time, before the blend by
// the state's weight: a state whose time stands still (one fading out)
// samples the same keys every frame.
typedef struct klAnimSample {
  uint32_t timeBits;  // the time, bit for bit
  uint32_t set;
  float value[4];
} klAnimSample;

typedef struct klModelInstance {
  ztResourceRecord* model;  // ".mod"
  ztResourceRecord* bsp;    // ".bsp", or null
  fvector boxMin, boxMax;
  klSlotInstance* slots;  // null while not built
  klAnimState* anims;
  klAnimState* current;
  klAnimState* previous;
  klAnimBinding* bindings;  // one per track target, null until a key needs one
  klAnimSample* samples;    // one per track, null until a slot track is sampled
  const struct klModelData* sampled;  // the model data they were taken from
  int32_t sampleCount;
  float transparency;
  int32_t slotCount;
  int16_t animCount;
  uint16_t flags;
} klModelInstance;

klModelInstance* klGobGMCreate(const char* modelName);  // null when no such model exists
klModelData* klGobGMGetModel(KLGOB* gob);  // builds and loads as needed; null for a bad model
void klGobGMBuild(KLGOB* gob);
int  klGobGMIsBuilt(const KLGOB* gob);
int  klGobGMBuildIfLoaded(KLGOB* gob);  // builds an unbuilt instance whose ".mod" has loaded; 1 when it did
void klGobGMFree(KLGOB* gob);
ztResourceRecord* klGobGMFindTree(const char* name);  // the ".bsp" record of that name, or null

int klGobGMGetTotalSlots(KLGOB* gob);
int klGobGMGetSltIndexByName(KLGOB* gob, const char* name);  // the last match, -1 none
// The slot's name, terminated; null for an index out of range or no model.
const char* klGobGMGetSltNameByIndex(KLGOB* gob, int index);
klSlotInstance* klGobGMGetSlot(KLGOB* gob, int index);  // null out of range
int klGobGMGetSlotIndex(KLGOB* gob, const klSlotInstance* slot);

// World transform of a slot; slot -1 (or one the model does not have) gives
// the object's own transform.
void klGobGMGetSlotWorld(KLGOB* gob, int slot, fvector* position, quaternion* orientation);
// The same from the previous transforms, without override rotations.
void klGobGMGetSlotWorldPrev(KLGOB* gob, int slot, fvector* position, quaternion* orientation);
int  klGobGMGetBoundingSphere(KLGOB* gob, fvector* centre, float* radius);
int  klGobGMIsWorldModel(KLGOB* gob);
// The loaded data of a world model, as it stands (nothing is loaded or
// built); null for any other object. Inline for the collision queries.
inline klModelData* klGobGMWorldModelData(KLGOB* gob) {
  ztResourceRecord* r = gob && gob->model ? gob->model->model : nullptr;
  klModelData* md = r && r->state == ZT_RES_LOADED ? (klModelData*)r->object : nullptr;
  return md && md->header->worldModel ? md : nullptr;
}
void klGobPlaceSlotChildren(KLSCENE* scene, KLGOB* gob);

void klGobGMSetTransparency(KLGOB* gob, float value);  // the object and its descendants
void klGobGMSetVisible(KLGOB* gob, int on);            // the object and its descendants
void klGobGMCastShadows(KLGOB* gob, int on);
void klGobGMSetSltVisible(KLGOB* gob, int slot, int on);
void klGobGMSetSolid(KLGOB* gob, int slot, int on);
int  klGobGMIsSolid(KLGOB* gob, int slot);

// Post-load and unload handlers of ".mod" and ".bsp" resources, and their
// registration with the resource table.
void klHModelLoad(ztResourceRecord* r);
void klHModelUnload(ztResourceRecord* r);
void klBspLoad(ztResourceRecord* r);
void klBspUnload(ztResourceRecord* r);
void klModelInitHandlers(void);
