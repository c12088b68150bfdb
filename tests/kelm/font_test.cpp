// Fonts and interface drawing on a real OpenGL context: width tables from
// the fonts' scripts, text measuring, glyph cells drawn and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drel/drellua.h"
#include "fontrig.h"
#include "lua/lua.h"

namespace {

using Font = FontRig;

std::vector<float> ones() { return std::vector<float>(256, 1.0f); }

TEST_F(Font, WidthsComeFromTheFontsScript) {
  std::vector<float> w = ones();
  w['A'] = 0.5f;
  w['B'] = 0.25f;
  w[255] = 0.75f;
  writePatternFont("pat", fwWidthScript(w, 16, 16));
  klFont* f = create("pat");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->widths, nullptr);
  EXPECT_EQ(klFontCharWidth(f, 'A'), 0.5f);
  EXPECT_EQ(klFontCharWidth(f, 255), 0.75f);
  EXPECT_EQ(klFontCharWidth(f, 'C'), 1.0f);
  EXPECT_EQ(klFontTextWidth(f, ""), 0.0f);
  EXPECT_EQ(klFontTextWidth(f, "ABC"), 1.75f);
  EXPECT_EQ(klFontTextWidth(f, "\xff"), 0.75f);   // bytes are codes 0 to 255
  EXPECT_EQ(klFontTextWidthW(f, u"AB"), 0.75f);
  EXPECT_EQ(klFontCharWidth(f, 256), 0.0f);       // beyond the grid
  EXPECT_EQ(klFontCharWidth(f, -1), 0.0f);

  writePatternFont("plain");
  klFont* p = create("plain");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->widths, nullptr);
  EXPECT_EQ(klFontTextWidth(p, "abc"), 3.0f);
  EXPECT_EQ(klFontCharWidth(p, 9999), 1.0f);
}

TEST_F(Font, ShortOrBrokenWidthScripts) {
  // Columns of three rows and one missing column: the rest reads as 0.
  writePatternFont("short", "dim = {} c = 1 while c <= 15 do dim[c] = {0.5, 0.5, 0.5} c = c + 1 end");
  klFont* s = create("short");
  ASSERT_NE(s->widths, nullptr);
  EXPECT_EQ(klFontCharWidth(s, 0), 0.5f);
  EXPECT_EQ(klFontCharWidth(s, 2 * 16 + 14), 0.5f);   // row 3, column 15
  EXPECT_EQ(klFontCharWidth(s, 3 * 16), 0.0f);        // row 4
  EXPECT_EQ(klFontCharWidth(s, 15), 0.0f);            // column 16
  // Not a table, not numbers, not finite, too large for a float: widths of
  // 0, never a crash.
  writePatternFont("odd", "dim = {'wide', {1/0, 'x', -0.5, 1e300}}");
  klFont* o = create("odd");
  ASSERT_NE(o->widths, nullptr);
  EXPECT_EQ(klFontCharWidth(o, 0), 0.0f);
  EXPECT_EQ(klFontCharWidth(o, 1), 0.0f);
  EXPECT_EQ(klFontCharWidth(o, 17), 0.0f);
  EXPECT_EQ(klFontCharWidth(o, 33), -0.5f);
  EXPECT_EQ(klFontCharWidth(o, 49), 0.0f);
  writePatternFont("nodim", "x = 1");
  EXPECT_EQ(klFontCharWidth(create("nodim"), 'A'), 0.0f);
  // A script that fails keeps the font without a table.
  writePatternFont("failing", "error('no widths')");
  klFont* f = create("failing");
  EXPECT_EQ(f->widths, nullptr);
  EXPECT_EQ(consoleLines(), std::vector<std::string>{"lua: no widths"});
}

TEST_F(Font, WidthTablesOfLargeGridsAreReadWhole) {
  // 77 x 77 cells: more than the script stack holds at once.
  writePatternFont("big", "dim = {} c = 1 while c <= 77 do dim[c] = {} r = 1 "
                          "while r <= 77 do dim[c][r] = c + r / 128 r = r + 1 end c = c + 1 end");
  klFont* f = create("big", 77, 77);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->widths, nullptr);
  for (int code = 0; code < 77 * 77; code++)
    ASSERT_EQ(klFontCharWidth(f, code), (float)(code % 77 + 1 + (code / 77 + 1) / 128.0)) << code;
  EXPECT_TRUE(consoleLines().empty()) << consoleText();
}

void* noMemory(void* block, size_t size) { return size ? nullptr : drelLuaRealloc(block, 0); }

// Texture uploads and width scripts run from the engine, outside any
// script: what a script breaks there is a script error, never the end.
TEST_F(Font, RaisingTagMethodsAndExhaustedMemoryNeverEndTheProgram) {
  auto fog = [](const klFont* f) { return ((const klTextureData*)f->grid->texture->object)->header.flags; };
  drelLuaDoString("GetTexInfo = nil settagmethod(tag(nil), 'getglobal', function(n) error('no global ' .. n) end)");
  writePatternFont("pat");
  klFont* f = create("pat");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fog(f), (uint32_t)ZT_TEXFLAG_FOG);   // the file's options
  EXPECT_EQ(consoleLines(), std::vector<std::string>{"lua: no global GetTexInfo"});

  writePatternFont("starved", "dim = {{0.5}}");
  lua_setreallochook(noMemory);
  klFont* s = create("starved");
  lua_setreallochook(drelLuaRealloc);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(fog(s), (uint32_t)ZT_TEXFLAG_FOG);
  EXPECT_EQ(s->widths, nullptr);   // its script could not run
  drelLuaDoString("after = 1");
  EXPECT_EQ(number("after"), 1);
}

TEST_F(Font, FontsAreFoundByNameUntilFreed) {
  writePatternFont("font");
  EXPECT_EQ(klFontFind("font"), nullptr);
  klFont* f = create("font");
  EXPECT_EQ(klFontFind("font"), f);
  EXPECT_EQ(create("font", 0, 16), nullptr);
  klFontFree(f);
  made.clear();
  EXPECT_EQ(klFontFind("font"), nullptr);
}

TEST_F(Font, CharactersDrawTheirCellsAndAdvanceByTheirWidths) {
  std::vector<float> w = ones();
  w['A'] = 0.5f;
  writePatternFont("pat", fwWidthScript(w, 16, 16));
  klFont* f = create("pat");
  beginFontFrame();
  klFontDrawText(f, "ABz", 0, 0, 0.25f, 0.25f, 0);
  ztEnd2D();
  // A (half a cell) is overdrawn by B from 0.125 on; z from 0.375 to 0.625.
  EXPECT_TRUE(sameColour(pixelAt(0.06f, 0.1f), fwCellColour('A')));
  EXPECT_TRUE(sameColour(pixelAt(0.14f, 0.1f), fwCellColour('B')));
  EXPECT_TRUE(sameColour(pixelAt(0.36f, 0.1f), fwCellColour('B')));
  EXPECT_TRUE(sameColour(pixelAt(0.40f, 0.1f), fwCellColour('z')));
  EXPECT_TRUE(sameColour(pixelAt(0.60f, 0.1f), fwCellColour('z')));
  EXPECT_TRUE(sameColour(pixelAt(0.65f, 0.1f), {0, 0, 0, 0}));
  EXPECT_TRUE(sameColour(pixelAt(0.5f, 0.3f), {0, 0, 0, 0}));
  // No texel of a cell's last column or row shows anywhere.
  for (int y = kFontWindow - 16; y < kFontWindow; y++)
    for (int x = 0; x < 48; x++) ASSERT_FALSE(sameColour(readPixel(x, y), fwEdgeColour)) << x << "," << y;

  beginFontFrame();
  klFontDrawTextW(f, u"\u00ff\u0100", 0.5f, 0.5f, 0.25f, 0.25f, 0);   // 256 is beyond the grid
  klGuiGridDrawCell(f->grid, 0, 0.5f, 0.25f, 0.25f, 0, 17);
  ztEnd2D();
  EXPECT_TRUE(sameColour(pixelAt(0.6f, 0.6f), fwCellColour(255)));
  EXPECT_TRUE(sameColour(pixelAt(0.9f, 0.6f), {0, 0, 0, 0}));
  EXPECT_TRUE(sameColour(pixelAt(0.1f, 0.6f), fwCellColour(17)));
}

// A 2 x 2 texture of four colours.
std::vector<uint8_t> quadrants() {
  twHeader h;
  h.width = h.height = 2;
  h.components = 4;
  return twPlain(h, {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 255});
}

TEST_F(Font, FramesMirrorOneCornerImageIntoAllFourCorners) {
  ASSERT_TRUE(twWrite("data/corner.tex", quadrants()));
  ASSERT_TRUE(twWrite("data/edge.tex", quadrants()));
  ztResourceRecord* corner = klTextureFind("corner");
  ztResourceRecord* edge = klTextureFind("edge");
  beginFontFrame();
  klGuiDrawFrame(0.25f, 0.25f, 0.5f, 0.5f, 0.125f, 0, 1.0f, corner, edge);
  ztEnd2D();
  // The texel each corner shows next to the box, and the one far out.
  const float in = 0.01f, out = 0.12f;
  Rgba nearBox[4] = {pixelAt(0.25f - in, 0.25f - in), pixelAt(0.75f + in, 0.25f - in), pixelAt(0.25f - in, 0.75f + in),
                     pixelAt(0.75f + in, 0.75f + in)};
  Rgba farOut[4] = {pixelAt(0.25f - out, 0.25f - out), pixelAt(0.75f + out, 0.25f - out), pixelAt(0.25f - out, 0.75f + out),
                    pixelAt(0.75f + out, 0.75f + out)};
  for (int i = 1; i < 4; i++) {
    EXPECT_EQ(nearBox[i].r, nearBox[0].r) << i;
    EXPECT_EQ(farOut[i].r, farOut[0].r) << i;
  }
  EXPECT_NE(nearBox[0].r, farOut[0].r);
  EXPECT_NE(nearBox[0].r, 0);
  EXPECT_EQ(pixelAt(0.5f, 0.5f).r, 40);   // the centre: the corner texture at (0.8, 0.8)
  for (ztResourceRecord* r : {corner, edge})
    while (r->refCount > 0) ztReleaseResource(r);
}

// A full stop sits on the digits' baseline and a comma hangs below it, so
// "1.000" does not read as "1,000".
TEST(SampleFont, FullStopSitsOnTheBaselineAndTheCommaHangsBelow) {
  auto lowestInk = [](int code) {
    std::string rows = fwGlyphRows(code);
    int row = 0, lowest = -1;
    for (char c : rows) {
      if (c == '/') row++;
      if (c == '#') lowest = row;
    }
    return lowest;
  };
  const int baseline = lowestInk('0');
  EXPECT_EQ(lowestInk('.'), baseline);
  EXPECT_GT(lowestInk(','), baseline);
}

}  // namespace
