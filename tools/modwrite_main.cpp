// modwrite DIR: writes the sample models and trees into DIR.
#include <cstdio>
#include <string>

#include "tools/modwrite.h"

int main(int argc, char** argv) {
  // Exits 2 on wrong usage. It exits 1 at the first file that cannot be saved, leaving earlier
  // files in place; all four images are built before any is saved.
  if (argc != 2) {
    fprintf(stderr, "usage: modwrite DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } files[] = {
      {"cube.mod", mwWriteModel(mwCube())},
      {"twoslot.mod", mwWriteModel(mwTwoSlot())},
      {"world.mod", mwWriteModel(mwWorld())},
      {"box.bsp", mwWriteBsp(mwBoxTree())},
  };
  for (auto& f : files) {
    std::string path = dir + "/" + f.name;
    if (!mwSave(path, f.bytes)) {
      fprintf(stderr, "modwrite: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
