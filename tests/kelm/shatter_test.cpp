// The shatter effect on written world models: pieces per strip triangle,
// fade and end, the cleared collidable flag against rays, other models left
// alone, reproducible pieces, bounces on a tree's floor, the count rules and
// the piece drawing into the recording entry table.
#include <gtest/gtest.h>

#include <cstring>

#include "glrec.h"
#include "glwindow.h"
#include "kelm/klcamera.h"
#include "kelm/klpoly.h"
#include "kelm/klray.h"
#include "kelm/klshatter.h"
#include "kelm/klxform.h"
#include "physfix.h"
#include "zent/ztvideo.h"

namespace {

// A wall slot at y = 5 of four strips of five vertices (three triangles
// each), lifted by z, with its own collision square.
mwModel wallModel(bool world, float z = 0) {
  mwModel m;
  m.world = world;
  m.radius = 20;
  m.boxMin = m.collMin = {-10, -10, -10};
  m.boxMax = m.collMax = {10, 10, 10};
  mwSlot s;
  s.name = "wall";
  s.centre = {1, 5, z + 0.5f};
  s.boxMin = {-1, 4, z - 1};
  s.boxMax = {5, 6, z + 2};
  s.radius = 4;
  s.values[2] = 0;
  for (int k = 0; k < 4; k++) {
    mwStrip st;
    for (int j = 0; j < 5; j++) {
      mwVertex v;
      // Vertex j of strip k sits at x = k + 0.25j, with z alternating between z and z + 1. Five
      // vertices make three strip triangles, so four strips give 4 × 3 = 12 pieces.
      v.position = {(float)k + 0.25f * (float)j, 5, z + (float)(j % 2)};
      v.normal = {0, 1, 0};  // the ray test takes the face's plane from it
      v.u = (float)j;
      v.v = (float)k;
      v.r = 10, v.g = 20, v.b = 30;
      st.vertices.push_back(v);
    }
    s.strips.push_back(st);
  }
  s.collGroup = 0;
  s.queryMask = 7;
  s.instanceFlag = 1;
  s.twoSided = 1;
  m.slots.push_back(s);
  // Only world models get the collision square: a quad at y = 5 spanning ±5 in x and z, split into
  // two triangles, with a thin box from 4.9 to 5.1 in y.
  if (world) {
    m.collVertices = {{-5, 5, -5}, {5, 5, -5}, {5, 5, 5}, {-5, 5, 5}};
    mwCollGroup g;
    g.triangles = {0, 1, 2, 0, 2, 3};
    g.boxMin = {-5, 4.9f, -5};
    g.boxMax = {5, 5.1f, 5};
    m.collGroups.push_back(g);
  }
  return m;
}

class Shatter : public PhysTest {
 protected:
  void SetUp() override {
    PhysTest::SetUp();
    // The fixed seed, clock and dt make the random piece launches and the fade timings repeat from
    // run to run.
    ztSeedRand(7);
    ztSetGlobalTime(100);
    ztSetDeltaT(0.05f);
  }
  klSlotInstance* slot(KLGOB* gob) { return klGobGMGetSlot(gob, 0); }
};

TEST_F(Shatter, PiecesFadeAndEnd) {
  KLGOB* wall = model("wall", "wall", wallModel(true));
  klGobGMShatter(wall, 0, 0, 0, 0, 2, 0);
  klSlotInstance* si = slot(wall);
  // 12 = 4 strips × 3 triangles. The slot is counted once on the gob and stops being collidable.
  ASSERT_EQ(si->pieceCount, 12);
  EXPECT_EQ(wall->shatterCount, 1);
  EXPECT_FALSE(si->flags & KL_SLOT_COLLIDABLE);
  const klShatterPiece& p = si->pieces[0];
  // The centre is the sum of the triangle's three vertices times 0.333. For x that is (0 + 0.25 +
  // 0.5) × 0.333, and for y it is 15 × 0.333. Corners are stored relative to that centre.
  EXPECT_NEAR(p.centre.x, (0 + 0.25f + 0.5f) * 0.333f, 1e-6f);
  EXPECT_NEAR(p.centre.y, 15 * 0.333f, 1e-6f);
  EXPECT_NEAR(p.corners[1].x, 0.25f - p.centre.x, 1e-6f);
  // The third corner takes u from vertex j = 2. Colours copy r, g and b and add an alpha of 255.
  EXPECT_EQ(p.uv[2][0], 2);
  EXPECT_EQ(p.colours[0][1], 20);
  EXPECT_EQ(p.colours[0][3], 255);
  // The test bounds the random launch speed to [1, 2] and the spin rate to [-4, 4].
  float speed = VectorLength(&p.velocity);
  EXPECT_GE(speed, 1);
  EXPECT_LE(speed, 2);
  EXPECT_GE(p.spinRate, -4);
  EXPECT_LE(p.spinRate, 4);
  // The fade holds at 1, then drops as the clock runs on. Past the end, the expected count is -1,
  // the pieces are freed and the gob's shatter count returns to 0.
  const struct {
    float at, fade;
    int pieces;
  } steps[] = {{101, 1, 12}, {101.5f, 1, 12}, {102.25f, 0.5f, 12}, {103.1f, 0.5f, -1}};
  for (const auto& s : steps) {
    ztSetGlobalTime(s.at);
    klGobUpdate(scene, wall);
    EXPECT_NEAR(si->fade, s.fade, 1e-4f) << s.at;
    EXPECT_EQ(si->pieceCount, s.pieces) << s.at;
  }
  EXPECT_EQ(wall->shatterCount, 0);
  EXPECT_EQ(si->pieces, nullptr);
}

TEST_F(Shatter, TheDayWrapsTheClock) {
  // One second before the day's 86400 seconds. The clock wrapping to 1 must read as two seconds
  // elapsed, not as a negative time.
  ztSetGlobalTime(86399);
  KLGOB* wall = model("wall", "wall", wallModel(true));
  klGobGMShatter(wall, 0, 0, 0, 0, 1, 0);
  ztSetGlobalTime(1);  // two seconds later
  klGobUpdate(scene, wall);
  EXPECT_NEAR(slot(wall)->fade, 1 - 0.5f / 1.5f, 1e-3f);
  EXPECT_EQ(slot(wall)->pieceCount, 12);
}

TEST_F(Shatter, RaysPassAShatteredSlot) {
  KLGOB* wall = model("wall", "wall", wallModel(true));
  klSceneBuildLists(scene);
  // The ray runs straight down y at x 1.25, z 0.5 and meets the collision square at y = 5. After
  // the shatter clears the collidable flag, the same ray misses.
  fvector from = {1.25f, 10, 0.5f}, to = {1.25f, 0, 0.5f};
  klContact c;
  ASSERT_TRUE(klRayCast(scene, &from, &to, 1, &c, nullptr, nullptr, nullptr));
  EXPECT_EQ(c.gob, wall->handle);
  EXPECT_NEAR(c.point.y, 5, 1e-5f);
  klGobGMShatter(wall, 0, 0, 0, 0, 1, 0);
  EXPECT_FALSE(klRayCast(scene, &from, &to, 1, &c, nullptr, nullptr, nullptr));
}

TEST_F(Shatter, OnlyWorldModelsAndSlotsInRange) {
  // A non-world model is left alone: no pieces, no count, and it stays collidable.
  KLGOB* object = model("object", "objwall", wallModel(false));
  klGobGMShatter(object, 0, 0, 0, 0, 1, 0);
  EXPECT_EQ(slot(object)->pieceCount, 0);
  EXPECT_EQ(object->shatterCount, 0);
  EXPECT_TRUE(slot(object)->flags & KL_SLOT_COLLIDABLE);
  KLGOB* wall = model("wall", "wall", wallModel(true));
  // The model has only slot 0, so -1, 1 and 1000 are all out of range.
  for (int bad : {-1, 1, 1000}) klGobGMShatter(wall, bad, 0, 0, 0, 1, 0);
  klGobGMShatter(wall, 0, 0, 0, 0, 1, 3);  // no such mode
  EXPECT_EQ(wall->shatterCount, 0);
  EXPECT_EQ(slot(wall)->pieceCount, 0);
  // A second shatter of a flying slot does not count it twice.
  klGobGMShatter(wall, 0, 0, 0, 0, 1, 1);
  klGobGMShatter(wall, 0, 0, 0, 0, 1, 1);
  EXPECT_EQ(wall->shatterCount, 1);
  // Four seconds after the shatter, the update ends it and the count drops back to 0.
  ztSetGlobalTime(104);
  klGobUpdate(scene, wall);
  EXPECT_EQ(wall->shatterCount, 0);
}

TEST_F(Shatter, PiecesAreReproducibleFromTheSeed) {
  KLGOB* a = model("a", "wall", wallModel(true));
  KLGOB* b = model("b", "wall", wallModel(true));
  // Reseeding identically before each shatter must give byte-for-byte identical piece arrays.
  ztSeedRand(11);
  klGobGMShatter(a, 0, 1, 2, 3, 4, 2);
  ztSeedRand(11);
  klGobGMShatter(b, 0, 1, 2, 3, 4, 2);
  ASSERT_EQ(slot(a)->pieceCount, 12);
  EXPECT_EQ(memcmp(slot(a)->pieces, slot(b)->pieces, 12 * sizeof(klShatterPiece)), 0);
  // Mode 2 sends every piece along the direction.
  fvector v = slot(a)->pieces[5].velocity;
  // The direction (1, 2, 3) has length √14, so the z component of its unit vector is 3 / √14.
  VectorNormalize(&v);
  EXPECT_NEAR(v.z, 3 / sqrtf(14), 1e-5f);
}

TEST_F(Shatter, PiecesBounceOffATreesFloor) {
  world("room", roomTree(boxRoom(20, 20, 20)));
  KLGOB* wall = model("wall", "highwall", wallModel(true, 2));
  klSceneBuildLists(scene);
  // The two extra arguments set the slot's bounce flag.
  klGobGMShatter(wall, 0, 0, 0, -1, 1, 2, 3.0f, 1);
  klSlotInstance* si = slot(wall);
  ASSERT_TRUE(si->flags & KL_SLOT_BOUNCE);
  float lowest = 10;
  // Fifty frames of 0.05 s give the pieces 2.5 s to fall. The lowest centre must come within 0.1
  // of zero without going below it.
  for (int f = 0; f < 50; f++) {
    ztSetGlobalTime(100 + 0.05f * (float)f);
    klGobUpdate(scene, wall);
    for (int k = 0; k < si->pieceCount; k++) lowest = fminf(lowest, si->pieces[k].centre.z);
  }
  EXPECT_EQ(si->pieceCount, 12);
  EXPECT_GE(lowest, 0);
  EXPECT_LT(lowest, 0.1f);
  EXPECT_LE(si->pieceMin.z, si->pieceMax.z);
}

TEST_F(Shatter, PiecesDrawOnBothPaths) {
  KLGOB* wall = model("wall", "wall", wallModel(true));
  klGobGMShatter(wall, 0, 0, 0, 0, 1, 0);
  klSlotInstance* si = slot(wall);
  KLGOB* camera = make("camera");
  camera->camera = klGobGCCreate();
  // An identity view and an identity draw matrix keep the recorded vertices equal to the piece
  // data.
  MatrixIdentity(&camera->camera->view);
  scene->renderCamera = camera;
  klXformInit();
  klXformLoadIdentity();
  klMatrix identity;
  MatrixIdentity(&identity);
  klPolySetDrawMatrix(&identity);
  for (int tnl : {0, 1}) {
    setHardwareTnL(tnl);
    GlRecorder r;
    klPolyDrawShatter(scene, wall, klGobGMGetModel(wall), 0, -1);
    // Each path issues one glBegin per piece and three coloured vertices per triangle: 12 and 36.
    // Only the hardware path loads matrices, thirteen in all. The software path sends
    // four-component vertices.
    EXPECT_EQ(r.rec.count("glBegin"), 12);
    EXPECT_EQ(r.rec.count(tnl ? "glVertex3f" : "glVertex4f"), 36);
    EXPECT_EQ(r.rec.count("glColor4ubv"), 36);
    EXPECT_EQ(r.rec.count("glLoadMatrixf"), tnl ? 13 : 0);
    // The software path sends centre + corner (no spin yet).
    if (!tnl) {
      std::vector<GlCall> g = r.rec.geometry();
      const klShatterPiece& p = si->pieces[0];
      EXPECT_NEAR(g[3].args[0], p.centre.x + p.corners[0].x, 1e-5f);
      EXPECT_EQ(g[1].args, (std::vector<float>{10, 20, 30, 255}));
    }
  }
  // The transform depth must be back at 0. Restoring the TnL setting and the render camera keeps
  // them from leaking into later tests.
  setHardwareTnL(0);
  EXPECT_EQ(klXformGetDepth(), 0);
  scene->renderCamera = nullptr;
}

}  // namespace
