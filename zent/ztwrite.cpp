#include "zent/ztwrite.h"

#include "host/hfile.h"

int ztWriteWholeFile(const char* path, const void* data, size_t size) {
  if (!path) return 0;
  // A fresh game directory has no "save" yet; whether that worked, the
  // write itself tells.
  hostFileMakeDirs(path);
  return hostFileWrite(path, data, size);
}

void ztRemoveStaleWrites(void) {
  hostFileRemoveStale(".");
  hostFileRemoveStale("save");
}

FILE* ztFileOpen(const char* path, const char* mode) { return path && mode ? hostFileOpen(path, mode) : nullptr; }

int ztFileClose(FILE* f) { return f ? fclose(f) : EOF; }
