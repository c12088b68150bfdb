// Writes ZIP archives of the kind the game reads, for tests, benchmarks and
// sample data: entries compressed with the DCL implode method (10), or
// stored under another method so that a reader can be seen to skip them.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct zipwEntry {
  std::string name;
  std::vector<uint8_t> data;    // the uncompressed bytes
  std::vector<uint8_t> stream;  // a ready DCL stream; empty: made from data
  uint16_t method = 10;         // anything but 10 stores data as it is
  uint32_t crcXor = 0;          // spoils the stored CRC-32 when not 0
};

// Bits packed least significant first, as a DCL stream holds them.
struct zipwBits {
  std::vector<uint8_t> out;
  uint32_t buf = 0;
  int count = 0;
  void put(uint32_t bits, int n);
  void finish();   // pads the last byte
};

inline zipwEntry zipwFile(std::string name, std::vector<uint8_t> data) {
  zipwEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

// A valid DCL stream of binary literals only (no matches): larger than its
// input, but every decoder must read it.
std::vector<uint8_t> zipwImplodeLiterals(const std::vector<uint8_t>& data);
// A smaller stream for data with repeats close by: binary literals and
// matches at most 64 bytes back, of length 3 or of 264 to 518 bytes (the
// two length codes that need no table).
std::vector<uint8_t> zipwImplodeNear(const std::vector<uint8_t>& data);
std::vector<uint8_t> zipwBuild(const std::vector<zipwEntry>& entries);
bool zipwWrite(const std::string& path, const std::vector<zipwEntry>& entries);
