// The archive reader on arbitrary files: the directory is read, and every
// entry small enough is extracted, without reading or writing out of bounds.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "zent/ztzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static char path[64];
  if (!path[0]) snprintf(path, sizeof path, "zip_fuzz.%d.zip", static_cast<int>(getpid()));
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  if (ztZipArchive* zip = ztZipOpen(path)) {
    for (int i = 0; i < zip->count; i++) {
      ztZipFind(zip, zip->entries[i].name);
      uint32_t n = ztZipEntrySize(zip, i);
      if (n > (1u << 20)) continue;
      std::vector<uint8_t> buf(n);
      ztZipExtract(zip, i, buf.data());
    }
    ztZipClose(zip);
  }
  return 0;
}
