// The second hall's fight at the frame rates the game meets: the same
// player, the same walkers, 30, 60 and 140 frames a second. What Kurt
// takes each second of game time is the hall's, not the machine's: a fast
// machine must not make the walkers deadlier.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "drel/drelframe.h"
#include "drel/drelgametab.h"
#include "drel/drelgob.h"
#include "drel/dreldamage.h"
#include "drel/dreloptions.h"
#include "kelm/klcommand.h"
#include "kelm/klquat.h"
#include "drel/kinds/drelwalker.h"
#include <cmath>
#include <algorithm>
#include "hallfight.h"
#include "zent/zttime.h"

namespace {

// Kurt's hurts while a run lasts, by the kind of object that dealt them.
std::map<int, int> hurtBy;
void (*kurtDamage)(KLGOB*, KLGOB*, int, int, int);

void countedDamage(KLGOB* kurt, KLGOB* attacker, int amount, int type, int slot) {
  const int before = drelGetHitpoints(kurt);
  kurtDamage(kurt, attacker, amount, type, slot);
  hurtBy[attacker ? drelGetGobType(attacker) : 0] += before - drelGetHitpoints(kurt);
}

class HallRate : public HallFight {
 protected:
  // Hit points a second that Kurt loses in `seconds` of the fight at `rate`
  // frames a second, summed over seeds 1 to 3; he cannot die (his hit
  // points are many), so every run lasts as long.
  double perSecond(int rate, float seconds, bool fights, std::string* log, bool keys = false) {
    double lost = 0;
    for (uint32_t seed = 1; seed <= 3; seed++) {
      frameUs = kFrameUs;
      toTheSecondHall();
      if (getenv("HALL_Y")) walk({{0, (float)atof(getenv("HALL_Y")), 0}});
      ztSeedRand(seed);
      KLGOB* kurt = named("player");
      if (!kurt) return -2;
      const int many = 30000;
      kurt->record->hitPoints = kurt->record->maximumHitPoints = many;
      frameUs = 1000000 / rate;
      hurtBy.clear();
      const int n = (int)(seconds * rate);
      if (keys) {
        byKeys(n, rate);
      } else if (fights) {
        Hand hand;
        hand.late = rate / 4;
        hand.aimError = 8;
        hand.seed = seed;
        hand.tour = false;
        hand.stay = true;
        Run r;
        fight(r, n, hand);
        std::printf("fought %d of %d frames, hp %d\n", r.frames, n, r.hp);
        frames(n - r.frames);
      } else {
        frames(n);
      }
      kurt = named("player");
      if (!kurt) return -1;
      lost += many - drelGetHitpoints(kurt);
      *log += "  " + std::to_string(rate) + " fps seed " + std::to_string(seed) + ":";
      for (auto [type, hp] : hurtBy) *log += " type " + std::to_string(type) + " " + std::to_string(hp);
      *log += "\n";
    }
    return lost / (3 * seconds);
  }

  // Kurt turned by the turn keys, as a person does: he sees where the
  // nearest walker is, and a quarter of a second later taps the key
  // towards it for as long as he judges the turn takes (a tenth of a
  // second at least), the trigger held all along.
  void byKeys(int n, int rate) {
    const int left = klGetCommandBinding(COM_TURNLEFT), right = klGetCommandBinding(COM_TURNRIGHT),
              shoot = klGetCommandBinding(COM_SHOOT);
    const float turnRate = drelGetTurnFactor() * 3;   // on the ground
    int wait = rate / 4, held = 0, key = 0;
    for (int i = 0; i < n; i++) {
      KLGOB* kurt = named("player");
      if (!kurt) return;
      if (wait > 0) {
        wait--;
      } else if (held > 0) {
        held--;
        if (held == 0) wait = rate / 4;
      } else {
        KLGOB* foe = nullptr;
        float best = 30;
        for (int type : {OBJ_GRUNT, OBJ_DOGANBOY})
          for (KLGOB* g : ofType(type)) {
            const float d = std::hypot(g->position.x - kurt->position.x, g->position.y - kurt->position.y);
            if (standing(g) && d < best) best = d, foe = g;
          }
        float e = 0;
        if (foe) {
          e = HeadingTo(&kurt->position, &foe->position) - QuatYaw(&kurt->orientation);
          while (e > 3.14159265f) e -= 6.2831853f;
          while (e < -3.14159265f) e += 6.2831853f;
        }
        if (std::fabs(e) > 0.26f) {
          key = e > 0 ? left : right;
          held = std::max(rate / 10, (int)(std::fabs(e) / turnRate * rate));
          wait = rate / 4;
        } else {
          key = 0;
          wait = rate / 4;
        }
      }
      Recording frame;
      frame.event(shoot, 1.0f);
      if (held > 0 && wait == 0 && key) frame.event(key, 1.0f);
      frame.frame(frameUs / 1e6f);
      ASSERT_TRUE(play(frame));
      frames(1);
    }
  }

  void SetUp() override {
    HallFight::SetUp();
    start();
    drelLogoState = DREL_LOGO_NONE;
    drelGobClass kurt = *drelGobClassAt(GOBCLASS_KURT);
    kurtDamage = kurt.onDamage;
    kurt.onDamage = countedDamage;
    drelGobClassStore(GOBCLASS_KURT, kurt);
  }
  void TearDown() override {
    drelGobClass kurt = *drelGobClassAt(GOBCLASS_KURT);
    kurt.onDamage = kurtDamage;
    drelGobClassStore(GOBCLASS_KURT, kurt);
    HallFight::TearDown();
  }
};

TEST_F(HallRate, KurtTakesAsMuchASecondAtThirtyAndAHundredAndFortyFrames) {
  std::string log;
  {
    const double slow = perSecond(30, 20, true, &log, true), mid = perSecond(60, 20, true, &log, true),
                 fast = perSecond(140, 20, true, &log, true);
    std::printf("by keys: %.2f, %.2f and %.2f hit points a second at 30, 60 and 140 frames a second\n%s",
                slow, mid, fast, log.c_str());
    log.clear();
  }
  if (getenv("HALL_KEYS_ONLY")) return;
  for (bool fights : {true, false}) {
    const double slow = perSecond(30, 20, fights, &log), mid = perSecond(60, 20, fights, &log),
                 fast = perSecond(140, 20, fights, &log);
    std::printf("%s: %.2f, %.2f and %.2f hit points a second at 30, 60 and 140 frames a second\n%s",
                fights ? "fighting" : "standing", slow, mid, fast, log.c_str());
    log.clear();
    ASSERT_GT(slow, 0);
    EXPECT_NEAR(fast / slow, 1, 0.2) << (fights ? "fighting" : "standing");
  }
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
