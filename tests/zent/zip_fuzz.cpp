// The archive reader on arbitrary files: the directory is read, and every
// entry small enough is extracted, without reading or writing out of bounds.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "zent/ztzip.h"

namespace {

// The reader takes a path: each input goes through one scratch file.
struct Scratch {
  char path[64];
  Scratch() { snprintf(path, sizeof path, "zip_fuzz.%d.zip", static_cast<int>(getpid())); }
  ~Scratch() { remove(path); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  const char* path = scratch.path;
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
