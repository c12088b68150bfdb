// The game's random numbers: MT19937 in the form that regenerates all 624
// words at once, seeded by the old linear rule (x * 69069).
#include "zent/zttime.h"

#include "host/hrand.h"

enum { MT_N = 624, MT_M = 397 };

static uint32_t mtWords[MT_N];
static int mtLeft = -1;   // -1: never seeded
static int mtNext;

// Values that tests put ahead of the generator; the generator's own state
// does not move while they are handed out.
static double queued[ZT_RAND_QUEUE_MAX];
static int queuedCount, queuedNext;

void ztSeedRand(uint32_t seed) {
  uint32_t x = seed | 1u;
  mtWords[0] = x;
  for (int i = 1; i < MT_N; i++) mtWords[i] = x = x * 69069u;
  mtLeft = 0;
}

static uint32_t mix(uint32_t u, uint32_t v, uint32_t m) {
  uint32_t y = (u & 0x80000000u) | (v & 0x7fffffffu);
  return m ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
}

static void regenerate(void) {
  if (mtLeft < 0) ztSeedRand(4357);
  int k;
  for (k = 0; k < MT_N - MT_M; k++) mtWords[k] = mix(mtWords[k], mtWords[k + 1], mtWords[k + MT_M]);
  for (; k < MT_N - 1; k++) mtWords[k] = mix(mtWords[k], mtWords[k + 1], mtWords[k + MT_M - MT_N]);
  mtWords[MT_N - 1] = mix(mtWords[MT_N - 1], mtWords[0], mtWords[MT_M - 1]);
  mtLeft = MT_N - 1;
  mtNext = 1;
}

static uint32_t temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  return y ^ (y >> 18);
}

double ztRand(const char* file, int line) {
  if (queuedNext < queuedCount) return queued[queuedNext++];
  uint32_t y;
  if (mtLeft <= 0) {
    regenerate();
    y = mtWords[0];
  } else {
    mtLeft--;
    y = mtWords[mtNext++];
  }
  return (double)temper(y) * 2.3283064370807974e-10;
}

void ztResetRand(void) {
  mtLeft = -1;
  queuedCount = queuedNext = 0;
}

int ztRandQueue(const double* values, int n) {
  if (n < 0 || n > ZT_RAND_QUEUE_MAX || (n > 0 && !values)) return 0;
  for (int i = 0; i < n; i++) queued[i] = values[i];
  queuedCount = n;
  queuedNext = 0;
  return 1;
}

void ztSeedRand15(uint32_t seed) { hostSrand(seed); }
int ztRand15(void) { return hostRand(); }
