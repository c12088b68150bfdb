// texwrite: writes a solid-colour ".tex" file.
//   texwrite out.tex width height r g b [a]    (a given: 4 components)
#include <cstdio>
#include <cstdlib>

#include "tools/texwrite.h"

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    fprintf(stderr, "usage: texwrite out.tex width height r g b [a]\n");
    return 2;
  }
  twHeader h;
  h.width = (uint32_t)strtoul(argv[2], nullptr, 10);
  h.height = (uint32_t)strtoul(argv[3], nullptr, 10);
  h.components = argc == 8 ? 4 : 3;
  if (h.width == 0 || h.height == 0 || h.width > 4096 || h.height > 4096) {
    fprintf(stderr, "texwrite: width and height from 1 to 4096\n");
    return 2;
  }
  std::vector<uint8_t> colour;
  for (int i = 4; i < argc; i++) colour.push_back((uint8_t)strtoul(argv[i], nullptr, 10));
  if (!twWrite(argv[1], twSolid(h, colour))) {
    fprintf(stderr, "texwrite: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
