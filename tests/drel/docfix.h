// The Doctor's rig: his model "dr" (palms, torso, effect mount and an
// animation of every id he plays, the throw and ledge keys half-way), the
// ladder, the leaf blower and the shock effect, item models that also play
// the held-item animations, and worlds of a floor and of a ledge.
#pragma once
#include <cmath>
#include <initializer_list>

#include "drel/dreldeath.h"
#include "drel/dreldialog.h"
#include "drel/kinds/dreldoc.h"
#include "drel/kinds/dreldochand.h"
#include "drel/drelfactory.h"
#include "drel/kinds/drelitem.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "itemfix.h"
#include "kelm/klcommand.h"
#include "kelm/klphys.h"
#include "zent/zttime.h"

// An animation by id: a loop at rate 1 unless said.
inline kmAnim docAnim(int id, uint32_t style = 0, float rate = 1, std::vector<kmKey> keys = {}) {
  return kmAnimOf(id, rate, style, std::move(keys));
}

inline kmModel doctorModel() {
  kmModel m;
  m.slots = {kmBox("body", {-0.2f, -0.2f, 0.2f}, {0.2f, 0.2f, 1.6f}), kmPoint("DR_PALML", {-0.4f, 0.3f, 1.0f}),
             kmPoint("DR_PALMR", {0.4f, 0.3f, 1.0f}), kmPoint("fxpos", {0, 0, 1}),
             kmPoint("DR_TORSO", {0, -0.2f, 1.2f})};
  for (int row = 0; row < 3; row++)
    for (int i = 0; i < 9; i++) {
      bool seen = false;
      for (const kmAnim& a : m.anims) seen = seen || a.id == drelKurtMoveAnims[row][i];
      if (!seen) m.anims.push_back(docAnim(drelKurtMoveAnims[row][i]));
    }
  for (int id : {ANIM_READY1, ANIM_READY2, ANIM_READY3, ANIM_READY4, ANIM_READY5, ANIM_READY6, ANIM_READY7,
                 ANIM_READY8, ANIM_TURN, ANIM_ACTION01, ANIM_ACTION02, ANIM_ACTION03, ANIM_ACTION30, ANIM_ACTION38})
    m.anims.push_back(docAnim(id));
  for (int id : {ANIM_LAND, ANIM_KNOCKDOWN, ANIM_DIE, ANIM_ACTION00, ANIM_ACTION04, ANIM_ACTION14, ANIM_ACTION15,
                 ANIM_ACTION33, ANIM_ACTION42, ANIM_ACTION18, ANIM_ACTION23, ANIM_ACTION25, ANIM_ACTION26,
                 ANIM_ACTION44, ANIM_DAMAGE0, ANIM_DAMAGE1})
    m.anims.push_back(docAnim(id, 1, 2));
  m.anims.push_back(docAnim(ANIM_GRABLEDGE, 1, 2, {{0.5f, CUSTKEY_USER1}}));
  m.anims.push_back(docAnim(ANIM_THROW, 1, 2, {{0.5f, CUSTKEY_THROW}}));
  return m;
}

// A pick-up item that can also be held: its use, flame and pose animations.
inline kmModel heldItemModel() {
  kmModel m = itemModel();
  for (int id : {ANIM_HELD, ANIM_READY0, ANIM_ACTION00}) m.anims.push_back(docAnim(id));
  for (int id : {ANIM_USE, ANIM_ACTION01, ANIM_READY2}) m.anims.push_back(docAnim(id, 1, 2));
  return m;
}

class DocRig : public ItemRig {
 protected:
  KLGOB* doc = nullptr;
  drelDocData* d = nullptr;

  void SetUp() override {
    ItemRig::SetUp();
    drelDialogInit();
    klInitControl(150, 10);
    klEnableControl();
    ztSetDeltaT(1.0f / 60);
    for (auto& row : tableRows("drel/tables/item_classes.tsv")) putModel(unquote(row[1]), kmWrite(heldItemModel()));
    putModel("dr", kmWrite(doctorModel()));
    kmModel ladder;
    ladder.slots = {kmPoint("DUMMYDOC", {0, 0, 1})};
    for (int id : {ANIM_ACTION00, ANIM_ACTION01, ANIM_ACTION02}) ladder.anims.push_back(docAnim(id, 1, 2));
    putModel("ladder", kmWrite(ladder));
    kmModel leafer;
    leafer.slots = {kmPoint("blower", {0, 0.5f, 0})};
    leafer.anims = {docAnim(ANIM_HELD), docAnim(ANIM_ACTION00), docAnim(ANIM_DIE, 1, 2)};
    putModel("leafer", kmWrite(leafer));
    kmModel shock;
    shock.slots = {kmPoint("spark", {0, 0, 0})};
    shock.anims = {docAnim(ANIM_ACTION00)};
    putModel("effect03", kmWrite(shock));
    // The Molotov's explosion (618), which goes at the end of its animation.
    kmModel blast;
    blast.slots = {kmPoint("flash", {0, 0, 0})};
    blast.anims = {docAnim(ANIM_EXPLODE, 1, 2)};
    putModel("explode14", kmWrite(blast));
    putModel("ladderspot", kmWrite(itemModel()));
  }
  void TearDown() override {
    klFreeControl();
    ItemRig::TearDown();
  }

  // The Doctor as the player on a floor, his first step taken (no save point:
  // an empty hand in each list).
  void start(fvector at = {0, 0, 0.05f}) {
    floor();
    doc = make("doc", OBJ_DOC);
    ASSERT_NE(doc, nullptr);
    doc->position = at;
    drelSetPlayModeGobs(PLAYMODE_DOC, doc, nullptr);
    drelApplyPlayMode(PLAYMODE_DOC);
    drelEnablePlayerControl();
    d = drelDocDataOf(doc);
    ASSERT_NE(d, nullptr);
    step(40);   // landed, and the landing over
    ASSERT_TRUE(d->freeToAct);
  }
  void floor() {
    std::vector<mwBspNode> tree(1);
    putModel("floor", mwWriteModel(mwTreeWorld("floor", tree)));
    KLGOB* f = make("floor", 624, "floor");
    klGobGMGetModel(f);
  }
  // The game's frame for the game scene, the ground probed first.
  void step(int frames = 1) {
    for (int i = 0; i < frames; i++) {
      frame(true);
      d = drelDocDataOf(doc);
    }
  }
  // One frame with the commands fired.
  void tap(std::initializer_list<int> commands) {
    press(commands);
    step();
    release(commands);
  }
  // The items given and taken in hand.
  void hold(int left, int right) {
    if (left) {
      drelDocGiveItem(doc, left, 1);
      takeInHand(0, left);
    }
    if (right) {
      drelDocGiveItem(doc, right, 1);
      takeInHand(1, right);
    }
  }
  void takeInHand(int hand, int type) {
    drelInventoryState* inv = &d->hands[hand];
    for (int i = 0; i < inv->slotCount; i++)
      if (inv->slots[i].type == type) drelInventorySelect(inv, i);
    drelDocUseHand(doc, hand);
  }
  int hp() const { return doc->record->hitPoints; }
  // The conversation line queued, -1 none.
  int line() {
    int id = -1;
    for (int i = 0; KLGOB* g = klGobResolveAt(&gui->roots, i); i++)
      if (drelGetGobType(g) == DREL_DIALOG_TYPE && !(g->flags & KLGOB_DELETED)) id = drelParamInt(g, 0);
    return id;
  }
  int count(int type) {
    const drelItemClass* row = drelItemClassOf(type);
    return drelInventoryCountOf(&d->hands[row->inventory ? 1 : 0], type);
  }
  // Objects of the game scene of a type, not deleted.
  std::vector<KLGOB*> ofType(int type) {
    std::vector<KLGOB*> out;
    for (int i = 0; KLGOB* g = klGobResolveAt(&scene->roots, i); i++) collect(g, type, out);
    return out;
  }
  static void collect(KLGOB* g, int type, std::vector<KLGOB*>& out) {
    if (drelGetGobType(g) == type && !(g->flags & KLGOB_DELETED)) out.push_back(g);
    for (int i = 0; KLGOB* c = klGobGetChild(g, i); i++) collect(c, type, out);
  }
};
