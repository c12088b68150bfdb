// Drawing checks for fonts on the test window: pattern fonts whose cells
// are solid colours, a cleared 2-D frame, and pixels by screen fraction.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "scriptrig.h"
#include "glwindow.h"
#include "kelm/klfont.h"
#include "kelm/kltexture.h"
#include "tools/fontwrite.h"
#include "tools/texwrite.h"
#include "zent/zt2d.h"
#include "zent/ztres.h"
#include "zent/ztstate.h"
#include "zent/zttexture.h"

constexpr int kFontWindow = 64;   // the window's side in pixels

// A 16 x 16 pattern font of 4 x 4 texel cells as data/<name>.tex, with a
// width script in scripts/ when one is given.
inline void writePatternFont(const char* name, const std::string& script = "") {
  ASSERT_TRUE(twWrite(std::string("data/") + name + ".tex", fwPatternTexture(16, 16, 4, 4)));
  if (!script.empty()) std::ofstream(std::string("scripts/") + name + ".lua", std::ios::binary) << script;
}

inline void beginFontFrame(void) {
  ztSetClearColor(0, 0, 0);
  ztClearScreen();
  ztBegin2D();
  ztSetColor(1, 1, 1, 1);
}

// The pixel at screen fractions (x, y), y down from the top.
inline Rgba pixelAt(float x, float y) {
  return readPixel((int)(x * kFontWindow), kFontWindow - 1 - (int)(y * kFontWindow));
}

inline bool sameColour(const Rgba& p, const std::array<uint8_t, 4>& c) {
  return p.r == c[0] && p.g == c[1] && p.b == c[2];
}

// The script host's game directory on the test window, with textures; the
// fonts made through create are freed after each test.
class FontRig : public ScriptRig {
 protected:
  static void SetUpTestSuite() { openGLWindow(kFontWindow, kFontWindow, 0, 0); }
  void SetUp() override {
    ScriptRig::SetUp();
    ztClearTextureSlots();
    klTextureInit();
    glErrors();
  }
  void TearDown() override {
    for (klFont* f : made) klFontFree(f);
    ztInitResources();
    ztSetResourceHandlers(ZT_RES_TEXTURE, nullptr, nullptr);
    EXPECT_EQ(glErrors(), "");
    ScriptRig::TearDown();
  }
  klFont* create(const char* name, int columns = 16, int rows = 16) {
    klFont* f = klFontCreate(name, columns, rows);
    if (f) made.push_back(f);
    return f;
  }
  std::vector<klFont*> made;
};
