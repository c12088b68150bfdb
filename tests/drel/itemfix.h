// Models for item tests: every item model of drel/tables/item_classes.tsv
// (a box, a "signpos" mount, ANIM_SPIN looping, ANIM_PICKUP once in half a
// second, ANIM_ENABLED and ANIM_DISABLED for its inventory icon), the four
// sign models, and a HUD model of eight slots "slot1".. with the
// highlight animations ANIM_ACTION10 to ANIM_ACTION18.
#pragma once
#include <set>
#include <string>

#include "drel/drelgametab.h"
#include "gamerig.h"
#include "kelm/klanim.h"
#include "tools/kindmodel.h"

inline kmModel itemModel() {
  kmModel m;
  m.slots = {kmBox("body", {-0.25f, -0.25f, 0}, {0.25f, 0.25f, 0.5f}), kmPoint("signpos", {0, 0, 1})};
  kmAnim spin, pickup, on, off;
  spin.id = ANIM_SPIN;
  pickup.id = ANIM_PICKUP;
  pickup.rate = 2;
  pickup.style = 1;
  on.id = ANIM_ENABLED;
  off.id = ANIM_DISABLED;
  m.anims = {spin, pickup, on, off};
  return m;
}

inline kmModel hudModel(int slots) {
  kmModel m;
  for (int i = 0; i < slots; i++) m.slots.push_back(kmPoint("slot" + std::to_string(i + 1), {(float)i, 0, 0}));
  for (int id = ANIM_ACTION10; id <= ANIM_ACTION11 + slots; id++) {
    kmAnim a;
    a.id = id;
    m.anims.push_back(a);
  }
  return m;
}

inline std::string unquote(const std::string& cell) { return cell.substr(1, cell.size() - 2); }

// The rig with those models in place.
class ItemRig : public GameRig {
 protected:
  void SetUp() override {
    GameRig::SetUp();
    std::set<std::string> models;
    for (auto& row : tableRows("drel/tables/item_classes.tsv")) models.insert(unquote(row[1]));
    for (auto& row : tableRows("drel/tables/item_sign_models.tsv")) models.insert(unquote(row[1]));
    for (const std::string& m : models) putModel(m, kmWrite(itemModel()));
    putModel("hud", kmWrite(hudModel(8)));
  }
  // The one animation of ids first..last that plays, -1 none.
  static int playing(KLGOB* gob, int first, int last) {
    for (int id = first; id <= last; id++)
      if (klAnimIsPlaying(gob, id)) return id;
    return -1;
  }
};
