/*
 * Feeds zlib's crc32 in pieces of at most 2^30 bytes, so a size_t length wider than uInt is still
 * covered.
 */
#include "host/hcrc.h"

#include <zlib.h>

uint32_t hostCrc32(uint32_t crc, const void* data, size_t size) {
  const Bytef* p = static_cast<const Bytef*>(data);
  while (size > 0) {  // zlib takes 32-bit lengths
    uInt n = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
    crc = static_cast<uint32_t>(crc32(crc, p, n));
    p += n;
    size -= n;
  }
  return crc;
}
