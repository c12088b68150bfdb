// Game objects, the handle table, deferred deletion and the object update.
//
// Every walk over objects goes by index and resolves each handle when it
// reaches it, so the game may create, delete or re-attach objects inside a
// hook without a walk reading a moved array or a freed object: deletion only
// queues, and the flush waits while a walk is in progress.
#include "kelm/klgob.h"

#include <cstring>

#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klemit.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klhooks.h"
#include "kelm/kllight.h"
#include "kelm/klphys.h"
#include "kelm/klrigid.h"
#include "kelm/klscene.h"
#include "kelm/klshatter.h"
#include "zent/ztassert.h"
#include "zent/ztmem.h"
#include "zent/ztstr.h"
#include "zent/zttime.h"

klHandleSlot klGobHandles[KLGOB_MAX_HANDLES];

static struct {
  klList pendingDelete;  // of KLGOB*
  int flushing;
  klList scratch;   // of the BSP box queries
  int walkDepth;
} kg = {{}, 0, {}, 0};

// Nesting deeper than this can only come from a cycle of parents in bad
// data; the walk stops there instead of overflowing the stack.
static const int kMaxWalkDepth = 2 * KLGOB_MAX_HANDLES;

int klGobWalkEnter(void) { return ++kg.walkDepth <= kMaxWalkDepth; }
void klGobWalkLeave(void) {
  ZT_ASSERT(kg.walkDepth > 0);  // every leave closes an enter
  kg.walkDepth--;
}

klList* klGobScratchList(void) { return &kg.scratch; }
uint32_t klGobListsEpoch;
void klGobBumpListsEpoch(void) { klGobListsEpoch++; }

static klGobHandle handleAt(const klList* list, int i) { return (klGobHandle)klListGet(list, i); }

void klGobInit(void) {
  memset(klGobHandles, 0, sizeof klGobHandles);
  klListFree(&kg.pendingDelete, ZT_HERE);
  klListFree(&kg.scratch, ZT_HERE);
  klShakeSoundForget();
  klSetViewerGob(KLGOB_NONE);
}

klGobHandle klGobHandleMake(uint16_t generation, uint16_t slot) { return (klGobHandle)generation << 16 | slot; }

void klGobHandleSplit(klGobHandle handle, uint16_t* generation, uint16_t* slot) {
  *generation = (uint16_t)(handle >> 16);
  *slot = (uint16_t)(handle & 0xffff);
}

klGobHandle klGobGetHandle(const KLGOB* gob) { return gob ? gob->handle : KLGOB_NONE; }


uint16_t klGobHandleGetGeneration(int slot) {
  return slot >= 0 && slot < KLGOB_MAX_HANDLES ? klGobHandles[slot].generation : 0;
}

// A live slot keeps its generation: changing it would leave the object
// there unreachable by its own handle.
int klGobHandleSetGeneration(int slot, uint16_t generation) {
  if (slot < 0 || slot >= KLGOB_MAX_HANDLES || klGobHandles[slot].gob) return 0;
  klGobHandles[slot].generation = generation;
  return 1;
}

// A loaded object takes the slot its handle names; a slot held by another
// object, or of another generation, refuses it, so that no two objects
// ever answer to one handle.
int klGobHandleRestore(KLGOB* gob) {
  uint16_t generation, slot;
  if (!gob) return 0;
  klGobHandleSplit(gob->handle, &generation, &slot);
  if (slot >= KLGOB_MAX_HANDLES || klGobHandles[slot].gob || klGobHandles[slot].generation != generation) return 0;
  klGobHandles[slot].gob = gob;
  return 1;
}

int klGobDeleteAll(void) {
  if (kg.walkDepth > 0 || kg.flushing) return 0;
  for (int i = 0; i < KLGOB_MAX_HANDLES; i++)
    if (klGobHandles[i].gob) klGobDelete(klGobHandles[i].gob);
  klGobFlushDeleted(nullptr);
  for (int i = 0; i < KLGOB_MAX_HANDLES; i++)
    if (klGobHandles[i].gob) return 0;  // a destroy hook made a new one
  return 1;
}

klGobHandle klGobFindByName(const char* name) {
  if (!name) return KLGOB_NONE;
  for (int i = 0; i < KLGOB_MAX_HANDLES; i++) {
    KLGOB* gob = klGobHandles[i].gob;
    if (gob && gob->name && ztStrCaseCmp(gob->name, name) == 0) return gob->handle;
  }
  return KLGOB_NONE;
}

KLGOB* klGobCreate(const char* name) {
  int slot = 0;
  while (slot < KLGOB_MAX_HANDLES && klGobHandles[slot].gob) slot++;
  if (slot == KLGOB_MAX_HANDLES) return nullptr;
  KLGOB* gob = (KLGOB*)ZT_ALLOC(sizeof(KLGOB), 0);
  if (!gob) return nullptr;
  memset(gob, 0, sizeof *gob);
  gob->name = gob->nameBuf;
  if (name) strncpy(gob->nameBuf, name, 16);
  QuatIdentity(&gob->orientation);
  QuatIdentity(&gob->prevOrientation);
  gob->parent = KLGOB_NONE;
  gob->parentSlot = -1;
  gob->tag = 255;
  klGobHandles[slot].gob = gob;
  // Scripts carry handles as the single-precision number of their bits; a
  // generation whose bits 7-14 are all set would make that a NaN, which the
  // script library need not keep bit for bit.
  do klGobHandles[slot].generation++;
  while ((klGobHandles[slot].generation & 0x7f80) == 0x7f80);
  gob->handle = klGobHandleMake(klGobHandles[slot].generation, (uint16_t)slot);
  drelHookGobCreated(gob);
  return gob;
}

int klGobIsAncestor(const KLGOB* a, const KLGOB* b) {
  if (!a) return 0;
  for (int steps = 0; b && steps <= KLGOB_MAX_HANDLES; steps++) {
    if (a == b) return 1;
    b = klGobFromHandle(b->parent);
  }
  return 0;
}

void klGobAddChild(KLGOB* parent, KLGOB* child) {
  if (parent && child) klListAppend(&parent->children, child->handle, ZT_HERE);
}

void klGobRemoveChild(KLGOB* parent, KLGOB* child) {
  if (parent && child) klListRemove(&parent->children, child->handle, ZT_HERE);
}

int klGobGetChildCount(const KLGOB* gob) { return gob ? gob->children.count : 0; }

// The entries of gone objects from index on leave the list.
KLGOB* klGobResolveDropping(klList* list, int index) {
  while (index >= 0 && index < list->count) {
    KLGOB* gob = klGobFromHandle(handleAt(list, index));
    if (gob) return gob;
    klListRemoveAt(list, index, ZT_HERE);
    klGobListsEpoch++;
  }
  return nullptr;
}

KLGOB* klGobGetChild(KLGOB* gob, int index) { return gob ? klGobResolveAt(&gob->children, index) : nullptr; }

void klGobAttach(KLSCENE* scene, KLGOB* parent, KLGOB* gob, int slot) {
  if (!gob) return;
  if (parent && klGobIsAncestor(gob, parent)) return;  // would make a cycle
  KLGOB* old = klGobFromHandle(gob->parent);
  // A root may be one of another scene than the one it joins: it has one
  // place in the world, or the saves would write it twice.
  if (old)
    klGobRemoveChild(old, gob);
  else if (scene || parent)
    klSceneUnrootGob(gob);
  if (parent) {
    gob->parent = parent->handle;
    klGobAddChild(parent, gob);
  } else {
    gob->parent = KLGOB_NONE;
    if (scene) klSceneAddGob(scene, gob);
  }
  if (klGobFromHandle(gob->parent) && slot >= 0) {
    gob->flags |= KLGOB_ONSLOT;
    gob->parentSlot = slot;
  } else {
    gob->flags &= ~KLGOB_ONSLOT;
  }
}

void klGobDelete(KLGOB* gob) {
  if (!gob) return;
  if (klGobWalkEnter()) {
    gob->flags |= KLGOB_DELETED;
    klListAppendUnique(&kg.pendingDelete, (klListItem)gob, ZT_HERE);
    KLGOB* child;
    for (int i = 0; (child = klGobGetChild(gob, i)); i = klGobWalkNext(&gob->children, i, child)) klGobDelete(child);
  }
  klGobWalkLeave();
}

void klGobFree(KLGOB* gob) {
  if (!gob) return;
  klSceneForgetGob(gob);
  if (!kg.flushing) klSceneCloseHoles();  // a flush closes them once, at its end
  klGobSoundFreeAll(gob);
  if (gob->physics) klGobPhysicsFree(gob);
  if (gob->camera) klGobGCFree(gob);
  if (gob->emitter) klGobEmitterFree(gob);
  if (gob->light) klGobGLFree(gob);
  if (gob->model) klGobGMFree(gob);
  if (gob->rigidBody) klGobRigidBodyFree(gob);
  klListFree(&gob->sounds, ZT_HERE);
  klListFree(&gob->children, ZT_HERE);
  // A name a script gave is a copy of its own (drelLuaSetText).
  if (gob->name != gob->nameBuf) ZT_FREE(gob->name);
  ZT_FREE(gob);
}

void klGobDestroy(KLSCENE* scene, KLGOB* gob) {
  if (!gob) return;
  ZT_ASSERT(kg.walkDepth == 0);  // a walk never meets a freed object
  drelHookGobDestroyed(gob);
  klGobFree(gob);
}

// Objects queued by the destroy hooks are destroyed in the same flush. A
// destroyed entry is zeroed at once, so an object created at a recycled
// address and deleted in a hook still gets queued.
void klGobFlushDeleted(KLSCENE* scene) {
  if (kg.walkDepth > 0 || kg.flushing) return;  // the objects stay queued for the next flush
  kg.flushing = 1;
  for (int i = 0; i < kg.pendingDelete.count; i++) {
    KLGOB* gob = (KLGOB*)kg.pendingDelete.items[i];
    if (!gob) continue;
    kg.pendingDelete.items[i] = 0;
    uint16_t generation, slot;
    klGobHandleSplit(gob->handle, &generation, &slot);
    int owned = slot < KLGOB_MAX_HANDLES && klGobHandles[slot].gob == gob;
    klGobDestroy(scene, gob);
    if (owned) klGobHandles[slot].gob = nullptr;  // the generation stays
  }
  klListClear(&kg.pendingDelete, ZT_HERE);
  klSceneCloseHoles();
  kg.flushing = 0;
}

void klGobEnterStasis(KLGOB* gob) {
  if (!gob || (gob->flags & KLGOB_STASIS)) return;
  klGobStopAnimSounds(gob, -1);
  gob->flags |= KLGOB_STASIS;
}

void klGobExitStasis(KLGOB* gob) {
  if (gob) gob->flags &= ~KLGOB_STASIS;
}

// The walk is bounded, as a cycle of parents must not hang it; the object
// asked about was step 0.
int klGobIsStasisAbove(const KLGOB* gob) {
  for (int steps = 1; gob && steps <= KLGOB_MAX_HANDLES; steps++) {
    if (gob->flags & KLGOB_STASIS) return 1;
    gob = klGobFromHandle(gob->parent);
  }
  return 0;
}

void klGobSetTimer(KLGOB* gob, float seconds) {
  if (gob) gob->timer = seconds;
}

void klGobSetTransform(KLGOB* gob, const fvector* position, const quaternion* orientation) {
  if (!gob) return;
  gob->position = gob->prevPosition = gob->preMovePosition = *position;
  gob->orientation = gob->prevOrientation = *orientation;
  if (gob->physics) klGobPhysicsReset(gob->physics);
}

// The collision passes ask these of every object near a mover: the world
// model test is the inline one.
int klGobIsWorldModel(KLGOB* gob) { return klGobGMWorldModelData(gob) != nullptr; }

int klGobIsStaticWorld(KLGOB* gob) { return gob && !gob->physics && klGobGMWorldModelData(gob); }

int klGobIsStaticObject(KLGOB* gob) { return gob && !gob->physics && gob->model && !klGobGMWorldModelData(gob); }

void klGobSumForceFields(KLSCENE* scene, KLGOB* gob, fvector* force) {
  VectorSet(force, 0, 0, 0);
  if (!scene) return;
  for (int i = 0; i < scene->forceFields.count; i++) {
    KLGOB* field = klGobFromHandle(handleAt(&scene->forceFields, i));
    if (!field) continue;
    fvector f = {0, 0, 0};
    drelHookForceField(field, gob, &f);
    // Fields far out of scale overflow together: one that would take the
    // sum past the float range is left out.
    fvector sum = *force;
    VectorAdd(&sum, &f);
    if (VectorIsFinite(&sum)) *force = sum;
  }
}

// The radius is the model file's own (the renderer's), not the sphere around the box.
void klGobDistanceFade(KLGOB* viewer, KLGOB* gob) {
  if (!viewer || !gob) return;
  klModelData* md = klGobGMGetModel(gob);
  float radius = md ? md->header->radius : 0;
  float d = Distance(&viewer->position, &gob->position);
  float limit = radius - 2 > 2.5f ? radius - 2 : 2.5f;
  float value = d >= limit ? 1.0f : d > limit - 1 ? d - (limit - 1) : 0.0f;
  klGobGMSetTransparency(gob, value);
}

static void listHandle(klList* list, KLGOB* gob) { klListAppend(list, gob->handle, ZT_HERE); }

// Lists gob and its tree; gob and its ancestors are known to be out of stasis.
static void registerTree(KLSCENE* scene, KLGOB* gob) {
  if (klGobWalkEnter()) {
    gob->flags |= KLGOB_REGISTERED;
    klGobListsEpoch++;
    scene->objectsRegistered++;
    if (gob->physics) listHandle(&scene->physicsList, gob);
    if (gob->model) {
      klSceneListModel(scene, gob, klGobIsStaticWorld(gob));
      listHandle(&scene->modelList, gob);
    }
    if (gob->camera && klGobGCIsEnabled(gob)) listHandle(&scene->cameraList, gob);
    if (gob->emitter && klGobEmitterIsActive(gob)) listHandle(&scene->emitterList, gob);
    if (gob->light && klGobGLIsOn(gob)) {
      int affects = klGobGLAffects(gob);
      if (affects == 0 || affects == 1) listHandle(&scene->worldLightList, gob);
      if (affects == 0 || affects == 2) listHandle(&scene->objectLightList, gob);
      listHandle(&scene->lightList, gob);
    }
    KLGOB* child;
    for (int i = 0; (child = klGobGetChild(gob, i)); i = klGobWalkNext(&gob->children, i, child)) {
      if (child->flags & KLGOB_STASIS) continue;
      scene->treesVisited++;
      // A child whose parent is gob has no ancestor in stasis; one listed
      // here under another parent has its own chain looked at.
      if (child->parent == gob->handle || !klGobIsStasis(child)) registerTree(scene, child);
    }
    if (gob->flags & KLGOB_FORCEFIELD) listHandle(&scene->forceFields, gob);
  }
  klGobWalkLeave();
}

void klGobRegisterTree(KLSCENE* scene, KLGOB* gob) {
  if (!scene) return;
  scene->treesVisited++;
  if (!gob || klGobIsStasis(gob)) return;
  registerTree(scene, gob);
}

void klGobUpdate(KLSCENE* scene, KLGOB* gob) {
  if (!scene || !gob || (gob->flags & KLGOB_STASIS)) return;
  if (klGobWalkEnter()) {
    if (!(gob->flags & KLGOB_REGISTERED)) klGobRegisterTree(scene, gob);
    if (gob->physics) klGobPhysicsFrameStart(gob);
    gob->prevPosition = gob->position;
    gob->prevOrientation = gob->orientation;
    if (gob->timer > 0) {
      gob->timer -= ztGetDeltaT();
      if (gob->timer <= 0) drelHookGobTimer(gob);
    }
    if (gob->record) drelHookGobThink(gob);
    if (gob->physics && !(gob->flags & KLGOB_ONSLOT)) {
      if (gob->rigidBody) {
        klGobRigidBodyStep(gob, scene);
        klGobPhysicsZeroCarried(gob);
      } else {
        klGobPhysicsStep(gob, scene);
      }
    }
    if (gob->model) {
      if (gob->shatterCount > 0 && klGobIsStaticWorld(gob))
        klGobGMUpdateShatter(scene, gob);
      else
        klGobGMUpdateAnims(gob);
      if (gob->model) scene->slotsUpdated += klGobGMGetTotalSlots(gob);
    }
    if (gob->emitter) {
      if (klGobEmitterIsRunning(gob))
        klGobEmitterUpdate(scene, gob);
      else
        klGobEnterStasis(gob);
    }
    if (gob->sounds.count > 0) klGobSoundUpdate(scene, gob);
    KLGOB* child;
    for (int i = 0; (child = klGobGetChild(gob, i)); i = klGobWalkNext(&gob->children, i, child))
      if (!(child->flags & KLGOB_STASIS)) klGobUpdate(scene, child);
  }
  klGobWalkLeave();
}
