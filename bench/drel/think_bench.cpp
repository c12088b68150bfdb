// The game's think hook over 2000 objects of one kind whose class think
// does a little arithmetic; half of them carry a script OnUpdate method
// instead: microseconds per frame. And a game frame over 500 pick-up items
// made by the factory, each spinning under its sign, one in ten a toast
// counting its life: microseconds per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "drel/drelfactory.h"
#include "drel/kinds/drelitem.h"
#include "drel/drelkinds.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "drel/drelscript.h"
#include "kelm/klgobgm.h"
#include "kelm/klhooks.h"
#include "kelm/klscene.h"
#include "klu/kluconsole.h"
#include "tools/kindmodel.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/zttime.h"

#include "benchgame.h"

namespace {

// Each call moves the object 0.01 along x.
void classThink(KLGOB* gob) { gob->position.x += 0.01f; }
// Kind 7000's setup puts every such object in GOBCLASS_ITEM, whose class think is classThink.
void setup(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelGobSetClass(gob, GOBCLASS_ITEM); }

void BM_ThinkHook2000Objects(benchmark::State& state) {
  KLSCENE* scene = klSceneCreate();
  drelSceneSetScenes(scene, nullptr);
  drelSceneInit();
  // Only think is set; the other class operations stay zero.
  drelGobClass ops = {};
  ops.think = classThink;
  drelKindsClass(GOBCLASS_ITEM, ops);
  // The range 7000 to 7000 covers the single kind used below.
  drelKindsSetup(7000, 7000, setup);
  // The global n counts the calls of up, the script method given to scripted objects.
  drelLuaDoString("n = 0 function up(self) n = n + 1 end");
  std::vector<KLGOB*> gobs;
  for (int i = 0; i < 2000; i++) {
    KLGOB* gob = drelCreateObject(nullptr, 7000, scene, nullptr, -1, nullptr, nullptr, nullptr, nullptr);
    // Odd i get up as OnUpdate, which makes 1000 of the 2000. The lambda captures gob by
    // reference, inside drelScript.
    if (i % 2) drelScript([&] { drelSetLuaEvent(gob, "OnUpdate", lua_getglobal("up")); });
    gobs.push_back(gob);
  }
  // Each timed iteration calls drelHookGobThink on every object directly, with no scene update.
  for (auto _ : state)
    for (KLGOB* gob : gobs) drelHookGobThink(gob);
  state.counters["objects"] = 2000;
  state.counters["scripted"] = 1000;
  klSceneReset(scene);
  drelSceneSetScenes(nullptr, nullptr);
}
BENCHMARK(BM_ThinkHook2000Objects)->Unit(benchmark::kMicrosecond);

// A small box with a sign point at height 1 and an ANIM_SPIN entry, shared by all six names.
kmModel spinner() {
  kmModel m;
  m.slots = {kmBox("body", {-0.25f, -0.25f, 0}, {0.25f, 0.25f, 0.5f}), kmPoint("signpos", {0, 0, 1})};
  kmAnim spin;
  spin.id = ANIM_SPIN;
  m.anims = {spin};
  return m;
}

void BM_Frame500Items(benchmark::State& state) {
  for (const char* name : {"apple", "grenade", "toast", "fx_selecthth", "fx_selectitm", "fx_selectdoc"})
    benchPutModel(name, kmWrite(spinner()));
  KLSCENE* scene = klSceneCreate();
  drelSceneSetScenes(scene, nullptr);
  drelSceneInit();
  ztSetGlobalTime(100);
  // Each run of ten has 5 apples, 4 grenades and 1 toast, so 500 objects give 250, 200 and 50.
  const int types[] = {OBJ_APPLE, OBJ_GRENADEITEM, OBJ_APPLE, OBJ_GRENADEITEM, OBJ_APPLE,
                       OBJ_GRENADEITEM, OBJ_APPLE, OBJ_GRENADEITEM, OBJ_APPLE, OBJ_TOASTITEM};
  int items = 0;
  for (int i = 0; i < 500; i++) {
    // A grid 25 columns wide and 20 rows deep, 1 unit apart.
    fvector at = {(float)(i % 25), (float)(i / 25), 0};
    KLGOB* g = drelCreateObject(nullptr, types[i % 10], scene, nullptr, -1, &at, nullptr, nullptr, nullptr);
    // The counter holds how many objects drelItemIsItem accepts.
    items += drelItemIsItem(g);
  }
  for (auto _ : state) {
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    klSceneUpdate(scene);
  }
  state.counters["items"] = items;
  klSceneReset(scene);
  drelSceneSetScenes(nullptr, nullptr);
}
BENCHMARK(BM_Frame500Items)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
  benchGameStart("drel_think_bench", false);
  klModelInitHandlers();
  // This run steps at 1/30 s per frame.
  return benchGameRun(argc, argv, 1 / 30.0f);
}
