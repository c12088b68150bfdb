// A game frame with Hyde as the player punching his combo over and over
// (each punch's key 2 tests the objects about him and casts his ray)
// beside a script-driven Kurt, Max and Doctor each walking between two
// points: microseconds per frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <vector>

#include "drel/dreldoc.h"
#include "drel/drelfactory.h"
#include "drel/drelhyde.h"
#include "drel/drelkurt.h"
#include "drel/drelmax.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/drelplayer.h"
#include "kelm/klanim.h"
#include "kelm/klcommand.h"
#include "kelm/klgobgm.h"
#include "kelm/klscene.h"
#include "tools/kindmodel.h"
#include "tools/modwrite.h"
#include "tools/samplegame.h"
#include "zent/ztio.h"
#include "zent/zttime.h"

#include "benchgame.h"

namespace {

// Paths are relative to the scratch game directory that benchGameStart made current.
void putFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream("data/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// Unlike the combined benchmark's body, this one has no palm points; only Hyde's copy gets the
// four punch animations.
kmModel body(bool punches) {
  kmModel m;
  m.slots = {kmBox("body", {-0.25f, -0.2f, 0}, {0.25f, 0.2f, 1.8f})};
  for (int id : {ANIM_READY0, ANIM_RUNF, ANIM_TURN}) m.anims.push_back(kmAnimOf(id, 1, 0));
  m.anims.push_back(kmAnimOf(ANIM_LAND, 3, 1));
  if (punches)
    for (int id = ANIM_ACTION00; id <= ANIM_ACTION03; id++) m.anims.push_back(kmAnimOf(id, 4, 1, {{0.5f, 2}}));
  return m;
}

void BM_FrameHydePunchingBesideKurtMaxAndTheDoctor(benchmark::State& state) {
  // The Doctor's "dr" model and Kurt's share the body without punches.
  for (const char* name : {"dr", "kurt"}) putFile(std::string(name) + ".mod", kmWrite(body(false)));
  putFile("hyde.mod", kmWrite(body(true)));
  putFile("max.mod", kmWrite(sgMaxModel()));
  putFile("uzi.mod", kmWrite(sgMaxGunModel()));
  std::vector<mwBspNode> floor(1);
  putFile("floor.mod", mwWriteModel(mwTreeWorld("floor", floor)));
  KLSCENE* scene = klSceneCreate();
  drelSceneSetScenes(scene, nullptr);
  drelSceneInit();
  // Control is set up before the play mode is applied, because the melee command is fetched from
  // it later.
  klInitControl(150, 10);
  klEnableControl();
  drelLuaDoString("points = { a = { x = 6, y = 6, z = 0.05, f = 0 }, b = { x = 6, y = -6, z = 0.05, f = 0 }, "
                  "c = { x = -6, y = 6, z = 0.05, f = 0 }, d = { x = -6, y = -6, z = 0.05, f = 0 }, "
                  "e = { x = 0, y = 8, z = 0.05, f = 0 }, f = { x = 0, y = -8, z = 0.05, f = 0 } }");
  KLGOB* ground = drelCreateObject("floor", 624, scene, nullptr, -1, nullptr, nullptr, "floor", nullptr);
  klGobGMGetModel(ground);
  // Each walker starts on its own path: Kurt at (6, 0) between a (6, 6) and b (6, -6), Max at (-6,
  // 0) between c and d, the Doctor at (0, 6) between e (0, 8) and f (0, -8), with Hyde in the
  // middle.
  const fvector hydeAt = {0, 0, 0.05f}, kurtAt = {6, 0, 0.05f}, maxAt = {-6, 0, 0.05f}, docAt = {0, 6, 0.05f};
  KLGOB* hyde = drelCreateObject("hyde", OBJ_HYDE, scene, nullptr, -1, &hydeAt, nullptr, nullptr, nullptr);
  KLGOB* kurt = drelCreateObject("kurt", OBJ_KURT, scene, nullptr, -1, &kurtAt, nullptr, nullptr, nullptr);
  drelKurtInitAI(kurt);
  KLGOB* max = drelCreateObject("max", OBJ_MAX, scene, nullptr, -1, &maxAt, nullptr, nullptr, nullptr);
  drelMaxInitAI(max);
  KLGOB* doc = drelCreateObject("doc", OBJ_DOC, scene, nullptr, -1, &docAt, nullptr, nullptr, nullptr);
  drelDocInitAI(doc);
  drelSetPlayModeGobs(PLAYMODE_HYDE, hyde, nullptr);
  drelApplyPlayMode(PLAYMODE_HYDE);
  drelEnablePlayerControl();
  // The per-frame order: deleted objects flushed first, then the lists rebuilt, the ground probed,
  // and the scene updated.
  auto frame = [&] {
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    drelSceneProbeGround(scene);
    klSceneUpdate(scene);
  };
  // These 40 frames run before the benchmark loop begins, letting the mode switch settle outside
  // the timing.
  for (int i = 0; i < 40; i++) frame();
  drelHydeData* h = drelHydeDataOf(hyde);
  klCommand* melee = klGetCommand(COM_MELEE);
  int punches = 0, frames = 0;
  const char *target = "a", *maxTarget = "c", *docTarget = "e";
  for (auto _ : state) {
    // drelMaxAIGotoPoint returns true on arrival; comparing only the first letter flips each
    // walker between its two points, for example Kurt from "a" to "b" and back.
    if (drelMaxAIGotoPoint(kurt, target)) target = target[0] == 'a' ? "b" : "a";
    if (drelMaxAIGotoPoint(max, maxTarget)) maxTarget = maxTarget[0] == 'c' ? "d" : "c";
    if (drelMaxAIGotoPoint(doc, docTarget)) docTarget = docTarget[0] == 'e' ? "f" : "e";
    // The melee command is written every frame, so frames without a punch release it and each
    // punch is a fresh press once Hyde is ready and free.
    const bool punch = h && h->punchReady && h->freeToAct;
    melee->fired = punch;
    melee->value = punch ? 1.0f : 0.0f;
    // The bool adds 1 for a frame that punches and 0 otherwise.
    punches += punch;
    frame();
    frames++;
  }
  state.counters["punches"] = punches;
  state.counters["frames"] = frames;
  // Control is freed before the scene is reset and the scene pointers cleared.
  klFreeControl();
  klSceneReset(scene);
  drelSceneSetScenes(nullptr, nullptr);
}
BENCHMARK(BM_FrameHydePunchingBesideKurtMaxAndTheDoctor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // This is benchGameRun's sequence written out, with the model handlers set up first and a frame
  // time of 1/30 s.
  benchGameStart("drel_hyde_bench", false);
  klModelInitHandlers();
  ztSetDeltaT(1 / 30.0f);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ztStopIoThread();
  return 0;
}
