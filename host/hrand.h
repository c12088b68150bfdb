// The C run-time library's 15-bit generator as the original platform had it:
// state = state * 214013 + 2531011, result (state >> 16) & 0x7fff, seeded 1.
// Particles, random sound pitch and the script library's random use it.
#pragma once
#include <cstdint>

#define HOST_RAND_MAX 0x7fff

void hostSrand(uint32_t seed);
int  hostRand(void);
