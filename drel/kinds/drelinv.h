// Inventories: a short row of item slots that a player character carries,
// pictured on the HUD by an icon per occupied slot hung at the HUD object's
// slots "slot1".., the current slot highlighted by the HUD's animation
// ANIM_ACTION11 + index (ANIM_ACTION10 when nothing is current), and the
// marked slots shown by a selector object or by marker objects. Occupied
// slots come first: the first empty slot ends the list.
#pragma once
#include "drel/drelgob.h"

struct klSaveStream;

enum { DREL_INVENTORY_EMPTY_HAND = 399 };   // a slot of its own, no item class, no icon

struct drelInventorySlot {
  int32_t type;        // 0 empty
  int32_t count;       // -1 unlimited
  int32_t mark;        // 1 in hand or equipped
  klGobHandle icon;    // KLGOB_NONE when none
};

struct drelInventoryState {
  klGobHandle hud;        // KLGOB_NONE until the character's script hands one over
  klGobHandle selector;   // KLGOB_NONE: marks shown by marker objects
  int32_t visible;
  int32_t slotCount;
  int32_t current;
  int32_t stacking;       // 1: an item of a type present adds to its slot
  int32_t compact;        // 1: the current index never rests on an empty slot while items are present
  drelInventorySlot* slots;
};

// 0 when the slots cannot be allocated (the inventory is then empty, 0 slots).
int drelInventoryInit(drelInventoryState* inv, int slotCount, int compact);
void drelInventoryFree(drelInventoryState* inv);
// Hands over the HUD and selector objects: the occupied slots without an
// icon get one, the current slot is highlighted, the marks are shown.
void drelInventorySetHud(drelInventoryState* inv, klGobHandle hud, klGobHandle selector);

void drelInventoryAdd(drelInventoryState* inv, int type, int count);
// Takes the item (its class count, then drelItemPickUp) when a stack of its
// type or an empty slot is there; 1 when it did.
int drelInventoryOffer(drelInventoryState* inv, KLGOB* item);
// 1 when the slot emptied; an index outside the list or an n below 1 changes nothing.
int drelInventoryRemoveAt(drelInventoryState* inv, int index, int n);
int drelInventoryRemoveType(drelInventoryState* inv, int type, int n);   // 1 also when absent
void drelInventoryNext(drelInventoryState* inv);
void drelInventoryPrevious(drelInventoryState* inv);
void drelInventorySelect(drelInventoryState* inv, int index);
void drelInventorySetFlag(drelInventoryState* inv, int index);
void drelInventoryClearFlag(drelInventoryState* inv, int index);
int drelInventoryIsMarked(const drelInventoryState* inv, int index);
int drelInventoryTypeAt(const drelInventoryState* inv, int index);   // 0 outside the list
int drelInventoryCountOf(const drelInventoryState* inv, int type);   // 0 when absent
int drelInventoryIsVisible(const drelInventoryState* inv);
void drelInventorySetVisible(drelInventoryState* inv, int on);
KLGOB* drelInventoryIcon(const drelInventoryState* inv, int index);   // null when none

// The inventory block of an instant save: seven words, then four a slot.
// Loading refuses (fails the stream, changes nothing) a slot count other
// than the inventory's, an index outside it, a type that is neither 0, the
// empty hand nor an item, a count below -1, a mark or flag other than 0 or
// 1, and an occupied slot after an empty one. A check stream changes nothing.
int drelInventorySave(klSaveStream* s, const drelInventoryState* inv);
int drelInventoryLoad(klSaveStream* s, drelInventoryState* inv);
