// A game frame with the Doctor as the player combining a toaster and a loaf
// over and over (each combination plays its animation, then launches a
// toast), beside a script-driven Kurt and Max each walking between two
// points:
// microseconds per frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <vector>

#include "drel/dreldoc.h"
#include "drel/dreldochand.h"
#include "drel/drelfactory.h"
#include "drel/drelkurt.h"
#include "drel/drelmax.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/drelplayer.h"
#include "kelm/klanim.h"
#include "kelm/klgobgm.h"
#include "kelm/klscene.h"
#include "tools/kindmodel.h"
#include "tools/modwrite.h"
#include "tools/samplegame.h"
#include "zent/ztio.h"
#include "zent/zttime.h"

#include "benchgame.h"

namespace {

void putFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream("data/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

kmModel body() {
  kmModel m;
  m.slots = {kmBox("body", {-0.25f, -0.2f, 0}, {0.25f, 0.2f, 1.8f}), kmPoint("DR_PALML", {-0.4f, 0.3f, 1}),
             kmPoint("DR_PALMR", {0.4f, 0.3f, 1})};
  for (int id : {ANIM_READY0, ANIM_RUNF, ANIM_TURN, ANIM_ACTION01, ANIM_ACTION02}) m.anims.push_back(kmAnimOf(id, 1, 0));
  for (int id : {ANIM_LAND, ANIM_ACTION15}) m.anims.push_back(kmAnimOf(id, 3, 1));
  return m;
}

kmModel thing() {
  kmModel m;
  m.slots = {kmBox("thing", {-0.2f, -0.2f, 0}, {0.2f, 0.2f, 0.3f}), kmPoint("signpos", {0, 0, 0.8f})};
  m.anims = {kmAnimOf(ANIM_SPIN, 1, 0), kmAnimOf(ANIM_HELD, 1, 0), kmAnimOf(ANIM_ACTION01, 3, 1)};
  return m;
}

void BM_FrameDoctorCombiningBesideKurtAndMax(benchmark::State& state) {
  for (const char* name : {"dr", "kurt"}) putFile(std::string(name) + ".mod", kmWrite(body()));
  for (const char* name : {"toaster", "loaf", "toast_flop"}) putFile(std::string(name) + ".mod", kmWrite(thing()));
  putFile("max.mod", kmWrite(sgMaxModel()));
  putFile("uzi.mod", kmWrite(sgMaxGunModel()));
  std::vector<mwBspNode> floor(1);
  putFile("floor.mod", mwWriteModel(mwTreeWorld("floor", floor)));
  KLSCENE* scene = klSceneCreate();
  drelSceneSetScenes(scene, nullptr);
  drelSceneInit();
  drelLuaDoString("points = { a = { x = 6, y = 6, z = 0.05, f = 0 }, b = { x = 6, y = -6, z = 0.05, f = 0 }, c = { x = -6, y = 6, z = 0.05, f = 0 }, d = { x = -6, y = -6, z = 0.05, f = 0 } }");
  KLGOB* ground = drelCreateObject("floor", 624, scene, nullptr, -1, nullptr, nullptr, "floor", nullptr);
  klGobGMGetModel(ground);
  const fvector docAt = {0, 0, 0.05f}, kurtAt = {6, 0, 0.05f}, maxAt = {-6, 0, 0.05f};
  KLGOB* doc = drelCreateObject("doc", OBJ_DOC, scene, nullptr, -1, &docAt, nullptr, nullptr, nullptr);
  KLGOB* kurt = drelCreateObject("kurt", OBJ_KURT, scene, nullptr, -1, &kurtAt, nullptr, nullptr, nullptr);
  drelKurtInitAI(kurt);
  KLGOB* max = drelCreateObject("max", OBJ_MAX, scene, nullptr, -1, &maxAt, nullptr, nullptr, nullptr);
  drelMaxInitAI(max);
  drelSetPlayModeGobs(PLAYMODE_DOC, doc, nullptr);
  drelApplyPlayMode(PLAYMODE_DOC);
  drelEnablePlayerControl();
  auto frame = [&] {
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    drelSceneProbeGround(scene);
    klSceneUpdate(scene);
  };
  for (int i = 0; i < 40; i++) frame();
  drelDocData* d = drelDocDataOf(doc);
  drelDocGiveItem(doc, OBJ_TOASTER, 1);
  drelDocGiveItem(doc, OBJ_LOAF, 1);
  for (int hand = 0; hand < 2; hand++) {
    drelInventorySelect(&d->hands[hand], 1);
    drelDocUseHand(doc, hand);
  }
  int combinations = 0, frames = 0;
  const char *target = "a", *maxTarget = "c";
  for (auto _ : state) {
    if (drelMaxAIGotoPoint(kurt, target)) target = target[0] == 'a' ? "b" : "a";
    if (drelMaxAIGotoPoint(max, maxTarget)) maxTarget = maxTarget[0] == 'c' ? "d" : "c";
    if (d->itemsAllowed && !d->combination) {
      drelDocCombine(doc, 3);
      combinations++;
    }
    frame();
    frames++;
  }
  state.counters["combinations"] = combinations;
  state.counters["frames"] = frames;
  klSceneReset(scene);
  drelSceneSetScenes(nullptr, nullptr);
}
BENCHMARK(BM_FrameDoctorCombiningBesideKurtAndMax)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchGameStart("drel_doc_bench", false);
  klModelInitHandlers();
  ztSetDeltaT(1 / 30.0f);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ztStopIoThread();
  return 0;
}
