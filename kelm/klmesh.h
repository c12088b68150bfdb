// Triangle trees of a mesh (a slot's strips, a collision group), made when
// the model loads, for the segment tests of the ray casts and sweeps.
//
// Each triangle keeps what the segment test needs ready: its plane and the
// unit normals of its edges, worked out with the same float steps as
// SegmentPolygonIntersect, so klMeshTriHit answers exactly as that test
// does. Each triangle's box holds every point that test can accept on it;
// the tree hands out, in the mesh's own order, the triangles whose boxes a
// segment touches. A triangle whose accepted points no box can hold (a
// normal lying in its plane, points that are not finite) is handed out to
// every segment.
#pragma once

#include <cstdint>

#include "kelm/klvec.h"

typedef struct klMeshTri {
  fvector v[3];
  fvector edge[3];  // unit, across edge i (v[i] to v[i + 1]), zero for an edge of no length
  fvector normal;
  float d;  // normal · p + d = 0 on the plane
} klMeshTri;

// A node of the flattened tree, its box in the tree's steps of 1 / scale
// from origin (rounded outwards); the nodes lie in depth-first order, a
// node's first child right after it.
typedef struct klMeshNode {
  uint16_t lo[3], hi[3];
  int32_t link;  // inner: the node after its subtree; leaf: ~ its one triangle
} klMeshNode;

typedef struct klMeshTree {
  int32_t triCount;
  klMeshTri* tris;  // in the mesh's order
  int32_t nodeCount;
  klMeshNode* nodes;  // the root first; none when no triangle has a box
  fvector origin, scale;
  int32_t looseCount;
  int32_t* loose;  // triangles handed out to every segment, ascending
} klMeshTree;

// The triangle of the three vertices with the given normal, as
// SegmentPolygonIntersect would see it.
void klMeshTriSet(klMeshTri* t, const fvector* a, const fvector* b, const fvector* c, const fvector* normal);
// How far outside an edge the segment test still accepts a point.
const float klMeshEdgeSlack = 0.01f;
// SegmentPolygonIntersect of the triangle, the same answer, hit and side
// (inline: the walks run it for every triangle they are handed).
inline int klMeshTriHit(const klMeshTri* t, const fvector* p0, const fvector* p1, int twoSided, fvector* hit,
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
  float k = s0 / VectorDot(&t->normal, &dir);
  fvector r = *p0;
  *hit = *VectorSub(&r, VectorMul(&dir, k));
  for (int i = 0; i < 3; i++) {
    fvector rel = *hit;
    if (VectorDot(VectorSub(&rel, &t->v[i]), &t->edge[i]) >= klMeshEdgeSlack) return 0;
  }
  return 1;
}
struct klModelData;
struct klModVertex;

// Triangle j (2 ..) of a strip over v: vertices (j - 2, j - 1, j), turned
// round for odd j, and the normal of vertex j - 2.
void klMeshStripTri(klMeshTri* t, const klModVertex* v, int j);
// Collision triangle i of the model with its stored normal.
void klMeshCollTri(klMeshTri* t, const klModelData* md, int i);

// The trees of a decoded model's slots and collision groups; a tree that
// cannot be made (out of memory) is left null and its mesh walked whole.
void klMeshBuildModel(klModelData* md);
void klMeshFreeModel(klModelData* md);
// Takes the triangles (ZT_ALLOC'd, count of them); null when out of memory,
// the triangles then freed.
klMeshTree* klMeshTreeBuild(klMeshTri* tris, int32_t count);
void klMeshTreeFree(klMeshTree* tree);
// The triangles whose boxes the segment touches, ascending, into out; the
// answer is their number, or -1 when there are more than capacity.
int klMeshTreeGather(const klMeshTree* tree, const fvector* a, const fvector* b, int32_t* out, int capacity);
