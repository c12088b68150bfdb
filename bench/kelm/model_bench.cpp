// Decode time of a large generated model: 10,000 triangles over 64 slots,
// with and without shadow meshes (built for every slot).
#include <benchmark/benchmark.h>

#include "kelm/klmodel.h"
#include "tools/modwrite.h"

// The model is built and encoded once, outside the loop, so only klModelDecode and klModelFree are
// timed.
static void decode(benchmark::State& state, bool hulls) {
  mwModel m = mwGrid(10000, 64);
  if (hulls)
    for (mwSlot& s : m.slots) s.shadowMesh = 1;
  std::vector<uint8_t> bytes = mwWriteModel(m);
  char err[256];
  for (auto _ : state) {
    klModelData md;
    // On a decode failure, the decoder's message becomes the skip reason and the loop stops.
    if (!klModelDecode(&md, bytes.data(), (uint32_t)bytes.size(), err, sizeof err)) {
      state.SkipWithError(err);
      break;
    }
    benchmark::DoNotOptimize(md.vertices);
    // Freeing in every iteration keeps memory flat and counts the release in the time.
    klModelFree(&md);
  }
  // Throughput is measured in encoded input bytes.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
  state.counters["triangles"] = 10000;
  state.counters["slots"] = 64;
}

static void BM_ModelDecode(benchmark::State& state) { decode(state, false); }
static void BM_ModelDecodeWithShadowMeshes(benchmark::State& state) { decode(state, true); }
BENCHMARK(BM_ModelDecode);
BENCHMARK(BM_ModelDecodeWithShadowMeshes);
BENCHMARK_MAIN();
