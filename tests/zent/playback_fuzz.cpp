// Recorded input from outside: checked, then played to its end.
#include <cstddef>
#include <cstdint>

#include "zent/ztinput.h"
#include "zent/ztmain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  ztInitGlobals();
  if (!ztPlayBack(data, (int)size)) return 0;
  for (size_t frame = 0; frame <= size / 8 + 1 && ztIsPlayingBack(); frame++) {
    ztUpdateInput();
    ztGetInputValue(ztGetInputEventCount() ? ztGetInputEvents()[0].code : 0);
  }
  if (ztIsPlayingBack()) __builtin_trap();   // it always ends within that many frames
  return 0;
}
