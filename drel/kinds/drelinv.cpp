/*
 * Keeps a character's fixed row of item slots and mirrors it on a HUD object. drelInventoryInit
 * allocates the slots, and drelInventorySetHud hands over the HUD and selector handles and builds
 * the icons. Each add, remove, step or mark call changes the slot array first, then refreshes the
 * icons, the highlight animation and the marks through the helpers in the anonymous namespace.
 * Occupied slots stay packed at the front, so loops stop at the first slot of type 0 and a removal
 * shifts the later slots down. HUD and selector are kept as handles and looked up on each use, so
 * before a HUD exists only the slot data changes. Loading checks a whole block in temporary
 * storage before copying any of it in.
 */
#include "drel/kinds/drelinv.h"

#include <cstdio>
#include <cstring>

#include "drel/kinds/drelitem.h"
#include "drel/drelmode.h"
#include "kelm/klanim.h"
#include "kelm/klgobgm.h"
#include "kelm/klsave.h"
#include "zent/ztmem.h"

namespace {

// The highlight is an animation on the HUD object: kHighlightFirst + i marks slot i as current,
// and kHighlightNone shows that nothing is current.
constexpr int kHighlightNone = ANIM_ACTION10, kHighlightFirst = ANIM_ACTION11;
// The saved header, then each slot's four words.
constexpr klSaveField kHeadSaved[] = {
    KL_SAVE_WORD(drelInventoryState, hud),       KL_SAVE_WORD(drelInventoryState, selector),
    KL_SAVE_WORD(drelInventoryState, visible),   KL_SAVE_WORD(drelInventoryState, slotCount),
    KL_SAVE_WORD(drelInventoryState, current),   KL_SAVE_WORD(drelInventoryState, stacking),
    KL_SAVE_WORD(drelInventoryState, compact),   KL_SAVE_END};
// Save and load both walk these tables, so the order of the entries is the order of the words in
// the stream.
constexpr klSaveField kSlotSaved[] = {
    KL_SAVE_WORD(drelInventorySlot, type), KL_SAVE_WORD(drelInventorySlot, count),
    KL_SAVE_WORD(drelInventorySlot, mark), KL_SAVE_WORD(drelInventorySlot, icon), KL_SAVE_END};

// Also false while the slot array is null, so callers never index a freed or never-allocated
// inventory.
bool inside(const drelInventoryState* inv, int index) { return inv->slots && index >= 0 && index < inv->slotCount; }

// The item class of a type, null for the empty hand and types without a row.
const drelItemClass* classOf(int type) {
  if (type == DREL_INVENTORY_EMPTY_HAND) return nullptr;
  const drelItemClass* row = drelItemClassOf(type);
  // drelItemClassOf hands back the table's zero row instead of null for an unknown type, so a row
  // whose type is 0 is treated as missing.
  return row->type ? row : nullptr;
}

// Slot names are one-based: index 0 gives "slot1" and index 7 gives "slot8", which matches the
// HUD's slot names.
void slotName(char out[16], int index) { snprintf(out, 16, "slot%d", index + 1); }

void highlight(const drelInventoryState* inv, int animation) {
  if (KLGOB* hud = klGobFromHandle(inv->hud)) klAnimPlay(hud, animation, KL_ANIM_SWITCH);
}

// Hangs the icon at the HUD's slot of the given position.
void hang(KLGOB* hud, KLGOB* icon, int index) {
  char name[16];
  slotName(name, index);
  // The HUD slot index is looked up by name each time, so hanging an icon again after a shift
  // moves it to the new position.
  klGobAttach(drelGetGuiScene(), hud, icon, klGobGMGetSltIndexByName(hud, name));
}

// The empty hand and unknown types get no icon, and nothing is built without a HUD. The icon
// starts in its enabled or disabled animation according to the slot's mark, and its handle is
// stored so later calls can find it.
void makeIcon(drelInventoryState* inv, int index) {
  drelInventorySlot& slot = inv->slots[index];
  const drelItemClass* row = classOf(slot.type);
  KLGOB* hud = klGobFromHandle(inv->hud);
  if (!row || !hud) return;
  char name[16];
  slotName(name, index);
  KLGOB* icon = klGobCreate(name);
  if (!icon) return;
  icon->model = klGobGMCreate(row->model);
  hang(hud, icon, index);
  klAnimPlay(icon, slot.mark ? ANIM_ENABLED : ANIM_DISABLED, KL_ANIM_SWITCH);
  slot.icon = klGobGetHandle(icon);
}

// There are two ways to show marks. With a selector, slot i's mark plays or stops the selector's
// animation kHighlightFirst + i. Without one, every HUD child hung on slot i's HUD slot, except
// the icon itself, is a marker object: it leaves stasis when the slot is marked and enters stasis
// otherwise.
void showMarks(const drelInventoryState* inv) {
  if (KLGOB* selector = klGobFromHandle(inv->selector)) {
    for (int i = 0; i < inv->slotCount; i++) {
      if (drelInventoryIsMarked(inv, i)) klAnimPlay(selector, kHighlightFirst + i, KL_ANIM_SWITCH);
      else klAnimStop(selector, kHighlightFirst + i, 1);
    }
    return;
  }
  KLGOB* hud = klGobFromHandle(inv->hud);
  if (!hud) return;
  for (int i = 0; i < inv->slotCount; i++) {
    char name[16];
    slotName(name, i);
    int at = klGobGMGetSltIndexByName(hud, name);
    // A HUD without this slot name has no markers for it.
    if (at < 0) continue;
    bool on = drelInventoryIsMarked(inv, i);
    KLGOB* child;
    for (int c = 0; (child = klGobGetChild(hud, c)); c++) {
      if (!(child->flags & KLGOB_ONSLOT) || child->parentSlot != at || child->handle == inv->slots[i].icon) continue;
      if (on) klGobExitStasis(child);
      else klGobEnterStasis(child);
    }
  }
}

void playIcon(const drelInventoryState* inv, int index, int animation) {
  if (KLGOB* icon = drelInventoryIcon(inv, index)) klAnimPlay(icon, animation, KL_ANIM_SWITCH);
}

// A compact inventory only steps when slot 1 is occupied. Because occupied slots are packed, that
// means at least two items; with a single item the current slot stays put.
int stepAllowed(const drelInventoryState* inv) {
  return inv->slots && (!inv->compact || (inv->slotCount > 1 && inv->slots[1].type != 0));
}

}  // namespace

// The initializer fills the fields in declaration order: no HUD, no selector, visible, zero slots,
// current 0, stacking on, the given compact flag, and no slot array.
int drelInventoryInit(drelInventoryState* inv, int slotCount, int compact) {
  *inv = {KLGOB_NONE, KLGOB_NONE, 1, 0, 0, 1, compact, nullptr};
  // slotCount is raised only after a successful allocation, so a failed init leaves an inventory
  // of zero slots.
  if (slotCount <= 0) return 0;
  inv->slots = static_cast<drelInventorySlot*>(ZT_ALLOC(sizeof(drelInventorySlot) * (size_t)slotCount, "inventory"));
  if (!inv->slots) return 0;
  inv->slotCount = slotCount;
  for (int i = 0; i < slotCount; i++) inv->slots[i] = {0, 0, 0, KLGOB_NONE};
  return 1;
}

void drelInventoryFree(drelInventoryState* inv) {
  // The count is reset as well, so inside() rejects every index afterwards and a second free does
  // nothing.
  if (inv->slots) ZT_FREE(inv->slots);
  inv->slots = nullptr;
  inv->slotCount = 0;
}

void drelInventorySetHud(drelInventoryState* inv, klGobHandle hud, klGobHandle selector) {
  inv->hud = hud;
  inv->selector = selector;
  // The handles are stored even when the HUD does not resolve yet; icons and highlight wait for a
  // later call.
  if (!inv->slots || !klGobFromHandle(hud)) return;
  // The loop stops at the first empty slot. Slots that already have a live icon keep it, so
  // calling this twice builds no duplicates.
  for (int i = 0; i < inv->slotCount && inv->slots[i].type; i++)
    if (!drelInventoryIcon(inv, i)) makeIcon(inv, i);
  bool empty = inv->slots[0].type == 0;
  // An empty compact inventory shows no highlight; otherwise the stored current index is
  // highlighted, even when it points at an empty slot of a non-compact inventory.
  highlight(inv, inv->compact && empty ? kHighlightNone : kHighlightFirst + inv->current);
  showMarks(inv);
}

void drelInventoryAdd(drelInventoryState* inv, int type, int count) {
  const drelItemClass* row = classOf(type);
  // A slot holds an item of a class or the empty hand, counted or
  // unlimited, as the load takes it: anything else adds nothing.
  if (!inv->slots || type == 0 || (!row && type != DREL_INVENTORY_EMPTY_HAND) || count < -1) return;
  // Because slots are packed, this scan either finds a stack of the same type or ends at the first
  // free slot. A full row leaves i equal to slotCount.
  int i = 0;
  for (; i < inv->slotCount && inv->slots[i].type; i++) {
    drelInventorySlot& slot = inv->slots[i];
    // Only typed items stack. The empty hand has no row, so each add of it takes a slot of its
    // own. Example: a stack of 5 plus an add of 3 gives 8; adding -1 to it gives -1.
    if (inv->stacking && row && slot.type == type) {
      // An unlimited count stays unlimited, and makes the stack so.
      if (slot.count != -1) slot.count = count == -1 ? -1 : ToIntSaturated((double)slot.count + count);
      return;
    }
  }
  if (i == inv->slotCount) return;
  inv->slots[i] = {type, count, 0, KLGOB_NONE};
  makeIcon(inv, i);
  // Filling slot 0 means the inventory was empty, and a compact one was showing kHighlightNone
  // until now.
  if (i == 0) highlight(inv, kHighlightFirst);
}

int drelInventoryOffer(drelInventoryState* inv, KLGOB* item) {
  const drelItemClass* row = drelItemClassOfGob(item);
  if (!row || drelItemIsPicked(item) || !inv->slots) return 0;
  int type = drelGetGobType(item);
  bool room = false;
  // This room test copies drelInventoryAdd's own choice, so the item is picked up only when the
  // add will find a stack or a free slot.
  for (int i = 0; i < inv->slotCount && !room; i++)
    room = inv->slots[i].type == 0 || (inv->stacking && classOf(type) && inv->slots[i].type == type);
  if (!room) return 0;
  // The row's count is added and the item object is marked picked, so no other character can offer
  // it again.
  drelInventoryAdd(inv, type, row->count);
  drelItemPickUp(item);
  return 1;
}

int drelInventoryRemoveAt(drelInventoryState* inv, int index, int n) {
  if (!inside(inv, index) || n < 1) return 0;
  drelInventorySlot* s = inv->slots;
  // Unlimited (-1) and zero counts cannot be removed from, and the call returns 0 for them.
  if (s[index].count <= 0) return 0;
  s[index].count -= n;
  // A partial removal returns 0. Example: count 3 minus 2 leaves 1, and the slot stays.
  if (s[index].count >= 1) return 0;
  if (KLGOB* icon = drelInventoryIcon(inv, index)) klGobDelete(icon);
  KLGOB* hud = klGobFromHandle(inv->hud);
  int last = inv->slotCount - 1;
  // Each later slot moves down one place together with its icon handle, and the icon is hung again
  // at the HUD slot of its new index, so slot and icon positions keep matching.
  for (int j = index; j < last; j++) {
    s[j] = s[j + 1];
    KLGOB* icon = drelInventoryIcon(inv, j);
    if (icon && hud) hang(hud, icon, j);
  }
  s[last] = {0, 0, 0, KLGOB_NONE};
  // A compact inventory must not rest on an empty slot. Example: items in slots 0 to 2 with
  // current 2; removing slot 0 leaves slot 2 empty, so current becomes 1. When current is already
  // 0 it stays 0 and the highlight is turned off.
  if (inv->compact && s[inv->current].type == 0) {
    if (inv->current > 0) {
      inv->current--;
      highlight(inv, kHighlightFirst + inv->current);
    } else {
      highlight(inv, kHighlightNone);
    }
  }
  // The marks move with their slots during the shift, so the marker display is redrawn for every
  // slot.
  showMarks(inv);
  return 1;
}

int drelInventoryRemoveType(drelInventoryState* inv, int type, int n) {
  // Only the first slot of the type is touched; a type of 0 never matches.
  for (int i = 0; inv->slots && i < inv->slotCount; i++)
    if (inv->slots[i].type == type && type) return drelInventoryRemoveAt(inv, i, n);
  return 1;
}

void drelInventoryNext(drelInventoryState* inv) {
  if (!stepAllowed(inv)) return;
  int next = inv->current + 1;
  // The step wraps to 0 past the last slot, and in a compact inventory also at the first empty
  // slot. Example: 8 slots with 3 items and current 2 moves to 0.
  if (next >= inv->slotCount || (inv->compact && inv->slots[next].type == 0)) next = 0;
  inv->current = next;
  highlight(inv, kHighlightFirst + next);
}

void drelInventoryPrevious(drelInventoryState* inv) {
  if (!stepAllowed(inv)) return;
  int prev = inv->current - 1;
  if (prev < 0) {
    // Wrapping back goes to the last slot; a compact inventory then walks down to the last
    // occupied one. Example: 3 items moves from 0 to 2.
    prev = inv->slotCount - 1;
    while (inv->compact && prev > 0 && inv->slots[prev].type == 0) prev--;
  }
  inv->current = prev;
  highlight(inv, kHighlightFirst + prev);
}

// No compact check is made here, so the caller can select an empty slot.
void drelInventorySelect(drelInventoryState* inv, int index) {
  if (!inside(inv, index)) return;
  inv->current = index;
  highlight(inv, kHighlightFirst + index);
}

void drelInventorySetFlag(drelInventoryState* inv, int index) {
  // Marking an already marked slot does nothing, so its icon's enabled animation is not restarted.
  if (!inside(inv, index) || inv->slots[index].mark) return;
  inv->slots[index].mark = 1;
  showMarks(inv);
  playIcon(inv, index, ANIM_ENABLED);
}

void drelInventoryClearFlag(drelInventoryState* inv, int index) {
  if (!inside(inv, index) || !inv->slots[index].mark) return;
  inv->slots[index].mark = 0;
  showMarks(inv);
  playIcon(inv, index, ANIM_DISABLED);
}

int drelInventoryIsMarked(const drelInventoryState* inv, int index) {
  // A mark left on an empty slot does not count.
  return inside(inv, index) && inv->slots[index].mark && inv->slots[index].type != 0;
}

int drelInventoryTypeAt(const drelInventoryState* inv, int index) {
  return inside(inv, index) ? inv->slots[index].type : 0;
}

int drelInventoryCountOf(const drelInventoryState* inv, int type) {
  for (int i = 0; inv->slots && i < inv->slotCount; i++)
    if (inv->slots[i].type == type && type) return inv->slots[i].count;
  return 0;
}

int drelInventoryIsVisible(const drelInventoryState* inv) { return inv->visible; }

void drelInventorySetVisible(drelInventoryState* inv, int on) {
  inv->visible = on;
  // Hiding puts both the HUD and the selector into stasis, and showing takes both out; handles
  // that do not resolve are skipped.
  const klGobHandle shown[] = {inv->hud, inv->selector};
  for (klGobHandle h : shown) {
    KLGOB* g = klGobFromHandle(h);
    if (g && on) klGobExitStasis(g);
    else if (g) klGobEnterStasis(g);
  }
}

KLGOB* drelInventoryIcon(const drelInventoryState* inv, int index) {
  return inside(inv, index) ? klGobFromHandle(inv->slots[index].icon) : nullptr;
}

int drelInventorySave(klSaveStream* s, const drelInventoryState* inv) {
  klSaveWriteFields(s, inv, kHeadSaved);
  for (int i = 0; inv->slots && i < inv->slotCount; i++) {
    // The slot is copied so that a handle to a deleted icon is written as KLGOB_NONE without
    // changing the live slot.
    drelInventorySlot slot = inv->slots[i];
    if (!drelInventoryIcon(inv, i)) slot.icon = KLGOB_NONE;
    klSaveWriteFields(s, &slot, kSlotSaved);
  }
  return !klSaveFailed(s);
}

int drelInventoryLoad(klSaveStream* s, drelInventoryState* inv) {
  drelInventoryState head{};
  klSaveReadFields(s, &head, kHeadSaved);
  if (klSaveFailed(s)) return 0;
  // The header is read into a local, so the live state stays untouched until every check has
  // passed.
  const int32_t count = head.slotCount, current = head.current;
  auto flag = [](int32_t w) { return w == 0 || w == 1; };
  // The slot count must equal the one this inventory was initialized with, because the existing
  // slot array is reused and is not reallocated.
  bool ok = inv->slots && count == inv->slotCount && current >= 0 && current < count && flag(head.visible) &&
            flag(head.stacking) && flag(head.compact);
  drelInventorySlot* slots = nullptr;
  if (ok) {
    slots = static_cast<drelInventorySlot*>(ZT_ALLOC(sizeof(drelInventorySlot) * (size_t)count, "inventory"));
    ok = slots != nullptr;
  }
  bool ended = false;
  // A rejected slot ends the loop, so the rest of the block is not read. ended becomes true at the
  // first empty slot, after which any occupied slot fails the packing rule.
  for (int i = 0; ok && i < count; i++) {
    drelInventorySlot slot{};
    klSaveReadFields(s, &slot, kSlotSaved);
    bool known = slot.type == 0 || slot.type == DREL_INVENTORY_EMPTY_HAND || classOf(slot.type);
    ok = !klSaveFailed(s) && known && slot.count >= -1 && flag(slot.mark) && !(ended && slot.type);
    ended = ended || slot.type == 0;
    slots[i] = slot;
  }
  // A check stream only validates: the temporary slots are dropped and ok is returned. A rejected
  // block seeks to -1, which fails the stream.
  if (!ok || klSaveIsCheck(s)) {
    if (slots) ZT_FREE(slots);
    if (!ok) klSaveSeek(s, -1);
    return ok;
  }
  // The slot count and the slot array pointer are kept from the live inventory; only the slot
  // contents and the header fields below are replaced.
  memcpy(inv->slots, slots, sizeof(drelInventorySlot) * (size_t)count);
  ZT_FREE(slots);
  inv->hud = head.hud;
  inv->selector = head.selector;
  inv->visible = head.visible;
  inv->current = current;
  inv->stacking = head.stacking;
  inv->compact = head.compact;
  return 1;
}
