// Texture upload into a real OpenGL context: what reaches OpenGL for each
// kind of header, the size limit, mip chains, FXT1 payloads, the names and
// their memory estimate, and the checks of a payload against its size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gls/glsgl.h"
#include "glwindow.h"
#include "testgame.h"
#include "tools/texwrite.h"
#include "zent/ztfog.h"
#include "zent/ztmem.h"
#include "zent/zttexture.h"
#include "zent/ztvideo.h"

namespace {

// Uploads hand-built ".tex" files into a real OpenGL context and reads back what reached OpenGL:
// filters, wrap modes, level sizes, texels and the memory estimate. Each test uploads through
// upload() and then queries GL_TEXTURE_2D as currently bound, so the checks rely on the upload
// leaving its texture bound. The fixture resets slots, size limits, video settings and fog before
// every test, and empties name 0 so levelCount() reads zero when nothing was bound. The header is
// kept apart from the file because the upload rewrites it, and tests check what it left there.
struct Uploaded {
  uint32_t name;
  ztTexHeader header;
};

// The file's first 44 bytes are the header and the rest is the payload. The upload can rewrite the
// header copy it is given, so the copy is kept in the result. A refused payload yields the name
// ZT_TEXTURE_SLOTS.
Uploaded upload(const std::vector<uint8_t>& file) {
  Uploaded u;
  memcpy(&u.header, file.data(), sizeof u.header);
  u.name = ztUploadTexture("test", &u.header, file.data() + 44, file.size() - 44);
  return u;
}

int levelInt(int level, GLenum what) {
  // Starting at -1 makes a query that writes nothing show up as -1 rather than as a stale value.
  GLint v = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
  return v;
}

int param(GLenum what) {
  GLint v = -1;
  glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
  return v;
}

// The level's texels as R, G, B, A bytes.
std::vector<uint8_t> texels(int level) {
  int w = levelInt(level, GL_TEXTURE_WIDTH), h = levelInt(level, GL_TEXTURE_HEIGHT);
  std::vector<uint8_t> out((size_t)w * h * 4);
  // A pack alignment of 1 keeps the rows tight, so the read fills exactly the w * h * 4 bytes
  // allocated above.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

// Levels present: the first level with width 0 ends the chain.
int levelCount(void) {
  int n = 0;
  while (n < 16 && levelInt(n, GL_TEXTURE_WIDTH) > 0) n++;
  return n;
}

std::vector<uint8_t> ramp(size_t n) {
  std::vector<uint8_t> v(n);
  // Neighbouring bytes differ (3, 10, 17, ...), so a shifted or swapped component shows up as a
  // mismatch.
  for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(i * 7 + 3);
  return v;
}

class Textures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    enterScratchDir("texture");
    // One window serves the whole suite, so every texture and every bit of GL state outlives a
    // single test unless SetUp resets it.
    openGLWindow(64, 64, 2, 1, 0, 1.0f);
  }
  static void TearDownTestSuite() { leaveScratchDir(); }
  void SetUp() override {
    // Deleting every occupied slot lets each test's first upload get name 0, which
    // NamesAreTheLowestFreeSlots relies on.
    for (uint32_t i = 0; i < ZT_TEXTURE_SLOTS; i++)
      if (ztGetTextureBytes(i)) ztDeleteTexture(i);
    ztSetTextureLimits(1024, 0);
    editVideoSettings([](ztVideoSettings& v) {
      v.filterMode = 2;
      v.mipmap = 1;
      v.colourBits = 32;
    });
    ztFogReset();
    glDisable(GL_FOG);
    // Name 0 is OpenGL's default texture, which a delete does not empty.
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int level = 0; level < 12; level++)
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Draining errors here leaves TearDown's empty-error check to see only what the test itself
    // caused.
    glErrors();
  }
  void TearDown() override {
    // The hook captures a finished test's locals, so it must not outlive that test.
    testGame.onTexInfo = nullptr;
    EXPECT_EQ(glErrors(), "");
  }
};

}  // namespace

TEST_F(Textures, PlainUploadFollowsTheHeaderAndSettings) {
  const struct {
    uint32_t components, headerMip, clamp;
    int videoMip, filter;
    GLint mag, min, wrap;
    int levels, bytes;
  } cases[] = {
      {3, 1, 0, 1, 2, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, 4, 170},
      {4, 1, 1, 1, 1, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE, 4, 170},
      {4, 1, 0, 1, 0, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_REPEAT, 4, 170},
      {4, 1, 0, 1, 7, GL_LINEAR, GL_LINEAR, GL_REPEAT, 4, 170},
      {4, 1, 0, 0, 2, GL_LINEAR, GL_LINEAR, GL_REPEAT, 1, 128},
      {4, 0, 0, 1, 0, GL_NEAREST, GL_NEAREST, GL_REPEAT, 1, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "components " << c.components << " filter " << c.filter << " mip "
                                    << c.videoMip << c.headerMip);
    editVideoSettings([&](ztVideoSettings& v) {
      v.mipmap = c.videoMip;
      v.filterMode = c.filter;
    });
    twHeader h;
    h.width = 8;
    h.height = 4;
    h.components = c.components;
    h.mipmap = c.headerMip;
    h.clamp = c.clamp;
    h.blend = 2;
    std::vector<uint8_t> pixels = ramp(8 * 4 * c.components);
    Uploaded u = upload(twPlain(h, pixels));
    ASSERT_LT(u.name, (uint32_t)ZT_TEXTURE_SLOTS);
    EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), c.mag);
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), c.min);
    EXPECT_EQ(param(GL_TEXTURE_WRAP_S), c.wrap);
    EXPECT_EQ(param(GL_TEXTURE_WRAP_T), c.wrap);
    EXPECT_EQ(levelCount(), c.levels);
    // The internal format is read back as the component count, 3 or 4.
    EXPECT_EQ(levelInt(0, GL_TEXTURE_INTERNAL_FORMAT), (GLint)c.components);
    EXPECT_EQ(ztGetTextureBytes(u.name), c.bytes);
    // The header as the upload left it: GetTexInfo's defaults, fog on.
    EXPECT_EQ(u.header.flags, (uint32_t)ZT_TEXFLAG_FOG);
    EXPECT_EQ(u.header.blendMode, 2u);
    std::vector<uint8_t> got = texels(0);
    // Only the file's own components are compared, so alpha is not checked for 3-component rows.
    for (int i = 0; i < 32; i++)
      for (uint32_t k = 0; k < c.components; k++)
        ASSERT_EQ(got[4 * (size_t)i + k], pixels[(size_t)i * c.components + k]) << "texel " << i;
  }
}

TEST_F(Textures, TheScriptsOptionsOverrideTheHeader) {
  twHeader h;
  h.width = 8;
  h.height = 4;
  h.components = 4;
  h.mipmap = 1;
  h.blend = 2;
  std::vector<uint8_t> pixels = ramp(8 * 4 * 4);
  // Halve once at the current maximum size. The hook's noReduce keeps the width at 8, while the
  // second upload without a hook is halved to 4.
  ztSetTextureLimits(ztGetTextureMaxSize(), 1);
  // The game is asked with the file's own options and fog on; it answers
  // no mipmaps, clamped, not reduced, blend 3 and no fog.
  std::string askedFor;
  ztTexOptions asked = {};
  testGame.onTexInfo = [&](const char* name, ztTexOptions* o) {
    askedFor = name;
    asked = *o;
    *o = {0, 1, 1, 3, 0};
  };
  Uploaded u = upload(twPlain(h, pixels));
  EXPECT_EQ(askedFor, "test");
  EXPECT_EQ(asked.mipmap, 1u);
  EXPECT_EQ(asked.clamp, 0u);
  EXPECT_EQ(asked.noReduce, 0u);
  EXPECT_EQ(asked.blendMode, 2u);
  EXPECT_EQ(asked.fog, 1);
  EXPECT_EQ(levelCount(), 1);
  EXPECT_EQ(levelInt(0, GL_TEXTURE_WIDTH), 8);
  EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(u.header.blendMode, 3u);
  EXPECT_EQ(u.header.flags, 0u);
  ztDeleteTexture(u.name);
  // No answer keeps the file's options, fog on.
  testGame.onTexInfo = nullptr;
  u = upload(twPlain(h, pixels));
  EXPECT_GT(levelCount(), 1);
  EXPECT_EQ(levelInt(0, GL_TEXTURE_WIDTH), 4);
  EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(u.header.blendMode, 2u);
  EXPECT_EQ(u.header.flags, (uint32_t)ZT_TEXFLAG_FOG);
  ztDeleteTexture(u.name);
}

TEST_F(Textures, MipChainsOfThinTexturesAreComplete) {
  twHeader h;
  h.width = 1;
  h.height = 256;
  h.components = 3;
  h.mipmap = 1;
  Uploaded u = upload(twSolid(h, {255, 0, 0}));
  // Heights from 256 down to 1 make 9 levels, and the width stays 1 throughout.
  EXPECT_EQ(levelCount(), 9);
  EXPECT_EQ(levelInt(8, GL_TEXTURE_WIDTH), 1);
  EXPECT_EQ(levelInt(8, GL_TEXTURE_HEIGHT), 1);
  // Drawn much smaller than its size, the texture samples its small levels:
  // an incomplete chain would draw without the texture.
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  // The quad is drawn in white, so a texture that failed to sample would show white, not red.
  // Pixel 32,32 lies inside the quad, which spans 16 to 48.
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(-0.5f, -0.5f);
  glTexCoord2f(1, 0), glVertex2f(0.5f, -0.5f);
  glTexCoord2f(1, 1), glVertex2f(0.5f, 0.5f);
  glTexCoord2f(0, 1), glVertex2f(-0.5f, 0.5f);
  glEnd();
  // This restores the depth test that the drawing turned off, because the window's state carries
  // into later tests.
  glEnable(GL_DEPTH_TEST);
  Rgba p = readPixel(32, 32);
  EXPECT_EQ(p.r, 255);
  EXPECT_EQ(p.g, 0);
  EXPECT_EQ(p.b, 0);
  ztDeleteTexture(u.name);
}

TEST_F(Textures, LargeTexturesAreReducedToTheLimit) {
  const struct {
    uint32_t w, h;
    int max, halve, noReduce;
    int outW, outH;
  } cases[] = {
      {256, 256, 256, 1, 0, 128, 128}, {256, 256, 256, 1, 1, 256, 256}, {512, 512, 256, 1, 0, 128, 128},
      {512, 512, 256, 1, 1, 256, 256}, {2048, 8, 1024, 0, 0, 1024, 4},  {1, 2048, 1024, 0, 0, 1, 1024},
      {64, 64, 1024, 0, 1, 64, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " limit " << c.max << " halve " << c.halve
                                    << " no-reduce " << c.noReduce);
    ztSetTextureLimits(c.max, c.halve);
    twHeader h;
    h.width = c.w;
    h.height = c.h;
    h.components = 3;
    h.noReduce = (uint32_t)c.noReduce;
    Uploaded u = upload(twSolid(h, {10, 20, 30}));
    EXPECT_EQ(levelInt(0, GL_TEXTURE_WIDTH), c.outW);
    EXPECT_EQ(levelInt(0, GL_TEXTURE_HEIGHT), c.outH);
    EXPECT_EQ(ztGetTextureBytes(u.name), c.outW * c.outH * 4);
    std::vector<uint8_t> t = texels(0);
    // The first and third bytes show that the solid colour survives every reduction.
    EXPECT_EQ(t[0], 10);
    EXPECT_EQ(t[2], 30);
    ztDeleteTexture(u.name);
  }
}

TEST(BoxReduce, AveragesTheCoveredTexels) {
  const struct {
    int w, h;
    std::vector<uint8_t> in;
    int outW, outH;
    std::vector<uint8_t> out;
  } cases[] = {
      {2, 2, {0, 10, 20, 31}, 1, 1, {15}},
      {1, 4, {8, 12, 100, 101}, 1, 2, {10, 100}},
      {4, 1, {8, 12, 100, 101}, 2, 1, {10, 100}},
      {3, 3, {4, 4, 99, 8, 8, 99, 99, 99, 99}, 1, 1, {6}},
      {1, 1, {77}, 1, 1, {77}},
  };
  for (const auto& c : cases) {
    auto* p = (uint8_t*)ZT_ALLOC(c.in.size(), 0);
    memcpy(p, c.in.data(), c.in.size());
    int w = c.w, h = c.h;
    // The returned pointer replaces p, and that returned buffer is the one freed.
    p = ztBoxReduce(p, &w, &h, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, c.outW);
    EXPECT_EQ(h, c.outH);
    EXPECT_EQ(std::vector<uint8_t>(p, p + c.out.size()), c.out) << c.w << "x" << c.h;
    ZT_FREE(p);
  }
  // Components are averaged apart.
  auto* p = (uint8_t*)ZT_ALLOC(8, 0);
  const uint8_t two[8] = {0, 200, 4, 100, 8, 0, 12, 100};
  memcpy(p, two, 8);
  int w = 2, h = 2;
  p = ztBoxReduce(p, &w, &h, 2);
  // Component 0 averages 0, 4, 8 and 12 to 6. Component 1 averages 200, 100, 0 and 100 to 100.
  EXPECT_EQ(p[0], 6);
  EXPECT_EQ(p[1], 100);
  ZT_FREE(p);
}

namespace {

// Each level a colour of its own: blue, green, then raw red and white.
std::vector<uint8_t> fxt1File(uint32_t components) {
  twHeader h;
  h.width = 16;
  h.height = 8;
  h.components = components;
  h.mipmap = 1;
  std::vector<std::vector<uint8_t>> levels;
  std::vector<uint8_t> blue = twFxt1SolidBlock(31, 0, 0), green = twFxt1SolidBlock(0, 31, 0);
  std::vector<uint8_t> l0;
  // Four solid blocks make up the 16x8 level, and the 8x4 level is one block. The 4x2 and 2x1
  // levels are raw texels whose readback puts the third byte in red and the fourth in alpha.
  for (int i = 0; i < 4; i++) l0.insert(l0.end(), blue.begin(), blue.end());
  levels.push_back(l0);
  levels.push_back(green);
  std::vector<uint8_t> red, white;
  for (int i = 0; i < 8; i++) red.insert(red.end(), {0, 0, 255, 128});
  for (int i = 0; i < 2; i++) white.insert(white.end(), {255, 255, 255, 255});
  levels.push_back(red);
  levels.push_back(white);
  return twFxt1(h, 16, 8, levels);
}

void expectTexel(int level, int r, int g, int b, int a) {
  std::vector<uint8_t> t = texels(level);
  ASSERT_GE(t.size(), 4u);
  EXPECT_EQ(t[0], r) << "level " << level;
  EXPECT_EQ(t[1], g) << "level " << level;
  EXPECT_EQ(t[2], b) << "level " << level;
  EXPECT_EQ(t[3], a) << "level " << level;
}

}  // namespace

TEST_F(Textures, Fxt1PayloadsUploadTheirLevels) {
  Uploaded u = upload(fxt1File(4));
  EXPECT_EQ(u.header.flags, (uint32_t)ZT_TEXFLAG_FOG);   // the FXT1 bit is gone
  EXPECT_EQ(levelInt(0, GL_TEXTURE_WIDTH), 16);
  EXPECT_EQ(levelInt(0, GL_TEXTURE_HEIGHT), 8);
  // The payload holds 16x8, 8x4, 4x2 and 2x1. The upload adds the 1x1 level itself, which reads
  // back white like the level above it.
  EXPECT_EQ(levelCount(), 5);   // 16x8 to 2x1 from the payload, then 1x1
  expectTexel(0, 0, 0, 255, 255);
  expectTexel(1, 0, 255, 0, 255);
  expectTexel(2, 255, 0, 0, 128);
  expectTexel(3, 255, 255, 255, 255);
  expectTexel(4, 255, 255, 255, 255);
  // 16 * 8 * 4 = 512, and 512 * 1.333333 truncates to 682.
  EXPECT_EQ(ztGetTextureBytes(u.name), (int)(16 * 8 * 4 * 1.333333));
  ztDeleteTexture(u.name);

  // Smaller limits start further down the payload's levels.
  ztSetTextureLimits(ztGetTextureMaxSize(), 1);
  u = upload(fxt1File(4));
  EXPECT_EQ(levelInt(0, GL_TEXTURE_WIDTH), 8);
  expectTexel(0, 0, 255, 0, 255);
  ztDeleteTexture(u.name);
  // A limit of 4 halves 16x8 twice, down to the red 4x2 raw level.
  ztSetTextureLimits(4, 0);
  u = upload(fxt1File(3));
  EXPECT_EQ(levelInt(0, GL_TEXTURE_WIDTH), 4);
  EXPECT_EQ(levelInt(0, GL_TEXTURE_INTERNAL_FORMAT), 3);
  expectTexel(0, 255, 0, 0, 255);   // raw texels, alpha dropped
  // 4 * 2 * 3 = 24, and 24 * 1.333333 is 31.99999, which truncates to 31.
  EXPECT_EQ(ztGetTextureBytes(u.name), (int)(4 * 2 * 3 * 1.333333));
  ztDeleteTexture(u.name);
}

TEST(TextureCheck, PayloadsAreCheckedAgainstTheirSize) {
  twHeader plain;
  plain.width = 4;
  plain.height = 4;
  plain.components = 3;
  std::vector<uint8_t> good = twSolid(plain, {1, 2, 3});
  std::vector<uint8_t> fxt = fxt1File(4);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int ok;
  };
  std::vector<Case> cases = {{"plain", good, 1}, {"fxt1", fxt, 1}};
  cases.push_back({"plain short", std::vector<uint8_t>(good.begin(), good.end() - 1), 0});
  std::vector<uint8_t> c5 = good;
  // Byte 16 of the header holds the component count.
  c5[16] = 5;
  cases.push_back({"5 components", c5, 0});
  std::vector<uint8_t> wide = good;
  wide[8] = 0;
  // The width is the little-endian 32-bit value at bytes 8 to 11. With byte 8 cleared and the top
  // byte set to 0x40, it becomes 2^30.
  wide[11] = 0x40;   // 2^30 wide
  cases.push_back({"huge width", wide, 0});
  std::vector<uint8_t> empty = good;
  // Byte 12 starts the height, which is 4, so clearing it gives a height of zero.
  empty[12] = 0;
  cases.push_back({"no height", empty, 0});
  cases.push_back({"fxt1 last level short", std::vector<uint8_t>(fxt.begin(), fxt.end() - 1), 0});
  std::vector<uint8_t> badOffset = fxt;
  // The level table starts 16 bytes into the payload, with 4 bytes per entry. This sets the top
  // byte of entry 4.
  badOffset[44 + 16 + 4 * 4 + 3] = 0x7f;   // the 16-wide level far past the end
  cases.push_back({"fxt1 offset past the end", badOffset, 0});
  std::vector<uint8_t> lowOffset = fxt;
  memset(&lowOffset[44 + 16 + 4 * 4], 0, 4);
  lowOffset[44 + 16 + 4 * 4] = 10;   // inside the header
  cases.push_back({"fxt1 offset in the header", lowOffset, 0});
  std::vector<uint8_t> noTable(fxt.begin(), fxt.begin() + 44 + 16);
  cases.push_back({"fxt1 without a level table", noTable, 0});
  std::vector<uint8_t> negative = fxt;
  // This sets the sign bit of the payload's 32-bit width at payload offset 8.
  negative[44 + 8 + 3] = 0x80;
  cases.push_back({"fxt1 negative width", negative, 0});
  std::vector<uint8_t> bigger = fxt;
  bigger[44 + 8] = 32;   // a table entry for 32 wide that is not there
  cases.push_back({"fxt1 wider than its table", bigger, 0});
  for (const Case& c : cases) {
    ztTexHeader h;
    memcpy(&h, c.file.data(), sizeof h);
    char err[64] = "";
    EXPECT_EQ(ztCheckTexture(&h, c.file.data() + 44, c.file.size() - 44, err, sizeof err), c.ok) << c.what;
    // An error message is written exactly when the check refuses.
    EXPECT_EQ(err[0] != 0, !c.ok) << c.what;
  }
}

TEST_F(Textures, NamesAreTheLowestFreeSlots) {
  twHeader h;
  h.width = 2;
  h.height = 2;
  // The width and height are 2 with no mipmap flag set, so each upload estimates 2 * 2 * 4 = 16
  // bytes.
  std::vector<uint8_t> file = twSolid(h, {1, 2, 3, 4});
  uint32_t a = upload(file).name, b = upload(file).name, c = upload(file).name;
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(c, 2u);
  EXPECT_EQ(ztGetTextureMemory(), 3 * 16);   // 2 x 2 texels of 32 bits
  // This frees slot 1, which is then the lowest free name and is given to the next upload.
  ztDeleteTexture(b);
  EXPECT_EQ(ztGetTextureMemory(), 2 * 16);
  EXPECT_EQ(upload(file).name, 1u);
  ztClearTextureSlots();
  EXPECT_EQ(ztGetTextureMemory(), 0);
  EXPECT_EQ(upload(file).name, 0u);
  // A payload the check refuses uploads nothing.
  std::vector<uint8_t> shortFile(file.begin(), file.end() - 2);
  EXPECT_EQ(upload(shortFile).name, (uint32_t)ZT_TEXTURE_SLOTS);
  // The refused upload took no slot and added no bytes, so only the one texture from after the
  // clear remains.
  EXPECT_EQ(ztGetTextureMemory(), 16);
}

TEST_F(Textures, AnUploadThatStopsEarlyKeepsItsName) {
  // Halving 16x8 until it fits runs 8x4, 4x2, 2x1 and then 1x0. The level of height 0 leaves
  // nothing to upload, yet slot 0 has already been taken.
  ztSetTextureLimits(1, ztGetTextureHalveOnce());   // the 16 x 8 payload halves to 1 x 0: nothing to upload
  uint32_t stopped = upload(fxt1File(4)).name;
  EXPECT_EQ(stopped, 0u);
  ztSetTextureLimits(1024, ztGetTextureHalveOnce());
  twHeader h;
  h.width = 2;
  h.height = 2;
  uint32_t next = upload(twSolid(h, {1, 2, 3, 4})).name;
  // Slot 0 is still held by the stopped upload, so the next texture gets another name.
  EXPECT_NE(next, stopped);
  ztDeleteTexture(stopped);
  EXPECT_EQ(upload(twSolid(h, {1, 2, 3, 4})).name, stopped);   // free again once deleted
}

TEST_F(Textures, BindSwitchesFogByTheTexturesFlag) {
  ztTexHeader fogged = {}, clear = {};
  fogged.flags = ZT_TEXFLAG_FOG;
  ztBindTexture(&fogged, 5);
  // While fog is disabled, binding leaves GL_FOG off whatever the header's flag says, but it still
  // binds the name and enables texturing.
  EXPECT_FALSE(glIsEnabled(GL_FOG));   // fog off: the flag is not looked at
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 5);
  ztFogEnable();
  ztBindTexture(&clear, 6);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  ztBindTexture(&fogged, 5);
  // With fog enabled, each bind switches GL_FOG to match the bound header's flag.
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  EXPECT_EQ(ztFogIsEnabled(), 1);
  ztFogDisable();
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}
