// Pick-up items: objects of class GOBCLASS_ITEM that spin in place under a
// selection sign until a character takes them, the item class table the
// characters read, and the Doctor's table of item combinations.
#pragma once
#include "drel/drelgob.h"

struct KLSCENE;

// The class data of an item.
struct drelItemData {
  const drelItemClass* row;
  int32_t picked;   // 1 from the pick-up on: no second character takes it
};

// The factory's set-up of the item types.
void drelItemCreate(KLGOB* gob, KLSCENE* scene, KLGOB* parent, const char* model);
void drelItemKindsRegister(void);

int drelItemIsItem(const KLGOB* gob);
// The row of a type; the zero row (type 0) for a type the table lacks.
const drelItemClass* drelItemClassOf(int type);
// The row of an item object; null for any object that is not of class 6.
const drelItemClass* drelItemClassOfGob(const KLGOB* gob);
int drelItemIsPicked(const KLGOB* gob);   // 1 for a picked item, 0 otherwise

// Marks the item picked, plays its pick-up animation, deletes its sign,
// shows the row's message and runs its OnPickedUp method; the item goes
// when the animation ends. Nothing for a non-item or a picked item.
void drelItemPickUp(KLGOB* gob);

// The first combination row of the ordered pair (0: an empty hand), or null.
const drelDocCombination* drelItemFindCombination(int first, int second);
