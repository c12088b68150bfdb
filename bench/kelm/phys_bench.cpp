// Ray casts against a model of 10,000 triangles over 64 slots (first hit and
// nearest hit), and one collision pass of 200 upright-cylinder movers in a
// room made as a tree and in a world made of collision triangles.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "kelm/klbump.h"
#include "kelm/klcoll.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klray.h"
#include "kelm/klscene.h"
#include "benchmain.h"
#include "levels.h"
#include "tools/modwrite.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/zttime.h"

namespace {

// The scene is shared: main's before hook creates it, each benchmark resets it before building its
// own level, and the after hook resets it once more.
KLSCENE* scene;

void rays(benchmark::State& state, int nearest) {
  klSceneReset(scene);
  mwModel m = mwGrid(10000, 64);
  m.slots[0].instanceFlag = 1;
  showModel(scene, "grid", m);
  klSceneBuildLists(scene);
  // The fixed seed gives the same 1024 ray positions on every run, so hit shares are comparable
  // between runs.
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> x(0, 16), y(0, 5);
  std::vector<fvector> ends;
  for (int i = 0; i < 1024; i++) ends.push_back({x(rng), y(rng), 0});
  int hits = 0;
  size_t i = 0;
  for (auto _ : state) {
    fvector e = ends[i++ % ends.size()];
    // Each cast is a vertical ray from z = 100 down to z = -10, through every height the model
    // could occupy.
    fvector from = {e.x, e.y, 100}, to = {e.x, e.y, -10};
    klContact c;
    hits += klRayCast(scene, &from, &to, nearest, &c, nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed((int64_t)state.iterations());
  // The fraction of casts that reported a hit: 512 hits over 1024 casts shows as 0.5.
  state.counters["hit share"] = (double)hits / (double)state.iterations();
}

void BM_RayFirstHit(benchmark::State& state) { rays(state, 0); }
void BM_RayNearestHit(benchmark::State& state) { rays(state, 1); }
BENCHMARK(BM_RayFirstHit);
BENCHMARK(BM_RayNearestHit);

// The box, 0.6 wide and 1.8 high, matches the cylinder that walkerPhysics gives every mover.
mwModel moverModel() {
  mwModel m;
  m.boxMin = {-0.3f, -0.3f, 0};
  m.boxMax = {0.3f, 0.3f, 1.8f};
  mwSlot s;
  s.name = "body";
  m.slots.push_back(s);
  return m;
}

void movers(benchmark::State& state, const char* level, const mwModel& world) {
  klSceneReset(scene);
  showModel(scene, level, world);
  std::mt19937 rng(2);
  // Starts are drawn from [-19, 19], inside the ±20 walls of both levels. Speeds of ±6 divided by
  // 30 move a mover at most 0.2 per frame on each axis.
  std::uniform_real_distribution<float> at(-19, 19), speed(-6, 6);
  std::vector<KLGOB*> gobs;
  std::vector<fvector> starts, steps;
  mwSave("data/mover.mod", mwWriteModel(moverModel()));
  for (int i = 0; i < 200; i++) {
    KLGOB* gob = klGobCreate("mover");
    gob->model = klGobGMCreate("mover");
    klGobAttach(scene, nullptr, gob, -1);
    gob->physics = walkerPhysics();
    gobs.push_back(gob);
    starts.push_back({at(rng), at(rng), 0.01f});
    steps.push_back({speed(rng) / 30, speed(rng) / 30, -0.02f});  // a frame's walk, falling onto the floor
  }
  klSceneBuildLists(scene);
  for (auto _ : state) {
    for (size_t i = 0; i < gobs.size(); i++) {
      // Each pass puts every mover back at its start and applies the same step. The collision pass
      // therefore resolves an identical set of moves every iteration instead of following drift.
      gobs[i]->preMovePosition = starts[i];
      gobs[i]->position = starts[i];
      VectorAdd(&gobs[i]->position, &steps[i]);
    }
    klCollisionUpdate(scene);
  }
  state.counters["movers"] = 200;
}

// Both levels span ±20, so the same random starts fit either one.
void BM_CollisionUpdate200TreeRoom(benchmark::State& state) { movers(state, "room", treeRoom(20, "room")); }
void BM_CollisionUpdate200MeshWorld(benchmark::State& state) { movers(state, "meshes", meshWorld()); }
BENCHMARK(BM_CollisionUpdate200TreeRoom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollisionUpdate200MeshWorld)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return runFileBenches(
      "drel_phys_bench", argc, argv, [] { scene = klSceneCreate(); }, [] { klSceneReset(scene); });
}
