/*
 * Keeps a single file-wide health bar state: drelShowHealthBar fills it from an object's record,
 * drelHealthBarDraw counts it down and draws it each frame, and the save and load move it through
 * the barSaved field list.
 */
#include "drel/drelhealth.h"

#include "drel/drelgob.h"
#include "kelm/kloverlay.h"
#include "kelm/klsave.h"
#include "zent/zttime.h"

static drelHealthBarState bar;

namespace {
constexpr float kBarShown = 0.5f, kBarAbsoluteUpTo = 200, kBarPerPoint = 0.005f;

// Save and load share this list, and its order is the byte order in the file, so reordering it
// changes the saved format.
constexpr klSaveField barSaved[] = {
    KL_SAVE_WORD(drelHealthBarState, timeLeft), KL_SAVE_WORD(drelHealthBarState, value),
    KL_SAVE_WORD(drelHealthBarState, maximum),  KL_SAVE_WORD(drelHealthBarState, boss),
    KL_SAVE_RESOURCE_OF(drelHealthBarState, texture, ".tex"), KL_SAVE_END};
}  // namespace

const drelHealthBarState* drelGetHealthBar(void) { return &bar; }
void drelSetHealthBar(const drelHealthBarState& state) { bar = state; }
void drelSetHealthBarTexture(ztResourceRecord* texture) { bar.texture = texture; }

void drelShowHealthBar(KLGOB* gob) {
  const drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  // Negative hit points count as 0. For example, with a maximum of 100 and 40 left, the value is
  // 0.2 and the maximum 0.5; with a maximum of 400 and 100 left, the value is 0.25 and the maximum
  // 1.
  float h = r->hitPoints < 0 ? 0 : (float)r->hitPoints, m = (float)r->maximumHitPoints;
  if (m <= kBarAbsoluteUpTo) {
    bar.value = h * kBarPerPoint;
    bar.maximum = m * kBarPerPoint;
  } else {
    bar.value = h / m;
    bar.maximum = 1.0f;
  }
  if (bar.value == 0) return;
  bar.timeLeft = kBarShown;
  bar.boss = (r->flags & DREL_GOBF_BOSS) != 0;
}

void drelHideBossHealthBar(void) { bar.timeLeft = 0; }

void drelHealthBarDraw(void) {
  // Written as a negated test so that a NaN time left also skips the draw.
  if (!(bar.timeLeft > 0)) return;
  if (!bar.boss) bar.timeLeft -= ztGetDeltaT();
  klDrawBar(bar.texture, bar.value, bar.maximum, bar.boss);
}

int drelHealthBarSave(klSaveStream* s) { return klSaveWriteFields(s, &bar, barSaved); }

int drelHealthBarLoad(klSaveStream* s) {
  drelHealthBarState b{};
  if (!klSaveReadFields(s, &b, barSaved)) return 0;
  if (!klSaveIsCheck(s)) bar = b;
  return 1;
}
