/*
 * Max, the playable character, is a game-object class: its creation sets up the model, physics,
 * record and class data, and registration hooks its handlers into the kind tables. The class data
 * lives in the record's classData, and drelMaxDataOf returns null for any other class, so every
 * handler first bails out on a non-Max object. Each frame playerThink reads the commands into
 * intents (move, strafe, jet, jump, shoot, inventory, the slo-mo combo), then movementStep turns,
 * moves, animates, aims and fires, drives the jetpack and applies any pending jump, and pickUps
 * collects items. The non-player think skips input and pick-ups, and the script functions steer
 * Max through the same fields. The first think also restores the save point, and the instant save
 * writes the class data, arms, slots, sounds and inventory.
 */
#include "drel/kinds/drelmax.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/dreldialog.h"
#include "drel/dreldilate.h"
#include "drel/kinds/drelbullet.h"
#include "drel/drelfactory.h"
#include "drel/drelhealth.h"
#include "drel/kinds/drelitem.h"
#include "drel/drelkinds.h"
#include "drel/kinds/drelmaxgun.h"
#include "drel/kinds/drelprop.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/drelpause.h"
#include "drel/kinds/drelplayer.h"
#include "drel/drelprogress.h"
#include "drel/drelscript.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klcommand.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klsave.h"
#include "kelm/klscene.h"
#include "kelm/klvec.h"
#include "zent/ztbytes.h"
#include "zent/ztmem.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

namespace {

// Starting hit points given to drelPlayerRecord, and the cap drelMaxUseItem clamps healing to.
constexpr int kHitpoints = 200;
// Damage types given to the record as its filter at creation.
constexpr int kFilter = DAMAGE_BADGUY | DAMAGE_LAVA | DAMAGE_FALLING | DAMAGE_LAVAFALL | DAMAGE_LAVAFLOAT |
                        DAMAGE_LAVADEATH;
// The lava types: onDamage treats any of them as fatal whatever hit points remain, and fatalHit
// narrows the filter to them alone once Max is dead.
constexpr int kLethal = DAMAGE_LAVAFALL | DAMAGE_LAVAFLOAT | DAMAGE_LAVADEATH;
// Seconds after a jump during which no thrust is taken; playerThink sets it and movementStep
// counts it down.
constexpr float kJetDelay = 0.5f;
// Fuel caps: the regular pack is refilled at refuellers up to 10, the atomic pack recharges itself
// up to 4.
constexpr float kJetpackFuel = 10.0f, kAtomicFuel = 4.0f;
// Item pick-up distance and refueller distance, both measured from Max's position in pickUps.
constexpr float kPickUpReach = 1.5f, kRefuelReach = 7.0f;
// Combo windows in seconds, normal and in slo-mo, and the length of slo-mo.
constexpr float kComboTime = 2.0f, kComboTimeSlow = 0.6f, kSloMoTime = 9.0f;
constexpr int kSloMoMessage = 604;
// Cone and range handed to drelFindAimTarget.
constexpr float kAimCone = 0.523599f, kAimRange = 100.0f;
// Camera follow rates: the normal one and the slower one used while grabbing a ledge.
constexpr float kCameraRate = 2000.0f, kGrabCameraRate = 10.0f;
// The move index standing still maps to, laid out as move times three plus strafe; animate
// compares drelPlayerMoveIndex against it.
enum { kIdle = DREL_MOVE_NONE * 3 + DREL_STRAFE_NONE };

// A command counts as held while its value is above zero.
bool fired(int command) { return klGetCommandValue(command) > 0; }

bool isPlaying(KLGOB* gob, int id) { return gob && gob->model && klAnimIsPlaying(gob, id); }

// Animation calls are skipped for null objects and objects without a model.
void play(KLGOB* gob, int id, int flags) {
  if (gob && gob->model) klAnimPlay(gob, id, flags);
}

// KLGOB_NONE maps to null instead of being looked up.
KLGOB* objectOf(klGobHandle h) { return h == KLGOB_NONE ? nullptr : klGobFromHandle(h); }

// Max's tuning numbers; callers check for null.
const drelPlayerNumbers* numbers() { return drelPlayerNumbersOf(GOBCLASS_MAX); }

void playSound(KLGOBSOUND* s) {
  if (s) klGobGSPlay(s, 0, 1, 0.2f, 1);
}

void stopSound(KLGOBSOUND* s) {
  if (s) klGobGSStop(s);
}

// Ends time dilation only if slo-mo was on, and clears all combo state either way.
void stopSloMo(drelMaxData* m) {
  if (m->sloMo) drelDilateStop();
  m->sloMo = 0;
  m->sloMoLeft = 0;
  m->comboCount = 0;
  m->waiting = 0;
  m->comboTimer = 0;
}

// Holding shoot and pressing equip four times inside the window toggles slo-mo. Trace: the first
// press sets waiting and starts a 2 s window (0.6 s in slo-mo), count 1; releasing equip clears
// waiting; presses two to four follow the same way, and the fourth toggles and zeroes the count.
// Releasing shoot or pressing unequip, previous or next drops the combo.
void combo(drelMaxData* m, float dt) {
  if (!fired(COM_SHOOT)) {
    m->comboCount = 0;
    m->waiting = 0;
  } else if (fired(COM_MAXUNEQUIP) || fired(COM_MAXINVPREV) || fired(COM_MAXINVNEXT)) {
    m->comboCount = 0;
    m->waiting = 0;
  } else if (!m->waiting && fired(COM_MAXEQUIP)) {
    m->waiting = 1;
    if (m->comboCount == 0) m->comboTimer = m->sloMo ? kComboTimeSlow : kComboTime;
    // The fourth press toggles slo-mo: on starts dilation and the message, off goes through
    // stopSloMo.
    if (++m->comboCount == 4) {
      if (m->sloMo) {
        stopSloMo(m);
      } else {
        drelDilateSetFactor(0.3f, 0.5f, 1);
        drelZoomMessage(kSloMoMessage);
        m->sloMo = 1;
        m->sloMoLeft = kSloMoTime;
      }
      m->comboCount = 0;
    }
  } else if (m->waiting && !fired(COM_MAXEQUIP)) {
    m->waiting = 0;
  }
  // The window only runs down while shoot is held and a combo is under way; running out drops it.
  if (fired(COM_SHOOT) && m->comboCount > 0) {
    m->comboTimer -= dt;
    if (m->comboTimer <= 0) {
      m->comboCount = 0;
      m->waiting = 0;
    }
  }
  // Slo-mo stops by itself once kSloMoTime seconds of frame time have passed.
  if (m->sloMo) {
    m->sloMoLeft -= dt;
    if (m->sloMoLeft <= 0) stopSloMo(m);
  }
}

// Only acts while the knockdown animation plays; it stops that and the ACTION21 overlay and gives
// control back.
void endKnockdown(KLGOB* max, drelMaxData* m) {
  if (!isPlaying(max, ANIM_KNOCKDOWN)) return;
  klAnimStop(max, ANIM_KNOCKDOWN, 1);
  klAnimStop(max, ANIM_ACTION21, 1);
  m->freeToAct = m->freeToTurn = 1;
  drelGobSetResistBlower(max, 0);
}

// Only acts mid-grab: restores the normal camera rate and brings the guns out of stasis.
void endLedgeGrab(KLGOB* max, drelMaxData* m) {
  if (!isPlaying(max, ANIM_GRABLEDGE)) return;
  klAnimStop(max, ANIM_GRABLEDGE, 1);
  m->freeToAct = m->freeToTurn = 1;
  drelPlayerCameraFollow(kCameraRate);
  drelMaxSetGunsStasis(m, 0);
}

// A new hit during a knockdown does not restart it, but the blink is restarted on every hit. Any
// ledge grab is ended first so its stasis and camera rate are undone.
void knockdown(KLGOB* max, drelMaxData* m) {
  if (!isPlaying(max, ANIM_KNOCKDOWN)) {
    endLedgeGrab(max, m);
    m->forwardSpeed = m->strafeSpeed = 0;
    m->freeToAct = m->freeToTurn = 0;
    drelGobSetResistBlower(max, 1);
    play(max, ANIM_KNOCKDOWN, 0);
    klAnimSetSpeed(max, ANIM_KNOCKDOWN, 1.0f);
  }
  drelBlinkStartTimed(max, 3.0f, 1);
}

// Plays the first death row for Max whose damage type is zero (matches anything) or shares a bit
// with the hit's type, so table order decides. The filter then lets only lava damage through.
void fatalHit(KLGOB* max, drelMaxData* m, int type) {
  endKnockdown(max, m);
  endLedgeGrab(max, m);
  m->forwardSpeed = m->strafeSpeed = 0;
  m->freeToAct = m->freeToTurn = 0;
  m->dead = 1;
  drelGobSetDamageFilter(max, kLethal);
  drelBlinkStartTimed(max, 2000.0f, 0);
  drelGobSetResistBlower(max, 1);
  for (const drelDeathAnim& d : drelDeathAnimTable) {
    if (d.classId != GOBCLASS_MAX || (d.damageType && !(type & d.damageType))) continue;
    drelDeathStart(d.kind);
    play(max, d.animation, 0);
    if (d.animation == ANIM_DIE) klAnimSetSpeed(max, ANIM_DIE, 1.0f);
    if (d.overlay >= 0) play(max, d.overlay, KL_ANIM_OVERLAY);
    break;
  }
  drelHideBossHealthBar();
}

// Called when drelPlayerUpdateGround reports a change. A knockdown or death frozen in the air by
// onCustomKey gets its speed back and loses the ACTION21 overlay. A moving Max only plays the land
// sound. A standing, free Max plays ANIM_LAND and stays locked until that animation loops in
// onAnimLoop. Fall damage is applied in every case.
void landing(KLGOB* max, drelMaxData* m) {
  const bool idle = m->move == DREL_MOVE_NONE && m->strafe == DREL_STRAFE_NONE;
  if (isPlaying(max, ANIM_KNOCKDOWN)) {
    klAnimSetSpeed(max, ANIM_KNOCKDOWN, 1.0f);
    klAnimStop(max, ANIM_ACTION21, 0);
  } else if (isPlaying(max, ANIM_DIE)) {
    klAnimSetSpeed(max, ANIM_DIE, 1.0f);
    klAnimStop(max, ANIM_ACTION21, 0);
  } else if (!idle) {
    playSound(m->landSound);
  } else if (m->freeToAct) {
    m->forwardSpeed = m->strafeSpeed = 0;
    m->freeToAct = 0;
    play(max, ANIM_LAND, 0);
  }
  if (const drelPlayerNumbers* n = numbers()) drelPlayerFallDamage(max, n);
}

// Acceleration is cleared first on every step, so no thrust remains without a pack or once Max is
// not free to act.
void jetpack(KLGOB* max, drelMaxData* m, float dt, bool ground) {
  klPhysics* p = max->physics;
  if (p) p->acceleration = {0, 0, 0};
  if (m->jetpack == DREL_MAX_NOJETPACK) return;
  KLGOB* pack = objectOf(m->jetpackGob);
  const bool atomic = m->jetpack == DREL_MAX_ATOMIC;
  const bool jetting = m->thrust > 0 && m->freeToAct;
  if (jetting) {
    play(pack, ANIM_ACTION00, 0);
    // Burns one unit of fuel per second while jetting, clamped at zero.
    m->fuel = m->fuel - dt > 0 ? m->fuel - dt : 0;
    if (atomic) stopSound(m->rechargeSound);
  } else if (atomic) {
    play(pack, ground ? ANIM_DISABLED : ANIM_ACTION04, 0);
    // In the air with jet held but no thrust (out of fuel, or jetDelay still running) the atomic
    // pack does not recharge; otherwise it gains 2 per second.
    if (!ground && m->jetIntent) {
      stopSound(m->rechargeSound);
    } else {
      m->fuel += 2 * dt;
      if (m->fuel > kAtomicFuel) {
        m->fuel = kAtomicFuel;
        stopSound(m->rechargeSound);
      } else if (KLGOBSOUND* s = m->rechargeSound) {
        if (!s->instance || !ztSndIsPlaying(s->instance)) klGobGSPlay(s, 1, 1, 0, 0);
        // Recharge pitch follows the fuel: 0 gives -0.5 and a full 4 gives 1.0.
        ztSndSetFrequency(s->instance, m->fuel * 0.375f - 0.5f);
      }
    }
  } else {
    play(pack, ANIM_DISABLED, 0);
  }
  KLSCENE* scene = drelGetScene();
  if (p && scene && m->freeToAct) {
    // With scene gravity g negative and thrust t: atomic jetting gives -(0.17t+1)g, so 1.17 times
    // the gravity strength upward at t = 1. The regular pack gives -(0.8t+1)g only while carried
    // vertical speed is under 15t. An atomic pack not jetting, falling in the air, gets -0.8g.
    const float g = scene->gravity.z, t = m->thrust;
    if (jetting && atomic)
      p->acceleration.z = -(0.17f * t + 1) * g;
    else if (jetting && !(p->carriedVelocity.z >= 15 * t))
      p->acceleration.z = -(0.8f * t + 1) * g;
    else if (!jetting && !ground && !(p->carriedVelocity.z > 0) && atomic)
      p->acceleration.z = -0.8f * g;
  }
  // The gauge animation time tracks fuel, so a full pack (10 × 0.1 or 4 × 0.25) puts it at 1.0.
  if (KLGOB* gauge = objectOf(m->gauge)) {
    play(gauge, ANIM_ACTION00, KL_ANIM_SWITCH | KL_ANIM_KEEP_TIME | KL_ANIM_OVERLAY);
    if (gauge->model)
      if (klAnimState* s = klGobGMFindAnim(gauge, ANIM_ACTION00)) s->time = m->fuel * (atomic ? 0.25f : 0.1f);
  }
}

// Picks the locomotion animation and reports through walking whether a ground walk or ready pose
// is showing, which movementStep hands to the fire cycle. In the air the rising or falling row of
// the move table is used.
void animate(KLGOB* max, drelMaxData* m, float dt, float turned, bool ground, bool* walking) {
  *walking = false;
  const int i = drelPlayerMoveIndex(m->move, m->strafe);
  const bool idle = i == kIdle;
  klPhysics* p = max->physics;
  if (!ground) {
    const bool rising = (p && p->carriedVelocity.z > 0) || m->thrust > 0;
    play(max, drelKurtMoveAnims[rising ? DREL_KURT_ANIMS_RISING : DREL_KURT_ANIMS_FALLING][i], 0);
    m->idleCount = 0;
    return;
  }
  if (idle) {
    // turned is this frame's turn, so this tests a rate above 0.75 per second.
    const bool turning = std::fabs(turned) > 0.75f * dt;
    // ANIM_TURN stays for 0.1 s after turning stops.
    if (turning || m->turnTimer > 0) {
      if (turning)
        m->turnTimer = 0.1f;
      else
        m->turnTimer -= dt;
      play(max, ANIM_TURN, 0);
      // Turn speed is the negated turn rate; a zero frame time is skipped so nothing divides by
      // it.
      if (dt > 0) klAnimSetSpeed(max, ANIM_TURN, -(turned / dt));
      m->idleCount = 0;
      return;
    }
    *walking = true;
    // READY0 is only restarted when idleCount is zero or Max is shooting or scripted, so the idle
    // cycle run from onAnimLoop is not cut short.
    if (m->idleCount == 0 || m->shootIntent || m->scripted) play(max, ANIM_READY0, 0);
    return;
  }
  *walking = true;
  m->idleCount = 0;
  const int anim = drelKurtMoveAnims[DREL_KURT_ANIMS_GROUND][i];
  play(max, anim, 0);
  const float tableSpeed = drelMaxMoveSpeeds[0][i];
  // Walk speed scales with actual speed: forward speed 3 against a table speed of 6 plays at 0.5.
  // Only for forward or back moves with a nonzero table entry.
  if (m->move != DREL_MOVE_NONE && tableSpeed != 0) klAnimSetSpeed(max, anim, m->forwardSpeed / tableSpeed);
}

// Shared by both thinks: death update, turn, move, animate, aim, fire, jetpack, then any pending
// jump, in that order.
void movementStep(KLGOB* max, drelMaxData* m) {
  const drelPlayerNumbers* n = numbers();
  const float dt = ztGetDeltaT();
  drelDeathUpdate();
  float turned = 0;
  if (m->freeToTurn && n) turned = drelPlayerTurn(max, &m->headingGoal, m->scripted ? n->scriptTurnRate : n->turnRate);
  const bool ground = drelPlayerIsOnGround(max) != 0;
  if (m->freeToAct && n) {
    // A scripted Max in the air keeps the planar speed drelMaxAIJumpToPoint computed.
    if (!ground && m->scripted)
      drelGobSetPlanarVelocity(max, m->jumpPlanar, 0);
    else
      drelPlayerMove(max, n, drelPlayerMoveIndex(m->move, m->strafe), m->speedFactor, &m->forwardSpeed, &m->strafeSpeed);
  }
  bool walking = false;
  if (m->freeToAct) animate(max, m, dt, turned, ground, &walking);

  quaternion aim;
  // A scripted Max aims straight along his body.
  if (m->scripted)
    aim = max->orientation;
  else
    drelAimOrientation(max, &aim);
  KLGOB* target = drelFindAimTarget(max, &aim, kAimCone, kAimRange);
  const int idle = m->move == DREL_MOVE_NONE && m->strafe == DREL_STRAFE_NONE;
  drelMaxFireCycle(max, m, dt, idle, walking && ground && m->freeToAct, target);

  jetpack(max, m, dt, ground);
  if (m->jetDelay > 0) m->jetDelay -= dt;
  // A pending jump is applied once here, adding vertical speed and clearing wall sliding.
  if (m->jumpPending && max->physics) {
    max->physics->inputVelocity.z += m->jumpUp;
    max->physics->wallSlide = 0;
    m->jumpPending = 0;
  }
}

// Walks the scene's object models between klGobWalkEnter and klGobWalkLeave; Leave is called even
// when Enter fails. Items meant for Max that are within reach and not yet picked are either
// offered to the inventory with an event or, for atOnce items, used and marked picked at once.
void pickUps(KLGOB* max, drelMaxData* m, float dt) {
  KLSCENE* scene = drelGetScene();
  if (!scene || !klGobWalkEnter()) {
    klGobWalkLeave();
    return;
  }
  for (int k = 0; k < scene->objectModels.count; k++) {
    KLGOB* g = reinterpret_cast<KLGOB*>(klListGet(&scene->objectModels, k));
    if (!g || g == max || (g->flags & KLGOB_DELETED) || !drelGobHasRecord(g)) continue;
    fvector d = g->position;
    VectorSub(&d, &max->position);
    const float dist = VectorLength(&d);
    const drelItemClass* row = drelItemClassOfGob(g);
    if (dist < kPickUpReach && row) {
      // An item for another picker, or already picked, is skipped without the refueller test.
      if (row->picker != GOBCLASS_MAX || drelItemIsPicked(g)) continue;
      const int type = drelGetGobType(g);
      if (!row->atOnce) {
        // Told of every item within reach, whether or not the inventory took it.
        drelInventoryOffer(&m->inv, g);
        drelMaxCallEvent(max, DREL_EV_OnPickedUp, type);
        // The break still reaches klGobWalkLeave below.
        if (!(m = drelMaxDataOf(max)) || m->dead) break;   // a script method may have ended Max
      } else {
        drelMaxUseItem(max, type);
        drelItemPickUp(g);
      }
    } else if (dist < kRefuelReach && drelGetGobType(g) == OBJ_REFUELLER && m->jetpack == DREL_MAX_JETPACK &&
               m->fuel < kJetpackFuel) {
      drelRefuellerUse(g);
      m->fuel = m->fuel + 2 * dt < kJetpackFuel ? m->fuel + 2 * dt : kJetpackFuel;
    }
  }
  klGobWalkLeave();
}

// The character's part of a save point: hit points at 4, eight slots from
// 8 (16-bit type, 16-bit count with the mark in the top two bits), the
// jetpack kind at 40, the fuel at 44.
enum { kSpHitpoints = 4, kSpSlots = 8, kSpJetpack = 40, kSpFuel = 44 };

// Nothing is written before the first think, since the save point has not been read into the
// inventory yet. Slots past slotCount are written as zeros.
void savePointWrite(KLGOB* player, drelSavedPoint* point) {
  drelMaxData* m = drelMaxDataOf(player);
  if (!m || m->firstThink || !point) return;
  uint8_t* b = point->bytes;
  ztWriteU16(b + kSpHitpoints, (uint16_t)drelGetHitpoints(player));
  for (int i = 0; i < DREL_MAX_SLOTS; i++) {
    const bool inList = i < m->inv.slotCount;
    const drelInventorySlot* s = inList ? &m->inv.slots[i] : nullptr;
    ztWriteU16(b + kSpSlots + 4 * i, s ? (uint16_t)s->type : 0);
    // Count keeps 14 bits and a mark sets both top bits: a marked count of 5 becomes 0xC005.
    const uint32_t count = s ? ((uint32_t)s->count & 0x3fffu) | (s->mark ? 0xc000u : 0) : 0;
    ztWriteU16(b + kSpSlots + 4 * i + 2, (uint16_t)count);
  }
  b[kSpJetpack] = (uint8_t)m->jetpack;
  uint32_t fuel;
  memcpy(&fuel, &m->fuel, 4);
  // Fuel is stored as its raw float bits, low byte first, whatever the host order.
  for (int k = 0; k < 4; k++) b[kSpFuel + k] = (uint8_t)(fuel >> (8 * k));
}

// With no save point Max gets the unmagnum, selected and equipped. Otherwise hit points and slots
// are restored, each marked slot's last matching entry is selected and equipped, then the
// selection goes back to slot 0. A saved pack is rebuilt through drelMaxUseItem before its fuel is
// set.
void savePointRead(KLGOB* max, drelMaxData* m) {
  drelSavedPoint* point = drelFindCurrentSavedPoint();
  if (!point) {
    drelInventoryAdd(&m->inv, OBJ_UNMAGNUM, -1);
    for (int i = 0; i < m->inv.slotCount; i++)
      if (drelInventoryTypeAt(&m->inv, i) == OBJ_UNMAGNUM) drelInventorySelect(&m->inv, i);
    drelMaxEquip(max, m);
    return;
  }
  const uint8_t* b = point->bytes;
  drelGobRecord* r = drelGobGetRecord(max);
  r->hitPoints = ztReadU16(b + kSpHitpoints);
  for (int i = 0; i < DREL_MAX_SLOTS; i++) {
    const int type = ztReadU16(b + kSpSlots + 4 * i);
    const uint16_t word = ztReadU16(b + kSpSlots + 4 * i + 2);
    // A type that names no item (an older or damaged record) is skipped.
    if (!type || drelItemClassOf(type)->type == 0) continue;
    drelInventoryAdd(&m->inv, type, drelSavedPointCount(b + kSpSlots + 4 * i + 2));
    if (word & 0xc000) {
      for (int k = m->inv.slotCount - 1; k >= 0; k--)
        if (drelInventoryTypeAt(&m->inv, k) == type) {
          drelInventorySelect(&m->inv, k);
          break;
        }
      drelMaxEquip(max, m);
    }
  }
  drelInventorySelect(&m->inv, 0);
  const int kind = b[kSpJetpack];
  if (kind == DREL_MAX_JETPACK || kind == DREL_MAX_ATOMIC) {
    drelMaxUseItem(max, kind == DREL_MAX_JETPACK ? OBJ_JETPACK : OBJ_ATOMICJETPACK);
    // Within what the pack holds: the entry is a file's.
    const float fuel = ztReadF32(b + kSpFuel), most = kind == DREL_MAX_JETPACK ? kJetpackFuel : kAtomicFuel;
    // A fuel that is not above zero, NaN included, becomes zero.
    m->fuel = fuel > 0 ? std::fmin(fuel, most) : 0;
  }
}

// Intents are cleared every frame, so they hold only while their commands are held. Input is
// ignored while disallowed or dead, and then move and strafe stay none.
void playerThink(KLGOB* max) {
  drelMaxData* m = drelMaxDataOf(max);
  const drelPlayerNumbers* n = numbers();
  if (!m || !n) return;
  if (drelPlayerUpdateGround(max)) landing(max, m);
  m->shootIntent = m->shootCommand = 0;
  m->thrust = 0;
  m->jetIntent = 0;
  const float dt = ztGetDeltaT();
  if (!drelPlayerInputAllowed() || m->dead) {
    m->move = DREL_MOVE_NONE;
    m->strafe = DREL_STRAFE_NONE;
  } else {
    combo(m, dt);
    m->move = drelPlayerReadMove();
    if (!drelPlayerIsOnGround(max)) {
      // Thrust is the larger of the two jet commands, and only with a pack, the jump delay over
      // and fuel left.
      if (m->freeToAct) m->jetIntent = fired(COM_JET) || fired(COM_JET2);
      if (m->jetIntent && m->jetpack && m->jetDelay <= 0 && m->fuel > 0) {
        const float a = klGetCommandValue(COM_JET), b = klGetCommandValue(COM_JET2);
        m->thrust = a > b ? a : b;
      }
    } else if ((fired(COM_JUMP) || fired(COM_JUMP2)) && m->freeToAct && drelPlayerGroundIsLevel(max)) {
      drelPlayerJump(max, n->jumpSpeed);
      m->jetDelay = kJetDelay;
      if (!m->jumpSound) m->jumpSound = klGobAddSound(max, "max_jump", 1);
      playSound(m->jumpSound);
    }
    m->headingGoal = drelPlayerTurnGoal(max, n, dt);
    m->strafe = drelPlayerReadStrafe();
    if (fired(COM_SHOOT) || fired(COM_SHOOT2)) {
      m->shootCommand = 1;
      // shootCommand records the press even when Max is busy; shootIntent only when he is free to
      // act.
      if (m->freeToAct) m->shootIntent = 1;
    }
    if (fired(COM_MAXEQUIP)) drelMaxEquip(max, m);
    if (fired(COM_MAXUNEQUIP)) drelMaxHolster(max, m);
    if (fired(COM_MAXINVNEXT)) drelInventoryNext(&m->inv);
    if (fired(COM_MAXINVPREV)) drelInventoryPrevious(&m->inv);
    if (fired(COM_PRINTCOL)) m->printCol = 1;
    drelPlayerLook(dt);
  }
  drelPlayerDistanceFade(max);
  movementStep(max, m);
  if (!m->dead) pickUps(max, m, dt);
  // The save point is read at the end of the first think, after the first movement step.
  if (m->firstThink) {
    m->firstThink = 0;
    savePointRead(max, m);
  }
}

// Runs without input, pick-ups or the save-point read, so script-set intents such as shootIntent
// stay until changed.
void think(KLGOB* max) {
  drelMaxData* m = drelMaxDataOf(max);
  if (!m) return;
  if (drelPlayerUpdateGround(max)) landing(max, m);
  movementStep(max, m);
}

// In the air the USER1 and USER2 keys freeze the knockdown or death animation at speed 0 and add
// the ACTION21 overlay; landing undoes both.
void onCustomKey(KLGOB* max, int, int key) {
  if (!drelMaxDataOf(max) || drelPlayerIsOnGround(max)) return;
  const int anim = key == CUSTKEY_USER1 ? ANIM_KNOCKDOWN : key == CUSTKEY_USER2 ? ANIM_DIE : -1;
  if (anim < 0) return;
  klAnimSetSpeed(max, anim, 0);
  play(max, ANIM_ACTION21, KL_ANIM_OVERLAY);
}

// drelPlayerDamageReaches may change amount or stop the hit. Lethal types or hit points running
// out lead to fatalHit, unless a death is already running.
void onDamage(KLGOB* max, KLGOB*, int amount, int type, int) {
  drelMaxData* m = drelMaxDataOf(max);
  if (!m) return;
  m->idleCount = 0;
  if (!drelPlayerDamageReaches(max, &amount, type, kLethal)) return;
  const int lethal = type & kLethal;
  const int killed = drelSubtractHitpoints(max, amount);
  if (!killed && !lethal) {
    // A knockdown hit plays no damage sound or flinch, only the knockdown and a flash.
    if (type & DAMAGE_KNOCKDOWN) {
      knockdown(max, m);
      drelPlayerHurtFlash(1);
      return;
    }
    playSound(m->damageSound);
    // A flinch overlay only when free, on the ground and standing still; the flash is the strong
    // one above 24 damage.
    if (m->freeToAct && drelPlayerIsOnGround(max) && m->move == DREL_MOVE_NONE && m->strafe == DREL_STRAFE_NONE)
      play(max, ztRand(ZT_HERE) <= 0.5 ? ANIM_DAMAGE1 : ANIM_DAMAGE0, KL_ANIM_OVERLAY);
    drelPlayerHurtFlash(amount > 24);
    return;
  }
  if (!drelDeathGetState()) fatalHit(max, m, type);
}

// A scripted Max skips player contact handling.
void onCollision(KLGOB* max, KLGOB* other, klContact* contact) {
  drelMaxData* m = drelMaxDataOf(max);
  if (!m || m->scripted) return;
  drelPlayerContact(max, other, contact);
}

void onDestroy(KLGOB* max) {
  if (drelMaxData* m = drelMaxDataOf(max)) drelInventoryFree(&m->inv);
}

// Acts only on a step rising more than minClimb (1.0 at creation). With a grab animation Max is
// locked, guns in stasis and camera slowed until ANIM_GRABLEDGE loops; without one, control is
// given straight back.
void onStep(KLGOB* max, klContact*) {
  drelMaxData* m = drelMaxDataOf(max);
  klPhysics* p = max->physics;
  if (!m || !p || !m->freeToAct || !(p->minClimb > 0) || !(p->lastRise > p->minClimb)) return;
  if (max->model && klAnimExists(max, ANIM_GRABLEDGE)) {
    drelMaxSetGunsStasis(m, 1);
    klAnimPlay(max, ANIM_GRABLEDGE, KL_ANIM_SWITCH | KL_ANIM_OVERLAY);
    klAnimSetPriority(max, ANIM_GRABLEDGE, 20);
    drelPlayerCameraFollow(kGrabCameraRate);
    klGobGMUpdateAnims(max);
    m->freeToAct = m->freeToTurn = 0;
    m->forwardSpeed = m->strafeSpeed = 0;
  } else {
    m->freeToAct = m->freeToTurn = 1;
    drelPlayerCameraFollow(kCameraRate);
    drelMaxSetGunsStasis(m, 0);
  }
}

// Four ready variants while the second arm holds nothing, two otherwise; the check keeps the index
// inside the range if ztRand returns its top value.
void randomIdle(KLGOB* max, drelMaxData* m) {
  const int range = m->arms[1].item == 0 ? 4 : 2;
  const int r = (int)(ztRand(ZT_HERE) * range);
  if (r < range) play(max, ANIM_READY1 + r, 0);
}

// The scripted animation's loop hands control back. Arm animations are handled by
// drelMaxArmAnimLoop first.
void onAnimLoop(KLGOB* max, int id, klAnimState*) {
  drelMaxData* m = drelMaxDataOf(max);
  if (!m) return;
  if (id == m->scriptedAnim) {
    m->freeToAct = m->freeToTurn = 1;
    m->scriptedAnim = -1;
    return;
  }
  if (drelMaxArmAnimLoop(max, m, id)) return;
  if (id == ANIM_READY0 || (id >= ANIM_READY1 && id <= ANIM_READY4)) {
    // After READY0 has looped four times a random idle plays and the count becomes -1; its loop
    // takes the count to 0 and restarts READY0.
    m->idleCount++;
    if (m->idleCount < 4) {
      play(max, ANIM_READY0, 0);
    } else if (m->idleCount == 4) {
      randomIdle(max, m);
      m->idleCount = -1;
    }
    return;
  }
  switch (id) {
    case ANIM_LAND:
      // These loops end the lock set by landing, knockdown and ledge grab.
      m->freeToAct = m->freeToTurn = 1;
      break;
    case ANIM_KNOCKDOWN:
      m->freeToAct = m->freeToTurn = 1;
      drelGobSetResistBlower(max, 0);
      break;
    case ANIM_DIE:
    case ANIM_ACTION19:
    case ANIM_ACTION20:
      drelDeathAnimEnded();
      break;
    case ANIM_GRABLEDGE:
      m->freeToAct = m->freeToTurn = 1;
      drelPlayerCameraFollow(kCameraRate);
      drelMaxSetGunsStasis(m, 0);
      break;
    default:
      break;
  }
}

// The instant save: the words from the move intent to the scripted
// animation and from the arms' count to the combo count, then the arms
// (each one's animation states as indices after its fields), the slots and
// sounds as indices, and the inventory.
constexpr klSaveField kMaxSaved[] = {
    KL_SAVE_WORD_IN(drelMaxData, move, 0, 2), KL_SAVE_WORD_IN(drelMaxData, strafe, 0, 2), KL_SAVE_WORD(drelMaxData, headingGoal),
    KL_SAVE_WORD(drelMaxData, thrust), KL_SAVE_WORD(drelMaxData, forwardSpeed),
    KL_SAVE_WORD(drelMaxData, strafeSpeed), KL_SAVE_WORD(drelMaxData, turnTimer),
    KL_SAVE_WORD(drelMaxData, shootIntent), KL_SAVE_WORD(drelMaxData, shootCommand),
    KL_SAVE_WORD(drelMaxData, reserved), KL_SAVE_WORD(drelMaxData, speedFactor), KL_SAVE_WORD(drelMaxData, freeToAct),
    KL_SAVE_WORD(drelMaxData, freeToTurn), KL_SAVE_COUNTER(drelMaxData, idleCount),
    KL_SAVE_WORD_IN(drelMaxData, jetpack, DREL_MAX_NOJETPACK, DREL_MAX_ATOMIC),
    KL_SAVE_WORD(drelMaxData, jetDelay), KL_SAVE_WORD(drelMaxData, fuel), KL_SAVE_WORD(drelMaxData, jetIntent),
    KL_SAVE_WORD(drelMaxData, firstThink), KL_SAVE_WORD(drelMaxData, dead), KL_SAVE_WORD(drelMaxData, scripted),
    KL_SAVE_WORD(drelMaxData, jumpPending), KL_SAVE_WORD(drelMaxData, jumpUp), KL_SAVE_WORD(drelMaxData, jumpPlanar),
    KL_SAVE_WORD(drelMaxData, scriptedAnim), KL_SAVE_WORD_IN(drelMaxData, armed, 0, DREL_MAX_ARMS),
    KL_SAVE_WORD(drelMaxData, jetpackGob),
    KL_SAVE_WORD(drelMaxData, gauge), KL_SAVE_WORD(drelMaxData, ricochet), KL_SAVE_WORD(drelMaxData, comboTimer),
    KL_SAVE_WORD(drelMaxData, sloMoLeft), KL_SAVE_WORD(drelMaxData, sloMo), KL_SAVE_WORD(drelMaxData, waiting),
    KL_SAVE_COUNTER(drelMaxData, comboCount), KL_SAVE_END};
// An arm's slot is -1 for none or a slot index.
constexpr klSaveField kMaxArmSaved[] = {
    KL_SAVE_WORD(drelMaxArm, item), KL_SAVE_WORD(drelMaxArm, gun), KL_SAVE_WORD_IN(drelMaxArm, slot, -1, DREL_MAX_SLOTS - 1),
    KL_SAVE_WORD(drelMaxArm, hold), KL_SAVE_WORD(drelMaxArm, fire), KL_SAVE_END};

// A Max without data writes a zeroed struct and an empty inventory so the stream keeps the same
// layout. Animation states, slots and sounds go as indices, -1 for none or without a model.
void saveState(KLGOB* max, klSaveStream* s) {
  drelMaxData zero = {};
  drelMaxData* m = drelMaxDataOf(max);
  if (!m) m = &zero;
  klSaveWriteFields(s, m, kMaxSaved);
  for (const drelMaxArm& a : m->arms) {
    klSaveWriteFields(s, &a, kMaxArmSaved);
    for (const klAnimState* st : {a.aim, a.shoot, a.draw, a.toss})
      klSaveWriteU32(s, (uint32_t)(st && max->model ? klGobGMGetAnimIndex(max, st) : -1));
  }
  for (int i = 0; i < DREL_MAX_ARMS + 1; i++) {
    const klSlotInstance* slot = i < DREL_MAX_ARMS ? m->armSlots[i] : m->head;
    klSaveWriteU32(s, (uint32_t)(slot && max->model ? klGobGMGetSlotIndex(max, slot) : -1));
  }
  for (KLGOBSOUND* snd : {m->jumpSound, m->landSound, m->damageSound, m->rechargeSound})
    klSaveWriteU32(s, (uint32_t)(snd ? klGobGSGetIndex(max, snd) : -1));
  if (m == &zero) drelInventoryInit(&zero.inv, DREL_MAX_SLOTS, 1);
  drelInventorySave(s, &m->inv);
  if (m == &zero) drelInventoryFree(&zero.inv);
}

// Reads into fresh data and swaps it in only on success and outside a check, freeing the old class
// data after.
void loadState(KLGOB* max, klSaveStream* s) {
  drelGobRecord* r = drelGobGetRecord(max);
  if (!r) return;
  auto* m = static_cast<drelMaxData*>(ZT_ALLOC(sizeof(drelMaxData), "drelMaxData"));
  if (!m) return;
  memset(m, 0, sizeof *m);
  klSaveReadFields(s, m, kMaxSaved);
  for (drelMaxArm& a : m->arms) {
    klSaveReadFields(s, &a, kMaxArmSaved);
    for (klAnimState** st : {&a.aim, &a.shoot, &a.draw, &a.toss}) {
      int32_t index = -1;
      klSaveReadIndex(s, &index);
      *st = max->model && index >= 0 ? klGobGMGetAnimState(max, index) : nullptr;
    }
  }
  for (int i = 0; i < DREL_MAX_ARMS + 1; i++) {
    int32_t index = -1;
    klSaveReadIndex(s, &index);
    klSlotInstance* slot = max->model && index >= 0 ? klGobGMGetSlot(max, index) : nullptr;
    if (i < DREL_MAX_ARMS)
      m->armSlots[i] = slot;
    else
      m->head = slot;
  }
  for (KLGOBSOUND** snd : {&m->jumpSound, &m->landSound, &m->damageSound, &m->rechargeSound}) {
    int32_t index = -1;
    klSaveReadIndex(s, &index);
    *snd = index >= 0 ? klGobGSGetByIndex(max, index) : nullptr;
  }
  drelInventoryInit(&m->inv, DREL_MAX_SLOTS, 1);
  // Stacking is off, as at creation.
  m->inv.stacking = 0;
  // A block cut short or a bad inventory refuses the load; a check only
  // reads. Either way the data he has stays.
  const bool ok = drelInventoryLoad(s, &m->inv) && !klSaveFailed(s);
  if (!ok || klSaveIsCheck(s)) {
    drelInventoryFree(&m->inv);
    ZT_FREE(m);
    if (!ok) klSaveSeek(s, -1);
    return;
  }
  if (r->classData) ZT_FREE(r->classData);
  r->classData = m;
}

}  // namespace

// Null for any other class; for Max the record is expected to exist.
drelMaxData* drelMaxDataOf(KLGOB* gob) {
  if (drelGobClassId(gob) != GOBCLASS_MAX) return nullptr;
  return static_cast<drelMaxData*>(gob->record->classData);
}

// Needs a record and a model; an empty model name falls back to "max". The physics is a cylinder
// 2.1 high and 0.8 wide with a 0.6 step, and minClimb 1.0 decides ledge grabs in onStep.
void drelMaxCreate(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  drelFactoryGiveModel(gob, model && *model ? model : "max");
  if (!gob->model) return;

  if (!gob->physics) gob->physics = klGobPhysicsCreate();
  if (klPhysics* p = gob->physics) {
    p->worldMode = 2;
    p->objectMode = 1;
    p->sweepShape = 2;
    p->fromBottom = 1;
    p->cylHeight = 2.1f;
    p->cylDiameter = 0.8f;
    p->stepHeight = 0.6f;
    p->minClimb = 1.0f;
    p->stepProbe = 2.5f;
  }

  auto* m = static_cast<drelMaxData*>(ZT_ALLOC(sizeof(drelMaxData), "drelMaxData"));
  if (!m) return;
  memset(m, 0, sizeof *m);
  drelPlayerRecord(gob, GOBCLASS_MAX, 1.2f, kFilter, kHitpoints);

  m->move = DREL_MOVE_NONE;
  m->strafe = DREL_STRAFE_NONE;
  m->speedFactor = 1.0f;
  m->freeToAct = m->freeToTurn = 1;
  m->firstThink = 1;
  m->scriptedAnim = -1;
  m->jetpackGob = m->gauge = m->ricochet = KLGOB_NONE;
  m->landSound = klGobAddSound(gob, "max_land", 1);
  m->damageSound = klGobAddSound(gob, "max_damage", 1);
  drelInventoryInit(&m->inv, DREL_MAX_SLOTS, 1);
  m->inv.stacking = 0;
  // Any earlier class data is replaced.
  if (r->classData) ZT_FREE(r->classData);
  r->classData = m;
  if (KLGOB* ricochet = drelCreateObject("kurtricochet", 624, drelGetScene(), nullptr, -1, nullptr, nullptr,
                                          "ricochet", nullptr))
    m->ricochet = klGobGetHandle(ricochet);
  drelMaxArmsInit(gob, m);
  gob->flags |= KLGOB_FORCEFIELD;
}

// Always returns 1, even for a non-Max. Healing adds 25 or 100 up to the cap: 190 plus 25 gives
// 200. A jetpack is created at the MAX_TORSO slot, the gauge leaves stasis, and the atomic pack
// gets its recharge sound. Other types do nothing.
int drelMaxUseItem(KLGOB* max, int type) {
  drelMaxData* m = drelMaxDataOf(max);
  if (!m) return 1;
  if (type == OBJ_DOUBLEA || type == OBJ_CARBATTERY) {
    drelGobRecord* r = drelGobGetRecord(max);
    const int hp = r->hitPoints + (type == OBJ_DOUBLEA ? 25 : 100);
    r->hitPoints = (int16_t)(hp > kHitpoints ? kHitpoints : hp);
  } else if (type == OBJ_JETPACK || type == OBJ_ATOMICJETPACK) {
    const bool atomic = type == OBJ_ATOMICJETPACK;
    const int slot = klGobGMGetSltIndexByName(max, "MAX_TORSO");
    fvector p;
    quaternion q;
    klGobGMGetSlotWorld(max, slot, &p, &q);
    KLGOB* pack = drelCreateObject("maxjetpack", 0, drelGetScene(), max, slot, &p, &q,
                                   atomic ? "jetpackatm" : "jetpack", nullptr);
    if (pack) {
      play(pack, ANIM_DISABLED, 0);
      m->jetpackGob = klGobGetHandle(pack);
    }
    m->jetpack = atomic ? DREL_MAX_ATOMIC : DREL_MAX_JETPACK;
    if (KLGOB* gauge = objectOf(m->gauge)) klGobExitStasis(gauge);
    if (atomic) {
      if (!m->rechargeSound) m->rechargeSound = klGobAddSound(max, "atm_recharge", 1);
      if (m->rechargeSound && m->rechargeSound->instance) ztSndSetVolume(m->rechargeSound->instance, 92);
    }
  }
  return 1;
}

int drelMaxCutSceneAllowed(void) {
  KLGOB* max = drelGetPlayModePlayerGob(PLAYMODE_MAX);
  drelMaxData* m = drelMaxDataOf(max);
  // Without a Max cut scenes are allowed; with one he must be free to act and turn and not dying.
  if (!m) return 1;
  return m->freeToAct && m->freeToTurn && !drelDeathGetState();
}

void drelMaxSetGuiGobs(KLGOB* max, KLGOB* inventoryHud, KLGOB* fuelGauge) {
  drelMaxData* m = drelMaxDataOf(max);
  if (!m) return;
  // The inventory's second HUD handle is always none here.
  drelInventorySetHud(&m->inv, inventoryHud ? klGobGetHandle(inventoryHud) : KLGOB_NONE, KLGOB_NONE);
  m->gauge = fuelGauge ? klGobGetHandle(fuelGauge) : KLGOB_NONE;
}

// Adds the item with its class count; a slot out of range only adds, otherwise that slot is
// selected and equipped.
void drelMaxGiveItem(KLGOB* max, int type, int slot) {
  drelMaxData* m = drelMaxDataOf(max);
  if (!m) return;
  drelInventoryAdd(&m->inv, type, drelItemClassOf(type)->count);
  if (slot < 0 || slot >= DREL_MAX_SLOTS) return;
  drelInventorySelect(&m->inv, slot);
  drelMaxEquip(max, m);
}

void drelMaxAbortSloMo(KLGOB* max) {
  if (drelMaxData* m = drelMaxDataOf(max)) stopSloMo(m);
}

void drelMaxInitAI(KLGOB* max) {
  drelMaxData* m = drelMaxDataOf(max);
  if (!m) return;
  m->scripted = 1;
  // The scripted speed factor comes from the numbers, or 0.6 without them.
  m->speedFactor = numbers() ? numbers()->scriptSpeedFactor : 0.6f;
  drelPlayerInitAI(max);
}

void drelMaxAIShoot(KLGOB* max, int n) {
  if (drelMaxData* m = drelMaxDataOf(max)) m->shootIntent = n;
}

void drelMaxAISetActorHitCheck(KLGOB* max, int n) {
  if (drelMaxDataOf(max) && max->physics) max->physics->objectMode = n ? 1 : 0;
}

// Locks action until this animation loops, when onAnimLoop frees both action and turning.
void drelMaxAIPlayAnim(KLGOB* max, int animation) {
  drelMaxData* m = drelMaxDataOf(max);
  if (!m) return;
  m->freeToAct = 0;
  m->scriptedAnim = animation;
  play(max, animation, 0);
}

void drelMaxAISetPosition(KLGOB* max, const char* point) {
  drelMaxData* m = drelMaxDataOf(max);
  if (!m) return;
  drelPlayerSetPosition(max, point, &m->headingGoal, !m->scripted);
}

// Always returns 1. The apex is raised to the target's height and to at least zero. Flight time is
// the rise sqrt(-2h/g) plus the fall sqrt(-2(h-dz)/g). Example: g = -10, h = 5, dz = 0 and 20 away
// give 1 + 1 s, a jump speed of 10 and a planar speed of 10.
int drelMaxAIJumpToPoint(KLGOB* max, const char* point, float apex) {
  drelMaxData* m = drelMaxDataOf(max);
  KLSCENE* scene = drelGetScene();
  fvector p;
  if (!m || !scene || !point || !drelGetScriptPoint(&p, nullptr, point)) return 1;
  fvector d = p;
  VectorSub(&d, &max->position);
  float h = apex;
  // Written as negated tests so a NaN apex is also replaced.
  if (!(h >= d.z)) h = d.z;
  if (!(h >= 0)) h = 0;
  const float g = scene->gravity.z;
  if (!(g < 0)) return 1;
  const float T = std::sqrt(-2 * (h - d.z) / g) + std::sqrt(-2 * h / g);
  const float planar = std::sqrt(d.x * d.x + d.y * d.y);
  // An apex or a point far out of scale overflows the flight: no jump.
  const float flight[] = {std::sqrt(-2 * g * h), T > 0 ? planar / T : 0, std::atan2(-d.x, d.y)};
  if (!drelFinitePlacement("drelMaxAIJumpToPoint", flight, 3)) return 1;
  m->headingGoal = flight[2];
  QuatFromEuler(&max->orientation, flight[2], 0, 0);
  m->move = DREL_MOVE_NONE;
  m->jumpUp = flight[0];
  m->jumpPlanar = flight[1];
  // The jump itself is applied in the next movementStep.
  m->jumpPending = 1;
  return 1;
}

// Hooks up the handlers, HUD drawing, play mode, factory row and the gun kind; a model change
// rebinds the arms.
void drelMaxKindRegister(void) {
  const drelGobClass ops = {.playerThink = playerThink, .think = think, .onCustomKey = onCustomKey,
                            .onDamage = onDamage, .onCollision = onCollision, .onDestroy = onDestroy,
                            .onStep = onStep, .onAnimLoop = onAnimLoop, .saveState = saveState,
                            .loadState = loadState};
  drelKindsClass(GOBCLASS_MAX, ops);
  drelKindAnswers answers = {};
  answers.modelChanged = [](KLGOB* max) {
    if (drelMaxData* m = drelMaxDataOf(max)) drelMaxArmsBind(max, m);
  };
  drelKindsAnswer(GOBCLASS_MAX, answers);
  drelKindsHud(GOBCLASS_MAX, drelMaxDrawHud);
  drelKindsPlayMode(PLAYMODE_MAX, drelMaxCutSceneAllowed, savePointWrite);
  drelKindsSetupRow(DREL_FACTORY_ROW_101, drelMaxCreate);
  drelMaxGunKindRegister();
}
