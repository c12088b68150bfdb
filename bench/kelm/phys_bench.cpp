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
#include "tools/modwrite.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/zttime.h"

namespace {

KLSCENE* scene;

KLGOB* show(const char* name, const mwModel& m) {
  mwSave(std::string("data/") + name + ".mod", mwWriteModel(m));
  KLGOB* gob = klGobCreate(name);
  gob->model = klGobGMCreate(name);
  klGobAttach(scene, nullptr, gob, -1);
  klGobGMGetModel(gob);
  return gob;
}

void rays(benchmark::State& state, int nearest) {
  klSceneReset(scene);
  mwModel m = mwGrid(10000, 64);
  m.slots[0].instanceFlag = 1;
  show("grid", m);
  klSceneBuildLists(scene);
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> x(0, 16), y(0, 5);
  std::vector<fvector> ends;
  for (int i = 0; i < 1024; i++) ends.push_back({x(rng), y(rng), 0});
  int hits = 0;
  size_t i = 0;
  for (auto _ : state) {
    fvector e = ends[i++ % ends.size()];
    fvector from = {e.x, e.y, 100}, to = {e.x, e.y, -10};
    klContact c;
    hits += klRayCast(scene, &from, &to, nearest, &c, nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed((int64_t)state.iterations());
  state.counters["hit share"] = (double)hits / (double)state.iterations();
}

void BM_RayFirstHit(benchmark::State& state) { rays(state, 0); }
void BM_RayNearestHit(benchmark::State& state) { rays(state, 1); }
BENCHMARK(BM_RayFirstHit);
BENCHMARK(BM_RayNearestHit);

mwModel moverModel() {
  mwModel m;
  m.boxMin = {-0.3f, -0.3f, 0};
  m.boxMax = {0.3f, 0.3f, 1.8f};
  mwSlot s;
  s.name = "body";
  m.slots.push_back(s);
  return m;
}

// A square world of collision triangles: a floor of 20 x 20 quads in 4
// groups and four walls.
mwModel meshWorld() {
  mwModel m;
  m.world = true;
  m.radius = 40;
  m.boxMin = m.collMin = {-20, -20, 0};
  m.boxMax = m.collMax = {20, 20, 5};
  for (int g = 0; g < 5; g++) {
    mwSlot s;
    s.name = "part" + std::to_string(g);
    s.collGroup = g;
    m.slots.push_back(s);
  }
  auto vertex = [&m](float x, float y, float z) {
    m.collVertices.push_back({x, y, z});
    return (int32_t)m.collVertices.size() - 1;
  };
  for (int g = 0; g < 4; g++) {
    mwCollGroup group;
    float x0 = g % 2 ? 0 : -20, y0 = g / 2 ? 0 : -20;
    group.boxMin = {x0, y0, 0};
    group.boxMax = {x0 + 20, y0 + 20, 0};
    for (int i = 0; i < 10; i++)
      for (int j = 0; j < 10; j++) {
        float x = x0 + 2 * i, y = y0 + 2 * j;
        int a = vertex(x, y, 0), b = vertex(x + 2, y, 0), c = vertex(x + 2, y + 2, 0), d = vertex(x, y + 2, 0);
        group.triangles.insert(group.triangles.end(), {a, b, c, a, c, d});
      }
    m.collGroups.push_back(group);
  }
  mwCollGroup walls;
  walls.boxMin = {-20, -20, 0};
  walls.boxMax = {20, 20, 5};
  const float c[4][2] = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}};
  for (int k = 0; k < 4; k++) {
    const float* p = c[k];
    const float* q = c[(k + 1) % 4];
    int a = vertex(p[0], p[1], 0), b = vertex(q[0], q[1], 0), t = vertex(q[0], q[1], 5), u = vertex(p[0], p[1], 5);
    walls.triangles.insert(walls.triangles.end(), {a, u, t, a, t, b});  // facing inwards
  }
  m.collGroups.push_back(walls);
  return m;
}

mwModel treeWorld() {
  mwModel m;
  m.world = true;
  m.hasBsp = true;
  m.radius = 40;
  m.boxMin = m.collMin = {-20, -20, 0};
  m.boxMax = m.collMax = {20, 20, 5};
  mwSlot s;
  s.name = "room";
  m.slots.push_back(s);
  m.textures.push_back({"room", ".bsp"});
  const float planes[6][4] = {{0, 0, 1, 0}, {0, 0, -1, 5}, {1, 0, 0, 20}, {-1, 0, 0, 20}, {0, 1, 0, 20}, {0, -1, 0, 20}};
  for (int i = 0; i < 6; i++) {
    mwBspNode n;
    n.nx = planes[i][0];
    n.ny = planes[i][1];
    n.nz = planes[i][2];
    n.d = planes[i][3];
    n.back = -1;
    n.front = i < 5 ? i + 1 : -1;
    m.bsp.push_back(n);
  }
  return m;
}

void movers(benchmark::State& state, const char* level, const mwModel& world) {
  klSceneReset(scene);
  show(level, world);
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> at(-19, 19), speed(-6, 6);
  std::vector<KLGOB*> gobs;
  std::vector<fvector> starts, steps;
  mwSave("data/mover.mod", mwWriteModel(moverModel()));
  for (int i = 0; i < 200; i++) {
    KLGOB* gob = klGobCreate("mover");
    gob->model = klGobGMCreate("mover");
    klGobAttach(scene, nullptr, gob, -1);
    klPhysics* p = gob->physics = klGobPhysicsCreate();
    p->worldMode = 3;
    p->sweepShape = KL_SHAPE_CYLINDER;
    p->objectMode = 1;
    p->cylDiameter = 0.6f;
    p->cylHeight = 1.8f;
    gobs.push_back(gob);
    starts.push_back({at(rng), at(rng), 0.01f});
    steps.push_back({speed(rng) / 30, speed(rng) / 30, -0.02f});  // a frame's walk, falling onto the floor
  }
  klSceneBuildLists(scene);
  for (auto _ : state) {
    for (size_t i = 0; i < gobs.size(); i++) {
      gobs[i]->preMovePosition = starts[i];
      gobs[i]->position = starts[i];
      VectorAdd(&gobs[i]->position, &steps[i]);
    }
    klCollisionUpdate(scene);
  }
  state.counters["movers"] = 200;
}

void BM_CollisionUpdate200TreeRoom(benchmark::State& state) { movers(state, "room", treeWorld()); }
void BM_CollisionUpdate200MeshWorld(benchmark::State& state) { movers(state, "meshes", meshWorld()); }
BENCHMARK(BM_CollisionUpdate200TreeRoom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollisionUpdate200MeshWorld)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return runFileBenches(
      "drel_phys_bench", argc, argv, [] { scene = klSceneCreate(); }, [] { klSceneReset(scene); });
}
