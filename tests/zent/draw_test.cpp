// The shared drawing state and the 2-D helpers on a real OpenGL context:
// blend modes, the cached culling and fog switches, screen and cell quads,
// letterbox bars, the snapped viewport, clears and screenshots, each read
// back from the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "gls/glsgl.h"
#include "glwindow.h"
#include "testgame.h"
#include "zent/zt2d.h"
#include "zent/ztfog.h"
#include "zent/ztmain.h"
#include "zent/ztshot.h"
#include "zent/ztstate.h"
#include "zent/zttexture.h"
#include "zent/ztvideo.h"

namespace fs = std::filesystem;

namespace {

constexpr int W = 80, H = 60;

void expectPixel(int x, int y, int r, int g, int b, int tolerance = 2) {
  Rgba p = readPixel(x, y);
  EXPECT_NEAR(p.r, r, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(p.g, g, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(p.b, b, tolerance) << "at " << x << "," << y;
}

class Draw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    enterScratchDir("draw");
    openGLWindow(W, H, 0, 0);
  }
  static void TearDownTestSuite() { leaveScratchDir(); }
  void SetUp() override {
    ztFogReset();
    glDisable(GL_FOG);
    ztSetBlendMode(ZT_BLEND_OPAQUE);
    ztDisableTexturing();
    ztSetClearColor(0, 0, 0);
    ztClearScreen();
    glErrors();
  }
  void TearDown() override { EXPECT_EQ(glErrors(), ""); }

  // An untextured screen quad of one colour in 2-D mode.
  static void quad(float x, float y, float w, float h, float r, float g, float b, float a, int layer = 0) {
    ztBegin2D();
    ztDisableTexturing();
    ztSetColor(r, g, b, a);
    ztDrawScreenQuad(x, y, w, h, 0, 0, 1, 1, layer, 0);
    ztEnd2D();
  }
};

}  // namespace

TEST_F(Draw, BlendModesSetTheirState) {
  const struct {
    int mode;
    bool blend;
    GLint src, dst;
    bool depthWrites, alphaTest;
  } cases[] = {
      {1, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false, false},
      {2, true, GL_SRC_ALPHA, GL_ONE, false, false},
      {3, false, -1, -1, true, true},
      {0, false, -1, -1, true, false},
  };
  for (const auto& c : cases) {
    ztSetBlendMode(c.mode);
    EXPECT_EQ((bool)glIsEnabled(GL_BLEND), c.blend) << c.mode;
    GLint v = 0;
    if (c.blend) {
      glGetIntegerv(GL_BLEND_SRC, &v);
      EXPECT_EQ(v, c.src) << c.mode;
      glGetIntegerv(GL_BLEND_DST, &v);
      EXPECT_EQ(v, c.dst) << c.mode;
    }
    GLboolean mask = 0;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ((bool)mask, c.depthWrites) << c.mode;
    EXPECT_EQ((bool)glIsEnabled(GL_ALPHA_TEST), c.alphaTest) << c.mode;
    if (c.alphaTest) {
      GLfloat ref = 0;
      glGetFloatv(GL_ALPHA_TEST_REF, &ref);
      EXPECT_FLOAT_EQ(ref, 0.5f);
    }
  }
  ztSetBlendMode(ZT_BLEND_ALPHA);
  ztSetBlendMode(4);   // not a mode: nothing changes
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(Draw, BlendedQuadsOverOpaqueOnes) {
  quad(0, 1, 1, 1, 0, 0, 1, 1);   // blue over the whole screen
  ztSetBlendMode(ZT_BLEND_ALPHA);
  quad(0, 1, 0.5f, 1, 1, 0, 0, 0.5f, 1);
  ztSetBlendMode(ZT_BLEND_ADDITIVE);
  quad(0.5f, 1, 0.5f, 1, 0, 1, 0, 0.5f, 1);
  ztSetBlendMode(ZT_BLEND_OPAQUE);
  expectPixel(20, 30, 128, 0, 128, 3);
  expectPixel(60, 30, 0, 128, 255, 3);
}

TEST_F(Draw, AlphaTestedQuadsDropTheirClearTexels) {
  quad(0, 1, 1, 1, 0, 0, 1, 1);
  ztSetBlendMode(ZT_BLEND_ALPHA_TEST);
  quad(0, 1, 0.5f, 1, 1, 0, 0, 0.4f, 1);
  quad(0.5f, 1, 0.5f, 1, 1, 0, 0, 0.6f, 1);
  ztSetBlendMode(ZT_BLEND_OPAQUE);
  expectPixel(20, 30, 0, 0, 255);
  expectPixel(60, 30, 255, 0, 0);
}

TEST_F(Draw, CullingCacheStartsInStepWithOpenGL) {
  // The video start state turned culling on: the first disable must reach
  // OpenGL.
  openGLWindow(W, H, 0, 0);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  ztCullDisable();
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  glEnable(GL_CULL_FACE);   // behind the cache's back
  ztCullDisable();          // cached: no call
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  ztCullEnable();
  ztCullDisable();
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  ztCullEnable();
}

TEST_F(Draw, ScreenQuadsArePlacedFromTheTop) {
  // Lower-left corner at a quarter across and half way down, a quarter of
  // the screen high: rows 15 to 29 from the top.
  quad(0.25f, 0.5f, 0.5f, 0.25f, 1, 1, 1, 1);
  expectPixel(40, H - 1 - 20, 255, 255, 255);
  expectPixel(40, H - 1 - 40, 0, 0, 0);
  expectPixel(40, H - 1 - 10, 0, 0, 0);
  expectPixel(10, H - 1 - 20, 0, 0, 0);
  expectPixel(70, H - 1 - 20, 0, 0, 0);
}

// Layer 1 lies on the near plane and layer -1 on the far one; layers
// beyond fall outside the clip volume.
TEST_F(Draw, LayersOrderQuadsByDepth) {
  quad(0, 1, 1, 1, 1, 0, 0, 1, 1);    // in front
  quad(0, 1, 1, 1, 0, 1, 0, 1, 0);    // behind it: hidden
  quad(0, 1, 1, 1, 0, 0, 1, 1, -1);   // at the back
  expectPixel(40, 30, 255, 0, 0);
  ztClearScreen();
  quad(0, 1, 1, 1, 0, 0, 1, 1, -1);
  quad(0, 1, 1, 1, 0, 1, 0, 1, 0);
  expectPixel(40, 30, 0, 255, 0);
}

namespace {

// A 2 x 2 texture: first row red, green; second row blue, white.
uint32_t checkerTexture(void) {
  const uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ztTexHeader h = {2001, 21, 2, 2, 3, 0, 0, 1, 0, 0, 0};
  return ztUploadTexture("checker", &h, pixels, sizeof pixels);
}

}  // namespace

TEST_F(Draw, QuadTextureCoordinatesAndFlip) {
  uint32_t name = checkerTexture();
  ztBegin2D();
  ztSetColor(1, 1, 1, 1);
  ztDrawScreenQuad(0, 1, 0.5f, 1, 0, 0, 1, 1, 0, 0);
  ztDrawScreenQuad(0.5f, 1, 0.5f, 1, 0, 0, 1, 1, 0, 1);
  ztEnd2D();
  // Unflipped: the texture's first row at the top.
  expectPixel(5, H - 5, 255, 0, 0);
  expectPixel(35, H - 5, 0, 255, 0);
  expectPixel(5, 5, 0, 0, 255);
  expectPixel(35, 5, 255, 255, 255);
  // Flipped: lower-left (s1, t0), lower-right (s1, t1), upper-right (s0, t1).
  expectPixel(45, 5, 0, 255, 0);
  expectPixel(75, 5, 255, 255, 255);
  expectPixel(75, H - 5, 0, 0, 255);
  expectPixel(45, H - 5, 255, 0, 0);
  ztDeleteTexture(name);
}

TEST_F(Draw, CellQuadsHangFromTheirUpperCorner) {
  uint32_t name = checkerTexture();
  ztBegin2D();
  ztSetColor(1, 1, 1, 1);
  // Upper-left corner at clip (-0.5, 0.5): the cell is the texture's left
  // column, t falling from 1 at the top: the second row above the first.
  ztDrawCellQuad(0, 1, 0.25f, 0.75f, 0.25f, 0.5f, 0.5f, 1, 0);
  ztEnd2D();
  expectPixel(25, 40, 0, 0, 255);
  expectPixel(25, 20, 255, 0, 0);
  expectPixel(25, 50, 0, 0, 0);
  expectPixel(45, 30, 0, 0, 0);
  ztDeleteTexture(name);
}

TEST_F(Draw, FogTintsFoggedTexturesOnly) {
  ztFogStartEnd(0, 1);
  ztFogColor(0, 0, 1, 1);
  ztFogEnable();
  ztFogState s;
  ztFogGetState(&s);
  EXPECT_EQ(s.enabled, 1);
  EXPECT_EQ(s.end, 1);
  EXPECT_EQ(s.b, 1);
  // The fog colour is also the clear colour.
  ztClearScreen();
  expectPixel(40, 30, 0, 0, 255);
  const uint8_t white[] = {255, 255, 255};
  ztTexHeader h = {2001, 21, 1, 1, 3, 0, 0, 0, 0, 0, 0};
  uint32_t fogged = ztUploadTexture("fogged", &h, white, 3);
  ztTexHeader clearH = h;
  // A 2-D quad at depth 0.99 lies almost at the fog's end.
  ztBegin2D();
  ztSetColor(1, 1, 1, 1);
  ztBindTexture(&h, fogged);
  ztDrawScreenQuad(0, 1, 0.5f, 1, 0, 0, 1, 1, 0, 0);
  clearH.flags = 0;
  ztBindTexture(&clearH, fogged);
  ztDrawScreenQuad(0.5f, 1, 0.5f, 1, 0, 0, 1, 1, 0, 0);
  ztEnd2D();
  expectPixel(20, 30, 3, 3, 255, 3);
  expectPixel(60, 30, 255, 255, 255);
  ztFogDisable();
  ztDeleteTexture(fogged);
}

TEST_F(Draw, FogIsAppliedAgainAfterAModeChange) {
  ztFogStartEnd(2, 9);
  ztFogColor(0.25f, 0.5f, 0.75f, 1);
  ztFogEnable();
  openGLWindow(W, H, 0, 0);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  GLfloat v[4];
  glGetFloatv(GL_FOG_START, v);
  EXPECT_FLOAT_EQ(v[0], 2);
  glGetFloatv(GL_FOG_END, v);
  EXPECT_FLOAT_EQ(v[0], 9);
  glGetFloatv(GL_FOG_COLOR, v);
  EXPECT_FLOAT_EQ(v[1], 0.5f);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, v);
  EXPECT_FLOAT_EQ(v[2], 0.75f);
  ztFogDisable();
  openGLWindow(W, H, 0, 0);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(Draw, LetterboxBarsAndTheirLatch) {
  quad(0, 1, 1, 1, 1, 1, 1, 1, -1);
  ztDoWideScreen(1.0f, 0);   // bars of a fifth of the height
  expectPixel(40, 5, 0, 0, 0);
  expectPixel(40, 54, 0, 0, 0);
  expectPixel(40, 13, 255, 255, 255);
  expectPixel(40, 46, 255, 255, 255);
  const struct {
    int mode;
    bool draws;
  } latch[] = {{1, true}, {0, false}, {-1, false}, {3, true}, {2, true}, {0, true}};
  for (const auto& c : latch) {
    ztClearScreen();
    quad(0, 1, 1, 1, 1, 1, 1, 1, -1);
    ztDoWideScreen(0.5f, c.mode);
    expectPixel(40, 2, c.draws ? 0 : 255, c.draws ? 0 : 255, c.draws ? 0 : 255);
    expectPixel(40, 8, 255, 255, 255);
  }
  ztWideScreenReset();
}

TEST_F(Draw, ViewportsSnapToTwentiethsAndFifteenths) {
  const struct {
    float x, y, w, h;
    GLint vx, vy, vw, vh;
  } cases[] = {
      {0.33f, 0.1f, 0.5f, 0.5f, 24, 4, 40, 28},
      {0, 0, 1, 1, 0, 0, 80, 60},
      {0.5f, 0.5f, 0.5f, 0.5f, 40, 28, 40, 28},
  };
  for (const auto& c : cases) {
    ztSetViewport(c.x, c.y, c.w, c.h);
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[0], c.vx);
    EXPECT_EQ(v[1], c.vy);
    EXPECT_EQ(v[2], c.vw);
    EXPECT_EQ(v[3], c.vh);
  }
  EXPECT_NEAR(ztGetLastViewport().x, 0.5f, 1e-6);
  // The letterbox viewport draws its bars first.
  quad(0, 1, 1, 1, 1, 1, 1, 1, -1);
  ztWideScreenReset();
  ztSetViewport(0, 0.2f, 1, 0.6f);
  GLint v[4];
  glGetIntegerv(GL_VIEWPORT, v);
  EXPECT_EQ(v[1], 12);
  EXPECT_EQ(v[3], 36);
  expectPixel(40, 5, 0, 0, 0);
  expectPixel(40, 30, 255, 255, 255);
}

TEST_F(Draw, ClearsAndTheDepthOnlyFlag) {
  ztSetClearColor(1, 0, 0);
  ztSetBlendMode(ZT_BLEND_ALPHA);   // depth writes off: a clear turns them on
  ztClearDepth();
  EXPECT_EQ(ztDepthOnlyCleared(), 1);
  expectPixel(40, 30, 0, 0, 0);
  ztClearScreen();
  EXPECT_EQ(ztDepthOnlyCleared(), 0);
  expectPixel(40, 30, 255, 0, 0);
  GLboolean mask = 0;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_TRUE(mask);
  ztSetFrustum(-1, 1, -1, 1, 1, 10);
  GLfloat m[16];
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  EXPECT_FLOAT_EQ(m[11], -1);
  ztSetOrtho(-2, 2, -1, 1, 1, 10);
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  EXPECT_FLOAT_EQ(m[0], 0.5f);
  EXPECT_FLOAT_EQ(m[15], 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

TEST_F(Draw, TwoDModeRestoresTheProjection) {
  ztSetFrustum(-1, 1, -1, 1, 1, 10);
  for (int i = 0; i < 40; i++) {   // more than a matrix stack holds
    ztBegin2D();
    ztEnd2D();
  }
  GLfloat m[16];
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  EXPECT_FLOAT_EQ(m[11], -1);
  EXPECT_EQ(glErrors(), "");
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

namespace {

std::vector<uint8_t> slurp(const char* name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

}  // namespace

TEST_F(Draw, AScreenshotThatCannotBeWrittenIsSaid) {
  ztScreenShotReset();
  fs::remove_all("screen0000.tga");
  fs::create_directory("screen0000.tga");   // no file can take its place
  resetTestGame();
  testing::internal::CaptureStderr();
  ztScreenShot();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "DREL: Cannot write the screenshot screen0000.tga\n");
  EXPECT_EQ(testGame.printed, std::vector<std::string>{"Cannot write the screenshot screen0000.tga"});
  EXPECT_TRUE(fs::is_directory("screen0000.tga"));
  fs::remove_all("screen0000.tga");
}

TEST_F(Draw, ScreenshotsRoundTripAndNumberOn) {
  // An odd width, so that rows of packed RGB are not 4-byte multiples.
  openGLWindow(63, 30, 0, 0);
  ztScreenShotReset();
  for (const char* f : {"screen0000.tga", "screen0001.tga", "screen0002.tga"}) fs::remove(f);
  std::ofstream("screen0000.tga") << "taken before";
  ztSetClearColor(0, 0, 0);
  ztClearScreen();
  quad(0, 1, 0.5f, 0.5f, 1, 0.5f, 0, 1);
  quad(0.5f, 0.5f, 0.5f, 0.5f, 0, 0.25f, 1, 1);
  std::vector<uint8_t> frame(63 * 30 * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 63, 30, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
  ztScreenShot();
  ztScreenShot();
  std::vector<uint8_t> a = slurp("screen0001.tga"), b = slurp("screen0002.tga");
  ASSERT_EQ(a.size(), 18u + frame.size());
  EXPECT_EQ(a, b);
  EXPECT_EQ(slurp("screen0000.tga").size(), 12u);
  const uint8_t head[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 63, 0, 30, 0, 24, 0};
  EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 18), std::vector<uint8_t>(head, head + 18));
  for (size_t i = 0; i < frame.size(); i += 3) {
    ASSERT_EQ(a[18 + i], frame[i + 2]) << i;
    ASSERT_EQ(a[18 + i + 1], frame[i + 1]) << i;
    ASSERT_EQ(a[18 + i + 2], frame[i]) << i;
  }
  // The grab reads the same frame and clears it.
  std::vector<uint8_t> grab(63 * 30 * 3 + 1, 0xEE);
  ztGrabScreen(grab.data());
  EXPECT_EQ(std::vector<uint8_t>(grab.begin(), grab.end() - 1), frame);
  EXPECT_EQ(grab.back(), 0xEE);   // nothing past the frame
  expectPixel(10, 5, 0, 0, 0);
  openGLWindow(W, H, 0, 0);
}
