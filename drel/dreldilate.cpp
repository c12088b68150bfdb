/*
 * Eases a slow-motion factor from its value at the call toward a goal. Each frame,
 * drelDilateUpdate forces the game frame time to the measured time times that factor. At the end
 * of the ramp it keeps forcing at the goal, or turns forcing off for a goal within 0.01 of 1.
 * Loading sanitizes the saved floats and restores the forcing.
 */
#include "drel/dreldilate.h"

#include <cmath>

#include "kelm/klsave.h"
#include "zent/zttime.h"

namespace {

// In the order of the saved words.
struct Dilation {
  int32_t active = 0;
  float factor = 1.0f;
  float start = 0, end = 0;
  float from = 1.0f, to = 1.0f;
  float current = 0;
  int32_t ease = 0;
} D;

constexpr klSaveField dilationSaved[] = {
    KL_SAVE_WORD(Dilation, active), KL_SAVE_WORD(Dilation, factor), KL_SAVE_WORD(Dilation, start),
    KL_SAVE_WORD(Dilation, end),    KL_SAVE_WORD(Dilation, from),   KL_SAVE_WORD(Dilation, to),
    KL_SAVE_WORD(Dilation, current), KL_SAVE_WORD(Dilation, ease),  KL_SAVE_END};

// NaN, infinities and values of 0 or less become 0.
float sane(float f) { return std::isfinite(f) && f > 0 ? f : 0.0f; }

// A forced time of 0 would switch forcing off, a negative one would ask
// for random frame times.
void force(float factor) {
  float t = ztGetRealDeltaT() * factor;
  ztForceDeltaT(t > 0.0001f ? t : 0.0001f);
}

// True for a factor more than 0.01 away from 1.
bool stays(float to) { return std::fabs(to - 1.0f) > 0.01f; }

}  // namespace

void drelDilateSetFactor(float to, float duration, int ease) {
  D.from = D.factor;
  D.to = sane(to);
  D.start = D.current = ztGetGlobalTime();
  D.end = D.start + duration;
  D.ease = ease;
  D.active = 1;
}

void drelDilateStop(void) {
  ztForceDeltaT(0);
  D.factor = 1.0f;
  D.active = 0;
}

float drelGetDilateFactor(void) { return D.factor; }
int drelDilateIsActive(void) { return D.active; }

void drelDilateUpdate(void) {
  if (!D.active) return;
  D.current += ztGetRealDeltaT();
  if (D.current < D.end) {
    float u = (D.current - D.start) / (D.end - D.start);
    // Quartic ease-in, or ease-out when ease is set: halfway, u is 0.0625 without ease and 0.9375
    // with it.
    if (D.ease) u = 1.0f - u;
    u = u * u * u * u;
    if (D.ease) u = 1.0f - u;
    D.factor = sane(D.from + (D.to - D.from) * u);
    force(D.factor);
    return;
  }
  if (stays(D.to)) {
    D.factor = D.to;
    force(D.to);
    D.active = 0;
  } else {
    drelDilateStop();
  }
}

int drelDilateSave(klSaveStream* s) { return klSaveWriteFields(s, &D, dilationSaved); }

int drelDilateLoad(klSaveStream* s) {
  Dilation d;
  if (!klSaveReadFields(s, &d, dilationSaved)) return 0;
  // A check only validates the stream.
  if (klSaveIsCheck(s)) return 1;
  d.active = d.active != 0;
  d.factor = sane(d.factor);
  d.from = sane(d.from);
  d.to = sane(d.to);
  D = d;
  // A finished ramp that left the time forced forces it again.
  if (!D.active && stays(D.factor)) force(D.factor);
  else if (!D.active) drelDilateStop();
  return 1;
}
