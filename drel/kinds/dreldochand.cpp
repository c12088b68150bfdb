/*
 * Runs the Doctor's two hands: choosing and holding inventory items, combining held items into
 * results, the leaf blower, the lighter, thrown projectiles and the ladder climb. Player commands
 * reach drelDocHandCommands, which steps both inventories together and calls drelDocUseHand or
 * drelDocCombine. A combination is recorded in drelDocData::combination and finished by
 * drelDocApplyCombination, at once when it has no animation and otherwise later. Held objects are
 * kept as handles in held[] with their types in heldType[], and functions fetch the class data
 * again after script or damage calls because those can remove the Doctor. Three object classes
 * registered at the end finish a ladder climb, remove spent item effects and end a used-up blower
 * when their animations loop.
 */
#include "drel/kinds/dreldochand.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "drel/dreldamage.h"
#include "drel/dreldialog.h"
#include "drel/kinds/drelblower.h"
#include "drel/kinds/drelbullet.h"
#include "drel/drelfactory.h"
#include "drel/kinds/drelitem.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/drelroom.h"
#include "drel/drelscript.h"
#include "kelm/klanim.h"
#include "kelm/klbump.h"
#include "kelm/klcamera.h"
#include "kelm/klcommand.h"
#include "kelm/klgobgm.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klscene.h"
#include "kelm/klvec.h"
#include "zent/zttime.h"

namespace {

// Burn and cooldown are seconds, reduced by dt in drelDocLighterStep; kLadderReach is the distance
// for finding a ladder spot, and kLadderStep is how far along the ladder's Y direction the Doctor
// is put after a climb.
constexpr float kLighterBurn = 8.0f, kLighterCooldown = 2.0f, kLadderReach = 1.0f, kLadderStep = 10.0f;
// kMinClimb and kStepProbe are the physics values restored when the blower is put away, since
// taking it out sets both to -1; kHearRadius is the broadcast radius of noisy combinations.
constexpr float kHearRadius = 50.0f, kMinClimb = 1.8f, kStepProbe = 2.5f;
// A pop combination adds kPopHeal hit points and clamps the result to kPopCap: 5 becomes 55, and
// 30 becomes min(80, 60) = 60.
constexpr int kPopHeal = 50, kPopCap = 60;
// Overlay pose of the body while a hand holds something, indexed by hand (0 left, 1 right).
const int kPose[2] = {ANIM_ACTION01, ANIM_ACTION02};

bool validHand(int hand) { return hand == 0 || hand == 1; }
bool fired(int command) { return klGetCommandValue(command) > 0; }

// The item class of a type; null for the empty hand and types without one.
const drelItemClass* classOf(int type) {
  // Type 0 and the empty-hand marker have no class row; a row whose own type is 0 also counts as
  // no class.
  if (type == 0 || type == DREL_INVENTORY_EMPTY_HAND) return nullptr;
  const drelItemClass* row = drelItemClassOf(type);
  return row->type ? row : nullptr;
}

// Items whose class has a nonzero inventory field live in the right hand, all others in the left.
drelInventoryState* handOf(drelDocData* d, const drelItemClass* row) { return &d->hands[row->inventory ? 1 : 0]; }

// Returns the first slot holding the type, or -1 if none does.
int slotOf(const drelInventoryState* inv, int type) {
  for (int i = 0; i < inv->slotCount; i++)
    if (inv->slots[i].type == type) return i;
  return -1;
}

bool bothCurrentEmpty(const drelDocData* d) {
  return drelInventoryTypeAt(&d->hands[0], d->hands[0].current) == 0 &&
         drelInventoryTypeAt(&d->hands[1], d->hands[1].current) == 0;
}

// Line -1 means no line; a line is shown only when no dialog is running, otherwise it is dropped.
void showLine(int line) {
  if (line != -1 && drelDialogIsDone()) drelDialogPanel(line, 2, 0, 2);
}

// Calls the gob's OnItemUsed script event with the two held types, 0 for a hand not taking part;
// gobs without a record or that event are skipped.
void callItemUsed(KLGOB* gob, int left, int right) {
  if (!gob || !drelGobHasRecord(gob) || !drelGobHasEvent(gob, DREL_EV_OnItemUsed)) return;
  drelScript([&] {
    drelPushGob(gob);
    lua_pushnumber(left);
    lua_pushnumber(right);
    drelGobCallEvent(gob, DREL_EV_OnItemUsed);
  });
}

// The pipes left when the blower is used up; a class with a negative count gets an unlimited (-1)
// stack.
void addPipes(drelDocData* d) {
  const drelItemClass* row = classOf(OBJ_PIPES);
  if (row) drelInventoryAdd(handOf(d, row), OBJ_PIPES, row->count < 0 ? -1 : 1);
}

// The camera search of the ladder climb: an object with a camera is found
// (2) and its camera listens; any other is what its last child is, and
// searching (1) without children. Every child is searched, so every camera
// under an object without one listens.
int searchCamera(KLGOB* gob, bool self) {
  if (self && gob->camera) {
    gob->camera->listener = 1;
    return DREL_DOC_LADDER_FOUND;
  }
  int state = DREL_DOC_LADDER_SEARCHING;
  for (int i = 0; KLGOB* child = klGobGetChild(gob, i); i++) state = searchCamera(child, true);
  return state;
}

void startClimb(KLGOB* doc, drelDocData* d, KLGOB* spot) {
  KLGOB* ladder = klGobFromHandle(d->ladder);
  if (!ladder) return;
  klGobExitStasis(ladder);
  // The search starts at the ladder itself; if it ends as searching, drelDocLadderStep repeats it
  // over the children on later steps.
  d->ladderCamera = searchCamera(ladder, true);
  // Attaches the Doctor under the ladder at its DUMMYDOC slot, and only then moves the ladder onto
  // the spot, so he follows it.
  klGobAttach(drelGetScene(), ladder, doc, klGobGMGetSltIndexByName(ladder, "DUMMYDOC"));
  klGobSetTransform(ladder, &spot->position, &spot->orientation);
  // Picks one of three climb animations: r below 0.25 gives ACTION00, below 0.75 ACTION01, else
  // ACTION02, so 25, 50 and 25 percent; ladderAnimLoop ends the climb when any of them loops.
  double r = ztRand(ZT_HERE);
  klAnimPlay(ladder, r < 0.25 ? ANIM_ACTION00 : r < 0.75 ? ANIM_ACTION01 : ANIM_ACTION02, KL_ANIM_SWITCH);
  klAnimPlay(doc, ANIM_ACTION25, KL_ANIM_SWITCH);
  // Blocks items, acting, turning and movement, hides both held objects and takes control and
  // camera from the player; ladderAnimLoop undoes each of these.
  d->itemsAllowed = d->freeToAct = d->freeToTurn = 0;
  d->forwardSpeed = d->strafeSpeed = 0;
  drelDocShowHeld(doc, 0, 0);
  drelDocShowHeld(doc, 1, 0);
  drelDisablePlayerControl();
  drelDisableDefaultCamera();
  drelBlinkStartTimed(doc, 2000.0f, 0);
}

KLGOB* nearLadderSpot(KLGOB* doc) {
  KLSCENE* scene = drelGetScene();
  if (!scene) return nullptr;
  // Returns the first ladder spot in the scene's model list that is closer than kLadderReach, not
  // the nearest one.
  for (int i = 0; KLGOB* g = klGobResolveAt(&scene->modelList, i); i++)
    if (drelGetGobType(g) == OBJ_LADDERSPOT && drelGobDistance(doc, g) < kLadderReach) return g;
  return nullptr;
}

// A held object whose item is used up: it plays its use animation and then
// goes (class GOBCLASS_DOCITEMFX), or goes at once.
void spend(KLGOB* obj, int animation, bool usedUp) {
  if (!obj) return;
  // Without that animation nothing plays; a used-up object is then deleted at once, and one still
  // in stock stays.
  if (animation != -1 && klAnimExists(obj, animation)) {
    klAnimPlay(obj, animation, KL_ANIM_OVERLAY);
    // The item-effect class deletes the object when the animation loops, through itemFxAnimLoop.
    if (usedUp) drelGobSetClass(obj, GOBCLASS_DOCITEMFX);
  } else if (usedUp) {
    klGobDelete(obj);
  }
}

void ladderAnimLoop(KLGOB*, int animation, klAnimState*) {
  // Only the three climb animations end a climb; the Doctor is looked up as the player gob, not
  // taken from the gob passed in.
  if (animation != ANIM_ACTION00 && animation != ANIM_ACTION01 && animation != ANIM_ACTION02) return;
  KLGOB* doc = drelGetPlayerGob();
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  KLGOB* ladder = klGobFromHandle(d->ladder);
  if (!ladder) return;
  // The search is ended and the Doctor detached before he is placed, so the new transform applies
  // to him on his own.
  d->ladderCamera = DREL_DOC_LADDER_NONE;
  klGobEnterStasis(ladder);
  klGobAttach(drelGetScene(), nullptr, doc, -1);
  klAnimPlay(doc, ANIM_READY0, KL_ANIM_SWITCH);
  // Puts him kLadderStep units along the ladder's Y axis from the ladder's position, facing his
  // heading goal.
  fvector ahead, at = ladder->position;
  QuatYDir(&ahead, &ladder->orientation);
  VectorMul(&ahead, kLadderStep);
  VectorAdd(&at, &ahead);
  quaternion q;
  QuatFromEuler(&q, d->headingGoal, 0, 0);
  klGobSetTransform(doc, &at, &q);
  if (KLGOB* camera = drelGetCameraGob()) klGobGCSnapToTarget(camera);
  // Gives back items, acting, turning, held objects, control and camera, each of which startClimb
  // took away.
  d->itemsAllowed = d->freeToAct = d->freeToTurn = 1;
  drelDocShowHeld(doc, 0, 1);
  drelDocShowHeld(doc, 1, 1);
  drelEnablePlayerControl();
  drelEnableDefaultCamera();
  drelBlinkStop(doc);
}

void itemFxAnimLoop(KLGOB* gob, int animation, klAnimState*) {
  // Any of these animations looping removes the spent item effect.
  if (animation == ANIM_USE || animation == ANIM_READY2 || (animation >= ANIM_ACTION00 && animation <= 162))
    klGobDelete(gob);
}

void blowerAnimLoop(KLGOB* gob, int animation, klAnimState*) {
  if (animation != ANIM_DIE) return;
  KLGOB* doc = drelGetPlayerGob();
  drelDocData* d = drelDocDataOf(doc);
  // Acts only on the blower the player currently has out; the lock is cleared first so
  // drelDocPutAwayBlower does not refuse, then the pipes are given.
  if (!d || d->leafBlower != klGobGetHandle(gob)) return;
  d->blowerLock = 0;
  drelDocPutAwayBlower(doc);
  addPipes(d);
}

void takeOutBlower(KLGOB* doc, drelDocData* d) {
  // Holds slot 0 in both hands with deletion, replacing what the hands held before the blower is
  // created.
  drelDocHold(doc, 0, 0, 1);
  drelDocHold(doc, 1, 0, 1);
  KLSCENE* scene = drelGetScene();
  // The blower hangs at the DR_TORSO slot, and the Doctor plays ACTION03 as overlay until
  // drelDocPutAwayBlower stops it.
  KLGOB* blower = drelCreateObject("docleafblower", 0, scene, doc, klGobGMGetSltIndexByName(doc, "DR_TORSO"), nullptr,
                                   nullptr, nullptr, nullptr);
  if (!blower) return;
  drelFactoryGiveModel(blower, "leafer");
  drelGobSetClass(blower, GOBCLASS_DOCBLOWER);
  klAnimPlay(blower, ANIM_HELD, 0);
  klAnimPlay(doc, ANIM_ACTION03, KL_ANIM_OVERLAY);
  // Creation parameters of the blower stream, packed as floats by drelParamFromFloat.
  const uint32_t params[4] = {drelParamFromFloat(25), drelParamFromFloat(20), drelParamFromFloat(35),
                              drelParamFromFloat(3)};
  KLGOB* stream = drelCreateObject("blower", OBJ_BLOWERCYLINDER, scene, blower,
                                   klGobGMGetSltIndexByName(blower, "blower"), nullptr, nullptr, nullptr, params);
  d->leafBlower = klGobGetHandle(blower);
  // A missing stream is stored as KLGOB_NONE, and the command handler then never blows.
  d->stream = stream ? klGobGetHandle(stream) : KLGOB_NONE;
  drelInventorySetVisible(&d->hands[0], 0);
  drelInventorySetVisible(&d->hands[1], 0);
  if (doc->physics) doc->physics->minClimb = doc->physics->stepProbe = -1;
}

}  // namespace

void drelDocShowHeld(KLGOB* doc, int hand, int on) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d || !validHand(hand)) return;
  KLGOB* obj = klGobFromHandle(d->held[hand]);
  // Showing needs a held object, while hiding always stops the pose; a hidden object goes into
  // stasis rather than being deleted, so showing it again restores it.
  if (on) {
    if (!obj) return;
    klAnimPlay(doc, kPose[hand], KL_ANIM_OVERLAY);
    klGobExitStasis(obj);
  } else {
    klAnimStop(doc, kPose[hand], 1);
    if (obj) klGobEnterStasis(obj);
  }
}

void drelDocHold(KLGOB* doc, int hand, int slot, int del) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d || !validHand(hand)) return;
  drelInventoryState* inv = &d->hands[hand];
  // Only an unmarked slot inside the hand is taken, so choosing the slot already held does
  // nothing.
  if (slot < 0 || slot >= inv->slotCount || drelInventoryIsMarked(inv, slot)) return;
  const int type = drelInventoryTypeAt(inv, slot);
  // An empty slot marks slot 0 instead: choosing empty slot 4 sets the flag on slot 0 and clears
  // it on every other slot that holds an item.
  const int marked = type == 0 ? 0 : slot;
  for (int j = 0; j < inv->slotCount; j++)
    if (j != marked && inv->slots[j].type) drelInventoryClearFlag(inv, j);
  KLGOB* old = klGobFromHandle(d->held[hand]);
  // With del 0 the previous object is not deleted; the combination code passes 0 when it removes a
  // used item.
  if (del && old) klGobDelete(old);
  drelInventorySetFlag(inv, marked);
  const drelItemClass* row = classOf(type);
  if (row) {
    char name[16];
    snprintf(name, sizeof name, "docitem%d", hand);
    // Named docitem0 or docitem1 after the hand and attached at that hand's palm slot.
    KLGOB* obj = drelCreateObject(name, 0, drelGetScene(), doc, d->palm[hand], nullptr, nullptr, nullptr, nullptr);
    if (obj) {
      drelFactoryGiveModel(obj, row->model);
      klAnimPlay(obj, ANIM_HELD, KL_ANIM_SWITCH);
    }
    d->held[hand] = obj ? klGobGetHandle(obj) : KLGOB_NONE;
    d->heldType[hand] = type;
    klAnimPlay(doc, kPose[hand], KL_ANIM_OVERLAY);
  } else {
    // An empty hand plays the empty sound; only with del are the handle and type cleared, so with
    // del 0 the old object stays recorded.
    if (d->emptySound) klGobGSPlay(d->emptySound, 0, 1, 0, 0);
    if (del) {
      d->held[hand] = KLGOB_NONE;
      d->heldType[hand] = 0;
    }
    klAnimStop(doc, kPose[hand], 0);
  }
}

void drelDocUseHand(KLGOB* doc, int hand) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d || !validHand(hand)) return;
  d->idleCount = 0;
  drelInventoryState* inv = &d->hands[hand];
  // Using a hand whose current slot is already held uses that item alone: mode 2 for the right
  // hand, 1 for the left.
  if (drelInventoryIsMarked(inv, inv->current)) {
    drelDocCombine(doc, hand == 1 ? 2 : 1);
    return;
  }
  const int type = drelInventoryTypeAt(inv, inv->current);
  // A new choice in the right hand first puts out a burning lighter.
  if (hand == 1) drelDocLighterOff(doc);
  if (type == OBJ_LEAFBLOWER) {
    if (d->leafBlower == KLGOB_NONE) takeOutBlower(doc, d);
  } else if (type < OBJ_DIMDES || type > OBJ_POSDOO) {
    drelDocHold(doc, hand, inv->current, 1);
  }
  if (drelGobHasEvent(doc, DREL_EV_OnItemEquiped)) {
    drelScript([&] {
      drelPushGob(doc);
      lua_pushnumber(type);
      drelGobCallEvent(doc, DREL_EV_OnItemEquiped);
    });
  }
}

void drelDocPutAwayBlower(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  KLGOB* blower = klGobFromHandle(d->leafBlower);
  KLGOB* stream = klGobFromHandle(d->stream);
  if (blower && stream && !d->blowerLock) {
    klAnimPlay(blower, ANIM_HELD, 0);
    drelBlowerDisable(stream);
  }
  // While blowerLock is set the die animation is playing and the blower stays; blowerAnimLoop
  // clears the lock and calls this again.
  if (d->leafBlower == KLGOB_NONE || d->blowerLock || !blower) return;
  klGobRemoveChild(doc, blower);
  klGobDelete(blower);
  klAnimStop(doc, ANIM_ACTION03, 0);
  d->leafBlower = d->stream = KLGOB_NONE;
  drelInventorySetVisible(&d->hands[0], 1);
  drelInventorySetVisible(&d->hands[1], 1);
  if (doc->physics) {
    doc->physics->minClimb = kMinClimb;
    doc->physics->stepProbe = kStepProbe;
  }
}

void drelDocHandCommands(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  drelInventoryState* left = &d->hands[0];
  drelInventoryState* right = &d->hands[1];
  if (d->leafBlower == KLGOB_NONE) {
    const int steps[2][2] = {{COM_DOCINVUP, 1}, {COM_DOCINVDOWN, 6}};
    for (const auto& s : steps) {
      if (!fired(s[0]) || !left->slotCount) continue;
      // Steps 1 and 6 move up and down modulo the left hand's slot count: with 7 slots and current
      // 2, up gives 3 and down gives (2 + 6) % 7 = 1.
      int n = (left->current + s[1]) % left->slotCount;
      // Both hands move together, and only onto a slot that holds something in either hand, or
      // freely when both current slots are empty.
      if (drelInventoryTypeAt(left, n) || drelInventoryTypeAt(right, n) || bothCurrentEmpty(d)) {
        for (drelInventoryState* inv : {left, right}) {
          if (s[1] == 1) drelInventoryNext(inv);
          else drelInventoryPrevious(inv);
        }
      }
    }
    // Right is handled before left, and the combine command asks for both hands (mode 3).
    if (d->freeToAct && d->itemsAllowed) {
      if (fired(COM_DOCINVENRIGHT)) drelDocUseHand(doc, 1);
      if (fired(COM_DOCINVENLEFT)) drelDocUseHand(doc, 0);
      if (fired(COM_INVCOMBINE)) drelDocCombine(doc, 3);
    }
    return;
  }
  // With the blower out, any inventory command puts it away; the shoot commands run the stream
  // only while held.
  if (fired(COM_DOCINVENRIGHT) || fired(COM_DOCINVENLEFT) || fired(COM_DOCINVUP) || fired(COM_DOCINVDOWN))
    drelDocPutAwayBlower(doc);
  KLGOB* blower = klGobFromHandle(d->leafBlower);
  KLGOB* stream = klGobFromHandle(d->stream);
  // A dying, locked blower ignores shooting.
  if (!blower || !stream || d->blowerLock) return;
  if (fired(COM_SHOOT) || fired(COM_SHOOT2)) {
    klAnimPlay(blower, ANIM_ACTION00, 0);
    drelBlowerEnable(stream);
  } else {
    klAnimPlay(blower, ANIM_HELD, 0);
    drelBlowerDisable(stream);
  }
}

void drelDocRemoveByType(KLGOB* doc, int type, int count, int delHeld) {
  drelDocData* d = drelDocDataOf(doc);
  const drelItemClass* row = classOf(type);
  if (!d || !row) return;
  drelInventoryState* inv = handOf(d, row);
  // The hand is chosen from the item's class, the same way drelDocGiveItem adds it.
  const int hand = inv == &d->hands[1] ? 1 : 0;
  int slot = slotOf(inv, type);
  if (slot < 0) return;
  drelInventoryRemoveAt(inv, slot, count);
  // The slot still has the type while stock remains; only an emptied stack goes on to drop the
  // item from the hand.
  if (drelInventoryTypeAt(inv, slot) == type) return;
  if (type == OBJ_LEAFBLOWER) {
    KLGOB* blower = klGobFromHandle(d->leafBlower);
    // Without a die animation the blower goes at once and leaves pipes; otherwise the lock keeps
    // it until blowerAnimLoop does the same.
    if (!blower || !klAnimExists(blower, ANIM_DIE)) {
      d->blowerLock = 0;
      drelDocPutAwayBlower(doc);
      addPipes(d);
    } else {
      klAnimPlay(blower, ANIM_DIE, KL_ANIM_OVERLAY);
      d->blowerLock = 1;
    }
  }
  // The hand falls back to slot 0, and delHeld decides whether the old object is deleted.
  drelDocHold(doc, hand, 0, delHeld);
  // When both current slots are empty, both inventories step back one.
  if (bothCurrentEmpty(d)) {
    drelInventoryPrevious(&d->hands[0]);
    drelInventoryPrevious(&d->hands[1]);
  }
}

void drelDocCombine(KLGOB* doc, int mode) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d || !d->itemsAllowed) return;
  d->idleCount = 0;
  // Mode bit 1 takes the left held type and bit 2 the right; mode 3 goes on only when both hands
  // hold something.
  const int left = (mode & 1) ? d->heldType[0] : 0;
  const int right = (mode & 2) ? d->heldType[1] : 0;
  if ((!left && !right) || (mode == 3 && (!left || !right))) return;
  callItemUsed(drelGetCurrentRoomGob(), left, right);
  callItemUsed(doc, left, right);
  if (!drelDocDataOf(doc)) return;   // a script may have deleted him
  if (left == OBJ_BOOZE && right == 0) {
    showLine(586);
    return;
  }
  const drelDocCombination* row = drelItemFindCombination(left, right);
  if (!row) {
    if (left && right && drelDialogIsDone()) {
      // A pair with no combination shows one of four lines, each with chance 0.25.
      double r = ztRand(ZT_HERE);
      drelDialogPanel(r < 0.25 ? 390 : r < 0.5 ? 391 : r < 0.75 ? 392 : 393, 2, 0, 2);
    }
    return;
  }
  // A kind 2 combination is refused while bowl is set.
  if (row->kind == 2 && d->bowl) return;
  // The required item must be in either hand's inventory, not necessarily held.
  if (row->required && !drelInventoryCountOf(&d->hands[0], row->required) &&
      !drelInventoryCountOf(&d->hands[1], row->required)) {
    showLine(row->missingMessage);
    return;
  }
  d->combination = row;
  // Molotov on lighter lights an unlit lighter even during its cooldown, and lighterOutAfter puts
  // it out once the combination applies.
  if (left == OBJ_MOLOTOVITEM && right == OBJ_LIGHTER && d->lighterBurn <= 0) {
    d->lighterCooldown = 0;
    d->lighterOutAfter = 1;
    drelDocLighterOn(doc);
  }
  if (row->kind == 2 && right == OBJ_POP)
    doc->record->hitPoints = (int16_t)std::min(doc->record->hitPoints + kPopHeal, kPopCap);
  // Flags 1 and 2 use up one of the left or right held type without deleting the object, so it can
  // still play its use animation.
  if (row->flags & 1) drelDocRemoveByType(doc, d->heldType[0], 1, 0);
  if (row->flags & 2) drelDocRemoveByType(doc, d->heldType[1], 1, 0);
  // Flags 4 (left) and 8 (right) hide that hand's object and pose until drelDocApplyCombination
  // shows them again.
  for (int hand = 0; hand < 2; hand++) {
    if (!(row->flags & (4 << hand))) continue;
    klAnimStop(doc, kPose[hand], 1);
    if (KLGOB* obj = klGobFromHandle(d->held[hand])) klGobEnterStasis(obj);
  }
  // Items stay blocked until drelDocApplyCombination sets itemsAllowed again; a combination with
  // an animation plays it at priority 20 and needs that call afterwards.
  d->itemsAllowed = 0;
  if (row->animation == -1) {
    drelDocApplyCombination(doc);
  } else {
    klAnimPlay(doc, row->animation, KL_ANIM_OVERLAY);
    klAnimSetPriority(doc, row->animation, 20);
  }
  if (bothCurrentEmpty(d)) {
    drelInventoryPrevious(&d->hands[0]);
    drelInventoryPrevious(&d->hands[1]);
  }
}

void drelDocApplyCombination(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d || !d->combination) return;
  const drelDocCombination* row = d->combination;
  d->itemsAllowed = 1;
  showLine(row->message);
  for (int hand = 0; hand < 2; hand++)
    if (row->flags & (4 << hand)) drelDocShowHeld(doc, hand, 1);
  KLGOB* obj[2] = {klGobFromHandle(d->held[0]), klGobFromHandle(d->held[1])};
  bool usedUp[2] = {false, false};
  for (int hand = 0; hand < 2; hand++) {
    // A hand counts as used up only when its flag removed an item and none of that type remains;
    // its handle is cleared here and the object is handed to spend.
    if (!(row->flags & (1 << hand)) || slotOf(&d->hands[hand], d->heldType[hand]) >= 0) continue;
    usedUp[hand] = true;
    d->held[hand] = KLGOB_NONE;
    d->heldType[hand] = 0;
  }
  // A first of 0 spends the right object and a second of 0 the left; with both set, the left plays
  // secondAnimation and a used-up right object is deleted at once.
  if (row->first == 0) {
    spend(obj[1], ANIM_USE, usedUp[1]);
  } else if (row->second == 0) {
    spend(obj[0], ANIM_USE, usedUp[0]);
  } else {
    spend(obj[0], row->secondAnimation, usedUp[0]);
    if (usedUp[1] && obj[1]) klGobDelete(obj[1]);
  }
  if (d->lighterOutAfter) {
    d->lighterOutAfter = 0;
    drelDocLighterOff(doc);
  }
  KLSCENE* scene = drelGetScene();
  switch (row->kind) {
    case 0:
      // Kind 0 creates the result at his position and offers it to the inventory of its class.
      if (KLGOB* made = drelCreateObject(nullptr, row->result, scene, nullptr, -1, &doc->position, nullptr, nullptr,
                                         nullptr)) {
        if (const drelItemClass* c = drelItemClassOfGob(made)) drelInventoryOffer(handOf(d, c), made);
      }
      break;
    case 1:
      // Kind 1 queues the result with throwPending set, so drelDocThrowStep throws it on its next
      // call.
      d->pendingProjectile = row->result;
      d->throwPending = 1;
      drelGobBroadcastHear(doc, "", kHearRadius);
      break;
    case 2:
      if (row->second == OBJ_PLUTONIUM) drelDocTransformStep(doc);
      break;
    case 3:
      // Kind 3 plays the throw and queues the result with throwPending 0, so drelDocThrowStep
      // waits until the flag is set; items stay blocked.
      klAnimPlay(doc, ANIM_THROW, KL_ANIM_OVERLAY);
      d->pendingProjectile = row->result;
      d->throwPending = 0;
      d->itemsAllowed = 0;
      break;
    case 4:
      if (KLGOB* spot = nearLadderSpot(doc)) startClimb(doc, d, spot);
      break;
    case 5:
      // Kind 5 toggles the lighter; during the cooldown it cannot be lit.
      if (d->lighterBurn > 0) drelDocLighterOff(doc);
      else if (d->lighterCooldown <= 0) drelDocLighterOn(doc);
      break;
    case 6:
      drelCreateObject(nullptr, row->result, scene, nullptr, -1, &doc->position, &doc->orientation, nullptr, nullptr);
      // Kind 6 deals 10 damage with knockdown to the Doctor himself and within radius 100 of him.
      drelDealDamage(doc, doc, 10, DAMAGE_BADGUY | DAMAGE_KNOCKDOWN, -1);
      drelDealDamageArea(doc, 10, 100, 0, DAMAGE_GOODGUY | DAMAGE_KNOCKDOWN);
      drelGobBroadcastHear(doc, "", kHearRadius);
      break;
    default:
      break;
  }
  // Damage or scripts may have removed him, so the combination is cleared only if his data still
  // exists.
  if ((d = drelDocDataOf(doc))) d->combination = nullptr;
}

void drelDocThrowStep(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  // The flag and type are cleared before spawning, so each request throws once even if creation
  // fails.
  if (!d || !d->throwPending || !d->pendingProjectile) return;
  const int type = d->pendingProjectile;
  d->throwPending = 0;
  d->pendingProjectile = 0;
  fvector at;
  quaternion q;
  klGobGMGetSlotWorld(doc, d->palm[0], &at, &q);
  KLSCENE* scene = drelGetScene();
  KLGOB* shot = drelCreateObject(nullptr, type, scene, nullptr, -1, &at, &q, nullptr, nullptr);
  if (!shot) return;
  fvector centre = doc->position;
  // If solid geometry lies between the body's centre, half the cylinder height up, and the palm,
  // the shot starts from the centre instead.
  centre.z += (doc->physics && doc->physics->cylHeight > 0 ? doc->physics->cylHeight : 0) * 0.5f;
  klContact c;
  if (scene && klCollisionQuerySolid(scene, 1, &centre, &shot->position, &c, nullptr))
    klGobSetTransform(shot, &centre, &shot->orientation);
  klGobGMSetTransparency(shot, 1);
  quaternion aim;
  drelAimOrientation(doc, &aim);
  drelShootBullet(shot, doc, nullptr, &aim);
  KLGOB* bottle = klGobFromHandle(d->held[0]);
  // A thrown molotov ends the held bottle's ACTION00 by stopping it and calling its class's loop
  // handler as if it had looped.
  if (type == OBJ_MOLOTOV && bottle && drelGobHasRecord(bottle)) {
    klAnimState* state = klGobGMFindAnim(bottle, ANIM_ACTION00);
    klAnimStop(bottle, ANIM_ACTION00, 1);
    const drelGobClass* ops = drelGobClassOf(bottle->record);
    if (ops->onAnimLoop) ops->onAnimLoop(bottle, ANIM_ACTION00, state);
  }
}

void drelDocLighterOn(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  // Lighting needs the lighter held in the right hand, no burn and no cooldown; it then burns for
  // kLighterBurn seconds.
  if (!d || d->lighterBurn > 0 || d->lighterCooldown > 0 || d->heldType[1] != OBJ_LIGHTER) return;
  KLGOB* lighter = klGobFromHandle(d->held[1]);
  if (!lighter) return;
  klAnimPlay(lighter, ANIM_READY0, 0);
  klAnimPlay(lighter, ANIM_ACTION00, KL_ANIM_OVERLAY);
  d->lighterBurn = kLighterBurn;
}

void drelDocLighterOff(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  // Putting it out this way sets no cooldown; only a burn that runs out does.
  if (!d || d->lighterBurn <= 0 || d->heldType[1] != OBJ_LIGHTER) return;
  if (KLGOB* lighter = klGobFromHandle(d->held[1])) klAnimPlay(lighter, ANIM_HELD, 0);
  d->lighterBurn = 0;
}

void drelDocLighterStep(KLGOB* doc, float dt) {
  drelDocData* d = drelDocDataOf(doc);
  if (!d) return;
  if (d->lighterBurn > 0) {
    // A burn of 0.01 with dt 0.016 runs out: the Doctor takes 1 damage, the lighter goes out and
    // the cooldown becomes 2 seconds.
    if (d->lighterBurn - dt > 0) {
      d->lighterBurn -= dt;
      return;
    }
    drelDealDamage(doc, doc, 1, DAMAGE_BADGUY, -1);
    // The damage can remove him, so the data is fetched again.
    if (!(d = drelDocDataOf(doc))) return;
    drelDocLighterOff(doc);
    d->lighterBurn = 0;   // also when the lighter left his hand meanwhile
    d->lighterCooldown = kLighterCooldown;
  } else if (d->lighterCooldown > 0) {
    d->lighterCooldown -= dt;
  }
}

void drelDocLadderStep(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  // Runs only while the search is unfinished; each call searches the ladder's children again,
  // skipping the ladder's own camera.
  if (!d || d->ladderCamera != DREL_DOC_LADDER_SEARCHING) return;
  if (KLGOB* ladder = klGobFromHandle(d->ladder)) d->ladderCamera = searchCamera(ladder, false);
}

int drelDocIsLeafBlower(KLGOB* doc, KLGOB* gob) {
  drelDocData* d = drelDocDataOf(doc);
  // False for a null gob and whenever no blower is out.
  return d && gob && d->leafBlower != KLGOB_NONE && klGobGetHandle(gob) == d->leafBlower;
}

void drelDocGiveItem(KLGOB* doc, int type, int count) {
  drelDocData* d = drelDocDataOf(doc);
  const drelItemClass* row = classOf(type);
  // A count below 1 other than the unlimited -1 would leave a slot of nothing.
  if (!d || !row || (count < 1 && count != -1)) return;
  // A class with a negative count always gets an unlimited stack, whatever count is given.
  drelInventoryAdd(handOf(d, row), type, row->count < 0 ? -1 : count);
}

// Deletes the held object if the stack runs out.
void drelDocRemoveItem(KLGOB* doc, int type, int count) { drelDocRemoveByType(doc, type, count, 1); }

void drelDocRemoveHeldItem(KLGOB* doc, int hand, int count) {
  drelDocData* d = drelDocDataOf(doc);
  // Removes by type whatever that hand holds.
  if (d && validHand(hand)) drelDocRemoveByType(doc, d->heldType[hand], count, 1);
}

int drelDocHasItem(KLGOB* doc, int type) {
  drelDocData* d = drelDocDataOf(doc);
  const drelItemClass* row = classOf(type);
  // An unlimited stack (-1) is there too.
  return d && row && drelInventoryCountOf(handOf(d, row), type) != 0;
}

int drelDocGetHeldItem(KLGOB* doc, int hand) {
  drelDocData* d = drelDocDataOf(doc);
  return d && validHand(hand) ? d->heldType[hand] : 0;
}

// on 1 hides both held objects and 0 shows them.
void drelDocHideHeldItems(KLGOB* doc, int on) {
  drelDocShowHeld(doc, 0, !on);
  drelDocShowHeld(doc, 1, !on);
}

int drelDocIsLighterOn(KLGOB* doc) {
  drelDocData* d = drelDocDataOf(doc);
  return d && d->lighterBurn > 0;
}

void drelDocHandsKindRegister(void) {
  // Loop handlers for the ladder, spent item effects and the blower.
  drelKindsClass(GOBCLASS_DOCLADDER, {.onAnimLoop = ladderAnimLoop});
  drelKindsClass(GOBCLASS_DOCITEMFX, {.onAnimLoop = itemFxAnimLoop});
  drelKindsClass(GOBCLASS_DOCBLOWER, {.onAnimLoop = blowerAnimLoop});
}
