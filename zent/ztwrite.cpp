#include "zent/ztwrite.h"

#include "host/hfile.h"

int ztWriteWholeFile(const char* path, const void* data, size_t size) {
  return path ? hostFileWrite(path, data, size) : 0;
}
