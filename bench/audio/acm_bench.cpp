// Decode speed of the compressed-audio format on a long generated stream,
// in samples per second, at the shapes music and sound effects use.
#include "audio/acm.h"
#include "tools/acmwrite.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct Source {
  const std::vector<uint8_t> *bytes;
  size_t pos;
};

int sourceRead(void *handle, void *buf, int count) {
  Source *s = (Source *)handle;
  size_t n = std::min<size_t>((size_t)count, s->bytes->size() - s->pos);
  memcpy(buf, s->bytes->data() + s->pos, n);
  s->pos += n;
  return (int)n;
}

// A minute of stereo at 22050 Hz per iteration.
void BM_AcmDecode(benchmark::State &state) {
  const int levels = (int)state.range(0), rows = (int)state.range(1);
  const uint32_t samples = 22050 * 2 * 60;
  std::vector<uint8_t> stream = acmwRandomStream(1, 2, 22050, levels, rows, samples);
  std::vector<uint8_t> pcm(65536);
  for (auto _ : state) {
    Source src{&stream, 0};
    acmDecoder *d = acmOpenSized(sourceRead, &src, stream.size(), nullptr, nullptr, nullptr);
    int64_t total = 0;
    for (int n; (n = acmRead(d, pcm.data(), (int)pcm.size())) > 0;) total += n;
    acmClose(d);
    if (total != samples * 2) state.SkipWithError("short decode");
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["samples/s"] =
      benchmark::Counter((double)samples * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["MB in"] = (double)stream.size() / 1e6;
}
BENCHMARK(BM_AcmDecode)->Args({7, 16})->Args({5, 64})->Args({0, 64})->Args({10, 3})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
