// Max's tests on the game rig: the sample's models of Max and of his guns,
// jetpacks and gauge in place, a frame of 1/60 s and the global clock
// driven along with the frames.
#pragma once
#include "drel/drelgametab.h"
#include "gamerig.h"
#include "tools/kindmodel.h"
#include "tools/samplegame.h"
#include "zent/zttime.h"

class MaxRig : public GameRig {
 protected:
  float clock = 100;

  void SetUp() override {
    GameRig::SetUp();
    putModel("max", kmWrite(sgMaxModel()));
    for (const char* gun : {"magnum", "uzi", "gatgun", "shotgun", "lasergatgun", "guidedrocket", "jetpack",
                            "jetpackatm"})
      putModel(gun, kmWrite(sgMaxGunModel()));
    // The impact effect stands in no line of sight.
    kmModel ricochet = sgMaxGunModel();
    ricochet.slots[0].solid = false;
    putModel("ricochet", kmWrite(ricochet));
    ztSetDeltaT(1.0f / 60);
    ztSetGlobalTime(clock);
  }
  void step(int n = 1) {
    for (int i = 0; i < n; i++) {
      clock += 1.0f / 60;
      ztSetGlobalTime(clock);
      frame();
    }
  }
};
