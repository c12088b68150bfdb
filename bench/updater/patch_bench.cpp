// Applying a signed patch to a 50 MB installation of which 10 % changes:
// the rate over the installation's size, and the share of the time spent
// verifying (signature, format, old files) before the first write.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/hsign.h"
#include "tools/patchwrite.h"
#include "updater/drelpatch.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// 50 files of 1 MiB (1 << 20 bytes), 50 MiB in all.
constexpr int kFiles = 50;
constexpr size_t kFileSize = 1 << 20;

// Data that compresses somewhat, as game archives do.
std::vector<char> fileData(int n) {
  std::vector<char> d(kFileSize);
  // The start value differs for each n, so no two files have the same content.
  uint32_t x = 2463534242u + (uint32_t)n;
  for (size_t i = 0; i < d.size(); i++) {
    // The xorshift steps 13, 17, 5 make the next value of x.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Bytes take x's low 6 bits, with 'a' added in the first 32 of every 64 positions.
    d[i] = (char)((x & 0x3f) + (i % 64 < 32 ? 'a' : 0));
  }
  return d;
}

void put(const fs::path& p, const std::vector<char>& d) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(d.data(), (std::streamsize)d.size());
}

Clock::time_point gFirstCall;
bool gCalled;
void* firstCall(unsigned id, void*) {
  if (!gCalled) gFirstCall = Clock::now();
  gCalled = true;
  return nullptr;
}

void BM_PatchApply50MB(benchmark::State& state) {
  fs::path root = fs::absolute("patch_bench.tmp");
  fs::remove_all(root);
  for (int i = 0; i < kFiles; i++) {
    std::vector<char> d = fileData(i);
    std::string name = "data/part" + std::to_string(i) + ".arc";
    put(root / "old" / name, d);
    if (i % 10 == 0)  // a tenth of the files change here and there
      for (size_t at = 0; at < d.size(); at += 4096) d[at] ^= 0x55;
    put(root / "new" / name, d);
  }
  uint8_t seed[32] = {1, 2, 3};
  drelPatchSettings s{};
  // The public key comes from the same seed that signs the patch in pwBuild, so the signature
  // check can pass.
  hostEd25519Public(seed, s.publicKey);
  drelPatchConfigure(&s);
  std::vector<pwItem> items;
  std::string err;
  pwDiffTrees((root / "old").string(), (root / "new").string(), PW_SMALLEST, &items, &err);
  std::vector<uint8_t> patch = pwBuild({}, items, seed);
  std::ofstream(root / "p.rtp", std::ios::binary).write((const char*)patch.data(), (std::streamsize)patch.size());
  // Both paths are quoted, so a space in the temporary path still leaves two arguments.
  std::string cmd = '"' + (root / "inst").string() + "\" \"" + (root / "p.rtp").string() + '"';

  double verify = 0, total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root / "inst");
    // A fresh copy of the old tree is made for every apply, outside the timed part.
    fs::copy(root / "old", root / "inst", fs::copy_options::recursive);
    // Cleared so firstCall records the time of this apply's first callback only.
    gCalled = false;
    state.ResumeTiming();
    Clock::time_point start = Clock::now();
    unsigned r = drelPatchApply32(cmd.c_str(), firstCall, 1);
    Clock::time_point end = Clock::now();
    if (r != DRELPATCH_APPLIED) state.SkipWithError("not applied");
    // The verifying share is the time from the start of the apply to its first callback.
    verify += std::chrono::duration<double>(gFirstCall - start).count();
    total += std::chrono::duration<double>(end - start).count();
  }
  // The rate is over the whole 50 MiB installation for each iteration, not over the changed bytes.
  state.SetBytesProcessed((int64_t)state.iterations() * kFiles * (int64_t)kFileSize);
  state.counters["patch_KB"] = (double)patch.size() / 1024;
  state.counters["verify_share"] = total > 0 ? verify / total : 0;
  // Settings are cleared with nullptr once the run is over.
  drelPatchConfigure(nullptr);
  fs::remove_all(root);
}
// Five iterations in wall-clock time, since most of the work is file input and output.
BENCHMARK(BM_PatchApply50MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
