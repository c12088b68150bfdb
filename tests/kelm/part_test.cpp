// Particle drawing: every style into the recording entry table, checked
// against hand-computed vertices, colours and texture coordinates (the
// camera's view is the identity, so eye space is world space), and a few
// styles drawn by Mesa and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "glwindow.h"
#include "drawfix.h"
#include "glrec.h"
#include "hookrec.h"
#include "kelm/klemit.h"
#include "kelm/klgui.h"
#include "zent/ztmem.h"
#include "zent/ztstate.h"

namespace {

using Floats = std::vector<float>;

// What a test expects between begin and end: colour, then per corner a
// texture coordinate and a vertex.
struct Corner {
  // Per corner, uv is the texture coordinate and at the vertex; a three-entry at gets w = 1
  // appended by expectQuads, and a four-entry one is compared as it is.
  Floats uv, at;
};

// Each test starts from an eight-particle emitter with life 2 and size going from 0.5 to 1.5. Its
// colour goes from opaque red to blue at alpha 0.5, and its texture grid is 2 by 2, so each cell
// spans 0.5 in u and in v.
class Particles : public ::testing::Test {
 protected:
  KLSCENE* scene = nullptr;
  KLGOB* camera = nullptr;
  KLGOB* gob = nullptr;
  klEmitter* e = nullptr;

  void SetUp() override {
    klGobInit();
    resetHooks();
    scene = klSceneCreate();
    camera = makeCamera(scene);
    {
      GlRecorder r;
      klXformInit();
      klXformLoadIdentity();
      klXformPerspective(60, 1, 0.3f, 5000);
    }
    MatrixIdentity(&camera->camera->view);
    scene->renderCamera = camera;
    gob = klGobCreate("emitter");
    klGobAttach(scene, nullptr, gob, -1);
    gob->emitter = e = klGobEmitterCreate(8);
    e->life = 2;
    e->startSize = 0.5f;
    e->endSize = 1.5f;
    Vector4Set(&e->startColour, 1, 0, 0, 1);
    Vector4Set(&e->endColour, 0, 0, 1, 0.5f);
    // The grid is written by hand, so the reciprocals must match the counts: 1 / 2 = 0.5.
    e->grid->columns = e->grid->rows = 2;
    e->grid->invColumns = e->grid->invRows = 0.5f;
  }
  void TearDown() override {
    scene->renderCamera = nullptr;
    klSceneReset(scene);
    klGobFlushDeleted(scene);
    klSceneFree(scene);
  }
  // Resets slot i to a fresh particle and widens the bounds to hold it. The first particle after
  // liveCount is zero sets both corners of the box. head becomes i + 1, so callers fill indices in
  // rising order and zero liveCount before reusing index 0.
  void put(int i, fvector at, float age, float cell) {
    e->particles[i] = {};
    e->particles[i].position = at;
    e->particles[i].age = age;
    e->particles[i].cell = cell;
    if (e->liveCount == 0) e->boundsMin = e->boundsMax = at;
    e->boundsMin = {fminf(e->boundsMin.x, at.x), fminf(e->boundsMin.y, at.y), fminf(e->boundsMin.z, at.z)};
    e->boundsMax = {fmaxf(e->boundsMax.x, at.x), fmaxf(e->boundsMax.y, at.y), fmaxf(e->boundsMax.z, at.z)};
    e->liveCount++;
    e->head = i + 1;
  }
  // Only the calls that geometry() keeps are returned, starting at glBegin, as the indices in the
  // tests show.
  std::vector<GlCall> draw() {
    GlRecorder r;
    klPolyDrawEmitter(scene, gob);
    return r.rec.geometry();
  }
  // Builds the exact call list and compares it with what was drawn: glBegin with the mode as a
  // float, then for each quad an optional colour, then for each corner glTexCoord2f and
  // glVertex4f, and finally glEnd. A three-entry colour expects glColor3f and a four-entry one
  // glColor4f, while an empty colours list expects no colour calls. The sizes must match before
  // arguments are compared within 1e-5.
  static void expectQuads(const std::vector<GlCall>& got, GLenum mode, const std::vector<Floats>& colours,
                          const std::vector<std::vector<Corner>>& quads) {
    std::vector<GlCall> want = {{"glBegin", {(float)mode}}};
    for (size_t q = 0; q < quads.size(); q++) {
      if (!colours.empty()) want.push_back({colours[q].size() == 3 ? "glColor3f" : "glColor4f", colours[q]});
      for (const Corner& c : quads[q]) {
        want.push_back({"glTexCoord2f", c.uv});
        Floats at = c.at;
        if (at.size() == 3) at.push_back(1);
        want.push_back({"glVertex4f", at});
      }
    }
    want.push_back({"glEnd", {}});
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
      EXPECT_EQ(got[i].name, want[i].name) << "call " << i;
      ASSERT_EQ(got[i].args.size(), want[i].args.size()) << "call " << i;
      for (size_t k = 0; k < want[i].args.size(); k++)
        EXPECT_NEAR(got[i].args[k], want[i].args[k], 1e-5f) << "call " << i << " " << got[i].name << " arg " << k;
    }
  }
};

TEST_F(Particles, ScreenSprites) {
  // Age 1 of life 2 gives t = 0.5: size 0.5 + 0.5 x (1.5 - 0.5) = 1, so the corners span (1, 2)
  // +-1, and the colour is the midpoint (0.5, 0, 0.5, 0.75). Cell 3 maps to u 0.5 to 1 and v 0 to
  // 0.5.
  put(0, {1, 2, -10}, 1, 3);  // half its life: size 1, cell 3 = column 1, row 1
  put(1, {0, 0, -10}, 0, 0);  // just born: size 0.5, the top left cell
  expectQuads(draw(), GL_QUADS, {{0.5f, 0, 0.5f, 0.75f}, {1, 0, 0, 1}},
              {{{{0.5f, 0}, {0, 1, -10}}, {{1, 0}, {2, 1, -10}}, {{1, 0.5f}, {2, 3, -10}}, {{0.5f, 0.5f}, {0, 3, -10}}},
               {{{0, 0.5f}, {-0.5f, -0.5f, -10}},
                {{0.5f, 0.5f}, {0.5f, -0.5f, -10}},
                {{0.5f, 1}, {0.5f, 0.5f, -10}},
                {{0, 1}, {-0.5f, 0.5f, -10}}}});
  // At the end of its life: the end size and colour.
  e->particles[1].age = 2;
  // Call 0 is glBegin, call 1 the first colour and calls 2 to 9 the first quad's four corners. So
  // call 10 is the second colour and call 12 the second quad's first vertex, at 0 - 1.5.
  std::vector<GlCall> calls = draw();
  EXPECT_EQ(calls[10].args, (Floats{0, 0, 1, 0.5f}));
  EXPECT_FLOAT_EQ(calls[12].args[0], -1.5f);
}

TEST_F(Particles, CameraRelativeTriangles) {
  e->drawStyle = 1;
  VectorSet(&camera->position, 0, 0, 1);
  put(0, {1, 2, -10}, 0, 0);
  e->particles[0].velocity = {0.5f, 0.25f, 0};  // grey 0.5, half size 0.25
  // The single entry in each quad list holds three corners, which is one triangle per particle,
  // and its three-entry colour expects glColor3f.
  expectQuads(draw(), GL_TRIANGLES, {{0.5f, 0.5f, 0.5f}},
              {{{{0.5f, -0.8f}, {1, 1.75f, -9}}, {{1.388f, 1}, {1.25f, 2.25f, -9}}, {{-0.388f, 1}, {0.75f, 2.25f, -9}}}});
}

TEST_F(Particles, OneSpriteAtTheEmitter) {
  e->drawStyle = 2;
  e->updateType = KL_EMIT_SPRITE;
  VectorSet(&gob->position, 0, 0, -10);
  // No particle is stored: liveCount alone makes the sprite drawn once at the object. At half life
  // its size is 1, so its corners sit at +-1 around (0, 0, -10).
  e->liveCount = 1;
  e->spread = 1;  // its cell: column 1, row 0
  e->carry = 1;   // its age: half the life
  expectQuads(draw(), GL_QUADS, {{0.5f, 0, 0.5f, 0.75f}},
              {{{{0.5f, 0.5f}, {-1, -1, -10}}, {{1, 0.5f}, {1, -1, -10}}, {{1, 1}, {1, 1, -10}}, {{0.5f, 1}, {-1, 1, -10}}}});
}

TEST_F(Particles, PlaneAndGroundSquares) {
  e->startSize = e->endSize = 1;
  QuatFromAxisAngle(&gob->orientation, &klAxisZ, 3.14159265f / 2);  // X to +Y, Y to -X
  const Floats colour = {1, 0, 0, 1};
  // Style 3, world particles: the square lies along the object's turned axes.
  e->drawStyle = 3;
  put(0, {0, 0, -10}, 0, 0);
  const std::vector<Floats> uv = {{0, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0, 1}};
  // Every square here uses cell 0, so the four texture coordinates stay fixed and only the
  // positions change.
  auto corners = [&](std::vector<Floats> at) {
    std::vector<Corner> c;
    for (int k = 0; k < 4; k++) c.push_back({uv[k], at[k]});
    return c;
  };
  expectQuads(draw(), GL_QUADS, {colour}, {corners({{1, -1, -10}, {-1, -1, -10}, {-1, 1, -10}, {1, 1, -10}})});
  // Style 7, local particles: placed in the world first, then flat on its XY plane.
  e->drawStyle = 7;
  e->localSpace = 1;
  VectorSet(&gob->position, 0, 0, -10);
  // With liveCount at zero, the next put restarts the bounds at its point instead of merging it
  // with the old (0, 0, -10).
  e->liveCount = 0;
  put(0, {1, 0, 0}, 0, 0);  // at (0, 1, -10) in the world
  expectQuads(draw(), GL_QUADS, {colour}, {corners({{-1, 0, -10}, {-1, 2, -10}, {1, 2, -10}, {1, 0, -10}})});
  // Style 3 with local particles: the object's own X and Y under its placement.
  e->drawStyle = 3;
  expectQuads(draw(), GL_QUADS, {colour}, {corners({{1, 0, -10}, {-1, 0, -10}, {-1, 2, -10}, {1, 2, -10}})});
}

TEST_F(Particles, TrailsJoinConsecutiveParticles) {
  e->drawStyle = 5;
  e->updateType = KL_EMIT_TRAIL;
  e->rate = 3;
  e->startSize = e->endSize = 1;
  Vector4Set(&e->endColour, 0, 0, 1, 1);
  put(0, {0, 0, -10}, 0, 0);
  put(1, {2, 0, -10}, 0, 0);
  put(2, {2, 2, -10}, 0, 0);
  std::vector<GlCall> got = draw();
  // Per corner: colour, texture coordinate, vertex; index / (rate - 1) along the trail.
  const Floats c0 = {1, 0, 0, 1}, c1 = {0.5f, 0, 0.5f, 1}, c2 = {0, 0, 1, 1};
  const std::vector<Floats> uv = {{0.5f, 0.5f}, {0.5f, 1}, {0, 1}, {0, 0.5f}};
  const struct {
    Floats colour, at;
  } corners[] = {
      {c1, {3, -1, -10, 1}}, {c1, {3, 1, -10, 1}}, {c0, {-1, 1, -10, 1}}, {c0, {-1, -1, -10, 1}},  // A at x 0
      {c2, {1, 3, -10, 1}},  {c2, {3, 3, -10, 1}}, {c1, {3, -1, -10, 1}}, {c1, {1, -1, -10, 1}},   // A at x 2
  };
  // Three particles give two quads of four corners, each corner being colour, texture coordinate
  // and vertex, plus glBegin and glEnd: 2 + 8 x 3 = 26. Corner k's colour is therefore call 1 +
  // 3k.
  ASSERT_EQ(got.size(), 2u + 8 * 3);
  for (int k = 0; k < 8; k++) {
    EXPECT_EQ(got[1 + 3 * k].args, corners[k].colour) << k;
    EXPECT_EQ(got[2 + 3 * k].args, uv[k % 4]) << k;
    for (int i = 0; i < 4; i++) EXPECT_NEAR(got[3 + 3 * k].args[i], corners[k].at[i], 1e-5f) << k;
  }
  // n particles, n - 1 quads; one particle draws none.
  e->liveCount = 1;
  e->head = 1;
  // Only glBegin and glEnd remain.
  EXPECT_EQ(draw().size(), 2u);
}

TEST_F(Particles, NothingToDraw) {
  // With no live particles, none of styles 0 to 9 sends a vertex.
  for (uint32_t style = 0; style < 10; style++) {
    e->drawStyle = style;
    std::vector<GlCall> got = draw();
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const GlCall& c) { return c.name.rfind("glVertex", 0) == 0; }), 0)
        << style;
  }
  e->drawStyle = 0;
  put(0, {0, 0, -10}, 0, 0);
  e->visible = 0;
  EXPECT_TRUE(draw().empty());
  e->visible = 1;
  e->active = 0;
  EXPECT_TRUE(draw().empty());
  e->active = 1;
  put(1, {0, 0, 10}, 0, 0);  // the box reaches behind the camera: still drawn
  EXPECT_FALSE(draw().empty());
  e->liveCount = 0;
  // Emptying the ring as well lets put restart at index 0, and the box becomes that single point.
  e->tail = e->head = 0;
  put(0, {0, 0, 50}, 0, 0);  // wholly behind the camera
  EXPECT_TRUE(draw().empty());
}

TEST_F(Particles, TransparencyScalesBothAlphasForTheDrawOnly) {
  put(0, {0, 0, -10}, 0, 0);
  e->transparency = 0.5f;
  // Both alphas are halved, so the newborn particle's 1 is drawn as 0.5. The emitter's stored
  // colours keep 1 and 0.5 after the draw.
  std::vector<GlCall> got = draw();
  EXPECT_EQ(got[1].args, (Floats{1, 0, 0, 0.5f}));
  EXPECT_EQ(e->startColour.a, 1);
  EXPECT_EQ(e->endColour.a, 0.5f);
}

TEST_F(Particles, HeadTrailStartsAtTheObject) {
  e->drawStyle = 5;
  e->updateType = KL_EMIT_HEAD_TRAIL;
  e->rate = 2;
  put(0, {0, 0, -10}, 0, 0);
  put(1, {2, 0, -10}, 0, 0);
  VectorSet(&gob->position, 5, 0, -10);
  draw();
  // The draw moves the first particle onto the object, at x 5.
  EXPECT_EQ(e->particles[0].position.x, 5);
}

TEST_F(Particles, BoundingBoxSwitchDrawsAGreenBox) {
  scene->boundingBoxes = 1;
  put(0, {0, 0, -10}, 0, 0);
  GlRecorder r;
  klPolyDrawEmitter(scene, gob);
  int green = 0;
  // Every recorded call is scanned, not only geometry(), so exactly one green colour and one line
  // width count.
  for (const GlCall& c : r.rec.calls) green += c.name == "glColor3f" && c.args == Floats{0, 1, 0};
  EXPECT_EQ(green, 1);
  EXPECT_EQ(r.rec.count("glLineWidth"), 1);
  scene->boundingBoxes = 0;
}

// Drawn by Mesa from a camera at the origin looking along +Y.
class ParticlePixels : public ::testing::Test {
 protected:
  static constexpr int W = 64, H = 64;
  KLSCENE* scene = nullptr;
  KLGOB *camera = nullptr, *gob = nullptr;
  klEmitter* e = nullptr;
  // One window serves the whole suite, and each test clears it in frame().
  static void SetUpTestSuite() {
    enterScratchDir("particles");
    openGLWindow(W, H, 0, 0);
  }
  static void TearDownTestSuite() { leaveScratchDir(); }
  void SetUp() override {
    klGobInit();
    resetHooks();
    scene = klSceneCreate();
    startDrawing();
    camera = makeCamera(scene);
    lookFrom(camera, 60, W, H);
    gob = klGobCreate("emitter");
    klGobAttach(scene, nullptr, gob, -1);
    VectorSet(&gob->position, 0, 10, 0);
    gob->emitter = e = klGobEmitterCreate(8);
    e->life = 10;
  }
  void TearDown() override {
    // Each test must leave no GL error and a balanced transform stack. Blending is reset because a
    // test can leave it on.
    EXPECT_EQ(glErrors(), "");
    EXPECT_EQ(klXformGetDepth(), 0);
    klSceneReset(scene);
    klGobFlushDeleted(scene);
    klSceneFree(scene);
    ztSetBlendMode(ZT_BLEND_OPAQUE);
  }
  void put(fvector at) {
    klParticle& p = e->particles[e->head++];
    p = {};
    p.position = at;
    // The post-increment tests the old count, so the first particle sets both bound corners.
    if (e->liveCount++ == 0) e->boundsMin = e->boundsMax = at;
    e->boundsMin = {fminf(e->boundsMin.x, at.x), fminf(e->boundsMin.y, at.y), fminf(e->boundsMin.z, at.z)};
    e->boundsMax = {fmaxf(e->boundsMax.x, at.x), fmaxf(e->boundsMax.y, at.y), fmaxf(e->boundsMax.z, at.z)};
  }
  void frame() {
    ztSetClearColor(0, 0, 0);
    ztClearScreen();
    // renderCamera is set only for the draw and cleared straight after, as the scene holds it only
    // while rendering.
    scene->renderCamera = camera;
    klPolyDrawEmitter(scene, gob);
    scene->renderCamera = nullptr;
  }
  // Only red and green are checked, within 3.
  static void expectGrey(int x, int y, int v) {
    Rgba p = readPixel(x, y);
    EXPECT_NEAR(p.r, v, 3) << x << "," << y;
    EXPECT_NEAR(p.g, v, 3) << x << "," << y;
  }
};

TEST_F(ParticlePixels, ScreenSprite) {
  put({0, 10, 0});
  frame();
  expectGrey(32, 32, 255);
  expectGrey(2, 2, 0);
  expectGrey(32, 40, 0);  // half size 0.5 at 10 reaches about 2.8 pixels
}

TEST_F(ParticlePixels, PlaneSquareFacesTheCameraWhenTurned) {
  e->drawStyle = 3;
  put({0, 10, 0});
  frame();
  expectGrey(32, 32, 0);  // the object's XY plane is seen edge on
  // Ninety degrees about X turns the object's XY plane to face the camera, which looks along +Y.
  QuatFromAxisAngle(&gob->orientation, &klAxisX, 3.14159265f / 2);
  frame();
  expectGrey(32, 32, 255);
  expectGrey(32, 40, 0);
}

TEST_F(ParticlePixels, TrailBand) {
  e->drawStyle = 5;
  e->updateType = KL_EMIT_TRAIL;
  e->rate = 2;
  put({-3, 10, 0});
  put({3, 10, 0});
  frame();
  expectGrey(32, 32, 255);
  // Column 22 lies about 1.6 left of the centre at distance 10 with the 60-degree view, inside the
  // band from -3 to 3.
  expectGrey(22, 32, 255);
  expectGrey(32, 40, 0);
}

TEST_F(ParticlePixels, OpaqueTextureWithEndAlphaHalfBlends) {
  ztTexHeader h = {};
  h.magic = KL_TEX_MAGIC;
  h.version = KL_TEX_VERSION;
  h.width = h.height = 2;
  // Two by two texels of three components need the twelve bytes below.
  h.components = 3;
  const uint8_t white[12] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  ztResourceRecord* tex = klTextureCreate("plain", &h, white);
  ASSERT_NE(tex, nullptr);
  e->grid->texture = tex;
  put({0, 10, 0});
  frame();
  // With both colour alphas at 1 and an opaque texture, blending stays off. An end alpha of 0.5
  // turns it on with one-minus-source-alpha.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));  // all opaque
  e->endColour.a = 0.5f;
  frame();
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint dst = 0;
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
  // The texture is detached before unloading so the emitter no longer refers to the unloaded
  // record.
  e->grid->texture = nullptr;
  klTextureUnload(tex);
}

}  // namespace
