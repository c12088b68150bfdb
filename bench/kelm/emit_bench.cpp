// 10,000 particles as 40 streams of 250 (the live cap is 256) in a room
// made as a tree: one frame's update without and with collision, and one
// frame's style-0 drawing of the engine's own code (the inner drawing calls
// muted), in microseconds a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "benchmain.h"
#include "drawfix.h"
#include "glwindow.h"
#include "host/hdisplay.h"
#include "kelm/klemit.h"
#include "muted.h"
#include "tools/modwrite.h"
#include "zent/zttime.h"

namespace {

// 40 emitters of 250 live particles each make the 10,000 in the names.
enum { kEmitters = 40, kLive = 250 };

KLSCENE* scene;
std::vector<KLGOB*> emitters;

// Six nodes are chained through front links, the last ending at -1, and no node has a back branch.
// The planes bound [-20, 20]^2 x [0, 10]: the floor is at z = 0, the ceiling at z = 10 and the
// walls at x = ±20 and y = ±20.
std::vector<mwBspNode> roomTree() {
  const float planes[6][4] = {{0, 0, 1, 0}, {0, 0, -1, 10}, {1, 0, 0, 20}, {-1, 0, 0, 20}, {0, 1, 0, 20}, {0, -1, 0, 20}};
  std::vector<mwBspNode> nodes;
  for (int i = 0; i < 6; i++) {
    mwBspNode n;
    n.nx = planes[i][0], n.ny = planes[i][1], n.nz = planes[i][2], n.d = planes[i][3];
    n.back = -1;
    n.front = i < 5 ? i + 1 : -1;
    nodes.push_back(n);
  }
  return nodes;
}

void buildScene() {
  startDrawing();
  scene = klSceneCreate();
  KLGOB* camera = makeCamera(scene);
  camera->position = {0, -30, 4};
  lookFrom(camera, 60, 640, 480);
  scene->renderCamera = camera;
  mwSave("data/room.mod", mwWriteModel(mwTreeWorld("room", roomTree(), 20)));
  KLGOB* room = klGobCreate("room");
  room->model = klGobGMCreate("room");
  klGobAttach(scene, nullptr, room, -1);
  klGobGMGetModel(room);
  for (int i = 0; i < kEmitters; i++) {
    KLGOB* gob = klGobCreate("emitter");
    klGobAttach(scene, nullptr, gob, -1);
    // Lays the emitters out on an 8 by 5 grid, 4 apart, at height 3. i = 0 sits at (-14, -8) and i
    // = 39 at (14, 8), well inside the room.
    gob->position = gob->preMovePosition = {(float)(i % 8) * 4 - 14, (float)(i / 8) * 4 - 8, 3};
    klEmitter* e = gob->emitter = klGobEmitterCreate(kLive);
    // 125 a second for 2 seconds: 250 live once the first ones die.
    e->rate = (float)kLive / 2;
    e->life = 2;
    e->speed = 6;
    e->spread = 0.6f;
    e->speedVariance = 0.5f;
    e->gravityShare = 1;
    e->bounce = 0.5f;
    e->drawStyle = 0;
    emitters.push_back(gob);
  }
  // The lists are built once here. The timed loops call only the emitter update or draw, never a
  // rebuild.
  klSceneBuildLists(scene);
}

// Sets the collide mode, then runs 90 unmeasured frames, which is 1.5 s at the 1/60 step set in
// main. The emitters are shared, so each benchmark continues from the particles the previous one
// left.
void settle(int collide) {
  for (KLGOB* gob : emitters) gob->emitter->collide = (uint32_t)collide;
  for (int f = 0; f < 90; f++)
    for (KLGOB* gob : emitters) klGobEmitterUpdate(scene, gob);
}

// Reports the live count actually reached after the loop, which may differ from the nominal
// 10,000.
void liveCounters(benchmark::State& state) {
  int live = 0;
  for (KLGOB* gob : emitters) live += gob->emitter->liveCount;
  state.counters["particles"] = live;
}

void update(benchmark::State& state, int collide) {
  settle(collide);
  for (auto _ : state)
    for (KLGOB* gob : emitters) klGobEmitterUpdate(scene, gob);
  liveCounters(state);
}

void BM_Update10000(benchmark::State& state) { update(state, 0); }
void BM_Update10000Collide(benchmark::State& state) { update(state, 1); }

void BM_DrawStyle0_10000(benchmark::State& state) {
  settle(0);
  // While muted lives, the GL entries do nothing. They come back when it is destroyed at the end
  // of this function.
  Muted muted;
  for (auto _ : state)
    for (KLGOB* gob : emitters) klPolyDrawEmitter(scene, gob);
  liveCounters(state);
}

BENCHMARK(BM_Update10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update10000Collide)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawStyle0_10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("DREL_HEADLESS", "1", 0);
  if (!getenv("DISPLAY") || hostDisplayProbe() != HOST_PROBE_COMPLETE) {
    printf("kelm_emit_bench: no display, nothing measured (run under xvfb-run)\n");
    return 0;
  }
  // The hook runs after runFileBenches has set up the scratch directory and resources. So
  // buildScene's files land in its data folder, and the 1/60 step replaces the 1/30 set just
  // before.
  return runFileBenches("drel_emit_bench", argc, argv, [] {
    openGLWindow(640, 480, 2, 1);
    ztSetDeltaT(1.0f / 60);
    buildScene();
  });
}
