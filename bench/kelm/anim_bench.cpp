// The per-frame animation update of 200 objects showing a 32-slot model,
// each cross-fading between two animations that drive every slot's
// position and rotation: microseconds per frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "kelm/klanim.h"
#include "kelm/klscene.h"
#include "benchmain.h"
#include "tools/modwrite.h"

namespace {

mwModel walker() {
  mwModel m;
  for (int s = 0; s < 32; s++) {
    mwSlot slot;
    slot.name = "s" + std::to_string(s);
    slot.parent = s - 1;
    m.slots.push_back(slot);
  }
  m.anims.push_back(mwAnim());  // the rest pose, empty
  for (int id = 1; id <= 2; id++) {
    mwAnim a;
    a.id = id;
    a.weightRate = 0.5f;
    for (int s = 0; s < 32; s++) {
      mwTrack move, turn;
      move.property = 1;
      move.slot = (int8_t)s;
      turn.property = 2;
      turn.kind = 1;
      turn.slot = (int8_t)s;
      for (int k = 0; k <= 8; k++) {
        float t = (float)k / 8, c = cosf(t * (float)id), sn = sinf(t * (float)id);
        move.keys.push_back({t, {0, (float)k, (float)s, 0}, ""});
        turn.keys.push_back({t, {c, 0, 0, sn}, ""});
      }
      a.tracks.push_back(move);
      a.tracks.push_back(turn);
    }
    m.anims.push_back(a);
  }
  return m;
}

void BM_UpdateAnims200Objects(benchmark::State& state) {
  KLSCENE* scene = klSceneCreate();
  mwSave("data/walker.mod", mwWriteModel(walker()));
  std::vector<KLGOB*> gobs;
  for (int i = 0; i < 200; i++) {
    KLGOB* gob = klGobCreate("w");
    gob->model = klGobGMCreate("walker");
    klGobAttach(scene, nullptr, gob, -1);
    klGobGMGetModel(gob);
    klAnimPlay(gob, 1, KL_ANIM_SWITCH);
    gobs.push_back(gob);
  }
  int frame = 0;
  for (auto _ : state) {
    // Every second the other animation fades in, so two are always blending.
    if (frame++ % 30 == 0)
      for (KLGOB* gob : gobs) klAnimPlay(gob, frame / 30 % 2 ? 2 : 1, 0);
    for (KLGOB* gob : gobs) klGobGMUpdateAnims(gob);
  }
  state.SetItemsProcessed((int64_t)state.iterations());
  state.counters["objects"] = 200;
  state.counters["slots"] = 32;
  klSceneReset(scene);
}
BENCHMARK(BM_UpdateAnims200Objects)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runFileBenches("drel_anim_bench", argc, argv); }
