// Monotonic counter, its frequency and sleep.
// Tests may replace the counter with a clock of their own, so frame timing
// is exercised without real waiting.
#pragma once
#include <cstdint>

uint64_t hostCounter(void);            // counts since an arbitrary start
uint64_t hostCounterFrequency(void);   // counts per second
void     hostSleep(int ms);

// Replace the counter (null restores the real one). The frequency of a
// replaced counter is the one given.
void hostClockOverride(uint64_t (*read)(void), uint64_t frequency);
