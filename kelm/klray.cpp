// Ray casts against scenes, models and slots.
//
// A segment is taken into each model's space and down the slot tree into
// each slot's space; hits come back up one level at a time. The contact
// filter sees its contact in world space, so each level also carries the
// transform from its space to the world.
#include "kelm/klray.h"

#include "kelm/klbump.h"
#include "kelm/klgobgm.h"
#include "kelm/klhooks.h"
#include "kelm/klmesh.h"
#include "kelm/klscene.h"

namespace {

// p_outer = rotation · p_inner + offset
struct Frame {
  quaternion rotation;
  fvector offset;
};

fvector outward(const Frame& f, fvector p) {
  QuatRotateVector(&p, &f.rotation);
  return *VectorAdd(&p, &f.offset);
}

fvector turned(const Frame& f, fvector v) { return *QuatRotateVector(&v, &f.rotation); }

fvector inward(const Frame& f, fvector p) {
  quaternion inv = f.rotation;
  QuatInverse(&inv);
  VectorSub(&p, &f.offset);
  return *QuatRotateVector(&p, &inv);
}

Frame compose(const Frame& outer, const Frame& inner) {
  Frame r = {inner.rotation, outward(outer, inner.offset)};
  QuatMul(&r.rotation, &outer.rotation);
  return r;
}

// The matrix QuatRotateVector makes of a quaternion, kept for more than
// one vector (the same float steps).
struct Turn {
  fvector cx, cy, cz;
};

Turn turnOf(const quaternion& q) {
  Turn t;
  QuatXDir(&t.cx, &q);
  QuatYDir(&t.cy, &q);
  QuatZDir(&t.cz, &q);
  return t;
}

fvector rotate(const Turn& t, const fvector& p) {
  return {t.cx.x * p.x + t.cy.x * p.y + t.cz.x * p.z, t.cx.y * p.x + t.cy.y * p.y + t.cz.y * p.z,
          t.cx.z * p.x + t.cy.z * p.y + t.cz.z * p.z};
}

Turn inverseTurn(quaternion q) { return turnOf(*QuatInverse(&q)); }

fvector inwardBy(const Turn& t, const fvector& offset, fvector p) {
  VectorSub(&p, &offset);
  return rotate(t, p);
}

// The transforms from a slot's space up to the world, composed only when a
// contact filter needs a contact in world space.
struct Chain {
  const Chain* up;
  Frame local;
};

Frame worldOf(const Chain* c) { return c->up ? compose(worldOf(c->up), c->local) : c->local; }

struct RayWalk {
  KLGOB* gob;
  klModelData* md;
  klModelInstance* in;
  int slotCount;
  bool world;
  int mask;
  int nearest;
  int previous;
  KLGOB* mover;
  klContactFilter filter;
};

// A slot's transform relative to its parent, as the slot world transforms
// of the model instance take it: the current one with its override
// rotation, the previous one without.
Frame slotFrame(const klSlotInstance* si, bool prev) {
  Frame f = {prev ? si->prevRotation : si->rotation, prev ? si->prevPosition : si->position};
  int mode = prev ? 0 : si->flags & KL_SLOT_OVERRIDE;
  if (mode == 1) QuatMul(&f.rotation, &si->overrideRotation);
  if (mode == 2) f.rotation = si->overrideRotation;
  return f;
}

const int kGathered = 512;

// The strips' triangles of one slot, in slot space; end is shortened only
// by an accepted hit. The slot's tree leaves out the triangles the segment
// cannot hit; the rest are tested in strip order as the strips give them.
int slotTriangles(RayWalk& w, int s, const fvector& a, fvector* end, const Chain* toWorld, klContact* out) {
  const klModSlot* ms = &w.md->slots[s];
  if (!SegmentBoxIntersect(&a, end, &ms->boxMin, &ms->boxMax, nullptr)) return 0;
  fvector b = *end;
  klContact c;
  int hit = 0;
  auto test = [&](const klMeshTri* t) {
    fvector p;
    int back;
    if (!klMeshTriHit(t, &a, &b, ms->twoSided, &p, &back)) return;
    b = p;
    klContactInit(&c);
    c.gob = w.gob->handle;
    c.slot = s;
    c.point = p;
    c.normal = t->normal;
    if (back) VectorNegate(&c.normal);
    hit = 1;
  };
  const klMeshTree* tree = w.md->slotTrees ? w.md->slotTrees[s] : nullptr;
  int32_t found[kGathered];
  int count = tree ? klMeshTreeGather(tree, &a, end, found, kGathered) : 0;
  for (int i = 0; tree && i < (count < 0 ? tree->triCount : count) && (w.nearest || !hit); i++)
    test(&tree->tris[count < 0 ? i : found[i]]);
  // Without a tree (no memory for it) every triangle, straight from the strips.
  for (int k = 0; !tree && k < ms->stripCount && (w.nearest || !hit); k++) {
    const klModStrip* st = &w.md->strips[ms->firstStrip + k];
    if (st->vertexCount < 3) continue;  // no triangle; its first vertex need not exist
    const klModVertex* v = &w.md->vertices[st->firstVertex];
    for (int j = 2; j < st->vertexCount && (w.nearest || !hit); j++) {
      klMeshTri t;
      klMeshStripTri(&t, v, j);
      test(&t);
    }
  }
  if (!hit) return 0;
  if (w.filter) {
    Frame world = worldOf(toWorld);
    klContact seen = c;
    seen.point = outward(world, c.point);
    seen.normal = turned(world, c.normal);
    if (!w.filter(w.mover, &seen)) return 0;
  }
  *out = c;
  *end = b;
  return 1;
}

// a, b in the parent's space; parentToWorld takes that space to the world.
int slotTest(RayWalk& w, int s, const fvector& a, const fvector& b, const Chain* parentToWorld, klContact* out,
             int depth) {
  if (s < 0 || s >= w.slotCount || depth > w.slotCount) return 0;
  const klSlotInstance* si = &w.in->slots[s];
  Chain mine = {parentToWorld, {{1, 0, 0, 0}, {0, 0, 0}}};
  Frame& now = mine.local;
  fvector la = a, lb = b;
  const Chain* toWorld = parentToWorld;
  if (!w.world) {
    now = slotFrame(si, false);
    Turn back = inverseTurn(now.rotation);
    lb = inwardBy(back, now.offset, b);
    if (w.previous) {
      Frame before = slotFrame(si, true);
      la = inwardBy(inverseTurn(before.rotation), before.offset, a);
    } else {
      la = inwardBy(back, now.offset, a);
    }
    toWorld = &mine;
  }
  const klModSlot* ms = &w.md->slots[s];
  int hit = 0;
  if (!ms->hidden && (ms->queryMask & w.mask) && (si->flags & KL_SLOT_COLLIDABLE))
    hit = slotTriangles(w, s, la, &lb, toWorld, out);
  const klList* children = &w.md->childRecords[s].children;
  for (int i = 0; i < children->count && (!hit || w.nearest); i++) {
    const klModelChild* child = (const klModelChild*)klListGet(children, i);
    klContact c;
    if (!slotTest(w, child->slot, la, lb, toWorld, &c, depth + 1)) continue;
    *out = c;
    lb = c.point;
    hit = 1;
  }
  if (hit && !w.world) {
    Turn t = turnOf(now.rotation);
    out->point = rotate(t, out->point);
    VectorAdd(&out->point, &now.offset);
    out->normal = rotate(t, out->normal);
  }
  return hit;
}

}  // namespace

int klRaySolidFilter(KLGOB*, klContact* contact) {
  return contact && klGobGMIsSolid(klGobFromHandle(contact->gob), contact->slot);
}

int klRayGob(KLGOB* gob, int mask, const fvector* from, const fvector* to, int nearest, klContact* out, KLGOB* mover,
             klContactFilter filter, int previous) {
  if (!gob || !gob->model || !klBumpIsFinite(from) || !klBumpIsFinite(to)) return 0;
  klModelData* md = klGobGMGetModel(gob);
  klModelInstance* in = gob->model;
  if (!md || !in->slots || (!in->bsp && !(in->flags & KL_INST_SLOT_FLAG))) return 0;
  bool world = md->header->worldModel != 0;
  const klBspNode* tree = world ? klBumpTreeOf(gob) : nullptr;
  if (tree && (mask & 4)) {
    fvector point, normal, none = {0, 0, 0};
    if (!klBumpSegmentBSP(tree, 1, from, to, &point, &none, &normal)) return 0;
    klContactInit(out);
    out->gob = gob->handle;
    out->point = point;
    out->normal = normal;
    if (VectorIsZero(&normal)) {
      out->flags = KL_CONTACT_INSIDE;
      VectorSet(&out->normal, 0, 0, 1);
    }
    return 1;
  }
  Frame object = {{1, 0, 0, 0}, {0, 0, 0}};
  fvector a = *from, b = *to;
  if (!world) {
    object = {gob->orientation, gob->position};
    Frame before = {gob->prevOrientation, gob->prevPosition};
    a = inward(previous ? before : object, a);
    b = inward(object, b);
  }
  if (!SegmentBoxIntersect(&a, &b, &in->boxMin, &in->boxMax, nullptr)) return 0;
  RayWalk w = {gob, md, in, in->slotCount < md->slotCount ? in->slotCount : md->slotCount, world, mask, nearest,
               previous, mover, filter};
  Chain top = {nullptr, object};
  int hit = 0;
  for (int i = 0; i < md->roots.count && (!hit || nearest); i++) {
    const klModelChild* root = (const klModelChild*)klListGet(&md->roots, i);
    klContact c;
    if (!slotTest(w, root->slot, a, b, &top, &c, 0)) continue;
    *out = c;
    b = c.point;
    hit = 1;
  }
  if (hit && !world) {
    out->point = outward(object, out->point);
    out->normal = turned(object, out->normal);
  }
  if (hit) out->gob = gob->handle;
  return hit;
}

int klRayCast(KLSCENE* scene, const fvector* from, const fvector* to, int nearest, klContact* out, KLGOB* skip,
              klGobFilter gobFilter, klContactFilter contactFilter) {
  if (!scene) return 0;
  fvector end = *to;
  uint32_t flags = 0;
  int hit = 0;
  klContact c;
  for (int i = 0; i < scene->modelList.count && (nearest || !hit); i++) {
    KLGOB* gob = klGobFromHandle((klGobHandle)klListGet(&scene->modelList, i));
    if (!gob || gob == skip || (gobFilter && !gobFilter(gob))) continue;
    if (!klRayGob(gob, 4, from, &end, nearest, &c, skip, contactFilter, 0)) continue;
    flags |= c.flags;
    end = c.point;
    hit = 1;
    if (out) {
      *out = c;
      out->flags = flags;
    }
  }
  return hit;
}

int klRayLineOfSight(KLSCENE* scene, const fvector* from, const fvector* to, klContact* out, klGobHandle skip,
                     int allObjects) {
  return klRayCast(scene, from, to, out != nullptr, out, klGobFromHandle(skip), allObjects ? nullptr : drelGobHasNoPhysics,
                   nullptr);
}
