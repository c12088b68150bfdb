// The FXT1 decoder: hand-made blocks of each mode against texels worked out
// by hand, the level loop's edges, and, where the driver takes FXT1 itself,
// the driver's decoding of the same blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gls/glsgl.h"
#include "glwindow.h"
#include "zent/ztfxt1.h"

namespace {

struct Block {
  uint32_t w[4] = {0, 0, 0, 0};
  Block& set(int pos, int n, uint32_t v) {
    for (int i = 0; i < n; i++) {
      int b = pos + i;
      w[b / 32] = (w[b / 32] & ~(1u << (b % 32))) | (((v >> i) & 1u) << (b % 32));
    }
    return *this;
  }
  Block& colour(int pos, uint32_t blue, uint32_t green, uint32_t red) {
    return set(pos, 5, blue).set(pos + 5, 5, green).set(pos + 10, 5, red);
  }
  void bytes(uint8_t* out) const {
    for (int k = 0; k < 16; k++) out[k] = (uint8_t)(w[k / 4] >> (8 * (k % 4)));
  }
};

// A mode's test: the block without its indices, the index width and where
// each half's indices start, each half's palette, and the index of every
// texel (half, position) to write.
struct Case {
  const char* name;
  Block block;
  int indexBits, leftBase, rightBase;
  std::vector<uint32_t> left, right;
  int (*index)(int half, int p);
};

int cycle8(int half, int p) { return half ? 7 - p % 8 : p % 8; }
int cycle4(int half, int p) { return half ? 3 - p % 4 : p % 4; }
int mixedIndex(int half, int p) { return p == 0 ? (half ? 3 : 0) : (p + half) % 4; }

std::vector<Case> cases(void) {
  std::vector<Case> c;
  // High colour: blue to red in seven steps, then transparent black.
  Block hi;
  hi.colour(96, 31, 0, 0).colour(111, 0, 0, 31);
  std::vector<uint32_t> hiPal = {0xFF0000FF, 0xFF2A00D4, 0xFF5500AA, 0xFF7F007F,
                                 0xFFAA0055, 0xFFD4002A, 0xFFFF0000, 0x00000000};
  c.push_back({"hi", hi, 3, 0, 48, hiPal, hiPal, cycle8});
  // Chroma: four colours as stored, 5-bit fields widened by repeating bits.
  Block chroma;
  chroma.set(126, 1, 1).colour(64, 1, 2, 3).colour(79, 31, 31, 31).colour(94, 16, 0, 0).colour(109, 0, 0, 5);
  std::vector<uint32_t> chromaPal = {0xFF181008, 0xFFFFFFFF, 0xFF000084, 0xFF290000};
  c.push_back({"chroma", chroma, 2, 0, 32, chromaPal, chromaPal, cycle4});
  // Alpha without lerp: E0, E1, E2 and transparent black.
  Block alpha;
  alpha.set(126, 1, 1).set(125, 1, 1).colour(64, 31, 0, 0).colour(79, 0, 31, 0).colour(94, 0, 0, 31);
  alpha.set(109, 5, 31).set(114, 5, 16).set(119, 5, 0);
  std::vector<uint32_t> alphaPal = {0xFF0000FF, 0x8400FF00, 0x00FF0000, 0x00000000};
  c.push_back({"alpha", alpha, 2, 0, 32, alphaPal, alphaPal, cycle4});
  // Alpha with lerp: left half E0 to E1, right half E2 to E1, alpha too.
  Block lerp = alpha;
  lerp.set(124, 1, 1);
  c.push_back({"alpha lerp", lerp, 2, 0, 32, {0xFF0000FF, 0xD60055AA, 0xAD00AA55, 0x8400FF00},
               {0x00FF0000, 0x2CAA5500, 0x5855AA00, 0x8400FF00}, cycle4});
  // Mixed, alpha flag clear. Left: L and U equal with the extra green bit
  // set and a first index of 0, so U keeps the bit: one colour for all.
  // Right: extra bit 0, first index 3, so U's green gains the bit.
  Block mixed;
  mixed.set(127, 1, 1).colour(64, 10, 20, 30).colour(79, 10, 20, 30).set(125, 1, 1);
  mixed.colour(94, 31, 0, 0).colour(109, 0, 0, 31);
  c.push_back({"mixed", mixed, 2, 0, 32, {0xFFF7A652, 0xFFF7A652, 0xFFF7A652, 0xFFF7A652},
               {0xFFFF0400, 0xFFAA0355, 0xFF5501AA, 0xFF0000FF}, mixedIndex});
  // Mixed, alpha flag set: U, the mean, L and transparent black; U's green
  // is the plain 5-bit widening, L's takes the extra bit.
  Block mixedAlpha;
  mixedAlpha.set(127, 1, 1).set(124, 1, 1).colour(64, 31, 0, 0).colour(79, 0, 31, 0).set(125, 1, 1);
  mixedAlpha.colour(94, 31, 0, 0).colour(109, 0, 0, 31);
  c.push_back({"mixed alpha", mixedAlpha, 2, 0, 32, {0xFF00FF00, 0xFF00817F, 0xFF0004FF, 0x00000000},
               {0xFFFF0000, 0xFF7F007F, 0xFF0000FF, 0x00000000}, cycle4});
  for (Case& k : c)
    for (int half = 0; half < 2; half++)
      for (int p = 0; p < 16; p++)
        k.block.set((half ? k.rightBase : k.leftBase) + k.indexBits * p, k.indexBits, (uint32_t)k.index(half, p));
  return c;
}

uint32_t expected(const Case& k, int x, int y) {
  int half = x / 4, p = 4 * y + x % 4;
  return (half ? k.right : k.left)[(size_t)k.index(half, p)];
}

std::vector<uint32_t> decode(const Block& b, int w, int h, int blocks) {
  std::vector<uint8_t> data(16 * (size_t)blocks);
  for (int i = 0; i < blocks; i++) b.bytes(&data[16 * (size_t)i]);
  std::vector<uint32_t> out((size_t)w * h, 0);
  ztFxt1Level level = {w, h, out.data()};
  ztFxt1Decode(&level, data.data());
  return out;
}

}  // namespace

TEST(Fxt1, EachModeDecodesToItsPalette) {
  for (const Case& k : cases()) {
    std::vector<uint32_t> out = decode(k.block, 8, 4, 1);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 8; x++)
        EXPECT_EQ(out[(size_t)y * 8 + x], expected(k, x, y)) << k.name << " texel " << x << "," << y;
  }
}

TEST(Fxt1, HighColourIndexSevenIsTransparentBlack) {
  Block b;
  b.colour(96, 31, 31, 31).colour(111, 31, 31, 31);
  for (int p = 0; p < 32; p++) b.set(3 * (p % 16) + (p >= 16 ? 48 : 0), 3, 7);
  for (uint32_t t : decode(b, 8, 4, 1)) EXPECT_EQ(t, 0u);
}

TEST(Fxt1, OnlyWholeBlocksAreDecoded) {
  Block b;
  b.set(126, 1, 1).colour(64, 31, 31, 31);   // chroma, every index 0: white
  EXPECT_EQ(ztFxt1LevelSize(8, 2), 0u);
  for (uint32_t t : decode(b, 8, 2, 0)) EXPECT_EQ(t, 0u);
  EXPECT_EQ(ztFxt1LevelSize(12, 4), 16u);
  std::vector<uint32_t> out = decode(b, 12, 4, 1);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 12; x++) EXPECT_EQ(out[(size_t)y * 12 + x], x < 8 ? 0xFFFFFFFFu : 0u) << x << "," << y;
  // Two block rows of two blocks: blocks follow each other row by row.
  EXPECT_EQ(ztFxt1LevelSize(16, 8), 64u);
}

// The game's decoder reads a mixed-mode half's two colours the other way
// round from the published format: its palette runs from the second colour
// to the first, and the extra green bit rules of the two are exchanged with
// them. The driver therefore gets mixed blocks with the two colours of each
// half swapped. Two more rules of the game's own make a field differ by at
// most 1: it widens 5-bit fields by repeating their top bits (the driver
// scales them exactly) and rounds the high-colour steps down from a sixth
// plus a third (the driver to the nearest).
Block driverForm(Block b) {
  if (!(b.w[3] >> 31)) return b;
  Block d = b;
  for (int half = 0; half < 2; half++) {
    int first = 64 + 30 * half, second = first + 15;
    for (int i = 0; i < 15; i++) {
      d.set(first + i, 1, (b.w[(second + i) / 32] >> ((second + i) % 32)) & 1);
      d.set(second + i, 1, (b.w[(first + i) / 32] >> ((first + i) % 32)) & 1);
    }
  }
  return d;
}

TEST(Fxt1, DriverDecodesTheSameBlocks) {
  openGLWindow(64, 64);
  if (!glHasExtension("GL_3DFX_texture_compression_FXT1")) GTEST_SKIP() << "no FXT1 in this driver";
  using Compressed = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*);
  auto compressed = (Compressed)glEntry("glCompressedTexImage2D");
  ASSERT_NE(compressed, nullptr);
  const GLenum kRgbaFxt1 = 0x86B1;   // COMPRESSED_RGBA_FXT1_3DFX
  for (const Case& k : cases()) {
    uint8_t data[16];
    driverForm(k.block).bytes(data);
    GLuint tex = 77;
    glBindTexture(GL_TEXTURE_2D, tex);
    compressed(GL_TEXTURE_2D, 0, kRgbaFxt1, 8, 4, 0, 16, data);
    ASSERT_EQ(glErrors(), "") << k.name;
    uint8_t rgba[8 * 4 * 4];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    std::vector<uint32_t> ours = decode(k.block, 8, 4, 1);
    int worst = 0;
    for (int i = 0; i < 32; i++) {
      uint32_t t = ours[(size_t)i];
      int mine[4] = {(int)(t >> 16 & 255), (int)(t >> 8 & 255), (int)(t & 255), (int)(t >> 24)};
      for (int c = 0; c < 4; c++) worst = std::max(worst, std::abs(mine[c] - rgba[4 * i + c]));
    }
    EXPECT_LE(worst, 1) << k.name;
    glDeleteTextures(1, &tex);
  }
}
