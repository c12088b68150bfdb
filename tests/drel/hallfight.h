// Level 1's second hall played as a player who fights plays it: he faces
// the nearest walker standing and holds the trigger, breaks the crates once
// none stands, then goes to the fan (beside its stream, which would throw
// him high), the lava's edge, onto the shield's platform and out past the
// north end. Shared by the tests that need the hall won rather than walked.
#pragma once
#include <cstdint>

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
    // Whether the script held the hall won in the frame before level 2.
    bool wonBeforeNorth = false;
  };
  // How the player's hands follow what he sees: late by some frames, his
  // heading off by up to aimError degrees (at least a third of it, either
  // way, drawn anew every half second), and whether he tours the fan, the
  // lava and the shield before going north.
  struct Hand {
    int late = 0;
    float aimError = 0;
    uint32_t seed = 1;
    bool tour = true;
  };

  static bool standing(KLGOB* g);
  // The super chaingun made the current item and taken in hand.
  void takeTheChaingun();
  // A new game from the title: the first hall's table, the super chaingun
  // in hand, the line read, through the door into the second hall.
  void toTheSecondHall();
  // Plays the fight on from wherever Kurt is in the hall until level 2
  // starts, he dies, or the run has lasted until frames.
  void fight(Run& r, int until = 120 * 30) { fight(r, until, Hand()); }
  void fight(Run& r, int until, const Hand& hand);
};
