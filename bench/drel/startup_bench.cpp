// Wall time from process start to exit of the game run to its first swapped
// frame (firstframe_tool, in a fresh copy of the sample data) against the
// smallest OpenGL program (glmin_tool), under the same display. The two are
// started in turn, so that both meet the same load; medians of 11 runs each.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/scratch.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

const fs::path kSample = fs::path(DREL_SOURCE_DIR) / "data" / "sample";
fs::path kGameDir;

// Milliseconds from spawning the program in dir to its exit; negative when
// it could not be started or failed.
double runMs(const char* program, const fs::path& dir) {
  fs::current_path(dir);
  char* argv[] = {const_cast<char*>(program), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

void freshGameDir() {
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(kGameDir);
  fs::create_directories(kGameDir);
  fs::copy(kSample, kGameDir, fs::copy_options::recursive);
  fs::create_directories(kGameDir / "save");
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  if (!getenv("DISPLAY")) {
    printf("drel_startup_bench: no display, nothing measured (run under xvfb-run)\n");
    return 0;
  }
  setenv("DREL_HEADLESS", "1", 0);
  kGameDir = benchScratchDir("drel_startup_bench");
  std::vector<double> minimal, game;
  for (int rep = 0; rep < 11; rep++) {
    double m = runMs(GLMIN_TOOL, fs::temp_directory_path());
    freshGameDir();
    double g = runMs(FIRSTFRAME_TOOL, kGameDir);
    if (m < 0 || g < 0) {
      printf("drel_startup_bench: a run failed (minimal %.1f, game %.1f)\n", m, g);
      return 1;
    }
    minimal.push_back(m);
    game.push_back(g);
  }
  double m = median(minimal), g = median(game);
  printf("| start-up to the first frame | wall time |\n|---|---|\n");
  printf("| minimal OpenGL program | %.1f ms |\n| the game | %.1f ms |\n", m, g);
  printf("ratio %.2f\n", g / m);
  return 0;
}
