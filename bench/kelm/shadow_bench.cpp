// One frame of 50 shadow-casting cubes over a world model's collision tree
// (each shadow edge cut against the tree), lit by a point light, plus 8
// lens flares that each cast an occlusion ray: the engine's own time per
// frame in microseconds (the OpenGL drawing entries emptied) and the full
// frame on the software rasteriser, on both drawing paths.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/scratch.h"
#include "drawfix.h"
#include "glwindow.h"
#include "host/hdisplay.h"
#include "kelm/klpoly.h"
#include "muted.h"
#include "tools/modwrite.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztstate.h"
#include "zent/zttime.h"
#include "zent/ztvideo.h"

namespace {

// The casters form a 10 × 5 grid 2 units apart: x from −9 to 9, y from −4 to 4, all at z = 2.
constexpr int kCasters = 50, kFlares = 8;
KLSCENE* scene;
KLGOB* camera;

KLGOB* lightAt(float x, float y, float z) {
  KLGOB* l = klGobCreate("light");
  l->light = klGobGLCreate();
  l->light->on = 1;
  l->light->radius = 60;
  VectorSet(&l->position, x, y, z);
  klGobAttach(scene, nullptr, l, -1);
  return l;
}

void buildScene(void) {
  std::filesystem::create_directories("data");
  mwBspNode ground;   // solid below z = 0
  mwSave("data/floor.mod", mwWriteModel(mwTreeWorld("floor", {ground}, 100)));
  mwModel cube = mwCube(0.5f);
  cube.textures.clear();
  cube.slots[0].texture = -1;
  cube.slots[0].shadowMesh = 1;
  cube.radius = 0.5f;
  mwSave("data/caster.mod", mwWriteModel(cube));
  ztStartIoThread();
  startDrawing();
  klGobInit();
  scene = klSceneCreate();
  camera = makeCamera(scene);
  QuatFromAxisAngle(&camera->orientation, &klAxisX, -3.14159265f / 2);
  VectorSet(&camera->position, 0, 0, 30);
  camera->camera->lightsOn = 1;
  scene->shadows = 1;
  KLGOB* world = klGobCreate("floor");
  world->model = klGobGMCreate("floor");
  klGobAttach(scene, nullptr, world, -1);
  klGobGMGetModel(world);
  for (int i = 0; i < kCasters; i++) {
    KLGOB* gob = klGobCreate("caster");
    gob->model = klGobGMCreate("caster");
    VectorSet(&gob->position, (float)(i % 10) * 2 - 9, (float)(i / 10) * 2 - 4, 2);
    klGobAttach(scene, nullptr, gob, -1);
    klGobGMGetModel(gob);
  }
  // Resource loading is pumped up to 1000 times until it stops, so the models are in place before
  // any frame is timed.
  for (int i = 0; i < 1000 && ztIsLoadingResources(); i++) ztUpdateResources();
  lightAt(0, 0, 8);
  for (int i = 0; i < kFlares; i++) {
    // Flares stand on a 4 × 2 grid at x = −6, −2, 2, 6 and y = −2, 2, at z = 10.
    KLGOB* l = lightAt((float)(i % 4) * 4 - 6, (float)(i / 4) * 4 - 2, 10);
    // Flare lights cast no shadows, so the light at (0, 0, 8) is the only shadow caster.
    l->light->castsShadows = 0;
    l->light->flareOn = 1;
    l->light->flareFades = 1;
    // Three flare elements per light, at positions 0, 0.5 and 1.
    for (float p : {0.0f, 0.5f, 1.0f}) klGobGLAddFlare(l, nullptr, 0.05f, p);
  }
}

void frame(void) {
  lookFrom(camera, 60, ztGetClientWidth(), ztGetClientHeight());
  ztClearScreen();
  klSceneBuildLists(scene);
  klSceneRender(scene);
  // glFinish makes each timed frame wait until OpenGL has finished drawing it.
  glFinish();
}

double usPerFrame(int frames) {
  // One untimed frame before the clock starts.
  frame();
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; i++) frame();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / frames;
}

}  // namespace

int main(void) {
  setenv("DREL_HEADLESS", "1", 0);
  // Without a display the program reports and exits with 0, so it does not count as a failure.
  if (!getenv("DISPLAY") || hostDisplayProbe() != HOST_PROBE_COMPLETE) {
    printf("kelm_shadow_bench: no display, nothing measured (run under xvfb-run)\n");
    return 0;
  }
  std::filesystem::path dir = benchScratchDir("drel_shadow_bench");
  std::filesystem::create_directories(dir / "save");
  // Working from the scratch folder, so the relative "data" and "save" paths created here and in
  // buildScene land inside it.
  std::filesystem::current_path(dir);
  openGLWindow(640, 480, 2, 1);
  buildScene();
  ztSetDeltaT(1.0f / 60);
  for (int realShadows : {0, 1}) {
    g_userealshadows = realShadows;
    for (int tnl : {0, 1}) {
      setHardwareTnL(tnl);
      // The full frame is timed first with 200 frames, then the same settings with 500 frames
      // inside Muted's scope; four lines are printed, one per pair of shadow mode and T&L path.
      double full = usPerFrame(200), engine;
      {
        Muted muted;
        engine = usPerFrame(500);
      }
      printf("%s shadows, %s: %.0f us a frame in the engine's own code, %.0f us with OpenGL drawing\n",
             realShadows ? "light" : "simple", tnl ? "hardware T&L" : "processor path", engine, full);
    }
  }
  ztStopIoThread();
  return 0;
}
