#include "zent/ztfxt1.h"

#include "zent/ztbytes.h"

namespace {

// A palette entry before packing: blue, green, red, alpha.
struct Texel {
  int c[4];
};

uint32_t bits(const uint32_t w[4], int pos, int n) {
  int word = pos / 32;
  uint64_t v = w[word];
  if (word + 1 < 4) v |= (uint64_t)w[word + 1] << 32;
  return (uint32_t)(v >> (pos % 32)) & ((1u << n) - 1);
}

int expand5(uint32_t v) { return (int)((v << 3) | (v >> 2)); }

// A 6-bit green (five stored bits and an extra low bit) widened to 8 bits.
int expand6(uint32_t v, uint32_t extra) {
  uint32_t g = (v << 3) | (extra << 2);
  return (int)(g | g >> 6);
}

Texel colour15(const uint32_t w[4], int pos, int alpha) {
  return {{expand5(bits(w, pos, 5)), expand5(bits(w, pos + 5, 5)), expand5(bits(w, pos + 10, 5)), alpha}};
}

uint32_t pack(const Texel& t) {
  return (uint32_t)t.c[0] | (uint32_t)t.c[1] << 8 | (uint32_t)t.c[2] << 16 | (uint32_t)t.c[3] << 24;
}

// Per field (a x wa + b x wb + round) / div, in integer arithmetic.
uint32_t mix(const Texel& a, int wa, const Texel& b, int wb, int round, int div) {
  Texel t;
  for (int k = 0; k < 4; k++) t.c[k] = (a.c[k] * wa + b.c[k] * wb + round) / div;
  return pack(t);
}

// One half of a block: texel p of the half takes palette entry of the n-bit
// index at bit base + n x p.
void writeHalf(uint32_t* out, int32_t width, int32_t x, int32_t y, int half, const uint32_t w[4],
               int base, int n, const uint32_t* palette) {
  for (int p = 0; p < 16; p++)
    out[(size_t)(y + p / 4) * (size_t)width + (size_t)(x + half * 4 + p % 4)] = palette[bits(w, base + n * p, n)];
}

// The four-entry palettes of the alpha mode's lerped halves and the mixed
// mode: entry i is (a x (3 - i) + b x i + 1) / 3.
void thirds(uint32_t palette[4], const Texel& a, const Texel& b) {
  for (int i = 0; i < 4; i++) palette[i] = mix(a, 3 - i, b, i, 1, 3);
}

}  // namespace

size_t ztFxt1LevelSize(int32_t width, int32_t height) {
  if (width < 8 || height < 4) return 0;
  return (size_t)(width / 8) * (size_t)(height / 4) * 16;
}

void ztFxt1DecodeHi(int32_t width, int32_t x, int32_t y, uint32_t* out, const uint32_t w[4]) {
  Texel c0 = colour15(w, 96, 255), c1 = colour15(w, 111, 255);
  uint32_t palette[8];
  for (int i = 0; i < 7; i++) palette[i] = mix(c0, 6 - i, c1, i, 2, 6);
  palette[7] = 0;
  writeHalf(out, width, x, y, 0, w, 0, 3, palette);
  writeHalf(out, width, x, y, 1, w, 48, 3, palette);
}

void ztFxt1DecodeChroma(int32_t width, int32_t x, int32_t y, uint32_t* out, const uint32_t w[4]) {
  uint32_t palette[4];
  for (int i = 0; i < 4; i++) palette[i] = pack(colour15(w, 64 + 15 * i, 255));
  writeHalf(out, width, x, y, 0, w, 0, 2, palette);
  writeHalf(out, width, x, y, 1, w, 32, 2, palette);
}

void ztFxt1DecodeAlpha(int32_t width, int32_t x, int32_t y, uint32_t* out, const uint32_t w[4]) {
  Texel e[3];
  for (int k = 0; k < 3; k++) e[k] = colour15(w, 64 + 15 * k, expand5(bits(w, 109 + 5 * k, 5)));
  uint32_t left[4], right[4];
  if (bits(w, 124, 1)) {
    thirds(left, e[0], e[1]);
    thirds(right, e[2], e[1]);
  } else {
    for (int k = 0; k < 3; k++) left[k] = right[k] = pack(e[k]);
    left[3] = right[3] = 0;
  }
  writeHalf(out, width, x, y, 0, w, 0, 2, left);
  writeHalf(out, width, x, y, 1, w, 32, 2, right);
}

void ztFxt1DecodeMixed(int32_t width, int32_t x, int32_t y, uint32_t* out, const uint32_t w[4]) {
  uint32_t alphaFlag = bits(w, 124, 1);
  for (int half = 0; half < 2; half++) {
    int lpos = 64 + 30 * half, upos = lpos + 15;
    uint32_t g = bits(w, 125 + half, 1);
    Texel l = colour15(w, lpos, 255), u = colour15(w, upos, 255);
    l.c[1] = expand6(bits(w, lpos + 5, 5), g);
    if (!alphaFlag) u.c[1] = expand6(bits(w, upos + 5, 5), g ^ bits(w, 32 * half + 1, 1));
    uint32_t palette[4];
    if (alphaFlag) {
      for (int i = 0; i < 3; i++) palette[i] = mix(u, 2 - i, l, i, 0, 2);
      palette[3] = 0;
    } else {
      thirds(palette, u, l);
    }
    writeHalf(out, width, x, y, half, w, 32 * half, 2, palette);
  }
}

void ztFxt1Decode(const ztFxt1Level* level, const uint8_t* blocks) {
  typedef void (*Decoder)(int32_t, int32_t, int32_t, uint32_t*, const uint32_t*);
  for (int32_t y = 0; y + 4 <= level->height; y += 4) {
    for (int32_t x = 0; x + 8 <= level->width; x += 8, blocks += 16) {
      uint32_t w[4];
      for (int k = 0; k < 4; k++) w[k] = ztReadU32(blocks + 4 * k);
      Decoder d = bits(w, 127, 1)   ? ztFxt1DecodeMixed
                  : !bits(w, 126, 1) ? ztFxt1DecodeHi
                  : !bits(w, 125, 1) ? ztFxt1DecodeChroma
                                     : ztFxt1DecodeAlpha;
      d(level->width, x, y, level->texels, w);
    }
  }
}
