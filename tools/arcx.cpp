// arcx: looks into the game's archives with the game's own reader.
//   arcx list ARCHIVE        every usable entry: name, sizes, CRC-32
//   arcx cat ARCHIVE NAME    the entry's bytes to stdout
//   arcx explode FILE        a raw DCL stream, decoded to stdout
// A bad stream or a CRC mismatch is reported and the exit status is 1.
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/hexplode.h"
#include "zent/ztgame.h"
#include "zent/ztzip.h"

namespace {

int usage(void) {
  fprintf(stderr, "usage: arcx list ARCHIVE | arcx cat ARCHIVE NAME | arcx explode FILE\n");
  return 2;
}

ztZipArchive* openArchive(const char* path) {
  ztZipArchive* zip = ztZipOpen(path);
  if (!zip) fprintf(stderr, "arcx: %s: cannot open\n", path);
  return zip;
}

int list(const char* path) {
  ztZipArchive* zip = openArchive(path);
  if (!zip) return 1;
  for (int i = 0; i < zip->count; i++) {
    const ztZipEntry& e = zip->entries[i];
    printf("%s\t%u\t%u\t%08x\n", e.name, e.compressedSize, e.uncompressedSize, e.crc);
  }
  ztZipClose(zip);
  return 0;
}

int cat(const char* path, const char* name) {
  ztZipArchive* zip = openArchive(path);
  if (!zip) return 1;
  int status = 1;
  int i = ztZipFind(zip, name);
  if (i < 0) {
    fprintf(stderr, "arcx: %s: no entry %s\n", path, name);
  } else {
    std::vector<uint8_t> data(ztZipEntrySize(zip, i));
    if (!ztZipExtract(zip, i, data.data())) {
      fprintf(stderr, "arcx: %s: %s\n", name, ztZipLastError());
    } else if ((data.empty() || fwrite(data.data(), 1, data.size(), stdout) == data.size()) && fflush(stdout) == 0) {
      status = 0;
    }
  }
  ztZipClose(zip);
  return status;
}

size_t readFile(void* user, uint8_t* buf, size_t size) { return fread(buf, 1, size, static_cast<FILE*>(user)); }
size_t writeOut(void*, const uint8_t* buf, size_t size) { return fwrite(buf, 1, size, stdout); }

int explode(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "arcx: %s: cannot open\n", path);
    return 1;
  }
  int r = hostExplode(readFile, writeOut, f);
  fclose(f);
  if (r != HOST_EXPLODE_OK) {
    fprintf(stderr, "arcx: %s: %s\n", path, hostExplodeMessage(r));
    return 1;
  }
  return fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !strcmp(argv[1], "list")) return list(argv[2]);
  if (argc == 4 && !strcmp(argv[1], "cat")) return cat(argv[2], argv[3]);
  if (argc == 3 && !strcmp(argv[1], "explode")) return explode(argv[2]);
  return usage();
}

