// The patch container reader on any bytes, with the signature check left
// out so the fuzzer reaches the table and its paths.
#include <cstddef>
#include <cstdint>

#include "updater/drelpatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  drelPatchInfo info;
  int ept = 0;
  if (drelPatchParse(data, size, &info, &ept)) {
    // what the applier relies on, given a reader that said yes
    for (const drelPatchEntry& e : info.entries) {
      if (info.payloadStart + e.payloadOffset + e.payloadLength > size - DP_SIG_SIZE) __builtin_trap();
      if (!drelPatchPathAllowed(e.path)) __builtin_trap();
    }
  }
  return 0;
}
