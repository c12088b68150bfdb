// One frame of a scene of 2000 objects: a forest of trees four levels deep
// (a root, five children each, and so on), every object with a game record,
// timers and physics off.
#include <benchmark/benchmark.h>

#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klscene.h"
#include "zent/zttime.h"

static char gameRecord;

static void grow(KLSCENE* scene, KLGOB* parent, int level, int* left) {
  if (*left <= 0) return;
  KLGOB* gob = klGobCreate("bench");
  (*left)--;
  gob->record = (drelGobRecord*)&gameRecord;
  klGobAttach(scene, parent, gob, -1);
  for (int i = 0; level < 3 && i < 5; i++) grow(scene, gob, level + 1, left);
}

static KLSCENE* makeScene(int objects) {
  klGobInit();
  KLSCENE* scene = klSceneCreate();
  while (objects > 0) grow(scene, nullptr, 0, &objects);
  ztSetDeltaT(1 / 60.0f);
  return scene;
}

static void BM_SceneUpdate2000(benchmark::State& state) {
  KLSCENE* scene = makeScene(2000);
  klSceneBuildLists(scene);
  for (auto _ : state) klSceneUpdate(scene);
  state.counters["objects"] = (double)scene->objectsRegistered;
  klSceneReset(scene);
}
BENCHMARK(BM_SceneUpdate2000)->Unit(benchmark::kMicrosecond);

// The whole per-scene frame: flush, lists, update and render.
static void BM_SceneFrame2000(benchmark::State& state) {
  KLSCENE* scene = makeScene(2000);
  for (auto _ : state) {
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    klSceneUpdate(scene);
    klSceneRender(scene);
  }
  klSceneReset(scene);
}
BENCHMARK(BM_SceneFrame2000)->Unit(benchmark::kMicrosecond);
// Building the model lists of 2000 objects, then deleting and flushing
// them all: each freed object leaves its list without a search.
static void BM_SceneFlush2000(benchmark::State& state) {
  static klModelInstance noModel;
  KLSCENE* scene = makeScene(0);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 2000; i++) {
      KLGOB* gob = klGobCreate("flushed");
      gob->model = &noModel;
      klGobAttach(scene, nullptr, gob, -1);
    }
    klSceneBuildLists(scene);
    for (int i = 0; i < KLGOB_MAX_HANDLES; i++)
      if (KLGOB* gob = klGobHandles[i].gob) {
        gob->model = nullptr;
        klGobDelete(gob);
      }
    state.ResumeTiming();
    klGobFlushDeleted(scene);
  }
  klSceneReset(scene);
}
BENCHMARK(BM_SceneFlush2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
