// One command update of the game's table (150 commands, each bound to two
// codes) against a played-back frame of n events, the list at its limit
// included.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kelm/klcommand.h"
#include "zent/ztinput.h"
#include "zent/ztmain.h"

static int hookCalls;
void drelHookCommand(int) { hookCalls++; }

static std::vector<uint8_t> recording(int events, int frames) {
  std::vector<uint8_t> out;
  auto pair = [&](int32_t code, float value) {
    uint8_t b[8];
    memcpy(b, &code, 4);
    memcpy(b + 4, &value, 4);
    out.insert(out.end(), b, b + 8);
  };
  for (int f = 0; f < frames; f++) {
    for (int e = 0; e < events; e++) pair((e * 7 + f) % 256, 1.0f);
    pair(-1, 0.016f);
  }
  return out;
}

static void BM_CommandUpdate(benchmark::State& state) {
  ztInitGlobals();
  klInitControl(150, 10);
  for (int i = 0; i < 150; i++) {
    klMakeCommand(i, "", 1, 0.3f, 0.05f);
    klBindCommandI(i, i);
    klBindCommandI2(i, 1000 + i % 10);
  }
  std::vector<uint8_t> data = recording((int)state.range(0), 64);
  for (auto _ : state) {
    if (!ztIsPlayingBack()) ztPlayBack(data.data(), (int)data.size());
    klUpdateControl();
    benchmark::DoNotOptimize(klGetCommandValue(3));
  }
  klFreeControl();
}
BENCHMARK(BM_CommandUpdate)->Arg(0)->Arg(16)->Arg(ZT_MAX_INPUT_EVENTS);

BENCHMARK_MAIN();
