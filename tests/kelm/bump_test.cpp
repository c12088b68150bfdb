// Swept-volume queries: spheres and upright cylinders swept through rooms
// written as trees, against the same sweep of the rooms' faces by the
// Bullet library; point sweeps against the segment-triangle reference; the
// edge cases of the tree walks, the clip, the collision meshes and the scene
// queries.
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <chrono>
#include <random>

#include "kelm/klbump.h"
#include "kelm/klray.h"
#include "physfix.h"
#include "zent/ztmem.h"

namespace {

btVector3 bt(DVec v) { return btVector3((btScalar)v.x, (btScalar)v.y, (btScalar)v.z); }

// The faces of a room as a Bullet world with one triangle mesh.
struct BulletRoom {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  btTriangleMesh mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btCollisionObject object;

  explicit BulletRoom(const std::vector<Tri>& tris) {
    for (const Tri& t : tris) mesh.addTriangle(bt(t.v[0]), bt(t.v[1]), bt(t.v[2]));
    shape.reset(new btBvhTriangleMeshShape(&mesh, true));
    shape->setMargin(0.001f);
    object.setCollisionShape(shape.get());
    world.addCollisionObject(&object);
  }
  ~BulletRoom() { world.removeCollisionObject(&object); }

  // Fraction of the way at which the shape's centre stops, 2 for no hit.
  double sweep(btConvexShape* s, DVec from, DVec to) {
    btTransform a, b;
    a.setIdentity();
    b.setIdentity();
    a.setOrigin(bt(from));
    b.setOrigin(bt(to));
    btCollisionWorld::ClosestConvexResultCallback cb(a.getOrigin(), b.getOrigin());
    world.convexSweepTest(s, a, b, cb);
    return cb.hasHit() ? cb.m_closestHitFraction : 2;
  }
};

double support(const Plane& p, int shape, double r, double h) {
  return shape == KL_SHAPE_SPHERE ? r : r * std::sqrt(p.nx * p.nx + p.ny * p.ny) + h * std::fabs(p.nz);
}

class SweepTest : public PhysTest {};

std::vector<Plane> rampRoom() {
  std::vector<Plane> walls = boxRoom(5, 4, 3);
  walls.push_back(planeAt({-0.5, 0, 1}, {1, 0, 0}));
  return walls;
}

TEST_F(SweepTest, ShapesAgreeWithBulletInsideTheFaces) {
  struct Room {
    const char* name;
    std::vector<Plane> walls;
  } rooms[] = {{"box", boxRoom(5, 4, 3)}, {"ramp", rampRoom()}};
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  for (const Room& room : rooms) {
    KLGOB* w = world(room.name, roomTree(room.walls));
    klSceneBuildLists(scene);
    std::vector<Tri> tris = roomFaces(room.walls);
    BulletRoom bullet(tris);
    const double r = 0.5, h = 0.7;
    btSphereShape sphere((btScalar)r);
    btCylinderShapeZ cylinder(btVector3((btScalar)r, (btScalar)r, (btScalar)h));
    cylinder.setMargin(0.001f);
    int compared[3] = {0, 0, 0};
    for (int i = 0; i < 3000; i++) {
      int shape = 1 + i % 2, bottom = i % 4 == 3;
      DVec from = {u(rng) * 2, u(rng) * 1.5, 3 + u(rng) * 0.8};
      DVec to = from + unit({u(rng), u(rng), u(rng)}) * 12;
      fvector a = fv(from), b = fv(to);
      klContact c;
      klContactInit(&c);
      ASSERT_TRUE(klBumpWorld(scene, 2, shape, bottom, (float)r, (float)h, &a, &b, &c, nullptr, nullptr));
      ASSERT_EQ(c.gob, w->handle);
      ASSERT_EQ(c.flags, 0u);
      // Only stops where the shape is well clear of every other wall: at
      // edges the pushed planes are conservative.
      DVec centre = dv(c.point) + DVec{0, 0, bottom ? (shape == 1 ? r : h) : 0};
      int near = 0;
      for (const Plane& p : room.walls)
        near += dot({p.nx, p.ny, p.nz}, centre) + p.d - support(p, shape, r, h) < 0.05;
      if (near != 1) continue;
      DVec lift = {0, 0, bottom ? (shape == 1 ? r : h) : 0};
      double t = bullet.sweep(shape == 1 ? (btConvexShape*)&sphere : &cylinder, from + lift, to + lift);
      ASSERT_LT(t, 1) << room.name << " sweep " << i;
      // Bullet stops with up to its mesh margin between shape and face: ours
      // must lie within 1e-3 of that band, measured from the wall that was met.
      DVec theirs = from + (to - from) * t + lift, mine = centre;
      const Plane* met = nullptr;
      for (const Plane& p : room.walls)
        if (dot({p.nx, p.ny, p.nz}, dv(c.normal)) > 1 - 1e-5) met = &p;
      ASSERT_NE(met, nullptr) << room.name << " sweep " << i;
      DVec n = {met->nx, met->ny, met->nz};
      double gapTheirs = dot(n, theirs) + met->d - support(*met, shape, r, h);
      double gapMine = dot(n, mine) + met->d - support(*met, shape, r, h);
      EXPECT_GE(gapMine, gapTheirs - 0.001 - 1e-3) << room.name << " sweep " << i << " shape " << shape;
      EXPECT_LE(gapMine, gapTheirs + 1e-3) << room.name << " sweep " << i << " shape " << shape;
      EXPECT_NEAR(gapMine, 0, 1e-4);
      compared[shape]++;
    }
    EXPECT_GT(compared[1], 300) << room.name;
    EXPECT_GT(compared[2], 300) << room.name;
    klGobDelete(w);
    klGobFlushDeleted(scene);
  }
}

TEST_F(SweepTest, PointSweepsAgreeWithTheReference) {
  std::vector<Plane> walls = rampRoom();
  world("ramp", roomTree(walls));
  klSceneBuildLists(scene);
  std::vector<Tri> tris = roomFaces(walls);
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-1, 1);
  int compared = 0;
  for (int i = 0; i < 2000; i++) {
    DVec from = {u(rng) * 4, u(rng) * 3, 2 + u(rng)};
    DVec to = from + unit({u(rng), u(rng), u(rng)}) * 15;
    bool inside = true;
    for (const Plane& p : walls) inside = inside && dot({p.nx, p.ny, p.nz}, from) + p.d > 0.01;
    RefHit ref = refSegment(tris, from, to);
    if (!inside || ref.margin < 1e-3) continue;
    fvector a = fv(from), b = fv(to);
    klContact c;
    ASSERT_EQ(klBumpWorld(scene, 1, 0, 0, 0, 0, &a, &b, &c, nullptr, nullptr), ref.hit ? 1 : 0)
        << from.x << " " << from.y << " " << from.z << " -> " << to.x << " " << to.y << " " << to.z << " " << tris.size();
    if (!ref.hit) continue;
    compared++;
    EXPECT_NEAR(c.point.x, ref.point.x, 1e-4);
    EXPECT_NEAR(c.point.y, ref.point.y, 1e-4);
    EXPECT_NEAR(c.point.z, ref.point.z, 1e-4);
    const Tri& t = tris[(size_t)ref.tri];
    EXPECT_NEAR(dot(dv(c.normal), t.n), 1, 1e-5);
    EXPECT_EQ(c.slot, 0);
  }
  EXPECT_GT(compared, 1500);
}

TEST_F(SweepTest, EdgeCases) {
  world("room", roomTree(boxRoom(5, 5, 5)));
  klSceneBuildLists(scene);
  klContact c;
  // Started in solid: a hit at the start, flags 1 and (0, 0, 1).
  fvector out = {0, 7, 1}, in = {0, 0, 1};
  ASSERT_TRUE(klBumpWorld(scene, 2, KL_SHAPE_SPHERE, 0, 0.5f, 0, &out, &in, &c, nullptr, nullptr));
  EXPECT_EQ(c.flags, (uint32_t)KL_CONTACT_INSIDE);
  EXPECT_EQ(c.normal.z, 1);
  EXPECT_EQ(c.point.y, 7);
  // A sphere stops its radius before the wall a point reaches.
  fvector a = {0, 0, 2}, b = {0, 9, 2};
  ASSERT_TRUE(klBumpWorld(scene, 1, 0, 0, 0, 0, &a, &b, &c, nullptr, nullptr));
  EXPECT_NEAR(c.point.y, 5, 1e-5);
  ASSERT_TRUE(klBumpWorld(scene, 1, KL_SHAPE_SPHERE, 0, 0.5f, 0, &a, &b, &c, nullptr, nullptr));
  EXPECT_NEAR(c.point.y, 4.5f, 1e-5);
  EXPECT_NEAR(c.normal.y, -1, 1e-6);
  // With bottom set, a cylinder standing on the floor (backed off by the
  // slide's 0.001) does not meet it; with its centre there it would.
  fvector s0 = {0, 0, 0.001f}, s1 = {2, 0, 0.001f};
  EXPECT_FALSE(klBumpWorld(scene, 2, KL_SHAPE_CYLINDER, 1, 0.5f, 1, &s0, &s1, &c, nullptr, nullptr));
  EXPECT_TRUE(klBumpWorld(scene, 2, KL_SHAPE_CYLINDER, 0, 0.5f, 1, &s0, &s1, &c, nullptr, nullptr));
  // Kind without bits 0 and 1 sweeps a point whatever the shape.
  ASSERT_TRUE(klBumpWorld(scene, 4, KL_SHAPE_SPHERE, 0, 0.5f, 0, &a, &b, &c, nullptr, nullptr));
  EXPECT_NEAR(c.point.y, 5, 1e-5);
  // Zero length: only a start in solid counts. Not numbers: nothing.
  EXPECT_FALSE(klBumpWorld(scene, 2, KL_SHAPE_SPHERE, 0, 0.5f, 0, &a, &a, &c, nullptr, nullptr));
  EXPECT_TRUE(klBumpWorld(scene, 2, KL_SHAPE_SPHERE, 0, 0.5f, 0, &out, &out, &c, nullptr, nullptr));
  fvector nan = {NAN, 0, 0};
  EXPECT_FALSE(klBumpWorld(scene, 2, KL_SHAPE_CYLINDER, 0, 0.5f, 1, &a, &nan, &c, nullptr, nullptr));
  EXPECT_FALSE(klBumpWorld(scene, 1, 0, 0, 0, 0, &nan, &b, &c, nullptr, nullptr));
}

TEST(BumpTree, ClipTable) {
  fvector n = {0, 0, 1}, plane = {7, 7, 7}, a2, b2, p2;
  struct Case {
    float za, zb;
    int result;
    float outA, outB;
    bool planeIsN;
  } cases[] = {{1, 2, 0, 0, 0, false}, {-1, -2, 3, -1, -2, false}, {-1, 1, 1, -1, 0, false}, {1, -1, 2, 0, -1, true}};
  for (const Case& k : cases) {
    fvector a = {0, 0, k.za}, b = {0, 0, k.zb};
    int r = klBumpClipSegment(&n, 0, &a, &b, &plane, &a2, &b2, &p2);
    EXPECT_EQ(r, k.result) << k.za << " " << k.zb;
    if (r) {
      EXPECT_EQ(a2.z, k.outA);
      EXPECT_EQ(b2.z, k.outB);
    }
    EXPECT_EQ(p2.z, k.planeIsN ? 1 : 7);
  }
}

klBspNode* decode(const std::vector<mwBspNode>& t) {
  std::vector<uint8_t> bytes = mwWriteBsp(t);
  int32_t count;
  char err[64];
  return klBspDecode(bytes.data(), (uint32_t)bytes.size(), &count, err, sizeof err);
}

TEST(BumpTree, FindNode) {
  klBspNode* nodes = decode(mwBoxTree());
  ASSERT_NE(nodes, nullptr);
  fvector outside[2] = {{5, 0, 0}, {6, 1, 0}}, split[2] = {{0, 0, 0}, {0, 0, 3}}, within[2] = {{0, 0, 0}, {0.5f, 0, 0}};
  EXPECT_EQ(klBumpFindNode(nodes, outside, 2), nullptr);  // all on the front: an empty child
  EXPECT_EQ(klBumpFindNode(nodes, split, 2), &nodes[4]);  // z = 1 splits them
  EXPECT_EQ(klBumpFindNode(nodes, within, 2), nullptr);   // inside every plane: the solid leaf
  klBspFree(nodes);
}

// A tree of shared nodes (each node's two children are the next node) with
// every plane through one point: a walk could visit both sides everywhere.
TEST(BumpTree, SharedNodesEndWithinTheirBudget) {
  std::vector<mwBspNode> t(120);
  for (size_t i = 0; i < t.size(); i++) {
    float a = 0.7f * (float)i;
    t[i] = {cosf(a), sinf(a), 0.3f, 0, i + 1 < t.size() ? (int32_t)i + 1 : -1, i + 1 < t.size() ? (int32_t)i + 1 : -1};
  }
  klBspNode* nodes = decode(t);
  ASSERT_NE(nodes, nullptr);
  auto start = std::chrono::steady_clock::now();
  fvector a = {-3, -2, -1}, b = {3, 2, 1}, p, n, none = {0, 0, 0};
  klBumpSegmentBSP(nodes, 1, &a, &b, &p, &none, &n);
  klBumpShapeBSP(nodes, KL_SHAPE_SPHERE, 2, 0, 0, 1, &a, &b, &p, &none, &n);
  klBumpShapeBSP(nodes, KL_SHAPE_CYLINDER, 2, 2, 1, 1, &a, &b, &p, &none, &n);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  klBspFree(nodes);
}

// The shape sweep in its plain form: every node's two pushed planes tested
// and clipped in turn, each child walked by a call of its own.
struct PlainWalk {
  bool sphere;
  float r, h;
  int bottom, visits;
  fvector point, normal;

  int walk(const klBspNode* node, int side, fvector a, fvector b, fvector plane, int depth) {
    if (!node) {
      if (side) point = a, normal = plane;
      return side;
    }
    if (++visits > (1 << 20) || depth > 4096) return 0;
    const fvector& n = node->normal;
    float s = sphere ? r : r * node->across + h * fabsf(n.z);
    float d = node->d + (bottom ? n.z * (sphere ? r : h) : 0);
    float na = VectorDot(&n, &a), nb = VectorDot(&n, &b);
    if (na + (d - s) > 0 && nb + (d - s) > 0 && !(-na + (-d - s) > 0) && !(-nb + (-d - s) > 0))
      return walk(node->front, 0, a, b, plane, depth + 1);
    int found = 0;
    fvector ca, cb, cp, nn = {-n.x, -n.y, -n.z};
    if (klBumpClipSegment(&n, d - s, &a, &b, &plane, &ca, &cb, &cp) && walk(node->back, 1, ca, cb, cp, depth + 1)) {
      found = 1;
      b = point;
    }
    if (klBumpClipSegment(&nn, -d - s, &a, &b, &plane, &ca, &cb, &cp) && walk(node->front, 0, ca, cb, cp, depth + 1))
      found = 1;
    return found;
  }
};

// Random trees with shared subtrees, radii of every sign and kind (zero,
// minus zero, negative, not a number, infinite): the walk gives the plain
// walk's answer bit for bit, its budget included.
TEST(BumpTree, ShapeWalkIsThePlainWalkBitForBit) {
  std::mt19937 rng(51);
  std::uniform_real_distribution<float> u(-1, 1);
  const float sizes[] = {0.5f, 0, -0.0f, -0.3f, NAN, INFINITY, 1e-30f, 2};
  int hits = 0, walks = 0;
  for (int t = 0; t < 300; t++) {
    std::vector<mwBspNode> tree(1 + rng() % 12);
    for (size_t i = 0; i < tree.size(); i++) {
      mwBspNode& n = tree[i];
      n = {u(rng), u(rng), u(rng), u(rng) * 2, -1, -1};
      if (rng() % 4 == 0) n.nx = n.ny = 0;  // a floor or a ceiling
      if (rng() % 4 == 0) n.nz = 0;         // a wall
      auto child = [&] { return i + 1 < tree.size() && rng() % 3 ? (int32_t)(i + 1 + rng() % (tree.size() - i - 1)) : -1; };
      n.back = child();
      n.front = child();
    }
    klBspNode* nodes = decode(tree);
    ASSERT_NE(nodes, nullptr);
    for (int k = 0; k < 60; k++) {
      int shape = 1 + k % 2, bottom = k / 2 % 2, side = k / 4 % 2;
      float r = sizes[rng() % 8], h = sizes[rng() % 8];
      fvector a = {u(rng) * 3, u(rng) * 3, u(rng) * 3}, b = {u(rng) * 3, u(rng) * 3, u(rng) * 3}, none = {0, 0, 0};
      if (k % 7 == 0) b = a;
      PlainWalk plain = {shape == KL_SHAPE_SPHERE, r, h, bottom, 0, {}, {}};
      int want = plain.walk(nodes, side, a, b, none, 0);
      fvector p, n;
      ASSERT_EQ(klBumpShapeBSP(nodes, shape, r, h, bottom, side, &a, &b, &p, &none, &n), want) << t << " " << k;
      walks++;
      if (!want) continue;
      hits++;
      EXPECT_EQ(memcmp(&p, &plain.point, sizeof p), 0) << t << " " << k;
      EXPECT_EQ(memcmp(&n, &plain.normal, sizeof n), 0) << t << " " << k;
    }
    klBspFree(nodes);
  }
  EXPECT_GT(hits, walks / 10);
  EXPECT_GT(walks - hits, walks / 10);
  // A chain of shared nodes through one point runs out of budget part way:
  // the same answer at the same visit.
  std::vector<mwBspNode> chain(40);
  for (size_t i = 0; i < chain.size(); i++) {
    float a = 0.7f * (float)i;
    int32_t next = i + 1 < chain.size() ? (int32_t)i + 1 : -1;
    chain[i] = {cosf(a), sinf(a), 0.3f, 0, next, next};
  }
  klBspNode* nodes = decode(chain);
  ASSERT_NE(nodes, nullptr);
  fvector a = {-3, -2, -1}, b = {3, 2, 1.5f}, none = {0, 0, 0}, p, n;
  for (int shape = 1; shape <= 2; shape++) {
    PlainWalk plain = {shape == KL_SHAPE_SPHERE, 0.25f, 0.5f, 1, 0, {}, {}};
    int want = plain.walk(nodes, 1, a, b, none, 0);
    EXPECT_GT(plain.visits, 1 << 20);
    ASSERT_EQ(klBumpShapeBSP(nodes, shape, 0.25f, 0.5f, 1, 1, &a, &b, &p, &none, &n), want);
    if (want) {
      EXPECT_EQ(memcmp(&p, &plain.point, sizeof p), 0);
    }
  }
  klBspFree(nodes);
}

TEST_F(SweepTest, CollisionMeshesAndSceneQueries) {
  mwModel m = mwWorld();
  m.bsp.clear();
  m.textures.pop_back();
  KLGOB* mesh = model("level", "level", m);
  mwModel bare = mwWorld();
  bare.bsp.clear();
  bare.collGroups.clear();
  bare.textures.pop_back();
  for (mwSlot& s : bare.slots) s.collGroup = -1;
  model("bare", "bare", bare);
  KLGOB* crate = model("crate", "crate", boxModel(0.5f, {0, 0, 0.5f}));
  crate->position = {3, 0, 0};
  KLGOB* moving = model("moving", "crate", boxModel(0.5f));
  moving->physics = klGobPhysicsCreate();
  moving->physics->cylDiameter = 1;
  moving->physics->cylHeight = 2;
  moving->position = {-3, 0, 0};
  klSceneBuildLists(scene);
  klContact c;
  // The collision mesh: the floor group, then the wall group.
  fvector a = {0, 0, 3}, b = {0, 0, -3};
  ASSERT_TRUE(klBumpWorld(scene, 1, KL_SHAPE_SPHERE, 0, 0.5f, 0, &a, &b, &c, nullptr, nullptr));
  EXPECT_EQ(c.gob, mesh->handle);
  EXPECT_EQ(c.slot, 0);
  EXPECT_NEAR(c.point.z, 0, 1e-6);
  EXPECT_NEAR(c.normal.z, 1, 1e-6);
  fvector w0 = {0, 5, 2}, w1 = {0, 12, 2};
  ASSERT_TRUE(klBumpWorld(scene, 1, 0, 0, 0, 0, &w0, &w1, &c, nullptr, nullptr));
  EXPECT_EQ(c.slot, 1);
  EXPECT_NEAR(c.point.y, 10, 1e-5);
  klGobGMGetSlot(mesh, 1)->flags &= ~KL_SLOT_COLLIDABLE;
  EXPECT_FALSE(klBumpWorld(scene, 1, 0, 0, 0, 0, &w0, &w1, &c, nullptr, nullptr));

  // Without a mover: a plain segment; physics objects are never in the way.
  fvector p0 = {-6, 0, 0.5f}, p1 = {6, 0, 0.5f};
  ASSERT_TRUE(klCollisionQuery(scene, 1, &p0, &p1, &c, nullptr, 1, nullptr));
  EXPECT_EQ(c.gob, crate->handle);
  EXPECT_NEAR(c.point.x, 2.5f, 1e-5);
  // The mesh query meets physics objects only by the mover's object mode:
  // 3 their cylinders, 2 their meshes, and never an ignored one.
  KLGOB* gob = mover("m", {-9, 0, 0.5f});
  fvector q0 = {-9, 0, 0.5f};
  ASSERT_TRUE(klCollisionQueryMesh(scene, 4, &q0, &p1, &c, gob, 1, nullptr));
  EXPECT_EQ(c.gob, crate->handle);
  gob->physics->objectMode = 3;
  ASSERT_TRUE(klCollisionQueryMesh(scene, 4, &q0, &p1, &c, gob, 1, nullptr));
  EXPECT_EQ(c.gob, moving->handle);
  EXPECT_NEAR(c.point.x, -3.5f, 1e-5);
  gob->physics->objectMode = 2;
  ASSERT_TRUE(klCollisionQueryMesh(scene, 4, &q0, &p1, &c, gob, 1, nullptr));
  EXPECT_EQ(c.gob, moving->handle);
  EXPECT_NEAR(c.point.x, -3.5f, 1e-5);
  klListAppend(&gob->physics->ignored, moving->handle, ZT_HERE);
  ASSERT_TRUE(klCollisionQueryMesh(scene, 4, &q0, &p1, &c, gob, 1, nullptr));
  EXPECT_EQ(c.gob, crate->handle);
}

}  // namespace
