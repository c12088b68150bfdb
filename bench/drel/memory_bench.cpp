// Peak resident memory of the game's benchmark run ("drelmain -test", in a
// fresh copy of the sample data) against the smallest OpenGL program
// (glmin_tool), under the same display, started in turn; medians of five
// runs each. The peak is the kernel's count for the finished process; the
// split comes from the process's memory map, read every few milliseconds
// while it runs, at the reading with the most resident. DREL_MEMORY_BEFORE
// may name an earlier build of drelmain, run in the same turns and shown in
// a column of its own. The same program drawing one triangle is measured
// too: a software driver's first shader compilation alone costs a share
// that no drawing program escapes, and its ratio shows what is left.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/scratch.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

const fs::path kSample = fs::path(DREL_SOURCE_DIR) / "data" / "sample";

enum Part { kDriverCode, kHeap, kAnonymous, kProgram, kOther, kParts };
const char* const kPartNames[kParts] = {
    "GL driver and its compiler (libLLVM, *_dri.so)", "heap (brk)", "anonymous maps, stacks",
    "the program's own file", "other libraries, files, shared memory"};

using Split = std::array<long, kParts>;  // KiB

struct Run {
  long peakKiB = -1;
  Split split{};
};

Part partOf(const std::string& name, const std::string& program) {
  if (name.find("libLLVM") != std::string::npos || name.find("_dri.so") != std::string::npos)
    return kDriverCode;
  if (name == "[heap]") return kHeap;
  if (name.empty() || name == "[stack]" || name.rfind("[anon", 0) == 0) return kAnonymous;
  if (name == program) return kProgram;
  return kOther;
}

// The resident KiB of each part, from /proc/<pid>/smaps; false once the
// process has gone.
bool readSplit(pid_t pid, const std::string& program, Split* out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  if (!in) return false;
  Split s{};
  std::string line;
  Part part = kOther;
  bool any = false;
  while (std::getline(in, line)) {
    if (line.rfind("Rss:", 0) == 0) {
      s[part] += std::atol(line.c_str() + 4);
      any = true;
      continue;
    }
    // a mapping's line: range, permissions, offset, device, inode, name
    if (line.empty() || !isxdigit((unsigned char)line[0]) || line.find('-') == std::string::npos) continue;
    size_t pos = 0;
    for (int field = 0; field < 5 && pos != std::string::npos; field++) {
      pos = line.find_first_not_of(' ', line.find(' ', pos));
    }
    std::string name = pos == std::string::npos ? "" : line.substr(pos);
    part = partOf(name, program);
  }
  if (!any) return false;
  *out = s;
  return true;
}

long total(const Split& s) {
  long t = 0;
  for (long v : s) t += v;
  return t;
}

Run measure(const char* program, const char* arg, const fs::path& dir) {
  Run run;
  fs::current_path(dir);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(arg), nullptr};
  if (!arg) argv[1] = nullptr;
  pid_t pid;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return run;
  std::string exe = fs::canonical(program).string();
  for (;;) {
    Split s;
    if (readSplit(pid, exe, &s) && total(s) > total(run.split)) run.split = s;
    int status = 0;
    struct rusage usage;
    pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) run.peakKiB = usage.ru_maxrss;
      return run;
    }
    if (done < 0) return run;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void freshGameDir(const fs::path& dir) {
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(kSample, dir, fs::copy_options::recursive);
  fs::create_directories(dir / "save");
}

long medianOf(std::vector<long> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The run whose peak is the median, for its split.
const Run& medianRun(const std::vector<Run>& runs) {
  std::vector<long> peaks;
  for (const Run& r : runs) peaks.push_back(r.peakKiB);
  long m = medianOf(peaks);
  for (const Run& r : runs)
    if (r.peakKiB == m) return r;
  return runs.front();
}

double mib(long kib) { return kib / 1024.0; }

}  // namespace

int main() {
  if (!getenv("DISPLAY")) {
    printf("drel_memory_bench: no display, nothing measured (run under xvfb-run)\n");
    return 0;
  }
  setenv("DREL_HEADLESS", "1", 0);
  fs::path gameDir = benchScratchDir("drel_memory_bench");
  const char* before = getenv("DREL_MEMORY_BEFORE");
  if (before && !*before) before = nullptr;
  std::vector<Run> minimal, triangle, game, earlier;
  for (int rep = 0; rep < 5; rep++) {
    Run m = measure(GLMIN_TOOL, nullptr, fs::temp_directory_path());
    Run t = measure(GLMIN_TOOL, "-triangle", fs::temp_directory_path());
    freshGameDir(gameDir);
    Run g = measure(DRELMAIN, "-test", gameDir);
    Run e;
    if (before) {
      freshGameDir(gameDir);
      e = measure(before, "-test", gameDir);
    }
    if (m.peakKiB < 0 || t.peakKiB < 0 || g.peakKiB < 0 || (before && e.peakKiB < 0)) {
      printf("drel_memory_bench: a run failed\n");
      return 1;
    }
    minimal.push_back(m);
    triangle.push_back(t);
    game.push_back(g);
    if (before) earlier.push_back(e);
  }
  const Run& m = medianRun(minimal);
  const Run& g = medianRun(game);
  const Run* e = before ? &medianRun(earlier) : nullptr;
  printf("| peak resident memory | minimal OpenGL program | drelmain -test | difference |%s\n",
         e ? " earlier drelmain |" : "");
  printf("|---|---|---|---|%s\n", e ? "---|" : "");
  auto row = [&](const char* name, long mk, long gk, long ek) {
    printf("| %s | %.1f MiB | %.1f MiB | %+.1f MiB |", name, mib(mk), mib(gk), mib(gk - mk));
    if (e) printf(" %.1f MiB |", mib(ek));
    printf("\n");
  };
  row("peak (kernel's count), median of 5", m.peakKiB, g.peakKiB, e ? e->peakKiB : 0);
  for (int p = 0; p < kParts; p++) row(kPartNames[p], m.split[p], g.split[p], e ? e->split[p] : 0);
  row("the split's sum (the reading with the most)", total(m.split), total(g.split), e ? total(e->split) : 0);
  printf("ratio %.2f", double(g.peakKiB) / double(m.peakKiB));
  if (e) printf(" (earlier %.2f)", double(e->peakKiB) / double(m.peakKiB));
  const Run& t = medianRun(triangle);
  printf("\nthe minimal program drawing one triangle: %.1f MiB (GL driver %.1f MiB, heap %.1f MiB); ratio %.2f",
         mib(t.peakKiB), mib(t.split[kDriverCode]), mib(t.split[kHeap]), double(g.peakKiB) / double(t.peakKiB));
  if (e) printf(" (earlier %.2f)", double(e->peakKiB) / double(t.peakKiB));
  printf("\n");
  return 0;
}
