// Inventories on the game rig with a HUD object of kind models in the GUI
// scene: adding and stacking, removal with closing up, stepping, marks by a
// selector and by markers, the HUD handed over late, and the save block.
#include <gtest/gtest.h>
#include <climits>
#include <cstdint>

#include <vector>

#include "drel/kinds/drelinv.h"
#include "drel/kinds/drelitem.h"
#include "itemfix.h"
#include "kelm/klanim.h"
#include "kelm/klgobgm.h"
#include "kelm/klsave.h"
#include "zent/ztres.h"

namespace {

class Inventory : public ItemRig {
 protected:
  // Zero-initialised; a test that starts a second inventory calls drelInventoryFree before calling
  // start again, and TearDown frees whichever one is left.
  drelInventoryState inv{};
  KLGOB* hud = nullptr;
  // Stays null unless a test creates it before calling start, in which case start passes
  // KLGOB_NONE as the selector.
  KLGOB* selector = nullptr;

  void SetUp() override {
    ItemRig::SetUp();
    // The HUD is created for every test, so tests that start without it still have an object to
    // hand over later with drelInventorySetHud.
    hud = guiObject("hud");
  }
  void TearDown() override {
    drelInventoryFree(&inv);
    ItemRig::TearDown();
  }
  // Creates an object with the eight-slot "hud" model and attaches it to the gui root at slot -1.
  // Its model is kept in the rig's held list.
  KLGOB* guiObject(const char* name) {
    KLGOB* g = klGobCreate(name);
    g->model = klGobGMCreate("hud");
    klGobAttach(gui, nullptr, g, -1);
    held.push_back(g->model->model);
    return g;
  }
  // An inventory of a character's shape with the HUD handed over.
  void start(int kind, bool withHud = true) {
    // The slot count, compact and stacking settings all come from the character's shape row, so
    // each test follows that table.
    const drelInventoryShape& s = drelInventoryShapes[kind];
    // ASSERT inside a void helper leaves only start, not the test, so callers continue even when
    // init fails.
    ASSERT_TRUE(drelInventoryInit(&inv, s.slots, s.compact));
    // drelInventoryInit takes only the slot count and compact, so stacking is copied from the
    // shape afterwards.
    inv.stacking = s.stacking;
    if (withHud) drelInventorySetHud(&inv, klGobGetHandle(hud), selector ? klGobGetHandle(selector) : KLGOB_NONE);
  }
  // HUD slot names are 1-based, so index 0 looks up "slot1" and index 7 looks up "slot8".
  int hudSlot(int index) { return klGobGMGetSltIndexByName(hud, ("slot" + std::to_string(index + 1)).c_str()); }
  // Checks ANIM_ACTION10 through ANIM_ACTION11+8. ANIM_ACTION10 means nothing is current,
  // ANIM_ACTION11+i means slot i is current, and -1 means no animation in that range is playing.
  int highlighted() { return playing(hud, ANIM_ACTION10, ANIM_ACTION11 + 8); }
  std::vector<int> types() {
    std::vector<int> t;
    // An empty slot reads as type 0, as the initial test shows.
    for (int i = 0; i < inv.slotCount; i++) t.push_back(drelInventoryTypeAt(&inv, i));
    return t;
  }
  // Where icon i hangs, -1 when it has none.
  int iconSlot(int index) {
    // Returns -1 when there is no icon or the icon is deleted, and -2 when the icon hangs off the
    // HUD but not on a slot. Otherwise it returns the HUD slot index, which tests compare with
    // hudSlot.
    KLGOB* icon = drelInventoryIcon(&inv, index);
    if (!icon || (icon->flags & KLGOB_DELETED)) return -1;
    EXPECT_EQ(klGobFromHandle(icon->parent), hud);
    return icon->flags & KLGOB_ONSLOT ? icon->parentSlot : -2;
  }
};

// Starts each shape without a HUD, so hud and selector stay KLGOB_NONE. A fresh list is visible,
// has current 0 and holds only zero types.
TEST_F(Inventory, InitialisesAsTheCharactersTablesSay) {
  struct {
    int kind, slots, compact, stacking;
  } cases[] = {{DREL_INVENTORY_KURT_ITEMS, 8, 1, 1}, {DREL_INVENTORY_MAX_ITEMS, 8, 1, 0},
               {DREL_INVENTORY_DOCTOR_LEFT_HAND, 7, 0, 1}};
  for (auto& c : cases) {
    drelInventoryFree(&inv);
    start(c.kind, false);
    EXPECT_EQ(inv.slotCount, c.slots);
    EXPECT_EQ(inv.compact, c.compact);
    EXPECT_EQ(inv.stacking, c.stacking);
    EXPECT_EQ(inv.hud, KLGOB_NONE);
    EXPECT_EQ(inv.selector, KLGOB_NONE);
    EXPECT_EQ(inv.visible, 1);
    EXPECT_EQ(inv.current, 0);
    EXPECT_EQ(types(), std::vector<int>(c.slots, 0));
  }
}

TEST_F(Inventory, StackingAddsToTheSlotOfTheTypeWithoutANewIcon) {
  start(DREL_INVENTORY_KURT_ITEMS);
  EXPECT_EQ(highlighted(), ANIM_ACTION10);   // an empty compact list: nothing current
  drelInventoryAdd(&inv, OBJ_APPLE, 1);
  // The first item makes slot 0 current, so the highlight moves from ANIM_ACTION10 to
  // ANIM_ACTION11.
  EXPECT_EQ(highlighted(), ANIM_ACTION11);
  drelInventoryAdd(&inv, OBJ_CLOAK, 1);
  drelInventoryAdd(&inv, OBJ_GRENADEITEM, 5);
  // Three distinct types give three icons, one child of the HUD each.
  const int icons = klGobGetChildCount(hud);
  ASSERT_EQ(icons, 3);
  KLGOB* icon = drelInventoryIcon(&inv, 2);
  ASSERT_NE(icon, nullptr);
  // The icon is named after its slot: index 2 gives "slot3".
  EXPECT_STREQ(icon->name, "slot3");
  EXPECT_EQ(iconSlot(2), hudSlot(2));
  // An unmarked icon plays ANIM_DISABLED.
  EXPECT_TRUE(klAnimIsPlaying(icon, ANIM_DISABLED));
  EXPECT_EQ(std::string(icon->model->model->name), "grenade");
  // With stacking on, the second 5 lands in the grenade slot: the count becomes 10, and neither
  // the icon nor the child count changes.
  drelInventoryAdd(&inv, OBJ_GRENADEITEM, 5);
  EXPECT_EQ(drelInventoryCountOf(&inv, OBJ_GRENADEITEM), 10);
  EXPECT_EQ(klGobGetChildCount(hud), icons);
  EXPECT_EQ(drelInventoryIcon(&inv, 2), icon);
  // A stack of a script's counts stops at the largest int.
  drelInventoryAdd(&inv, OBJ_GRENADEITEM, INT_MAX);
  // A second INT_MAX would overflow the stack count, so the count stays at INT_MAX.
  drelInventoryAdd(&inv, OBJ_GRENADEITEM, INT_MAX);
  EXPECT_EQ(drelInventoryCountOf(&inv, OBJ_GRENADEITEM), INT_MAX);

  // Without stacking the same type takes a slot of its own.
  drelInventoryFree(&inv);
  // The MAX_ITEMS shape has stacking 0, as the initial test checks, so the second magnum goes into
  // slot 1.
  start(DREL_INVENTORY_MAX_ITEMS);
  drelInventoryAdd(&inv, OBJ_MAGNUM, 50);
  drelInventoryAdd(&inv, OBJ_MAGNUM, 50);
  EXPECT_EQ(types()[1], OBJ_MAGNUM);
}

TEST_F(Inventory, AFullListTakesNothing) {
  start(DREL_INVENTORY_DOCTOR_LEFT_HAND);
  const int seven[] = {OBJ_LIGHTER, OBJ_LOAF, OBJ_PLUTONIUM, OBJ_MAGNET, OBJ_POP, OBJ_TOWELS, OBJ_LADDER};
  for (int t : seven) drelInventoryAdd(&inv, t, 1);
  // An eighth type finds no free slot among the seven, so neither the types nor the icon count
  // change.
  drelInventoryAdd(&inv, OBJ_PIPES, 1);
  EXPECT_EQ(types(), std::vector<int>(std::begin(seven), std::end(seven)));
  EXPECT_EQ(klGobGetChildCount(hud), 7);
  KLGOB* item = make("pipes", OBJ_PIPES);
  // Offering to a full list returns 0 and leaves the item unpicked.
  EXPECT_EQ(drelInventoryOffer(&inv, item), 0);
  EXPECT_FALSE(drelItemIsPicked(item));
}

TEST_F(Inventory, RemovingTheFirstOfThreeClosesUpAndRehangsTheIcons) {
  start(DREL_INVENTORY_KURT_ITEMS);
  drelInventoryAdd(&inv, OBJ_APPLE, 1);
  drelInventoryAdd(&inv, OBJ_CLOAK, 1);
  drelInventoryAdd(&inv, OBJ_DECOYITEM, 1);
  KLGOB* p = drelInventoryIcon(&inv, 0);
  KLGOB* q = drelInventoryIcon(&inv, 1);
  KLGOB* r = drelInventoryIcon(&inv, 2);
  // RemoveAt returns 1 here because the slot is emptied. The removal tests show it returns 0 while
  // a count remains.
  EXPECT_EQ(drelInventoryRemoveAt(&inv, 0, 1), 1);
  // The compact list moves later slots down by one, leaving the freed slot at the end.
  EXPECT_EQ(types(), (std::vector<int>{OBJ_CLOAK, OBJ_DECOYITEM, 0, 0, 0, 0, 0, 0}));
  // The removed item's icon is flagged deleted, not reused.
  EXPECT_TRUE(p->flags & KLGOB_DELETED);
  EXPECT_EQ(drelInventoryIcon(&inv, 0), q);
  EXPECT_EQ(drelInventoryIcon(&inv, 1), r);
  // The moved icons are rehung on the HUD slots of their new indices.
  EXPECT_EQ(iconSlot(0), hudSlot(0));
  EXPECT_EQ(iconSlot(1), hudSlot(1));
  EXPECT_EQ(drelInventoryIcon(&inv, 2), nullptr);
  // The vacated slot no longer holds an icon handle.
  EXPECT_EQ(inv.slots[2].icon, KLGOB_NONE);
  EXPECT_EQ(highlighted(), ANIM_ACTION11);   // the current slot still holds an item
}

TEST_F(Inventory, RemoveCountsAndTypes) {
  start(DREL_INVENTORY_KURT_SNIPER_AMMUNITION);
  // A count of -1 stands for unlimited.
  drelInventoryAdd(&inv, OBJ_SNIPERBULLETITEM, -1);
  drelInventoryAdd(&inv, OBJ_SNIPERGRENADEITEM, 5);
  struct {
    int index, n, grenades;
  } cases[] = {
      {0, 1, 5},    // unlimited never drops
      {0, 50, 5},
      {1, 2, 3},
      {1, 0, 3},    // n below 1 changes nothing
      {1, -4, 3},
      {9, 1, 3},    // outside the list
      {-1, 1, 3},
  };
  for (auto& c : cases) {
    // Every case returns 0. The unlimited slot never empties, n below 1 and indices outside the
    // list do nothing, and 5 - 2 = 3 still leaves grenades.
    EXPECT_EQ(drelInventoryRemoveAt(&inv, c.index, c.n), 0) << c.index << " " << c.n;
    EXPECT_EQ(drelInventoryCountOf(&inv, OBJ_SNIPERGRENADEITEM), c.grenades);
    EXPECT_EQ(drelInventoryCountOf(&inv, OBJ_SNIPERBULLETITEM), -1);
  }
  drelInventoryAdd(&inv, OBJ_SNIPERBULLETITEM, 5);   // onto unlimited: stays unlimited
  EXPECT_EQ(drelInventoryCountOf(&inv, OBJ_SNIPERBULLETITEM), -1);
  // RemoveType returns 1 for a type the list does not hold, as well as when it empties a slot.
  EXPECT_EQ(drelInventoryRemoveType(&inv, OBJ_SNIPERMORTARITEM, 1), 1);   // absent
  EXPECT_EQ(drelInventoryRemoveType(&inv, OBJ_SNIPERGRENADEITEM, 2), 0);
  EXPECT_EQ(drelInventoryRemoveType(&inv, OBJ_SNIPERGRENADEITEM, 1), 1);
  EXPECT_EQ(drelInventoryCountOf(&inv, OBJ_SNIPERGRENADEITEM), 0);
  EXPECT_EQ(types()[1], 0);
  // A slot of count 0 (as the table gives OBJ_UNMAGNUM) is never removed.
  drelInventoryAdd(&inv, OBJ_UNMAGNUM, 0);
  // A count of 0 is not reduced below zero, so RemoveType returns 0 and the slot keeps the type.
  EXPECT_EQ(drelInventoryRemoveType(&inv, OBJ_UNMAGNUM, 1), 0);
  EXPECT_EQ(types()[1], OBJ_UNMAGNUM);
}

TEST_F(Inventory, CompactListMovesTheIndexBackAndPlays87WhenEmpty) {
  start(DREL_INVENTORY_KURT_ITEMS);
  drelInventoryAdd(&inv, OBJ_APPLE, 1);
  drelInventoryAdd(&inv, OBJ_CLOAK, 1);
  drelInventorySelect(&inv, 1);
  EXPECT_EQ(highlighted(), ANIM_ACTION11 + 1);
  // In a compact list, removing the last item while it is current moves current back to 0.
  EXPECT_EQ(drelInventoryRemoveAt(&inv, 1, 1), 1);
  EXPECT_EQ(inv.current, 0);
  EXPECT_EQ(highlighted(), ANIM_ACTION11);
  // Emptying the list leaves current at 0, and the highlight falls to ANIM_ACTION10, meaning
  // nothing is current.
  EXPECT_EQ(drelInventoryRemoveAt(&inv, 0, 1), 1);
  EXPECT_EQ(inv.current, 0);
  EXPECT_EQ(highlighted(), ANIM_ACTION10);

  // A non-compact list keeps its index on the emptied slot.
  drelInventoryFree(&inv);
  // DOCTOR_RIGHT_HAND is a non-compact shape, so removal leaves the index on the emptied slot.
  start(DREL_INVENTORY_DOCTOR_RIGHT_HAND);
  drelInventoryAdd(&inv, OBJ_LIGHTER, 1);
  drelInventoryAdd(&inv, OBJ_LOAF, 1);
  drelInventorySelect(&inv, 1);
  drelInventoryRemoveAt(&inv, 1, 1);
  EXPECT_EQ(inv.current, 1);
}

TEST_F(Inventory, Stepping) {
  // A non-compact 7-slot list with two items steps through the empty slots.
  start(DREL_INVENTORY_DOCTOR_LEFT_HAND);
  drelInventoryAdd(&inv, OBJ_LIGHTER, 1);
  drelInventoryAdd(&inv, OBJ_LOAF, 1);
  std::vector<int> seen;
  // Seven Next calls visit every slot, including the five empty ones, and wrap from 6 to 0. The
  // highlight follows current each time.
  for (int i = 0; i < 7; i++) {
    drelInventoryNext(&inv);
    seen.push_back(inv.current);
    EXPECT_EQ(highlighted(), ANIM_ACTION11 + inv.current);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 0}));
  // Previous from 0 wraps to the last slot, 6.
  drelInventoryPrevious(&inv);
  EXPECT_EQ(inv.current, 6);

  // A compact list wraps at its first empty slot, both ways, and does not
  // step with a single item.
  drelInventoryFree(&inv);
  start(DREL_INVENTORY_KURT_ITEMS);
  drelInventoryAdd(&inv, OBJ_APPLE, 1);
  // With a single item, Next and Previous both stay on slot 0.
  drelInventoryNext(&inv);
  drelInventoryPrevious(&inv);
  EXPECT_EQ(inv.current, 0);
  drelInventoryAdd(&inv, OBJ_CLOAK, 1);
  drelInventoryAdd(&inv, OBJ_DECOYITEM, 1);
  // Previous from 0 wraps to the last filled slot, 2, not to slot 7.
  drelInventoryPrevious(&inv);
  EXPECT_EQ(inv.current, 2);
  EXPECT_EQ(highlighted(), ANIM_ACTION11 + 2);
  // Next from 2 wraps to 0 because slot 3 is empty.
  drelInventoryNext(&inv);
  EXPECT_EQ(inv.current, 0);
  drelInventorySelect(&inv, 8);   // outside: nothing
  EXPECT_EQ(inv.current, 0);
}

TEST_F(Inventory, MarksBySelector) {
  // The selector is created before start so that start hands it over together with the HUD.
  selector = guiObject("selector");
  start(DREL_INVENTORY_KURT_ITEMS);
  drelInventoryAdd(&inv, OBJ_APPLE, 1);
  drelInventoryAdd(&inv, OBJ_CLOAK, 1);
  // Marking slot 1 plays ANIM_ACTION11+1 on the selector and switches that icon to ANIM_ENABLED.
  drelInventorySetFlag(&inv, 1);
  EXPECT_TRUE(drelInventoryIsMarked(&inv, 1));
  // ANIM_ACTION11 to ANIM_ACTION11+7 covers the eight slots, so -1 means the selector shows no
  // mark.
  EXPECT_EQ(playing(selector, ANIM_ACTION11, ANIM_ACTION11 + 7), ANIM_ACTION11 + 1);
  EXPECT_TRUE(klAnimIsPlaying(drelInventoryIcon(&inv, 1), ANIM_ENABLED));
  drelInventoryClearFlag(&inv, 1);
  EXPECT_FALSE(drelInventoryIsMarked(&inv, 1));
  EXPECT_EQ(playing(selector, ANIM_ACTION11, ANIM_ACTION11 + 7), -1);
  EXPECT_TRUE(klAnimIsPlaying(drelInventoryIcon(&inv, 1), ANIM_DISABLED));
  // An empty slot's mark is no mark.
  drelInventorySetFlag(&inv, 4);
  EXPECT_FALSE(drelInventoryIsMarked(&inv, 4));
  EXPECT_EQ(playing(selector, ANIM_ACTION11, ANIM_ACTION11 + 7), -1);
}

// No selector is given here. Marker objects hung on the HUD slots, all starting in stasis, show
// the marks instead.
TEST_F(Inventory, MarksByMarkerObjects) {
  start(DREL_INVENTORY_DOCTOR_LEFT_HAND);
  drelInventoryAdd(&inv, OBJ_LIGHTER, 1);
  drelInventoryAdd(&inv, OBJ_LOAF, 1);
  KLGOB* markers[2];
  for (int i = 0; i < 2; i++) {
    markers[i] = klGobCreate("marker");
    klGobAttach(gui, hud, markers[i], hudSlot(i));
    klGobEnterStasis(markers[i]);
  }
  // Marking slot 1 takes only the marker on that HUD slot out of stasis. The icons are never put
  // into stasis.
  drelInventorySetFlag(&inv, 1);
  EXPECT_TRUE(klGobIsStasis(markers[0]));
  EXPECT_FALSE(klGobIsStasis(markers[1]));
  EXPECT_FALSE(klGobIsStasis(drelInventoryIcon(&inv, 0)));
  EXPECT_FALSE(klGobIsStasis(drelInventoryIcon(&inv, 1)));
  // Clearing the mark puts the slot 1 marker back into stasis.
  drelInventoryClearFlag(&inv, 1);
  EXPECT_TRUE(klGobIsStasis(markers[1]));
  EXPECT_FALSE(klGobIsStasis(drelInventoryIcon(&inv, 1)));
}

TEST_F(Inventory, ItemsAddedBeforeTheHudAppearWhenItIsHandedOver) {
  start(DREL_INVENTORY_KURT_ITEMS, false);
  drelInventoryAdd(&inv, OBJ_APPLE, 1);
  drelInventoryAdd(&inv, OBJ_GRENADEITEM, 5);
  // Items and marks are kept in the list even while there is no HUD, but no icons exist yet.
  drelInventorySetFlag(&inv, 1);
  EXPECT_EQ(types()[1], OBJ_GRENADEITEM);
  EXPECT_EQ(drelInventoryIcon(&inv, 0), nullptr);
  EXPECT_EQ(klGobGetChildCount(hud), 0);
  // Handing over the HUD creates icons for the items already held, applies the mark as
  // ANIM_ENABLED and shows the current highlight.
  drelInventorySetHud(&inv, klGobGetHandle(hud), KLGOB_NONE);
  EXPECT_EQ(iconSlot(0), hudSlot(0));
  EXPECT_EQ(iconSlot(1), hudSlot(1));
  EXPECT_TRUE(klAnimIsPlaying(drelInventoryIcon(&inv, 1), ANIM_ENABLED));
  EXPECT_EQ(highlighted(), ANIM_ACTION11);
  // Handing it over again makes no second icons.
  drelInventorySetHud(&inv, klGobGetHandle(hud), KLGOB_NONE);
  // The second handover leaves exactly the two icons from the first.
  EXPECT_EQ(klGobGetChildCount(hud), 2);

  // An item picked up before the HUD is there is kept, not lost.
  drelInventoryFree(&inv);
  start(DREL_INVENTORY_KURT_ITEMS, false);
  KLGOB* nade = make("nade", OBJ_GRENADEITEM);
  // Offering an item before any HUD is set still takes it and adds the class count of 5.
  EXPECT_EQ(drelInventoryOffer(&inv, nade), 1);
  EXPECT_TRUE(drelItemIsPicked(nade));
  EXPECT_EQ(drelInventoryCountOf(&inv, OBJ_GRENADEITEM), 5);
}

TEST_F(Inventory, TheEmptyHandTakesASlotWithoutAnIcon) {
  start(DREL_INVENTORY_DOCTOR_RIGHT_HAND);
  // The empty hand fills slot 0 but gets no icon, so the HUD holds only the lighter's icon, on
  // slot 1.
  drelInventoryAdd(&inv, DREL_INVENTORY_EMPTY_HAND, -1);
  drelInventoryAdd(&inv, OBJ_LIGHTER, 1);
  EXPECT_EQ(types()[0], DREL_INVENTORY_EMPTY_HAND);
  EXPECT_EQ(drelInventoryIcon(&inv, 0), nullptr);
  EXPECT_EQ(iconSlot(1), hudSlot(1));
  EXPECT_EQ(klGobGetChildCount(hud), 1);
}

TEST_F(Inventory, OfferTakesTheItemOnceWithItsClassCount) {
  start(DREL_INVENTORY_KURT_ITEMS);
  KLGOB* item = make("nade", OBJ_GRENADEITEM);
  // The item's class count, 5 for a grenade, is what gets added.
  EXPECT_EQ(drelInventoryOffer(&inv, item), 1);
  EXPECT_TRUE(drelItemIsPicked(item));
  EXPECT_EQ(drelInventoryCountOf(&inv, OBJ_GRENADEITEM), 5);
  EXPECT_EQ(drelInventoryOffer(&inv, item), 0);   // picked already
  EXPECT_EQ(drelInventoryCountOf(&inv, OBJ_GRENADEITEM), 5);
  // Type 520 is not an item, as ClassOfGob shows, so the offer is refused and slot 1 stays empty.
  KLGOB* plain = make("plain", 520, "apple");
  EXPECT_EQ(drelInventoryOffer(&inv, plain), 0);
  EXPECT_EQ(types()[1], 0);
}

TEST_F(Inventory, VisibilityPutsHudAndSelectorIntoStasis) {
  selector = guiObject("selector");
  start(DREL_INVENTORY_KURT_ITEMS);
  // Hiding the list puts both the HUD and the selector into stasis, and showing it takes both out
  // again.
  drelInventorySetVisible(&inv, 0);
  EXPECT_FALSE(drelInventoryIsVisible(&inv));
  EXPECT_TRUE(klGobIsStasis(hud));
  EXPECT_TRUE(klGobIsStasis(selector));
  drelInventorySetVisible(&inv, 1);
  EXPECT_TRUE(drelInventoryIsVisible(&inv));
  EXPECT_FALSE(klGobIsStasis(hud));
  EXPECT_FALSE(klGobIsStasis(selector));
}

// The block, written and read back through memory streams.
class InventoryBlock : public Inventory {
 protected:
  // The save must itself return true. memoryWrite gives back the bytes written.
  std::vector<uint8_t> saved() {
    return memoryWrite([&](klSaveStream* s) { EXPECT_TRUE(drelInventorySave(s, &inv)); });
  }
  static int load(drelInventoryState* into, const std::vector<uint8_t>& bytes, bool check = false) {
    klSaveStream* s = klSaveOpenMemory(bytes.data(), bytes.size());
    klSaveSetCheck(s, check);
    int ok = drelInventoryLoad(s, into) && !klSaveFailed(s);
    klSaveClose(s);
    return ok;
  }
  // Writes v little-endian into the 32-bit word at byte offset word*4. For example, word 3 covers
  // bytes 12 to 15.
  static void putWord(std::vector<uint8_t>& b, int word, uint32_t v) {
    for (int i = 0; i < 4; i++) b[(size_t)word * 4 + i] = (uint8_t)(v >> (8 * i));
  }
  // Compares the header fields and then each slot byte for byte with memcmp, padding included. The
  // slots pointers themselves are not compared, so states held in separate storage can match.
  static bool same(const drelInventoryState& a, const drelInventoryState& b) {
    if (a.hud != b.hud || a.selector != b.selector || a.visible != b.visible || a.slotCount != b.slotCount ||
        a.current != b.current || a.stacking != b.stacking || a.compact != b.compact)
      return false;
    for (int i = 0; i < a.slotCount; i++)
      if (memcmp(&a.slots[i], &b.slots[i], sizeof a.slots[i]) != 0) return false;
    return true;
  }
};

TEST_F(InventoryBlock, RoundTripsAtTheSizesOfBothShapes) {
  for (int kind : {DREL_INVENTORY_KURT_ITEMS, DREL_INVENTORY_DOCTOR_LEFT_HAND}) {
    drelInventoryFree(&inv);
    start(kind);
    // The casts give both branches of the conditional one type, since the OBJ_ and DREL_INVENTORY_
    // constants are mixed.
    drelInventoryAdd(&inv, kind == DREL_INVENTORY_KURT_ITEMS ? (int)OBJ_GRENADEITEM : (int)DREL_INVENTORY_EMPTY_HAND, 5);
    drelInventoryAdd(&inv, kind == DREL_INVENTORY_KURT_ITEMS ? OBJ_SNIPERBULLETITEM : OBJ_LOAF, -1);
    drelInventorySetFlag(&inv, 1);
    drelInventorySelect(&inv, 1);
    auto bytes = saved();
    // 28 header bytes are seven words; the bad-field test shows words 2 to 6 are visible, slot
    // count, current, stacking and compact. Each slot takes 16 bytes, four words, so 8 slots give
    // 156 bytes and 7 slots give 140.
    EXPECT_EQ(bytes.size(), 28u + 16u * (size_t)inv.slotCount);
    drelInventoryState back{};
    const drelInventoryShape& shape = drelInventoryShapes[kind];
    // The target is initialised with the opposite compact value, so the comparison proves the load
    // restores compact from the block.
    ASSERT_TRUE(drelInventoryInit(&back, shape.slots, !shape.compact));
    EXPECT_TRUE(load(&back, bytes));
    EXPECT_TRUE(same(back, inv));
    // The loaded icon handles match the saved ones, so both states find the same icon object.
    EXPECT_EQ(drelInventoryIcon(&back, 1), drelInventoryIcon(&inv, 1));
    drelInventoryFree(&back);
  }
}

// What the block's load refuses, the add does not put in a slot: whatever
// a list holds saves and loads back.
TEST_F(InventoryBlock, TheAddTakesWhatTheLoadTakes) {
  start(DREL_INVENTORY_KURT_ITEMS);
  const struct {
    int type, count;
  } refused[] = {{302, 1}, {-5, 1}, {OBJ_CLOAK, -2}, {OBJ_CLOAK, -8192}};
  for (const auto& r : refused) {
    drelInventoryAdd(&inv, r.type, r.count);
    EXPECT_EQ(drelInventoryTypeAt(&inv, 0), 0) << r.type << " " << r.count;
  }
  // A count of 0, the empty hand with a count of 1 and an unlimited apple are all taken, so the
  // apple lands in slot 2.
  drelInventoryAdd(&inv, OBJ_CLOAK, 0);
  drelInventoryAdd(&inv, DREL_INVENTORY_EMPTY_HAND, 1);
  drelInventoryAdd(&inv, OBJ_APPLE, -1);
  EXPECT_EQ(drelInventoryTypeAt(&inv, 2), OBJ_APPLE);
  drelInventoryState back{};
  ASSERT_TRUE(drelInventoryInit(&back, 8, 1));
  EXPECT_TRUE(load(&back, saved()));
  EXPECT_TRUE(same(back, inv));
  drelInventoryFree(&back);
}

TEST_F(InventoryBlock, RefusesTruncationsAndBadFieldsChangingNothing) {
  start(DREL_INVENTORY_KURT_ITEMS);
  drelInventoryAdd(&inv, OBJ_GRENADEITEM, 5);
  drelInventoryAdd(&inv, OBJ_APPLE, 1);
  const auto good = saved();
  drelInventoryState target{};
  ASSERT_TRUE(drelInventoryInit(&target, 8, 1));
  // The cloak gives the target contents that a partial load would visibly disturb.
  drelInventoryAdd(&target, OBJ_CLOAK, 1);
  // The copy shares the slots pointer with target, so the slot contents are copied separately.
  // unchanged repoints before at that copy before comparing.
  drelInventoryState before = target;
  std::vector<drelInventorySlot> beforeSlots(target.slots, target.slots + 8);
  auto unchanged = [&] {
    before.slots = beforeSlots.data();
    return same(target, before);
  };
  // Every 4-byte-aligned truncation, from empty up to one word short, must fail and leave target
  // as it was. The full block is never loaded in this loop.
  for (size_t n = 0; n < good.size(); n += 4) {
    EXPECT_FALSE(load(&target, std::vector<uint8_t>(good.begin(), good.begin() + (long)n))) << n;
    EXPECT_TRUE(unchanged());
  }
  // Word 7 onwards holds the slots at four words each: type, count, mark, and one word more. The
  // last case, word 7+4*3, is slot 3's type; in the good block slots 0 and 1 hold items and slot 2
  // is empty.
  struct {
    int word;
    uint32_t value;
  } bad[] = {
      {2, 2},                      // visible
      {3, 7},                      // the slot count of another owner
      {3, 9},
      {4, 8},                      // index past the slots
      {4, (uint32_t)-1},
      {5, 5}, {6, (uint32_t)-3},   // stacking, compact
      {7, 302},                    // a type with no row
      {7, (uint32_t)-5},
      {8, (uint32_t)-2},           // count below -1
      {9, 2},                      // mark
      {7 + 4 * 3, OBJ_CLOAK},      // an item after the first empty slot
  };
  for (auto& b : bad) {
    auto bytes = good;
    putWord(bytes, b.word, b.value);
    EXPECT_FALSE(load(&target, bytes)) << b.word << " " << b.value;
    EXPECT_TRUE(unchanged()) << b.word;
  }
  EXPECT_TRUE(load(&target, good, true));   // a check reads and changes nothing
  EXPECT_TRUE(unchanged());
  // A real load, without check, replaces target with the saved list.
  EXPECT_TRUE(load(&target, good));
  EXPECT_TRUE(same(target, inv));
  drelInventoryFree(&target);
}

}  // namespace
