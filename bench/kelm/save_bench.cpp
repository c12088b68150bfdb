// Saving and loading a scene of 2000 objects, each showing a two-slot
// animated model, every third with physics and every tenth with a camera:
// to memory and to a file, in milliseconds per save or load.
#include <benchmark/benchmark.h>

#include "benchmain.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klsave.h"
#include "kelm/klscene.h"
#include "tools/modwrite.h"

namespace {

// With i % 3 and i % 10 in build(), 667 of the 2000 objects get physics (i = 0, 3, …, 1998) and
// 200 get a camera (i = 0, 10, …, 1990).
const int kObjects = 2000;
const char* const kFile = "save\\bench.sav";
KLSCENE* scene;

void build() {
  scene = klSceneCreate();
  // The model file is written before the first object asks for the "robot" model.
  mwSave("data/robot.mod", mwWriteModel(mwTwoSlot()));
  for (int i = 0; i < kObjects; i++) {
    KLGOB* gob = klGobCreate("robot");
    klGobAttach(scene, nullptr, gob, -1);
    gob->model = klGobGMCreate("robot");
    klGobGMGetModel(gob);
    klAnimPlay(gob, 3, 0);
    if (i % 3 == 0) gob->physics = klGobPhysicsCreate();
    if (i % 10 == 0) gob->camera = klGobGCCreate();
  }
}

void write(klSaveStream* s) {
  // Handles go first, then the scene; read() takes the same order, so the two must change
  // together.
  klSaveWriteHandles(s);
  klSaveWriteScene(s, scene);
}

void read(klSaveStream* s) {
  // A failed read aborts the whole run, so a half-loaded scene is never timed as a load.
  if (!klSaveReadHandles(s) || !klSaveReadScene(s, scene)) abort();
}

void BM_SaveToMemory(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    klSaveStream* s = klSaveOpenMemoryWrite();
    write(s);
    // bytes keeps the size of the last save only; it is reported once, after the loop.
    klSaveGetData(s, &bytes);
    klSaveClose(s);
  }
  state.counters["bytes"] = (double)bytes;
}

void BM_LoadFromMemory(benchmark::State& state) {
  klSaveStream* out = klSaveOpenMemoryWrite();
  write(out);
  size_t n = 0;
  const uint8_t* p = klSaveGetData(out, &n);
  // The saved bytes are copied into a vector owned here, so every timed load reads the same data
  // after out is closed.
  std::vector<uint8_t> bytes(p, p + n);
  klSaveClose(out);
  for (auto _ : state) {
    klSaveStream* s = klSaveOpenMemory(bytes.data(), bytes.size());
    read(s);
    klSaveClose(s);
  }
}

void BM_SaveToFile(benchmark::State& state) {
  for (auto _ : state) {
    klSaveStream* s = klSaveOpenFile(kFile, "wb");
    write(s);
    // A failed close aborts the run, so a save that did not complete is never counted.
    if (!klSaveClose(s)) abort();
  }
}

void BM_LoadFromFile(benchmark::State& state) {
  // One untimed save makes the file that every timed load then reads back.
  klSaveStream* out = klSaveOpenFile(kFile, "wb");
  write(out);
  if (!klSaveClose(out)) abort();
  for (auto _ : state) {
    klSaveStream* s = klSaveOpenFile(kFile, "rb");
    read(s);
    klSaveClose(s);
  }
}

BENCHMARK(BM_SaveToMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runFileBenches("drel_save_bench", argc, argv, build); }
