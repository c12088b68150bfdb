/*
 * Builds acm test streams bit by bit: AcmBitWriter gathers fields least significant bit first in a
 * 64-bit accumulator and moves each completed byte into bytes. acmwRandomStream writes the header
 * and then blocks. Each block holds a 4-bit range, a 16-bit field, and for each column a 5-bit id
 * followed by that column's rows. Every random choice comes from an mt19937 seeded with seed, so
 * the same arguments always give the same bytes. flush must come last, or up to 7 trailing bits
 * stay in acc.
 */
#include "tools/acmwrite.h"

#include <random>

void AcmBitWriter::put(uint32_t v, int n) {
  // Shifting by 32 would be undefined, so n == 32 keeps v whole; put(5, 2) keeps only the low bits
  // 01.
  if (n < 32) v &= (1u << n) - 1;
  acc |= (uint64_t)v << count;
  count += n;
  // After each put fewer than 8 bits remain, so adding up to 32 more bits fits in the 64-bit
  // accumulator.
  while (count >= 8) {
    bytes.push_back((uint8_t)acc);
    acc >>= 8;
    count -= 8;
  }
}

void AcmBitWriter::code(const char *bits) {
  for (; *bits; bits++)
    if (*bits == '0' || *bits == '1') put(*bits == '1', 1);
}

void AcmBitWriter::flush() {
  if (count > 0) put(0, 8 - count);
}

void acmwHeader(AcmBitWriter &w, uint32_t samples, int channels, int rate, int levels, int rows) {
  w.put(0x032897, 24);
  w.put(1, 8);
  w.put(samples, 32);
  w.put(channels, 16);
  w.put(rate, 16);
  w.put(levels, 4);
  w.put(rows, 12);
}

// The bits that follow the "1" (or "11") of a value code of ids 17 to 27.
static void acmwValueBits(AcmBitWriter &w, std::mt19937 &rng, int id) {
  int n = (id == 17 || id == 18) ? 1 : (id == 20 || id == 21) ? 2 : 3;
  if (id == 23 || id == 24) {  // "0x" for +-1, "1kk" for the others
    uint32_t wide = rng() & 1;
    w.put(wide, 1);
    n = wide ? 2 : 1;
  }
  w.put(rng(), n);
}

// Writes one random code of the given id; returns the rows it fills.
static int acmwRandomCode(AcmBitWriter &w, std::mt19937 &rng, int id) {
  // Ids 19, 22 and 29 are a single fixed-width field that fills several rows at once.
  switch (id) {
    case 19: w.put(rng() % 27, 5); return 3;
    case 22: w.put(rng() % 125, 7); return 3;
    case 29: w.put(rng() % 121, 7); return 2;
  }
  bool pairs = id == 17 || id == 20 || id == 23 || id == 26;
  uint32_t pick = rng() % 3;
  if (pairs && pick == 0) { w.code("0"); return 2; }
  if (pick == 1) { w.code(pairs ? "10" : "0"); return 1; }
  w.code(pairs ? "11" : "1");
  acmwValueBits(w, rng, id);
  return 1;
}

std::vector<uint8_t> acmwRandomStream(uint32_t seed, int channels, int rate, int levels, int rows,
                                      uint32_t samples) {
  std::mt19937 rng(seed);
  AcmBitWriter w;
  acmwHeader(w, samples, channels, rate, levels, rows);
  int cols = 1 << levels;
  static const int coded[] = {17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 29};
  // A 64-bit count keeps samples near 2^32 from wrapping. For example, 1000 samples with rows 10
  // and levels 4 (16 columns) take 160 per block, giving 7 blocks.
  for (int64_t left = samples; left > 0; left -= (int64_t)rows * cols) {
    int range = 3 + (int)(rng() % 4);  // 3..6: every coded id stays inside the table
    w.put(range, 4);
    w.put(1 + rng() % 64, 16);
    for (int c = 0; c < cols; c++) {
      uint32_t pick = rng() % 16;
      if (pick == 0) { w.put(0, 5); continue; }
      if (pick < 5) {
        int id = 3 + (int)(rng() % (range + 1 - 2));  // 3..range+1 keeps v - 2^(id-1) in range
        w.put(id, 5);
        for (int r = 0; r < rows; r++) w.put(rng(), id);
        continue;
      }
      int id = coded[rng() % 11];
      w.put(id, 5);
      for (int r = 0; r < rows;) r += acmwRandomCode(w, rng, id);
    }
  }
  w.flush();
  return w.bytes;
}
