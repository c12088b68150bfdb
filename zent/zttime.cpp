#include "zent/zttime.h"

#include <cmath>

#include "host/hclock.h"
#include "zent/ztinput.h"
#include "zent/ztmem.h"

static double timerFrequency = 1.0;
static uint64_t counterBase;
static double lastStamp, markStamp;
static bool stamped;

static float realDelta, gameDelta, forcedDelta;
static int timePaused;
// The clock is summed in double: a float at tens of thousands of seconds
// would drop millisecond frames entirely and stand still.
static double clockSum;
static float globalClock;   // the published value

void ztInitTimer(void) {
  timerFrequency = (double)hostCounterFrequency();
  counterBase = hostCounter();
}

void ztInitTimeGlobals(void) {
  realDelta = gameDelta = 1.0f;
  forcedDelta = 0.0f;
  timePaused = 0;
  clockSum = 0.0;
  globalClock = 0.0f;
  stamped = false;
}

double ztGetTime(void) { return (double)(hostCounter() - counterBase) / timerFrequency; }
double ztGetTimerFrequency(void) { return (double)hostCounterFrequency(); }
uint32_t ztGetTicks(void) { return (uint32_t)hostCounter(); }
void ztMarkTime(void) { markStamp = ztGetTime(); }
static void advanceClock(float dt) {
  clockSum += dt;
  if (clockSum > 86400.0) clockSum -= 86400.0;
  globalClock = (float)clockSum;
}

static void clampAndForce(void) {
  if (gameDelta > 0.0f) {
    if (gameDelta > 0.1f) gameDelta = 0.1f;
  } else {
    gameDelta = 0.001f;
  }
  if (forcedDelta > 0.0f) gameDelta = forcedDelta;
  else if (forcedDelta < 0.0f) gameDelta = (float)(ztRand(ZT_HERE) * 0.09166667 + 0.008333334);
}

void ztUpdateTime(void) {
  double now = ztGetTime();
  if (!stamped) {
    lastStamp = now;
    stamped = true;
  }
  if (!ztIsPlayingBack()) realDelta = (float)(now - lastStamp);
  if (realDelta <= 0.001f) realDelta = 0.001f;
  lastStamp = now;
  if (!timePaused) {
    clockSum += realDelta;
    gameDelta = realDelta;
  }
  advanceClock(0.0f);
  clampAndForce();
}

void ztApplyPlaybackDelta(float delta) {
  realDelta = delta > 0.001f ? delta : 0.001f;
  gameDelta = realDelta;
  advanceClock(realDelta);
  clampAndForce();
}

float ztGetDeltaT(void) { return gameDelta; }
float ztGetRealDeltaT(void) { return realDelta; }
float ztGetGlobalTime(void) { return globalClock; }
void ztSetDeltaT(float t) { gameDelta = t; }
void ztSetRealDeltaT(float t) { realDelta = t; }
void ztSetGlobalTime(float t) {
  clockSum = t;
  globalClock = t;
}
void ztZeroGlobalTime(void) { ztSetGlobalTime(0.0f); }
void ztForceDeltaT(float t) { forcedDelta = t; }
void ztSetTimePaused(int paused) { timePaused = paused; }
int ztIsTimePaused(void) { return timePaused; }
int ztIsFinite(float f) { return std::isfinite(f); }
