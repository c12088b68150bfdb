// The second hall won by a clumsy player: everything he does comes a
// quarter of a second after he saw the reason for it, and his heading is
// off by several degrees. He downs the grunts, breaks the crates (the
// generator goes off) and only then gets north into the workshop, in most
// of the seeds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "drel/drelframe.h"
#include "hallfight.h"
#include "zent/zttime.h"

namespace {

class ClumsyPlayer : public HallFight {};

TEST_F(ClumsyPlayer, WinsTheSecondHallInTwoOfThreeSeeds) {
  start();
  drelLogoState = DREL_LOGO_NONE;
  int won = 0;
  std::string log;
  for (uint32_t seed = 1; seed <= 3; seed++) {
    toTheSecondHall();
    ztSeedRand(seed);
    Hand hand;
    hand.late = 8;   // 0.27 s at 30 frames a second
    hand.aimError = 8;
    hand.seed = seed;
    hand.tour = false;
    Run r;
    fight(r, 150 * 30, hand);
    const bool through = r.reached[kNorth] && r.wonBeforeNorth && r.hp > 0;
    won += through;
    log += "seed " + std::to_string(seed) + (through ? ": won" : ": lost") + ", hp " + std::to_string(r.hp) +
           " after " + std::to_string(r.frames) + " frames, crates " +
           std::to_string((int)number("Save.cratesBroken")) + ", grunts down " + std::to_string(r.gruntsDown) +
           "\n";
  }
  std::printf("%s", log.c_str());
  EXPECT_GE(won, 2) << log;
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
