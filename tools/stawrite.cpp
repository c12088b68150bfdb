/*
 * Serialises a star list: saBuild writes the magic and version words, then azimuth, elevation and
 * magnitude for each star, every value as four little-endian bytes.
 */
#include "tools/stawrite.h"

#include <cstring>

namespace {
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}
void putFloat(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  // Copies the float's bits unchanged.
  memcpy(&bits, &f, sizeof bits);
  put32(out, bits);
}
}  // namespace

std::vector<uint8_t> saBuild(const std::vector<saStar>& stars, uint32_t magic, uint32_t version) {
  std::vector<uint8_t> out;
  put32(out, magic);
  put32(out, version);
  for (const saStar& s : stars) {
    putFloat(out, s.azimuth);
    putFloat(out, s.elevation);
    putFloat(out, s.magnitude);
  }
  return out;
}
