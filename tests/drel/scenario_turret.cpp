// The sample's turret and decoy played on the real game: the turret on the
// second hall's east wall picks Kurt up when he stands before it and its
// shots reach him; out of its arc he is left alone; a decoy he throws
// draws its fire until the decoy is gone. The tree beside it hums.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/kinds/drelinv.h"
#include "drel/kinds/drelkurtgear.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelturret.h"
#include "kelm/klcommand.h"
#include "kelm/klgob.h"
#include "kelm/klquat.h"
#include "samplerun.h"

namespace {

class TurretScenario : public SampleRun {
 protected:
  KLGOB* kurt = nullptr;
  KLGOB* turret = nullptr;
  drelTurretData* t = nullptr;

  bool begin() {
    if (!startInLevel(1)) return false;
    // The hall's grunts would come for Kurt and hurt him by contact: only the
    // turret's shots are to reach him here.
    removeHallWalkers();
    kurt = drelGetPlayerGob();
    turret = klGobFromHandle(klGobFindByName("turret"));
    t = drelTurretDataOf(turret);
    return kurt && t;
  }
  void place(float x, float y, float yaw) {
    const fvector at = {x, y, kurt->position.z};
    quaternion facing;
    QuatFromEuler(&facing, yaw, 0, 0);
    klGobSetTransform(kurt, &at, &facing);
  }
  void press(int command) {
    Recording r;
    r.frame(SampleRun::kFrameUs / 1e6f, klGetCommandBinding(command));
    ASSERT_TRUE(play(r));
    frames(1);
  }
  // The turret's bearing to a point, in its own frame.
  float bearingTo(const fvector& p) {
    fvector v = p;
    VectorSub(&v, &turret->position);
    quaternion back = turret->orientation;
    QuatInverse(&back);
    QuatRotateVector(&v, &back);
    return std::atan2(-v.x, v.y);
  }
};

TEST_F(TurretScenario, TheTurretsShotsReachKurtBeforeItAndNotBesideIt) {
  ASSERT_TRUE(begin());
  // The tree's hum beside it, an ambient sound of the second hall.
  KLGOB* hum = klGobFromHandle(klGobFindByName("treehum"));
  ASSERT_NE(hum, nullptr);
  EXPECT_EQ(drelGobClassId(hum), GOBCLASS_AMBIENTSOUND);
  EXPECT_EQ(hum->sounds.count, 1);
  EXPECT_EQ(t->range, 25.0f);
  EXPECT_FLOAT_EQ(t->halfArc, 3.14159265f / 4);
  kurt->record->hitPoints = 100;
  place(0, 28, 0);
  std::vector<int> hitAt, costs;
  int hp = drelGetHitpoints(kurt);
  double shots = number("Save.turretHits");
  bool fired = false;
  for (int i = 0; i < 300 && hitAt.size() < 3; i++) {
    frames(1);
    fired = fired || t->state == DREL_TURRET_FIRING;
    if (drelGetHitpoints(kurt) < hp) {
      hitAt.push_back(i);
      costs.push_back(hp - drelGetHitpoints(kurt));
    }
    hp = drelGetHitpoints(kurt);
  }
  EXPECT_TRUE(fired);
  ASSERT_EQ(hitAt.size(), 3u);
  for (int c : costs) {
    EXPECT_GE(c, 2);
    EXPECT_LE(c, 10);
  }
  EXPECT_NEAR(hitAt[2] - hitAt[1], 60, 2);   // a shot each 2 s of its shooting animation
  EXPECT_GT(number("Save.turretHits"), shots);
  EXPECT_NEAR(number("turretShotX"), kurt->position.x, 1.5);
  EXPECT_NEAR(number("turretShotY"), kurt->position.y, 1.5);
  EXPECT_NEAR(t->yaw, bearingTo(kurt->position), 0.05);

  // Beside the turret, out of its arc, he is left alone.
  place(2, 14, 0);
  ASSERT_GT(std::fabs(bearingTo(kurt->position)), t->halfArc);
  frames(60);
  hp = drelGetHitpoints(kurt);
  frames(150);
  EXPECT_EQ(t->state, DREL_TURRET_SCANNING);
  EXPECT_EQ(drelGetHitpoints(kurt), hp);
  EXPECT_EQ(scriptErrors(), "");
}

TEST_F(TurretScenario, AThrownDecoyDrawsTheTurretsFire) {
  ASSERT_TRUE(begin());
  drelKurtData* d = drelKurtDataOf(kurt);
  ASSERT_NE(d, nullptr);
  place(2, 14, 0);   // facing north up the hall, out of the turret's arc
  frames(30);
  drelInventoryAdd(&d->items, OBJ_DECOYITEM, 1);
  int at = 0;
  while (at < 8 && drelInventoryTypeAt(&d->items, at) != OBJ_DECOYITEM) at++;
  ASSERT_LT(at, 8);
  while (d->items.current != at) {
    press(COM_INVNEXT);
    frames(1);
  }
  press(COM_INVENABLE);
  KLGOB* decoy = nullptr;
  for (int i = 0; i < 300 && !decoy; i++) {
    frames(1);
    for (int slot = 0; slot < KLGOB_MAX_HANDLES && !decoy; slot++) {
      KLGOB* g = klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(slot), (uint16_t)slot));
      if (g && drelGetGobType(g) == OBJ_DECOY) decoy = g;
    }
  }
  ASSERT_NE(decoy, nullptr) << "the thrown decoy never landed";
  EXPECT_EQ(drelGetAITargetGob(), decoy);
  // It lands up the hall behind the ledge; set down where the turret sees it.
  const fvector open = {-2, 22, decoy->position.z};
  const quaternion upright = decoy->orientation;
  klGobSetTransform(decoy, &open, &upright);
  const klGobHandle h = klGobGetHandle(decoy);
  const int hp = drelGetHitpoints(kurt);
  double shots = number("Save.turretHits");
  bool aimed = false;
  fvector where = decoy->position;
  for (int i = 0; i < 300 && klGobFromHandle(h); i++) {
    where = decoy->position;
    aimed = aimed || (t->state == DREL_TURRET_FIRING && std::fabs(t->yaw - bearingTo(where)) < 0.05f);
    frames(1);
  }
  EXPECT_TRUE(aimed) << "decoy at " << where.x << ", " << where.y;
  EXPECT_GT(number("Save.turretHits"), shots);
  EXPECT_EQ(drelGetHitpoints(kurt), hp);
  // Its 15 s run out, it goes flat and Kurt is the target again.
  for (int i = 0; i < 450 && klGobFromHandle(h); i++) frames(1);
  EXPECT_EQ(klGobFromHandle(h), nullptr);
  EXPECT_EQ(drelGetAITargetGob(), kurt);
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
