// Instant save and load of a level of 500 objects, each with a game record
// and a script table of a few fields and a nested table, and a Save table
// of 100 entries: milliseconds per save and per load (the load's check, the
// level change and the read), and the file's size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The save protocol is the sample game's (the part of its "drel" script
// between the two protocol comments); the level script and the data are
// the bench's own.
std::string sampleProtocol() {
  std::ifstream f(DREL_SOURCE_DIR "/tools/sample/scripts/drel.lua");
  const std::string all{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  const size_t from = all.find("-- The save protocol:"), to = all.find("-- The end of the save protocol.");
  return from < to && to != std::string::npos ? all.substr(from, to - from) : "";
}

const char* kLevel =
    "function level(l, c, s) drelGobCreateInstant() drelGobResolveInstant() end "
    "Level = {} points = {start = {x = 1, y = 2, z = 3, f = 0}} Save = {} "
    "local i = 1 while i <= 100 do Save['k' .. i] = i i = i + 1 end";

KLSCENE* scene;

void build() {
  for (int i = 0; i < 500; i++) {
    KLGOB* g = klGobCreate(('g' + std::to_string(i)).c_str());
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
  state.counters["bytes"] = (double)std::filesystem::file_size("save/bench.sav");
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
  const std::string protocol = sampleProtocol();
  if (protocol.empty()) {
    fprintf(stderr, "no save protocol in the sample game's script\n");
    return 1;
  }
  drelLuaDoString(protocol.c_str());
  drelLuaDoString(kLevel);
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
