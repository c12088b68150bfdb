// Swept-volume queries against trees, collision meshes and slot meshes.
//
// A tree may share nodes between subtrees (the decoder allows it), so a walk
// that visits both sides of many nodes could run for ever on a bad file:
// every walk has a budget of node visits and a depth limit, and ends with no
// hit when it runs out. Non-finite ends hit nothing.
#include "kelm/klbump.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "kelm/klgobgm.h"
#include "kelm/klmesh.h"
#include "kelm/klphys.h"
#include "kelm/klray.h"
#include "kelm/klscene.h"
#include "zent/ztres.h"

namespace {

const int kMaxVisits = 1 << 20;
const int kMaxDepth = 4096;

struct TreeWalk {
  int shape;  // 0 a segment
  float r, h;
  int bottom;
  int visits;
  fvector* point;
  fvector* normal;
};

fvector neg(const fvector& v) { return {-v.x, -v.y, -v.z}; }

int solidLeaf(TreeWalk& w, int side, const fvector& a, const fvector& plane) {
  if (side) {
    *w.point = a;
    *w.normal = plane;
  }
  return side;
}

// clip with the ends' sides already found: fa, fb say n·p + d > 0.
inline int clipSides(bool fa, bool fb, const fvector* n, float d, const fvector* from, const fvector* to,
                     const fvector* plane, fvector* outFrom, fvector* outTo, fvector* outPlane) {
  *outPlane = *plane;
  if (fa && fb) return 0;
  *outFrom = *from;
  *outTo = *to;
  if (!fa && !fb) return 3;
  fvector m;
  SegmentPlaneIntersect(&m, n, d, from, to);
  if (!fa) {
    *outTo = m;
    return 1;
  }
  *outFrom = m;
  *outPlane = *n;
  return 2;
}

inline int clip(const fvector* n, float d, const fvector* from, const fvector* to, const fvector* plane, fvector* outFrom,
                fvector* outTo, fvector* outPlane) {
  bool fa = VectorDot(n, from) + d > 0, fb = VectorDot(n, to) + d > 0;
  return clipSides(fa, fb, n, d, from, to, plane, outFrom, outTo, outPlane);
}

bool overBudget(TreeWalk& w, int depth) { return ++w.visits > kMaxVisits || depth > kMaxDepth; }

int segmentWalk(TreeWalk& w, const klBspNode* node, int side, fvector a, fvector b, fvector plane, int depth) {
  if (!node) return solidLeaf(w, side, a, plane);
  if (overBudget(w, depth)) return 0;
  float sa = VectorDot(&node->normal, &a) + node->d, sb = VectorDot(&node->normal, &b) + node->d;
  // A side value that is not a number counts as behind: such a piece is never split.
  bool fa = sa > 0, fb = sb > 0;
  if (fa && fb) return segmentWalk(w, node->front, 0, a, b, plane, depth + 1);
  if (!fa && !fb) return segmentWalk(w, node->back, 1, a, b, plane, depth + 1);
  fvector m;
  SegmentPlaneIntersect(&m, &node->normal, node->d, &a, &b);
  if (!fa) {
    if (segmentWalk(w, node->back, 1, a, m, plane, depth + 1)) return 1;
    // Entering the front side: the surface faces the mover with -n.
    return segmentWalk(w, node->front, 0, m, b, neg(node->normal), depth + 1);
  }
  if (segmentWalk(w, node->front, 0, a, m, plane, depth + 1)) return 1;
  return segmentWalk(w, node->back, 1, m, b, node->normal, depth + 1);
}

// One walk per shape kind, so that the shape's terms are fixed for the walk.
template <bool sphere>
int shapeWalk(TreeWalk& w, const klBspNode* node, int side, fvector a, fvector b, fvector plane, int depth) {
  // The steps below keep the piece whole: its ends side by side and the
  // shape stay in registers, both dots summed at once as VectorDot sums them.
  typedef float Two __attribute__((vector_size(8)));
  typedef int32_t TwoMask __attribute__((vector_size(8)));
  const Two xs = {a.x, b.x}, ys = {a.y, b.y}, zs = {a.z, b.z};
  const float r = w.r, h = w.h;
  const bool bottom = w.bottom;
  for (;; depth++) {
    if (!node) return solidLeaf(w, side, a, plane);
    if (overBudget(w, depth)) return 0;
    const fvector& n = node->normal;
    float s = sphere ? r : r * node->across + h * fabsf(n.z);
    float d = node->d + (bottom ? n.z * (sphere ? r : h) : 0);
    float backD = d - s, frontD = -d - s;
    Two dots = n.x * xs + n.y * ys + n.z * zs;
    // Each lane all ones where that end is in front of the back side's plane
    // (the vector compare is the scalar one, lane by lane, NaN false).
    TwoMask inFront = dots + backD > 0;
    uint64_t lanes;
    memcpy(&lanes, &inFront, sizeof lanes);
    float na = dots[0], nb = dots[1];
    bool fa = inFront[0] != 0, fb = inFront[1] != 0;
    // The common step: wholly in front of the back side's plane, wholly
    // behind the front side's, so the whole piece goes on to the front child.
    // The dots with -n are the negated dots with n. With s >= 0 the plane
    // d - s lies behind -d - s as rounded, so in front of the first is never
    // in front of the second: those tests are only made for other s.
    if (lanes == ~(uint64_t)0 && (s >= 0 || (!(-na + frontD > 0) && !(-nb + frontD > 0)))) {
      node = node->front;
      side = 0;
      continue;
    }
    int found = 0;
    fvector ca, cb, cp;
    if (clipSides(fa, fb, &n, backD, &a, &b, &plane, &ca, &cb, &cp)) {
      // A missing back child is solid: the piece's start is the hit.
      if (!node->back ? solidLeaf(w, 1, ca, cp) : shapeWalk<sphere>(w, node->back, 1, ca, cb, cp, depth + 1)) {
        found = 1;
        b = *w.point;
      }
    }
    // A missing front child is empty and can hold no hit.
    if (!node->front) return found;
    fvector nn = neg(n);
    if (clip(&nn, frontD, &a, &b, &plane, &ca, &cb, &cp) && shapeWalk<sphere>(w, node->front, 0, ca, cb, cp, depth + 1))
      found = 1;
    return found;
  }
}

int shapeWalk(TreeWalk& w, const klBspNode* node, int side, const fvector& a, const fvector& b, const fvector& plane) {
  return w.shape == KL_SHAPE_SPHERE ? shapeWalk<true>(w, node, side, a, b, plane, 0)
                                    : shapeWalk<false>(w, node, side, a, b, plane, 0);
}

// x - x is zero for a finite x and not a number for the rest, and any sum
// with a NaN is a NaN: the sum is zero just when all six are finite.
int finiteEnds(const fvector* a, const fvector* b) {
  float z = (a->x - a->x) + (a->y - a->y) + (a->z - a->z) + (b->x - b->x) + (b->y - b->y) + (b->z - b->z);
  return z == 0;
}

klContact treeContact(KLGOB* gob, int slot, const fvector& point, const fvector& normal) {
  klContact c;
  klContactInit(&c);
  c.gob = gob->handle;
  c.slot = slot;
  c.point = point;
  c.normal = normal;
  if (VectorIsZero(&normal)) {
    c.flags = KL_CONTACT_INSIDE;
    VectorSet(&c.normal, 0, 0, 1);
  }
  return c;
}

void orFlags(klContact* out, const klContact& c, uint32_t* flags) {
  *flags |= c.flags;
  *out = c;
  out->flags = *flags;
}

// The mover's sweep shape; a mover without physics sweeps a segment.
void moverShape(KLGOB* mover, int* shape, int* bottom, float* r, float* h) {
  klPhysics* p = mover ? mover->physics : nullptr;
  *shape = p ? (int)p->sweepShape : 0;
  *bottom = p ? (int)p->fromBottom : 0;
  *r = p ? p->cylDiameter * 0.5f : 0;
  *h = p ? p->cylHeight * 0.5f : 0;
}

bool ignores(const klPhysics* p, const KLGOB* other) { return klListCountOf(&p->ignored, other->handle) > 0; }

// The entries of a scene's model list that had no physics when the list
// was read, kept until the list or any object's physics changes (the lists'
// epoch). The walks below visit them in list order and check each as the
// full walk would; a walk that sees the epoch move, or its candidate list
// made again by a query the game ran from inside it, goes on entry by entry.
struct Candidates {
  const KLSCENE* scene = nullptr;
  const klListItem* items = nullptr;
  int count = -1;
  uint32_t epoch = 0;
  uint32_t made = 0;
  std::vector<int> at;
};

Candidates candidates[4];
Candidates* lastFound;  // the walks of a pass mostly ask for the same list
uint32_t candidatesMade;

struct Walk {
  Candidates* c;
  uint32_t epoch, made;
  size_t k;
};

__attribute__((noinline)) Candidates* makeCandidates(KLSCENE* scene, uint32_t epoch) {
  const klList* list = &scene->modelList;
  Candidates* c = &candidates[0];
  for (Candidates& e : candidates)
    if (e.made < c->made) c = &e;
  c->scene = scene;
  c->items = list->items;
  c->count = list->count;
  c->epoch = epoch;
  c->made = ++candidatesMade;
  c->at.clear();
  for (int i = 0; i < list->count; i++) {
    KLGOB* gob = klGobFromHandle((klGobHandle)klListGet(list, i));
    if (gob && !gob->physics) c->at.push_back(i);
  }
  return c;
}

inline Walk startWalk(KLSCENE* scene) {
  const klList* list = &scene->modelList;
  uint32_t epoch = klGobGetListsEpoch();
  auto fits = [&](const Candidates& e) {
    return e.scene == scene && e.items == list->items && e.count == list->count && e.epoch == epoch;
  };
  Candidates* c = lastFound && fits(*lastFound) ? lastFound : nullptr;
  for (int i = 0; !c && i < 4; i++)
    if (fits(candidates[i])) c = &candidates[i];
  if (!c) c = makeCandidates(scene, epoch);
  lastFound = c;
  return {c, epoch, c->made, 0};
}

// The next index after i of the walk; every index once the candidates are
// out of date or the walk has to meet objects with physics too.
inline int nextEntry(Walk& w, int i, bool all) {
  if (all || !w.c || w.c->made != w.made || klGobGetListsEpoch() != w.epoch) {
    w.c = nullptr;
    return i + 1;
  }
  while (w.k < w.c->at.size() && w.c->at[w.k] <= i) w.k++;
  return w.k < w.c->at.size() ? w.c->at[w.k] : INT32_MAX;
}

}  // namespace

int klBumpIsFinite(const fvector* v) { return std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z); }

const klBspNode* klBumpTreeOf(KLGOB* gob) {
  ztResourceRecord* r = gob && gob->model ? gob->model->bsp : nullptr;
  return r && r->state == ZT_RES_LOADED ? (const klBspNode*)r->object : nullptr;
}

int klBumpSegmentBSP(const klBspNode* node, int side, const fvector* from, const fvector* to, fvector* point,
                     const fvector* plane, fvector* normal) {
  if (!finiteEnds(from, to)) return 0;
  TreeWalk w = {0, 0, 0, 0, 0, point, normal};
  return segmentWalk(w, node, side, *from, *to, *plane, 0);
}

int klBumpShapeBSP(const klBspNode* node, int shape, float radius, float halfHeight, int fromBottom, int side,
                   const fvector* from, const fvector* to, fvector* point, const fvector* plane, fvector* normal) {
  if (!finiteEnds(from, to)) return 0;
  if (shape != KL_SHAPE_SPHERE && shape != KL_SHAPE_CYLINDER) return klBumpSegmentBSP(node, side, from, to, point, plane, normal);
  TreeWalk w = {shape, radius, halfHeight, fromBottom, 0, point, normal};
  return shapeWalk(w, node, side, *from, *to, *plane);
}

int klBumpClipSegment(const fvector* n, float d, const fvector* from, const fvector* to, const fvector* plane,
                      fvector* outFrom, fvector* outTo, fvector* outPlane) {
  return clip(n, d, from, to, plane, outFrom, outTo, outPlane);
}

const klBspNode* klBumpFindNode(const klBspNode* node, const fvector* points, int count) {
  // The decoder refuses loops, so the walk ends within the node count.
  while (node) {
    int front = 0;
    for (int i = 0; i < count; i++) front += VectorDot(&node->normal, &points[i]) + node->d > 0;
    if (front > 0 && front < count) return node;
    node = front == count && count > 0 ? node->front : node->back;
  }
  return nullptr;
}

int klBumpSlotMesh(KLSCENE*, KLGOB* gob, klModelData* md, int slot, const fvector* from, const fvector* to,
                   klContact* out, KLGOB* mover, klContactFilter filter) {
  klSlotInstance* si = klGobGMGetSlot(gob, slot);
  if (!md || !si || slot >= md->slotCount || !(si->flags & KL_SLOT_COLLIDABLE)) return 0;
  int g = md->slots[slot].collGroup;
  if (g < 0 || g >= md->collGroupCount) return 0;
  const klModCollGroup* group = &md->collGroups[g];
  if (!SegmentBoxIntersect(from, to, &group->boxMin, &group->boxMax, nullptr)) return 0;
  fvector end = *to;
  klContact c;
  int hit = 0;
  const klMeshTree* tree = md->groupTrees ? md->groupTrees[g] : nullptr;
  int32_t found[512];
  int count = tree ? klMeshTreeGather(tree, from, to, found, 512) : -1;
  // Without a tree (no memory for it) every triangle of the group.
  int tests = count >= 0 ? count : group->triCount;
  for (int i = 0; i < tests; i++) {
    int k = count >= 0 ? found[i] : i;
    klMeshTri own;
    const klMeshTri* t = tree ? &tree->tris[k] : &own;
    if (!tree) klMeshCollTri(&own, md, group->firstTri + k);
    fvector p;
    int back;
    if (!klMeshTriHit(t, from, &end, 0, &p, &back)) continue;
    end = p;
    c = treeContact(gob, slot, p, t->normal);
    c.flags = 0;
    hit = 1;
  }
  if (!hit || (filter && !filter(mover, &c))) return 0;
  *out = c;
  return 1;
}

namespace {

// The meshes of a model without a tree, slot by slot.
int bumpMesh(KLSCENE* scene, KLGOB* gob, klModelData* md, const fvector* from, const fvector* to, klContact* out,
             KLGOB* mover, klContactFilter filter) {
  if (md->collGroupCount < 1 || !SegmentBoxIntersect(from, to, &md->header->collMin, &md->header->collMax, nullptr))
    return 0;
  fvector end = *to;
  int hit = 0;
  for (int s = 0; s < md->slotCount; s++) {
    klContact c;
    if (!klBumpSlotMesh(scene, gob, md, s, from, &end, &c, mover, filter)) continue;
    *out = c;
    end = c.point;
    hit = 1;
  }
  return hit;
}

// klBumpGob past its checks, with the object's model data md; inline in the
// scene query, which runs it for every world model it meets.
__attribute__((always_inline)) inline int bumpModel(KLSCENE* scene, int kind, int shape, int bottom, float r, float h,
                                                    KLGOB* gob, klModelData* md, const fvector* from,
                                                    const fvector* to, klContact* out, KLGOB* mover,
                                                    klContactFilter filter) {
  const klBspNode* tree = klBumpTreeOf(gob);
  if (!tree) return bumpMesh(scene, gob, md, from, to, out, mover, filter);
  fvector point, normal, none = {0, 0, 0};
  // The ends were found finite.
  TreeWalk w = {shape, r, h, bottom, 0, &point, &normal};
  int hit = (kind & 3) && (shape == KL_SHAPE_SPHERE || shape == KL_SHAPE_CYLINDER)
                ? shapeWalk(w, tree, 1, *from, *to, none)
                : segmentWalk(w, tree, 1, *from, *to, none, 0);
  if (hit) *out = treeContact(gob, 0, point, normal);
  return hit;
}

// klBumpGob for an object without physics whose world model data md is
// loaded: with the model's slots built, klGobGMGetModel would give md.
inline int bumpWorldModel(KLSCENE* scene, int kind, int shape, int bottom, float r, float h, KLGOB* gob,
                          klModelData* md, const fvector* from, const fvector* to, klContact* out, KLGOB* mover,
                          klContactFilter filter) {
  if (klGobIsStasis(gob) || !finiteEnds(from, to)) return 0;
  if (!gob->model->slots) md = klGobGMGetModel(gob);
  return md && bumpModel(scene, kind, shape, bottom, r, h, gob, md, from, to, out, mover, filter);
}

}  // namespace

int klBumpGob(KLSCENE* scene, int kind, int shape, int bottom, float r, float h, KLGOB* gob, const fvector* from,
              const fvector* to, klContact* out, KLGOB* mover, klContactFilter filter) {
  if (!gob || klGobIsStasis(gob) || !gob->model || !finiteEnds(from, to)) return 0;
  klModelData* md = klGobGMGetModel(gob);
  return md && bumpModel(scene, kind, shape, bottom, r, h, gob, md, from, to, out, mover, filter);
}

int klBumpWorld(KLSCENE* scene, int kind, int shape, int bottom, float r, float h, const fvector* from,
                const fvector* to, klContact* out, KLGOB* mover, klContactFilter filter) {
  if (!scene) return 0;
  fvector end = *to;
  uint32_t flags = 0;
  int hit = 0;
  for (int i = 0; i < scene->worldModels.count; i++) {
    klContact c;
    if (!klBumpGob(scene, kind, shape, bottom, r, h, (KLGOB*)klListGet(&scene->worldModels, i), from, &end, &c,
                   mover, filter))
      continue;
    orFlags(out, c, &flags);
    end = c.point;
    hit = 1;
  }
  return hit;
}

// Object meshes take the start of the path with their transforms of the
// start of the frame, so that a mover standing on a rising object meets it.
int klCollisionQuery(KLSCENE* scene, int kind, const fvector* from, const fvector* to, klContact* out, KLGOB* mover,
                     int nearest, klContactFilter filter) {
  if (!scene) return 0;
  int shape, bottom;
  float r, h;
  moverShape(mover, &shape, &bottom, &r, &h);
  fvector end = *to;
  uint32_t flags = 0;
  int hit = 0;
  Walk walk = startWalk(scene);
  for (int i = nextEntry(walk, -1, false); i < scene->modelList.count && (nearest || !hit);
       i = nextEntry(walk, i, false)) {
    KLGOB* gob = klGobFromHandle((klGobHandle)klListGet(&scene->modelList, i));
    if (!gob || gob == mover || gob->physics) continue;
    klContact c;
    klModelData* md = klGobGMWorldModelData(gob);  // klGobIsStaticWorld for an object without physics
    int got = md ? bumpWorldModel(scene, kind, shape, bottom, r, h, gob, md, from, &end, &c, mover, filter)
                 : klRayGob(gob, kind, from, &end, nearest, &c, mover, filter, 1);
    if (!got) continue;
    orFlags(out, c, &flags);
    end = c.point;
    hit = 1;
  }
  return hit;
}

int klCollisionQuerySolid(KLSCENE* scene, int kind, const fvector* from, const fvector* to, klContact* out,
                          KLGOB* mover) {
  return klCollisionQuery(scene, kind, from, to, out, mover, 1, klRaySolidFilter);
}

int klCollisionQueryMesh(KLSCENE* scene, int, const fvector* from, const fvector* to, klContact* out, KLGOB* mover,
                         int nearest, klContactFilter filter) {
  if (!scene) return 0;
  klPhysics* mp = mover ? mover->physics : nullptr;
  int objectMode = mp ? (int)mp->objectMode : 0;
  fvector end = *to;
  uint32_t flags = 0;
  int hit = 0;
  Walk walk = startWalk(scene);
  for (int i = nextEntry(walk, -1, objectMode == 2 || objectMode == 3);
       i < scene->modelList.count && (nearest || !hit); i = nextEntry(walk, i, objectMode == 2 || objectMode == 3)) {
    KLGOB* gob = klGobFromHandle((klGobHandle)klListGet(&scene->modelList, i));
    if (!gob || gob == mover) continue;
    klPhysics* p = gob->physics;
    if (p && (objectMode < 2 || objectMode > 3 || ignores(mover->physics, gob))) continue;
    klContact c;
    int got;
    if (p && objectMode == 3 && p->cylDiameter > 0 && p->cylHeight > 0) {
      fvector point, normal;
      got = finiteEnds(from, &end) &&
            SegmentCylinderIntersect(from, &end, &gob->position, p->cylDiameter * 0.5f, p->cylHeight, &point, &normal);
      if (got) c = treeContact(gob, -1, point, normal);
    } else {
      got = klRayGob(gob, 4, from, &end, nearest, &c, mover, filter, 1);
    }
    if (!got) continue;
    orFlags(out, c, &flags);
    end = c.point;
    hit = 1;
    // A filter may have run game code: the mover's settings are read again.
    mp = mover ? mover->physics : nullptr;
    objectMode = mp ? (int)mp->objectMode : 0;
  }
  return hit;
}
