// Frames per second of a scene of 200 textured fixture cubes drawn by the
// model renderer on the software rasteriser, on the processor path and on
// the hardware transform-and-lighting path, and the share of the frame
// spent in the engine's own code: the same frames with the drawing calls
// of the OpenGL table replaced by empty ones, against the full frames.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/scratch.h"
#include "drawfix.h"
#include "gls/glsgl.h"
#include "glwindow.h"
#include "host/hdisplay.h"
#include "kelm/kllight.h"
#include "kelm/klscene.h"
#include "muted.h"
#include "tools/modwrite.h"
#include "tools/texwrite.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztstate.h"
#include "zent/ztvideo.h"

namespace {

constexpr int kModels = 200;
KLSCENE* scene;
KLGOB* camera;

void buildScene(void) {
  std::filesystem::create_directories("data");
  mwSave("data/cube.mod", mwWriteModel(mwCube(0.5f)));
  twHeader h;
  h.width = h.height = 64;
  h.components = 3;
  h.mipmap = 1;
  twWrite("data/crate.tex", twSolid(h, {180, 140, 90}));
  ztStartIoThread();
  startDrawing();
  klGobInit();
  scene = klSceneCreate();
  camera = makeCamera(scene);
  for (int i = 0; i < kModels; i++) {
    KLGOB* gob = klGobCreate("cube");
    gob->model = klGobGMCreate("cube");
    // Lays the cubes out in 10 rows of 20. x runs from -9.5 to 9.5, y from 20 to 29, and z cycles
    // from -3 to 3 by i % 7: i = 27 sits at (-2.5, 21, 3).
    VectorSet(&gob->position, (float)(i % 20) - 9.5f, 20.0f + (float)(i / 20), (float)(i % 7) - 3);
    quaternion q;
    fvector axis = {0.3f, 0.5f, 0.8f};
    VectorNormalize(&axis);
    // Each cube is turned 0.1 rad further than the previous one about one fixed, normalised axis.
    QuatFromAxisAngle(&q, &axis, 0.1f * i);
    gob->orientation = q;
    klGobAttach(scene, nullptr, gob, -1);
    klGobGMGetModel(gob);
  }
  // Pumps the resource loader until loading ends, or gives up after 1000 rounds, so the models and
  // the texture are in before measuring.
  for (int i = 0; i < 1000 && ztIsLoadingResources(); i++) ztUpdateResources();
  KLGOB* light = klGobCreate("light");
  light->light = klGobGLCreate();
  light->light->on = 1;
  light->light->radius = 60;
  VectorSet(&light->position, 0, 10, 5);
  klGobAttach(scene, nullptr, light, -1);
}

void frame(void) {
  // Sets the camera each frame from the current client size.
  lookFrom(camera, 60, ztGetClientWidth(), ztGetClientHeight());
  ztSetClearColor(0, 0, 0);
  ztClearScreen();
  klSceneBuildLists(scene);
  klSceneRender(scene);
  // glFinish waits for the driver to finish the frame, so its work falls inside the measured time.
  glFinish();
}

void BM_Scene(benchmark::State& state) {
  // Argument 0 selects the processor path and 1 the hardware T&L path.
  setHardwareTnL((int)state.range(0));
  for (auto _ : state) frame();
  // kIsRate divides the iteration count by elapsed time, which gives frames per second.
  state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  int drawn = 0;
  KLGOB* gob;
  // Counts the objects whose model is flagged as drawn after the last frame. The walk stops at the
  // first index that returns null.
  for (int i = 0; (gob = klSceneGetGob(scene, i)); i++) drawn += gob->model && (gob->model->flags & KL_INST_DRAWN);
  state.counters["drawn"] = drawn;
  state.SetLabel(state.range(0) ? "hardware T&L path" : "processor path");
}
// Wall-clock time is used because driver and rasteriser work need not show up as this thread's
// processor time.
BENCHMARK(BM_Scene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

double msPerFrame(int frames) {
  // One untimed frame runs first, before the clock starts.
  frame();
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; i++) frame();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
}

void profileLine(int tnl) {
  setHardwareTnL(tnl);
  // The engine share is the muted frame time over the full frame time: 10 ms full and 4 ms muted
  // prints 40%.
  double full = msPerFrame(60), engine;
  {
    Muted muted;
    engine = msPerFrame(60);
  }
  printf("profile (%s): %.2f ms a frame, %.2f ms of it in the engine's own code (%.0f%%), the rest in OpenGL\n",
         tnl ? "hardware T&L" : "processor", full, engine, 100 * engine / full);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("DREL_HEADLESS", "1", 0);
  if (!getenv("DISPLAY") || hostDisplayProbe() != HOST_PROBE_COMPLETE) {
    printf("kelm_poly_bench: no display, nothing measured (run under xvfb-run)\n");
    return 0;
  }
  // The scratch directory becomes the working directory before buildScene writes its data folder
  // there.
  std::filesystem::path dir = benchScratchDir("drel_poly_bench");
  std::filesystem::create_directories(dir / "save");
  std::filesystem::current_path(dir);
  openGLWindow(640, 480, 2, 1);
  buildScene();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The profile lines print after the benchmarks and reuse the same scene.
  profileLine(0);
  profileLine(1);
  ztStopIoThread();
  return 0;
}
