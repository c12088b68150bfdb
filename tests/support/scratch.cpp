// Every test process works in a fresh directory of its own under its
// binary's directory, so tests that write files by relative names can run
// in parallel without meeting each other's files. It is removed at the end.
#include "tests/support/scratch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

static std::filesystem::path scratchHome, scratchDir;

int enterScratchDir(const char* prefix) {
  scratchHome = std::filesystem::current_path();
  std::string name = std::string(prefix) + "XXXXXX";
  if (!mkdtemp(name.data())) return 0;
  scratchDir = scratchHome / name;
  std::filesystem::create_directories(scratchDir / "save");
  std::filesystem::current_path(scratchDir);
  return 1;
}

void leaveScratchDir(void) {
  if (scratchDir.empty()) return;
  std::filesystem::current_path(scratchHome);
  std::filesystem::remove_all(scratchDir);
  scratchDir.clear();
}

namespace {

class ScratchDirectory : public ::testing::Environment {
 public:
  void SetUp() override {
    home = std::filesystem::current_path();
    dir = home / ("run." + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::current_path(home, ec);
    std::filesystem::remove_all(dir, ec);
  }

 private:
  std::filesystem::path home, dir;
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new ScratchDirectory);

}  // namespace
