// Triangle trees: a box per triangle around the points its segment test
// accepts, and a tree of boxes split at the median of the longest axis, one
// triangle a leaf. The nodes are laid out depth first with their boxes in
// 16-bit steps of the root box, so a walk runs down the array and jumps
// over the subtrees it misses. A segment meets the boxes widened by the
// stray of its own hit points, which grows with its ends' size.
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
  if (!(nn > 1e-20)) return kLoose;
  D3 un = times(n, 1 / sqrt(nn));
  D3 seed = fabs(un.x) < 0.6 ? D3{1, 0, 0} : D3{0, 1, 0};
  D3 p = cross(un, seed);
  p = times(p, 1 / sqrt(dot(p, p)));
  D3 q = cross(un, p);
  D3 o = times(n, -(double)t.d / nn);
  // Edge i keeps a s + b r < c for the plane point o + s p + r q.
  double a[3], b[3], c[3];
  for (int i = 0; i < 3; i++) {
    D3 u = d3(t.edge[i]);
    a[i] = dot(p, u);
    b[i] = dot(q, u);
    D3 rel = sum(o, times(d3(t.v[i]), -1));
    c[i] = klMeshEdgeSlack - dot(rel, u);
  }
  // Bounded only when the three edge directions surround the origin.
  double det[3];
  for (int i = 0; i < 3; i++) {
    int k = (i + 1) % 3;
    det[i] = a[i] * b[k] - a[k] * b[i];
    if (!(fabs(det[i]) > 1e-6)) return kLoose;
  }
  if (!((det[0] > 0 && det[1] > 0 && det[2] > 0) || (det[0] < 0 && det[1] < 0 && det[2] < 0))) return kLoose;
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  double reach = 0;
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

float centre(const Box& b, int axis) {
  return axis == 0 ? b.min.x + b.max.x : axis == 1 ? b.min.y + b.max.y : b.min.z + b.max.z;
}

struct Builder {
  klMeshTree* tree;
  const Box* boxes;
  Box* nodeBoxes;
  int32_t* order;  // the boxed triangles, grouped node by node as the build goes
};

// Makes the next node over order[lo, hi), then its subtree after it.
void build(Builder& bd, int32_t lo, int32_t hi) {
  klMeshTree* t = bd.tree;
  int32_t* order = bd.order;
  Box all = bd.boxes[order[lo]];
  Box mids = {{centre(all, 0), centre(all, 1), centre(all, 2)}, {centre(all, 0), centre(all, 1), centre(all, 2)}};
  for (int32_t i = lo + 1; i < hi; i++) {
    const Box& b = bd.boxes[order[i]];
    grow(&all, b);
    fvector m = {centre(b, 0), centre(b, 1), centre(b, 2)};
    grow(&mids, {m, m});
  }
  int32_t at = t->nodeCount++;
  bd.nodeBoxes[at] = all;
  klMeshNode* node = &t->nodes[at];
  if (hi - lo == 1) {
    node->link = ~order[lo];
    return;
  }
  float ex = mids.max.x - mids.min.x, ey = mids.max.y - mids.min.y, ez = mids.max.z - mids.min.z;
  int axis = ex >= ey && ex >= ez ? 0 : ey >= ez ? 1 : 2;
  int32_t mid = lo + (hi - lo) / 2;
  const Box* boxes = bd.boxes;
  std::nth_element(order + lo, order + mid, order + hi, [boxes, axis](int32_t x, int32_t y) {
    float cx = centre(boxes[x], axis), cy = centre(boxes[y], axis);
    return cx < cy || (cx == cy && x < y);
  });
  build(bd, lo, mid);
  build(bd, mid, hi);
  node->link = t->nodeCount;
}

const float kSteps = 65532;  // of a tree's box on each axis, one step of room either side

// The node boxes in steps of the root box, each step rounded outwards and
// widened by one more.
void quantise(klMeshTree* t, const Box* boxes) {
  const Box& root = boxes[0];
  t->origin = root.min;
  const float lo[3] = {root.min.x, root.min.y, root.min.z}, hi[3] = {root.max.x, root.max.y, root.max.z};
  float scale[3];
  for (int i = 0; i < 3; i++) {
    scale[i] = kSteps / (hi[i] - lo[i]);
    if (!std::isfinite(scale[i]) || !(scale[i] > 0)) scale[i] = kSteps;
  }
  t->scale = {scale[0], scale[1], scale[2]};
  auto step = [](double v) { return (uint16_t)std::min(65535.0, std::max(0.0, v)); };
  for (int32_t k = 0; k < t->nodeCount; k++) {
    const float bl[3] = {boxes[k].min.x, boxes[k].min.y, boxes[k].min.z};
    const float bh[3] = {boxes[k].max.x, boxes[k].max.y, boxes[k].max.z};
    for (int i = 0; i < 3; i++) {
      t->nodes[k].lo[i] = step(floor(((double)bl[i] - lo[i]) * scale[i]) - 1);
      t->nodes[k].hi[i] = step(ceil(((double)bh[i] - lo[i]) * scale[i]) + 1);
    }
  }
}

// How far a hit point of the segment test can stray from the segment, for
// the ends' size: the rounding of the point grows with the segment, not
// with the triangle only.
const float kStray = 4e-6f;

float largest(const fvector& v) { return std::max(fabsf(v.x), std::max(fabsf(v.y), fabsf(v.z))); }

// A segment in a tree's steps: its box, and the part of it inside a node's
// box as lo * inv + lower .. hi * inv + upper on each axis (inv zero on an
// axis the segment does not move along, which its box then settles).
struct Probe {
  int32_t min[3], max[3];
  float inv[3], lower[3], upper[3];
  bool slanted;  // moves along more than one axis: its box alone says too much
};

// The part of the segment in n's box, t from 0 to 1; empty when t0 > t1.
inline void slab(const klMeshNode& n, const Probe& p, float* t0, float* t1) {
  float l0 = (float)n.lo[0] * p.inv[0] + p.lower[0], h0 = (float)n.hi[0] * p.inv[0] + p.upper[0];
  float l1 = (float)n.lo[1] * p.inv[1] + p.lower[1], h1 = (float)n.hi[1] * p.inv[1] + p.upper[1];
  float l2 = (float)n.lo[2] * p.inv[2] + p.lower[2], h2 = (float)n.hi[2] * p.inv[2] + p.upper[2];
  *t0 = std::max(std::max(std::min(l0, h0), std::min(l1, h1)), std::max(std::min(l2, h2), 0.0f));
  *t1 = std::min(std::min(std::max(l0, h0), std::max(l1, h1)), std::min(std::max(l2, h2), 1.0f));
}

// False when the segment misses the tree's box (or an end is not a number).
// The box of the probe is that of the part inside the root's box, so that a
// long slanted segment still rules out most nodes by their sides alone.
bool probeOf(const klMeshTree* t, const fvector& a, const fvector& b, Probe* p) {
  float stray = kStray * (largest(a) + largest(b) + largest(t->origin));
  const float as[3] = {a.x, a.y, a.z}, bs[3] = {b.x, b.y, b.z};
  const float os[3] = {t->origin.x, t->origin.y, t->origin.z}, ss[3] = {t->scale.x, t->scale.y, t->scale.z};
  float qa[3], d[3], room[3];
  int moving = 0;
  for (int i = 0; i < 3; i++) {
    qa[i] = (as[i] - os[i]) * ss[i];
    float qb = (bs[i] - os[i]) * ss[i];
    room[i] = stray * ss[i] + 1;
    d[i] = qb - qa[i];
    if (fabsf(d[i]) > 1e-20f) {
      moving++;
      p->inv[i] = 1 / d[i];
      p->lower[i] = (-room[i] - qa[i]) * p->inv[i];
      p->upper[i] = (room[i] - qa[i]) * p->inv[i];
    } else {
      d[i] = 0;
      p->inv[i] = 0;
      p->lower[i] = -HUGE_VALF;
      p->upper[i] = HUGE_VALF;
    }
  }
  p->slanted = moving > 1;
  float t0, t1;
  slab(t->nodes[0], *p, &t0, &t1);
  if (!(t0 <= t1)) return false;
  for (int i = 0; i < 3; i++) {
    // One more step either side for the rounding of the clipped ends.
    float c0 = qa[i] + d[i] * t0, c1 = qa[i] + d[i] * t1;
    float lo = std::min(c0, c1) - room[i] - 1, hi = std::max(c0, c1) + room[i] + 1;
    if (!(lo <= 65535) || !(hi >= 0)) return false;
    p->min[i] = (int32_t)std::max(lo, -1.0f);
    p->max[i] = (int32_t)std::min(hi, 65536.0f) + 1;
  }
  return true;
}

inline bool touches(const klMeshNode& n, const Probe& p) {
  if (n.lo[0] > p.max[0] || n.hi[0] < p.min[0] || n.lo[1] > p.max[1] || n.hi[1] < p.min[1] || n.lo[2] > p.max[2] ||
      n.hi[2] < p.min[2])
    return false;
  if (!p.slanted) return true;
  float t0, t1;
  slab(n, p, &t0, &t1);
  return t0 <= t1;
}

}  // namespace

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

klMeshTree* klMeshTreeBuild(klMeshTri* tris, int32_t count) {
  klMeshTree* t = (klMeshTree*)ZT_ALLOC(sizeof(klMeshTree), "mesh tree");
  size_t room = count > 0 && count < (1 << 27) ? (size_t)count : 1;
  Box* boxes = (Box*)ZT_ALLOC(sizeof(Box) * room, "mesh tree boxes");
  Box* nodeBoxes = (Box*)ZT_ALLOC(sizeof(Box) * 2 * room, "mesh tree node boxes");
  int32_t* order = (int32_t*)ZT_ALLOC(sizeof(int32_t) * room, "mesh tree order");
  int32_t* loose = (int32_t*)ZT_ALLOC(sizeof(int32_t) * room, "mesh tree loose");
  klMeshNode* nodes = (klMeshNode*)ZT_ALLOC(sizeof(klMeshNode) * 2 * room, "mesh tree nodes");
  // A leaf's first triangle must fit its link.
  if (!t || !boxes || !nodeBoxes || !order || !loose || !nodes || count >= (1 << 27)) {
    for (void* p : {(void*)t, (void*)boxes, (void*)nodeBoxes, (void*)order, (void*)loose, (void*)nodes, (void*)tris})
      ZT_FREE(p);
    return nullptr;
  }
  t->triCount = count;
  t->tris = tris;
  t->nodes = nodes;
  t->loose = loose;
  t->looseCount = 0;
  t->nodeCount = 0;
  t->origin = {0, 0, 0};
  t->scale = {1, 1, 1};
  int32_t boxed = 0;
  for (int32_t i = 0; i < count; i++) {
    Kind k = acceptedBox(tris[i], &boxes[i]);
    if (k == kBoxed) order[boxed++] = i;
    if (k == kLoose) loose[t->looseCount++] = i;
  }
  if (boxed > 0) {
    Builder bd = {t, boxes, nodeBoxes, order};
    build(bd, 0, boxed);
    quantise(t, nodeBoxes);
  }
  ZT_FREE(boxes);
  ZT_FREE(nodeBoxes);
  ZT_FREE(order);
  return t;
}

void klMeshTreeFree(klMeshTree* tree) {
  if (!tree) return;
  ZT_FREE(tree->tris);
  ZT_FREE(tree->nodes);
  ZT_FREE(tree->loose);
  ZT_FREE(tree);
}

int klMeshTreeGather(const klMeshTree* tree, const fvector* a, const fvector* b, int32_t* out, int capacity) {
  int n = 0;
  Probe probe;
  if (tree->nodeCount > 0 && probeOf(tree, *a, *b, &probe)) {
    const klMeshNode* nodes = tree->nodes;
    for (int32_t i = 0, end = tree->nodeCount; i < end;) {
      const klMeshNode& node = nodes[i];
      bool in = touches(node, probe);
      if (node.link >= 0) {
        i = in ? i + 1 : node.link;
        continue;
      }
      i++;
      if (!in) continue;
      if (n == capacity) return -1;
      // Its test follows the walk: the triangle's lines are fetched meanwhile.
      const klMeshTri* tri = &tree->tris[~node.link];
      __builtin_prefetch(tri);
      __builtin_prefetch((const char*)tri + sizeof *tri - 1);
      out[n++] = ~node.link;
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

void klMeshStripTri(klMeshTri* t, const klModVertex* v, int j) {
  int a = j - 2, c = j;
  if (j & 1) a = j, c = j - 2;
  const int16_t* n16 = v[j - 2].normal;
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
  int32_t count = g->triCount > 0 ? g->triCount : 0;
  klMeshTri* tris = allocTris(count);
  if (!tris) return nullptr;
  for (int32_t i = 0; i < count; i++) klMeshCollTri(&tris[i], md, g->firstTri + i);
  return klMeshTreeBuild(tris, count);
}

}  // namespace

void klMeshBuildModel(klModelData* md) {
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
  md->slotTrees = nullptr;
  md->groupTrees = nullptr;
}
