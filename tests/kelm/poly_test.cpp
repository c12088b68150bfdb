// The model renderer on a real OpenGL context: fixture models drawn from a
// camera with processor and hardware lighting, textures, transparent slots
// over opaque ones, the pass rules, culling, the strips' back-face removal
// on the processor path, slot placement and the debug boxes, lens flares,
// projected shadows, the slope views and the screen overlays, each read
// back at chosen pixels or from the vertex stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "drawfix.h"
#include "gls/glsgl.h"
#include "glwindow.h"
#include "hookrec.h"
#include "kelm/kllight.h"
#include "kelm/kloverlay.h"
#include "kelm/klscene.h"
#include "tools/modwrite.h"
#include "tools/texwrite.h"
#include "zent/ztio.h"
#include "zent/ztres.h"
#include "zent/ztstate.h"
#include "zent/zttime.h"
#include "zent/ztvideo.h"

namespace {

constexpr int W = 64, H = 64;

// A square of side 2h in the model's XZ plane at depth y, facing -Y (the
// camera), wound counter-clockwise as the camera sees it.
mwStrip square(float cx, float y, float cz, float h, mwVec normal = {0, -1, 0}, uint8_t shade = 0) {
  mwStrip s;
  const float corners[4][2] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
  for (const auto& c : corners) {
    mwVertex v;
    v.position = {cx + c[0], y, cz + c[1]};
    v.u = c[0] > 0 ? 1.0f : 0.0f;
    v.v = c[1] > 0 ? 1.0f : 0.0f;
    v.normal = normal;
    v.r = v.g = v.b = shade;
    s.vertices.push_back(v);
  }
  return s;
}

// A slot holding one square; self-illuminated unless lit is set.
mwSlot squareSlot(const char* name, float cx, float y, float cz, float h, float r, float g, float b,
                  bool lit = false) {
  mwSlot s;
  s.name = name;
  s.strips.push_back(square(cx, y, cz, h));
  s.boxMin = {cx - h, y - 0.1f, cz - h};
  s.boxMax = {cx + h, y + 0.1f, cz + h};
  s.centre = {cx, y, cz};
  s.radius = h * 1.5f;
  s.colour[0] = r, s.colour[1] = g, s.colour[2] = b;
  s.values[2] = lit ? 0.0f : 1.0f;
  return s;
}

mwModel modelOf(std::vector<mwSlot> slots, float half = 3) {
  mwModel m;
  m.slots = std::move(slots);
  m.boxMin = {-half, -half, -half};
  m.boxMax = {half, half, half};
  m.radius = 1.5f;
  return m;
}

// The vertex stream as sent: glBegin modes and glVertex4f x values.
struct Stream {
  std::vector<std::string> calls;
};
Stream stream;
// The entry names stand for the table's slots, which a test may fill.
std::remove_reference_t<decltype(glVertex4f)> realVertex4f;
std::remove_reference_t<decltype(glBegin)> realBegin;
std::remove_reference_t<decltype(glEnd)> realEnd;

void recVertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  stream.calls.push_back(std::to_string((int)lroundf(x)));
  realVertex4f(x, y, z, w);
}
void recBegin(GLenum mode) {
  stream.calls.push_back("[");
  realBegin(mode);
}
void recEnd(void) {
  stream.calls.push_back("]");
  realEnd();
}

class Render : public ::testing::Test {
 protected:
  static KLSCENE* scene;
  KLGOB* camera = nullptr;
  std::vector<ztResourceRecord*> held;
  int modelCount = 0;

  static void SetUpTestSuite() {
    enterScratchDir("render");
    std::filesystem::create_directories("data");
    openGLWindow(W, H, 0, 0);
    ztStartIoThread();
  }
  static void TearDownTestSuite() {
    ztStopIoThread();
    klPolyhedronShutdown();
    klLightShutdown();
    leaveScratchDir();
  }
  void SetUp() override {
    klGobInit();
    resetHooks();
    if (!scene) scene = klSceneCreate();
    startDrawing();
    setHardwareTnL(0);
    camera = makeCamera(scene);
    look(60);
    glErrors();
  }
  void TearDown() override {
    EXPECT_EQ(glErrors(), "");
    EXPECT_EQ(klXformGetDepth(), 0);
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    klSceneReset(scene);
    klGobFlushDeleted(scene);
    for (ztResourceRecord* r : held)
      while (r->refCount > 0) ztReleaseResource(r);
    ztInitResources();
    for (int t = 0; t < ZT_RES_TYPES; t++) ztSetResourceHandlers(t, nullptr, nullptr);
    setHardwareTnL(0);
  }

  void look(float fov) { lookFrom(camera, fov, W, H); }

  // An object showing the model, at (0, y, 0).
  KLGOB* show(const mwModel& m, float y = 10) {
    std::string name = "m" + std::to_string(modelCount++);
    EXPECT_TRUE(mwSave("data/" + name + ".mod", mwWriteModel(m)));
    for (const mwTexture& t : m.textures)
      if (t.ext == ".tex" && !std::filesystem::exists("data/" + t.name + ".tex")) ADD_FAILURE() << "no texture " << t.name;
    KLGOB* gob = klGobCreate(name.c_str());
    gob->model = klGobGMCreate(name.c_str());
    EXPECT_NE(gob->model, nullptr);
    if (!gob->model) return gob;
    held.push_back(gob->model->model);
    VectorSet(&gob->position, 0, y, 0);
    klGobAttach(scene, nullptr, gob, -1);
    EXPECT_NE(klGobGMGetModel(gob), nullptr);
    for (int i = 0; i < 1000 && ztIsLoadingResources(); i++) ztUpdateResources();   // its textures
    return gob;
  }
  static void texture(const char* name, std::vector<uint8_t> colour, uint32_t blend = 0) {
    twHeader h;
    h.width = h.height = 2;
    h.components = (uint32_t)colour.size();
    h.blend = blend;
    ASSERT_TRUE(twWrite(std::string("data/") + name + ".tex", twSolid(h, colour)));
  }
  KLGOB* light(float x, float y, float z, float radius) {
    KLGOB* l = klGobCreate("light");
    l->light = klGobGLCreate();
    l->light->on = 1;
    l->light->radius = radius;
    VectorSet(&l->position, x, y, z);
    klGobAttach(scene, nullptr, l, -1);
    return l;
  }
  void frame() {
    ztSetClearColor(0, 0, 0);
    ztClearScreen();
    klSceneBuildLists(scene);
    klSceneRender(scene);
  }
  // Both passes of one object, as the scene drawing calls them.
  void draw(KLGOB* gob, int pass) {
    scene->renderCamera = camera;
    klPolyDrawGob(scene, gob, pass);
    scene->renderCamera = nullptr;
  }
  static void expectPixel(int x, int y, int r, int g, int b, int tol = 3) {
    Rgba p = readPixel(x, y);
    EXPECT_NEAR(p.r, r, tol) << "at " << x << "," << y;
    EXPECT_NEAR(p.g, g, tol) << "at " << x << "," << y;
    EXPECT_NEAR(p.b, b, tol) << "at " << x << "," << y;
  }
  static std::vector<std::string> record(const std::function<void()>& f) {
    stream.calls.clear();
    realVertex4f = glVertex4f;
    realBegin = glBegin;
    realEnd = glEnd;
    glVertex4f = recVertex4f;
    glBegin = recBegin;
    glEnd = recEnd;
    f();
    glVertex4f = realVertex4f;
    glBegin = realBegin;
    glEnd = realEnd;
    return stream.calls;
  }
};

KLSCENE* Render::scene;

using Calls = std::vector<std::string>;

// The fade quads the scene asks for (the link routes the scene's calls here).
Calls fadeQuads;

}  // namespace

// The linker's names for klDrawFadeQuad wrapped (tests/kelm/CMakeLists.txt).
void realFadeQuad(float r, float g, float b, float a, int type, int flag) __asm__("__real__Z14klDrawFadeQuadffffii");
void recordFadeQuad(float r, float g, float b, float a, int type, int flag) __asm__("__wrap__Z14klDrawFadeQuadffffii");
void recordFadeQuad(float r, float g, float b, float a, int type, int flag) {
  char text[128];
  snprintf(text, sizeof text, "%g %g %g %g %d %d", r, g, b, a, type, flag);
  fadeQuads.push_back(text);
  realFadeQuad(r, g, b, a, type, flag);
}

TEST_F(Render, TexturedModelOnBothPaths) {
  texture("tan", {200, 100, 50});
  mwModel m = modelOf({squareSlot("face", 0, 0, 0, 1, 1, 1, 1)});
  m.slots[0].texture = 0;
  m.textures.push_back({"tan", ".tex"});
  show(m);
  for (int tnl : {0, 1}) {
    setHardwareTnL(tnl);
    frame();
    expectPixel(32, 32, 200, 100, 50);
    expectPixel(2, 2, 0, 0, 0);
  }
}

TEST_F(Render, ProcessorLighting) {
  // A light 5 in front of the square: at the slot centre k = 0.5, so the
  // light gives (1 - 0.5) x 0.8 = 0.4 times the slot colour.
  mwModel m = modelOf({squareSlot("face", 0, 0, 0, 1, 1, 0.5f, 0.25f, true)});
  show(m);
  light(0, 5, 0, 10);
  frame();
  expectPixel(32, 32, 102, 51, 25);
  // A slot as large as the slot light radius is lit at every vertex: at
  // the corners k = sqrt(27) / 10 and the light falls at 5 / sqrt(27).
  klSceneReset(scene);
  klGobFlushDeleted(scene);
  camera = makeCamera(scene);
  look(60);
  mwModel big = modelOf({squareSlot("face", 0, 0, 0, 1, 1, 1, 1, true)});
  big.slots[0].radius = 5;
  show(big);
  light(0, 5, 0, 10);
  frame();
  float k = std::sqrt(27.0f) / 10, f = (1 - k) * 0.8f * (5 / std::sqrt(27.0f));
  int v = (int)lroundf(f * 255);
  expectPixel(32, 32, v, v, v);
  // Out of reach: dark.
  klGobFromHandle(klGobFindByName("light"))->light->radius = 2;
  frame();
  expectPixel(32, 32, 0, 0, 0);
}

TEST_F(Render, HardwareLighting) {
  setHardwareTnL(1);
  mwModel m = modelOf({squareSlot("face", 0, 0, 0, 1, 1, 0.5f, 0.25f, true)});
  show(m);
  light(0, 5, 0, 10);
  frame();
  // Per vertex: d^2 = 27, attenuation 1 / (1 + 9 / 200 x 27), N.L = 5 / sqrt(27),
  // plus the default ambient 0.2 x 0.2.
  float diffuse = (1 / (1 + 0.045f * 27)) * (5 / std::sqrt(27.0f));
  expectPixel(32, 32, (int)lroundf((0.04f + diffuse) * 255), (int)lroundf((0.04f + diffuse * 0.5f) * 255),
              (int)lroundf((0.04f + diffuse * 0.25f) * 255));
  GLboolean on = 1;
  glGetBooleanv(GL_LIGHTING, &on);
  EXPECT_FALSE(on);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
}

TEST_F(Render, WorldModelsStartFromTheirVertexColours) {
  mwModel m = modelOf({squareSlot("ground", 0, 10, 0, 1, 1, 1, 1, true)});
  m.world = true;
  for (mwVertex& v : m.slots[0].strips[0].vertices) v.g = 128;
  show(m, 0);
  frame();
  expectPixel(32, 32, 0, 128, 0);
  setHardwareTnL(1);
  frame();
  expectPixel(32, 32, 10, 138, 10);   // the vertex colour as emission, plus the ambient
}

TEST_F(Render, TransparentSlotsOverOpaqueOnes) {
  // The transparent slot lies in front and comes first in the file.
  mwSlot glass = squareSlot("glass", 0, -1, 0, 1, 0, 1, 0);
  glass.values[3] = 0.5f;
  mwModel m = modelOf({glass, squareSlot("wall", 0, 1, 0, 1, 1, 0, 0)});
  KLGOB* gob = show(m);
  for (int tnl : {0, 1}) {
    setHardwareTnL(tnl);
    frame();
    expectPixel(32, 32, 128, 128, 0);
    EXPECT_EQ(klPolyDeferredCount(), 0);
  }
  // The first pass alone draws the wall and keeps the object back once.
  ztClearScreen();
  draw(gob, KL_PASS_FIRST);
  draw(gob, KL_PASS_FIRST);
  expectPixel(32, 32, 255, 0, 0);
  ASSERT_EQ(klPolyDeferredCount(), 1);
  EXPECT_EQ(klPolyDeferredGob(0), gob);
  klPolyhedronInit();
}

TEST_F(Render, PassRules) {
  texture("cutout", {255, 255, 255, 255}, ZT_BLEND_ALPHA_TEST);
  texture("glow", {255, 255, 255, 255}, ZT_BLEND_ADDITIVE);
  // Left: alpha-tested; right: additive.
  mwModel m = modelOf({squareSlot("left", -1.5f, 0, 0, 1, 1, 0, 0), squareSlot("right", 1.5f, 0, 0, 1, 0, 0, 1)});
  m.textures = {{"cutout", ".tex"}, {"glow", ".tex"}};
  m.slots[0].texture = 0;
  m.slots[1].texture = 1;
  KLGOB* gob = show(m);
  const int left = 20, right = 44;
  ztClearScreen();
  draw(gob, KL_PASS_FIRST);
  expectPixel(left, 32, 255, 0, 0);   // alpha-tested at full opacity: now
  expectPixel(right, 32, 0, 0, 0);    // additive: kept back
  ASSERT_EQ(klPolyDeferredCount(), 1);
  ztClearScreen();
  scene->renderCamera = camera;
  klPolyDrawDeferred(scene);
  scene->renderCamera = nullptr;
  EXPECT_EQ(klPolyDeferredCount(), 0);
  expectPixel(left, 32, 0, 0, 0);   // the deferred pass draws only what was kept back
  expectPixel(right, 32, 0, 0, 255);

  // A transparent instance: nothing in the first pass, everything after,
  // and the alpha-tested slot with alpha blending.
  gob->model->transparency = 0.5f;
  ztClearScreen();
  draw(gob, KL_PASS_FIRST);
  expectPixel(left, 32, 0, 0, 0);
  expectPixel(right, 32, 0, 0, 0);
  EXPECT_EQ(klPolyDeferredCount(), 1);
  klPolyhedronInit();
  ztClearScreen();
  draw(gob, KL_PASS_DEFERRED);
  expectPixel(left, 32, 128, 0, 0);
  expectPixel(right, 32, 0, 0, 128);
  // Any other pass value draws every slot as it is.
  gob->model->transparency = 1;
  ztClearScreen();
  draw(gob, 2);
  expectPixel(left, 32, 255, 0, 0);
  expectPixel(right, 32, 0, 0, 255);
  EXPECT_EQ(klPolyDeferredCount(), 0);
}

TEST_F(Render, DeferredOpaqueTexturesBlendAsAlpha) {
  texture("plain", {255, 255, 255});
  mwModel m = modelOf({squareSlot("face", 0, 0, 0, 1, 1, 1, 1)});
  m.textures = {{"plain", ".tex"}};
  m.slots[0].texture = 0;
  KLGOB* gob = show(m);
  gob->model->slots[0].values[3] = 0.25f;
  ztClearScreen();
  draw(gob, KL_PASS_DEFERRED);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint dst = 0;
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
  expectPixel(32, 32, 64, 64, 64);
  ztSetBlendMode(ZT_BLEND_OPAQUE);
}

TEST_F(Render, WholeModelCullDecidesTheSlotTests) {
  // The slot's own bounds lie far behind the camera: tested, it is culled;
  // inside a model wholly in view it is not tested at all.
  mwModel m = modelOf({squareSlot("face", 0, 0, 0, 1, 1, 1, 1)});
  m.slots[0].boxMin = {-1, -100, -1};
  m.slots[0].boxMax = {1, -90, 1};
  KLGOB* inside = show(m);
  frame();
  expectPixel(32, 32, 255, 255, 255);
  mwModel wide = m;
  wide.boxMin = {-100, -3, -3};   // reaches out of the view on the left
  klGobDelete(inside);
  klGobFlushDeleted(scene);
  show(wide);
  frame();
  expectPixel(32, 32, 0, 0, 0);
}

TEST_F(Render, ModelsOutOfViewAreSkippedUnlessTheyCastShadows) {
  mwModel m = modelOf({squareSlot("face", 0, 0, 0, 1, 1, 1, 1)});
  KLGOB* gob = show(m, -10);   // behind the camera
  for (int tnl : {0, 1}) {
    setHardwareTnL(tnl);
    gob->model->flags &= (uint16_t)~KL_INST_SHADOW_MESHES;
    draw(gob, KL_PASS_FIRST);
    EXPECT_FALSE(gob->model->flags & KL_INST_DRAWN);
    gob->model->flags |= KL_INST_SHADOW_MESHES;
    draw(gob, KL_PASS_FIRST);
    EXPECT_TRUE(gob->model->flags & KL_INST_DRAWN);
  }
  gob->model->flags &= (uint16_t)~KL_INST_SHADOW_MESHES;
  gob->model->flags &= (uint16_t)~KL_INST_VISIBLE;
  draw(gob, KL_PASS_FIRST);   // an invisible instance is not touched
  EXPECT_TRUE(gob->model->flags & KL_INST_DRAWN);
}

TEST_F(Render, SmallSlotsAreSkipped) {
  look(50);
  mwModel m = modelOf({squareSlot("face", 0, 0, 0, 1, 1, 1, 1)});
  m.slots[0].radius = 1;
  m.boxMin = {-2000, -2000, -2000};   // keeps the slot tests on
  KLGOB* gob = show(m, 1000);
  auto count = [&] {
    Calls c = record([&] { draw(gob, KL_PASS_FIRST); });
    return std::count(c.begin(), c.end(), "[");
  };
  EXPECT_EQ(count(), 0);
  gob->position.y = 10;
  EXPECT_EQ(count(), 1);
}

TEST_F(Render, ProcessorStripsDropBackFacingRuns) {
  // Vertices along X (x = their index); normals towards the camera (front)
  // or away from it (back).
  auto strip = [](const std::string& facing) {
    mwSlot s = squareSlot("strip", 0, 0, 0, 1, 1, 1, 1);
    s.strips.clear();
    mwStrip st;
    for (size_t i = 0; i < facing.size(); i++) {
      mwVertex v;
      v.position = {(float)i, 0, (float)(i % 2)};
      v.normal = facing[i] == 'F' ? mwVec{0, -1, 0} : mwVec{0, 1, 0};
      st.vertices.push_back(v);
    }
    s.strips.push_back(st);
    s.boxMin = {-1, -1, -1};
    s.boxMax = {8, 1, 2};
    return modelOf({s}, 10);
  };
  const struct {
    const char* facing;
    Calls calls;
  } cases[] = {
      {"BBBB", {}},
      {"BFFF", {"[", "0", "1", "2", "3", "]"}},                      // restarts one earlier at an odd index
      {"BBFF", {"[", "2", "3", "]"}},                                // at an even one it does not
      {"FFBBBFF", {"[", "0", "1", "2", "3", "]", "[", "4", "5", "6", "]"}},
      {"FFFF", {"[", "0", "1", "2", "3", "]"}},
  };
  for (const auto& c : cases) {
    KLGOB* gob = show(strip(c.facing));
    EXPECT_EQ(record([&] { draw(gob, KL_PASS_FIRST); }), c.calls) << c.facing;
    klGobDelete(gob);
    klGobFlushDeleted(scene);
  }
  // Two-sided slots send every vertex.
  mwModel both = strip("BBBB");
  both.slots[0].twoSided = 1;
  KLGOB* gob = show(both);
  EXPECT_EQ(record([&] { draw(gob, KL_PASS_FIRST); }), (Calls{"[", "0", "1", "2", "3", "]"}));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(Render, SlotsArePlacedOnTheirParentsAndPopped) {
  // Slot 1 hangs under slot 0 and closes both levels; slot 2 is a root.
  mwSlot a = squareSlot("a", 0, 0, 0, 0.25f, 1, 1, 1), b = a, c = a;
  b.name = "b";
  b.parent = 0;
  c.name = "c";
  a.pops = 0;
  b.pops = 2;
  c.pops = 1;
  KLGOB* gob = show(modelOf({a, b, c}, 10));
  klSlotInstance* s = gob->model->slots;
  VectorSet(&s[0].position, 2, 0, 0);
  VectorSet(&s[1].position, 0, 0, 1);   // at (2, 0, 1)
  VectorSet(&s[2].position, -3, 0, 0);
  Calls calls = record([&] { draw(gob, KL_PASS_FIRST); });
  // Each square's corners at x = slot x -/+ 0.25, rounded.
  Calls expect = {"[", "2", "2", "2", "2", "]", "[", "2", "2", "2", "2", "]", "[", "-3", "-3", "-3", "-3", "]"};
  EXPECT_EQ(calls, expect);
}

// The scene's pass over its roots: a root in stasis, one the camera
// excludes and one hidden before the pass are not drawn; only the excluded
// one is shown again afterwards.
TEST_F(Render, ScenePassSkipsStasisExcludedAndHiddenRoots) {
  const struct { float x; uint8_t r, g, b; } squares[] = {
      {-4.5f, 255, 0, 0}, {-1.5f, 0, 255, 0}, {1.5f, 0, 0, 255}, {4.5f, 255, 255, 255}};
  KLGOB* gobs[4];
  for (int i = 0; i < 4; i++) {
    const auto& q = squares[i];
    gobs[i] = show(modelOf({squareSlot("face", 0, 0, 0, 1, q.r / 255.0f, q.g / 255.0f, q.b / 255.0f)}, 1.5f));
    gobs[i]->position.x = q.x;
  }
  const int px[4] = {7, 24, 40, 57};
  frame();
  for (int i = 0; i < 4; i++) expectPixel(px[i], 32, squares[i].r, squares[i].g, squares[i].b);

  KLGOB* excluded = gobs[1];
  klListAppend(&camera->camera->excluded, excluded->handle, ZT_HERE);
  gobs[2]->flags |= KLGOB_STASIS;
  gobs[3]->flags |= KLGOB_HIDDEN;
  frame();
  expectPixel(px[0], 32, 255, 0, 0);
  for (int i = 1; i < 4; i++) expectPixel(px[i], 32, 0, 0, 0);
  EXPECT_FALSE(excluded->flags & KLGOB_HIDDEN);
  EXPECT_TRUE(gobs[3]->flags & KLGOB_HIDDEN);
  klListClear(&camera->camera->excluded, ZT_HERE);
  frame();
  expectPixel(px[1], 32, 0, 255, 0);
}

TEST_F(Render, FadeQuadOncePerCameraOrAloneWithoutOne) {
  klSceneFade(scene, 0.25f, 0.5f, 0.75f, 1, 2.0f, 0, 0, 1);
  scene->fadeAlpha = 0.5f;
  fadeQuads.clear();
  frame();  // drawn by the camera's pass, not again after it
  EXPECT_EQ(fadeQuads, (Calls{"0.25 0.5 0.75 0.5 1 1"}));
  static ztResourceRecord overlay;
  camera->camera->overlay = &overlay;  // listed but not rendered: no quad at all
  fadeQuads.clear();
  frame();
  EXPECT_TRUE(fadeQuads.empty());
  camera->camera->overlay = nullptr;
  camera->camera->enabled = 0;  // no camera listed: the quad alone
  fadeQuads.clear();
  frame();
  EXPECT_EQ(fadeQuads, (Calls{"0.25 0.5 0.75 0.5 1 1"}));
  scene->fadeDuration = 0;
  fadeQuads.clear();
  frame();
  EXPECT_TRUE(fadeQuads.empty());
}

TEST_F(Render, HiddenSlots) {
  KLGOB* gob = show(modelOf({squareSlot("face", 0, 0, 0, 1, 1, 1, 1)}));
  gob->model->slots[0].flags &= (uint16_t)~KL_SLOT_VISIBLE;
  frame();
  expectPixel(32, 32, 0, 0, 0);
  scene->drawHiddenSlots = 1;   // the processor path only
  frame();
  expectPixel(32, 32, 255, 255, 255);
  setHardwareTnL(1);
  frame();
  expectPixel(32, 32, 0, 0, 0);
  scene->drawHiddenSlots = 0;
}

TEST_F(Render, BoundingBoxes) {
  // The model box (red, x = +-2) and the slot box (white, x = +-1.5) land
  // where the camera sees them on both paths: at distance 10 with a
  // 60-degree view, x = 2 is at column 32 + 32 x 2 / (10 tan 30).
  mwModel m = modelOf({squareSlot("face", 0, 0, 0, 0.5f, 0, 0, 1)}, 2);
  m.slots[0].boxMin = {-1.5f, -0.1f, -1.5f};
  m.slots[0].boxMax = {1.5f, 0.1f, 1.5f};
  show(m);
  scene->boundingBoxes = 1;
  auto column = [](float x) { return (int)lroundf(32 + 32 * x / (10 * std::tan(3.14159265f / 6))); };
  auto found = [](int x0, int r, int g, int b) {
    for (int x = x0 - 2; x <= x0 + 2; x++)
      for (int y = 28; y <= 36; y++) {
        Rgba p = readPixel(x, y);
        if (std::abs(p.r - r) < 40 && std::abs(p.g - g) < 40 && std::abs(p.b - b) < 40) return true;
      }
    return false;
  };
  for (int tnl : {0, 1}) {
    setHardwareTnL(tnl);
    frame();
    EXPECT_TRUE(found(column(2), 255, 0, 0)) << "model box, T&L " << tnl;
    EXPECT_TRUE(found(column(1.5f), 255, 255, 255)) << "slot box, T&L " << tnl;
    expectPixel(32, 32, 0, 0, 255);
  }
  scene->boundingBoxes = 0;
}

TEST_F(Render, LightSelection) {
  mwModel m = modelOf({squareSlot("face", 0, 0, 0, 1, 1, 1, 1, true)}, 1);
  KLGOB* gob = show(m);   // bounding sphere: centre (0, 10, 0), radius sqrt 3
  KLGOB* near = light(0, 15.5f, 0, 5);     // within reach of the box on every axis
  KLGOB* beyond = light(0, 16.5f, 0, 5);   // inside the spheres' reach, 1.5 past the box's
  KLGOB* far = light(0, 30, 0, 5);
  KLGOB* worldOnly = light(0, 12, 0, 5);
  worldOnly->light->affects = 1;
  KLGOB* objectsOnly = light(0, 12, 0, 5);
  objectsOnly->light->affects = 2;
  klSceneBuildLists(scene);
  klXformPush(nullptr);
  klXformLoadIdentity();
  klXformPlace(&gob->position, &gob->orientation);
  klPolyTakePlacement();
  klLightSelect(gob, klGobGMGetModel(gob), -1, &scene->lightList);
  klXformPop();
  std::vector<KLGOB*> chosen;
  for (int i = 0; i < klLightSelectedCount(); i++) chosen.push_back(klLightSelectedGob(i));
  EXPECT_EQ(chosen, (std::vector<KLGOB*>{near, objectsOnly}));
  ASSERT_EQ(klLightSelectedCount(), 2);
  KLGOBLIGHT* l = klLightSelectedLight(0);
  EXPECT_NEAR(l->position.y, 5.5f, 1e-5f);   // in the model's space
  EXPECT_FLOAT_EQ(l->reciprocalRadius, 0.2f);
  EXPECT_FLOAT_EQ(l->workBrightness, 0.8f);
  (void)beyond;
  (void)far;
  // A light without reach is never chosen.
  near->light->radius = 0;
  klLightSelect(gob, klGobGMGetModel(gob), -1, &scene->lightList);
  EXPECT_EQ(klLightSelectedCount(), 1);
  EXPECT_EQ(klLightSelectedGob(0), objectsOnly);
}

// --- lens flares

namespace {

// Where the camera at the origin looking along +Y with a 60-degree view
// (lookFrom) shows a world point, in pixels.
struct Pixel {
  int x, y;
};
Pixel shownAt(float x, float y, float z) {
  float t = std::tan(3.14159265f / 6);
  return {(int)std::floor(32 + 32 * x / (y * t)), (int)std::floor(32 + 32 * z / (y * t))};
}

mwBspNode plane(float nx, float ny, float nz, float d, int back = -1, int front = -1) {
  mwBspNode n;
  n.nx = nx, n.ny = ny, n.nz = nz, n.d = d;
  n.back = back;
  n.front = front;
  return n;
}

int litPixels(void) {
  int n = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      Rgba p = readPixel(x, y);
      n += p.r + p.g + p.b > 0;
    }
  return n;
}

}  // namespace

class Flare : public Render {
 protected:
  KLGOB* lamp = nullptr;
  KLGOBLIGHT* l = nullptr;
  void SetUp() override {
    Render::SetUp();
    ztSetDeltaT(1.0f / 30);
  }
  // A flare of one untextured element of size 0.2, not faded by occlusion
  // tests unless asked.
  void flare(float x, float y, float z, float position) {
    lamp = light(x, y, z, 10);
    l = lamp->light;
    klGobGLAddFlare(lamp, nullptr, 0.2f, position);
    l->flareOn = 1;
    l->flareRay = 0;
  }
  void shown() {
    l->flareVisible = 1;
    l->flareFade = 1;
  }
};

TEST_F(Flare, ElementsLieOnTheAxisThroughTheCentre) {
  // Position 0 on the light, 1 on the centre, 2 mirrored beyond it.
  Pixel on = shownAt(2, 10, 1), mirrored = shownAt(-2, 10, -1);
  const struct {
    float position;
    Pixel lit, dark;
  } cases[] = {{0, on, {32, 32}}, {1, {32, 32}, on}, {2, mirrored, on}};
  for (const auto& c : cases) {
    flare(2, 10, 1, c.position);
    shown();
    frame();
    expectPixel(c.lit.x, c.lit.y, 204, 204, 204);   // brightness 0.8
    expectPixel(c.dark.x, c.dark.y, 0, 0, 0);
    klGobDelete(lamp);
    klGobFlushDeleted(scene);
  }
}

TEST_F(Flare, FadesInOverTenFramesAtThirtyAFrame) {
  flare(0, 10, 0, 1);
  for (int i = 1; i <= 10; i++) {
    frame();
    EXPECT_EQ(l->flareVisible, 1u);
    if (i < 10) {
      EXPECT_LT(l->flareFade, 1.0f) << "frame " << i;
    }
  }
  EXPECT_EQ(l->flareFade, 1.0f);
  expectPixel(32, 32, 204, 204, 204);
  // Scaled by 64 / w: at w = 10 the element is 1.28 wide, not 0.2.
  expectPixel(47, 32, 0, 0, 0);
  l->flareScales = 1;
  frame();
  expectPixel(47, 32, 204, 204, 204);
}

TEST_F(Flare, AnOccludedFadingFlareJumpsToFullAndFadesOut) {
  // A world tree solid beyond y = 5, between the camera and the light.
  show(mwTreeWorld("m0", {plane(0, -1, 0, 5)}), 0);
  flare(0, 10, 0, 1);
  l->flareFades = 1;
  for (int i = 0; i < 5; i++) frame();
  EXPECT_NEAR(l->flareFade, 0.5f, 1e-5f);
  l->flareRay = 1;
  frame();
  EXPECT_EQ(l->flareVisible, 0u);
  EXPECT_NEAR(l->flareFade, 0.9f, 1e-5f);
  expectPixel(32, 32, 184, 184, 184);
  for (int i = 0; i < 9; i++) frame();
  EXPECT_NEAR(l->flareFade, 0, 1e-5f);
  frame();
  EXPECT_EQ(l->flareFade, 0.0f);
  expectPixel(32, 32, 0, 0, 0);
}

TEST_F(Flare, NothingFromBehindTheCamera) {
  // Without fading the culled light returns at once; a fading one keeps
  // moving its fade but has no screen point.
  flare(0, -10, 1, 0);
  shown();
  frame();
  EXPECT_EQ(litPixels(), 0);
  l->flareFades = 1;
  l->flareVisible = 0;
  l->flareFade = 0.5f;
  frame();
  EXPECT_NEAR(l->flareFade, 0.4f, 1e-5f);
  EXPECT_EQ(litPixels(), 0);
}

TEST_F(Flare, FlashTintsTheFadeColour) {
  // i = (1 - |screen point| - 0.1) x fade, never below 0.
  const struct {
    float x;
    float i;
  } cases[] = {{0, 0.9f}, {5.5f, 0}};
  for (const auto& c : cases) {
    flare(c.x, 10, 0, 0);
    VectorSet(&l->colour, 1, 0.5f, 0.25f);
    l->flash = 1;
    shown();
    scene->fadeAlpha = 0.7f;
    frame();
    EXPECT_NEAR(scene->fadeColour[0], c.i, 1e-5f) << c.x;
    EXPECT_NEAR(scene->fadeColour[1], c.i * 0.5f, 1e-5f);
    EXPECT_NEAR(scene->fadeColour[2], c.i * 0.25f, 1e-5f);
    EXPECT_NEAR(scene->fadeAlpha, c.i, 1e-5f);
    klGobDelete(lamp);
    klGobFlushDeleted(scene);
  }
}

TEST_F(Flare, RadiusSphereUnderTheSwitch) {
  KLGOB* lamp = light(0, 10, 0, 2);
  VectorSet(&lamp->light->colour, 0, 1, 0);
  frame();
  EXPECT_EQ(litPixels(), 0);
  scene->lightRadius = 1;
  frame();
  // Radius 2 at distance 10: within 11 pixels of the centre, green only.
  int lit = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      Rgba p = readPixel(x, y);
      if (p.r + p.g + p.b == 0) continue;
      lit++;
      EXPECT_EQ(p.r + p.b, 0);
      EXPECT_LE(std::hypot(x + 0.5 - 32, y + 0.5 - 32), 12.5) << x << "," << y;
    }
  EXPECT_GT(lit, 20);
  lamp->light->on = 0;   // an unlit light draws no sphere (and is not listed)
  frame();
  EXPECT_EQ(litPixels(), 0);
  scene->lightRadius = 0;
}

// --- projected shadows

namespace {

// Floors facing +Z: x from x0 to x1, y from -5 to 5, at height z.
mwSlot floorSlot(const char* name, float x0, float x1, float z) {
  mwSlot s;
  s.name = name;
  mwStrip st;
  for (float y : {-5.0f, 5.0f})
    for (float x : {x0, x1}) {
      mwVertex v;
      v.position = {x, y, z};
      st.vertices.push_back(v);
    }
  std::swap(st.vertices[1], st.vertices[2]);
  std::swap(st.vertices[1], st.vertices[2]);
  s.strips.push_back(st);
  s.boxMin = {x0, -5, z - 0.1f};
  s.boxMax = {x1, 5, z + 0.1f};
  s.centre = {(x0 + x1) / 2, 0, z};
  s.radius = 8;
  s.colour[0] = s.colour[1] = s.colour[2] = 0.5f;
  s.values[2] = 1;
  s.twoSided = 1;
  return s;
}


}  // namespace

class Shadow : public Render {
 protected:
  KLGOB* caster = nullptr;
  KLGOB* lamp = nullptr;
  void SetUp() override {
    Render::SetUp();
    g_userealshadows = 1;
    // From 10 above the floor, looking down; world x to the right, y up.
    QuatFromAxisAngle(&camera->orientation, &klAxisX, -3.14159265f / 2);
    VectorSet(&camera->position, 0, 0, 10);
    look(60);
    camera->camera->lightsOn = 1;
    scene->shadows = 1;
  }
  void TearDown() override {
    g_userealshadows = 0;
    Render::TearDown();
  }
  void world(std::vector<mwSlot> floors, std::vector<mwBspNode> tree) {
    mwModel m = mwTreeWorld("m" + std::to_string(modelCount), tree, 100);
    m.slots = std::move(floors);
    show(m, 0);
  }
  // A unit cube of shadow mesh at (0, 0, 3), a point light at (0, 0, lightZ).
  void cube(float lightZ) {
    mwModel m = mwCube(0.5f);
    m.textures.clear();
    m.slots[0].texture = -1;
    m.slots[0].shadowMesh = 1;
    m.radius = 0.1f;
    caster = show(m, 0);
    VectorSet(&caster->position, 0, 0, 3);
    lamp = light(0, 0, lightZ, 10);
  }
  // The floor point under a pixel's centre.
  static float floorAt(int px) { return (px + 0.5f - 32) * 10 * std::tan(3.14159265f / 6) / 32; }
  // Black inside the square |x|, |y| < half, floor grey outside, a pixel's
  // margin left at the edge.
  void expectSquare(float half) {
    float margin = 0.25f;
    for (int py = 8; py < 56; py += 2)
      for (int px = 8; px < 56; px += 2) {
        float x = std::fabs(floorAt(px)), y = std::fabs(floorAt(py)), m = std::max(x, y);
        if (m < half - margin)
          expectPixel(px, py, 0, 0, 0);
        else if (m > half + margin)
          expectPixel(px, py, 128, 128, 128);
      }
  }
};

TEST_F(Shadow, TheSilhouetteProjectedFromTheLight) {
  world({floorSlot("floor", -5, 5, 0)}, {plane(0, 0, 1, 0)});
  cube(6);
  for (int tnl : {0, 1}) {
    setHardwareTnL(tnl);
    frame();
    // The top corners at height 3.5 seen from 6: 2.4 times as far out.
    expectSquare(0.5f * 6 / 2.5f);
  }
  // The simple mode: a light 50 above the caster, the rays starting at its
  // base (height 3): the corners 53 / 49.5 as far out.
  g_userealshadows = 0;
  frame();
  expectSquare(0.5f * 53 / 49.5f);
  // Nothing from a light inside the mesh: its rays leave upwards.
  g_userealshadows = 1;
  VectorSet(&lamp->position, 0, 0, 3.2f);
  frame();
  expectSquare(0);
}

TEST_F(Shadow, AcrossAStepOnlyTheAnchorPlaneDraws) {
  // Floors at height 0 for x < 0 and 1 for x > 0 (parallel planes).
  world({floorSlot("low", -5, 0, 0), floorSlot("high", 0, 5, 1)},
        {plane(1, 0, 0, 0, 2, 1), plane(0, 0, 1, -1), plane(0, 0, 1, 0)});
  cube(6);
  frame();
  // The anchor: the first edge between a lit face (the top) and an unlit one.
  const klHull* hull = klGobGMGetModel(caster)->slotHulls[0];
  ASSERT_NE(hull, nullptr);
  float anchorX = 0;
  for (int i = 0; i < hull->edgeCount; i++) {
    const klHullEdge& e = hull->edges[i];
    if ((hull->normals[e.normal[0]].z > 0.5f) != (hull->normals[e.normal[1]].z > 0.5f)) {
      anchorX = hull->vertices[e.vertex[0]].x;
      break;
    }
  }
  ASSERT_NE(anchorX, 0);
  // No black on the other floor; a triangle on the anchor's floor holds the
  // anchor and two points that also reach the other side, so its own floor
  // shows no shadow either with a square silhouette.
  for (int py = 20; py < 44; py++)
    for (int px = 4; px < 60; px++) {
      if ((floorAt(px) > 0.2f) != (anchorX > 0) || std::fabs(floorAt(px)) < 0.2f) continue;
      Rgba p = readPixel(px, py);
      EXPECT_GT(p.r, 60) << px << "," << py;
    }
}

TEST_F(Shadow, OnlyPointLightsCast) {
  world({floorSlot("floor", -5, 5, 0)}, {plane(0, 0, 1, 0)});
  cube(6);
  lamp->light->castsShadows = 0;   // the renderer casts from none
  frame();
  expectPixel(32, 32, 128, 128, 128);
  // Called as the renderer calls it, with a directional light.
  lamp->light->type = KL_LIGHT_DIRECTIONAL;
  scene->renderCamera = camera;
  klXformPush(nullptr);
  klXformLoadIdentity();
  klXformPlace(&caster->position, &caster->orientation);
  klPolyTakePlacement();
  klPolySetModelMatrix(klPolyGetModelMatrix(), scene);
  klLightToModel(caster, lamp);
  klPolyDrawShadow(scene, caster, klGobGMGetModel(caster), 0, lamp);
  expectPixel(32, 32, 128, 128, 128);
  // A point light casts black and opaque whatever state the drawing before
  // left: lighting, additive blending and no depth test here.
  lamp->light->type = KL_LIGHT_POINT;
  klLightToModel(caster, lamp);
  glEnable(GL_LIGHTING);
  ztSetBlendMode(ZT_BLEND_ADDITIVE);
  glDisable(GL_DEPTH_TEST);
  klPolyDrawShadow(scene, caster, klGobGMGetModel(caster), 0, lamp);
  klXformPop();
  scene->renderCamera = nullptr;
  expectPixel(32, 32, 0, 0, 0);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));   // given back
  glDisable(GL_LIGHTING);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

// --- slope views

namespace {

std::vector<float> lineWidths;
std::remove_reference_t<decltype(glLineWidth)> realLineWidth;
void recLineWidth(GLfloat w) {
  lineWidths.push_back(w);
  realLineWidth(w);
}

int shade(int k) { return (int)lroundf(((float)(k % 20) * 0.025f + 0.25f) * 255); }

}  // namespace

TEST_F(Render, SlopeColoursByRunningCount) {
  // A wall-facing square (left) and a floor-facing one (right), two
  // triangles each: k = 0, 1 on the left and 2, 3 on the right; the lower
  // left triangle of each square comes first.
  mwModel m = modelOf({squareSlot("wall", -3, 0, 0, 2.5f, 1, 1, 1), squareSlot("floor", 3, 0, 0, 2.5f, 1, 1, 1)}, 6);
  m.slots[1].strips[0] = square(3, 0, 0, 2.5f, {0, 0, 1});
  KLGOB* gob = show(m);
  ztClearScreen();
  glEnable(GL_BLEND);
  scene->renderCamera = camera;
  klPolyDrawSlopes(scene, gob);
  scene->renderCamera = nullptr;
  GLboolean blend = 1;
  glGetBooleanv(GL_BLEND, &blend);
  EXPECT_FALSE(blend);
  Pixel wallLow = shownAt(-4.5f, 10, -1.5f), wallHigh = shownAt(-1.5f, 10, 1.5f);
  Pixel floorLow = shownAt(1.5f, 10, -1.5f), floorHigh = shownAt(4.5f, 10, 1.5f);
  expectPixel(wallLow.x, wallLow.y, 0, shade(0), shade(0), 1);
  expectPixel(wallHigh.x, wallHigh.y, 0, shade(1), shade(1), 1);
  expectPixel(floorLow.x, floorLow.y, shade(2), 0, 0, 1);
  expectPixel(floorHigh.x, floorHigh.y, shade(3), 0, 0, 1);
}

TEST_F(Render, CollisionSlopesAndTheirBoxes) {
  // A world model whose collision mesh holds a wall (facing the camera)
  // above a floor-like triangle tilted towards it.
  mwModel m;
  m.world = true;
  m.radius = 1000;
  m.boxMin = m.collMin = {-4, 7, -4};
  m.boxMax = m.collMax = {4, 15, 7};
  mwSlot s;
  s.name = "mesh";
  s.collGroup = 0;
  m.slots.push_back(s);
  m.collVertices = {{-3, 10, 0}, {3, 10, 0}, {-3, 10, 6}, {-3, 8, -3}, {3, 8, -3}, {0, 14, -2}};
  m.collGroups.push_back({{0, 1, 2, 3, 4, 5}, {-3, 8, -3}, {3, 14, 6}});
  show(m, 0);
  scene->meshView = 1;
  scene->boundingBoxes = 1;
  lineWidths.clear();
  realLineWidth = glLineWidth;
  glLineWidth = recLineWidth;
  frame();
  glLineWidth = realLineWidth;
  EXPECT_EQ(lineWidths, (std::vector<float>{3, 1}));
  expectPixel(22, 40, 0, shade(0), shade(0), 1);
  expectPixel(32, 14, shade(1), 0, 0, 1);
  scene->meshView = 0;
  scene->boundingBoxes = 0;
}

// --- screen overlays

class Overlay : public Render {
 protected:
  klMatrix projection = {}, modelView = {};
  void SetUp() override {
    Render::SetUp();
    // Any placement in the model-view: the overlays must not use it.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.5f, 0.25f, -3);
    glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView.m);
    ztSetClearColor(0.2f, 0.2f, 0.2f);
    ztClearScreen();
  }
  void TearDown() override {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Render::TearDown();
  }
  // After every routine: both matrices as they were, the model-view the
  // matrix mode, no error.
  void expectStateKept() {
    klMatrix p, mv;
    glGetFloatv(GL_PROJECTION_MATRIX, p.m);
    glGetFloatv(GL_MODELVIEW_MATRIX, mv.m);
    for (int i = 0; i < 16; i++) {
      EXPECT_EQ(p.m[i], projection.m[i]) << i;
      EXPECT_EQ(mv.m[i], modelView.m[i]) << i;
    }
    GLint mode = 0, depth = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(glErrors(), "");
  }
  ztResourceRecord* loaded(const char* name, std::vector<uint8_t> colour, uint32_t blend = 0, int w = 2, int h = 2) {
    twHeader t;
    t.width = (uint32_t)w;
    t.height = (uint32_t)h;
    t.components = (uint32_t)colour.size() / (uint32_t)(w * h) ? (uint32_t)colour.size() / (uint32_t)(w * h) : 3;
    t.blend = blend;
    EXPECT_TRUE(twWrite(std::string("data/") + name + ".tex", twPlain(t, colour)));
    ztResourceRecord* r = klTextureFind(name);
    EXPECT_NE(r, nullptr);
    EXPECT_NE(ztGetResource(r), nullptr);
    return r;
  }
};

TEST_F(Overlay, FadeQuads) {
  loaded("hit1a", {100, 50, 25, 100, 50, 25, 100, 50, 25, 100, 50, 25});
  const struct {
    float r, g, b, a;
    int type, flag;
    int er, eg, eb;
  } cases[] = {
      {1, 0.5f, 0.25f, 1, 0, 0, 255, 128, 64},    // opaque, flat
      {1, 1, 1, 1, -2, 1, 151, 101, 76},          // "hit1a" added to the grey
      {1, 1, 1, 0, 0, 1, 0, 0, 0},                // premultiplied: black
      {1, 0, 0, 0.5f, 1, 0, 89, 26, 26},          // premultiplied, then blended by alpha
  };
  for (const auto& c : cases) {
    ztClearScreen();
    klDrawFadeQuad(c.r, c.g, c.b, c.a, c.type, c.flag);
    expectPixel(32, 32, c.er, c.eg, c.eb);
    expectPixel(0, 63, c.er, c.eg, c.eb);
    expectStateKept();
  }
}

TEST_F(Overlay, Rectangles) {
  klDrawRect(-1, -1, 1, 2, 1, 0, 0);        // the left half, opaque
  klDrawRect(0, -1, 1, 1, 0, 0, 1, 0.5f);   // the lower right quarter, half
  expectStateKept();
  expectPixel(16, 32, 255, 0, 0);
  expectPixel(48, 16, 26, 26, 153);
  expectPixel(48, 48, 51, 51, 51);
}

TEST_F(Overlay, LoadingScreen) {
  ztResourceRecord* back = loaded("back", {200, 100, 50, 200, 100, 50, 200, 100, 50, 200, 100, 50});
  // The bar: fill (green) in the lower row, frame (blue) in the upper.
  ztResourceRecord* bar = loaded("bar", {0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255});
  klDrawLoadingScreen(back, bar, 0.5f, -1);
  expectStateKept();
  expectPixel(32, 40, 100, 50, 25);
  expectPixel(8, 10, 100, 50, 25);   // no bar
  // The bar at x 0.05 to 0.35 of the screen, 0.05 to 0.25 up from the
  // bottom; the fill to 0.2 at half progress.
  ztClearScreen();
  klDrawLoadingScreen(back, bar, 0.5f, 0.5f);
  expectStateKept();
  expectPixel(32, 40, 100, 50, 25);
  expectPixel(8, 10, 0, 128, 0);
  expectPixel(18, 10, 0, 0, 128);
  expectPixel(26, 10, 100, 50, 25);
}

TEST_F(Overlay, Bars) {
  ztResourceRecord* white = loaded("white", std::vector<uint8_t>(12, 255));
  // The body at 0.05 to 0.05 + 0.9 x value across, rows 57 to 60.
  const struct {
    float value, maximum;
    int r, g, b;
    size_t quads;
  } cases[] = {
      {0, 0.5f, 255, 0, 51, 4},       // empty: red, the back layer only, no front cap
      {0.25f, 0.5f, 255, 255, 51, 5},   // half: yellow
      {0.5f, 0.5f, 0, 255, 51, 5},      // full: green
  };
  for (const auto& c : cases) {
    ztClearScreen();
    Calls calls = record([&] { klDrawBar(white, c.value, c.maximum, 1); });
    expectStateKept();
    expectPixel(6, 59, c.r, c.g, c.b);
    EXPECT_EQ((size_t)std::count(calls.begin(), calls.end(), "["), c.quads) << c.value;
  }
  // The front layer (0.11) lies in front of the back one (0.1): depth
  // -0.99 - 0.0011, 0.0011 nearer than a whole layer 0 would be.
  glEnable(GL_DEPTH_TEST);
  ztClearScreen();
  klDrawBar(white, 0.5f, 0.5f, 1);
  float depth = 1;
  glReadPixels(6, 59, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_NEAR(depth, (1 - 0.99f - 0.0011f) / 2, 1e-5f);
  // No maximum: an empty bar in a finite colour.
  for (float maximum : {0.0f, -1.0f}) {
    ztClearScreen();
    klDrawBar(white, 0.3f, maximum, 1);
    expectStateKept();
    expectPixel(6, 59, 51, 51, 51);
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    for (float f : colour) EXPECT_TRUE(std::isfinite(f));
  }
}
