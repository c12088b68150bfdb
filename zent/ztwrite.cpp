#include "zent/ztwrite.h"

#include <cstdio>
#include <string>

int ztWriteWholeFile(const char* path, const void* data, size_t size) {
  if (!path) return 0;
  std::string file = path;
  for (char& c : file)
    if (c == '\\') c = '/';
  std::string tmp = file + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return 0;
  bool ok = fwrite(data, 1, size, f) == size;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(tmp.c_str(), file.c_str()) != 0) {
    remove(tmp.c_str());
    return 0;
  }
  return 1;
}
