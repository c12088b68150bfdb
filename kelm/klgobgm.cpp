/*
 * Builds and queries the model instance of an object. klGobGMCreate only ties a zeroed instance to
 * its ".mod" record. The first klGobGMGetModel, or klGobGMBuildIfLoaded once the record has
 * loaded, sizes the slot and animation state from the loaded model data. Slot world transforms are
 * composed up the slot's parent chain and then through the object's transform, and
 * klGobPlaceSlotChildren uses them each frame to move the children carried on slots. Walks over
 * descendants are bracketed by klGobWalkEnter and klGobWalkLeave, so no flush can free an object
 * during the walk.
 */
#include "kelm/klgobgm.h"

#include <cstring>

#include "kelm/klanim.h"
#include "kelm/klemit.h"
#include "kelm/klres.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"

namespace {

klModelData* loadedModel(klModelInstance* in) { return (klModelData*)ztGetResource(in->model); }

template <class T>
T* allocZeroed(int32_t n) {
  // A count of zero or below still allocates one element: a model with no slots gets a non-null
  // slots array, which is what marks an instance as built, while slotCount stays 0.
  size_t bytes = sizeof(T) * (size_t)(n > 0 ? n : 1);
  T* p = (T*)ZT_ALLOC(bytes, 0);
  if (p) memset(p, 0, bytes);
  return p;
}

// Empties everything Build makes, so Build can run again on the same instance; bsp and the box are
// left as they are. The pieces go before the array that holds their pointers.
void freeBuiltState(klModelInstance* in) {
  ZT_FREE(in->bindings);
  ZT_FREE(in->samples);
  ZT_FREE(in->anims);
  if (in->slots)
    for (int i = 0; i < in->slotCount; i++) ZT_FREE(in->slots[i].pieces);
  ZT_FREE(in->slots);
  in->bindings = nullptr;
  in->samples = nullptr;
  in->sampled = nullptr;
  in->sampleCount = 0;
  in->anims = nullptr;
  in->slots = nullptr;
  in->current = in->previous = nullptr;
  in->slotCount = 0;
  in->animCount = 0;
}

// Only bit 0 of the model's visible, collidable and solid bytes counts.
void initSlot(klSlotInstance* si, const klModSlot* s) {
  memset(si, 0, sizeof *si);
  QuatIdentity(&si->rotation);
  QuatIdentity(&si->overrideRotation);
  if (s->visible & 1) si->flags |= KL_SLOT_VISIBLE;
  if (s->collidable & 1) si->flags |= KL_SLOT_COLLIDABLE;
  if (s->solid & 1) si->flags |= KL_SLOT_SOLID;
  si->colour = s->colour;
  memcpy(si->values, s->values, sizeof si->values);
  si->fade = 1.0f;
  si->pieceLife = 3.0f;
}

// Play states from the animation records, the auto-started animations,
// then the rest pose: animation 0 evaluated once at its end.
void initAnimations(KLGOB* gob, klModelInstance* in, klModelData* md) {
  for (int i = 0; i < md->animCount; i++) {
    klAnimState* a = &in->anims[i];
    a->style = md->anims[i].style;
    a->speed = md->anims[i].rate;
    a->weightRate = md->anims[i].weightRate;
  }
  for (int i = 0; i < md->animCount; i++)
    if (md->anims[i].autoStart && md->anims[i].id != -1) klAnimPlay(gob, md->anims[i].id, 1);
  // Animation 0 is forced to play once at full weight at time 1, so the rest pose is its end. Its
  // state is then zeroed so it does not keep running.
  klAnimState* rest = &in->anims[0];
  rest->playing = 1;
  rest->style = 1;
  rest->priority = 1;
  rest->speed = 1.0f;
  rest->weight = 1.0f;
  rest->time = 1.0f;
  rest->prevTime = 0;
  klAnimateRestPose(gob, md, 0);
  rest->weight = 0;
  rest->playing = 0;
  rest->time = 0;
}

void slotWorld(KLGOB* gob, int slot, fvector* position, quaternion* orientation, bool prev) {
  QuatIdentity(orientation);
  klModelInstance* in = gob->model;
  klModelData* md = in ? klGobGMGetModel(gob) : nullptr;
  const fvector& objectPosition = prev ? gob->prevPosition : gob->position;
  const quaternion& objectOrientation = prev ? gob->prevOrientation : gob->orientation;
  // The smaller of the two counts, so an instance built from other data never indexes past either
  // array. Any slot outside that range gives the object's own transform.
  int n = md && in->slots ? (in->slotCount < md->slotCount ? in->slotCount : md->slotCount) : 0;
  if (slot < 0 || slot >= n) {
    *position = objectPosition;
    *orientation = objectOrientation;
    return;
  }
  // A world model's slot has a fixed world position, and the orientation stays identity.
  if (md->header->worldModel) {
    *position = md->slots[slot].worldPosition;
    return;
  }
  VectorSet(position, 0, 0, 0);
  // Climbs from the slot to a root, which is any parent index outside 0 to n-1. For slot 2 under
  // slot 0, position becomes R0(R2·0 + p2) + p0. The object's rotation and position are then
  // applied on top.
  for (int s = slot; s >= 0 && s < n; s = md->slots[s].parent) {
    const klSlotInstance* si = &in->slots[s];
    quaternion r = prev ? si->prevRotation : si->rotation;
    // The previous transforms ignore the override. Mode 1 folds the override into the slot's
    // rotation and mode 2 replaces it.
    int mode = prev ? 0 : si->flags & KL_SLOT_OVERRIDE;
    if (mode == 1) QuatMul(&r, &si->overrideRotation);
    if (mode == 2) r = si->overrideRotation;
    QuatRotateVector(position, &r);
    VectorAdd(position, prev ? &si->prevPosition : &si->position);
    QuatMul(orientation, &r);
  }
  QuatRotateVector(position, &objectOrientation);
  VectorAdd(position, &objectPosition);
  QuatMul(orientation, &objectOrientation);
}

// f for the object and each descendant, depth first.
template <class F>
void eachInTree(KLGOB* gob, const F& f) {
  if (!gob) return;
  // Leave runs even when Enter refused, to keep the nesting count balanced.
  if (klGobWalkEnter()) {
    f(gob);
    KLGOB* child;
    // WalkNext keeps the index right when f takes a child out of the list.
    for (int i = 0; (child = klGobGetChild(gob, i)); i = klGobWalkNext(&gob->children, i, child)) eachInTree(child, f);
  }
  klGobWalkLeave();
}

}  // namespace

// The one entered already (a world model's own tree) or the file's.
ztResourceRecord* klGobGMFindTree(const char* name) {
  ztResourceRecord* r = ztFindResourceSlot(name, ".bsp");
  // A record found with an empty name counts as none, so the file lookup is used.
  if (r && r->name[0]) return r;
  return klResourceLookup(name, ".bsp");
}

klModelInstance* klGobGMCreate(const char* modelName) {
  ztResourceRecord* r = klResourceLookup(modelName, ".mod");
  if (!r) return nullptr;
  klModelInstance* in = allocZeroed<klModelInstance>(1);
  if (!in) return nullptr;
  in->model = r;
  in->transparency = 1.0f;
  in->flags = KL_INST_NEW;
  return in;
}

// Frees old state first, so a rebuild does not leak. Missing data or a failed allocation leaves
// slots null, and the next GetModel tries again.
void klGobGMBuild(KLGOB* gob) {
  klModelInstance* in = gob ? gob->model : nullptr;
  if (!in) return;
  klModelData* md = loadedModel(in);
  freeBuiltState(in);
  if (!md) return;  // a bad or missing file: the instance stays unbuilt
  // World models get slots but no animation states.
  bool animated = !md->header->worldModel && md->animCount > 0;
  in->slots = allocZeroed<klSlotInstance>(md->slotCount);
  in->anims = animated ? allocZeroed<klAnimState>(md->animCount) : nullptr;
  if (!in->slots || (animated && !in->anims)) return freeBuiltState(in);
  in->slotCount = md->slotCount;
  in->animCount = (int16_t)(animated ? md->animCount : 0);
  // Cleared before the slots set it again, so a rebuild reflects the current data.
  in->flags &= (uint16_t)~KL_INST_SLOT_FLAG;
  for (int i = 0; i < md->slotCount; i++) {
    initSlot(&in->slots[i], &md->slots[i]);
    if (md->slots[i].instanceFlag & 1) in->flags |= KL_INST_SLOT_FLAG;
    if (md->slotHulls[i]) in->flags |= KL_INST_SHADOW_MESHES;
  }
  if (animated) initAnimations(gob, in, md);
  // Copied after the rest pose is applied, so the first frame starts without motion from stale
  // values.
  for (int i = 0; i < in->slotCount; i++) {
    in->slots[i].prevPosition = in->slots[i].position;
    in->slots[i].prevRotation = in->slots[i].rotation;
  }
  if (md->header->hasBsp) {
    in->bsp = klGobGMFindTree(in->model->name);
    // Fetched so the tree's data is available once the instance is built.
    if (in->bsp) ztGetResource(in->bsp);
  }
  in->boxMin = md->header->boxMin;
  in->boxMax = md->header->boxMax;
}

int klGobGMIsBuilt(const KLGOB* gob) { return gob && gob->model && gob->model->slots; }

klModelData* klGobGMGetModel(KLGOB* gob) {
  if (!gob || !gob->model) return nullptr;
  if (!gob->model->slots) klGobGMBuild(gob);
  return loadedModel(gob->model);
}

int klGobGMBuildIfLoaded(KLGOB* gob) {
  klModelInstance* in = gob ? gob->model : nullptr;
  // Builds only when the record already reports a loaded object; it never loads ahead of the
  // queue.
  if (!in || in->slots || !in->model || in->model->state != ZT_RES_LOADED || !in->model->object) return 0;
  klGobGMBuild(gob);
  return in->slots != nullptr;
}

void klGobGMFree(KLGOB* gob) {
  klModelInstance* in = gob ? gob->model : nullptr;
  if (!in) return;
  // Stops each animation's sounds while the states still exist.
  for (int i = 0; i < in->animCount; i++) klGobStopAnimSounds(gob, i);
  freeBuiltState(in);
  ZT_FREE(in);
  gob->model = nullptr;
}

int klGobGMGetTotalSlots(KLGOB* gob) {
  if (klGobGMIsBuilt(gob)) return gob->model->slotCount;
  // Unbuilt instances answer from the model data without being built.
  klModelData* md = gob && gob->model ? loadedModel(gob->model) : nullptr;
  return md ? md->slotCount : 0;
}

int klGobGMGetSltIndexByName(KLGOB* gob, const char* name) {
  klModelData* md = klGobGMGetModel(gob);
  int found = -1;
  // No early exit, so the last matching slot wins.
  for (int i = 0; md && name && i < md->slotCount; i++)
    if (klNameEqual(md->slots[i].name, name)) found = i;
  return found;
}

const char* klGobGMGetSltNameByIndex(KLGOB* gob, int index) {
  // Static: each call overwrites the text the previous call returned. The copy is terminated by
  // hand because a stored name may fill the whole field.
  static char name[KL_MOD_NAME + 1];
  klModelData* md = klGobGMGetModel(gob);
  if (!md || index < 0 || index >= md->slotCount) return nullptr;
  memcpy(name, md->slots[index].name, KL_MOD_NAME);
  name[KL_MOD_NAME] = 0;
  return name;
}

klSlotInstance* klGobGMGetSlot(KLGOB* gob, int index) {
  if (!klGobGMGetModel(gob) || !gob->model->slots) return nullptr;
  return index >= 0 && index < gob->model->slotCount ? &gob->model->slots[index] : nullptr;
}

int klGobGMGetSlotIndex(KLGOB* gob, const klSlotInstance* slot) {
  klModelInstance* in = gob ? gob->model : nullptr;
  // A pointer into another object's array, or an unbuilt instance, gives -1.
  for (int i = 0; in && in->slots && i < in->slotCount; i++)
    if (&in->slots[i] == slot) return i;
  return -1;
}

void klGobGMGetSlotWorld(KLGOB* gob, int slot, fvector* position, quaternion* orientation) {
  if (gob) slotWorld(gob, slot, position, orientation, false);
}

void klGobGMGetSlotWorldPrev(KLGOB* gob, int slot, fvector* position, quaternion* orientation) {
  if (gob) slotWorld(gob, slot, position, orientation, true);
}

int klGobGMGetBoundingSphere(KLGOB* gob, fvector* centre, float* radius) {
  VectorSet(centre, 0, 0, 0);
  *radius = 0;
  if (!klGobGMGetModel(gob)) return 0;
  const klModelInstance* in = gob->model;
  *centre = in->boxMin;
  VectorLerp(centre, &in->boxMax, 0.5f);
  *radius = Distance(centre, &in->boxMax);
  return 0;
}

// Asked while the scene's lists are built each frame: a model still on its
// way is not loaded ahead of the queue for it.
int klGobGMIsWorldModel(KLGOB* gob) { return klGobGMWorldModelData(gob) ? 1 : 0; }

void klGobPlaceSlotChildren(KLSCENE* scene, KLGOB* gob) {
  // The first child's check finds whether this object carries any slot children; it is not
  // repeated for the other children.
  if (!gob || gob->children.count == 0) return;  // most objects: every frame
  if (klGobWalkEnter()) {
    int carries = -1;  // looked up at the first child: most objects have none
    KLGOB* child;
    for (int i = 0; (child = klGobGetChild(gob, i)); i = klGobWalkNext(&gob->children, i, child)) {
      // A child in stasis is skipped together with its whole subtree.
      if (child->flags & KLGOB_STASIS) continue;
      if (carries < 0) carries = gob->model && !klGobGMIsWorldModel(gob);
      if (carries && (child->flags & KLGOB_ONSLOT)) {
        // The current transform becomes the previous one before the slot placement overwrites it.
        child->preMovePosition = child->prevPosition = child->position;
        child->prevOrientation = child->orientation;
        klGobGMGetSlotWorld(gob, child->parentSlot, &child->position, &child->orientation);
      }
      // Recursing after placement means children on the slots of a moved child follow its new
      // transform.
      klGobPlaceSlotChildren(scene, child);
    }
  }
  klGobWalkLeave();
}

void klGobGMSetTransparency(KLGOB* gob, float value) {
  eachInTree(gob, [value](KLGOB* g) {
    if (g->model) g->model->transparency = value;
    if (g->emitter) klGobEmitterSetTransparency(g, value);
  });
}

void klGobGMSetVisible(KLGOB* gob, int on) {
  eachInTree(gob, [on](KLGOB* g) {
    // Only bit 0 of on counts, so on = 2 hides the object.
    if (g->model) g->model->flags = (uint16_t)((g->model->flags & ~KL_INST_VISIBLE) | (on & 1 ? KL_INST_VISIBLE : 0));
    if (g->emitter) klGobEmitterSetVisible(g, on & 1);
  });
}

void klGobGMCastShadows(KLGOB* gob, int on) {
  if (!gob || !gob->model) return;
  klModelInstance* in = gob->model;
  in->flags = (uint16_t)((in->flags & ~KL_INST_CASTS_SHADOWS) | (on & 1 ? KL_INST_CASTS_SHADOWS : 0));
}

static void setSlotFlag(KLGOB* gob, int slot, uint16_t flag, int on) {
  // Builds the instance if needed; a slot out of range is ignored.
  klSlotInstance* si = klGobGMGetSlot(gob, slot);
  if (si) si->flags = (uint16_t)((si->flags & ~flag) | (on & 1 ? flag : 0));
}

void klGobGMSetSltVisible(KLGOB* gob, int slot, int on) { setSlotFlag(gob, slot, KL_SLOT_VISIBLE, on); }

void klGobGMSetSolid(KLGOB* gob, int slot, int on) { setSlotFlag(gob, slot, KL_SLOT_SOLID, on); }

int klGobGMIsSolid(KLGOB* gob, int slot) {
  klSlotInstance* si = klGobGMGetSlot(gob, slot);
  return si && (si->flags & KL_SLOT_SOLID) ? 1 : 0;
}
