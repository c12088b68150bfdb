// The second hall's fight at the frame rates the game meets: the same
// player, the same walkers, 30, 60 and 140 frames a second. What Kurt
// takes each second of game time is the hall's, not the machine's: a fast
// machine must not make the walkers deadlier.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "drel/drelframe.h"
#include "drel/drelgametab.h"
#include "drel/drelgob.h"
#include "drel/dreldamage.h"
#include "hallfight.h"
#include "zent/zttime.h"

namespace {

// Kurt's hurts while a run lasts, by the kind of object that dealt them.
std::map<int, int> hurtBy;
std::map<std::string, int> blows;   // how many of each: attacker type, damage type, amount
void (*kurtDamage)(KLGOB*, KLGOB*, int, int, int);

void countedDamage(KLGOB* kurt, KLGOB* attacker, int amount, int type, int slot) {
  const int before = drelGetHitpoints(kurt);
  kurtDamage(kurt, attacker, amount, type, slot);
  hurtBy[attacker ? drelGetGobType(attacker) : 0] += before - drelGetHitpoints(kurt);
  if (before != drelGetHitpoints(kurt))
    blows[std::to_string(attacker ? drelGetGobType(attacker) : 0) + "/" + std::to_string(type) + "/" +
          std::to_string(amount)]++;
}

class HallRate : public HallFight {
 protected:
  // Hit points a second that Kurt, standing among the grunts, loses in
  // `seconds` of the fight at `rate` frames a second, over the first
  // kSeeds seeds; he cannot die (his hit points are many), so every run
  // lasts as long. In the grunts' pen the blows come thick (shots, zaps,
  // swipes, the Doganboys' too), so a short fight holds its average.
  static constexpr uint32_t kSeeds = 3;
  double perSecond(int rate, float seconds, std::string* log) {
    double lost = 0;
    for (uint32_t seed = 1; seed <= kSeeds; seed++) {
      frameUs = kFrameUs;
      toTheSecondHall();
      ztSeedRand(seed);
      if (!walk({{3, 17, 0}})) return -1;
      KLGOB* kurt = named("player");
      if (!kurt) return -1;
      const int many = 30000;
      kurt->record->hitPoints = kurt->record->maximumHitPoints = many;
      frameUs = 1000000 / rate;
      hurtBy.clear();
      blows.clear();
      const int n = (int)(seconds * rate);
      frames(n);
      kurt = named("player");
      if (!kurt) return -1;
      lost += many - drelGetHitpoints(kurt);
      *log += "  " + std::to_string(rate) + " fps seed " + std::to_string(seed) + ":";
      for (auto [type, hp] : hurtBy) *log += " type " + std::to_string(type) + " " + std::to_string(hp);
      for (auto [what, count] : blows) *log += " [" + what + " x" + std::to_string(count) + "]";
      *log += "\n";
    }
    return lost / (kSeeds * seconds);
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

// Standing among the grunts, Kurt takes the walkers' shots, zaps, swipes
// and grenades as they come. (Fighting back, late and off his aim, he
// takes few blows, too few to hold to a fifth.)
TEST_F(HallRate, KurtTakesAsMuchASecondAtThirtyAndAHundredAndFortyFrames) {
  std::string log;
  const double slow = perSecond(30, 15, &log), fast = perSecond(140, 15, &log);
  std::printf("among the grunts: %.2f and %.2f hit points a second at 30 and 140 frames a second\n%s", slow, fast,
              log.c_str());
  ASSERT_GT(slow, 0);
  EXPECT_NEAR(fast / slow, 1, 0.2);
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
