/*
 * Keeps all frame timing in one static record that each call reads or changes. ztInitTimer must
 * run before ztGetTime is used; until then the counter base is 0 and the frequency 1.0, so times
 * come out in raw ticks. Each frame, ztUpdateTime measures the real delta from the host counter,
 * adds it to the clock while time is not paused, then clamps or forces the game delta. During
 * input playback, ztApplyPlaybackDelta supplies the delta instead, and ztUpdateTime keeps that
 * value.
 */
#include "zent/zttime.h"

#include <cmath>

#include "host/hclock.h"
#include "zent/ztinput.h"
#include "zent/ztmem.h"

static struct {
  double timerFrequency;
  uint64_t counterBase;
  double lastStamp, markStamp;
  bool stamped;
  float realDelta, gameDelta, forcedDelta;
  int timePaused;
  // The clock is summed in double: a float at tens of thousands of seconds
  // would drop millisecond frames entirely and stand still.
  double clockSum;
  float globalClock;   // the published value
} clk = {1.0, 0, 0, 0, false, 0, 0, 0, 0, 0, 0};

void ztInitTimer(void) {
  clk.timerFrequency = (double)hostCounterFrequency();
  clk.counterBase = hostCounter();
}

void ztInitTimeGlobals(void) {
  clk.realDelta = clk.gameDelta = 1.0f;
  clk.forcedDelta = 0.0f;
  clk.timePaused = 0;
  clk.clockSum = 0.0;
  clk.globalClock = 0.0f;
  clk.stamped = false;
}

double ztGetTime(void) { return (double)(hostCounter() - clk.counterBase) / clk.timerFrequency; }
double ztGetTimerFrequency(void) { return (double)hostCounterFrequency(); }
uint32_t ztGetTicks(void) { return (uint32_t)hostCounter(); }
void ztMarkTime(void) { clk.markStamp = ztGetTime(); }
// Wraps the double sum and republishes it as a float: a sum of 86400.5 becomes 0.5. ztUpdateTime
// calls it with 0 only to wrap and publish.
static void advanceClock(float dt) {
  clk.clockSum += dt;
  if (clk.clockSum > 86400.0) clk.clockSum -= 86400.0;
  clk.globalClock = (float)clk.clockSum;
}

// A positive delta is capped at 0.1, and zero or below becomes 0.001. A forced delta then
// overrides both: a negative one draws ztRand (0..1) × 0.09166667 + 0.008333334, so each frame
// lands between 0.008333 and 0.1.
static void clampAndForce(void) {
  if (clk.gameDelta > 0.0f) {
    if (clk.gameDelta > 0.1f) clk.gameDelta = 0.1f;
  } else {
    clk.gameDelta = 0.001f;
  }
  if (clk.forcedDelta > 0.0f) clk.gameDelta = clk.forcedDelta;
  else if (clk.forcedDelta < 0.0f) clk.gameDelta = (float)(ztRand(ZT_HERE) * 0.09166667 + 0.008333334);
}

void ztUpdateTime(void) {
  double now = ztGetTime();
  // On the first update the measured delta is zero, which the floor below raises to 0.001.
  if (!clk.stamped) {
    clk.lastStamp = now;
    clk.stamped = true;
  }
  if (!ztIsPlayingBack()) clk.realDelta = (float)(now - clk.lastStamp);
  if (clk.realDelta <= 0.001f) clk.realDelta = 0.001f;
  clk.lastStamp = now;
  // While paused, the game delta keeps its last value and is still clamped and forced below.
  if (!clk.timePaused) {
    clk.clockSum += clk.realDelta;
    clk.gameDelta = clk.realDelta;
  }
  advanceClock(0.0f);
  clampAndForce();
}

void ztApplyPlaybackDelta(float delta) {
  clk.realDelta = delta > 0.001f ? delta : 0.001f;
  clk.gameDelta = clk.realDelta;
  advanceClock(clk.realDelta);
  clampAndForce();
}

float ztGetDeltaT(void) { return clk.gameDelta; }
float ztGetRealDeltaT(void) { return clk.realDelta; }
float ztGetGlobalTime(void) { return clk.globalClock; }
void ztSetDeltaT(float t) { clk.gameDelta = t; }
void ztSetRealDeltaT(float t) { clk.realDelta = t; }
void ztSetGlobalTime(float t) {
  clk.clockSum = t;
  clk.globalClock = t;
}
void ztZeroGlobalTime(void) { ztSetGlobalTime(0.0f); }
void ztForceDeltaT(float t) { clk.forcedDelta = t; }
void ztSetTimePaused(int paused) { clk.timePaused = paused; }
int ztIsTimePaused(void) { return clk.timePaused; }
int ztIsFinite(float f) { return std::isfinite(f); }
