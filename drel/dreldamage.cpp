/*
 * Deals damage among scene objects, keeps hit points in range and runs the blink that flickers an
 * object's transparency. Area damage, cone damage and hearing walk a handle snapshot of the
 * scene's models and resolve each handle again, so an object removed by a handler partway through
 * is skipped. The blink counts its reasons in the record's flag bits: push and pop raise and lower
 * the count, and a timed start adds one reason that drelBlinkTimedUpdate pops when its timer runs
 * out. drelBlinkDraw writes the flickered value on each draw, while blinkBases remembers each
 * object's own value so that pop and drelBlinkShowOwn can put it back.
 */
#include "drel/dreldamage.h"

#include <cmath>
#include <vector>

#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelscript.h"
#include "drel/drelsight.h"
#include "kelm/klemit.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klscene.h"
#include "kelm/klshatter.h"
#include "kelm/klvec.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

namespace {

// The largest value the record's int16_t hit-point field can hold.
const int kMaxHitpoints = 32767;

// Callers pass an int64_t so that the sum cannot overflow before clamping: 10 hit points minus an
// amount of -2147483648 gives 2147483658, which clamps to 32767.
int clampHitpoints(int64_t v) { return v < 0 ? 0 : v > kMaxHitpoints ? kMaxHitpoints : (int)v; }

// A model slot whose record has bit 0 of its byte 126 set breaks.
bool slotBreakable(KLGOB* gob, int slot) {
  // A negative slot, such as the -1 that area and cone damage pass, or an object without a model,
  // never breaks.
  if (!gob || !gob->model || slot < 0) return false;
  klModelData* md = klGobGMGetModel(gob);
  return md && slot < md->slotCount && (md->slots[slot].instanceFlag & 1);
}

KLGOBSOUND* soundNamed(KLGOB* gob, const char* name) {
  // klGobGSGetByIndex returns null past the last sound, and that ends the loop.
  for (int i = 0; KLGOBSOUND* s = klGobGSGetByIndex(gob, i); i++)
    if (s->instance && klNameEqual(s->instance->name, name)) return s;
  return nullptr;
}

void shatterSlot(KLGOB* target, int slot) {
  klGobGMShatter(target, slot, 0, 0, -1.0f, 15.0f, 0, 3.0f, 1);
  KLGOBSOUND* sound = nullptr;
  // A sound is added, and tied to the slot, only on an object that has no sounds yet. Otherwise an
  // existing sound named shatter1 is looked up, which may be null, and playback is requested with
  // whatever was found.
  if (target->sounds.count == 0) {
    sound = klGobAddSound(target, "shatter1", 1);
    if (sound) sound->slot = slot;
  } else {
    sound = soundNamed(target, "shatter1");
  }
  klGobGSPlay(sound, 0, 1, 0.3f, 1);
}

// The models of the game scene this frame, as handles: what a handler does
// to the scene's lists while the walk runs cannot move it.
std::vector<klGobHandle> sceneModels(void) {
  std::vector<klGobHandle> out;
  KLSCENE* scene = drelGetScene();
  if (!scene) return out;
  // Only handles are stored, so each loop calls klGobFromHandle again and gets null for an object
  // that is gone.
  for (int i = 0; KLGOB* gob = klGobResolveAt(&scene->modelList, i); i++) out.push_back(klGobGetHandle(gob));
  return out;
}

void fade(float r, float g, float b, float duration) {
  // Without a camera object no fade is started.
  if (drelGetCameraGob()) klSceneFade(drelGetScene(), r, g, b, -2, duration, 0, 2, 0);
}

// The blink fields of the record's flags.
int blinkCount(const drelGobRecord* r) { return (int)((r->flags & DREL_GOBF_BLINKCOUNT) >> DREL_GOBF_BLINKCOUNT_SHIFT); }
void setBlinkCount(drelGobRecord* r, int n) {
  // Other flag bits are kept. Callers keep n in 0..15, because push stops at 15 and pop stops at
  // 0.
  r->flags = (r->flags & ~DREL_GOBF_BLINKCOUNT) | ((uint32_t)n << DREL_GOBF_BLINKCOUNT_SHIFT);
}
int blinkPhase(const drelGobRecord* r) { return (int)((r->flags & DREL_GOBF_BLINKPHASE) >> DREL_GOBF_BLINKPHASE_SHIFT); }
void setBlinkPhase(drelGobRecord* r, int n) {
  // Only two bits are kept, so drelBlinkDraw's phase + 1 wraps from 3 to 0 and the phases run 0,
  // 1, 2, 3, 0.
  r->flags = (r->flags & ~DREL_GOBF_BLINKPHASE) | ((uint32_t)(n & 3) << DREL_GOBF_BLINKPHASE_SHIFT);
}

// Each flickering object's own transparency and what the blink last wrote
// over it: a value found there other than the written one was set since
// (a distance fade, a script) and becomes the new base.
struct BlinkBase {
  // base is the object's own transparency, and written is the value the blink last set on it.
  klGobHandle gob;
  float base, written;
};
// takeBase looks up a handle before adding one, so no handle appears twice. Entries are removed on
// the last pop and cleared by drelBlinkReset.
std::vector<BlinkBase> blinkBases;

float ownTransparency(const KLGOB* gob) {
  // An object with neither a model nor an emitter reads as 1.0.
  if (gob->model) return gob->model->transparency;
  if (gob->emitter) return gob->emitter->transparency;
  return 1.0f;
}

BlinkBase* findBase(klGobHandle h) {
  for (BlinkBase& b : blinkBases)
    if (b.gob == h) return &b;
  return nullptr;
}

BlinkBase* takeBase(KLGOB* gob) {
  // The pointer returned points into the vector and holds only until the next push_back or
  // erase_if moves its entries.
  const klGobHandle h = klGobGetHandle(gob);
  if (BlinkBase* b = findBase(h)) return b;
  // Objects deleted while they flickered leave theirs behind.
  std::erase_if(blinkBases, [](const BlinkBase& b) { return !klGobFromHandle(b.gob); });
  const float own = ownTransparency(gob);
  // A new entry starts with written equal to the object's own value, so the first draw keeps that
  // value as the base.
  blinkBases.push_back({h, own, own});
  return &blinkBases.back();
}

// The last flicker frame gives way to the object's own value again.
void dropBase(KLGOB* gob) {
  BlinkBase* b = findBase(klGobGetHandle(gob));
  if (!b) return;
  // The base is put back only if the object still shows what the blink wrote; a value set since
  // then stays. Removal swaps in the last entry, because the order does not matter.
  if (ownTransparency(gob) == b->written) klGobGMSetTransparency(gob, b->base);
  *b = blinkBases.back();
  blinkBases.pop_back();
}

}  // namespace

void drelDealDamage(KLGOB* attacker, KLGOB* target, int amount, int damageType, int slot) {
  if (!target) return;
  // The slot shatters before the amount is checked, so even a zero amount breaks it.
  if (slotBreakable(target, slot)) shatterSlot(target, slot);
  if (amount < 1 || !drelGobHasRecord(target)) return;
  drelGobDispatchDamage(target, attacker, amount, damageType, slot);
}

int drelSubtractHitpoints(KLGOB* gob, int amount) {
  if (!drelGobHasRecord(gob)) return 0;
  drelGobRecord* r = gob->record;
  // With 5 hit points and an amount of 20, the result clamps to 0 and the call returns 1.
  r->hitPoints = (int16_t)clampHitpoints((int64_t)r->hitPoints - amount);
  return r->hitPoints == 0;
}

void drelAddHitpoints(KLGOB* gob, int amount) {
  // Objects at 0 or below gain nothing. A negative amount can still lower hit points down to 0;
  // with 5 hit points and an amount of -20, the result is 0.
  if (!drelGobHasRecord(gob) || gob->record->hitPoints < 1) return;
  drelGobRecord* r = gob->record;
  int64_t v = (int64_t)r->hitPoints + amount;
  // The maximum is applied first and the 0..32767 range after, so a maximum above 32767 still ends
  // at 32767.
  if (v > r->maximumHitPoints) v = r->maximumHitPoints;
  r->hitPoints = (int16_t)clampHitpoints(v);
}

void drelSetHitpointsAndMaximum(drelGobRecord* r, int v) {
  // Unlike clampHitpoints, this keeps negatives down to -32768: 40000 becomes 32767, and -5 stays
  // -5.
  const int16_t h = (int16_t)(v < -32768 ? -32768 : v > kMaxHitpoints ? kMaxHitpoints : v);
  r->hitPoints = r->maximumHitPoints = h;
}

int drelGetHitpoints(KLGOB* gob) { return drelGobHasRecord(gob) ? gob->record->hitPoints : 0; }

float drelGobGetHealth(KLGOB* gob) {
  // With 25 of 100 hit points the result is 0.25.
  if (!drelGobHasRecord(gob) || gob->record->maximumHitPoints <= 0) return 0;
  return (float)gob->record->hitPoints / (float)gob->record->maximumHitPoints;
}

void drelDealDamageArea(KLGOB* source, float radius, int maximum, int minimum, int damageType) {
  drelDealDamageAreaExcept(source, radius, maximum, minimum, damageType, nullptr);
}

void drelDealDamageAreaExcept(KLGOB* source, float radius, int maximum, int minimum, int damageType,
                              KLGOB* excluded) {
  // !(radius > 0) also turns away a NaN radius.
  if (!source || !(radius > 0)) return;
  klGobHandle self = klGobGetHandle(source);
  klGobHandle other = excluded ? klGobGetHandle(excluded) : KLGOB_NONE;
  for (klGobHandle h : sceneModels()) {
    KLGOB* gob = klGobFromHandle(h);
    // The source, the excluded object and objects without a record are skipped.
    if (!gob || h == self || h == other || !drelGobHasRecord(gob)) continue;
    float d = Distance(&source->position, &gob->position);
    bool reduced = false;
    if (gob->physics) {
      // The physics component's reach is its cylinder; none, no reach.
      if (gob->physics->cylDiameter > 0) d -= gob->physics->cylDiameter * 0.5f;
      reduced = true;
    }
    // A kind may give its own reach, and the distance shrinks by that reach as well.
    if (float (*reach)(KLGOB*) = drelKindsFindAnswers(drelGobClassId(gob)).reach) {
      d -= reach(gob);
      reduced = true;
    }
    if (reduced && d < 0) d = 0;
    // The edge is exclusive: an object at exactly the radius takes nothing.
    if (!(d < radius)) continue;
    // Damage falls off linearly from maximum to minimum, computed in double so that maximum -
    // minimum cannot overflow: with radius 10, maximum 50, minimum 10 and d 5, share is trunc(0.5
    // * 40) = 20, so the damage is 30.
    double share = std::trunc((double)d / radius * ((double)maximum - minimum));
    drelDealDamage(source, gob, drelNumberToInt((double)maximum - share), damageType, -1);
  }
}

void drelDealDamageCone(KLGOB* source, float range, float halfAngle, int amount, int damageType) {
  if (!source) return;
  klGobHandle self = klGobGetHandle(source);
  // An object is hit when drelAIFacingDot exceeds the cosine of the half angle. Objects without a
  // record are not skipped here; drelDealDamage still shatters their breakable slots, which
  // matters only if a slot other than -1 were passed.
  float limit = cosf(halfAngle);
  for (klGobHandle h : sceneModels()) {
    KLGOB* gob = klGobFromHandle(h);
    if (!gob || h == self) continue;
    if (!(Distance(&source->position, &gob->position) < range)) continue;
    if (drelAIFacingDot(source, gob) > limit) drelDealDamage(source, gob, amount, damageType, -1);
  }
}

void drelGobBroadcastHear(KLGOB* source, const char* sound, float radius) {
  if (!source) return;
  // A null sound becomes an empty string, so the script and the native handler always get a
  // string.
  if (!sound) sound = "";
  klGobHandle self = klGobGetHandle(source);
  // The position is copied once, so every listener receives the source's position as it was at the
  // call.
  fvector from = source->position;
  for (klGobHandle h : sceneModels()) {
    KLGOB* gob = klGobFromHandle(h);
    if (!gob || h == self || !drelGobHasRecord(gob)) continue;
    // Unlike area damage, the edge here is inclusive: an object at exactly the radius still hears.
    if (Distance(&from, &gob->position) > radius) continue;
    // A script OnHear event takes the place of the class's native onHear. It receives the object,
    // the sound and the x, y and z of the source.
    if (drelGobHasEvent(gob, DREL_EV_OnHear)) {
      drelScript([&] {
        drelPushGob(gob);
        lua_pushstring(sound);
        lua_pushnumber(from.x);
        lua_pushnumber(from.y);
        lua_pushnumber(from.z);
        drelGobCallEvent(gob, DREL_EV_OnHear);
      });
    } else if (const drelGobClass* c = drelGobClassOf(gob->record); c->onHear) {
      c->onHear(gob, sound, &from);
    }
  }
}

int drelDeathKindForDamage(int damageType) {
  // The order of the tests decides what happens when several bits are set: lava float wins over
  // lava fall, which wins over black hole. The results are drelDeathStart's kinds: 3 floats the
  // player, 2 stops the camera following, 4 freezes the scene, and 1 orbits the camera.
  if (damageType & DAMAGE_LAVAFLOAT) return 3;
  if (damageType & DAMAGE_LAVAFALL) return 2;
  if (damageType & DAMAGE_BLACKHOLE) return 4;
  return 1;
}

void drelDamageFlash(float r, float g, float b, float duration) { fade(r, g, b, duration); }
void drelFlashScreen(float r, float g, float b, float duration) { fade(r, g, b, duration); }

void drelBlinkPush(KLGOB* gob) {
  if (!drelGobHasRecord(gob)) return;
  drelGobRecord* r = gob->record;
  int n = blinkCount(r);
  // The first reason starts the flicker at phase 0.
  if (n == 0) setBlinkPhase(r, 0);
  // The count has four bits: a sixteenth reason is not counted.
  if (n < 15) setBlinkCount(r, n + 1);
}

void drelBlinkPop(KLGOB* gob) {
  if (!drelGobHasRecord(gob)) return;
  drelGobRecord* r = gob->record;
  int n = blinkCount(r);
  if (n == 0) return;
  setBlinkCount(r, n - 1);
  // When the last reason goes, the phase is reset and the object's own transparency is put back.
  if (n == 1) {
    setBlinkPhase(r, 0);
    dropBase(gob);
  }
}

void drelBlinkStartTimed(KLGOB* gob, float seconds, int on) {
  if (!drelGobHasRecord(gob)) return;
  // Stopping first pops the reason of any earlier timed start, so repeated starts do not stack.
  drelBlinkStop(gob);
  drelGobRecord* r = gob->record;
  r->blinkTimer = seconds;
  // Only bit 0 of on is read. Without it the timer still runs but adds no reason to flicker.
  if (on & 1) {
    r->flags |= DREL_GOBF_BLINKTIMED;
    drelBlinkPush(gob);
  }
}

void drelBlinkStop(KLGOB* gob) {
  if (!drelGobHasRecord(gob)) return;
  drelGobRecord* r = gob->record;
  // Only the reason pushed by the timed start is popped; reasons from drelBlinkPush stay.
  if ((r->flags & DREL_GOBF_BLINKTIMED) && blinkCount(r) > 0) drelBlinkPop(gob);
  r->flags &= ~DREL_GOBF_BLINKTIMED;
  r->blinkTimer = 0;
}

void drelBlinkReset(void) { blinkBases.clear(); }

void drelBlinkShowOwn(int own) {
  for (const BlinkBase& b : blinkBases) {
    KLGOB* gob = klGobFromHandle(b.gob);
    // An object that is gone or no longer flickering is left as it is.
    if (!gob || !drelGobHasRecord(gob) || blinkCount(gob->record) == 0) continue;
    // A value is swapped only while the object still shows the one expected, so a value set from
    // elsewhere is never overwritten.
    if (own && ownTransparency(gob) == b.written) klGobGMSetTransparency(gob, b.base);
    else if (!own && ownTransparency(gob) == b.base) klGobGMSetTransparency(gob, b.written);
  }
}

int drelBlinkIsTimed(KLGOB* gob) { return drelGobHasRecord(gob) && gob->record->blinkTimer > 0; }

void drelBlinkTimedUpdate(KLGOB* gob) {
  if (!drelGobHasRecord(gob)) return;
  drelGobRecord* r = gob->record;
  // Nothing runs without a timer or the timed flag.
  if (!(r->blinkTimer > 0) && !(r->flags & DREL_GOBF_BLINKTIMED)) return;
  if (r->blinkTimer > 0) r->blinkTimer -= ztGetDeltaT();
  // A flag left with a timer already at 0 also ends here, on the next think.
  if (!(r->blinkTimer > 0)) drelBlinkStop(gob);
}

void drelBlinkDraw(KLGOB* gob) {
  if (!drelGobHasRecord(gob)) return;
  drelGobRecord* r = gob->record;
  if (blinkCount(r) == 0) return;
  int phase = blinkPhase(r);
  BlinkBase* b = takeBase(gob);
  // A value other than the one last written was set from outside and becomes the new base.
  if (ownTransparency(gob) != b->written) b->base = ownTransparency(gob);
  // Phases 0 and 1 show half the base, and phases 2 and 3 show a tenth of it: a base of 0.8 gives
  // 0.4, 0.4, 0.08, 0.08, and then repeats.
  b->written = b->base * (phase < 2 ? 0.5f : 0.1f);
  klGobGMSetTransparency(gob, b->written);
  setBlinkPhase(r, phase + 1);
}
