// Every test process works in a fresh directory of its own under its
// binary's directory, so tests that write files by relative names can run
// in parallel without meeting each other's files. It is removed at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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
