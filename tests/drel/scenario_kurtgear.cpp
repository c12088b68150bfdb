// The sample's scenario, Kurt's gear: he walks past the table of the
// first hall taking what lies on it, picks the super chaingun from his
// items with the inventory keys, stands where the turret of the second
// hall sees him and walks on through it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/kinds/drelitem.h"
#include "drel/kinds/drelkurtgear.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "kelm/klcommand.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klquat.h"
#include "samplerun.h"

namespace {

class KurtGearScenario : public SampleRun {
 protected:
  KLGOB* kurt = nullptr;
  drelKurtData* d = nullptr;

  int hitpoints() { return drelGetHitpoints(kurt); }
};

TEST_F(KurtGearScenario, ItemsFromTheTableTheSuperChaingunAndTheTurret) {
  ASSERT_TRUE(startInLevel(1));
  kurt = drelGetPlayerGob();
  ASSERT_NE(kurt, nullptr);
  d = drelKurtDataOf(kurt);
  ASSERT_NE(d, nullptr);
  kurt->record->hitPoints = 90;
  ASSERT_TRUE(walk(kPastTheTable));
  EXPECT_EQ(hitpoints(), 100);   // the apple, used at once
  EXPECT_EQ(klGobFromHandle(klGobFindByName("apple")) == nullptr ||
                drelItemIsPicked(klGobFromHandle(klGobFindByName("apple"))),
            true);
  EXPECT_EQ(drelInventoryCountOf(&d->items, OBJ_APPLE), 0);
  EXPECT_EQ(drelInventoryCountOf(&d->items, OBJ_GRENADEITEM), 10);
  EXPECT_EQ(drelInventoryCountOf(&d->items, OBJ_SUPERCHAINGUN), 2);
  EXPECT_EQ(drelInventoryCountOf(&d->items, OBJ_DECOYITEM), 3);
  int gunAt = 0;
  while (gunAt < 3 && drelInventoryTypeAt(&d->items, gunAt) != OBJ_SUPERCHAINGUN) gunAt++;
  ASSERT_LT(gunAt, 3);
  // The super chaingun chosen with the next-item key and used, its icon at
  // the HUD's SLOT09.
  ASSERT_GE(klGetCommandBinding(COM_INVNEXT), 0);
  ASSERT_GE(klGetCommandBinding(COM_INVENABLE), 0);
  EXPECT_EQ(d->items.current, 0);
  for (int i = 0; i < gunAt; i++) {
    press(klGetCommandBinding(COM_INVNEXT));
    frames(1);
  }
  EXPECT_EQ(d->items.current, gunAt);
  press(klGetCommandBinding(COM_INVENABLE));
  frames(1);
  EXPECT_EQ(d->gun, 1);
  EXPECT_EQ(d->ammo, 500);
  EXPECT_EQ(drelInventoryCountOf(&d->items, OBJ_SUPERCHAINGUN), 1);
  // The second one, used in turn, adds its rounds to the gun in hand.
  EXPECT_EQ(drelInventoryTypeAt(&d->items, d->items.current), OBJ_SUPERCHAINGUN);
  press(klGetCommandBinding(COM_INVENABLE));
  frames(1);
  EXPECT_EQ(d->ammo, 1000);
  EXPECT_EQ(drelInventoryCountOf(&d->items, OBJ_SUPERCHAINGUN), 0);
  KLGOB* icon = klGobFromHandle(d->gunIcon);
  KLGOB* hud = klGobFromHandle(d->items.hud);
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(icon->parent, hud->handle);
  EXPECT_EQ(icon->parentSlot, klGobGMGetSltIndexByName(hud, "SLOT09"));
  EXPECT_FALSE(klGobIsStasis(klGobFromHandle(d->ammoPanel)));

  // Through the door into the second hall, where the turret sees him; its
  // walkers would come for him too: only the turret's shots are counted.
  removeHallWalkers();
  ASSERT_TRUE(walk({{0, 8, 0}, {0, 16, 0}, {0, 27.5f, 0}}));
  frames(10);   // come to a stop
  EXPECT_GT(kurt->position.y, 12);
  const fvector line = {0, 28, kurt->position.z};   // before the turret, whatever he ran past it
  const quaternion facing = kurt->orientation;
  klGobSetTransform(kurt, &line, &facing);
  const double shotsBefore = number("Save.turretHits");
  std::vector<int> costs;
  int hp = hitpoints();
  for (int i = 0; i < 400 && costs.size() < 2; i++) {
    frames(1);
    if (hitpoints() < hp) costs.push_back(hp - hitpoints());
    hp = hitpoints();
  }
  ASSERT_EQ(costs.size(), 2u);
  for (int c : costs) {
    EXPECT_GE(c, 2);
    EXPECT_LE(c, 10);
  }
  EXPECT_GT(number("Save.turretHits"), shotsBefore);
  ASSERT_TRUE(walk({{0, 34, 0}}));
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
