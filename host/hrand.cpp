/*
 * Keeps one process-wide state that hostSrand sets and each hostRand call advances.
 */
#include "host/hrand.h"

static uint32_t randState = 1;

void hostSrand(uint32_t seed) { randState = seed; }

int hostRand(void) {
  randState = randState * 214013u + 2531011u;
  return (int)((randState >> 16) & 0x7fff);
}
