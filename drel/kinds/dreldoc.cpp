/*
 * Implements the Doctor player class: creation, per-frame steps, damage, ledge grabs, shocks, the
 * change into Hyde, the instant save and the save-point encoding, and the HUD. drelDocCreate
 * stores a drelDocData block in the record's classData, and every handler reaches it through
 * drelDocDataOf, which gives null for any other class. Actions such as knockdown, ledge grab,
 * shock, landing and scripted animations clear freeToAct/freeToTurn, and onAnimLoop or the
 * matching End function sets them again. Calls that can run hand commands, scripts or the lighter
 * are followed by a new drelDocDataOf, and the caller returns if the block has gone.
 */
#include "drel/kinds/dreldoc.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/dreldialog.h"
#include "drel/kinds/dreldochand.h"
#include "drel/drelfactory.h"
#include "drel/kinds/drelhyde.h"
#include "drel/drelhealth.h"
#include "drel/kinds/drelitem.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/drelpause.h"
#include "drel/kinds/drelplayer.h"
#include "drel/drelprogress.h"
#include "drel/drelscript.h"
#include "kelm/klanim.h"
#include "kelm/klbump.h"
#include "kelm/klcamera.h"
#include "kelm/klcoll.h"
#include "kelm/klcommand.h"
#include "kelm/klfont.h"
#include "kelm/klgobgm.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klsave.h"
#include "kelm/klscene.h"
#include "kelm/klvec.h"
#include "zent/ztbytes.h"
#include "zent/ztmem.h"
#include "zent/ztstate.h"
#include "zent/zttime.h"

namespace {

// Body sizes are passed to drelPlayerBody in drelDocCreate. kMinClimb becomes the rise that onStep
// needs before a ledge grab. kBootsFactor and kBootsRun are the move-speed factor and
// run-animation speed while boots are on. kHydeLife is the default time handed to Hyde at a
// transformation.
constexpr float kHeight = 1.9f, kDiameter = 0.6f, kStep = 0.6f, kMinClimb = 1.8f, kStepProbe = 2.5f;
constexpr float kPickUpReach = 1.5f, kBootsFactor = 0.6f, kBootsRun = 0.7f, kHydeLife = 30.0f;
// kLethal holds the lava damage bits that kill at once in onDamage, whatever the hit points. After
// death it becomes the body's damage filter.
constexpr int kHitpoints = 60, kFilter = 2774, kLethal = DAMAGE_LAVAFALL | DAMAGE_LAVAFLOAT | DAMAGE_LAVADEATH;
// Toast items stop being picked up once a hand holds kToastLimit of them. Sound indices read back
// in loadState must lie in -1..kSoundRange-1.
constexpr int kToastLimit = 10, kSoundRange = 256;
// The run animations whose speed drelDocSetBoots changes.
const int kRuns[] = {ANIM_RUNF, ANIM_RUNB, ANIM_RUNL, ANIM_RUNR, ANIM_RUNFR, ANIM_RUNFL, ANIM_RUNBR, ANIM_RUNBL};
// The hand slot names, looked up once per hand in drelDocCreate. Index 0 goes with hands[0], which
// drelDocSetGuiGobs pairs with the left HUD.
const char* const kPalms[2] = {"DR_PALML", "DR_PALMR"};

bool fired(int command) { return klGetCommandValue(command) > 0; }
bool onGround(KLGOB* doc) { return drelPlayerIsOnGround(doc); }
const drelPlayerNumbers* numbers(void) { return drelPlayerNumbersOf(GOBCLASS_DOC); }
// A move or strafe value of 1 means no input on that axis; startData and playerThink use 1 for
// "not moving".
bool idle(const drelDocData* d) { return d->move == 1 && d->strafe == 1; }
KLGOB* camera(void) { return drelGetCameraGob(); }

void cameraTarget(KLGOB* target) {
  KLGOB* c = camera();
  // A null target clears the camera target to KLGOB_NONE, which is how onStep lets go of the body
  // during a ledge grab.
  if (c && c->camera) c->camera->target = target ? klGobGetHandle(target) : KLGOB_NONE;
}

void stopSpeeds(drelDocData* d) { d->forwardSpeed = d->strafeSpeed = 0; }
// Sets both freedoms together, which most actions take away and give back as a pair.
void setFree(drelDocData* d, int on) { d->freeToAct = d->freeToTurn = on; }

void playSound(KLGOBSOUND* s, float pitch, int random) {
  if (s) klGobGSPlay(s, 0, 1, pitch, random);
}

// Zeroes the block, then sets the fields whose start value is not zero. Handles are set to
// KLGOB_NONE explicitly. scriptedAnim is -1 so that no animation matches it in onAnimLoop.
// idleCount stays 0, so animate starts the ready animation.
void startData(drelDocData* d) {
  memset(d, 0, sizeof *d);
  d->move = d->strafe = 1;
  d->speedFactor = 1.0f;
  setFree(d, 1);
  d->firstThink = 1;
  d->itemsAllowed = 1;
  d->hydeLifeTime = kHydeLife;
  d->scriptedAnim = -1;
  d->leafBlower = d->stream = d->shockEffect = d->ladder = KLGOB_NONE;
  d->held[0] = d->held[1] = KLGOB_NONE;
  klContactInit(&d->ledgeContact);
}

// Frees both inventories before the block itself. It is used for blocks that failed to attach and
// for blocks being replaced.
void freeData(drelDocData* d) {
  drelInventoryFree(&d->hands[0]);
  drelInventoryFree(&d->hands[1]);
  ZT_FREE(d);
}

// -- the body's own steps -------------------------------------------------------

void placeOnLedge(KLGOB* doc, drelDocData* d) {
  // Aims 0.1 past the grabbed contact point along its normal and 2 below the body's height.
  // Example: point (5,0,10), normal (1,0,0), body z 11 give target (5.1,0,9). If anything solid
  // lies between ledgeStart and that target, the body goes back to ledgeStart instead. The contact
  // and the pending flag are cleared so the move happens only once.
  fvector target = d->ledgeContact.normal;
  VectorMul(&target, 0.1f);
  VectorAdd(&target, &d->ledgeContact.point);
  target.z = doc->position.z - 2.0f;
  klContact c;
  KLSCENE* scene = drelGetScene();
  bool solid = scene && klCollisionQuerySolid(scene, 1, &d->ledgeStart, &target, &c, nullptr);
  klGobSetTransform(doc, solid ? &d->ledgeStart : &target, &doc->orientation);
  cameraTarget(doc);
  drelPlayerCameraFollow(50);
  klGobGMUpdateAnims(doc);
  klContactInit(&d->ledgeContact);
  d->ledgePending = 0;
}

void fatalHit(KLGOB* doc, drelDocData* d, int type) {
  // Once a death is running, later lethal hits are ignored, so the death kind and animation are
  // not restarted.
  if (drelDeathGetState()) return;
  // A transformation cut short by death restores the Doctor fully and returns Hyde to stasis.
  if (d->transforming) {
    d->transforming = 0;
    klGobGMSetTransparency(doc, 1);
    klGobGMSetVisible(doc, 1);
    if (KLGOB* hyde = drelGetPlayModePlayerGob(PLAYMODE_HYDE)) klGobEnterStasis(hyde);
  }
  klAnimStop(doc, ANIM_THROW, 1);
  if (d->combination && d->combination->animation != -1) klAnimStop(doc, d->combination->animation, 1);
  drelDocLedgeGrabEnd(doc);
  drelDocKnockdownEnd(doc);
  drelDocShockEnd(doc);
  drelBlinkStop(doc);
  drelDocShowHeld(doc, 0, 0);
  drelDocShowHeld(doc, 1, 0);
  stopSpeeds(d);
  setFree(d, 0);
  d->dead = 1;
  drelGobSetDamageFilter(doc, kLethal);
  drelBlinkStartTimed(doc, 2000.0f, 0);
  drelGobSetResistBlower(doc, 1);
  // The float bit is tested first, so a hit carrying both lava bits counts as the float death (3).
  if (type & DAMAGE_LAVAFLOAT) {
    drelDeathStart(3);
    klAnimPlay(doc, ANIM_ACTION23, 0);
  } else if (type & DAMAGE_LAVAFALL) {
    drelDeathStart(2);
    klAnimPlay(doc, ANIM_ACTION26, 0);
    klAnimPlay(doc, ANIM_ACTION38, KL_ANIM_OVERLAY);
  } else {
    drelDeathStart(1);
    klAnimPlay(doc, ANIM_DIE, 0);
    klAnimSetSpeed(doc, ANIM_DIE, 1.0f);
  }
  drelHideBossHealthBar();
}

// Knockdown and die animations begun in the air were frozen at speed 0 by onCustomKey; landing
// resumes them and drops the falling overlay. A moving body only plays the land sound. An idle,
// free body plays ANIM_LAND, and its loop in onAnimLoop frees the body again. Fall damage is
// applied in every case.
void landing(KLGOB* doc, drelDocData* d) {
  if (klAnimIsPlaying(doc, ANIM_KNOCKDOWN)) {
    klAnimSetSpeed(doc, ANIM_KNOCKDOWN, 1.0f);
    klAnimStop(doc, ANIM_ACTION38, 0);
  } else if (klAnimIsPlaying(doc, ANIM_DIE)) {
    klAnimSetSpeed(doc, ANIM_DIE, 1.0f);
    klAnimStop(doc, ANIM_ACTION38, 0);
  } else if (!idle(d)) {
    playSound(d->landSound, 0.2f, 1);
  } else if (d->freeToAct) {
    stopSpeeds(d);
    d->freeToAct = 0;
    klAnimPlay(doc, ANIM_LAND, 0);
  }
  drelPlayerFallDamage(doc, numbers());
}

void groundFlag(KLGOB* doc, drelDocData* d) {
  if (drelPlayerUpdateGround(doc)) landing(doc, d);
}

// Without a current save point each hand gets one empty-hand slot. Otherwise hit points are read
// from bytes 4-5 and each hand's slots from 4-byte records at 8 + 28*hand + 4*slot; for example
// hand 1, slot 2 is at byte 44. This is the layout drelDocSavePointState writes.
void applySavePoint(KLGOB* doc, drelDocData* d) {
  const drelSavedPoint* point = drelFindCurrentSavedPoint();
  if (!point) {
    drelInventoryAdd(&d->hands[0], DREL_INVENTORY_EMPTY_HAND, 1);
    drelInventoryAdd(&d->hands[1], DREL_INVENTORY_EMPTY_HAND, 1);
    return;
  }
  doc->record->hitPoints = (int16_t)ztReadU16(point->bytes + 4);
  for (int hand = 0; hand < 2; hand++) {
    drelInventoryState* inv = &d->hands[hand];
    for (int i = 0; i < DREL_DOC_HAND_SLOTS; i++) {
      const uint8_t* p = point->bytes + 8 + 28 * hand + 4 * i;
      const int type = ztReadU16(p);
      // Type 0 marks an unused slot. Types with no item class are dropped rather than added.
      if (type == 0 || (type != DREL_INVENTORY_EMPTY_HAND && !drelItemClassOf(type)->type)) continue;
      drelInventoryAdd(inv, type, drelSavedPointCount(p + 2));
      // Bit 14 of the count word is the slot's mark as written by drelDocSavePointState. A marked
      // slot is selected and its hand used at once.
      if (!(ztReadU16(p + 2) >> 14)) continue;
      for (int j = 0; j < inv->slotCount; j++)
        if (inv->slots[j].type == type) {
          drelInventorySelect(inv, j);
          break;
        }
      drelDocUseHand(doc, hand);
      // Using a hand can run scripts that remove the block, so it is fetched again.
      if (!(d = drelDocDataOf(doc))) return;
    }
    // Leaves each hand with its first slot selected.
    drelInventorySelect(inv, 0);
  }
}

// In the air, the row is chosen by the sign of the carried vertical velocity. On the ground and
// idle, a turn larger than 0.75*dt in this frame plays ANIM_TURN at speed turned/dt. The turn pose
// is held for 0.1 after turning stops. Example: dt 0.02 gives limit 0.015, and turned 0.03 plays
// the turn at speed 1.5.
void animate(KLGOB* doc, drelDocData* d, float turned, float dt) {
  const int i = drelPlayerMoveIndex(d->move, d->strafe);
  if (!onGround(doc)) {
    const int row = doc->physics->carriedVelocity.z > 0 ? DREL_KURT_ANIMS_RISING : DREL_KURT_ANIMS_FALLING;
    klAnimPlay(doc, drelKurtMoveAnims[row][i], 0);
    d->idleCount = 0;
  } else if (idle(d)) {
    const float limit = 0.75f * dt;
    if (std::fabs(turned) > limit || d->turnTimer > 0) {
      if (std::fabs(turned) > limit) d->turnTimer = 0.1f;
      else d->turnTimer -= dt;
      klAnimPlay(doc, ANIM_TURN, 0);
      if (dt > 0) klAnimSetSpeed(doc, ANIM_TURN, turned / dt);
      d->idleCount = 0;
    } else if (d->idleCount == 0 || d->scripted) {
      klAnimPlay(doc, ANIM_READY0, 0);
    }
  } else {
    klAnimPlay(doc, drelKurtMoveAnims[DREL_KURT_ANIMS_GROUND][i], 0);
    d->idleCount = 0;
  }
}

// Runs in a fixed order each frame: death update, turning, moving and animating (only when free),
// throwing, the pending ledge placement, the shock timer, the lighter, the ladder, and finally the
// first-frame save-point load.
void movementStep(KLGOB* doc, drelDocData* d) {
  const float dt = ztGetDeltaT();
  drelDeathUpdate();
  const drelPlayerNumbers* n = numbers();
  float turned = 0;
  if (d->freeToTurn) turned = drelPlayerTurn(doc, &d->headingGoal, d->scripted ? n->scriptTurnRate : n->turnRate);
  if (d->freeToAct && doc->physics) {
    drelPlayerMove(doc, n, drelPlayerMoveIndex(d->move, d->strafe), d->speedFactor, &d->forwardSpeed, &d->strafeSpeed);
    animate(doc, d, turned, dt);
  }
  drelDocThrowStep(doc);
  if (d->ledgePending) placeOnLedge(doc, d);
  if (d->shockLeft > 0) {
    // When the time left is no more than this frame's dt the shock ends. A body left at under 1
    // hit point then dies with the electric death, because onDamage sends electric hits to shock
    // instead of fatalHit. Example: 0.05 left with dt 0.1 ends the shock.
    if (d->shockLeft - dt > 0) {
      d->shockLeft -= dt;
    } else {
      drelDocShockEnd(doc);
      if (doc->record->hitPoints < 1) fatalHit(doc, d, DAMAGE_LAVAELECTRIC);
    }
  }
  drelDocLighterStep(doc, dt);
  if (!(d = drelDocDataOf(doc))) return;
  drelDocLadderStep(doc);
  // The save point is applied on the first step only. drelDocSavePointState writes nothing while
  // firstThink is still set.
  if (d->firstThink) {
    d->firstThink = 0;
    applySavePoint(doc, d);
  }
}

void pickUps(KLGOB* doc, drelDocData* d) {
  KLSCENE* scene = drelGetScene();
  if (!scene) return;
  // Walks the scene's model list by index until it gives null.
  for (int i = 0; KLGOB* g = klGobResolveAt(&scene->modelList, i); i++) {
    const drelItemClass* row = drelItemClassOfGob(g);
    // Only items meant for the Doctor are taken here, and only when not yet picked and not marked
    // atOnce.
    if (!row || drelItemIsPicked(g) || row->picker != GOBCLASS_DOC || row->atOnce) continue;
    if (drelGobDistance(doc, g) >= kPickUpReach) continue;
    // The item row's inventory flag chooses the hand: non-zero goes to hands[1], zero to hands[0].
    drelInventoryState* inv = &d->hands[row->inventory ? 1 : 0];
    const int type = drelGetGobType(g);
    if (type == OBJ_TOASTITEM && drelInventoryCountOf(inv, OBJ_TOASTITEM) >= kToastLimit) continue;
    drelInventoryOffer(inv, g);
    if (drelGobHasEvent(doc, DREL_EV_OnPickedUp)) {
      drelScript([&] {
        drelPushGob(doc);
        lua_pushnumber(type);
        drelGobCallEvent(doc, DREL_EV_OnPickedUp);
      });
      // The OnPickedUp script gets the Doctor and the item type, and may remove the block, so it
      // is fetched again.
      if (!(d = drelDocDataOf(doc))) return;
    }
  }
}

KLGOB* hydeObject(void) { return drelGetPlayModePlayerGob(PLAYMODE_HYDE); }

// The two bodies flicker, ever more slowly, as the transformation runs.
void crossFadeToHyde(KLGOB* doc) {
  KLGOB* hyde = hydeObject();
  klAnimState* a = klGobGMFindAnim(doc, ANIM_ACTION18);
  if (!hyde || !a) return;
  klGobSetTransform(hyde, &doc->position, &doc->orientation);
  // t is the transformation animation's time. The two transparencies move in opposite directions,
  // and the parity of k decides which body is shown. Example: t 0.75 gives k = 40*0.5 = 20, which
  // is even, so the Doctor is hidden and Hyde shown.
  const float t = a->time;
  klGobGMSetTransparency(doc, 1 - t);
  klGobGMSetTransparency(hyde, t);
  const int k = ToIntSaturated(40.0f * std::sqrt(1.0f - t));
  klGobGMSetVisible(doc, k % 2);
  klGobGMSetVisible(hyde, !(k % 2));
}

// Called when ANIM_ACTION18 loops during a transformation. It undoes the blinking and fading of
// both bodies, starts Hyde's growth, hands the play mode to Hyde, and turns player control back on
// after drelDocTransformStep turned it off.
void transformationEnds(KLGOB* doc, drelDocData* d) {
  d->freeToAct = 1;
  d->transforming = 0;
  drelBlinkStop(doc);
  klGobGMSetTransparency(doc, 1);
  klGobGMSetVisible(doc, 1);
  if (KLGOB* hyde = hydeObject()) {
    drelBlinkStop(hyde);
    klGobGMSetTransparency(hyde, 1);
    klGobGMSetVisible(hyde, 1);
    drelHydeStartGrowth(hyde);
  }
  d->idleCount = 0;
  drelSwitchPlayMode(PLAYMODE_HYDE);
  drelEnablePlayerControl();
}

void playerThink(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  groundFlag(doc, d);
  // The heading goal starts at the current yaw, so a frame without turn input turns nothing.
  d->headingGoal = QuatYaw(&doc->orientation);
  if (!drelPlayerInputAllowed() || d->dead) {
    d->move = d->strafe = 1;
  } else {
    const float dt = ztGetDeltaT();
    const bool ground = onGround(doc);
    // The three commands held together, on the ground, free and with nothing held, play
    // ANIM_ACTION44. Freedom returns when it loops.
    if (fired(COM_DOCINVENRIGHT) && fired(COM_SHOOT) && fired(COM_BACKWARD) && ground && d->freeToAct &&
        !d->heldType[0] && !d->heldType[1]) {
      stopSpeeds(d);
      d->freeToAct = 0;
      klAnimPlay(doc, ANIM_ACTION44, 0);
    }
    d->move = drelPlayerReadMove();
    const drelPlayerNumbers* n = numbers();
    // Jumping needs the ground, freedom, no boots and level ground.
    if ((fired(COM_JUMP) || fired(COM_JUMP2)) && ground && d->freeToAct && !d->boots && drelPlayerGroundIsLevel(doc))
      drelPlayerJump(doc, n->jumpSpeed);
    d->headingGoal = drelPlayerTurnGoal(doc, n, dt);
    d->strafe = drelPlayerReadStrafe();
    drelDocHandCommands(doc);
    // Hand commands and pickups can run scripts, so the block is fetched again after each.
    if (!(d = drelDocDataOf(doc))) return;
    if (!d->dead) pickUps(doc, d);
    if (!(d = drelDocDataOf(doc))) return;
    drelPlayerLook(dt);
  }
  drelPlayerDistanceFade(doc);
  if (d->transforming) crossFadeToHyde(doc);
  movementStep(doc, d);
  QuatNormalize(&doc->orientation);
}

// The think handler that reads no input: it only tracks the ground and runs the movement step.
void think(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  groundFlag(doc, d);
  movementStep(doc, d);
}

// Handles keys set by animations. Throw and shoot leave a flag for drelDocThrowStep. USER1 asks
// movementStep to place the body on the grabbed ledge. USER2 and USER3 freeze knockdown or die in
// mid-air, and landing resumes them.
void onCustomKey(KLGOB* doc, int, int key) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  switch (key) {
    case CUSTKEY_THROW:
    case CUSTKEY_SHOOT:
      d->throwPending = 1;
      break;
    case CUSTKEY_USER1:
      d->ledgePending = 1;
      break;
    case CUSTKEY_USER2:
    case CUSTKEY_USER3:
      if (!onGround(doc)) {
        klAnimSetSpeed(doc, key == CUSTKEY_USER2 ? ANIM_KNOCKDOWN : ANIM_DIE, 0);
        klAnimPlay(doc, ANIM_ACTION38, KL_ANIM_OVERLAY);
      }
      break;
    default:
      break;
  }
}

void shock(KLGOB* doc, drelDocData* d, int amount) {
  // A hit during a running shock only restarts the blink and flash; the duration is not extended.
  if (d->shockLeft <= 0) {
    // The effect object marks a shock that took the body; without one
    // (no object to be had) the body stays free.
    KLGOB* fx = nullptr;
    if (d->itemsAllowed)
      fx = drelCreateObject("drshock", 0, drelGetScene(), doc, klGobGMGetSltIndexByName(doc, "fxpos"), nullptr,
                            nullptr, nullptr, nullptr);
    if (!fx) {
      d->shockLeft = 0.1f;
    } else {
      drelDocLedgeGrabEnd(doc);
      drelDocKnockdownEnd(doc);
      stopSpeeds(d);
      setFree(d, 0);
      drelFactoryGiveModel(fx, "effect03");
      klAnimPlay(fx, ANIM_ACTION00, KL_ANIM_SWITCH);
      d->shockEffect = klGobGetHandle(fx);
      klAnimPlay(doc, ANIM_ACTION30, 0);
      // The duration grows 0.15 per damage point, capped at 2.5. Example: 10 damage gives 1.5; 20
      // damage is capped at 2.5.
      d->shockLeft = std::fmin((float)amount * 0.15f, 2.5f);
    }
  }
  drelBlinkStartTimed(doc, 3.0f, 1);
  drelPlayerHurtFlash(1);
}

void onDamage(KLGOB* doc, KLGOB*, int amount, int type, int) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  d->idleCount = 0;
  // drelPlayerDamageReaches may change amount through the pointer, or refuse the hit altogether.
  if (!drelPlayerDamageReaches(doc, &amount, type, kLethal)) return;
  const int lethal = type & kLethal;
  const int killed = drelSubtractHitpoints(doc, amount);
  // Electric hits go to shock even when they take the last hit points; the death follows when the
  // shock ends in movementStep.
  if (type & DAMAGE_LAVAELECTRIC) {
    shock(doc, d, amount);
  } else if (killed || lethal) {
    fatalHit(doc, d, type);
  } else if (!(type & DAMAGE_KNOCKDOWN)) {
    playSound(d->damageSound, 0.2f, 1);
    // The flinch overlay plays only when free, grounded and idle, choosing between two animations
    // on a random draw at 0.5. The strong flash needs 25 or more damage.
    if (d->freeToAct && onGround(doc) && idle(d))
      klAnimPlay(doc, ztRand(ZT_HERE) <= 0.5 ? ANIM_DAMAGE1 : ANIM_DAMAGE0, KL_ANIM_OVERLAY);
    drelPlayerHurtFlash(amount >= 25);
  } else {
    // A knockdown starts only when none is playing and items are allowed. Its loop in onAnimLoop
    // gives back freedom and blower resistance.
    if (!klAnimIsPlaying(doc, ANIM_KNOCKDOWN) && d->itemsAllowed) {
      drelDocLedgeGrabEnd(doc);
      drelDocShockEnd(doc);
      stopSpeeds(d);
      setFree(d, 0);
      drelGobSetResistBlower(doc, 1);
      klAnimPlay(doc, ANIM_KNOCKDOWN, 0);
      klAnimSetSpeed(doc, ANIM_KNOCKDOWN, 1.0f);
    }
    drelBlinkStartTimed(doc, 3.0f, 1);
    drelPlayerHurtFlash(1);
  }
}

void onCollision(KLGOB* doc, KLGOB* other, klContact* contact) {
  drelDocData* d = drelDocDataOf(doc);
  // Scripted Doctors skip the player contact handling.
  if (d && !d->scripted) drelPlayerContact(doc, other, contact);
}

void onStep(KLGOB* doc, klContact* contact) {
  drelDocData* d = drelDocDataOf(doc);
  klPhysics* p = doc->physics;
  // A grab needs a free body and a rise above minClimb. Example: with kMinClimb 1.8, a rise of 2.0
  // grabs and 1.5 does not.
  if (!d || !p || !d->freeToAct || p->minClimb <= 0 || p->lastRise <= p->minClimb) return;
  // Without a grab animation, the body is freed and the held items are shown again.
  if (!klAnimExists(doc, ANIM_GRABLEDGE)) {
    setFree(d, 1);
    drelPlayerCameraFollow(2000);
    drelDocShowHeld(doc, 0, 1);
    drelDocShowHeld(doc, 1, 1);
    return;
  }
  klAnimSetStyle(doc, ANIM_GRABLEDGE, 3);
  klAnimPlay(doc, ANIM_GRABLEDGE, KL_ANIM_SWITCH);
  cameraTarget(nullptr);
  klGobGMUpdateAnims(doc);
  setFree(d, 0);
  // The start position and contact are kept for placeOnLedge, which runs on the USER1 key or in
  // drelDocLedgeGrabEnd.
  d->ledgeStart = doc->preMovePosition;
  d->ledgeContact = *contact;
  stopSpeeds(d);
  drelDocShowHeld(doc, 0, 0);
  drelDocShowHeld(doc, 1, 0);
}

bool isCombinationAnim(int id) {
  // The table ends at the first row whose first and second are both zero.
  for (const drelDocCombination* c = drelDocCombinationTable; c->first || c->second; c++)
    if (c->animation == id) return true;
  return false;
}

void onAnimLoop(KLGOB* doc, int id, klAnimState*) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  // The scripted animation from drelDocAIPlayAnim is checked first. It frees the body, and the
  // slot is reset to -1.
  if (id == d->scriptedAnim) {
    setFree(d, 1);
    d->scriptedAnim = -1;
    return;
  }
  if (id == ANIM_READY0 || (id >= ANIM_READY1 && id <= ANIM_READY5) || (id >= ANIM_READY6 && id <= ANIM_READY8)) {
    // Every ready loop counts up. On the fourth, n in 0..7 picks a variation: 0-4 give
    // READY1..READY5 and 5-7 give READY6..READY8, so n 6 gives READY7. idleCount then becomes -1,
    // so when the variation loops the count is 0 and ANIM_READY0 plays again.
    if (++d->idleCount != 4) {
      klAnimPlay(doc, ANIM_READY0, 0);
      return;
    }
    const int n = (int)(8.0 * ztRand(ZT_HERE));
    if (n <= 4) klAnimPlay(doc, ANIM_READY1 + n, 0);
    else if (n <= 7) klAnimPlay(doc, ANIM_READY6 + n - 5, 0);
    d->idleCount = -1;
  } else if (id == ANIM_LAND || id == ANIM_ACTION44) {
    setFree(d, 1);
  } else if (id == ANIM_KNOCKDOWN) {
    setFree(d, 1);
    drelGobSetResistBlower(doc, 0);
  } else if (id == ANIM_DIE || id == ANIM_ACTION23 || id == ANIM_ACTION26) {
    // The three death animations, one per death kind in fatalHit, report their end to the death
    // state.
    drelDeathAnimEnded();
  } else if (id == ANIM_THROW) {
    d->itemsAllowed = 1;
  } else if (id == ANIM_GRABLEDGE) {
    setFree(d, 1);
    drelPlayerCameraFollow(2000);
    drelDocShowHeld(doc, 0, 1);
    drelDocShowHeld(doc, 1, 1);
  } else if (isCombinationAnim(id)) {
    drelDocApplyCombination(doc);
  } else if (id == ANIM_ACTION18 && d->transforming) {
    transformationEnds(doc, d);
  }
}

// Frees only the two inventories.
void onDestroy(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  drelInventoryFree(&d->hands[0]);
  drelInventoryFree(&d->hands[1]);
}

// -- the instant save -------------------------------------------------------------

// The block's words up to the Hyde life time, the held pair, the ledge and
// the ladder, in order; then the sounds, the combination and the hands.
constexpr klSaveField kSaved[] = {
    KL_SAVE_WORD_IN(drelDocData, move, 0, 2),  KL_SAVE_WORD_IN(drelDocData, strafe, 0, 2),
    KL_SAVE_WORD(drelDocData, headingGoal),    KL_SAVE_WORD(drelDocData, forwardSpeed),
    KL_SAVE_WORD(drelDocData, strafeSpeed),    KL_SAVE_WORD(drelDocData, speedFactor),
    KL_SAVE_WORD(drelDocData, freeToAct),      KL_SAVE_WORD(drelDocData, freeToTurn),
    KL_SAVE_COUNTER(drelDocData, idleCount),   KL_SAVE_WORD(drelDocData, firstThink),
    KL_SAVE_WORD(drelDocData, leafBlower),     KL_SAVE_WORD(drelDocData, stream),
    KL_SAVE_WORD(drelDocData, blowerLock),     KL_SAVE_WORD(drelDocData, itemsAllowed),
    KL_SAVE_WORD(drelDocData, shockLeft),      KL_SAVE_WORD(drelDocData, shockEffect),
    KL_SAVE_WORD(drelDocData, dead),           KL_SAVE_WORD(drelDocData, lighterBurn),
    KL_SAVE_WORD(drelDocData, lighterCooldown), KL_SAVE_WORD(drelDocData, lighterOutAfter),
    KL_SAVE_WORD(drelDocData, pendingProjectile), KL_SAVE_WORD(drelDocData, bowl),
    KL_SAVE_WORD(drelDocData, boots),          KL_SAVE_WORD(drelDocData, scripted),
    KL_SAVE_WORD(drelDocData, scriptedAnim),   KL_SAVE_WORD(drelDocData, hydeLifeTime),
    KL_SAVE_WORDS_OF(drelDocData, held, 2),    KL_SAVE_WORDS_OF(drelDocData, heldType, 2),
    KL_SAVE_WORD(drelDocData, transforming),   KL_SAVE_WORD(drelDocData, throwPending),
    KL_SAVE_WORD(drelDocData, ledgePending),   KL_SAVE_VECTOR(drelDocData, ledgeStart),
    KL_SAVE_RECORD_OF(drelDocData, ledgeContact, klContactSaved),
    KL_SAVE_WORD(drelDocData, ladder),         KL_SAVE_WORD(drelDocData, ladderCamera),
    KL_SAVE_SLOT_INDEX(drelDocData, palm[0]), KL_SAVE_SLOT_INDEX(drelDocData, palm[1]), KL_SAVE_END};

// After the kSaved fields, writes three sound indices (-1 for none), the combination pair (0,0 for
// none) and the two inventories. loadState reads them back in the same order.
void saveState(KLGOB* doc, klSaveStream* s) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  klSaveWriteFields(s, d, kSaved);
  for (KLGOBSOUND* snd : {d->damageSound, d->landSound, d->emptySound})
    klSaveWriteU32(s, (uint32_t)(snd ? klGobGSGetIndex(doc, snd) : -1));
  klSaveWriteU32(s, d->combination ? (uint32_t)d->combination->first : 0);
  klSaveWriteU32(s, d->combination ? (uint32_t)d->combination->second : 0);
  drelInventorySave(s, &d->hands[0]);
  drelInventorySave(s, &d->hands[1]);
}

bool heldTypeOk(int type) {
  // Accepts 0, the empty hand, or any type with an item class.
  return type == 0 || type == DREL_INVENTORY_EMPTY_HAND || drelItemClassOf(type)->type != 0;
}

// Reads into a fresh zeroed block, so a failed read leaves the current data untouched. Sound
// indices must lie in -1..255 and a non-zero combination pair must name a known combination. On a
// check pass the block is thrown away even when valid. Only a full, real load replaces the old
// block, which freeData frees; raw classData of another class is freed directly.
void loadState(KLGOB* doc, klSaveStream* s) {
  drelGobRecord* r = drelGobGetRecord(doc);
  if (!r) return;
  auto* d = static_cast<drelDocData*>(ZT_ALLOC(sizeof(drelDocData), "drelDocData"));
  if (!d) {
    klSaveFail(s, KL_SAVE_NO_MEMORY);
    return;
  }
  memset(d, 0, sizeof *d);
  bool ok = drelInventoryInit(&d->hands[0], DREL_DOC_HAND_SLOTS, 0) &&
            drelInventoryInit(&d->hands[1], DREL_DOC_HAND_SLOTS, 0);
  ok = ok && klSaveReadFields(s, d, kSaved);
  int32_t sounds[3] = {-1, -1, -1}, pair[2] = {0, 0};
  for (int32_t& v : sounds) ok = ok && klSaveReadI32In(s, &v, -1, kSoundRange - 1);
  for (int32_t& v : pair) ok = ok && klSaveReadI32(s, &v);
  ok = ok && heldTypeOk(d->heldType[0]) && heldTypeOk(d->heldType[1]);
  // The pair (0,0) means no combination and is not looked up.
  if (ok && (pair[0] || pair[1])) {
    d->combination = drelItemFindCombination(pair[0], pair[1]);
    ok = d->combination != nullptr;
  }
  ok = ok && drelInventoryLoad(s, &d->hands[0]) && drelInventoryLoad(s, &d->hands[1]);
  if (!ok || klSaveIsCheck(s)) {
    if (!ok) klSaveSeek(s, -1);
    freeData(d);
    return;
  }
  KLGOBSOUND** slots[3] = {&d->damageSound, &d->landSound, &d->emptySound};
  for (int i = 0; i < 3; i++) *slots[i] = sounds[i] >= 0 ? klGobGSGetByIndex(doc, sounds[i]) : nullptr;
  if (drelDocData* old = drelDocDataOf(doc)) freeData(old);
  else if (r->classData) ZT_FREE(r->classData);
  r->classData = d;
}

// -- the HUD ----------------------------------------------------------------------

void number(klFont* font, int value, float right, float y, float widthScale, float cell) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  drelDrawHudText(text, right - klFontTextWidth(font, text) * widthScale, y, cell, cell);
}

}  // namespace

drelDocData* drelDocDataOf(KLGOB* gob) {
  // Null for a null object or any other class. This is the check that makes every handler return
  // early once the block is missing.
  if (!gob || drelGobClassId(gob) != GOBCLASS_DOC) return nullptr;
  return static_cast<drelDocData*>(gob->record->classData);
}

void drelDocCreate(KLGOB* gob, KLSCENE* scene, KLGOB*, const char*) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  // An empty model name in the record falls back to "dr".
  drelFactoryGiveModel(gob, r->modelName[0] ? r->modelName : "dr");
  if (klPhysics* p = drelPlayerBody(gob, kHeight, kDiameter, kStep, kMinClimb, kStepProbe)) p->facingLimit = -0.9998f;
  auto* d = static_cast<drelDocData*>(ZT_ALLOC(sizeof(drelDocData), "drelDocData"));
  // If the allocation or either inventory fails, no block is attached and every handler that looks
  // up the block does nothing.
  if (!d) return;
  startData(d);
  if (!drelInventoryInit(&d->hands[0], DREL_DOC_HAND_SLOTS, 0) ||
      !drelInventoryInit(&d->hands[1], DREL_DOC_HAND_SLOTS, 0)) {
    freeData(d);
    return;
  }
  if (r->classData) ZT_FREE(r->classData);
  r->classData = d;
  drelPlayerRecord(gob, GOBCLASS_DOC, 1.2f, kFilter, kHitpoints);
  d->damageSound = klGobAddSound(gob, "dr_damage", 1);
  d->landSound = klGobAddSound(gob, "dr_land", 1);
  d->emptySound = klGobAddSound(gob, "dr_disable", 1);
  // The Doctor's ladder is a separate object kept in stasis with its own class; only its handle is
  // stored.
  if (KLGOB* ladder = drelCreateObject("ladder", 0, scene, nullptr, -1, nullptr, nullptr, nullptr, nullptr)) {
    drelFactoryGiveModel(ladder, "ladder");
    klGobEnterStasis(ladder);
    drelGobSetClass(ladder, GOBCLASS_DOCLADDER);
    d->ladder = klGobGetHandle(ladder);
  }
  for (int hand = 0; hand < 2; hand++) d->palm[hand] = klGobGMGetSltIndexByName(gob, kPalms[hand]);
  gob->flags |= KLGOB_FORCEFIELD;
}

void drelDocLedgeGrabEnd(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  // Acts only while the grab animation plays. If a contact was recorded, the body is placed on the
  // ledge first.
  if (!d || !klAnimIsPlaying(doc, ANIM_GRABLEDGE)) return;
  klAnimStop(doc, ANIM_GRABLEDGE, 1);
  cameraTarget(doc);
  if (d->ledgeContact.gob != KLGOB_NONE) placeOnLedge(doc, d);
  setFree(d, 1);
  drelPlayerCameraFollow(2000);
  drelDocShowHeld(doc, 0, 1);
  drelDocShowHeld(doc, 1, 1);
}

void drelDocKnockdownEnd(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d || !klAnimIsPlaying(doc, ANIM_KNOCKDOWN)) return;
  klAnimStop(doc, ANIM_KNOCKDOWN, 1);
  klAnimStop(doc, ANIM_ACTION38, 1);
  setFree(d, 1);
}

void drelDocShockEnd(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d || d->shockLeft <= 0) return;
  // A shock met while an item was in use never took the body: it is not
  // given back here, or the use would be cut short.
  const bool tookBody = d->shockEffect != KLGOB_NONE;
  if (KLGOB* fx = klGobFromHandle(d->shockEffect)) klGobDelete(fx);
  d->shockEffect = KLGOB_NONE;
  d->shockLeft = 0;
  klAnimStop(doc, ANIM_ACTION30, 1);
  if (tookBody) setFree(d, 1);
}

// Ends any grab, knockdown, shock and lighter, takes control away, and starts ANIM_ACTION18, whose
// loop calls transformationEnds. Hyde gets four times the Doctor's hit points, capped at its
// maximum: 20 gives 80, or 60 if the maximum is 60. The objectMode values of the two bodies are
// swapped.
void drelDocTransformStep(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  KLGOB* hyde = hydeObject();
  // Without a Hyde to hand the play to, the play would end up with no player.
  if (!d || !hyde || d->transforming || drelDeathGetState()) return;
  drelDocLedgeGrabEnd(doc);
  drelDocKnockdownEnd(doc);
  drelDocShockEnd(doc);
  drelDocLighterOff(doc);
  drelDisablePlayerControl();
  stopSpeeds(d);
  d->freeToAct = 0;
  d->transforming = 1;
  drelBlinkStartTimed(doc, 2000.0f, 0);
  drelBlinkStartTimed(hyde, 2000.0f, 0);
  drelHydeSetLifeTime(hyde, d->hydeLifeTime);
  klGobExitStasis(hyde);
  if (drelGobHasRecord(hyde)) {
    const int hp = 4 * doc->record->hitPoints, most = hyde->record->maximumHitPoints;
    hyde->record->hitPoints = (uint16_t)(hp < most ? hp : most);
  }
  klAnimPlay(hyde, ANIM_ACTION05, 0);
  klAnimPlay(doc, ANIM_ACTION18, 0);
  if (KLGOB* c = camera()) {
    drelApplyCameraPreset(c, PLAYMODE_HYDE);
    if (c->camera) c->camera->smoothRate = 5.0f;
  }
  if (KLSCENE* scene = drelGetScene()) klSceneShake(scene, 0.03f, 9.0f, 3.0f, "rumble1");
  if (doc->physics) doc->physics->objectMode = 0;
  if (hyde->physics) hyde->physics->objectMode = 1;
}

// Cut scenes need the player's Doctor block with both freedoms and items allowed, and no death
// running.
int drelDocCutSceneAllowed(void) {
  drelDocData* d = drelDocDataOf(drelGetPlayerGob());
  return d && d->freeToAct && d->freeToTurn && d->itemsAllowed && !drelDeathGetState();
}

// Hit points go to bytes 4-5, low byte first. Each slot writes its type and a count word holding
// the count clamped to -8192..8191 in the low 14 bits, plus the mark in bit 14. Example: a count
// of 10000 is stored as 8191 (0x1fff). Slots past slotCount are written as type 0, which
// applySavePoint skips.
void drelDocSavePointState(KLGOB* doc, drelSavedPoint* point) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d || d->firstThink) return;
  uint8_t* b = point->bytes;
  const int hp = doc->record->hitPoints;
  b[4] = (uint8_t)hp;
  b[5] = (uint8_t)(hp >> 8);
  for (int hand = 0; hand < 2; hand++) {
    const drelInventoryState* inv = &d->hands[hand];
    for (int i = 0; i < DREL_DOC_HAND_SLOTS; i++) {
      uint8_t* p = b + 8 + 28 * hand + 4 * i;
      const drelInventorySlot* slot = i < inv->slotCount ? &inv->slots[i] : nullptr;
      const int type = slot ? slot->type : 0;
      int count = slot ? slot->count : 0;
      if (count > 0x1fff) count = 0x1fff;
      if (count < -0x2000) count = -0x2000;
      const int word = (count & 0x3fff) | (slot && slot->mark ? 1 << 14 : 0);
      p[0] = (uint8_t)type;
      p[1] = (uint8_t)(type >> 8);
      p[2] = (uint8_t)word;
      p[3] = (uint8_t)(word >> 8);
    }
  }
}

void drelDocDrawHud(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  klFont* font = klFontFind("font");
  if (!d || !font) return;
  ztSetColor(1.0f, 0.84f, 0.33f, 1.0f);
  // Hit points are drawn in one colour, then the hand counts in another.
  number(font, doc->record->hitPoints, 0.792f, 0.842f, 0.027f, 0.054f);
  ztSetColor(1.0f, 0.43f, 0.53f, 1.0f);
  const float right[2] = {0.105f, 0.895f};
  for (int hand = 0; hand < 2; hand++) {
    const drelInventoryState* inv = &d->hands[hand];
    if (!drelInventoryIsVisible(inv)) continue;
    // Counts are drawn only for visible hands, stop at the first slot of type 0, and skip the
    // empty hand and counts of 1 or less. Rows rise 0.1162 per slot, so slot 2 is at 0.6226.
    for (int i = 0; i < inv->slotCount && inv->slots[i].type; i++) {
      const drelInventorySlot& slot = inv->slots[i];
      if (slot.type != DREL_INVENTORY_EMPTY_HAND && slot.count > 1)
        number(font, slot.count, right[hand], 0.855f - 0.1162f * (float)i, 0.02f, 0.04f);
    }
  }
}

namespace {

// A point refused for a number that is not finite makes the Doctor's
// placements do nothing at all: no snap of the camera, no stop, no effect.
bool refusedPoint(const char* point) {
  fvector at;
  float yaw;
  return drelReadScriptPoint(&at, &yaw, point) == DREL_POINT_REFUSED;
}

}  // namespace

// Snaps to the point, then creates the effect there. If the point cannot be read back, only the
// snap happens.
void drelDocTeleportToPoint(KLGOB* doc, const char* point) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d || !point || refusedPoint(point)) return;
  drelDocSnapToPoint(doc, point);
  fvector at;
  if (!drelGetScriptPoint(&at, nullptr, point)) return;
  drelCreateObject(nullptr, OBJ_EFFECT04, drelGetScene(), doc, -1, &at, &doc->orientation, nullptr, nullptr);
}

// Moves the body, snaps the camera to its target so it does not glide over, and drops any
// remaining speed.
void drelDocSnapToPoint(KLGOB* doc, const char* point) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d || !point || refusedPoint(point)) return;
  drelGobSyncSetPosition(doc, point);
  if (KLGOB* c = camera()) klGobGCSnapToTarget(c);
  stopSpeeds(d);
}

void drelDocSetGuiGobs(KLGOB* doc, KLGOB* leftHud, KLGOB* rightHud, KLGOB* leftSelector, KLGOB* rightSelector) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  // Null objects become KLGOB_NONE.
  auto handle = [](KLGOB* g) { return g ? klGobGetHandle(g) : KLGOB_NONE; };
  drelInventorySetHud(&d->hands[0], handle(leftHud), handle(leftSelector));
  drelInventorySetHud(&d->hands[1], handle(rightHud), handle(rightSelector));
}

void drelDocSetBowl(KLGOB* doc, int on) {
  if (drelDocData* d = drelDocDataOf(doc)) d->bowl = on;
}

// Boots slow movement to kBootsFactor, switch between the dr_walk and dr_mwalk step sounds, and
// slow the run animations to kBootsRun. playerThink also forbids jumping while they are on.
void drelDocSetBoots(KLGOB* doc, int on) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  d->boots = on;
  d->speedFactor = on ? kBootsFactor : 1.0f;
  drelGobReplaceSound(doc, on ? "dr_walkl" : "dr_mwalkl", on ? "dr_mwalkl" : "dr_walkl");
  drelGobReplaceSound(doc, on ? "dr_walkr" : "dr_mwalkr", on ? "dr_mwalkr" : "dr_walkr");
  for (int anim : kRuns) klAnimSetSpeed(doc, anim, on ? kBootsRun : 1.0f);
}

void drelDocSetHydeLifeTime(KLGOB* doc, float seconds) {
  // The time is handed to Hyde at the next transformation.
  if (drelDocData* d = drelDocDataOf(doc)) d->hydeLifeTime = seconds;
}

// Scripted mode makes movementStep use the script turn rate, makes onCollision skip contacts, and
// makes animate restart the ready pose every idle frame.
void drelDocInitAI(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  d->scripted = 1;
  d->speedFactor = numbers()->scriptSpeedFactor;
  drelPlayerInitAI(doc);
}

// The body stays bound until this animation loops; onAnimLoop then frees it.
void drelDocAIPlayAnim(KLGOB* doc, int animation) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  d->freeToAct = 0;
  d->scriptedAnim = animation;
  klAnimPlay(doc, animation, 0);
}

void drelDocAISetPosition(KLGOB* doc, const char* point) {
  // Scripted Doctors pass 0 as the last argument, others 1.
  if (drelDocData* d = drelDocDataOf(doc)) drelPlayerSetPosition(doc, point, &d->headingGoal, !d->scripted);
}

// Wires the class handlers, the factory row, the HUD, and the play-mode callbacks (cut-scene check
// and save-point writer), then registers the hands.
void drelDocKindRegister(void) {
  const drelGobClass ops = {.playerThink = playerThink, .think = think, .onCustomKey = onCustomKey,
                            .onDamage = onDamage, .onCollision = onCollision, .onDestroy = onDestroy,
                            .onStep = onStep, .onAnimLoop = onAnimLoop, .saveState = saveState,
                            .loadState = loadState};
  drelKindsClass(GOBCLASS_DOC, ops);
  drelKindsSetupRow(DREL_FACTORY_ROW_102, drelDocCreate);
  drelKindsHud(GOBCLASS_DOC, drelDocDrawHud);
  drelKindsPlayMode(PLAYMODE_DOC, drelDocCutSceneAllowed, drelDocSavePointState);
  drelDocHandsKindRegister();
}
