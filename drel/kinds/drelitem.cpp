/*
 * Runs pick-up items, which are objects of class GOBCLASS_ITEM. drelItemCreate gives a factory
 * object its model, its class data and a sign child on the "signpos" slot. drelItemPickUp marks
 * the item picked, removes the sign and sets off the pick-up animation, whose loop callback then
 * deletes the item. The class data (row plus picked flag) sits in the object's record, where the
 * save and load hooks write and replace it. Toast items also keep their creation time in parameter
 * 0, and think fades them out and deletes them.
 */
#include "drel/kinds/drelitem.h"

#include <cstdio>
#include <cstring>

#include "drel/dreldialog.h"
#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drelscript.h"
#include "kelm/klanim.h"
#include "kelm/klgobgm.h"
#include "kelm/klsave.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"

namespace {

constexpr float kToastFade = 3.0f, kToastLife = 4.0f, kClockWrap = 86400.0f;

drelItemData* dataOf(const KLGOB* gob) {
  if (drelGobClassId(gob) != GOBCLASS_ITEM) return nullptr;
  // Non-items get null, so every public query treats a foreign object as "no item".
  return static_cast<drelItemData*>(gob->record->classData);
}

drelItemData* newData(const drelItemClass* row) {
  auto* d = static_cast<drelItemData*>(ZT_ALLOC(sizeof(drelItemData), "drelItemData"));
  if (d) *d = {row, 0};
  return d;
}

// The sign is whichever child hangs on the "signpos" slot, and without that slot there is none.
KLGOB* signOf(KLGOB* gob) {
  int slot = klGobGMGetSltIndexByName(gob, "signpos");
  if (slot < 0) return nullptr;
  KLGOB* child;
  for (int i = 0; (child = klGobGetChild(gob, i)); i++)
    if ((child->flags & KLGOB_ONSLOT) && child->parentSlot == slot) return child;
  return nullptr;
}

void putSign(KLGOB* gob, KLSCENE* scene, const drelItemClass* row) {
  int slot = klGobGMGetSltIndexByName(gob, "signpos");
  if (slot < 0) return;
  char name[sizeof gob->nameBuf];
  // The sign is named after the item plus "sign", cut to the size of the object name buffer.
  snprintf(name, sizeof name, "%ssign", gob->name ? gob->name : "");
  KLGOB* sign = klGobCreate(name);
  if (!sign) return;
  sign->model = klGobGMCreate(drelItemSignModels[row->sign]);
  sign->position = gob->position;
  sign->orientation = gob->orientation;
  klGobAttach(scene, gob, sign, slot);
}

void think(KLGOB* gob) {
  if (drelGetGobType(gob) != OBJ_TOASTITEM) return;
  // Elapsed time since creation; when the global clock has wrapped below the stored time,
  // kClockWrap is added back. Example: an elapsed time of 3.5 sets transparency 0.5, and at 4 or
  // more the toast is deleted.
  float t = ztGetGlobalTime() - drelParamFloat(gob, 0);
  if (t < 0) t += kClockWrap;
  if (t >= kToastLife) {
    klGobDelete(gob);
  } else if (t > kToastFade) {
    float alpha = kToastLife - t;
    klGobGMSetTransparency(gob, alpha < 0 ? 0 : alpha);
  }
}

void onAnimLoop(KLGOB* gob, int animation, klAnimState*) {
  if (animation == ANIM_PICKUP) klGobDelete(gob);
}

void saveState(KLGOB* gob, klSaveStream* s) {
  drelItemData* d = dataOf(gob);
  // Objects that are not items still write one word, so the block size does not depend on the
  // class data.
  klSaveWriteU32(s, d ? (uint32_t)d->picked : 0);
}

void loadState(KLGOB* gob, klSaveStream* s) {
  drelGobRecord* r = drelGobGetRecord(gob);
  int32_t picked = 0;
  if (!r || !klSaveReadI32(s, &picked)) return;
  if (picked != 0 && picked != 1) {
    klSaveSeek(s, -1);   // a flag of another value: the file is refused
    return;
  }
  // The row comes from the record's type and not from the stream, so only the picked flag is
  // restored.
  drelItemData* d = newData(drelItemClassOf(r->type));
  if (!d) {
    klSaveFail(s, KL_SAVE_NO_MEMORY);
    return;
  }
  d->picked = picked;
  if (r->classData) ZT_FREE(r->classData);
  r->classData = d;
}

}  // namespace

// Linear scan of drelItemClassTable; the row of type 0 is both the table's end and the answer for
// unknown types.
const drelItemClass* drelItemClassOf(int type) {
  const drelItemClass* row = drelItemClassTable;
  while (row->type != 0 && row->type != type) row++;
  return row;
}

int drelItemIsItem(const KLGOB* gob) { return drelGobClassId(gob) == GOBCLASS_ITEM; }

const drelItemClass* drelItemClassOfGob(const KLGOB* gob) {
  drelItemData* d = dataOf(gob);
  return d ? d->row : nullptr;
}

int drelItemIsPicked(const KLGOB* gob) {
  drelItemData* d = dataOf(gob);
  return d && d->picked;
}

void drelItemCreate(KLGOB* gob, KLSCENE* scene, KLGOB*, const char*) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  const drelItemClass* row = drelItemClassOf(r->type);
  // Without a model the object does not become an item: no class data is attached and its class is
  // not set.
  if (!row->model[0] || !(gob->model = klGobGMCreate(row->model))) return;
  drelItemData* d = newData(row);
  if (!d) return;
  if (r->classData) ZT_FREE(r->classData);
  r->classData = d;
  drelGobSetClass(gob, GOBCLASS_ITEM);
  drelGobSetTargetable(gob, 0);
  drelGobSetBullseye(gob, 0.5f);
  klAnimPlay(gob, ANIM_SPIN, 0);
  putSign(gob, scene, row);
  // A toast item's spawn time goes into parameter 0, which think reads back to fade it.
  if (r->type == OBJ_TOASTITEM) r->parameters[0] = drelParamFromFloat(ztGetGlobalTime());
}

void drelItemPickUp(KLGOB* gob) {
  drelItemData* d = dataOf(gob);
  if (!d || d->picked) return;
  // The flag is set before anything else, so a second pick-up of the same item does nothing.
  d->picked = 1;
  // Without its pick-up animation nothing would ever end the item.
  if (klAnimExists(gob, ANIM_PICKUP)) klAnimPlay(gob, ANIM_PICKUP, ANIMFLAG_NOTRANS);
  else klGobDelete(gob);
  if (KLGOB* sign = signOf(gob)) {
    klGobRemoveChild(gob, sign);
    klGobDelete(sign);
  }
  // A message of -1 means the row has none.
  if (d->row->message != -1) drelZoomMessage(d->row->message);
  if (drelGobHasEvent(gob, DREL_EV_OnPickedUp)) {
    int type = drelGetGobType(gob);
    // The script event receives the item object and its type, in that order.
    drelScript([&] {
      drelPushGob(gob);
      lua_pushnumber(type);
      drelGobCallEvent(gob, DREL_EV_OnPickedUp);
    });
  }
}

const drelDocCombination* drelItemFindCombination(int first, int second) {
  // The table ends at the row whose first and second are both 0. The pair is ordered, so (a, b)
  // does not find a row stored as (b, a).
  for (const drelDocCombination* c = drelDocCombinationTable; c->first || c->second; c++)
    if (c->first == first && c->second == second) return c;
  return nullptr;
}

void drelItemKindsRegister(void) {
  const drelGobClass ops = {.think = think, .onAnimLoop = onAnimLoop, .saveState = saveState,
                            .loadState = loadState};
  drelKindsClass(GOBCLASS_ITEM, ops);
  drelKindsSetupRow(DREL_FACTORY_ROW_300, drelItemCreate);
}
