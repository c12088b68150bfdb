// Frame time, the global clock and the game's random numbers.
// The game delta drives the simulation (0.001..0.1 s, frozen while paused,
// forced by slow motion); the measured delta is the real frame time; the
// global clock sums measured time while game time runs and wraps at 86400.
#pragma once
#include <cstdint>

void   ztInitTimer(void);
void   ztInitTimeGlobals(void);
double ztGetTime(void);
double ztGetTimerFrequency(void);
uint32_t ztGetTicks(void);
void   ztMarkTime(void);
void   ztUpdateTime(void);

float ztGetDeltaT(void);
float ztGetRealDeltaT(void);
float ztGetGlobalTime(void);
void  ztSetDeltaT(float t);
void  ztSetRealDeltaT(float t);
void  ztSetGlobalTime(float t);
void  ztZeroGlobalTime(void);
void  ztForceDeltaT(float t);
void  ztSetTimePaused(int paused);
int   ztIsTimePaused(void);

// Playback of recorded input supplies the measured delta of each frame;
// the game delta then follows with the usual clamp and forcing.
void  ztApplyPlaybackDelta(float delta);

void   ztSeedRand(uint32_t seed);
void   ztResetRand(void);                  // back to never seeded
double ztRand(const char* file, int line);   // [0, 1]
// A test seam: the next n draws of ztRand answer values in order, then the
// generator goes on where it was. A new queue replaces what is left of the
// old; 0, and nothing changed, when n is outside 0..ZT_RAND_QUEUE_MAX.
enum { ZT_RAND_QUEUE_MAX = 1024 };
int    ztRandQueue(const double* values, int n);
int    ztIsFinite(float f);

// The C library's 15-bit generator (0 to 32767) of particles and sound
// pitch, kept apart from the game's generator above.
void   ztSeedRand15(uint32_t seed);
int    ztRand15(void);
