// Level 1's second hall played as a player who fights plays it: he faces
// the nearest walker standing and holds the trigger, breaks the crates once
// none stands, then goes to the fan (beside its stream, which would throw
// him high), the lava's edge, onto the shield's platform and out past the
// north end. Shared by the tests that need the hall won rather than walked.
#pragma once
#include "samplerun.h"

class HallFight : public SampleRun {
 protected:
  enum Goal { kFan, kLava, kCrates, kShield, kNorth, kGoals };
  struct Run {
    bool reached[kGoals] = {};
    int hp = 0, frames = 0;
    // Walkers of the hall standing in its last frame before level 2, and
    // whether both grunts were down by then.
    int standingAtExit = -1;
    bool gruntsDown = false;
    int cratesBroken = 0;   // the level's own count then (level 2 starts its Save anew)
    bool lookedDown = false;
    int against = 0;
  };

  static bool standing(KLGOB* g);
  // The super chaingun made the current item and taken in hand.
  void takeTheChaingun();
  // Plays the fight on from wherever Kurt is in the hall until level 2
  // starts, he dies, or the run has lasted until frames.
  void fight(Run& r, int until = 120 * 30);
};
