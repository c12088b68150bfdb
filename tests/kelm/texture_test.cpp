// Texture resources on a real OpenGL context: loading through the resource
// table, bad files, binding with blend modes, textures made in memory, and
// the reload after a video mode change.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gls/glsgl.h"
#include "glwindow.h"
#include "kelm/kltexture.h"
#include "tools/texwrite.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/ztvideo.h"

namespace {

GLint boundTexture(void) {
  GLint v = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
  return v;
}

klTextureData* object(ztResourceRecord* r) { return r ? (klTextureData*)r->object : nullptr; }

class TextureRes : public ::testing::Test {
 protected:
  std::vector<ztResourceRecord*> held;

  static void SetUpTestSuite() {
    enterScratchDir("ktex");
    std::filesystem::create_directories("data");
    openGLWindow(64, 64, 1, 1);
    ztStartIoThread();
  }
  static void TearDownTestSuite() {
    ztStopIoThread();
    leaveScratchDir();
  }
  void SetUp() override {
    ztInitResources();
    ztClearTextureSlots();
    klTextureInit();
    glErrors();
  }
  void TearDown() override {
    for (ztResourceRecord* r : held)
      while (r && r->refCount > 0) ztReleaseResource(r);
    ztInitResources();
    for (int t = 0; t < ZT_RES_TYPES; t++) ztSetResourceHandlers(t, nullptr, nullptr);
    EXPECT_EQ(glErrors(), "");
  }
  static void put(const std::string& name, const std::vector<uint8_t>& file) {
    ASSERT_TRUE(twWrite("data/" + name + ".tex", file));
  }
  static std::vector<uint8_t> solid(uint32_t w, uint32_t h, std::vector<uint8_t> colour, uint32_t blend = 0) {
    twHeader t;
    t.width = w;
    t.height = h;
    t.components = (uint32_t)colour.size();
    t.blend = blend;
    return twSolid(t, colour);
  }
  // The record of a texture file, loaded now.
  ztResourceRecord* load(const char* name) {
    ztResourceRecord* r = klTextureFind(name);
    if (!r) return nullptr;
    held.push_back(r);
    ztGetResource(r);
    return r;
  }
  static std::vector<uint8_t> texels(uint32_t name) {
    glBindTexture(GL_TEXTURE_2D, name);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> out((size_t)w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!out.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    out.resize(std::max<size_t>(out.size(), 4));   // an empty texture reads as zeros
    return out;
  }
};

}  // namespace

TEST_F(TextureRes, FilesLoadIntoTextures) {
  put("brick", solid(4, 2, {200, 100, 50}, 3));
  ztResourceRecord* r = load("brick");
  ASSERT_NE(r, nullptr);
  klTextureData* t = object(r);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(r->data, nullptr);   // the file bytes are gone once uploaded
  EXPECT_EQ(t->header.magic, 2001u);
  EXPECT_EQ(t->header.width, 4u);
  EXPECT_EQ(t->header.flags, (uint32_t)ZT_TEXFLAG_FOG);
  EXPECT_EQ(klTextureGetBlend(r), 3);
  EXPECT_GT(ztGetTextureBytes(t->name), 0);
  std::vector<uint8_t> px = texels(t->name);
  ASSERT_EQ(px.size(), 32u);
  EXPECT_EQ(px[0], 200);
  EXPECT_EQ(px[2], 50);
  EXPECT_EQ(klTextureFind("nothing"), nullptr);
  EXPECT_EQ(klTextureGetBlend(nullptr), 0);

  // Release: the texture and its slot are freed.
  uint32_t name = t->name;
  ztReleaseResource(r);
  EXPECT_EQ(r->object, nullptr);
  EXPECT_EQ(ztGetTextureBytes(name), 0);
  EXPECT_EQ(klTextureGetBlend(r), 0);
}

TEST_F(TextureRes, BadFilesAreRejected) {
  std::vector<uint8_t> good = solid(4, 4, {1, 2, 3});
  std::vector<uint8_t> otherMagic = good;
  otherMagic[0] = 0x55;
  put("magic", otherMagic);
  put("short", std::vector<uint8_t>(good.begin(), good.end() - 3));
  put("stub", std::vector<uint8_t>(good.begin(), good.begin() + 20));
  std::vector<uint8_t> comps = good;
  comps[16] = 2;
  put("comps", comps);
  // Another magic or version: no object, the bytes kept, nothing said.
  testing::internal::CaptureStderr();
  ztResourceRecord* m = load("magic");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(object(m), nullptr);
  EXPECT_NE(m->data, nullptr);
  // Too short for what the header says: the resource failure path.
  const struct {
    const char* name;
    const char* text;
  } bad[] = {
      {"short", "Kelm: Bad Resource 'short.tex': pixels pass the end"},
      {"stub", "Kelm: Bad Resource 'stub.tex': shorter than its header"},
      {"comps", "Kelm: Bad Resource 'comps.tex': components not 3 or 4"},
  };
  for (const auto& b : bad) {
    testing::internal::CaptureStderr();
    ztResourceRecord* r = load(b.name);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(b.text), std::string::npos) << said;
    EXPECT_EQ(r->object, nullptr) << b.name;
    EXPECT_EQ(r->data, nullptr) << b.name;
    EXPECT_EQ(r->state, ZT_RES_LOADED) << b.name;   // not read again at every bind
  }
  EXPECT_EQ(ztGetTextureMemory(), 0);
  // Binding a texture without an object leaves the state alone.
  glBindTexture(GL_TEXTURE_2D, 9);
  testing::internal::CaptureStderr();
  klTextureBind(m, 1);
  klTextureBind(klTextureFind("short"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(boundTexture(), 9);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(TextureRes, BindAppliesTheModeAndSkipsOnlyTheRebind) {
  put("opaque", solid(2, 2, {9, 9, 9}, 0));
  put("glow", solid(2, 2, {9, 9, 9, 9}, 2));
  ztResourceRecord* a = load("opaque");
  ztResourceRecord* g = load("glow");
  klTextureBind(a, -1);
  GLint name = boundTexture();
  EXPECT_EQ(name, (GLint)object(a)->name);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  glBindTexture(GL_TEXTURE_2D, 77);   // behind the module's back
  klTextureBind(a, -1);
  EXPECT_EQ(boundTexture(), 77);       // bound already: no rebind
  klTextureBind(a, 1);
  EXPECT_EQ(boundTexture(), 77);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));  // but the mode changes
  GLint dst = 0;
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
  klTextureBind(g, -1);
  EXPECT_EQ(boundTexture(), (GLint)object(g)->name);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(dst, GL_ONE);
  // A null texture: texturing off, the mode as asked.
  klTextureBind(nullptr, 2);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  klTextureBind(nullptr, -1);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // After the null bind the texture binds again.
  klTextureBind(g, -1);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  // A load between two binds of the same texture makes the second bind.
  glBindTexture(GL_TEXTURE_2D, 77);
  put("other", solid(2, 2, {1, 1, 1}));
  load("other");
  glBindTexture(GL_TEXTURE_2D, 77);
  klTextureBind(g, -1);
  EXPECT_EQ(boundTexture(), (GLint)object(g)->name);
  // Texturing turned off behind its back is on again at the next bind.
  glDisable(GL_TEXTURE_2D);
  klTextureBind(g, -1);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(TextureRes, TexturesMadeInMemory) {
  const uint8_t pixels[2 * 2 * 3] = {10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30};
  ztTexHeader h = {2001, 21, 2, 2, 3, 0, 0, 1, 0, 0, 1};
  ztResourceRecord* r = klTextureCreate("thumb", &h, pixels);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->refCount, 1);
  EXPECT_EQ(r->state, ZT_RES_LOADED);
  ASSERT_NE(object(r), nullptr);
  uint32_t first = object(r)->name;
  EXPECT_EQ(texels(first)[1], 20);
  // Made again under the same name: the old texture goes.
  ztResourceRecord* again = klTextureCreate("thumb", &h, pixels);
  EXPECT_EQ(again, r);
  EXPECT_EQ(ztGetTextureMemory(), ztGetTextureBytes(object(r)->name));
  ztReleaseResource(r);
  EXPECT_EQ(r->object, nullptr);
  EXPECT_EQ(ztGetTextureMemory(), 0);
}

TEST_F(TextureRes, ModeChangeUploadsEveryTextureAgain) {
  put("red", solid(4, 4, {255, 0, 0}));
  put("blue", solid(8, 2, {0, 0, 255, 128}));
  put("queued", solid(2, 2, {0, 255, 0}));
  ztResourceRecord* red = load("red");
  ztResourceRecord* blue = load("blue");
  ztResourceRecord* queued = klTextureFind("queued");
  held.push_back(queued);
  ztDemandResource(queued);   // waiting in the queue
  int32_t memory = ztGetTextureMemory();
  openGLWindow(64, 64, 1, 1);   // a new context: the old textures are gone
  ASSERT_NE(object(red), nullptr);
  ASSERT_NE(object(blue), nullptr);
  EXPECT_EQ(texels(object(red)->name)[0], 255);
  EXPECT_EQ(texels(object(blue)->name)[2], 255);
  EXPECT_EQ(texels(object(blue)->name)[3], 128);
  ASSERT_NE(object(queued), nullptr);
  EXPECT_EQ(texels(object(queued)->name)[1], 255);
  EXPECT_EQ(ztGetTextureMemory(), memory + ztGetTextureBytes(object(queued)->name));
  EXPECT_EQ(ztGetLoadQueue()->count, 0);
}
