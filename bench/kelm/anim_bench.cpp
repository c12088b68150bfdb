// The per-frame animation update of 200 objects showing a 32-slot model,
// each cross-fading between two animations that drive every slot's
// position and rotation: microseconds per frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "kelm/klanim.h"
#include "kelm/klscene.h"
#include "benchmain.h"
#include "levels.h"
#include "tools/modwrite.h"

namespace {

void BM_UpdateAnims200Objects(benchmark::State& state) {
  KLSCENE* scene = klSceneCreate();
  mwSave("data/walker.mod", mwWriteModel(walkerModel(32)));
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
