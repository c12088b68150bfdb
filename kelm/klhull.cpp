// Shadow meshes: the distinct vertices, face normals, faces and crease edges
// of one slot's strips, which the shadow code extrudes.
#include <cstring>

#include "kelm/klmodel.h"
#include "zent/ztmem.h"

namespace {

// Scratch space for one build. Each array fills in order, and the build fails as soon as any array
// would pass KL_HULL_MAX entries.
struct HullWork {
  fvector vertices[KL_HULL_MAX];
  fvector normals[KL_HULL_MAX];
  klHullEdge edges[KL_HULL_MAX];
  klHullFace faces[KL_HULL_MAX];
  int vertexCount, normalCount, edgeCount, faceCount;
};

// Exact float equality: vertices or normals that differ in any bit stay separate entries.
bool sameVector(const fvector& a, const fvector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Index of v in the array, appending it when new; -1 when the array is full.
int addUnique(fvector* array, int* count, const fvector& v) {
  // Linear search, so the build time grows with the square of the number of distinct values.
  for (int i = 0; i < *count; i++)
    if (sameVector(array[i], v)) return i;
  if (*count == KL_HULL_MAX) return -1;
  array[*count] = v;
  return (*count)++;
}

bool hasVertex(const klHullFace& f, int v) {
  return f.vertex[0] == v || f.vertex[1] == v || f.vertex[2] == v;
}

bool addTriangle(HullWork* w, const klModVertex* v0, const klModVertex* v1, const klModVertex* v2) {
  // The face takes the first vertex's normal; the stored shorts are divided by 32767, bringing
  // them to about -1 to 1.
  fvector n = {v0->normal[0] / 32767.0f, v0->normal[1] / 32767.0f, v0->normal[2] / 32767.0f};
  // Positions are added last to first, so a new v2 takes the lowest index; the face still lists
  // its vertices as v0, v1, v2.
  int c = addUnique(w->vertices, &w->vertexCount, v2->position);
  int b = addUnique(w->vertices, &w->vertexCount, v1->position);
  int a = addUnique(w->vertices, &w->vertexCount, v0->position);
  int k = addUnique(w->normals, &w->normalCount, n);
  // Any full array fails the whole build. Vertices already added stay in the scratch, but the face
  // does not.
  if (a < 0 || b < 0 || c < 0 || k < 0 || w->faceCount == KL_HULL_MAX) return false;
  w->faces[w->faceCount++] = {k, {a, b, c}};
  return true;
}

// Records side va-vb of face f as a crease when another face shares that side with a different
// normal.
bool addEdge(HullWork* w, int f, int va, int vb) {
  const klHullFace& face = w->faces[f];
  int g = 0;
  while (g < w->faceCount && (g == f || !hasVertex(w->faces[g], va) || !hasVertex(w->faces[g], vb))) g++;
  // An open side with no neighbour, or a flat one with the same normal index, is not a crease and
  // is not an error.
  if (g == w->faceCount || w->faces[g].normal == face.normal) return true;
  int n0 = face.normal, n1 = w->faces[g].normal;
  // The same crease reached from the neighbour's side is stored once: vertices and normals match
  // in either order.
  for (int i = 0; i < w->edgeCount; i++) {
    const klHullEdge& e = w->edges[i];
    bool normals = (e.normal[0] == n0 && e.normal[1] == n1) || (e.normal[0] == n1 && e.normal[1] == n0);
    bool vertices = (e.vertex[0] == va && e.vertex[1] == vb) || (e.vertex[0] == vb && e.vertex[1] == va);
    if (normals && vertices) return true;
  }
  if (w->edgeCount == KL_HULL_MAX) return false;
  w->edges[w->edgeCount++] = {{n0, n1}, {va, vb}};
  return true;
}

template <class T>
T* copyOut(const T* src, int n) {
  // Nothing to copy gives null; the completeness check below accepts a null array when its count
  // is zero.
  if (n == 0) return nullptr;
  T* p = (T*)ZT_ALLOC(sizeof(T) * (size_t)n, 0);
  if (p) memcpy(p, src, sizeof(T) * (size_t)n);
  return p;
}

}  // namespace

klHull* klHModelBuildHull(const klModelData* md, int slot) {
  const klModSlot* s = &md->slots[slot];
  HullWork* w = (HullWork*)ZT_ALLOC(sizeof(HullWork), 0);
  if (!w) return nullptr;
  w->vertexCount = w->normalCount = w->edgeCount = w->faceCount = 0;
  bool ok = true;
  for (int i = 0; i < s->stripCount && ok; i++) {
    const klModStrip* strip = &md->strips[s->firstStrip + i];
    if (strip->vertexCount < 3) continue;   // no triangle; its first vertex need not exist
    const klModVertex* v = &md->vertices[strip->firstVertex];
    // A strip of n vertices gives n - 2 triangles, each from three consecutive vertices: 5
    // vertices give 3 triangles.
    for (int j = 0; j + 2 < strip->vertexCount && ok; j++) ok = addTriangle(w, &v[j], &v[j + 1], &v[j + 2]);
  }
  // Edges are found only after every face exists, since each search looks through all faces.
  for (int f = 0; f < w->faceCount && ok; f++) {
    const int* fv = w->faces[f].vertex;
    // Covers all three sides of each face; && stops at the first failure.
    ok = addEdge(w, f, fv[0], fv[1]) && addEdge(w, f, fv[1], fv[2]) && addEdge(w, f, fv[0], fv[2]);
  }
  klHull* hull = ok ? (klHull*)ZT_ALLOC(sizeof(klHull), 0) : nullptr;
  if (hull) {
    hull->vertexCount = w->vertexCount;
    hull->vertices = copyOut(w->vertices, w->vertexCount);
    hull->normalCount = w->normalCount;
    hull->normals = copyOut(w->normals, w->normalCount);
    hull->normalValues = nullptr;
    if (w->normalCount) {
      // One zeroed float per normal, left for the shadow code to fill.
      hull->normalValues = (float*)ZT_ALLOC(sizeof(float) * (size_t)w->normalCount, 0);
      if (hull->normalValues) memset(hull->normalValues, 0, sizeof(float) * (size_t)w->normalCount);
    }
    hull->edgeCount = w->edgeCount;
    hull->edges = copyOut(w->edges, w->edgeCount);
    hull->faceCount = w->faceCount;
    hull->faces = copyOut(w->faces, w->faceCount);
    // A null array with a non-zero count means an allocation failed; the partial hull is then
    // freed and null is returned.
    bool complete = (hull->vertices || !hull->vertexCount) && ((hull->normals && hull->normalValues) || !hull->normalCount) &&
                    (hull->edges || !hull->edgeCount) && (hull->faces || !hull->faceCount);
    if (!complete) {
      klHModelFreeHull(hull);
      hull = nullptr;
    }
  }
  ZT_FREE(w);
  return hull;
}

void klHModelFreeHull(klHull* hull) {
  if (!hull) return;
  ZT_FREE(hull->vertices);
  ZT_FREE(hull->normals);
  ZT_FREE(hull->normalValues);
  ZT_FREE(hull->edges);
  ZT_FREE(hull->faces);
  ZT_FREE(hull);
}
