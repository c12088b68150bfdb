#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "host/hclock.h"
#include "zent/ztinpriv.h"
#include "zent/ztinput.h"
#include "zent/ztmem.h"
#include "zent/ztmain.h"
#include "zent/zttime.h"

static uint64_t testTicks;   // microseconds
static uint64_t readTestClock(void) { return testTicks; }

class ZentTime : public ::testing::Test {
 protected:
  void SetUp() override {
    testTicks = 5000000;
    hostClockOverride(readTestClock, 1000000);
    ztInitGlobals();
    ztInitTimer();
    ztUpdateTime();   // the first step only sets the time stamp
  }
  void TearDown() override { hostClockOverride(nullptr, 0); }
  void step(double seconds) {
    testTicks += (uint64_t)(seconds * 1e6 + 0.5);
    ztUpdateTime();
  }
};

TEST_F(ZentTime, FirstStepAndClamps) {
  EXPECT_FLOAT_EQ(ztGetRealDeltaT(), 0.001f);
  EXPECT_FLOAT_EQ(ztGetDeltaT(), 0.001f);
  float before = ztGetGlobalTime();
  step(0.25);
  EXPECT_FLOAT_EQ(ztGetRealDeltaT(), 0.25f);
  EXPECT_FLOAT_EQ(ztGetDeltaT(), 0.1f);
  EXPECT_NEAR(ztGetGlobalTime() - before, 0.25f, 1e-6);
  step(0.0005);
  EXPECT_FLOAT_EQ(ztGetRealDeltaT(), 0.001f);
  EXPECT_FLOAT_EQ(ztGetDeltaT(), 0.001f);
}

TEST_F(ZentTime, ForcedRandomAndPaused) {
  ztForceDeltaT(0.5f);
  step(0.02);
  EXPECT_FLOAT_EQ(ztGetDeltaT(), 0.5f);
  // Frames far outside the random range (clamped to 0.001 and 0.1 unforced):
  // each delta is the generator's next value scaled into 1/120 .. 0.1 s.
  ztSeedRand(99);
  std::vector<float> expected;
  for (int i = 0; i < 50; i++) expected.push_back((float)(ztRand(ZT_HERE) * 0.09166667 + 0.008333334));
  ztSeedRand(99);
  ztForceDeltaT(-1.0f);
  std::set<float> seen;
  for (int i = 0; i < 50; i++) {
    step(i % 2 ? 0.0002 : 0.5);
    float dt = ztGetDeltaT();
    EXPECT_FLOAT_EQ(dt, expected[i]) << i;
    EXPECT_GE(dt, 0.008333334f);
    EXPECT_LE(dt, 0.1f);
    seen.insert(dt);
  }
  EXPECT_GT(seen.size(), 45u);
  ztForceDeltaT(0.0f);
  step(0.03);
  float delta = ztGetDeltaT(), clock = ztGetGlobalTime();
  ztSetTimePaused(1);
  step(0.05);
  EXPECT_FLOAT_EQ(ztGetDeltaT(), delta);
  EXPECT_FLOAT_EQ(ztGetGlobalTime(), clock);
  EXPECT_FLOAT_EQ(ztGetRealDeltaT(), 0.05f);
}

TEST_F(ZentTime, GlobalClockWrapsOnceADay) {
  ztSetGlobalTime(86399.9f);
  step(0.2);
  EXPECT_NEAR(ztGetGlobalTime(), 0.1f, 0.01f);
}

TEST_F(ZentTime, GlobalClockKeepsAdvancingAtHighFrameRates) {
  ztSetGlobalTime(50000.0f);
  for (int i = 0; i < 1000; i++) step(0.001);   // a thousand 1 ms frames
  EXPECT_NEAR(ztGetGlobalTime(), 50001.0f, 0.01f);
}

TEST_F(ZentTime, PlaybackDeltaAdvancesEvenWhilePaused) {
  ztSetTimePaused(1);
  ztSetGlobalTime(10.0f);
  ztApplyPlaybackDelta(0.02f);
  EXPECT_FLOAT_EQ(ztGetRealDeltaT(), 0.02f);
  EXPECT_FLOAT_EQ(ztGetDeltaT(), 0.02f);
  EXPECT_FLOAT_EQ(ztGetGlobalTime(), 10.02f);
  // During playback the time step keeps the recorded delta.
  ztInputSetMode(ZT_INPUT_PLAYING);
  step(0.3);
  EXPECT_FLOAT_EQ(ztGetRealDeltaT(), 0.02f);
  ztInputSetMode(ZT_INPUT_OFF);
}

TEST(ZentRand, NeverSeededStartsAsSeed4357) {
  ztResetRand();
  EXPECT_DOUBLE_EQ(ztRand(ZT_HERE), 3510405877.0 / 4294967295.0);
  ztSeedRand(4356);   // ORed with 1
  double a = ztRand(ZT_HERE);
  ztSeedRand(4357);
  EXPECT_DOUBLE_EQ(ztRand(ZT_HERE), a);
  EXPECT_DOUBLE_EQ(a, 3510405877.0 / 4294967295.0);
}

// Queued values come first, in order, and leave the generator's sequence
// where it was; a refused queue changes nothing, a new one replaces the old.
TEST(ZentRand, QueuedValuesThenTheGeneratorGoesOn) {
  ztSeedRand(77);
  const double a = ztRand(ZT_HERE), b = ztRand(ZT_HERE), c = ztRand(ZT_HERE);
  ztSeedRand(77);
  EXPECT_DOUBLE_EQ(ztRand(ZT_HERE), a);
  const double values[] = {0.25, 1.0, 0.0};
  ASSERT_EQ(ztRandQueue(values, 3), 1);
  EXPECT_EQ(ztRand(ZT_HERE), 0.25);
  EXPECT_EQ(ztRand(ZT_HERE), 1.0);
  EXPECT_EQ(ztRand(ZT_HERE), 0.0);
  EXPECT_DOUBLE_EQ(ztRand(ZT_HERE), b);
  EXPECT_EQ(ztRandQueue(values, -1), 0);
  EXPECT_EQ(ztRandQueue(values, ZT_RAND_QUEUE_MAX + 1), 0);
  EXPECT_EQ(ztRandQueue(nullptr, 2), 0);
  ASSERT_EQ(ztRandQueue(values, 2), 1);
  ASSERT_EQ(ztRandQueue(values + 2, 1), 1);   // the rest of the first is dropped
  EXPECT_EQ(ztRand(ZT_HERE), 0.0);
  EXPECT_DOUBLE_EQ(ztRand(ZT_HERE), c);
  ASSERT_EQ(ztRandQueue(values, 3), 1);
  ztResetRand();   // drops the queue too
  EXPECT_DOUBLE_EQ(ztRand(ZT_HERE), 3510405877.0 / 4294967295.0);
}

TEST(ZentRand, MatchesStandardMt19937FromTheSameWords) {
  // Load the linear seeding's 624 words into the standard library's
  // generator (state text: the words, then the position; 624 makes it
  // regenerate first) and compare across several regenerations.
  std::stringstream state;
  uint32_t x = 4357u | 1u;
  for (int i = 0; i < 624; i++, x *= 69069u) state << x << ' ';
  state << 624;
  std::mt19937 reference;
  state >> reference;
  ASSERT_FALSE(state.fail());
  ztSeedRand(4357);
  for (int i = 0; i < 3000; i++) {
    uint32_t expected = reference();
    ASSERT_EQ((uint32_t)std::llround(ztRand(ZT_HERE) * 4294967295.0), expected) << i;
  }
}

TEST(ZentFinite, Finite) {
  EXPECT_TRUE(ztIsFinite(1.0f));
  EXPECT_FALSE(ztIsFinite(INFINITY));
  EXPECT_FALSE(ztIsFinite(NAN));
}
