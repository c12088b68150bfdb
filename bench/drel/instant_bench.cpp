// Instant save and load of a level of 500 objects, each with a game record
// and a script table of a few fields and a nested table, and a Save table
// of 100 entries: milliseconds per save and per load (the load's check, the
// level change and the read), and the file's size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "drel/drelgob.h"
#include "drel/drelinstant.h"
#include "drel/drellevel.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelmode.h"
#include "drel/drelscript.h"
#include "kelm/klgob.h"
#include "kelm/klscene.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"

#include "benchgame.h"

namespace {

const char* kProtocol =
    "function LuaTableEnum(t, cb, ctx) local k, v = next(t, nil) "
    "  while k do drelLuaTableEnumCallback(t, k, v, cb, ctx) k, v = next(t, k) end end "
    "function FindGlobalFunc(f) local n, v = nextvar(nil) "
    "  while n do if v == f then return n end n, v = nextvar(n) end end "
    "function FindTableFunc(t, f) local k, v = next(t, nil) "
    "  while k do if v == f then return k end k, v = next(t, k) end end "
    "function CreateResolveTable() resolve = {n = 0} end "
    "function AddResolveGob(c, k, h) resolve.n = resolve.n + 1 resolve[resolve.n] = {c = c, k = k, h = h} end "
    "function AddResolveFunction(c, k, t, f) end "
    "function ProcessResolveTable() local i = 1 "
    "  while i <= resolve.n do local r = resolve[i] r.c[r.k] = drelGetGob(r.h) i = i + 1 end end "
    "function DestroyResolveTable() resolve = nil end "
    "function level(l, c, s) drelGobCreateInstant() drelGobResolveInstant() end "
    "Level = {} points = {start = {x = 1, y = 2, z = 3, f = 0}} Save = {} "
    "local i = 1 while i <= 100 do Save['k' .. i] = i i = i + 1 end";

KLSCENE* scene;

void build() {
  for (int i = 0; i < 500; i++) {
    KLGOB* g = klGobCreate(("g" + std::to_string(i)).c_str());
    klGobAttach(scene, nullptr, g, -1);
    drelGobRecordCreate(g)->type = 5;
    drelScript([&] {
      drelPushGob(g);
      lua_setglobal(g->name);
    });
  }
  drelLuaDoString("local i = 0 while i < 500 do local g = getglobal('g' .. i) "
                  "g.hp = i g.tag = 'crate' g.next = getglobal('g' .. (i + 1)) g.t = {a = 1, b = {c = 2}} "
                  "i = i + 1 end");
}

void BM_Save500(benchmark::State& state) {
  for (auto _ : state) drelInstantSaveWrite("bench.sav");
  state.counters["bytes"] = (double)std::filesystem::file_size("bench.sav");
}
BENCHMARK(BM_Save500)->Unit(benchmark::kMillisecond);

void BM_Load500(benchmark::State& state) {
  drelInstantSaveWrite("bench.sav");
  for (auto _ : state) {
    drelInstantLoadBegin("bench.sav");
    if (!drelLevelChangePending()) {
      state.SkipWithError("the load was refused");
      break;
    }
    drelChangeLevel();
  }
  int objects = 0;
  while (klSceneGetGob(scene, objects)) objects++;
  state.counters["objects"] = objects;
}
BENCHMARK(BM_Load500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchGameStart("drel_instant_bench", true);
  scene = klSceneCreate();
  KLSCENE* gui = klSceneCreate();
  drelSceneSetScenes(scene, gui);
  drelSceneInit();
  drelSceneGraphInit();
  drelLuaDoString(kProtocol);
  drelRequestInstantLevel(1, 0);
  drelChangeLevel();
  build();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  drelInstantDropLoad();
  drelSceneGraphShutdown();
  ztStopIoThread();
  return 0;
}
