// Triangle trees: a box per triangle around the points its segment test
// accepts, and a tree of boxes split at the median of the longest axis.
//
// The test accepts a point of the triangle's plane that lies less than 0.01
// outside every edge, measured across the edge in the plane: the region
// bounded by the three edge lines moved out by 0.01, which is worked out in
// double on the plane and widened for the float rounding of the hit point.
#include "kelm/klmesh.h"

#include <algorithm>
#include <cmath>

#include "kelm/klmodel.h"
#include "zent/ztmem.h"

namespace {

// acceptedBox moves each edge line out by the same amount klMeshTriHit allows, so a triangle's box
// covers every point that test can accept.
const float kEdgeSlack = 0.01f;  // the segment test's
// A range of this many boxed triangles or fewer becomes a leaf; a larger one is split at its
// median, so each leaf holds 1 to 4 triangles.
const int kLeafSize = 4;
// Size of klMeshTreeGather's node stack; a walk that would push past it answers -1. Median splits
// halve the range at each level.
const int kStackDepth = 128;

struct Box {
  fvector min, max;
};

struct D3 {
  double x, y, z;
};

D3 d3(const fvector& v) { return {v.x, v.y, v.z}; }
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
D3 times(const D3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
D3 sum(const D3& a, const D3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

bool finite3(const fvector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// kNever triangles go into neither the tree nor the loose list, so gathering never returns them;
// kLoose ones are returned for every segment.
enum Kind { kNever, kBoxed, kLoose };

// The box of the accepted points: kNever when there are none (a zero normal),
// kLoose when no box holds them.
Kind acceptedBox(const klMeshTri& t, Box* box) {
  if (VectorIsZero(&t.normal)) return kNever;
  for (int i = 0; i < 3; i++)
    if (!finite3(t.v[i]) || !finite3(t.edge[i])) return kLoose;
  if (!finite3(t.normal) || !std::isfinite(t.d)) return kLoose;
  D3 n = d3(t.normal);
  double nn = dot(n, n);
  // The negated test also sends a NaN length to kLoose.
  if (!(nn > 1e-20)) return kLoose;
  D3 un = times(n, 1 / sqrt(nn));
  // The seed must stay away from the normal: with |un.x| < 0.6 the x axis gives |p| = sqrt(1 - x²)
  // > 0.8, otherwise |un.y| ≤ 0.8 and the y axis gives |p| ≥ 0.6, so p can always be normalised.
  D3 seed = fabs(un.x) < 0.6 ? D3{1, 0, 0} : D3{0, 1, 0};
  D3 p = cross(un, seed);
  p = times(p, 1 / sqrt(dot(p, p)));
  D3 q = cross(un, p);
  // o is the plane's point nearest the origin: n·o = -d·nn/nn = -d, so n·o + d = 0.
  D3 o = times(n, -(double)t.d / nn);
  // Edge i keeps a s + b r < c for the plane point o + s p + r q.
  double a[3], b[3], c[3];
  // From (x - v[i])·u < slack with x = o + s p + r q: a = p·u, b = q·u, c = slack - (o - v[i])·u.
  for (int i = 0; i < 3; i++) {
    D3 u = d3(t.edge[i]);
    a[i] = dot(p, u);
    b[i] = dot(q, u);
    D3 rel = sum(o, times(d3(t.v[i]), -1));
    c[i] = kEdgeSlack - dot(rel, u);
  }
  // Bounded only when the three edge directions surround the origin.
  double det[3];
  // det[i] is the 2D cross product of the in-plane normals (a, b) of edges i and i + 1; for unit
  // normals it is the sine of their angle, so a zero-length edge or near-parallel edges give no
  // usable corner.
  for (int i = 0; i < 3; i++) {
    int k = (i + 1) % 3;
    det[i] = a[i] * b[k] - a[k] * b[i];
    if (!(fabs(det[i]) > 1e-6)) return kLoose;
  }
  // Mixed signs mean the edge normals leave a direction uncovered, so the region is unbounded.
  if (!((det[0] > 0 && det[1] > 0 && det[2] > 0) || (det[0] < 0 && det[1] < 0 && det[2] < 0))) return kLoose;
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  double reach = 0;
  // Each corner is where edge lines i and i + 1 meet, found by Cramer's rule; the region is the
  // triangle of these corners, so their per-axis minimum and maximum bound it.
  for (int i = 0; i < 3; i++) {
    int k = (i + 1) % 3;
    double s = (c[i] * b[k] - c[k] * b[i]) / det[i], r = (a[i] * c[k] - a[k] * c[i]) / det[i];
    D3 x = sum(o, sum(times(p, s), times(q, r)));
    const double xs[3] = {x.x, x.y, x.z};
    for (int e = 0; e < 3; e++) {
      lo[e] = std::min(lo[e], xs[e]);
      hi[e] = std::max(hi[e], xs[e]);
      reach = std::max(reach, fabs(xs[e]));
    }
  }
  // Covers float rounding of the hit point: a corner 1000 from the origin gives 1e-3 + 1e-2 =
  // 0.011. The reach test sends NaN or huge corners to kLoose before the float casts.
  double margin = 1e-3 + reach * 1e-5;
  if (!(reach < 1e30)) return kLoose;
  box->min = {(float)(lo[0] - margin), (float)(lo[1] - margin), (float)(lo[2] - margin)};
  box->max = {(float)(hi[0] + margin), (float)(hi[1] + margin), (float)(hi[2] + margin)};
  return kBoxed;
}

void grow(Box* b, const Box& o) {
  b->min = {std::min(b->min.x, o.min.x), std::min(b->min.y, o.min.y), std::min(b->min.z, o.min.z)};
  b->max = {std::max(b->max.x, o.max.x), std::max(b->max.y, o.max.y), std::max(b->max.z, o.max.z)};
}

// Returns twice the centre; only orderings and spreads use it, so the factor does not matter.
float centre(const Box& b, int axis) {
  return axis == 0 ? b.min.x + b.max.x : axis == 1 ? b.min.y + b.max.y : b.min.z + b.max.z;
}

struct Builder {
  klMeshTree* tree;
  const Box* boxes;
};

// Makes node `at` over order[lo, hi).
void build(Builder& bd, int32_t at, int32_t lo, int32_t hi) {
  // An inner node's two children are a consecutive pair reserved at nodeCount, first holding the
  // first child's index with count 0; a leaf keeps its offset into order and a count of at least
  // 1, which is how the walk tells them apart.
  klMeshTree* t = bd.tree;
  int32_t* order = t->order;
  Box all = bd.boxes[order[lo]];
  Box mids = {{centre(all, 0), centre(all, 1), centre(all, 2)}, {centre(all, 0), centre(all, 1), centre(all, 2)}};
  for (int32_t i = lo + 1; i < hi; i++) {
    const Box& b = bd.boxes[order[i]];
    grow(&all, b);
    fvector m = {centre(b, 0), centre(b, 1), centre(b, 2)};
    grow(&mids, {m, m});
  }
  klMeshNode* node = &t->nodes[at];
  node->min = all.min;
  node->max = all.max;
  if (hi - lo <= kLeafSize) {
    node->first = lo;
    node->count = hi - lo;
    return;
  }
  float ex = mids.max.x - mids.min.x, ey = mids.max.y - mids.min.y, ez = mids.max.z - mids.min.z;
  // Splits along the longest side of the centres' box; ties prefer x, then y.
  int axis = ex >= ey && ex >= ez ? 0 : ey >= ez ? 1 : 2;
  int32_t mid = lo + (hi - lo) / 2;
  const Box* boxes = bd.boxes;
  // Puts the smaller centres in order[lo, mid); breaking ties on the index makes every build split
  // alike. Ten triangles at lo 0 give two halves of five.
  std::nth_element(order + lo, order + mid, order + hi, [boxes, axis](int32_t x, int32_t y) {
    float cx = centre(boxes[x], axis), cy = centre(boxes[y], axis);
    return cx < cy || (cx == cy && x < y);
  });
  int32_t child = t->nodeCount;
  t->nodeCount += 2;
  node->first = child;
  node->count = 0;
  build(bd, child, lo, mid);
  build(bd, child + 1, mid, hi);
}

// A segment from a along d, with the reciprocals of d made once.
struct Probe {
  float a[3], inv[3];
  bool flat[3];  // d is 0 on that axis
};

Probe probeOf(const fvector& a, const fvector& d) {
  Probe p;
  const float as[3] = {a.x, a.y, a.z}, ds[3] = {d.x, d.y, d.z};
  for (int i = 0; i < 3; i++) {
    p.a[i] = as[i];
    p.flat[i] = ds[i] == 0;
    p.inv[i] = p.flat[i] ? 0 : 1 / ds[i];
  }
  return p;
}

// The part of the segment inside the box is not empty.
bool touches(const klMeshNode& n, const Probe& p) {
  // Clips t in [0, 1] of a + t d to each axis's slab; an axis the segment does not move along only
  // checks a against the slab. The negated test also rejects NaN.
  float t0 = 0, t1 = 1;
  const float lo[3] = {n.min.x, n.min.y, n.min.z}, hi[3] = {n.max.x, n.max.y, n.max.z};
  for (int i = 0; i < 3; i++) {
    if (p.flat[i]) {
      if (p.a[i] < lo[i] || p.a[i] > hi[i]) return false;
      continue;
    }
    float ta = (lo[i] - p.a[i]) * p.inv[i], tb = (hi[i] - p.a[i]) * p.inv[i];
    if (ta > tb) std::swap(ta, tb);
    if (ta > t0) t0 = ta;
    if (tb < t1) t1 = tb;
    if (!(t0 <= t1)) return false;
  }
  return true;
}

}  // namespace

// Edge i is (v[i + 1] - v[i]) × normal, normalised; the hit test rejects points slack or more
// along it, so winding and normal decide which side is inside.
void klMeshTriSet(klMeshTri* t, const fvector* a, const fvector* b, const fvector* c, const fvector* normal) {
  t->v[0] = *a;
  t->v[1] = *b;
  t->v[2] = *c;
  t->normal = *normal;
  t->d = -VectorDot(normal, a);
  for (int i = 0; i < 3; i++) {
    fvector edge = t->v[(i + 1) % 3];
    VectorNormalize(VectorCross(VectorSub(&edge, &t->v[i]), normal));
    t->edge[i] = edge;
  }
}

// s0 and s1 are the ends' plane values. Front to back is a hit; back to front only when twoSided,
// flagged in backHit. Equal values, as for a segment parallel to the plane, give no hit.
int klMeshTriHit(const klMeshTri* t, const fvector* p0, const fvector* p1, int twoSided, fvector* hit,
                 int* backHit) {
  if (VectorEqual(p0, p1) || VectorIsZero(&t->normal)) return 0;
  VectorSet(hit, 0, 0, 0);
  *backHit = 0;
  float s0 = VectorDot(&t->normal, p0) + t->d, s1 = VectorDot(&t->normal, p1) + t->d;
  if (s0 == s1) return 0;
  if (!(s0 >= 0 && s1 <= 0)) {
    if (!(twoSided && s0 <= 0 && s1 >= 0)) return 0;
    *backHit = 1;
  }
  fvector dir = *p1;
  VectorSub(&dir, p0);
  // The plane value s0 + t·(n·dir) is zero at t = -k. Example: s0 = 2, s1 = -2 give n·dir = -4, k
  // = -0.5, so the hit is p0 + 0.5 dir.
  float k = s0 / VectorDot(&t->normal, &dir);
  fvector r = *p0;
  *hit = *VectorSub(&r, VectorMul(&dir, k));
  for (int i = 0; i < 3; i++) {
    fvector rel = *hit;
    if (VectorDot(VectorSub(&rel, &t->v[i]), &t->edge[i]) >= kEdgeSlack) return 0;
  }
  return 1;
}

// One element even for count 0 so every pointer is set. nodes needs at most 2·count - 1: a binary
// tree with L leaves has 2L - 1 nodes, and L ≤ count.
klMeshTree* klMeshTreeBuild(klMeshTri* tris, int32_t count) {
  klMeshTree* t = (klMeshTree*)ZT_ALLOC(sizeof(klMeshTree), "mesh tree");
  Box* boxes = (Box*)ZT_ALLOC(sizeof(Box) * (count > 0 ? count : 1), "mesh tree boxes");
  int32_t* order = (int32_t*)ZT_ALLOC(sizeof(int32_t) * (count > 0 ? count : 1), "mesh tree order");
  int32_t* loose = (int32_t*)ZT_ALLOC(sizeof(int32_t) * (count > 0 ? count : 1), "mesh tree loose");
  klMeshNode* nodes = (klMeshNode*)ZT_ALLOC(sizeof(klMeshNode) * (count > 0 ? 2 * count : 1), "mesh tree nodes");
  if (!t || !boxes || !order || !loose || !nodes) {
    // The tree owns tris from this call on, so they are freed too.
    for (void* p : {(void*)t, (void*)boxes, (void*)order, (void*)loose, (void*)nodes, (void*)tris}) ZT_FREE(p);
    return nullptr;
  }
  t->triCount = count;
  t->tris = tris;
  t->order = order;
  t->nodes = nodes;
  t->loose = loose;
  t->looseCount = 0;
  t->nodeCount = 0;
  int32_t boxed = 0;
  for (int32_t i = 0; i < count; i++) {
    Kind k = acceptedBox(tris[i], &boxes[i]);
    if (k == kBoxed) order[boxed++] = i;
    if (k == kLoose) loose[t->looseCount++] = i;
  }
  if (boxed > 0) {
    t->nodeCount = 1;
    Builder bd = {t, boxes};
    build(bd, 0, 0, boxed);
  }
  // Nodes keep their own boxes; the per-triangle boxes only serve the build.
  ZT_FREE(boxes);
  return t;
}

void klMeshTreeFree(klMeshTree* tree) {
  if (!tree) return;
  ZT_FREE(tree->tris);
  ZT_FREE(tree->order);
  ZT_FREE(tree->nodes);
  ZT_FREE(tree->loose);
  ZT_FREE(tree);
}

// Walks the tree depth first, collecting the triangles of touched leaves, then adds the loose ones
// and sorts everything ascending.
int klMeshTreeGather(const klMeshTree* tree, const fvector* a, const fvector* b, int32_t* out, int capacity) {
  int n = 0;
  if (tree->nodeCount > 0) {
    fvector d = *b;
    VectorSub(&d, a);
    Probe probe = probeOf(*a, d);
    int32_t stack[kStackDepth];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const klMeshNode& node = tree->nodes[stack[--top]];
      if (!touches(node, probe)) continue;
      if (node.count == 0) {
        if (top + 2 > kStackDepth) return -1;
        // The second child is pushed first so the first child is popped first.
        stack[top++] = node.first + 1;
        stack[top++] = node.first;
        continue;
      }
      // On -1, out may already hold some entries.
      if (n + node.count > capacity) return -1;
      for (int32_t i = 0; i < node.count; i++) out[n++] = tree->order[node.first + i];
    }
  }
  if (n + tree->looseCount > capacity) return -1;
  for (int32_t i = 0; i < tree->looseCount; i++) out[n++] = tree->loose[i];
  if (n > 16) {
    std::sort(out, out + n);
    return n;
  }
  for (int i = 1; i < n; i++)
    for (int k = i; k > 0 && out[k - 1] > out[k]; k--) std::swap(out[k - 1], out[k]);
  return n;
}

// Example: j = 3 gives triangle (3, 2, 1), j = 4 gives (2, 3, 4), keeping each triangle's winding
// the same along the strip.
void klMeshStripTri(klMeshTri* t, const klModVertex* v, int j) {
  int a = j - 2, c = j;
  if (j & 1) a = j, c = j - 2;
  const int16_t* n16 = v[j - 2].normal;
  // 32767 maps to 1.0.
  fvector normal = {n16[0] / 32767.0f, n16[1] / 32767.0f, n16[2] / 32767.0f};
  klMeshTriSet(t, &v[a].position, &v[j - 1].position, &v[c].position, &normal);
}

void klMeshCollTri(klMeshTri* t, const klModelData* md, int i) {
  const klModCollTri* c = &md->collTris[i];
  klMeshTriSet(t, &md->collVerts[c->vertex[0]], &md->collVerts[c->vertex[1]], &md->collVerts[c->vertex[2]],
               &c->normal);
}

namespace {

klMeshTri* allocTris(int32_t count) {
  return (klMeshTri*)ZT_ALLOC(sizeof(klMeshTri) * (count > 0 ? count : 1), "mesh triangles");
}

// The strips' triangles of a slot, in the order the ray test takes them.
klMeshTree* slotTree(const klModelData* md, const klModSlot* ms) {
  int32_t count = 0;
  // Both passes skip strips under three vertices, so n ends equal to count.
  for (int k = 0; k < ms->stripCount; k++) {
    const klModStrip* st = &md->strips[ms->firstStrip + k];
    if (st->vertexCount > 2) count += st->vertexCount - 2;
  }
  klMeshTri* tris = allocTris(count);
  if (!tris) return nullptr;
  int32_t n = 0;
  for (int k = 0; k < ms->stripCount; k++) {
    const klModStrip* st = &md->strips[ms->firstStrip + k];
    if (st->vertexCount < 3) continue;  // no triangle; its first vertex need not exist
    const klModVertex* v = &md->vertices[st->firstVertex];
    for (int j = 2; j < st->vertexCount; j++) klMeshStripTri(&tris[n++], v, j);
  }
  return klMeshTreeBuild(tris, count);
}

klMeshTree* groupTree(const klModelData* md, const klModCollGroup* g) {
  // A negative triangle count gives an empty tree.
  int32_t count = g->triCount > 0 ? g->triCount : 0;
  klMeshTri* tris = allocTris(count);
  if (!tris) return nullptr;
  for (int32_t i = 0; i < count; i++) klMeshCollTri(&tris[i], md, g->firstTri + i);
  return klMeshTreeBuild(tris, count);
}

}  // namespace

void klMeshBuildModel(klModelData* md) {
  // A failed array allocation leaves slotTrees null and skips the loop; a failed tree leaves its
  // entry null.
  if (md->slotCount > 0) {
    md->slotTrees = (klMeshTree**)ZT_ALLOC(sizeof(klMeshTree*) * md->slotCount, "slot trees");
    for (int i = 0; md->slotTrees && i < md->slotCount; i++) md->slotTrees[i] = slotTree(md, &md->slots[i]);
  }
  if (md->collGroupCount > 0 && md->collTris && md->collVerts) {
    md->groupTrees = (klMeshTree**)ZT_ALLOC(sizeof(klMeshTree*) * md->collGroupCount, "group trees");
    for (int i = 0; md->groupTrees && i < md->collGroupCount; i++)
      md->groupTrees[i] = groupTree(md, &md->collGroups[i]);
  }
}

void klMeshFreeModel(klModelData* md) {
  if (md->slotTrees)
    for (int i = 0; i < md->slotCount; i++) klMeshTreeFree(md->slotTrees[i]);
  if (md->groupTrees)
    for (int i = 0; i < md->collGroupCount; i++) klMeshTreeFree(md->groupTrees[i]);
  ZT_FREE(md->slotTrees);
  ZT_FREE(md->groupTrees);
  // Nulled so a second call frees nothing twice.
  md->slotTrees = nullptr;
  md->groupTrees = nullptr;
}
