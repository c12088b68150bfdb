// A benchmark's scratch folder: made fresh under the temporary folder with
// a name of its own (the given name and a unique ending), so that benchmarks
// running at the same time never share files, and removed when the program
// ends.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline std::filesystem::path benchScratchDir(const char* name) {
  static std::vector<std::filesystem::path> made;
  std::string pattern = (std::filesystem::temp_directory_path() / name).string() + ".XXXXXX";
  if (!mkdtemp(pattern.data())) {
    perror("benchmark scratch folder");
    exit(1);
  }
  if (made.empty())
    atexit([] {
      std::error_code ignored;
      std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
      for (const std::filesystem::path& dir : made) std::filesystem::remove_all(dir, ignored);
    });
  made.push_back(pattern);
  return made.back();
}
