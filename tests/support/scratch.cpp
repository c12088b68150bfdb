// Every test process works in a fresh directory of its own, made under the
// build's testrun/ folder (or the system's temporary folder when that cannot
// be made), so tests that write files by relative names can run in parallel
// without meeting each other's files and never write into the folder they
// were started from. It is removed at the end.
#include "tests/support/scratch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

static fs::path processHome, processDir;
static fs::path scratchHome, scratchDir;

// A new directory "<parent>/<prefix>XXXXXX"; empty when it cannot be made.
static fs::path makeUnique(const fs::path& parent, const std::string& prefix) {
  std::string name = (parent / (prefix + "XXXXXX")).string();
  if (!mkdtemp(name.data())) return {};
  return name;
}

static fs::path scratchRoot(void) {
  std::error_code ec;
#ifdef DREL_SCRATCH_ROOT
  fs::path root = DREL_SCRATCH_ROOT;
  fs::create_directories(root, ec);
  if (!ec && fs::is_directory(root, ec)) return root;
#endif
  return fs::temp_directory_path(ec);
}

int enterScratchDir(const char* prefix) {
  fs::path parent = processDir.empty() ? scratchRoot() : processDir;
  fs::path dir = makeUnique(parent, prefix);
  if (dir.empty()) return 0;
  std::error_code ec;
  fs::create_directories(dir / "save", ec);
  if (ec) {
    fs::remove_all(dir, ec);
    return 0;
  }
  scratchHome = fs::current_path();
  scratchDir = dir;
  fs::current_path(scratchDir);
  return 1;
}

void leaveScratchDir(void) {
  if (scratchDir.empty()) return;
  std::error_code ec;
  fs::current_path(scratchHome, ec);
  fs::remove_all(scratchDir, ec);
  scratchDir.clear();
}

namespace {

class ScratchDirectory : public ::testing::Environment {
 public:
  void SetUp() override {
    processHome = fs::current_path();
    processDir = makeUnique(scratchRoot(), "run." + std::to_string(getpid()) + ".");
    ASSERT_FALSE(processDir.empty()) << "cannot make a scratch directory";
    fs::current_path(processDir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::current_path(processHome, ec);
    if (!processDir.empty()) fs::remove_all(processDir, ec);
    processDir.clear();
  }
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new ScratchDirectory);

}  // namespace
