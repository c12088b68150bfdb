// The Doctor's hands: the item in hand in each, using and combining them by
// drelDocCombinationTable, the throw, the leaf blower on his back, the
// lighter, the ladder climb, and the small classes of the ladder, a used-up
// held item and the leaf blower. Hands are 0 (left) and 1 (right); any
// other hand number is ignored.
#pragma once
#include "drel/kinds/dreldoc.h"

// The hand commands of the player's frame.
void drelDocHandCommands(KLGOB* doc);
// Slot i of the hand in hand; del deletes the object held before.
void drelDocHold(KLGOB* doc, int hand, int slot, int del);
void drelDocUseHand(KLGOB* doc, int hand);
// mode 1 the left item alone, 2 the right alone, 3 both.
void drelDocCombine(KLGOB* doc, int mode);
void drelDocApplyCombination(KLGOB* doc);
void drelDocRemoveByType(KLGOB* doc, int type, int count, int delHeld);
void drelDocLighterOn(KLGOB* doc);
void drelDocLighterOff(KLGOB* doc);
void drelDocPutAwayBlower(KLGOB* doc);
// The movement step's parts: the pending throw, the lighter's clock and
// the ladder camera's search.
void drelDocThrowStep(KLGOB* doc);
void drelDocLighterStep(KLGOB* doc, float dt);
void drelDocLadderStep(KLGOB* doc);
// The held objects' poses and stasis: shown 1, hidden 0.
void drelDocShowHeld(KLGOB* doc, int hand, int on);
void drelDocHandsKindRegister(void);   // classes 24, 31 and 32

// 1 when gob is the Doctor's leaf-blower object.
int drelDocIsLeafBlower(KLGOB* doc, KLGOB* gob);

// Script functions.
void drelDocGiveItem(KLGOB* doc, int type, int count);
void drelDocRemoveItem(KLGOB* doc, int type, int count);
void drelDocRemoveHeldItem(KLGOB* doc, int hand, int count);
int drelDocHasItem(KLGOB* doc, int type);
int drelDocGetHeldItem(KLGOB* doc, int hand);
void drelDocHideHeldItems(KLGOB* doc, int on);
int drelDocIsLighterOn(KLGOB* doc);
