// Game objects: named nodes of a scene tree with a world transform, a parent
// (a scene root, another object, or one slot of the parent's model) and
// optional components. Objects are referred to by handle: a generation count
// above a slot of a 2048-entry table, so a handle to a destroyed object
// resolves to nothing. Deletion is deferred to the next flush.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelm/klmath.h"
#include "kelm/klsave.h"
#include "zent/kllist.h"
#include "zent/ztassert.h"

struct KLSCENE;
struct klModelInstance;
struct klCamera;
struct klPhysics;
struct KLGOBLIGHT;
struct klEmitter;
struct klRigidBody;
struct drelGobRecord;

typedef uint32_t klGobHandle;

#define KLGOB_NONE ((klGobHandle)-1)  // the two null handles
#define KLGOB_NONE2 ((klGobHandle)-2)
#define KLGOB_MAX_HANDLES 2048

enum {
  KLGOB_DELETED = 0x1,     // queued for destruction
  KLGOB_REGISTERED = 0x2,  // has been put into its scene's per-frame lists
  KLGOB_FORCEFIELD = 0x4,  // a force-field source
  KLGOB_STASIS = 0x8,      // the object and its subtree are not updated, listed or drawn
  KLGOB_HIDDEN = 0x10,     // not drawn by the camera rendering now
  KLGOB_ONSLOT = 0x20,     // carried by a slot of the parent's model
};

typedef struct KLGOB {
  char* name;  // points at nameBuf unless a script gave the object another text
  char nameBuf[17];
  fvector position;  // world transform, also for objects under a parent
  quaternion orientation;
  fvector prevPosition;  // at the start of this frame's update
  quaternion prevOrientation;
  fvector preMovePosition;  // before this frame's physics or slot placement
  klGobHandle handle;
  klModelInstance* model;
  klCamera* camera;
  klPhysics* physics;
  KLGOBLIGHT* light;
  klEmitter* emitter;
  klList sounds;  // of KLGOBSOUND*
  klRigidBody* rigidBody;
  drelGobRecord* record;  // the game's
  klGobHandle parent;     // KLGOB_NONE for a root
  int32_t parentSlot;     // valid while KLGOB_ONSLOT is set
  uint8_t tag;            // child tag of animation targets, 255 when none
  klList children;        // of klGobHandle, in attachment order
  float timer;            // countdown in seconds; 0 is not running
  uint16_t shatterCount;  // slots whose shatter pieces still fly
  uint16_t flags;
  // Where the object's pointer sits in a scene's model list (objectModels
  // or worldModels), so that freeing it takes it out without a search.
  klList* modelsList;      // null while in none
  int32_t modelsAt;
  uint8_t modelsListedTwice;  // listed again before leaving: freeing searches every list
} KLGOB;
// The object record as saved, after its name and before its components;
// the flags keep bits 0 to 5.
inline constexpr klSaveField klGobSaved[] = {
    KL_SAVE_VECTOR(KLGOB, position),        KL_SAVE_QUAD(KLGOB, orientation),
    KL_SAVE_VECTOR(KLGOB, prevPosition),    KL_SAVE_QUAD(KLGOB, prevOrientation),
    KL_SAVE_VECTOR(KLGOB, preMovePosition), KL_SAVE_WORD(KLGOB, handle),
    KL_SAVE_WORD(KLGOB, parent),            KL_SAVE_WORD(KLGOB, parentSlot),
    KL_SAVE_BYTES_OF(KLGOB, tag, 1),        KL_SAVE_WORD(KLGOB, timer),
    KL_SAVE_HALF(KLGOB, shatterCount),      KL_SAVE_HALF_KEEP(KLGOB, flags, 0x3f),
    KL_SAVE_END};

// The scratch list of the BSP box queries; each query clears it first.
klList* klGobScratchList(void);
// Bumped whenever a list of handles loses stale entries, a scene's per-kind
// lists gain entries or are cleared, or an object loses its physics: the
// queries keep candidate lists made from the model list until it changes.
extern uint32_t klGobListsEpoch;  // read through klGobGetListsEpoch
inline uint32_t klGobGetListsEpoch(void) { return klGobListsEpoch; }
void klGobBumpListsEpoch(void);
// Every walk over objects is bracketed by these: a flush asked for during a
// walk waits for the next one, so no walk meets a freed object. Enter answers
// 0 when the nesting is deeper than any tree can be (a cycle in bad data);
// the walk then goes no further, and Leave is called all the same.
int klGobWalkEnter(void);
void klGobWalkLeave(void);

void klGobInit(void);
KLGOB* klGobCreate(const char* name);  // null when all handle slots are taken
void klGobAttach(KLSCENE* scene, KLGOB* parent, KLGOB* gob, int slot);
void klGobDelete(KLGOB* gob);
void klGobFlushDeleted(KLSCENE* scene);
void klGobDestroy(KLSCENE* scene, KLGOB* gob);
// The record and its components, without the game's hook: for a record the
// game has never seen.
void klGobFree(KLGOB* gob);

klGobHandle klGobGetHandle(const KLGOB* gob);
// The object a handle names, null for a stale or null handle. Inline: the
// passes resolve a handle per object and per candidate.
typedef struct klHandleSlot {
  KLGOB* gob;
  uint16_t generation;
} klHandleSlot;
extern klHandleSlot klGobHandles[KLGOB_MAX_HANDLES];  // by a handle's low half
inline KLGOB* klGobFromHandle(klGobHandle handle) {
  uint32_t slot = handle & 0xffff;
  if (handle == KLGOB_NONE || handle == KLGOB_NONE2 || slot >= KLGOB_MAX_HANDLES ||
      klGobHandles[slot].generation != (uint16_t)(handle >> 16))
    return nullptr;
  ZT_ASSERT(!klGobHandles[slot].gob || (klGobHandles[slot].gob->handle & 0xFFFF) == slot);  // it holds its own slot
  return klGobHandles[slot].gob;
}
klGobHandle klGobFindByName(const char* name);
void klGobHandleSplit(klGobHandle handle, uint16_t* generation, uint16_t* slot);
klGobHandle klGobHandleMake(uint16_t generation, uint16_t slot);
// For the scene save and load only. Setting a generation and restoring an
// object answer 0 and change nothing for a slot that holds an object (and
// a restore for one of another generation or out of range).
uint16_t klGobHandleGetGeneration(int slot);
int klGobHandleSetGeneration(int slot, uint16_t generation);
int klGobHandleRestore(KLGOB* gob);
// Deletes every live object and flushes at once; 0, changing nothing,
// inside a walk or a flush, and 0 when a destroy hook left a new object.
int klGobDeleteAll(void);

void klGobAddChild(KLGOB* parent, KLGOB* child);
void klGobRemoveChild(KLGOB* parent, KLGOB* child);
int klGobGetChildCount(const KLGOB* gob);
KLGOB* klGobGetChild(KLGOB* gob, int index);
// The object at index of a list of handles; stale entries met there are
// removed and the same index tried again; null past the end.
// Inline, as every walk calls it twice an object; the stale entries go
// through klGobResolveDropping.
KLGOB* klGobResolveDropping(klList* handles, int index);
inline KLGOB* klGobResolveAt(klList* handles, int index) {
  if (index < 0 || index >= handles->count) return nullptr;
  KLGOB* gob = klGobFromHandle((klGobHandle)handles->items[index]);
  return gob ? gob : klGobResolveDropping(handles, index);
}
// The next index of a walk over a list of handles that has just visited gob
// at index: past it while it is still there, else index itself, where the
// entry after it now stands (gob or an entry before it left the list).
inline int klGobWalkNext(klList* handles, int index, const KLGOB* gob) {
  return klGobResolveAt(handles, index) == gob ? index + 1 : index;
}
int klGobIsAncestor(const KLGOB* a, const KLGOB* b);  // a is b or one of b's ancestors

void klGobEnterStasis(KLGOB* gob);
void klGobExitStasis(KLGOB* gob);
// Whether gob or one of its ancestors is in stasis. Inline for the common
// case of a root out of stasis; the chain above goes out of line.
int klGobIsStasisAbove(const KLGOB* parent);
inline int klGobIsStasis(const KLGOB* gob) {
  if (!gob) return 0;
  if (gob->flags & KLGOB_STASIS) return 1;
  const KLGOB* up = klGobFromHandle(gob->parent);
  return up ? klGobIsStasisAbove(up) : 0;
}
void klGobSetTimer(KLGOB* gob, float seconds);
void klGobSetTransform(KLGOB* gob, const fvector* position, const quaternion* orientation);

int klGobIsStaticWorld(KLGOB* gob);
int klGobIsStaticObject(KLGOB* gob);
int klGobIsWorldModel(KLGOB* gob);

void klGobSumForceFields(KLSCENE* scene, KLGOB* gob, fvector* force);
void klGobDistanceFade(KLGOB* viewer, KLGOB* gob);
void klGobRegisterTree(KLSCENE* scene, KLGOB* gob);
void klGobUpdate(KLSCENE* scene, KLGOB* gob);
