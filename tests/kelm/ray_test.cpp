// Ray casts: seeded rays against a rotated model of four slots, checked
// against a double-precision reference over the triangles this test wrote,
// and the edge cases of the walk, the filters and the tree.
#include <gtest/gtest.h>

#include <random>

#include "kelm/klbump.h"
#include "kelm/klray.h"
#include "physfix.h"

namespace {

DVec rotated(const quaternion& q, DVec v) {
  DVec u = {q.x, q.y, q.z};
  DVec t = cross(u, v) * 2;
  return v + t * q.w + cross(u, t);
}

quaternion turn(fvector axis, float angle) {
  quaternion q;
  QuatFromAxisAngle(&q, &axis, angle);
  return q;
}

class RayTest : public PhysTest {
 protected:
  // Hull with a turret (and its barrel) on a turned joint, and a two-sided pod.
  KLGOB* ship() {
    mwModel m;
    m.boxMin = {-5, -5, -5};
    m.boxMax = {5, 5, 5};
    m.slots = {boxSlot("hull", {0, 0, 0}, 1), boxSlot("turret", {0, 0, 0}, 0.5f, 0),
               boxSlot("pod", {3, 0, 0}, 0.7f), boxSlot("barrel", {0, 1, 0}, 0.3f, 1)};
    m.slots[2].twoSided = 1;
    KLGOB* gob = model("ship", "ship", m);
    klGobGMGetSlot(gob, 1)->position = {0, 0, 1.8f};
    klGobGMGetSlot(gob, 1)->rotation = turn({0.3f, 0.2f, 1}, 0.9f);
    klGobGMGetSlot(gob, 3)->position = {0, 0.5f, 0.2f};
    klGobGMGetSlot(gob, 3)->rotation = turn({1, 0, 0}, 0.4f);
    gob->position = {2, -1, 0.5f};
    gob->orientation = turn({1, 2, 3}, 1.1f);
    gob->prevPosition = gob->position;
    gob->prevOrientation = gob->orientation;
    return gob;
  }

  // The world triangles of every slot, as the test placed them.
  std::vector<Tri> trianglesOf(KLGOB* gob) {
    klModelData* md = klGobGMGetModel(gob);
    std::vector<Tri> tris;
    for (int s = 0; s < md->slotCount; s++) {
      const klModSlot* ms = &md->slots[s];
      for (int k = 0; k < ms->stripCount; k++) {
        const klModStrip* st = &md->strips[ms->firstStrip + k];
        const klModVertex* v = &md->vertices[st->firstVertex];
        for (int j = 2; j < st->vertexCount; j++) {
          Tri t;
          int order[3] = {j - 2, j - 1, j};
          if (j & 1) std::swap(order[0], order[2]);
          DVec n = {v[j - 2].normal[0] / 32767.0, v[j - 2].normal[1] / 32767.0, v[j - 2].normal[2] / 32767.0};
          for (int i = 0; i < 3; i++) t.v[i] = dv(v[order[i]].position);
          for (int up = s; up >= 0; up = md->slots[up].parent) {
            const klSlotInstance* si = klGobGMGetSlot(gob, up);
            for (DVec& p : t.v) p = rotated(si->rotation, p) + dv(si->position);
            n = rotated(si->rotation, n);
          }
          for (DVec& p : t.v) p = rotated(gob->orientation, p) + dv(gob->position);
          t.n = rotated(gob->orientation, n);
          t.slot = s;
          t.twoSided = ms->twoSided;
          tris.push_back(t);
        }
      }
    }
    return tris;
  }
};

TEST_F(RayTest, SeededRaysAgreeWithTheReference) {
  KLGOB* gob = ship();
  klSceneBuildLists(scene);
  std::vector<Tri> tris = trianglesOf(gob);
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-1, 1);
  int compared = 0, hits = 0, backHits = 0;
  for (int i = 0; i < 4000; i++) {
    DVec dir = unit({u(rng), u(rng), u(rng)});
    DVec aim = dv(gob->position) + DVec{u(rng) * 3 + 1, u(rng) * 3, u(rng) * 3};
    DVec from = aim + dir * 9, to = aim - dir * (2 + 4 * (u(rng) + 1));
    if (i % 7 == 0) from = dv(gob->position) + rotated(gob->orientation, {3, 0, 0}) + dir * 0.1;  // inside the two-sided pod
    RefHit ref = refSegment(tris, from, to);
    if (ref.margin < 0.03) continue;  // near an edge: the engine's edge tolerance decides
    fvector a = fv(from), b = fv(to);
    klContact c;
    klContactInit(&c);
    int hit = klRayCast(scene, &a, &b, 1, &c, nullptr, nullptr, nullptr);
    compared++;
    ASSERT_EQ(hit, ref.hit ? 1 : 0) << "ray " << i;
    if (!hit) continue;
    hits++;
    backHits += ref.back;
    const Tri& t = tris[(size_t)ref.tri];
    EXPECT_EQ(c.gob, gob->handle);
    EXPECT_EQ(c.slot, t.slot) << "ray " << i;
    EXPECT_NEAR(c.point.x, ref.point.x, 1e-4) << "ray " << i;
    EXPECT_NEAR(c.point.y, ref.point.y, 1e-4) << "ray " << i;
    EXPECT_NEAR(c.point.z, ref.point.z, 1e-4) << "ray " << i;
    DVec n = ref.back ? t.n * -1 : t.n;
    EXPECT_NEAR(c.normal.x, n.x, 1e-4);
    EXPECT_NEAR(c.normal.y, n.y, 1e-4);
    EXPECT_NEAR(c.normal.z, n.z, 1e-4);
    EXPECT_EQ(c.flags, 0u);
  }
  EXPECT_GT(compared, 3000);
  EXPECT_GT(hits, 700);
  EXPECT_GT(backHits, 50);
}

// What each case changes on a box at the origin before a ray from above.
struct RayCase {
  const char* what;
  void (*change)(KLGOB* gob, klModelData* md);
  bool hit;
};

TEST_F(RayTest, SlotSwitchesTable) {
  const RayCase cases[] = {
      {"plain", [](KLGOB*, klModelData*) {}, true},
      {"hidden slot", [](KLGOB*, klModelData* md) { md->slots[0].hidden = 1; }, false},
      {"query mask without 4", [](KLGOB*, klModelData* md) { md->slots[0].queryMask = 3; }, false},
      {"not collidable", [](KLGOB* g, klModelData*) { klGobGMGetSlot(g, 0)->flags &= ~KL_SLOT_COLLIDABLE; }, false},
      {"no slot byte 126 and no tree", [](KLGOB* g, klModelData*) { g->model->flags &= ~KL_INST_SLOT_FLAG; }, false},
      {"outside the instance box", [](KLGOB* g, klModelData*) { g->model->boxMin.x = 5; }, false},
  };
  int n = 0;
  for (const RayCase& k : cases) {
    std::string name = 'b' + std::to_string(n++);
    KLGOB* gob = model(name.c_str(), name.c_str(), boxModel(1));
    k.change(gob, klGobGMGetModel(gob));
    fvector from = {0.2f, 0.1f, 5}, to = {0.2f, 0.1f, -5};
    klContact c;
    EXPECT_EQ(klRayGob(gob, 4, &from, &to, 1, &c, nullptr, nullptr, 0), k.hit ? 1 : 0) << k.what;
    klGobDelete(gob);
  }
}

TEST_F(RayTest, WalkOrderFiltersAndFlags) {
  KLGOB* far = model("far", "box", boxModel(1));
  KLGOB* nearBox = model("near", "box", boxModel(1));
  far->position = {0, 0, -3};
  nearBox->position = {0, 0, 3};
  klSceneBuildLists(scene);
  fvector from = {0, 0.2f, 10}, to = {0, 0.2f, -10};
  klContact c;
  // First in list order, not the nearest.
  ASSERT_TRUE(klRayCast(scene, &from, &to, 0, &c, nullptr, nullptr, nullptr));
  EXPECT_EQ(c.gob, far->handle);
  EXPECT_NEAR(c.point.z, -2, 1e-5);
  ASSERT_TRUE(klRayCast(scene, &from, &to, 1, &c, nullptr, nullptr, nullptr));
  EXPECT_EQ(c.gob, nearBox->handle);
  EXPECT_NEAR(c.point.z, 4, 1e-5);
  // The skip object and the object filter.
  ASSERT_TRUE(klRayCast(scene, &from, &to, 1, &c, nearBox, nullptr, nullptr));
  EXPECT_EQ(c.gob, far->handle);
  EXPECT_FALSE(klRayCast(scene, &from, &to, 1, &c, nullptr, [](KLGOB*) { return 0; }, nullptr));
  // A contact filter that turns the near box's hit down leaves the far box.
  klGobGMSetSolid(nearBox, 0, 0);
  ASSERT_TRUE(klRayCast(scene, &from, &to, 1, &c, nullptr, nullptr, klRaySolidFilter));
  EXPECT_EQ(c.gob, far->handle);
  // A ray that starts inside a world model's solid: a hit at its start.
  std::vector<Plane> walls = {planeAt({0, 0, 1}, {0, 0, 8})};
  KLGOB* w = world("slab", roomTree(walls));
  klSceneBuildLists(scene);
  fvector deep = {0, 0.2f, 7};
  ASSERT_TRUE(klRayCast(scene, &deep, &to, 1, &c, nullptr, nullptr, nullptr));
  EXPECT_EQ(c.gob, w->handle);
  EXPECT_EQ(c.flags, (uint32_t)KL_CONTACT_INSIDE);
  EXPECT_EQ(c.slot, -1);
  EXPECT_EQ(c.normal.z, 1);
  EXPECT_EQ(c.point.z, 7);
}

TEST_F(RayTest, EdgeCases) {
  KLGOB* box = model("box", "box", boxModel(1));
  std::vector<Plane> walls = {planeAt({0, 0, 1}, {0, 0, -4})};
  KLGOB* w = world("floor", roomTree(walls));
  klSceneBuildLists(scene);
  klContact c;
  fvector above = {0.1f, 0.2f, 3}, below = {0.1f, 0.2f, -6}, inside = {0, 0, -5};
  // A zero-length ray only finds that it starts in solid.
  EXPECT_FALSE(klRayGob(box, 4, &above, &above, 1, &c, nullptr, nullptr, 0));
  ASSERT_TRUE(klRayGob(w, 4, &inside, &inside, 1, &c, nullptr, nullptr, 0));
  EXPECT_EQ(c.flags, (uint32_t)KL_CONTACT_INSIDE);
  // Ends that are not numbers hit nothing.
  fvector nan = {NAN, 0, 0}, inf = {0, INFINITY, 0};
  EXPECT_FALSE(klRayCast(scene, &nan, &below, 1, &c, nullptr, nullptr, nullptr));
  EXPECT_FALSE(klRayCast(scene, &above, &inf, 1, &c, nullptr, nullptr, nullptr));
  // One-sided: from inside the box the ray leaves through a back face and
  // goes on to the floor.
  fvector centre = {0.1f, 0.2f, 0};
  ASSERT_TRUE(klRayCast(scene, &centre, &below, 1, &c, nullptr, nullptr, nullptr));
  EXPECT_EQ(c.gob, w->handle);
  EXPECT_NEAR(c.point.z, -4, 1e-5);
  EXPECT_NEAR(c.normal.z, 1, 1e-6);
  // A moving object: with the previous transform the segment's start is
  // taken where the object was, so a ray through the old place and the new
  // one hits; without, it passes.
  box->prevPosition = {0, 0, 0};
  box->position = {0, 10, 0};
  fvector p0 = {0.1f, 0.2f, 3}, p1 = {0.1f, 10.2f, -3};
  EXPECT_FALSE(klRayGob(box, 4, &p0, &p1, 1, &c, nullptr, nullptr, 0));
  ASSERT_TRUE(klRayGob(box, 4, &p0, &p1, 1, &c, nullptr, nullptr, 1));
  EXPECT_NEAR(c.point.z, 1, 1e-5);  // on the top face where the object is now
  EXPECT_NEAR(c.point.y, 10.2f, 1e-4);
}

TEST_F(RayTest, LineOfSightSeesThroughPhysicsObjects) {
  KLGOB* box = model("box", "box", boxModel(1));
  box->physics = klGobPhysicsCreate();
  klSceneBuildLists(scene);
  fvector a = {0, -5, 0.2f}, b = {0, 5, 0.2f};
  klContact c;
  EXPECT_FALSE(klRayLineOfSight(scene, &a, &b, nullptr, KLGOB_NONE, 0));
  ASSERT_TRUE(klRayLineOfSight(scene, &a, &b, &c, KLGOB_NONE, 1));
  EXPECT_NEAR(c.point.y, -1, 1e-5);
  EXPECT_FALSE(klRayLineOfSight(scene, &a, &b, &c, box->handle, 1));  // the skipped object
}

// A tree whose solid lies in front of a plane: entering it from behind
// reports the plane turned towards the mover.
TEST(RayTree, EnteringFromTheBackFacesTheMover) {
  std::vector<mwBspNode> t(3);
  t[0] = {0, 0, 1, 0, 1, 2};        // z = 0
  t[1] = {0, 0, 1, 1000, -1, -1};   // behind it: all front of this, empty
  t[2] = {0, 0, 1, -1000, -1, -1};  // in front: all behind this, solid
  std::vector<uint8_t> bytes = mwWriteBsp(t);
  int32_t count;
  char err[64];
  klBspNode* nodes = klBspDecode(bytes.data(), (uint32_t)bytes.size(), &count, err, sizeof err);
  ASSERT_NE(nodes, nullptr);
  fvector from = {0, 0, -5}, to = {0, 0, 5}, point, normal, none = {0, 0, 0};
  ASSERT_TRUE(klBumpSegmentBSP(nodes, 1, &from, &to, &point, &none, &normal));
  EXPECT_EQ(point.z, 0);
  EXPECT_EQ(normal.z, -1);
  klBspFree(nodes);
}

}  // namespace
