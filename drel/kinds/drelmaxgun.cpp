/*
 * Gives Max up to four guns, one per arm, each drawn from an inventory slot and fired on its own
 * timer. drelMaxEquip and drelMaxHolster mark or clear the current slot and start the arm's draw.
 * drelMaxFireCycle runs each movement step: it counts down each arm's pause and fire timers and
 * calls shot, which hits by ray or bullet and spends ammo. drelMaxArmAnimLoop ends the shoot, draw
 * and toss animations: it sets the pause, frees or deletes the gun, or throws it through launch,
 * after which maxGunThink fades and deletes it. compact shifts guns down toward arm 0 once every
 * arm is idle.
 */
#include "drel/kinds/drelmaxgun.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "drel/kinds/drelbullet.h"
#include "drel/dreldamage.h"
#include "drel/dreldialog.h"
#include "drel/drelfactory.h"
#include "drel/drelhealth.h"
#include "drel/kinds/drelitem.h"
#include "drel/drelkinds.h"
#include "drel/drelmove.h"
#include "drel/drelscript.h"
#include "kelm/klanim.h"
#include "kelm/klfont.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klray.h"
#include "kelm/klrigid.h"
#include "kelm/klvec.h"
#include "zent/ztstate.h"
#include "zent/zttime.h"

namespace {

// Hand slot names by arm index; handSlot looks them up by name on every call, so a new model needs
// nothing cached here.
const char* const kHandSlots[DREL_MAX_ARMS] = {"MAX_GUNHAND1", "MAX_GUNHAND2", "MAX_GUNHAND3", "MAX_GUNHAND4"};
// Sideways speed of a thrown gun along Max's X axis; callers pick the sign to choose the side.
constexpr float kThrowSpeed = 5.0f;
// Seconds after a throw when the gun starts to fade and when maxGunThink deletes it.
constexpr float kFadeStart = 0.8f, kFadeEnd = 1.2f;
// Length of the hit-scan ray fired when the step picked no target.
constexpr float kRayRange = 100.0f;
constexpr float kHearRadius = 50.0f;

KLGOB* gunOf(const drelMaxArm& a) { return a.gun == KLGOB_NONE ? nullptr : klGobFromHandle(a.gun); }
bool playing(const klAnimState* s) { return s && s->playing; }

// Only clears the playing flag; time is left where it was.
void stopState(klAnimState* s) {
  if (s) s->playing = 0;
}

// Restarting resets time and prevTime together so the animation runs from its first frame.
void startState(klAnimState* s) {
  if (!s) return;
  s->playing = 1;
  s->time = s->prevTime = 0;
}

void playGun(KLGOB* gun, int id, int flags) {
  if (gun && gun->model) klAnimPlay(gun, id, flags);
}

// gunValue is used as the shoot animation's speed; timeValue is the pause after each shot cycle.
float rateOf(int type) { return drelItemClassOf(type)->gunValue; }
float intervalOf(int type) { return drelItemClassOf(type)->timeValue; }
// OBJ_UNMAGNUM counts as OBJ_MAGNUM here, so the two types stagger together in drelMaxFireCycle.
int sameGun(int a, int b) {
  if (a == OBJ_UNMAGNUM) a = OBJ_MAGNUM;
  if (b == OBJ_UNMAGNUM) b = OBJ_MAGNUM;
  return a == b;
}

int handSlot(KLGOB* max, int arm) { return klGobGMGetSltIndexByName(max, kHandSlots[arm]); }

// Puts the gun at the slot's world transform; compact calls it after attaching the gun to another
// hand.
void placeAtSlot(KLGOB* max, KLGOB* gun, int slot) {
  fvector p;
  quaternion q;
  klGobGMGetSlotWorld(max, slot, &p, &q);
  klGobSetTransform(gun, &p, &q);
}

// The gun object of an arm: at the arm's hand slot, holding, in stasis
// until the draw ends.
KLGOB* makeGun(KLGOB* max, int arm, int type) {
  char name[24];
  snprintf(name, sizeof name, "maxgun%d", arm + 1);
  const int slot = handSlot(max, arm);
  fvector p;
  quaternion q;
  klGobGMGetSlotWorld(max, slot, &p, &q);
  KLGOB* gun = drelCreateObject(name, 0, drelGetScene(), max, slot, &p, &q, drelItemClassOf(type)->model, nullptr);
  if (!gun) return nullptr;
  playGun(gun, ANIM_HELD, KL_ANIM_SWITCH);
  // drelMaxArmAnimLoop takes the gun out of stasis when the arm's draw animation ends.
  klGobEnterStasis(gun);
  return gun;
}

// Returns DREL_MAX_ARMS when all four arms hold a gun.
int firstEmptyArm(const drelMaxData* m) {
  int i = 0;
  while (i < DREL_MAX_ARMS && m->arms[i].item != 0) i++;
  return i;
}

// Callers set m->armed to this arm's index first, so the increment leaves it one past the arm just
// filled.
void arm(drelMaxData* m, int i, int type, KLGOB* gun, int slot) {
  drelMaxArm& a = m->arms[i];
  a.item = type;
  a.gun = klGobGetHandle(gun);
  a.slot = slot;
  if (a.shoot) a.shoot->speed = rateOf(type);
  startState(a.draw);
  m->armed++;
}

void hitScan(KLGOB* max, drelMaxData* m, const drelMaxGun* g, KLGOB* target, const quaternion* aim) {
  // The table gives one value as both ends of the range; the draw is made all the same.
  const int least = g->damage, most = g->damage;
  const int damage = least + (int)(ztRand(__FILE__, __LINE__) * (most - least));
  KLGOB* ricochet = m->ricochet == KLGOB_NONE ? nullptr : klGobFromHandle(m->ricochet);
  // A known target is damaged directly, with knockdown when the table row asks for it; a scripted
  // shot places no ricochet.
  if (target) {
    drelDealDamage(max, target, damage, g->knockdown ? DAMAGE_GOODGUY | DAMAGE_KNOCKDOWN : DAMAGE_GOODGUY, -1);
    if (!m->scripted && ricochet) drelBulletPlaceRicochetOnGob(ricochet, target, aim);
    drelShowHealthBar(target);
    return;
  }
  // Scripted shots with no target stop here: no ray is cast.
  if (m->scripted) return;
  // The ray starts at Max's bullseye height and runs 100 units along the aim's Y direction.
  fvector from = max->position, dir;
  from.z += drelGobGetRecord(max)->bullseyeHeight;
  QuatYDir(&dir, aim);
  fvector to = dir;
  VectorMul(&to, kRayRange);
  VectorAdd(&to, &from);
  klContact hit;
  if (!klRayCast(drelGetScene(), &from, &to, 1, &hit, max, nullptr, klRaySolidFilter)) return;
  // Both KLGOB_NONE and KLGOB_NONE2 mean the ray hit no object.
  KLGOB* obj = hit.gob == KLGOB_NONE || hit.gob == KLGOB_NONE2 ? nullptr : klGobFromHandle(hit.gob);
  if (!obj) return;
  if (ricochet) drelBulletPlaceRicochet(ricochet, &hit.point, &hit.normal, obj);
  // Objects with physics get the ricochet mark but no damage.
  if (obj->physics) return;
  drelDealDamage(max, obj, damage, DAMAGE_GOODGUY, hit.slot);
  // The health bar shows only for objects with a record whose damage filter takes DAMAGE_GOODGUY.
  if (drelGobHasRecord(obj) && drelIsDamageType(drelGobGetDamageFilter(obj), DAMAGE_GOODGUY)) drelShowHealthBar(obj);
}

// Fires arm i once. Called by drelMaxFireCycle when the arm's fire timer passes below zero.
void shot(KLGOB* max, drelMaxData* m, int i, KLGOB* target) {
  drelMaxArm& a = m->arms[i];
  const float rate = rateOf(a.item);
  KLGOB* gun = gunOf(a);
  // drelMaxFireCycle starts the shoot state at speed 0, so here it starts moving at the gun's
  // rate.
  if (a.shoot) {
    // One whole cycle from the shot on, wherever the last one's end left the time.
    a.shoot->speed = rate;
    a.shoot->time = a.shoot->prevTime = 0;
  }
  if (gun && gun->model) {
    klAnimPlay(gun, ANIM_SHOOTING, KL_ANIM_SWITCH);
    if (klAnimState* s = klGobGMFindAnim(gun, ANIM_SHOOTING)) s->speed = rate;
  }
  quaternion aim;
  if (m->scripted)
    aim = max->orientation;
  else
    drelAimOrientation(max, &aim);
  // With no shoot state, or one not fully weighted, the arm and gun animations play but nothing is
  // fired and no ammo is spent.
  if (!a.shoot || a.shoot->weight < 1.0f) return;

  const drelMaxGun* g = drelMaxGunFind(a.item);
  // A projectile row creates a bullet at the hand slot. Only atTarget rows give it the slot's
  // orientation and the target.
  if (g && g->shot == DREL_MAXSHOT_PROJECTILE) {
    fvector p;
    quaternion q;
    klGobGMGetSlotWorld(max, handSlot(max, i), &p, &q);
    KLGOB* bullet = drelCreateObject("", g->projectile, drelGetScene(), nullptr, -1, &p, g->atTarget ? &q : nullptr,
                                     nullptr, nullptr);
    if (bullet) drelShootBullet(bullet, max, g->atTarget ? target : nullptr, &aim);
  } else if (g) {
    hitScan(max, m, g, target, &aim);
  }
  // Only arm 0's shots are broadcast, so several arms firing make no extra noise events.
  if (i == 0) drelGobBroadcastHear(max, "", kHearRadius);
  // OBJ_UNMAGNUM and scripted shots never spend ammo.
  if (a.item == OBJ_UNMAGNUM || m->scripted) return;
  const int slot = a.slot;
  const int type = a.item;
  // A nonzero result is taken to mean the slot emptied and later slots moved down one. So arms
  // past it are renumbered: arms on slots 1 and 3 with slot 1 emptied leave the other on slot 2.
  // The firing arm keeps its number until it is thrown.
  if (!drelInventoryRemoveAt(&m->inv, slot, 1)) return;
  for (drelMaxArm& other : m->arms)
    if (other.slot > slot) other.slot--;
  drelMaxCallEvent(max, DREL_EV_OnOutOfAmmo, type);
  drelMaxStartThrow(max, m, i);
}

// Every arm without a running animation: guns close up towards arm 0.
void compact(KLGOB* max, drelMaxData* m) {
  // Each call closes only the first gap: [A,0,B,C] becomes [A,B,C,0]. Further gaps close on later
  // calls. armed is left alone; drelMaxEquip recomputes it.
  int i = firstEmptyArm(m);
  if (i >= DREL_MAX_ARMS) return;
  for (; i < DREL_MAX_ARMS - 1; i++) {
    drelMaxArm& to = m->arms[i];
    const drelMaxArm& from = m->arms[i + 1];
    to.item = from.item;
    to.gun = from.gun;
    to.slot = from.slot;
    to.hold = from.hold;
    // The aim, draw and toss states stay with their arm. Only the shoot state's speed and playing
    // flag move with the gun.
    if (to.shoot && from.shoot) {
      to.shoot->speed = from.shoot->speed;
      to.shoot->playing = from.shoot->playing;
    }
    if (KLGOB* gun = gunOf(to)) {
      const int slot = handSlot(max, i);
      klGobAttach(drelGetScene(), max, gun, slot);
      placeAtSlot(max, gun, slot);
    }
  }
  drelMaxArm& last = m->arms[DREL_MAX_ARMS - 1];
  last.item = 0;
  last.gun = KLGOB_NONE;
  last.slot = -1;
}

// The flight of a thrown gun: free in the scene, bouncing without turning,
// fading away on the global clock.
void launch(KLGOB* max, KLGOB* gun, float sideways) {
  KLSCENE* scene = drelGetScene();
  // Detaches the gun from Max's hand into the scene, with no slot.
  klGobAttach(scene, nullptr, gun, -1);
  if (!gun->physics) gun->physics = klGobPhysicsCreate();
  if (klPhysics* p = gun->physics) {
    fvector centre;
    float radius = 0;
    if (!klGobGMGetBoundingSphere(gun, &centre, &radius)) radius = 0;
    p->stepUp = 1;
    p->worldMode = 5;
    // The collision cylinder is as wide and tall as the bounding sphere's diameter, or -1 when
    // there is no sphere.
    p->cylHeight = p->cylDiameter = radius > 0 ? 2 * radius : -1;
  }
  if (!gun->rigidBody) gun->rigidBody = klGobRigidBodyCreate();
  if (klRigidBody* b = gun->rigidBody) {
    b->restitution = 0.7f;
    b->friction = 0;
    b->mass = 1;
    b->inverseMass = 1;
    memset(&b->inverseBodyInertia, 0, sizeof b->inverseBodyInertia);
    memset(&b->inverseWorldInertia, 0, sizeof b->inverseWorldInertia);
    // Velocity is Max's X direction times sideways, plus his measured velocity. With Max standing
    // and sideways -5, the gun moves at 5 units per second toward his negative X side.
    fvector v;
    QuatXDir(&v, &max->orientation);
    VectorMul(&v, sideways);
    if (max->physics) VectorAdd(&v, &max->physics->measuredVelocity);
    b->state.position = gun->position;
    b->state.orientation = gun->orientation;
    b->state.P = v;
    b->velocity = v;
  }
  drelGobRecord* r = drelGobGetRecord(gun);
  if (!r) r = drelGobRecordCreate(gun);
  // The class makes maxGunThink run. Parameter 0 keeps the launch time it fades from.
  if (r) {
    drelGobSetClass(gun, GOBCLASS_MAXGUN);
    r->parameters[0] = drelParamFromFloat(ztGetGlobalTime());
  }
  // Leaves stasis so the physics above moves it.
  klGobExitStasis(gun);
  playGun(gun, ANIM_HELD, 0);
}

void throwEnd(KLGOB* max, drelMaxData* m, int i) {
  drelMaxArm& a = m->arms[i];
  KLGOB* gun = gunOf(a);
  // The arm is emptied before launch, so the gun no longer belongs to it.
  a.gun = KLGOB_NONE;
  a.item = 0;
  stopState(a.toss);
  if (gun) launch(max, gun, i == 2 ? kThrowSpeed : -kThrowSpeed);
  if (m->scripted) return;
  // If no marked inventory slot still holds an item, Max selects slot 0 and draws that item.
  for (int s = 0; s < m->inv.slotCount; s++)
    if (drelInventoryIsMarked(&m->inv, s) && drelInventoryTypeAt(&m->inv, s)) return;
  drelInventorySelect(&m->inv, 0);
  drelMaxEquip(max, m);
}

void maxGunThink(KLGOB* gun) {
  drelGobRecord* r = drelGobGetRecord(gun);
  if (!r) return;
  float e = ztGetGlobalTime() - drelParamFloat(gun, 0);
  // A negative elapsed time is taken as the global clock wrapping, and 86400 is added.
  if (e < 0) e += 86400;
  if (e > kFadeStart) {
    // At 0.8 s t is 1.2, clamped to 1; at 1.0 s it is 0.7. At the 1.2 s cutoff it has fallen to
    // 0.2, and the gun is deleted.
    float t = 1.2f - (e - kFadeStart) * 2.5f;
    klGobGMSetTransparency(gun, t > 1 ? 1 : t);
  }
  if (e > kFadeEnd) klGobDelete(gun);
}

void hudNumber(int value, float right, float scale, float y, float cell) {
  char text[24];
  snprintf(text, sizeof text, "%d", value);
  klFont* font = klFontFind("font");
  // Right-aligns the number at `right`. It uses the width measured in the "font" font, or the
  // character count without it, times scale.
  const float w = font ? klFontTextWidth(font, text) : (float)strlen(text);
  drelDrawHudText(text, right - w * scale, y, cell, cell);
}

}  // namespace

void drelMaxCallEvent(KLGOB* max, int event, int type) {
  if (!drelGobHasEvent(max, event)) return;
  // Max and the item type are pushed as the event's two arguments.
  drelScript([&] {
    drelPushGob(max);
    lua_pushnumber(type);
    drelGobCallEvent(max, event);
  });
}

const drelMaxGun* drelMaxGunFind(int type) {
  // Linear search; the first row with the type wins.
  for (const drelMaxGun& g : drelMaxGunTable)
    if (g.type == type) return &g;
  return nullptr;
}

void drelMaxArmsInit(KLGOB* max, drelMaxData* m) {
  for (drelMaxArm& a : m->arms) {
    a.item = 0;
    a.gun = KLGOB_NONE;
    a.slot = -1;
    a.hold = 0;
    // fire -1 marks an idle arm; only values of 0 or more count down.
    a.fire = -1.0f;
  }
  drelMaxArmsBind(max, m);
}

void drelMaxArmsBind(KLGOB* max, drelMaxData* m) {
  static const char* const armSlots[DREL_MAX_ARMS] = {"MAX_ARMR1", "MAX_ARML1", "MAX_ARMR1_1", "MAX_ARML1_1"};
  for (int i = 0; i < DREL_MAX_ARMS; i++) {
    drelMaxArm& a = m->arms[i];
    // Priorities run 10 to 13, so toss overrides draw, draw overrides shoot, and shoot overrides
    // aim.
    const int ids[4] = {ANIM_ACTION11 + i, ANIM_ACTION15 + i, ANIM_ACTION00 + i, ANIM_ACTION05 + i};
    klAnimState** states[4] = {&a.aim, &a.shoot, &a.draw, &a.toss};
    for (int k = 0; k < 4; k++) {
      *states[k] = klGobGMFindAnim(max, ids[k]);
      if (*states[k]) (*states[k])->priority = 10 + k;
    }
    m->armSlots[i] = klGobGMGetSlot(max, klGobGMGetSltIndexByName(max, armSlots[i]));
  }
  m->head = klGobGMGetSlot(max, klGobGMGetSltIndexByName(max, "MAX_HEAD"));
}

void drelMaxEquip(KLGOB* max, drelMaxData* m) {
  // armed is recomputed here because compact and throws change which arm is first empty.
  m->armed = firstEmptyArm(m);
  const int cur = m->inv.current;
  const int type = drelInventoryTypeAt(&m->inv, cur);
  // Nothing happens when the current slot is empty, already marked as held, or every arm is full.
  if (!type || drelInventoryIsMarked(&m->inv, cur) || m->armed >= DREL_MAX_ARMS) return;
  // Waits while that arm's draw still runs, for example a holster that has not finished.
  if (playing(m->arms[m->armed].draw)) return;
  drelInventorySetFlag(&m->inv, cur);
  KLGOB* gun = makeGun(max, m->armed, type);
  arm(m, m->armed, type, gun, cur);
}

void drelMaxHolster(KLGOB* max, drelMaxData* m) {
  (void)max;
  const int cur = m->inv.current;
  if (!drelInventoryIsMarked(&m->inv, cur) || !drelInventoryTypeAt(&m->inv, cur)) return;
  // Searches from arm 3 down for the arm holding the current slot.
  int i = DREL_MAX_ARMS - 1;
  while (i >= 0 && m->arms[i].slot != cur) i--;
  if (i < 0) return;
  drelMaxArm& a = m->arms[i];
  if (playing(a.draw)) return;
  stopState(a.shoot);
  drelInventoryClearFlag(&m->inv, cur);
  if (KLGOB* gun = gunOf(a)) {
    a.slot = -1;
    a.item = 0;
    // The draw animation is replayed as the putting away. When it ends, drelMaxArmAnimLoop sees
    // item 0 and deletes the gun.
    startState(a.draw);
    playGun(gun, ANIM_HELD, 0);
  }
}

void drelMaxFireCycle(KLGOB* max, drelMaxData* m, float dt, int idle, int walking, KLGOB* target) {
  const bool shoots = m->shootIntent != 0;
  float staged[DREL_MAX_ARMS] = {-1, -1, -1, -1};
  int idleArms = 0;
  for (int i = 0; i < DREL_MAX_ARMS; i++) {
    drelMaxArm& a = m->arms[i];
    if (m->armSlots[i]) m->armSlots[i]->flags &= (uint16_t)~KL_SLOT_OVERRIDE;
    if (m->head) m->head->flags &= (uint16_t)~KL_SLOT_OVERRIDE;
    // The aim state is stopped on every step and restarted below only for arms that move and do
    // not fire this step.
    stopState(a.aim);
    if (a.item == 0 || playing(a.draw) || playing(a.toss)) continue;
    KLGOB* gun = gunOf(a);
    if (m->dead) {
      stopState(a.shoot);
      playGun(gun, ANIM_HELD, 0);
      continue;
    }
    // When the pause runs out while shoot is held, fire is set to 0, and the countdown below fires
    // the arm in this same step.
    if (a.hold >= 0) {
      a.hold -= dt;
      if (a.hold < 0) {
        if (shoots) {
          a.fire = 0;
        } else {
          stopState(a.shoot);
          playGun(gun, ANIM_HELD, 0);
        }
      }
    }
    if (shoots && a.shoot && !a.shoot->playing) {
      a.shoot->playing = 1;
      a.shoot->time = a.shoot->prevTime = 0;
      a.shoot->weight = 1.0f;
      a.shoot->speed = 0;
      // 1.1 × dt survives this step's subtraction, so an unstaggered arm fires on the next step.
      a.fire = 1.1f * dt;
      // Staggered from the lower arm's timer as it stood before this step
      // took its dt, so that the lag is the whole share of the period.
      for (int j = i - 1; j >= 0; j--) {
        if (!sameGun(m->arms[j].item, a.item)) continue;
        if (staged[j] > 0 && m->armed > 0)
          a.fire = staged[j] + (1 / rateOf(a.item) + intervalOf(a.item)) / (float)m->armed;
        break;
      }
    }
    staged[i] = a.fire;
    if (a.fire >= 0) {
      a.fire -= dt;
      // The firing arm skips the aim pose for this step.
      if (a.fire < 0) {
        shot(max, m, i, target);
        continue;
      }
    }
    if (!idle && a.aim) {
      a.aim->playing = 1;
      klModelInstance* in = max->model;
      // While walking, the aim pose follows the time of Max's current animation; otherwise it
      // creeps at speed 0.05.
      if (walking && in && in->current)
        a.aim->time = in->current->time;
      else
        a.aim->speed = 0.05f;
    }
  }
  // Empty arms count as idle, so compact runs once no draw, toss or shoot plays anywhere.
  for (const drelMaxArm& a : m->arms)
    if (!playing(a.draw) && !playing(a.toss) && !playing(a.shoot)) idleArms++;
  if (idleArms == DREL_MAX_ARMS) compact(max, m);
}

int drelMaxArmAnimLoop(KLGOB* max, drelMaxData* m, int id) {
  if (id >= ANIM_ACTION15 && id <= ANIM_ACTION15 + 3) {
    drelMaxArm& a = m->arms[id - ANIM_ACTION15];
    // At the end of a full shoot cycle the state is frozen at its start and the pause is set.
    // drelMaxFireCycle then fires again or stops the arm.
    if (a.shoot && a.shoot->weight >= 1.0f && a.shoot->playing) {
      a.shoot->speed = 0;
      a.shoot->time = a.shoot->prevTime = 0;
      if (a.item) a.hold = intervalOf(a.item);
    }
    return 1;
  }
  if (id >= ANIM_ACTION00 && id <= ANIM_ACTION00 + 3) {
    drelMaxArm& a = m->arms[id - ANIM_ACTION00];
    stopState(a.draw);
    KLGOB* gun = gunOf(a);
    // An arm emptied by drelMaxHolster deletes its gun; a newly drawn gun leaves stasis and
    // becomes live.
    if (a.item == 0) {
      if (gun) klGobDelete(gun);
      a.gun = KLGOB_NONE;
    } else if (gun) {
      klGobExitStasis(gun);
    }
    return 1;
  }
  if (id >= ANIM_ACTION05 && id <= ANIM_ACTION05 + 3) {
    throwEnd(max, m, id - ANIM_ACTION05);
    return 1;
  }
  return 0;
}

void drelMaxStartThrow(KLGOB* max, drelMaxData* m, int i) {
  (void)max;
  drelMaxArm& a = m->arms[i];
  // The arm keeps its item until throwEnd, while drelMaxFireCycle skips it because the toss is
  // playing.
  stopState(a.shoot);
  startState(a.toss);
  KLGOB* gun = gunOf(a);
  playGun(gun, ANIM_HELD, KL_ANIM_SWITCH);
  if (gun)
    for (int k = 0; k < gun->sounds.count; k++)
      if (auto* s = reinterpret_cast<KLGOBSOUND*>(klListGet(&gun->sounds, k))) klGobGSStop(s);
}

void drelMaxSetGunsStasis(drelMaxData* m, int on) {
  for (const drelMaxArm& a : m->arms) {
    KLGOB* gun = gunOf(a);
    if (!gun) continue;
    if (on)
      klGobEnterStasis(gun);
    else
      klGobExitStasis(gun);
  }
}

void drelMaxAIGiveGun(KLGOB* max, int type) {
  drelMaxData* m = drelMaxDataOf(max);
  // Only types in the gun table are given.
  if (!m || !drelMaxGunFind(type)) return;
  const int i = firstEmptyArm(m);
  if (i >= DREL_MAX_ARMS || playing(m->arms[i].draw)) return;
  KLGOB* gun = makeGun(max, i, type);
  if (gun) drelGobEnable3DSounds(gun);
  m->armed = i;
  // The scripted gun uses slot 0 and takes no inventory; scripted and UNMAGNUM shots never spend
  // ammo.
  arm(m, i, type, gun, 0);
}

void drelMaxAIThrowGun(KLGOB* max) {
  drelMaxData* m = drelMaxDataOf(max);
  if (!m) return;
  // Throws only the lowest arm that holds a gun.
  for (int i = 0; i < DREL_MAX_ARMS; i++)
    if (m->arms[i].item) {
      drelMaxStartThrow(max, m, i);
      return;
    }
}

void drelMaxThrowGun(KLGOB* max, KLGOB* gun, int side) {
  if (!drelMaxDataOf(max) || !gun || gun == max) return;
  // Any object other than Max can be thrown. Side 1 goes to his positive X side, anything else to
  // the negative.
  launch(max, gun, side == 1 ? kThrowSpeed : -kThrowSpeed);
}

void drelMaxDrawHud(KLGOB* max) {
  drelMaxData* m = drelMaxDataOf(max);
  if (!m) return;
  ztSetColor(1.0f, 0.84f, 0.33f, 1.0f);
  hudNumber(drelGetHitpoints(max), 0.913f, 0.027f, 0.843f, 0.054f);
  ztSetColor(0.83f, 0.14f, 0.23f, 1.0f);
  if (m->jetpack == DREL_MAX_JETPACK || m->jetpack == DREL_MAX_ATOMIC)
    hudNumber(ToIntSaturated(m->fuel * (m->jetpack == DREL_MAX_JETPACK ? 10 : 25)), 0.914f, 0.02f, 0.758f, 0.04f);
  if (m->inv.hud == KLGOB_NONE || !klGobFromHandle(m->inv.hud)) return;
  // Counts are drawn only while the inventory HUD object exists. They stop at the first empty
  // slot, skip OBJ_UNMAGNUM, and step 0.0995 to the left per slot from 0.83.
  for (int i = 0; i < m->inv.slotCount; i++) {
    const int type = drelInventoryTypeAt(&m->inv, i);
    if (!type) break;
    if (type == OBJ_UNMAGNUM) continue;
    hudNumber(m->inv.slots[i].count, 0.83f - 0.0995f * i, 0.04f, 0.875f, 0.04f);
  }
}

void drelMaxGunKindRegister(void) {
  const drelGobClass ops = {.think = maxGunThink};
  drelKindsClass(GOBCLASS_MAXGUN, ops);
}
