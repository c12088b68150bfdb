/*
 * Runs Kurt, the player character. drelKurtCreate builds his class data with two 8-slot compact
 * inventories and attaches the chute, a ricochet object, a sniper camera and one gun object per
 * gun. Each frame drelKurtPlayerThink (under player input) or drelKurtThink (without) updates
 * ground contact and landing, then runs drelKurtMoveStep for turning, movement, animation,
 * shooting, cloak and pick-ups. On damage he is either knocked down or given a fatal hit, which
 * starts a two-step countdown to the death sequence. The animation loop callback hands movement
 * back after landing, knockdown, ledge grab or scripted animations. He is saved in two ways: a
 * full block of fields, sound indices and both inventories, and a small save-point record that is
 * read back on his first move step.
 */
#include "drel/kinds/drelkurt.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/drelfactory.h"
#include "drel/drelhealth.h"
#include "drel/kinds/drelitem.h"
#include "drel/drelkinds.h"
#include "drel/kinds/drelkurtgear.h"
#include "drel/kinds/drelsniper.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/kinds/drelbullet.h"
#include "drel/drelpause.h"
#include "drel/kinds/drelplayer.h"
#include "drel/drelprogress.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klcommand.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klhooks.h"
#include "kelm/klmodel.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klres.h"
#include "kelm/klsave.h"
#include "kelm/kltexture.h"
#include "zent/ztbytes.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/zttime.h"

namespace {

// Read only when a Kurt or his chute is created, so changing it does not affect Kurts that already
// exist.
int altModels;   // drelKurtGetNaked: Kurts made from now on wear the other models

// Indexed by DREL_KURT_SND_*. Only the damage and first gun sounds are added at creation;
// playSound adds any other sound the first time it is used.
const char* const soundNames[DREL_KURT_SND_COUNT] = {"kurt_damage", "zoom_end",  "cloak_use", "cloak_disable",
                                                     "kurt_gun",    "kurt_sgun", "kurt_laser"};
const char* const gunModels[DREL_KURT_GUNS] = {"chaingun", "schaingun", "fballgun"};

// Damage of these kinds leads to a fatal hit even when hit points remain, and after death the
// damage filter is narrowed to this mask.
enum { kLethalMask = DAMAGE_LAVAFALL | DAMAGE_LAVAFLOAT | DAMAGE_BLACKHOLE | DAMAGE_LAVADEATH };
enum { kFilter = DAMAGE_BADGUY | DAMAGE_LAVA | DAMAGE_FALLING | kLethalMask };
// Pins both masks to fixed values, so any change to the damage flags they are built from stops the
// build.
static_assert(kLethalMask == 2496 && kFilter == 2518, "Kurt's damage masks");

enum { kCrossFade = 0, kSwitch = ANIMFLAG_NOTRANS, kOverlay = ANIMFLAG_OVERLAY, kRestart = ANIMFLAG_INTERRUPT };

// The save point's counts are 14 bits, signed; the top 2 bits hold the mark.
constexpr int kCountMax = 8191, kCountMin = -8192;

const drelPlayerNumbers* kurtNumbers(void) { return drelPlayerNumbersOf(GOBCLASS_KURT); }

KLGOB* gobOf(klGobHandle h) { return h == KLGOB_NONE ? nullptr : klGobFromHandle(h); }

// -1 when there is no object or it has no model yet.
int slotIndex(KLGOB* gob, const char* name) { return gob && gob->model ? klGobGMGetSltIndexByName(gob, name) : -1; }

// Also rerun by the move step while handSlot is 0, for data that has not looked its slots up yet.
void lookUpSlots(KLGOB* kurt, drelKurtData* d) {
  d->handSlot = slotIndex(kurt, "KT_HANDL");
  d->forearmSlot = slotIndex(kurt, "KT_FORER");
  d->headSlot = slotIndex(kurt, "KT_HEAD");
}

bool inAir(KLGOB* kurt) { return !drelPlayerIsOnGround(kurt); }

bool idle(const drelKurtData* d) { return d->moveIntent == DREL_MOVE_NONE && d->strafeIntent == DREL_STRAFE_NONE; }

void playSound(KLGOB* kurt, drelKurtData* d, int which) {
  if (!d->sounds[which]) d->sounds[which] = klGobAddSound(kurt, soundNames[which], 1);
  if (d->sounds[which]) klGobGSPlay(d->sounds[which], 0, 1, 0.2f, 1);
}

// Stops the carrying animation ANIM_ACTION03 and deletes the held object. Nothing happens when
// nothing is held.
void dropHeld(KLGOB* kurt, drelKurtData* d) {
  if (d->held == KLGOB_NONE) return;
  klAnimStop(kurt, ANIM_ACTION03, 0);
  if (KLGOB* held = gobOf(d->held)) klGobDelete(held);
  d->held = KLGOB_NONE;
}

void endLedgeGrab(KLGOB* kurt, drelKurtData* d) {
  if (!klAnimIsPlaying(kurt, ANIM_GRABLEDGE)) return;
  klAnimStop(kurt, ANIM_GRABLEDGE, 1);
  d->freeToAct = d->freeToTurn = 1;
  // Ends the grab the same way its animation end does in drelKurtOnAnimLoop.
  drelPlayerCameraFollow(2000);
}

void closeChute(KLGOB* kurt, drelKurtData*) { drelKurtCloseChute(kurt); }

// The first blow starts the knockdown, drops whatever he holds, ends a ledge grab and takes away
// movement until the knockdown animation ends. A blow while he is already knocked down only
// restarts the blink.
void knockdown(KLGOB* kurt, drelKurtData* d) {
  if (!klAnimIsPlaying(kurt, ANIM_KNOCKDOWN)) {
    d->shootHold = 0;
    dropHeld(kurt, d);
    endLedgeGrab(kurt, d);
    if (d->chuteOpen && d->freeToAct) closeChute(kurt, d);
    d->forwardSpeed = d->strafeSpeed = 0;
    d->freeToAct = d->freeToTurn = 0;
    drelGobSetResistBlower(kurt, 1);
    klAnimPlay(kurt, ANIM_KNOCKDOWN, kCrossFade);
    klAnimSetSpeed(kurt, ANIM_KNOCKDOWN, 1.0f);
  }
  drelBlinkStartTimed(kurt, 3.0f, 1);
}

void fatalHit(KLGOB* kurt, drelKurtData* d, int type) {
  dropHeld(kurt, d);
  // A running knockdown is undone first (overlay stopped, blower resistance off), so it does not
  // hand movement back after the death has taken it away.
  if (klAnimIsPlaying(kurt, ANIM_KNOCKDOWN)) {
    klAnimStop(kurt, ANIM_KNOCKDOWN, 1);
    klAnimStop(kurt, ANIM_ACTION07, 1);
    d->freeToAct = d->freeToTurn = 1;
    drelGobSetResistBlower(kurt, 0);
  }
  endLedgeGrab(kurt, d);
  closeChute(kurt, d);
  drelKurtDecloak(kurt, 0);
  d->forwardSpeed = d->strafeSpeed = 0;
  d->freeToAct = d->freeToTurn = 0;
  d->dead = 1;
  drelGobSetDamageFilter(kurt, kLethalMask);
  drelBlinkStartTimed(kurt, 2000.0f, 0);
  drelGobSetResistBlower(kurt, 1);
  // drelKurtDeathCountdown lowers this once per move step and starts the death sequence when it
  // reaches 0, which is two steps after the hit.
  d->deathCountdown = 2;
  d->killingType = type;
  drelHideBossHealthBar();
}

// A knockdown or death that drelKurtOnCustomKey froze in the air (speed 0, ANIM_ACTION07 overlaid)
// runs on again on touchdown. A free, idle Kurt plays ANIM_LAND and stays frozen until its loop
// ends.
void land(KLGOB* kurt, drelKurtData* d) {
  if (klAnimIsPlaying(kurt, ANIM_KNOCKDOWN)) {
    klAnimSetSpeed(kurt, ANIM_KNOCKDOWN, 1.0f);
    klAnimStop(kurt, ANIM_ACTION07, 0);
  } else if (klAnimIsPlaying(kurt, ANIM_DIE)) {
    klAnimSetSpeed(kurt, ANIM_DIE, 1.0f);
    klAnimStop(kurt, ANIM_ACTION07, 0);
  } else if (idle(d) && d->freeToAct) {
    d->forwardSpeed = d->strafeSpeed = 0;
    d->freeToAct = 0;
    klAnimPlay(kurt, ANIM_LAND, kCrossFade);
  }
  if (d->chuteOpen && d->freeToAct) closeChute(kurt, d);
  // Fall damage is checked on every landing, whichever branch ran.
  drelPlayerFallDamage(kurt, kurtNumbers());
}

void groundAndLanding(KLGOB* kurt, drelKurtData* d) {
  if (drelPlayerUpdateGround(kurt)) land(kurt, d);
}

// The movement step's animation choice; 1 when it kept an idle Kurt's
// idle counter (neither turning nor shooting).
int animate(KLGOB* kurt, drelKurtData* d, int i, float turned, float dt) {
  if (inAir(kurt)) {
    // In the air the table is chosen by state: the chute table when it is open, rising when
    // carried upward, falling otherwise; the move index picks the entry.
    int table = d->chuteOpen                                                      ? DREL_KURT_ANIMS_CHUTE
                : kurt->physics && kurt->physics->carriedVelocity.z > 0 ? DREL_KURT_ANIMS_RISING
                                                                                  : DREL_KURT_ANIMS_FALLING;
    klAnimPlay(kurt, drelKurtMoveAnims[table][i], kCrossFade);
    return 0;
  }
  if (idle(d)) {
    // Turning faster than 0.75 per second counts as turning. turnAnimTimer keeps the turn
    // animation on for 0.1 s after turning stops, so small pauses do not flicker back to idle.
    bool turning = std::fabs(turned) > 0.75f * dt;
    if (turning || d->turnAnimTimer > 0) {
      if (turning)
        d->turnAnimTimer = 0.1f;
      else
        d->turnAnimTimer -= dt;
      klAnimPlay(kurt, ANIM_TURN, kCrossFade);
      // The turn animation speed is the turn rate with its sign flipped, so the direction of the
      // turn sets the direction of playback.
      if (dt > 0) klAnimSetSpeed(kurt, ANIM_TURN, -(turned / dt));
      return 0;
    }
    if (!d->shootIntent) {
      // READY0 is played only when the idle counter is 0, so the READY1 and READY2 that
      // drelKurtOnAnimLoop chooses are not overridden. A script-driven Kurt always gets READY0.
      if (d->idleCounter == 0 || d->scriptDriven) klAnimPlay(kurt, ANIM_READY0, kCrossFade);
      return 1;
    }
    klAnimPlay(kurt, ANIM_ACTION02, kCrossFade);
    return 0;
  }
  int anim = drelKurtMoveAnims[DREL_KURT_ANIMS_GROUND][i];
  klAnimPlay(kurt, anim, kCrossFade);
  // Playback scales with speed. Example: forwardSpeed 3 over a table speed of 6 plays the
  // animation at 0.5.
  if (d->moveIntent != DREL_MOVE_NONE && drelKurtMoveSpeeds[0][i] != 0)
    klAnimSetSpeed(kurt, anim, d->forwardSpeed / drelKurtMoveSpeeds[0][i]);
  return 0;
}

// The save point's slots: a 16-bit type, then the count's low 14 bits with
// the mark in the top 2.
void writeSlots(uint8_t* at, const drelInventoryState* inv) {
  // Eight slots of 4 bytes each make 32 bytes, so the items block at offset 8 ends at 40, where
  // the sniper items start, and that block ends at 72, the gun byte. Example: count -1 with a mark
  // packs to 0x3FFF | 0x4000 = 0x7FFF.
  for (int i = 0; i < 8; i++, at += 4) {
    int type = 0, count = 0, mark = 0;
    if (inv->slots && i < inv->slotCount) {
      type = inv->slots[i].type;
      count = inv->slots[i].count;
      mark = inv->slots[i].mark;
    }
    if (count > kCountMax) count = kCountMax;
    if (count < kCountMin) count = kCountMin;
    uint16_t word = (uint16_t)(((unsigned)count & 0x3FFFu) | ((mark ? 1u : 0u) << 14));
    ztWriteU16(at, (uint16_t)type);
    ztWriteU16(at + 2, word);
  }
}

void readSlots(const uint8_t* at, drelInventoryState* inv) {
  for (int i = 0; i < 8; i++, at += 4) {
    const int type = ztReadU16(at);
    const int count = drelSavedPointCount(at + 2);
    // A type that names no item (an older or damaged record) is skipped.
    if (type == 0 || drelItemClassOf(type)->type == 0) continue;
    // Adding goes through drelInventoryAdd, so its count checks and stacking apply to the restored
    // slots.
    drelInventoryAdd(inv, type, count);
  }
}

// Record layout: hit points at 4, items at 8, sniper items at 40, gun byte at 72, ammo at 74,
// cloak time as a float at 76, shield at 80. Without a current save point he starts with an
// unlimited stack of sniper bullets.
void applySavePoint(KLGOB* kurt, drelKurtData* d) {
  drelSavedPoint* p = drelFindCurrentSavedPoint();
  if (!p) {
    drelInventoryAdd(&d->sniperItems, OBJ_SNIPERBULLETITEM, -1);
    return;
  }
  const uint8_t* b = p->bytes;
  kurt->record->hitPoints = (int16_t)ztReadU16(b + 4);
  readSlots(b + 8, &d->items);
  readSlots(b + 40, &d->sniperItems);
  drelKurtSetGun(kurt, b[72]);
  d->ammo = (int16_t)ztReadU16(b + 74);
  float cloak;
  memcpy(&cloak, b + 76, 4);
  d->shieldStrength = (int16_t)ztReadU16(b + 80);
  if (cloak > 0) {
    drelKurtCloak(kurt);
    d->cloakLeft = cloak;
  }
}

drelKurtData* newData(void) {
  auto* d = static_cast<drelKurtData*>(ZT_ALLOC(sizeof(drelKurtData), "drelKurtData"));
  if (!d) return nullptr;
  memset(d, 0, sizeof *d);
  // drelInventoryFree skips a null slot array and resets the count, so both can be freed whichever
  // allocation failed.
  if (!drelInventoryInit(&d->items, 8, 1) || !drelInventoryInit(&d->sniperItems, 8, 1)) {
    drelInventoryFree(&d->items);
    drelInventoryFree(&d->sniperItems);
    ZT_FREE(d);
    return nullptr;
  }
  return d;
}

void freeData(drelKurtData* d) {
  drelInventoryFree(&d->items);
  drelInventoryFree(&d->sniperItems);
  ZT_FREE(d);
}

void startData(drelKurtData* d) {
  d->moveIntent = DREL_MOVE_NONE;
  d->strafeIntent = DREL_STRAFE_NONE;
  d->speedFactor = 1.0f;
  d->freeToAct = d->freeToTurn = 1;
  d->firstThink = 1;
  d->sniperAllowed = 1;
  d->scriptedAnim = -1;
  // Every object handle is set to KLGOB_NONE explicitly instead of being left at the value memset
  // gave it.
  for (klGobHandle* h : {&d->chute, &d->ricochet, &d->scope, &d->bulletCamera, &d->sniperCamera, &d->sniperShot,
                         &d->held, &d->blackHole, &d->shieldGauge, &d->gunIcon, &d->ammoPanel})
    *h = KLGOB_NONE;
  for (klGobHandle& h : d->guns) h = KLGOB_NONE;
}

KLGOB* attachModel(const char* name, KLSCENE* scene, KLGOB* parent, int slot, const char* model) {
  KLGOB* gob = drelCreateObject(name, 0, scene, parent, slot, nullptr, nullptr, model, nullptr);
  if (gob) drelFactoryGiveModel(gob, model);
  return gob;
}

void makeParts(KLGOB* kurt, drelKurtData* d, KLSCENE* scene) {
  // The chute hangs on the torso slot and starts in its closing animation. slotIndex gives -1 when
  // the slot is missing.
  KLGOB* chute = attachModel("chute", scene, kurt, slotIndex(kurt, "KT_TORSO"), altModels ? "chutecht" : "chute");
  if (chute) {
    drelGobSetClass(chute, GOBCLASS_KURTCHUTE);
    klAnimPlay(chute, ANIM_CLOSE, kSwitch);
    klAnimSetDelta(chute, ANIM_CLOSE, 1.0f);
    d->chute = klGobGetHandle(chute);
  }
  if (KLGOB* ricochet = drelCreateObject("kurtricochet", 624, scene, nullptr, -1, nullptr, nullptr, "ricochet",
                                         nullptr))
    d->ricochet = klGobGetHandle(ricochet);
  // The sniper camera follows Kurt from a small viewport and stays in stasis here; it is stored by
  // handle for sniper mode.
  if (KLGOB* cam = drelCreateObject("snpcam", 111, scene, kurt, -1, nullptr, nullptr, nullptr, nullptr)) {
    if (klCamera* c = cam->camera) {
      c->target = klGobGetHandle(kurt);
      const float viewport[4] = {0.8f, 0.7f, 0.2f, 0.35f};
      memcpy(c->viewport, viewport, sizeof viewport);
      c->distanceGoal = 6.0f;
      c->heightGoal = 1.0f;
      c->fov = 45.0f;
    }
    klGobEnterStasis(cam);
    d->sniperCamera = klGobGetHandle(cam);
  }
  const int forearm = slotIndex(kurt, "KT_FORER");
  // All guns hang on the forearm slot, but only the chaingun is shown; the others wait in stasis.
  for (int g = 0; g < DREL_KURT_GUNS; g++) {
    KLGOB* gun = attachModel("", scene, kurt, forearm, gunModels[g]);
    if (!gun) continue;
    d->guns[g] = klGobGetHandle(gun);
    if (g == DREL_KURT_GUN_CHAINGUN)
      klAnimPlay(gun, ANIM_HELD, kCrossFade);
    else
      klGobEnterStasis(gun);
  }
  d->sounds[DREL_KURT_SND_DAMAGE] = klGobAddSound(kurt, soundNames[DREL_KURT_SND_DAMAGE], 1);
  d->sounds[DREL_KURT_SND_GUN0] = klGobAddSound(kurt, soundNames[DREL_KURT_SND_GUN0], 0);
  lookUpSlots(kurt, d);
  drelKurtSetSlotBlend(kurt, 2, 0);
  drelKurtSetSlotBlend(chute, 0, 0);
}

// The block: the words from the move intent to the sniper flag, the
// sniper's, the gear's and the three slots', then the
// sounds as indices and the two inventories.
constexpr klSaveField kSaved[] = {
    KL_SAVE_WORD_IN(drelKurtData, moveIntent, 0, 2), KL_SAVE_WORD_IN(drelKurtData, strafeIntent, 0, 2),
    KL_SAVE_WORD(drelKurtData, headingGoal), KL_SAVE_WORD(drelKurtData, forwardSpeed),
    KL_SAVE_WORD(drelKurtData, strafeSpeed), KL_SAVE_WORDS_OF(drelKurtData, reserved, 2),
    KL_SAVE_WORD(drelKurtData, shootIntent), KL_SAVE_WORD(drelKurtData, shotTimer),
    KL_SAVE_WORD(drelKurtData, speedFactor), KL_SAVE_WORD(drelKurtData, freeToAct),
    KL_SAVE_WORD(drelKurtData, freeToTurn), KL_SAVE_COUNTER(drelKurtData, idleCounter),
    KL_SAVE_WORD(drelKurtData, shootHold), KL_SAVE_WORD(drelKurtData, chuteCommand),
    KL_SAVE_WORD(drelKurtData, chuteOpen), KL_SAVE_WORD(drelKurtData, firstThink), KL_SAVE_WORD(drelKurtData, chute),
    KL_SAVE_WORD(drelKurtData, ricochet), KL_SAVE_WORD_IN(drelKurtData, deathCountdown, 0, 2),
    KL_SAVE_WORD(drelKurtData, killingType), KL_SAVE_WORD(drelKurtData, dead),
    KL_SAVE_WORD_IN(drelKurtData, gun, 0, DREL_KURT_GUNS - 1),
    KL_SAVE_WORD_IN(drelKurtData, ammo, INT16_MIN, DREL_KURT_AMMO_MAX), KL_SAVE_WORD(drelKurtData, throwPending),
    KL_SAVE_WORD(drelKurtData, scriptDriven), KL_SAVE_WORD(drelKurtData, scriptedAnim),
    KL_SAVE_WORD(drelKurtData, sniperAllowed), KL_SAVE_WORD(drelKurtData, scope),
    KL_SAVE_WORD(drelKurtData, bulletCamera), KL_SAVE_WORD(drelKurtData, sniperCamera),
    KL_SAVE_WORD(drelKurtData, sniperShot), KL_SAVE_WORD(drelKurtData, lastSniperShot),
    KL_SAVE_WORD(drelKurtData, held), KL_SAVE_WORD(drelKurtData, blackHole), KL_SAVE_WORD(drelKurtData, cloakLeft),
    KL_SAVE_WORD(drelKurtData, revealTimer), KL_SAVE_WORD(drelKurtData, cloakWarned),
    KL_SAVE_WORD(drelKurtData, shieldGauge), KL_SAVE_WORD_IN(drelKurtData, shieldStrength, INT16_MIN, INT16_MAX),
    KL_SAVE_WORDS_OF(drelKurtData, guns, DREL_KURT_GUNS), KL_SAVE_WORD(drelKurtData, gunIcon),
    KL_SAVE_WORD(drelKurtData, ammoPanel), KL_SAVE_SLOT_INDEX(drelKurtData, handSlot),
    KL_SAVE_SLOT_INDEX(drelKurtData, forearmSlot), KL_SAVE_SLOT_INDEX(drelKurtData, headSlot), KL_SAVE_END};

}  // namespace

// Both the normal and the sniper class carry this data; any other class, or a record without class
// data, gives null.
drelKurtData* drelKurtDataOf(KLGOB* gob) {
  int cls = drelGobClassId(gob);
  if ((cls != GOBCLASS_KURT && cls != GOBCLASS_KURTSNIPER) || !gob->record->classData) return nullptr;
  return static_cast<drelKurtData*>(gob->record->classData);
}

void drelKurtCreate(KLGOB* gob, KLSCENE* scene, KLGOB*, const char* model) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  // A model name in the record wins; otherwise the file-level altModels flag picks between the two
  // Kurt models. The factory's model argument is not used.
  const char* name = r->modelName[0] ? r->modelName : altModels ? "kurtcht" : "kurt";
  drelFactoryGiveModel(gob, name);
  (void)model;
  drelPlayerBody(gob, 2.0f, 0.8f, 0.6f, 1.0f, 2.5f);
  drelKurtData* d = newData();
  if (!d) return;
  startData(d);
  // Class data that is already there is freed and replaced.
  if (r->classData) ZT_FREE(r->classData);
  r->classData = d;
  drelPlayerRecord(gob, GOBCLASS_KURT, 1.2f, kFilter, 100);
  makeParts(gob, d, scene ? scene : drelGetScene());
  gob->flags |= KLGOB_FORCEFIELD;
}

// The order matters here. The death countdown runs first. Turning needs freeToTurn, and movement
// and animation need freeToAct. Aiming and shooting run on every step. The idle counter survives
// only when animate kept it. Pick-ups stop once he is dead. The save point is applied at the end
// of the first step, after his parts and data are in place.
void drelKurtMoveStep(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  const drelPlayerNumbers* n = kurtNumbers();
  const float dt = ztGetDeltaT();
  drelKurtDeathCountdown(kurt);
  if (d->handSlot == 0) lookUpSlots(kurt, d);
  float turned = 0;
  if (d->freeToTurn) turned = drelPlayerTurn(kurt, &d->headingGoal, d->scriptDriven ? n->scriptTurnRate : n->turnRate);
  const int move = drelPlayerMoveIndex(d->moveIntent, d->strafeIntent);
  if (d->freeToAct) drelPlayerMove(kurt, n, move, d->speedFactor, &d->forwardSpeed, &d->strafeSpeed);
  int keptIdle = d->freeToAct ? animate(kurt, d, move, turned, dt) : 0;
  quaternion aim;
  drelAimOrientation(kurt, &aim);
  KLGOB* target = drelFindAimTarget(kurt, &aim, 0.523599f, 100.0f);
  drelKurtShoot(kurt, &aim, target, dt);
  if (!keptIdle) d->idleCounter = 0;
  if (d->shotTimer > 0) d->shotTimer -= dt;
  drelKurtCloakStep(kurt, dt);
  if (!d->dead) drelKurtPickUpItems(kurt);
  if (d->firstThink) {
    d->firstThink = 0;
    applySavePoint(kurt, d);
  }
}

void drelKurtPlayerThink(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  const drelPlayerNumbers* n = kurtNumbers();
  groundAndLanding(kurt, d);
  // The shot intent lasts one frame and is set again only while the button is held.
  d->shootIntent = 0;
  const bool input = drelPlayerInputAllowed() != 0;
  if (!input || d->dead) {
    d->moveIntent = DREL_MOVE_NONE;
    d->strafeIntent = DREL_STRAFE_NONE;
  } else {
    const float dt = ztGetDeltaT();
    d->moveIntent = drelPlayerReadMove();
    bool jump = klGetCommandValue(COM_JUMP) > 0 || klGetCommandValue(COM_JUMP2) > 0;
    // Jumping also needs level ground and free movement.
    if (jump && drelPlayerIsOnGround(kurt) && d->freeToAct && drelPlayerGroundIsLevel(kurt))
      drelPlayerJump(kurt, n->jumpSpeed);
    bool chute = klGetCommandValue(COM_CHUTE) > 0 || klGetCommandValue(COM_CHUTE2) > 0;
    // The chute command is only raised in the air; drelKurtChuteRule acts on it right away.
    d->chuteCommand = chute && !drelPlayerIsOnGround(kurt) ? 1 : 0;
    drelKurtChuteRule(kurt);
    d->headingGoal = drelPlayerTurnGoal(kurt, n, dt);
    d->strafeIntent = drelPlayerReadStrafe();
    bool shoot = klGetCommandValue(COM_SHOOT) > 0 || klGetCommandValue(COM_SHOOT2) > 0;
    // Shooting is also allowed while the landing animation plays, even though that animation takes
    // away movement.
    if (shoot && (d->freeToAct || klAnimIsPlaying(kurt, ANIM_LAND))) {
      d->shootIntent = 1;
      d->shootHold = 0.2f;
    }
    drelKurtItemCommands(kurt);
    drelPlayerLook(dt);
  }
  drelPlayerDistanceFade(kurt);
  if (d->throwPending) drelKurtThrow(kurt);
  drelKurtMoveStep(kurt);
  // Sniper mode is entered after the move step, so this frame's movement has already been applied.
  if (input && d->sniperAllowed && klGetCommandValue(COM_SMTOGGLE) > 0) drelKurtEnterSniperMode(kurt);
}

void drelKurtThink(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  groundAndLanding(kurt, d);
  drelKurtMoveStep(kurt);
}

void drelKurtOnCustomKey(KLGOB* kurt, int, int key) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  if (key == CUSTKEY_THROW) {
    d->throwPending = 1;
  } else if ((key == CUSTKEY_USER1 || key == CUSTKEY_USER2) && inAir(kurt)) {
    // USER1 freezes the knockdown and USER2 the death animation in mid-air under an ANIM_ACTION07
    // overlay; land() later restores speed 1.
    klAnimSetSpeed(kurt, key == CUSTKEY_USER1 ? ANIM_KNOCKDOWN : ANIM_DIE, 0);
    klAnimPlay(kurt, ANIM_ACTION07, kOverlay);
  }
}

void drelKurtOnDamage(KLGOB* kurt, KLGOB*, int amount, int type, int) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  // The filter may lower the damage amount, which is why it is passed by pointer.
  if (!drelKurtDamageReaches(kurt, &amount, type)) return;
  const int lethal = type & kLethalMask;
  // The death state is read before hit points are subtracted, so it tells whether a death was
  // already under way.
  const int dying = drelDeathGetState();
  const int killed = drelSubtractHitpoints(kurt, amount);
  if (!killed && !lethal) {
    if (type & DAMAGE_KNOCKDOWN) {
      knockdown(kurt, d);
      drelPlayerHurtFlash(1);
    } else {
      playSound(kurt, d, DREL_KURT_SND_DAMAGE);
      if (d->freeToAct && !inAir(kurt) && idle(d))
        klAnimPlay(kurt, ztRand(ZT_HERE) <= 0.5 ? ANIM_DAMAGE1 : ANIM_DAMAGE0, kOverlay);
      drelPlayerHurtFlash(amount > 24);
    }
    return;
  }
  // A second lethal blow before the death starts takes over its kind.
  if (!dying) fatalHit(kurt, d, type);
}

int drelKurtDamageReaches(KLGOB* kurt, int* amount, int type) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return 0;
  // Any damage that arrives, even filtered damage, restarts the idle cycle.
  d->idleCounter = 0;
  return drelPlayerDamageReaches(kurt, amount, type, kLethalMask);
}

void drelKurtKnockdown(KLGOB* kurt) {
  if (drelKurtData* d = drelKurtDataOf(kurt)) knockdown(kurt, d);
}

void drelKurtFatalHit(KLGOB* kurt, int type) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (d && !drelDeathGetState()) fatalHit(kurt, d, type);
}

void drelKurtDeathCountdown(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  drelDeathUpdate();
  // The countdown is 0 when no death is pending; the death sequence starts only on the step where
  // it falls from 1 to 0.
  if (d->deathCountdown != 0 && --d->deathCountdown == 0) drelPlayerStartDeath(kurt, GOBCLASS_KURT, d->killingType);
}

void drelKurtOnCollision(KLGOB* kurt, KLGOB* other, klContact* contact) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d || d->scriptDriven || !drelGobHasRecord(other)) return;
  // A contact that drelPlayerContact reports reveals him for 1.0 through revealTimer.
  if (drelPlayerContact(kurt, other, contact)) d->revealTimer = 1.0f;
}

void drelKurtOnDestroy(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  drelInventoryFree(&d->items);
  drelInventoryFree(&d->sniperItems);
}

void drelKurtOnStep(KLGOB* kurt, klContact*) {
  drelKurtData* d = drelKurtDataOf(kurt);
  klPhysics* p = kurt ? kurt->physics : nullptr;
  // A ledge grab needs a positive minimum climb and a rise above it. The negated comparisons are
  // also false for NaN values, so those return early too.
  if (!d || !p || !(p->minClimb > 0) || !(p->lastRise > p->minClimb) || !d->freeToAct) return;
  drelPlayerCameraFollow(10);
  klAnimPlay(kurt, ANIM_GRABLEDGE, kSwitch);
  // The animations are updated at once, so the grab pose is applied before anything else moves
  // him.
  klGobGMUpdateAnims(kurt);
  if (d->chuteOpen) closeChute(kurt, d);
  d->freeToAct = d->freeToTurn = 0;
  d->forwardSpeed = d->strafeSpeed = 0;
}

void drelKurtOnAnimLoop(KLGOB* kurt, int id, klAnimState*) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  // The end of a script-played animation comes first and hands control back, even when it is one
  // of the cases below.
  if (id == d->scriptedAnim) {
    d->freeToAct = d->freeToTurn = 1;
    d->scriptedAnim = -1;
    return;
  }
  switch (id) {
    case ANIM_READY0:
    case ANIM_READY1:
    case ANIM_READY2:
      // The idle cycle counts loops: 1 plays READY0, 2 plays READY1, 3 plays READY0, and 4 plays
      // READY2 and sets the counter to -1, so the next loop counts 0 and starts over.
      d->idleCounter++;
      if (d->idleCounter == 2) {
        klAnimPlay(kurt, ANIM_READY1, kCrossFade);
      } else if (d->idleCounter == 4) {
        klAnimPlay(kurt, ANIM_READY2, kCrossFade);
        d->idleCounter = -1;
      } else {
        klAnimPlay(kurt, ANIM_READY0, kCrossFade);
      }
      break;
    case ANIM_LAND:
    case ANIM_THROW:
      d->freeToAct = d->freeToTurn = 1;
      break;
    case ANIM_KNOCKDOWN:
      d->freeToAct = d->freeToTurn = 1;
      drelGobSetResistBlower(kurt, 0);
      break;
    case ANIM_DIE:
    case ANIM_ACTION04:
    case ANIM_ACTION05:
    case ANIM_ACTION06:
      drelDeathAnimEnded();
      break;
    case ANIM_GRABLEDGE:
      d->freeToAct = d->freeToTurn = 1;
      drelPlayerCameraFollow(2000);
      break;
    default:
      break;
  }
}

void drelKurtSaveState(KLGOB* kurt, klSaveStream* s) {
  drelKurtData* d = drelKurtDataOf(kurt);
  // A Kurt without data writes a zeroed block, so the stream keeps the same shape.
  drelKurtData zero;
  if (!d) {
    // A Kurt without his data still writes a whole block, of empty lists.
    memset(&zero, 0, sizeof zero);
    d = &zero;
  }
  klSaveWriteFields(s, d, kSaved);
  // Each sound is written as its index on Kurt, or -1 when it was never added.
  for (KLGOBSOUND* sound : d->sounds) klSaveWriteU32(s, (uint32_t)(sound ? klGobGSGetIndex(kurt, sound) : -1));
  drelInventorySave(s, &d->items);
  drelInventorySave(s, &d->sniperItems);
}

void drelKurtLoadState(KLGOB* kurt, klSaveStream* s) {
  drelGobRecord* r = drelGobGetRecord(kurt);
  if (!r) return;
  // The block is read into fresh data, so a rejected or check-only load leaves the live data
  // untouched.
  drelKurtData* d = newData();
  if (!d) {
    klSaveFail(s, KL_SAVE_NO_MEMORY);
    return;
  }
  klSaveReadFields(s, d, kSaved);
  int32_t soundIndex[DREL_KURT_SND_COUNT];
  for (int32_t& i : soundIndex) klSaveReadIndex(s, &i);
  bool ok = !klSaveFailed(s);
  ok = ok && drelInventoryLoad(s, &d->items) && drelInventoryLoad(s, &d->sniperItems);
  // A rejected block seeks to -1, which fails the stream; a check stream only validates.
  if (!ok || klSaveIsCheck(s)) {
    freeData(d);
    if (!ok) klSaveSeek(s, -1);
    return;
  }
  // Sounds are turned back into pointers by index only after the block has been accepted.
  for (int i = 0; i < DREL_KURT_SND_COUNT; i++) d->sounds[i] = klGobGSGetByIndex(kurt, soundIndex[i]);
  if (r->classData) ZT_FREE(r->classData);
  r->classData = d;
  // The gear is set up again only after the new data has been installed.
  drelKurtGearAfterLoad(kurt);
}

int drelKurtCutSceneAllowed(void) {
  drelKurtData* d = drelKurtDataOf(drelGetPlayerGob());
  return d && d->freeToAct && d->freeToTurn && !drelDeathGetState() ? 1 : 0;
}

void drelKurtSavePointState(KLGOB* kurt, drelSavedPoint* point) {
  drelKurtData* d = drelKurtDataOf(kurt);
  // Nothing is written before the first move step, which is when the save point is applied, so the
  // record is never filled from data that has not loaded yet.
  if (!d || !point || d->firstThink) return;
  uint8_t* b = point->bytes;
  ztWriteU16(b + 4, (uint16_t)kurt->record->hitPoints);
  writeSlots(b + 8, &d->items);
  writeSlots(b + 40, &d->sniperItems);
  // A gun outside the range is stored as gun 0.
  b[72] = (uint8_t)(d->gun >= 0 && d->gun < DREL_KURT_GUNS ? d->gun : 0);
  // Ammo is clamped to 0..32767 and shield to the int16 range so both fit their 16-bit fields.
  int ammo = d->ammo < 0 ? 0 : d->ammo > 32767 ? 32767 : d->ammo;
  ztWriteU16(b + 74, (uint16_t)ammo);
  memcpy(b + 76, &d->cloakLeft, 4);
  int shield = d->shieldStrength < -32768 ? -32768 : d->shieldStrength > 32767 ? 32767 : d->shieldStrength;
  ztWriteU16(b + 80, (uint16_t)shield);
}

void drelKurtGetNaked(int on) { altModels = on; }

void drelKurtEnableSniperMode(KLGOB* kurt, int on) {
  if (drelKurtData* d = drelKurtDataOf(kurt)) d->sniperAllowed = on;
}

void drelKurtInitAI(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  d->scriptDriven = 1;
  // A scripted Kurt moves at the script speed factor and turns at the script rate (see
  // drelKurtMoveStep).
  d->speedFactor = kurtNumbers()->scriptSpeedFactor;
  drelPlayerInitAI(kurt);
}

void drelKurtAIPlayAnim(KLGOB* kurt, int animation) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  // Movement stays off until drelKurtOnAnimLoop sees this animation end.
  d->freeToAct = 0;
  d->scriptedAnim = animation;
  klAnimPlay(kurt, animation, kCrossFade);
}

void drelKurtAISetPosition(KLGOB* kurt, const char* point) {
  drelKurtData* d = drelKurtDataOf(kurt);
  // The heading goal is always passed; the last argument is true only when a script is not driving
  // him.
  if (d) drelPlayerSetPosition(kurt, point, &d->headingGoal, !d->scriptDriven);
}

int drelKurtIsChuteOpen(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  return d ? d->chuteOpen : 0;
}

void drelKurtKindRegister(void) {
  drelKindsSetupRow(DREL_FACTORY_ROW_100, drelKurtCreate);
  const drelGobClass ops = {.playerThink = drelKurtPlayerThink, .think = drelKurtThink,
                            .forceField = drelKurtForceField, .onCustomKey = drelKurtOnCustomKey,
                            .onDamage = drelKurtOnDamage, .onCollision = drelKurtOnCollision,
                            .onDestroy = drelKurtOnDestroy, .onStep = drelKurtOnStep,
                            .onAnimLoop = drelKurtOnAnimLoop, .saveState = drelKurtSaveState,
                            .loadState = drelKurtLoadState};
  drelKindsClass(GOBCLASS_KURT, ops);
  drelKindsHud(GOBCLASS_KURT, drelKurtDrawHud);
  drelKindsHud(GOBCLASS_KURTSNIPER, drelKurtDrawHud);
  // The cut-scene and save-point rules are the same in normal and sniper play.
  drelKindsPlayMode(PLAYMODE_KURT, drelKurtCutSceneAllowed, drelKurtSavePointState);
  drelKindsPlayMode(PLAYMODE_SNIPER, drelKurtCutSceneAllowed, drelKurtSavePointState);
  // A cloaked Kurt is no target for the AI; a Kurt struck down is dying in
  // the steps before his death sequence as well.
  drelKindAnswers answers = {};
  answers.hiddenFromAI = drelKurtIsCloaked;
  // Reports the dead flag, which fatalHit sets before the countdown starts the death sequence.
  answers.fatallyHit = [](KLGOB* kurt) {
    const drelKurtData* d = drelKurtDataOf(kurt);
    return d ? d->dead : 0;
  };
  drelKindsAnswer(GOBCLASS_KURT, answers);
  drelKindsAnswer(GOBCLASS_KURTSNIPER, answers);
  drelSniperKindRegister();
}
