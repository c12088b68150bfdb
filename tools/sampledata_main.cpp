// sampledata: writes the sample game data into a directory.
//   sampledata sourcedir outdir
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/sampledata.h"

// Exit code 2 means a bad command line; 1 means a file that could not be built or written.
int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: sampledata sourcedir outdir\n");
    return 2;
  }
  std::vector<sdFile> files;
  std::string err;
  if (!sdBuildSample(argv[1], &files, &err)) {
    fprintf(stderr, "sampledata: %s\n", err.c_str());
    return 1;
  }
  for (const sdFile& f : files) {
    std::filesystem::path path = std::filesystem::path(argv[2]) / f.path;
    std::error_code ec;
    // Errors here are ignored on purpose; a directory that could not be made shows up as a failed
    // write below.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream outFile(path, std::ios::binary);
    outFile.write((const char*)f.bytes.data(), (std::streamsize)f.bytes.size());
    // Writing stops at the first failure, and the files already written stay in place.
    if (!outFile.flush()) {
      fprintf(stderr, "sampledata: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
