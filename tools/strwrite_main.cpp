// strwrite: turns a text source into a ".str" string table.
//   strwrite in.txt out.str
// The source has one entry a line, "id<TAB>name<TAB>text" (see strwrite.h).
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/strwrite.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: strwrite in.txt out.str\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fprintf(stderr, "strwrite: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string source{std::istreambuf_iterator<char>(in), {}};
  std::vector<swEntry> entries;
  std::string err;
  if (!swParse(source, &entries, &err)) {
    fprintf(stderr, "strwrite: %s: %s\n", argv[1], err.c_str());
    return 1;
  }
  if (entries.size() > 65535) {
    fprintf(stderr, "strwrite: at most 65535 entries\n");
    return 1;
  }
  if (!swWrite(argv[2], swBuild(entries))) {
    fprintf(stderr, "strwrite: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
