// A game frame with the Doctor as the player combining a toaster and a loaf
// over and over (each combination plays its animation, then launches a
// toast), beside a script-driven Kurt and Max each walking between two
// points; and one with Hyde as the player punching his combo over and over
// (each punch's key 2 tests the objects about him and casts his ray) beside
// a script-driven Kurt, Max and Doctor: microseconds per frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <vector>

#include "drel/kinds/dreldoc.h"
#include "drel/kinds/dreldochand.h"
#include "drel/drelfactory.h"
#include "drel/kinds/drelhyde.h"
#include "drel/kinds/drelkurt.h"
#include "drel/kinds/drelmax.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/kinds/drelplayer.h"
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

// Paths are relative to the current directory, which benchGameStart has set to the scratch game
// directory after creating its data folder.
void putFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream("data/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// Hyde's model is the only one built with punches: his four punch animations are added on top of
// the shared set.
kmModel body(bool punches = false) {
  kmModel m;
  m.slots = {kmBox("body", {-0.25f, -0.2f, 0}, {0.25f, 0.2f, 1.8f}), kmPoint("DR_PALML", {-0.4f, 0.3f, 1}),
             kmPoint("DR_PALMR", {0.4f, 0.3f, 1})};
  for (int id : {ANIM_READY0, ANIM_RUNF, ANIM_TURN, ANIM_ACTION01, ANIM_ACTION02}) m.anims.push_back(kmAnimOf(id, 1, 0));
  for (int id : {ANIM_LAND, ANIM_ACTION15}) m.anims.push_back(kmAnimOf(id, 3, 1));
  if (punches)
    for (int id = ANIM_ACTION00; id <= ANIM_ACTION03; id++) m.anims.push_back(kmAnimOf(id, 4, 1, {{0.5f, 2}}));
  return m;
}

// One small box model with a sign point above it serves the toaster, the loaf and the flopped
// toast alike.
kmModel thing() {
  kmModel m;
  m.slots = {kmBox("thing", {-0.2f, -0.2f, 0}, {0.2f, 0.2f, 0.3f}), kmPoint("signpos", {0, 0, 0.8f})};
  m.anims = {kmAnimOf(ANIM_SPIN, 1, 0), kmAnimOf(ANIM_HELD, 1, 0), kmAnimOf(ANIM_ACTION01, 3, 1)};
  return m;
}

// The floor, the models, and script-driven Kurt and Max walking between
// points a and b, c and d; the player is the caller's.
struct Company {
  KLSCENE* scene = nullptr;
  KLGOB* kurt = nullptr;
  KLGOB* max = nullptr;
  // Each walker's current destination, a name in the script's points table; step flips it on
  // arrival.
  const char* kurtTarget = "a";
  const char* maxTarget = "c";

  // All model files are written before the scene and any object exist, so they are already on disk
  // when objects that name them are created.
  Company() {
    for (const char* name : {"dr", "kurt"}) putFile(std::string(name) + ".mod", kmWrite(body()));
    putFile("hyde.mod", kmWrite(body(true)));
    for (const char* name : {"toaster", "loaf", "toast_flop"}) putFile(std::string(name) + ".mod", kmWrite(thing()));
    putFile("max.mod", kmWrite(sgMaxModel()));
    putFile("uzi.mod", kmWrite(sgMaxGunModel()));
    std::vector<mwBspNode> floor(1);
    putFile("floor.mod", mwWriteModel(mwTreeWorld("floor", floor)));
    scene = klSceneCreate();
    drelSceneSetScenes(scene, nullptr);
    drelSceneInit();
    // The six points the walkers head for: Kurt shuttles between a and b, Max between c and d, and
    // the Hyde benchmark's Doctor between e and f.
    drelLuaDoString("points = { a = { x = 6, y = 6, z = 0.05, f = 0 }, b = { x = 6, y = -6, z = 0.05, f = 0 }, "
                    "c = { x = -6, y = 6, z = 0.05, f = 0 }, d = { x = -6, y = -6, z = 0.05, f = 0 }, "
                    "e = { x = 0, y = 8, z = 0.05, f = 0 }, f = { x = 0, y = -8, z = 0.05, f = 0 } }");
    KLGOB* ground = drelCreateObject("floor", 624, scene, nullptr, -1, nullptr, nullptr, "floor", nullptr);
    klGobGMGetModel(ground);
    // Each walker starts halfway along its own path: Kurt at (6, 0) between a (6, 6) and b (6,
    // -6), Max at (-6, 0) between c and d.
    const fvector kurtAt = {6, 0, 0.05f}, maxAt = {-6, 0, 0.05f};
    kurt = drelCreateObject("kurt", OBJ_KURT, scene, nullptr, -1, &kurtAt, nullptr, nullptr, nullptr);
    drelKurtInitAI(kurt);
    max = drelCreateObject("max", OBJ_MAX, scene, nullptr, -1, &maxAt, nullptr, nullptr, nullptr);
    drelMaxInitAI(max);
  }
  // Resetting the scene and clearing the scene pointers lets the next benchmark's Company start
  // from an empty scene.
  ~Company() {
    klSceneReset(scene);
    drelSceneSetScenes(nullptr, nullptr);
  }
  KLGOB* make(const char* name, int type, fvector at) {
    return drelCreateObject(name, type, scene, nullptr, -1, &at, nullptr, nullptr, nullptr);
  }
  // The 40 frames run before the benchmark loop begins, so the switch to the player's mode is
  // settled and not timed.
  void play(KLGOB* player, int mode) {
    drelSetPlayModeGobs(mode, player, nullptr);
    drelApplyPlayMode(mode);
    drelEnablePlayerControl();
    for (int i = 0; i < 40; i++) frame();
  }
  // The walkers' steps, then the game's frame.
  void step() {
    // drelMaxAIGotoPoint returns true on arrival, and only the first letter is compared to flip
    // the destination: Kurt reaching "a" is sent to "b", reaching "b" back to "a".
    if (drelMaxAIGotoPoint(kurt, kurtTarget)) kurtTarget = kurtTarget[0] == 'a' ? "b" : "a";
    if (drelMaxAIGotoPoint(max, maxTarget)) maxTarget = maxTarget[0] == 'c' ? "d" : "c";
    frame();
  }
  // The per-frame order: deleted objects flushed first, then the lists rebuilt, the ground probed,
  // and the scene updated.
  void frame() {
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    drelSceneProbeGround(scene);
    klSceneUpdate(scene);
  }
};

void BM_FrameDoctorCombiningBesideKurtAndMax(benchmark::State& state) {
  Company c;
  KLGOB* doc = c.make("doc", OBJ_DOC, {0, 0, 0.05f});
  c.play(doc, PLAYMODE_DOC);
  drelDocData* d = drelDocDataOf(doc);
  // Each hand selects slot 1 and is used, so the toaster and the loaf are held at once before
  // combining.
  drelDocGiveItem(doc, OBJ_TOASTER, 1);
  drelDocGiveItem(doc, OBJ_LOAF, 1);
  for (int hand = 0; hand < 2; hand++) {
    drelInventorySelect(&d->hands[hand], 1);
    drelDocUseHand(doc, hand);
  }
  int combinations = 0, frames = 0;
  for (auto _ : state) {
    // A new combination starts only when items are allowed and none is under way, so at most one
    // runs at a time and the counter counts starts, not frames.
    if (d->itemsAllowed && !d->combination) {
      drelDocCombine(doc, 3);
      combinations++;
    }
    c.step();
    frames++;
  }
  state.counters["combinations"] = combinations;
  state.counters["frames"] = frames;
}
BENCHMARK(BM_FrameDoctorCombiningBesideKurtAndMax)->Unit(benchmark::kMicrosecond);

void BM_FrameHydePunchingBesideKurtMaxAndTheDoctor(benchmark::State& state) {
  Company c;
  // Control must be set up before the play mode is applied, because the melee command is fetched
  // from it below.
  klInitControl(150, 10);
  klEnableControl();
  // The Doctor is not one of Company's walkers, so this benchmark steers him between e and f
  // itself in its loop.
  KLGOB* doc = c.make("doc", OBJ_DOC, {0, 6, 0.05f});
  drelDocInitAI(doc);
  KLGOB* hyde = c.make("hyde", OBJ_HYDE, {0, 0, 0.05f});
  c.play(hyde, PLAYMODE_HYDE);
  drelHydeData* h = drelHydeDataOf(hyde);
  klCommand* melee = klGetCommand(COM_MELEE);
  int punches = 0, frames = 0;
  const char* docTarget = "e";
  for (auto _ : state) {
    if (drelMaxAIGotoPoint(doc, docTarget)) docTarget = docTarget[0] == 'e' ? "f" : "e";
    // Writing fired and value every frame also releases the command on frames with no punch, so
    // each punch is a fresh press once Hyde is ready and free again.
    const bool punch = h && h->punchReady && h->freeToAct;
    melee->fired = punch;
    melee->value = punch ? 1.0f : 0.0f;
    // The bool adds 1 for a frame that punches and 0 otherwise.
    punches += punch;
    c.step();
    frames++;
  }
  state.counters["punches"] = punches;
  state.counters["frames"] = frames;
  // Control is freed here, before Company's destructor resets the scene at the end of the
  // function.
  klFreeControl();
}
BENCHMARK(BM_FrameHydePunchingBesideKurtMaxAndTheDoctor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchGameStart("drel_doc_bench", false);
  klModelInitHandlers();
  return benchGameRun(argc, argv, 1 / 30.0f);
}
