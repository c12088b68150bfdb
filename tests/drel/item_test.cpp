// Pick-up items through the factory against drel/tables/item_classes.tsv,
// the toast's life on a driven global clock, the pick-up, and the Doctor's
// combinations against drel/tables/doc_combinations.tsv.
#include <gtest/gtest.h>

#include <map>

#include "drel/dreldialog.h"
#include "drel/drelfactory.h"
#include "drel/kinds/drelitem.h"
#include "itemfix.h"
#include "kelm/klanim.h"
#include "kelm/klgobgm.h"
#include "kelm/klsave.h"
#include "zent/ztres.h"
#include "zent/zttime.h"

namespace {

// Each test starts with the dialog initialised.
class Item : public ItemRig {
 protected:
  void SetUp() override {
    ItemRig::SetUp();
    drelDialogInit();   // the zoom slots free
  }
};

// Returns an empty string when the object has no model or the model has no loaded model.
std::string modelOf(KLGOB* g) { return g->model && g->model->model ? g->model->model->name : ""; }

// Returns the first live child on the "signpos" slot. The loop stops when klGobGetChild returns
// null past the last child.
KLGOB* signOf(KLGOB* g) {
  int slot = klGobGMGetSltIndexByName(g, "signpos");
  for (int i = 0; KLGOB* c = klGobGetChild(g, i); i++)
    if ((c->flags & KLGOB_ONSLOT) && c->parentSlot == slot && !(c->flags & KLGOB_DELETED)) return c;
  return nullptr;
}

// Adds up drelZoomSlotGet's return value over the eight zoom slots.
int zoomSlotsTaken() {
  int n = 0;
  float x, y, z;
  for (int i = 0; i < 8; i++) n += drelZoomSlotGet(i, &x, &y, &z);
  return n;
}

TEST_F(Item, EveryRowMadeThroughTheFactory) {
  // Columns: 0 type, 1 quoted model, 2 message, 3 atOnce, 4 picker, 5 sign row, 6 inventory, 7
  // gunValue, 8 timeValue, 9 count.
  auto rows = tableRows("drel/tables/item_classes.tsv");
  auto signs = tableRows("drel/tables/item_sign_models.tsv");
  // Both checks must hold: the table has 49 rows, and DREL_ITEM_CLASSES matches that count.
  ASSERT_EQ(rows.size(), 49u);
  ASSERT_EQ((int)rows.size(), DREL_ITEM_CLASSES);
  for (auto& row : rows) {
    const int type = std::stoi(row[0]);
    SCOPED_TRACE(row[0]);
    KLGOB* g = make("thing", type);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(drelGobClassId(g), GOBCLASS_ITEM);
    EXPECT_TRUE(drelItemIsItem(g));
    EXPECT_EQ(modelOf(g), unquote(row[1]));
    EXPECT_TRUE(klAnimIsPlaying(g, ANIM_SPIN));
    EXPECT_FALSE(g->record->flags & DREL_GOBF_TARGETABLE);
    EXPECT_FLOAT_EQ(g->record->bullseyeHeight, 0.5f);
    KLGOB* sign = signOf(g);
    ASSERT_NE(sign, nullptr);
    EXPECT_STREQ(sign->name, "thingsign");
    // Column 5 is a row index into item_sign_models.tsv, whose column 1 names the sign's model.
    EXPECT_EQ(modelOf(sign), unquote(signs.at(std::stoul(row[5]))[1]));
    const drelItemClass* c = drelItemClassOfGob(g);
    ASSERT_EQ(c, drelItemClassOf(type));
    EXPECT_EQ(c->type, type);
    EXPECT_EQ(c->message, std::stoi(row[2]));
    EXPECT_EQ(c->atOnce, std::stoi(row[3]));
    EXPECT_EQ(c->picker, std::stoi(row[4]));
    EXPECT_EQ(c->sign, std::stoi(row[5]));
    EXPECT_EQ(c->inventory, std::stoi(row[6]));
    EXPECT_FLOAT_EQ(c->gunValue, std::stof(row[7]));
    EXPECT_FLOAT_EQ(c->timeValue, std::stof(row[8]));
    EXPECT_EQ(c->count, std::stoi(row[9]));
    EXPECT_FALSE(drelItemIsPicked(g));
    // A frame passes after each delete, before the next row's object is made.
    klGobDelete(g);
    frame();
  }
  EXPECT_EQ(drelItemClassOf(302)->type, 0);   // no row: the zero row
  EXPECT_EQ(drelItemClassOf(0)->type, 0);
}

// The class-data word is read only from items: a plain object with class
// data of its own answers no row.
TEST_F(Item, ClassOfGobAnswersItemsOnly) {
  KLGOB* plain = make("plain", 520, "apple");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(drelItemClassOfGob(plain), nullptr);
  EXPECT_EQ(drelItemClassOfGob(nullptr), nullptr);
  EXPECT_FALSE(drelItemIsItem(plain));
}

// The name the sign takes is cut to what an object keeps.
TEST_F(Item, SignNameIsBounded) {
  // The name is sixteen characters long. The sign's name, "thingsign" for "thing" above, is cut
  // back to the same sixteen characters.
  KLGOB* g = make("averyverylongnam", OBJ_APPLE);
  ASSERT_NE(signOf(g), nullptr);
  EXPECT_STREQ(signOf(g)->name, "averyverylongnam");
}

// A plain GameRig, without ItemRig, has no item models put in place.
class ItemWithoutModels : public GameRig {};

TEST_F(ItemWithoutModels, StaysWithoutClassAndIsNeverPicked) {
  KLGOB* g = make("apple", OBJ_APPLE);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->model, nullptr);
  EXPECT_EQ(drelGobClassId(g), GOBCLASS_NONE);
  EXPECT_EQ(g->record->classData, nullptr);
  // The Lua counter shows whether OnPickedUp fires at all. With no class data, it never does.
  run("n = 0  function onPicked(item, t) n = n + 1 end  setEvent(apple, 'OnPickedUp', onPicked)");
  drelItemPickUp(g);
  EXPECT_EQ(drelItemIsPicked(g), 0);
  run("seen = n");
  EXPECT_EQ(number("seen"), 0);
}

// The toast on a driven global clock: full until 3 s, fading to 4 s, then
// gone; the same across the clock's wrap at 86400.
TEST_F(Item, ToastFadesFromThreeSecondsAndGoesAtFour) {
  // The second birth time crosses the wrap: 86398.5 + 2.9 = 86401.4, which becomes 1.4.
  for (float born : {100.0f, 86398.5f}) {
    SCOPED_TRACE(born);
    ztSetGlobalTime(born);
    KLGOB* toast = make("toast", OBJ_TOASTITEM);
    ASSERT_EQ(drelGobClassId(toast), GOBCLASS_ITEM);
    // Parameter 0 holds the global time at which the toast was made.
    EXPECT_EQ(drelParamFloat(toast, 0), born);
    klGobHandle h = klGobGetHandle(toast);
    struct {
      float after, transparency;
    } steps[] = {{2.9f, 1.0f}, {3.5f, 0.5f}};
    for (auto& s : steps) {
      float t = born + s.after;
      ztSetGlobalTime(t >= 86400 ? t - 86400 : t);
      frame();
      ASSERT_EQ(klGobFromHandle(h), toast);
      EXPECT_NEAR(toast->model->transparency, s.transparency, 1e-3) << s.after;
    }
    float t = born + 4.0f;
    ztSetGlobalTime(t >= 86400 ? t - 86400 : t);
    // Two frames pass at 4 s before the handle is expected to resolve to nothing.
    frame();
    frame();
    EXPECT_EQ(klGobFromHandle(h), nullptr);
  }
}

// Other items never fade.
TEST_F(Item, OnlyTheToastHasALife) {
  ztSetGlobalTime(10);
  KLGOB* apple = make("apple", OBJ_APPLE);
  ztSetGlobalTime(20);
  frame();
  frame();
  EXPECT_EQ(klGobFromHandle(klGobGetHandle(apple)), apple);
  EXPECT_FLOAT_EQ(apple->model->transparency, 1.0f);
}

TEST_F(Item, PickUpShowsTheMessageDropsTheSignAndEndsWithItsAnimation) {
  // The handler records the call count, the type passed and the item passed.
  run("n = 0  function onPicked(item, t) n = n + 1  lastType = t  lastItem = item end");
  struct {
    int type;
    int zoomSlots;   // a row without a message shows none
  } cases[] = {{OBJ_APPLE, 1}, {OBJ_UNMAGNUM, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.type);
    KLGOB* g = make("it", c.type);
    run("n = 0  setEvent(it, 'OnPickedUp', onPicked)");
    const int before = zoomSlotsTaken();
    drelItemPickUp(g);
    EXPECT_TRUE(drelItemIsPicked(g));
    EXPECT_TRUE(klAnimIsPlaying(g, ANIM_PICKUP));
    EXPECT_EQ(signOf(g), nullptr);
    EXPECT_EQ(zoomSlotsTaken() - before, c.zoomSlots);
    run("seen = n  seenType = lastType  same = (lastItem == it) and 1 or 0");
    EXPECT_EQ(number("seen"), 1);
    EXPECT_EQ(number("seenType"), c.type);
    EXPECT_EQ(number("same"), 1);
    drelItemPickUp(g);   // a second character in the same frame
    run("seen = n");
    EXPECT_EQ(number("seen"), 1);
    EXPECT_EQ(zoomSlotsTaken() - before, c.zoomSlots);
    klGobHandle h = klGobGetHandle(g);
    int frames = 0;
    // Runs frames until the object is gone, capped at 20.
    while (klGobFromHandle(h) && frames < 20) {
      frame();
      frames++;
    }
    EXPECT_EQ(klGobFromHandle(h), nullptr);
    EXPECT_GE(frames, 4);   // half a second at 1/8 s a frame
  }
}

// The item's block: the picked flag, 4 bytes; any other flag value or a
// short block fails the stream and keeps the class data.
TEST_F(Item, SavedStateIsThePickedFlag) {
  KLGOB* g = make("apple", OBJ_APPLE);
  const drelGobClass& ops = *drelGobClassAt(GOBCLASS_ITEM);
  static_cast<drelItemData*>(g->record->classData)->picked = 1;
  // The picked flag is written as one little-endian 32-bit word, here 1, 0, 0, 0.
  EXPECT_EQ(memoryWrite([&](klSaveStream* s) { ops.saveState(g, s); }), (std::vector<uint8_t>{1, 0, 0, 0}));
  struct {
    std::vector<uint8_t> bytes;
    int type;
    bool ok;
    int picked, row;
  } cases[] = {
      {{0, 0, 0, 0}, OBJ_APPLE, true, 0, OBJ_APPLE},
      {{1, 0, 0, 0}, OBJ_GRENADEITEM, true, 1, OBJ_GRENADEITEM},
      {{1, 0, 0, 0}, 302, true, 1, 0},   // no row: the zero row
      {{2, 0, 0, 0}, OBJ_APPLE, false, 1, OBJ_APPLE},
      {{0, 0, 0}, OBJ_APPLE, false, 1, OBJ_APPLE},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.type);
    g->record->type = (uint16_t)c.type;
    // picked and the row are reset before each case, so the failing cases show that both values
    // are kept.
    static_cast<drelItemData*>(g->record->classData)->picked = 1;
    static_cast<drelItemData*>(g->record->classData)->row = drelItemClassOf(OBJ_APPLE);
    klSaveStream* in = klSaveOpenMemory(c.bytes.data(), c.bytes.size());
    ops.loadState(g, in);
    EXPECT_EQ(!klSaveFailed(in), c.ok);
    klSaveClose(in);
    EXPECT_EQ(drelItemIsPicked(g), c.picked);
    EXPECT_EQ(drelItemClassOfGob(g)->type, c.row);
  }
}

std::map<std::string, int> objConstants() {
  // "0" maps to 0, so an empty combination cell given as 0 resolves like a name.
  std::map<std::string, int> m = {{"0", 0}};
  for (auto& row : tableRows("drel/tables/script_constants.tsv"))
    if (row[0] == "OBJ_") m[row[1]] = std::stoi(row[2]);
  return m;
}

int cellType(const std::map<std::string, int>& objs, const std::string& cell) {
  auto it = objs.find(cell);
  // A cell that is not an OBJ_ name is read as a number.
  return it != objs.end() ? it->second : std::stoi(cell);
}

TEST(ItemCombinations, FoundByOrderedPairFromTheTable) {
  auto objs = objConstants();
  auto rows = tableRows("drel/tables/doc_combinations.tsv");
  ASSERT_EQ(rows.size(), 17u);
  std::set<int> projectiles;
  for (auto& row : tableRows("drel/tables/projectile_classes.tsv")) projectiles.insert(std::stoi(row[0]));
  for (size_t i = 0; i < rows.size(); i++) {
    auto& row = rows[i];
    SCOPED_TRACE(row[0] + " " + row[1]);
    int first = cellType(objs, row[0]), second = cellType(objs, row[1]);
    const drelDocCombination* c = drelItemFindCombination(first, second);
    ASSERT_NE(c, nullptr);
    // The combination found must be the table entry at the same index as its row.
    EXPECT_EQ(c, &drelDocCombinationTable[i]);
    const int fields[] = {c->first, c->second, c->required, c->result, c->kind, c->animation,
                          c->secondAnimation, c->message, c->missingMessage, c->flags};
    for (int f = 0; f < 10; f++) EXPECT_EQ(fields[f], cellType(objs, row[f])) << f;
    // The first item of a pair comes from inventory 0 and the second from inventory 1.
    if (first) {
      EXPECT_EQ(drelItemClassOf(first)->inventory, 0);
    }
    if (second) {
      EXPECT_EQ(drelItemClassOf(second)->inventory, 1);
    }
    if (c->required) {
      EXPECT_EQ(drelItemClassOf(c->required)->type, c->required);
    }
    if (c->result) {
      bool item = drelItemClassOf(c->result)->type == c->result;
      // The result must be an item type, a projectile type, or 618.
      EXPECT_TRUE(item || projectiles.count(c->result) || c->result == 618) << c->result;
    }
  }
  // The lookup uses the ordered pair: loaf then toaster finds nothing, while toaster then loaf
  // gives toast.
  EXPECT_EQ(drelItemFindCombination(OBJ_LOAF, OBJ_TOASTER), nullptr);
  EXPECT_EQ(drelItemFindCombination(OBJ_TOASTER, OBJ_LOAF)->result, OBJ_TOAST);
  EXPECT_EQ(drelItemFindCombination(0, 0), nullptr);
}

}  // namespace
