// Fuzz bytes as the cylinders of a physics list (each 13 bytes: x, y,
// diameter and a byte of mode; any float, not-a-number and infinities
// too), hashed by the pairs grid and searched from each one: every pair
// whose exact test can meet (finite places within reach) is a candidate.
#include <cmath>
#include <cstring>
#include <vector>

#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klpairs.h"
#include "kelm/klphys.h"
#include "kelm/klscene.h"
#include "zent/ztmem.h"

namespace {

float at(const uint8_t* p) {
  float f;
  memcpy(&f, p, 4);
  return f;
}

klModelInstance noModel;
KLSCENE* scene;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (klGobInit(), scene = klSceneCreate(), true);
  (void)ready;
  const size_t n = size / 13 < 64 ? size / 13 : 64;
  std::vector<KLGOB*> gobs;
  klList list{};
  for (size_t i = 0; i < n; i++) {
    const uint8_t* p = data + 13 * i;
    KLGOB* g = klGobCreate("p");
    if (!g) break;
    klGobAttach(scene, nullptr, g, -1);
    g->position = {at(p), at(p + 4), 0};
    g->model = &noModel;
    g->physics = klGobPhysicsCreate();
    g->physics->cylDiameter = at(p + 8);
    g->physics->cylHeight = 1;
    g->physics->objectMode = p[12] & 1;
    klListAppend(&list, g->handle, ZT_HERE);
    gobs.push_back(g);
  }
  if (klPairsBuild(&list)) {
    for (size_t i = 0; i < gobs.size(); i++) {
      const int* found = nullptr;
      const int count = klPairsNear(&gobs[i]->position, gobs[i]->physics->cylDiameter, (int)i + 1, &found);
      if (count < 0 || count > (int)gobs.size()) __builtin_trap();
      for (int k = 1; k < count; k++)
        if (found[k] <= found[k - 1]) __builtin_trap();   // ascending, each once
      // Objects on the same finite spot with finite sizes always meet.
      for (size_t j = i + 1; j < gobs.size(); j++) {
        const fvector &a = gobs[i]->position, &b = gobs[j]->position;
        const float da = gobs[i]->physics->cylDiameter, db = gobs[j]->physics->cylDiameter;
        if (!(a.x == b.x && a.y == b.y && std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(da) &&
              std::isfinite(db) && da > 0 && db > 0 && da < 1e30f && db < 1e30f))
          continue;
        bool listed = false;
        for (int k = 0; k < count; k++) listed = listed || found[k] == (int)j;
        if (!listed) __builtin_trap();
      }
    }
  }
  for (KLGOB* g : gobs) {
    klGobPhysicsFree(g);
    g->model = nullptr;
    klGobDelete(g);
  }
  klGobFlushDeleted(scene);
  klListFree(&list, ZT_HERE);
  return 0;
}
