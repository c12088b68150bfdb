/*
 * Reads a nanosecond steady clock, or a test's counter once one is installed; the frequency
 * reported follows whichever counter hostCounter reads.
 */
#include "host/hclock.h"

#include <chrono>
#include <thread>

static uint64_t (*clockRead)(void);
static uint64_t clockFrequency = 1000000000;

uint64_t hostCounter(void) {
  if (clockRead) return clockRead();
  auto t = std::chrono::steady_clock::now().time_since_epoch();
  return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(t).count();
}

uint64_t hostCounterFrequency(void) { return clockRead ? clockFrequency : 1000000000; }

void hostSleep(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  else std::this_thread::yield();
}

void hostClockOverride(uint64_t (*read)(void), uint64_t frequency) {
  clockRead = read;
  // A zero frequency becomes 1, so callers dividing by it never divide by zero.
  clockFrequency = frequency ? frequency : 1;
}
