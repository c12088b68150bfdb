// CRC-32 with the ZIP polynomial (start with 0, feed the bytes in pieces).
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t hostCrc32(uint32_t crc, const void* data, size_t size);
