// Writer of compressed-audio ("acm") streams for tests and benchmarks: a bit
// writer that packs fields least significant bit first, the header, and a
// generator of random streams built from legal codes.
#pragma once

#include <cstdint>
#include <vector>

struct AcmBitWriter {
  std::vector<uint8_t> bytes;
  uint64_t acc = 0;
  int count = 0;

  // Appends the low n bits of v (n at most 32), least significant first.
  void put(uint32_t v, int n);
  // A code written in reading order: "110" puts 1, 1, then 0 (blanks skipped).
  void code(const char *bits);
  // Pads the last byte with zero bits.
  void flush();
};

void acmwHeader(AcmBitWriter &w, uint32_t samples, int channels, int rate, int levels, int rows);

// A complete stream of random legal blocks (every id but the failing ones,
// codes inside the range each block sets), padded to whole bytes.
std::vector<uint8_t> acmwRandomStream(uint32_t seed, int channels, int rate, int levels, int rows,
                                      uint32_t samples);
