// FXT1 decoding: the compressed mip levels of texture files are turned into
// 32-bit texels in software, since the drivers cannot be relied on to take
// FXT1 themselves. A level is 8 x 4 texel blocks of 16 bytes, in rows from
// left to right, block rows from the first texel row down. Texels come out
// as blue, green, red, alpha bytes in memory.
#pragma once
#include <cstddef>
#include <cstdint>

typedef struct ztFxt1Level {
  int32_t width, height;   // texels
  uint32_t* texels;        // width x height
} ztFxt1Level;

// Bytes of block data a level reads: whole blocks only (a partial block at
// the right or bottom edge is neither read nor written).
size_t ztFxt1LevelSize(int32_t width, int32_t height);

// Decodes ztFxt1LevelSize(width, height) bytes of blocks into the level.
void ztFxt1Decode(const ztFxt1Level* level, const uint8_t* blocks);

// One block each, by mode: output width, the block's texel column and row,
// the output and the block as four little-endian words.
void ztFxt1DecodeMixed(int32_t width, int32_t x, int32_t y, uint32_t* out, const uint32_t w[4]);
void ztFxt1DecodeHi(int32_t width, int32_t x, int32_t y, uint32_t* out, const uint32_t w[4]);
void ztFxt1DecodeChroma(int32_t width, int32_t x, int32_t y, uint32_t* out, const uint32_t w[4]);
void ztFxt1DecodeAlpha(int32_t width, int32_t x, int32_t y, uint32_t* out, const uint32_t w[4]);
