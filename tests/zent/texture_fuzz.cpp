// The ".tex" reader: whatever ztCheckTexture accepts, every read the upload
// makes stays inside the file (the pixels, or each FXT1 level from the one
// the size limit starts at down to the end of the chain).
#include <cstdint>
#include <cstring>
#include <vector>

#include "zent/zttexture.h"

static volatile uint32_t sink;   // keeps the reads

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < ZT_TEX_HEADER_SIZE) return 0;
  ztTexHeader h;
  memcpy(&h, data, sizeof h);
  std::vector<uint8_t> payload(data + ZT_TEX_HEADER_SIZE, data + size);   // exactly sized
  char why[128];
  if (!ztCheckTexture(&h, payload.data(), payload.size(), why, sizeof why)) return 0;
  if (!(h.flags & ZT_TEXFLAG_FXT1)) {
    uint32_t sum = 0;
    for (uint64_t i = 0; i < (uint64_t)h.width * h.height * h.components; i++) sum += payload[i];
    sink = sum;
    return 0;
  }
  int32_t w, hh;
  memcpy(&w, &payload[ZT_FXT1_WIDTH], 4);
  memcpy(&hh, &payload[ZT_FXT1_HEIGHT], 4);
  while (w > 0 && hh > 0 && (w > 1024 || hh > 1024)) w /= 2, hh /= 2;
  for (; w >= 1 && hh >= 1; w /= 2, hh /= 2) {
    std::vector<uint8_t> texels((size_t)w * hh * 4);
    if (!ztReadFxt1Level(payload.data(), payload.size(), w, hh, texels.data())) __builtin_trap();
  }
  return 0;
}
