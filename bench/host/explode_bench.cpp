// Explode throughput (output bytes per second) on the 64 KB fixture streams.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/hexplode.h"

namespace {

// Holds the read cursor into the compressed input and a running count of the bytes explode emits.
struct Stream {
  const std::vector<uint8_t>* in;
  size_t pos;
  size_t produced;
};

size_t readStream(void* user, uint8_t* buf, size_t size) {
  auto* s = static_cast<Stream*>(user);
  // The min clamps the last read to what is left. Once pos reaches the end, every call copies and
  // returns 0.
  size_t n = std::min(size, s->in->size() - s->pos);
  std::memcpy(buf, s->in->data() + s->pos, n);
  s->pos += n;
  return n;
}

// The output sink counts bytes and drops them. DoNotOptimize keeps the buffer pointer live.
size_t countBytes(void* user, const uint8_t* buf, size_t size) {
  static_cast<Stream*>(user)->produced += size;
  benchmark::DoNotOptimize(buf);
  return size;
}

void explodeFixture(benchmark::State& state, const char* name) {
  std::ifstream f(std::string(DREL_SOURCE_DIR) + "/tests/host/dcl/" + name, std::ios::binary);
  std::vector<uint8_t> in{std::istreambuf_iterator<char>(f), {}};
  size_t total = 0;
  for (auto _ : state) {
    // A fresh Stream each iteration makes every run decode the fixture from its first byte.
    Stream s{&in, 0, 0};
    if (hostExplode(readStream, countBytes, &s) != HOST_EXPLODE_OK) state.SkipWithError("bad stream");
    total += s.produced;
  }
  // Counts output bytes, not input bytes, so the reported rate is decompressed throughput.
  state.SetBytesProcessed(static_cast<int64_t>(total));
}

BENCHMARK_CAPTURE(explodeFixture, text_ascii_4096, "reptext64k.ascii.4096.dcl");
BENCHMARK_CAPTURE(explodeFixture, text_binary_1024, "reptext64k.binary.1024.dcl");
BENCHMARK_CAPTURE(explodeFixture, random_ascii_2048, "random64k.ascii.2048.dcl");

}  // namespace

BENCHMARK_MAIN();
