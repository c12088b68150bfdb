// Demanding and loading 1000 small resources from an archive through the
// load pump, and fewer through loads at once. Every read costs at least one
// 10 ms sleep of the main thread, so these figures are dominated by it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/zipwrite.h"
#include "zent/ztfile.h"
#include "zent/ztio.h"
#include "zent/ztres.h"

namespace fs = std::filesystem;

namespace {

constexpr int kResources = 1000;

std::string resourceName(int i) { return "res" + std::to_string(i); }

// A scratch game directory with data\base.zip holding the resources.
struct Scratch {
  fs::path home, dir;
  Scratch() {
    home = fs::current_path();
    char name[] = "resbenchXXXXXX";
    dir = home / mkdtemp(name);
    fs::current_path(dir);
    fs::create_directories("data");
    std::vector<zipwEntry> entries;
    for (int i = 0; i < kResources; i++)
      entries.push_back(zipwFile(resourceName(i) + ".lua", std::vector<uint8_t>(256, static_cast<uint8_t>(i))));
    zipwWrite("data/base.zip", entries);
    ztStartIoThread();
    ztInitResources();
    ztOpenArchives();
  }
  ~Scratch() {
    ztInitResources();
    ztCloseArchives();
    ztStopIoThread();
    fs::current_path(home);
    fs::remove_all(dir);
  }
};

std::vector<ztResourceRecord*> findAll(int n) {
  std::vector<ztResourceRecord*> rs;
  for (int i = 0; i < n; i++) rs.push_back(ztFindResource(resourceName(i).c_str(), ".lua"));
  return rs;
}

void releaseAll(const std::vector<ztResourceRecord*>& rs) {
  for (ztResourceRecord* r : rs) ztReleaseResource(r);
}

void demandAndPump(benchmark::State& state) {
  Scratch scratch;
  for (auto _ : state) {
    std::vector<ztResourceRecord*> rs = findAll(kResources);
    for (ztResourceRecord* r : rs) ztDemandResource(r);
    while (ztIsLoadingResources()) ztUpdateResources();
    state.PauseTiming();
    releaseAll(rs);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kResources);
}

void loadAtOnce(benchmark::State& state) {
  Scratch scratch;
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<ztResourceRecord*> rs = findAll(n);
    for (ztResourceRecord* r : rs) ztGetResource(r);
    state.PauseTiming();
    releaseAll(rs);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The existence checks of the look-ups, once the directory listings are
// settled (a directory changed within the last second is read again).
void findOnly(benchmark::State& state) {
  Scratch scratch;
  sleep(2);
  for (auto _ : state) benchmark::DoNotOptimize(findAll(kResources));
  state.SetItemsProcessed(state.iterations() * kResources);
}

BENCHMARK(demandAndPump)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(loadAtOnce)->Arg(100)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(findOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
