// Arbitrary bytes as an auto-save file: a point is taken only with the
// 20-byte shape, a zero first word and values inside their ranges.
#include <cmath>
#include <cstring>

#include "drel/drelprogress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  drelAutoSave a = {-7, -7, 0};
  const int ok = drelParseAutoSave(data, size, &a);
  if (!ok) {
    if (a.level != -7 || a.checkpoint != -7) __builtin_trap();   // nothing written on refusal
    return 0;
  }
  uint32_t first;
  memcpy(&first, data, 4);
  if (size != 20 || first != 0 || a.level < 0 || a.level > 127 || a.checkpoint < 0 || a.checkpoint > 49 ||
      !std::isfinite(a.difficulty))
    __builtin_trap();
  return 0;
}
