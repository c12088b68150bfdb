// Little-endian field readers for the file formats the engine decodes
// (archives, models, textures, string tables), and a writer for the game's
// records. They go byte by byte, so a field may sit at any offset and the
// host's byte order never matters.
#pragma once
#include <cstdint>
#include <cstring>

inline uint16_t ztReadU16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline void ztWriteU16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline uint32_t ztReadU32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline int32_t ztReadI32(const uint8_t* p) { return (int32_t)ztReadU32(p); }
inline float ztReadF32(const uint8_t* p) {
  uint32_t bits = ztReadU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
