// Walkers' rig: a flat floor in the game scene, half difficulty, 1/30 s a
// frame on a global clock from 100 s, walkers placed where their pen and
// last position agree, and the game's frame with the ground probed first.
#pragma once
#include "drel/drelfactory.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/kinds/drelwalker.h"
#include "gamerig.h"
#include "kelm/klgobgm.h"
#include "kelm/klquat.h"
#include "tools/modwrite.h"
#include "zent/zttime.h"

class WalkRig : public GameRig {
 public:
  static constexpr float kDt = 1.0f / 30;

 protected:

  // The floor, facing up, and the clock; the floor object.
  KLGOB* startWorld() {
    std::vector<mwBspNode> tree(1);
    tree[0].nz = 1;
    putModel("floor", mwWriteModel(mwTreeWorld("floor", tree)));
    KLGOB* floor = make("floor", OBJ_SCENERY, "floor");
    klGobGMGetModel(floor);
    drelSetDifficulty(0.5f);
    ztSetDeltaT(kDt);
    ztSetGlobalTime(100);
    return floor;
  }
  KLGOB* walker(int type, fvector at = {0, 0, 0.05f}, float p1 = 0, float p2 = 0) {
    KLGOB* g = make(nullptr, type, nullptr, 0, p1, p2);
    g->position = g->prevPosition = at;
    if (drelWalkerData* w = drelWalkerDataOf(g)) w->penCentre = w->lastPosition = at;
    if (g->model) klGobGMGetModel(g);
    return g;
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; i++) {
      drelSceneProbeGround(scene);
      frame();
      ztSetGlobalTime(ztGetGlobalTime() + kDt);
    }
  }
  static float yaw(KLGOB* g) { return QuatYaw(&g->orientation); }
};
