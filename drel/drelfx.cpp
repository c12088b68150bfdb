/*
 * Builds the short-lived effect objects that the factory rows hand over, and keeps the health bar.
 * drelFxKindsRegister ties each factory row to a setup function and each effect class to an
 * onAnimLoop handler. A setup function reads the object's type, gives it a model and a class, and
 * starts an animation. The class handler deletes the object when that animation loops, and
 * playOrDelete deletes it at once when the animation cannot play. drelShowHealthBar fills the
 * shared drelHealthBar from a hit object's record, and drelHealthBarDraw draws it each frame while
 * its time lasts.
 */
#include "drel/drelfx.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "drel/drelgob.h"
#include "drel/drelhealth.h"
#include "drel/drelkinds.h"
#include "kelm/klanim.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/kloverlay.h"
#include "zent/zttime.h"

namespace {

enum { OBJ_EXPLOSION_FIRST = 604, OBJ_EXPLOSION_RANDOM = 623, OBJ_EXPLOSION_LATER = 680, OBJ_EFFECT_FIRST = 625 };
enum { OBJ_RICOCHET_FIRST = 652, OBJ_CONEFARTMOVIE = 429 };
constexpr float kBarShown = 0.5f, kBarAbsoluteUpTo = 200, kBarPerPoint = 0.005f;

// A random whole number 0 to n - 1; a draw of 1.0 counts as just below it.
int randomBelow(int n) {
  // ztRand is scaled by n and floored, so with n = 5 a draw of 0.99 gives 4, and a draw of exactly
  // 1.0 gives 5, which the next line turns into 4.
  int k = (int)std::floor(ztRand(ZT_HERE) * n);
  return k < n ? k : n - 1;
}

// Plays the animation cross-faded; without it (or without a model)
// nothing would ever end the object, so it goes at once.
void playOrDelete(KLGOB* gob, int animation) {
  if (gob->model && klAnimExists(gob, animation)) klAnimPlay(gob, animation, 0);
  else klGobDelete(gob);
}

void setModel(KLGOB* gob, const char* name, int classId) {
  // The model is set before playOrDelete tests it. drelGobSetClass changes nothing on an object
  // without a record.
  gob->model = klGobGMCreate(name);
  drelGobSetClass(gob, classId);
}

void explosionEnded(KLGOB* gob, int animation, klAnimState*) {
  // The explosion animation or any of ANIM_ACTION00 to ANIM_ACTION00 + 85 ends an explosion; the
  // loop of any other animation leaves it alive.
  if (animation == ANIM_EXPLODE || (animation >= ANIM_ACTION00 && animation <= ANIM_ACTION00 + 85)) klGobDelete(gob);
}

void effectEnded(KLGOB* gob, int animation, klAnimState*) {
  // Only ANIM_ACTION00, the one animation drelEffectCreate starts, ends an effect.
  if (animation == ANIM_ACTION00) klGobDelete(gob);
}

// Ricochets and one-shots end with any of the animations 77 to 82.
void shortEnded(KLGOB* gob, int animation, klAnimState*) {
  if (animation >= ANIM_ACTION00 && animation <= ANIM_ACTION00 + 5) klGobDelete(gob);
}

int typeOf(KLGOB* gob) { return drelGetGobType(gob); }

void setupExplosion(KLGOB* gob, KLSCENE*, KLGOB*, const char*) {
  int type = typeOf(gob);
  // Type 623 takes explode19 with one of five random animations. Types from 680 up count from 660,
  // so 682 gives explode22. The rest count from 604, so 610 gives explode6.
  if (type == OBJ_EXPLOSION_RANDOM) drelExplosionCreate(gob, 19, 5);
  else if (type >= OBJ_EXPLOSION_LATER) drelExplosionCreate(gob, type - 660, 0);
  else drelExplosionCreate(gob, type - OBJ_EXPLOSION_FIRST, 0);
}

void setupEffect(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelEffectCreate(gob, typeOf(gob)); }
void setupRicochet(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelRicochetCreate(gob, typeOf(gob)); }

void setupOneShot(KLGOB* gob, KLSCENE*, KLGOB*, const char*) {
  const int type = typeOf(gob);
  // OBJ_CONEHEADFART picks conefart, type 429 picks conefartmovie, and every other type picks
  // effect05.
  drelOneShotEffectCreate(gob, type == OBJ_CONEHEADFART ? "conefart" : type == OBJ_CONEFARTMOVIE ? "conefartmovie" : "effect05");
}

}  // namespace

void drelExplosionCreate(KLGOB* gob, int n, int count) {
  char name[24];
  // The name buffer is 24 bytes; snprintf cuts a longer name short instead of running past it.
  snprintf(name, sizeof name, "explode%d", n);
  setModel(gob, name, GOBCLASS_EXPLOSION);
  // With a count above 0 one of count action animations is chosen, else the plain explosion
  // animation; explosionEnded accepts both.
  playOrDelete(gob, count > 0 ? ANIM_ACTION00 + randomBelow(count) : ANIM_EXPLODE);
}

void drelEffectCreate(KLGOB* gob, int type) {
  char name[24];
  // Two digits counting from 625, so type 627 loads effect02.
  snprintf(name, sizeof name, "effect%02d", type - OBJ_EFFECT_FIRST);
  setModel(gob, name, GOBCLASS_EFFECT);
  playOrDelete(gob, ANIM_ACTION00);
}

void drelRicochetCreate(KLGOB* gob, int type) {
  setModel(gob, "ricochet", GOBCLASS_RICOCHET);
  // Each ricochet type owns two animations, and a coin toss picks one: type 653 gives
  // ANIM_ACTION00 + 2 or + 3. Type 654 reaches + 5, the last one shortEnded accepts.
  int animation = ANIM_ACTION00 + 2 * (type - OBJ_RICOCHET_FIRST);
  if (ztRand(ZT_HERE) >= 0.5) animation++;
  playOrDelete(gob, animation);
}

void drelOneShotEffectCreate(KLGOB* gob, const char* model) {
  // One of the five animations 77 to 81.
  setModel(gob, model, GOBCLASS_ONESHOT);
  playOrDelete(gob, ANIM_ACTION00 + randomBelow(5));
}

void drelFxKindsRegister(void) {
  // The one ops value is reused, so each assignment replaces onAnimLoop, and the ricochet and
  // one-shot classes share shortEnded.
  drelGobClass ops{};
  ops.onAnimLoop = explosionEnded;
  drelKindsClass(GOBCLASS_EXPLOSION, ops);
  ops.onAnimLoop = effectEnded;
  drelKindsClass(GOBCLASS_EFFECT, ops);
  ops.onAnimLoop = shortEnded;
  drelKindsClass(GOBCLASS_RICOCHET, ops);
  drelKindsClass(GOBCLASS_ONESHOT, ops);
  for (int row : {DREL_FACTORY_ROW_604, DREL_FACTORY_ROW_623, DREL_FACTORY_ROW_680})
    drelKindsSetupRow(row, setupExplosion);
  drelKindsSetupRow(DREL_FACTORY_ROW_625, setupEffect);
  drelKindsSetupRow(DREL_FACTORY_ROW_652, setupRicochet);
  for (int row : {DREL_FACTORY_ROW_402, DREL_FACTORY_ROW_429, DREL_FACTORY_ROW_630})
    drelKindsSetupRow(row, setupOneShot);
}

void drelShowHealthBar(KLGOB* gob) {
  const drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  // Negative hit points count as 0.
  float h = r->hitPoints < 0 ? 0 : (float)r->hitPoints, m = (float)r->maximumHitPoints;
  drelHealthBarState& bar = drelHealthBar;
  // Up to 200 maximum points the bar scales at 0.005 per point, so 150 of 200 shows 0.75 of a 1.0
  // bar. Above 200 it shows the fraction, so 300 of 600 shows 0.5 of 1.0.
  if (m <= kBarAbsoluteUpTo) {
    bar.value = h * kBarPerPoint;
    bar.maximum = m * kBarPerPoint;
  } else {
    bar.value = h / m;
    bar.maximum = 1.0f;
  }
  // A zero value returns before the timer restarts, so a bar already showing runs out its old time
  // with the new zero value.
  if (bar.value == 0) return;
  bar.timeLeft = kBarShown;
  bar.boss = (r->flags & DREL_GOBF_BOSS) != 0;
}

void drelHealthBarDraw(void) {
  drelHealthBarState& bar = drelHealthBar;
  if (!(bar.timeLeft > 0)) return;
  // A boss's bar does not count down. It stays until a hit on an object that is not a boss clears
  // the boss flag.
  if (!bar.boss) bar.timeLeft -= ztGetDeltaT();
  klDrawBar(bar.texture, bar.value, bar.maximum, bar.boss);
}
