/*
 * Builds .tex file images in memory. header packs twHeader's eleven words into 44 little-endian
 * bytes, twPlain and twSolid append raw pixels, and twFxt1 appends a 16-byte payload head (width
 * and height at +8 and +12) plus an offset table. Each table entry gives the absolute file
 * position of one level's data.
 */
#include "tools/texwrite.h"

#include <fstream>

static void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = (uint8_t)(v >> (8 * i));
}

static std::vector<uint8_t> header(const twHeader& h) {
  std::vector<uint8_t> out(44);
  const uint32_t words[11] = {h.magic, h.version, h.width, h.height, h.components, h.mipmap,
                              h.noReduce, h.clamp, h.blend, h.flags, h.word10};
  for (int i = 0; i < 11; i++) put32(out, 4 * (size_t)i, words[i]);
  return out;
}

std::vector<uint8_t> twPlain(const twHeader& h, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out = header(h);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

std::vector<uint8_t> twSolid(const twHeader& h, const std::vector<uint8_t>& colour) {
  std::vector<uint8_t> pixels;
  for (uint64_t i = 0; i < (uint64_t)h.width * h.height; i++) pixels.insert(pixels.end(), colour.begin(), colour.end());
  return twPlain(h, pixels);
}

static int log2of(int32_t v) {
  int n = 0;
  while (v > 1) v >>= 1, n++;
  return n;
}

std::vector<uint8_t> twFxt1(twHeader h, int32_t width, int32_t height,
                            const std::vector<std::vector<uint8_t>>& levels) {
  h.flags |= 0x20;
  std::vector<uint8_t> out = header(h);
  size_t payload = out.size();
  int entries = log2of(width) + 1;
  out.resize(payload + 16 + 4 * (size_t)entries, 0);
  put32(out, payload + 8, (uint32_t)width);
  put32(out, payload + 12, (uint32_t)height);
  for (size_t k = 0; k < levels.size(); k++) {
    // The table is indexed by log2 of the level's width, so larger levels sit later: width 16 has
    // five entries, level 0 at index 4 and level 4 at index 0; slots with no level stay zero.
    int index = log2of(width >> k);
    if (index >= entries || (width >> k) < 1) break;
    put32(out, payload + 16 + 4 * (size_t)index, (uint32_t)out.size());
    out.insert(out.end(), levels[k].begin(), levels[k].end());
  }
  return out;
}

std::vector<uint8_t> twFxt1SolidBlock(uint32_t blue, uint32_t green, uint32_t red) {
  // Mode bits 0, 1, 0 (chroma); colour 0 at bit 64; every index 0.
  uint32_t w[4] = {0, 0, (blue & 31) | (green & 31) << 5 | (red & 31) << 10, 1u << 30};
  std::vector<uint8_t> out(16);
  for (int i = 0; i < 16; i++) out[(size_t)i] = (uint8_t)(w[i / 4] >> (8 * (i % 4)));
  return out;
}

std::vector<std::vector<uint8_t>> twFxt1SolidLevels(int32_t width, int32_t height, uint32_t blue,
                                                    uint32_t green, uint32_t red) {
  // Repeats the top bits to stretch five bits to eight: 31 gives 255, 16 gives 132.
  auto widen = [](uint32_t v) { return (uint8_t)((v << 3) | (v >> 2)); };
  std::vector<std::vector<uint8_t>> levels;
  // Halves both sides until either reaches zero: 16 x 8 gives 16 x 8, 8 x 4, 4 x 2 and 2 x 1.
  for (int32_t w = width, h = height; w >= 1 && h >= 1; w /= 2, h /= 2) {
    std::vector<uint8_t> data;
    if (w > 4) {
      std::vector<uint8_t> block = twFxt1SolidBlock(blue, green, red);
      // An FXT1 block covers 8 x 4 texels, so 16 x 8 takes 2 x 2 = 4 copies.
      for (int i = 0; i < (w / 8) * (h / 4); i++) data.insert(data.end(), block.begin(), block.end());
    } else {
      for (int i = 0; i < w * h; i++) data.insert(data.end(), {widen(blue), widen(green), widen(red), 255});
    }
    levels.push_back(data);
  }
  return levels;
}

bool twWrite(const std::string& path, const std::vector<uint8_t>& file) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(file.data()), (std::streamsize)file.size());
  // good() is false when the file could not be opened or the write fell short.
  return f.good();
}
