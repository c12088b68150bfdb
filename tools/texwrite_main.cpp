// texwrite: writes a solid-colour ".tex" file.
//   texwrite [-fxt1] [-mip] out.tex width height r g b [a]
// a given: 4 components. -fxt1 stores every mip level as an FXT1 payload
// (colour fields cut to 5 bits); -mip sets the mipmap flag.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/texwrite.h"

int main(int argc, char** argv) {
  bool fxt1 = false;
  twHeader h;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    if (!strcmp(argv[i], "-fxt1"))
      fxt1 = true;
    else if (!strcmp(argv[i], "-mip"))
      h.mipmap = 1;
    else
      break;
  }
  int rest = argc - i;
  if (rest != 6 && rest != 7) {
    fprintf(stderr, "usage: texwrite [-fxt1] [-mip] out.tex width height r g b [a]\n");
    return 2;
  }
  const char* out = argv[i];
  h.width = (uint32_t)strtoul(argv[i + 1], nullptr, 10);
  h.height = (uint32_t)strtoul(argv[i + 2], nullptr, 10);
  h.components = rest == 7 ? 4 : 3;
  if (h.width == 0 || h.height == 0 || h.width > 4096 || h.height > 4096) {
    fprintf(stderr, "texwrite: width and height from 1 to 4096\n");
    return 2;
  }
  std::vector<uint8_t> colour;
  for (int k = i + 3; k < argc; k++) colour.push_back((uint8_t)strtoul(argv[k], nullptr, 10));
  std::vector<uint8_t> file =
      fxt1 ? twFxt1(h, (int32_t)h.width, (int32_t)h.height,
                    twFxt1SolidLevels((int32_t)h.width, (int32_t)h.height, colour[2] >> 3, colour[1] >> 3,
                                      colour[0] >> 3))
           : twSolid(h, colour);
  if (!twWrite(out, file)) {
    fprintf(stderr, "texwrite: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
