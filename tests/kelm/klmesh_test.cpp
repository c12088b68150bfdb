// Triangle trees: the ready-made triangle test answers as the polygon test
// does, a tree hands out every triangle a segment can hit, and ray casts and
// collision-mesh sweeps through the trees give the whole walk's contacts bit
// for bit, on seeded segments over awkward triangles (tilted and zero
// normals, slivers, collapsed edges).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "kelm/klbump.h"
#include "kelm/klgeom.h"
#include "kelm/klmesh.h"
#include "kelm/klray.h"
#include "physfix.h"
#include "zent/ztmem.h"

namespace {

struct Rng {
  std::mt19937 gen;
  explicit Rng(unsigned seed) : gen(seed) {}
  float in(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); }
  fvector point(float r) { return {in(-r, r), in(-r, r), in(-r, r)}; }
};

// A triangle near centre of about the given size, with one of the normals
// that meshes carry: its own, a tilted one, one lying in its plane, none.
void awkward(Rng& r, fvector centre, float size, fvector v[3], fvector* n) {
  for (int i = 0; i < 3; i++) {
    v[i] = r.point(size);
    VectorAdd(&v[i], &centre);
  }
  int shape = r.pick(8);
  if (shape == 0) v[2] = {(v[0].x + v[1].x) / 2, (v[0].y + v[1].y) / 2, (v[0].z + v[1].z) / 2};  // collinear
  if (shape == 1) v[1] = v[0];                                                                 // a collapsed edge
  if (shape == 2) v[2] = {v[1].x + 1e-4f, v[1].y, v[1].z};                                     // a sliver
  TriangleNormal(n, v[0], v[1], v[2]);
  int kind = r.pick(6);
  if (kind == 0) *n = r.point(1);  // any direction
  if (kind == 1) {
    fvector tilt = r.point(0.3f);
    VectorNormalize(VectorAdd(n, &tilt));
  }
  if (kind == 2) {  // in the triangle's plane
    fvector e = v[1];
    VectorNormalize(VectorSub(&e, &v[0]));
    *n = e;
  }
  if (kind == 3 && r.pick(4) == 0) *n = {0, 0, 0};
}

TEST(MeshTri, AnswersAsThePolygonTest) {
  Rng r(11);
  int hits = 0;
  for (int i = 0; i < 20000; i++) {
    fvector v[3], n;
    awkward(r, {0, 0, 0}, 1, v, &n);
    fvector p0 = r.point(2), p1 = r.pick(5) ? r.point(2) : p0;
    if (r.pick(2)) {  // through the triangle, or near one of its edges
      fvector at = v[r.pick(3)], mid = v[(r.pick(3))];
      VectorLerp(&at, &mid, r.in(-0.1f, 1.1f));
      p0 = p1 = at;
      fvector off = n;
      VectorMul(&off, r.in(0.1f, 1));
      VectorAdd(&p0, &off);
      VectorSub(&p1, VectorMul(&off, r.in(0.5f, 2)));
    }
    if (r.pick(4) == 0) p1 = {p0.x + r.in(-2, 2), p0.y + r.in(-2, 2), p0.z};  // along a plane of the axes
    klMeshTri t;
    klMeshTriSet(&t, &v[0], &v[1], &v[2], &n);
    for (int two = 0; two < 2; two++) {
      fvector h1, h2;
      int b1, b2;
      int r1 = SegmentPolygonIntersect(&n, v, 3, &p0, &p1, &h1, two, &b1);
      int r2 = klMeshTriHit(&t, &p0, &p1, two, &h2, &b2);
      ASSERT_EQ(r1, r2) << i;
      if (!r1) continue;
      ASSERT_EQ(memcmp(&h1, &h2, sizeof h1), 0) << i;
      ASSERT_EQ(b1, b2) << i;
      hits++;
    }
  }
  EXPECT_GT(hits, 2000);
}

TEST(MeshTree, HandsOutEveryTriangleASegmentCanHitInOrder) {
  Rng r(12);
  const int count = 3000;
  klMeshTri* tris = (klMeshTri*)ZT_ALLOC(sizeof(klMeshTri) * count, "test");
  for (int i = 0; i < count; i++) {
    fvector v[3], n;
    awkward(r, r.point(20), r.pick(10) ? 0.5f : 4, v, &n);
    klMeshTriSet(&tris[i], &v[0], &v[1], &v[2], &n);
  }
  klMeshTree* tree = klMeshTreeBuild(tris, count);
  ASSERT_NE(tree, nullptr);
  std::vector<int32_t> found(count);
  int hits = 0;
  for (int i = 0; i < 3000; i++) {
    // Long and short segments, some aimed at a triangle's edge.
    fvector a = r.point(22), b = r.pick(2) ? r.point(22) : a;
    if (b.x == a.x) {
      const klMeshTri& t = tris[r.pick(count)];
      a = t.v[0];
      VectorAdd(&a, &t.normal);
      b = t.v[1];
      fvector dn = t.normal;
      VectorSub(&b, VectorMul(&dn, 0.5f));
    }
    int n = klMeshTreeGather(tree, &a, &b, found.data(), count);
    ASSERT_GE(n, 0);
    ASSERT_TRUE(std::is_sorted(found.begin(), found.begin() + n));
    for (int k = 0; k < count; k++) {
      fvector p;
      int back;
      for (int two = 0; two < 2; two++) {
        if (!klMeshTriHit(&tris[k], &a, &b, two, &p, &back)) continue;
        hits++;
        ASSERT_TRUE(std::binary_search(found.begin(), found.begin() + n, k)) << i << " " << k;
      }
    }
  }
  EXPECT_GT(hits, 500);
  // More candidates than room: the caller is told, and walks the whole mesh.
  fvector across[2] = {{-30, -30, -30}, {30, 30, 30}};
  int n = klMeshTreeGather(tree, &across[0], &across[1], found.data(), count);
  ASSERT_GT(n, 1);
  EXPECT_EQ(klMeshTreeGather(tree, &across[0], &across[1], found.data(), n - 1), -1);
  klMeshTreeFree(tree);
}

class MeshWalkTest : public PhysTest {
 protected:
  // Strips of awkward triangles over three slots, one two-sided, one turned.
  KLGOB* awkwardModel(Rng& r) {
    mwModel m;
    m.boxMin = {-6, -6, -6};
    m.boxMax = {6, 6, 6};
    for (int s = 0; s < 3; s++) {
      mwSlot slot;
      slot.name = "part" + std::to_string(s);
      slot.parent = s - 1;
      slot.boxMin = {-6, -6, -6};
      slot.boxMax = {6, 6, 6};
      slot.queryMask = 7;
      slot.instanceFlag = 1;
      slot.twoSided = s == 1;
      for (int k = 0; k < 12; k++) {
        mwStrip st;
        fvector at = r.point(4);
        for (int j = 0; j < 24; j++) {
          fvector v[3], n;
          awkward(r, at, 0.6f, v, &n);
          mwVertex vx;
          vx.position = {v[0].x, v[0].y, v[0].z};
          vx.normal = {n.x, n.y, n.z};
          st.vertices.push_back(vx);
        }
        slot.strips.push_back(st);
      }
      m.slots.push_back(slot);
    }
    KLGOB* gob = model("awkward", "awkward", m);
    quaternion q;
    fvector axis = {1, 2, 3};
    QuatFromAxisAngle(&q, &axis, 0.7f);
    klGobGMGetSlot(gob, 2)->rotation = q;
    klGobGMGetSlot(gob, 2)->position = {0.5f, 0, 0};
    gob->position = {1, 2, 3};
    gob->orientation = q;
    gob->prevPosition = gob->position;
    gob->prevOrientation = gob->orientation;
    return gob;
  }

  // The world's collision mesh of awkward triangles in four groups.
  KLGOB* awkwardWorld(Rng& r) {
    mwModel m;
    m.world = true;
    m.boxMin = m.collMin = {-8, -8, -8};
    m.boxMax = m.collMax = {8, 8, 8};
    for (int g = 0; g < 4; g++) {
      mwSlot s;
      s.name = "group" + std::to_string(g);
      s.collGroup = g;
      m.slots.push_back(s);
      mwCollGroup group;
      group.boxMin = {-8, -8, -8};
      group.boxMax = {8, 8, 8};
      for (int i = 0; i < 150; i++) {
        fvector v[3], n;
        awkward(r, r.point(5), 0.8f, v, &n);
        int base = (int)m.collVertices.size();
        for (const fvector& p : v) m.collVertices.push_back({p.x, p.y, p.z});
        group.triangles.insert(group.triangles.end(), {base, base + 1, base + 2});
        (void)n;
      }
      m.collGroups.push_back(group);
    }
    return model("awkwardworld", "awkwardworld", m);
  }
};

bool same(const klContact& a, const klContact& b) { return memcmp(&a, &b, sizeof a) == 0; }

TEST_F(MeshWalkTest, TreesGiveTheWholeWalksContacts) {
  Rng r(13);
  KLGOB* gob = awkwardModel(r);
  KLGOB* level = awkwardWorld(r);
  klModelData* md = klGobGMGetModel(gob);
  klModelData* wd = klGobGMGetModel(level);
  ASSERT_NE(md->slotTrees, nullptr);
  ASSERT_NE(wd->groupTrees, nullptr);
  int hits = 0;
  for (int i = 0; i < 3000; i++) {
    fvector a = r.point(8), b = r.pick(3) ? r.point(8) : a;
    if (b.x == a.x) b = {a.x + r.in(-1, 1), a.y + r.in(-1, 1), a.z + r.in(-1, 1)};
    for (int nearest = 0; nearest < 2; nearest++) {
      klContact withTrees[2], whole[2];
      int got[2][2];
      for (int pass = 0; pass < 2; pass++) {
        klMeshTree** slots = md->slotTrees;
        klMeshTree** groups = wd->groupTrees;
        if (pass) md->slotTrees = nullptr, wd->groupTrees = nullptr;
        klContact* out = pass ? whole : withTrees;
        for (klContact* c = out; c < out + 2; c++) {
          memset(c, 0, sizeof *c);
          klContactInit(c);
        }
        got[pass][0] = klRayGob(gob, 4, &a, &b, nearest, &out[0], nullptr, nullptr, i & 1);
        got[pass][1] = klBumpGob(scene, 1, 0, 0, 0, 0, level, &a, &b, &out[1], nullptr, nullptr);
        md->slotTrees = slots;
        wd->groupTrees = groups;
      }
      for (int q = 0; q < 2; q++) {
        ASSERT_EQ(got[0][q], got[1][q]) << i << " " << q;
        ASSERT_TRUE(same(withTrees[q], whole[q])) << i << " " << q;
        hits += got[0][q];
      }
    }
  }
  EXPECT_GT(hits, 1000);
}

}  // namespace
