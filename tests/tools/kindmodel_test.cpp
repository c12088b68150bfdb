// The kind models as the engine reads them: slots by name where they were
// put, boxes that rays meet from outside, solid or not, and custom keys
// that fire at their times on the slots they name.
#include <gtest/gtest.h>

#include "kelm/klanim.h"
#include "kelm/klray.h"
#include "modelfix.h"
#include "tools/kindmodel.h"

namespace {

class KindModel : public ModelTest {
 protected:
  KLGOB* load(const kmModel& m) {
    put("kind.mod", kmWrite(m));
    KLGOB* gob = show("k", "kind");
    EXPECT_NE(klGobGMGetModel(gob), nullptr);
    take();
    return gob;
  }
};

kmModel sample() {
  kmModel m;
  m.slots = {kmBox("body", {-1, -1, 0}, {1, 1, 2}, {0.5f, 0.2f, 0.1f}), kmPoint("mount", {0, 3, 1.5f}),
             kmBox("ghost", {4, -1, 0}, {6, 1, 2})};
  m.slots[1].boxes = {{{-0.25f, -0.25f, -0.25f}, {0.25f, 0.25f, 0.25f}}};
  m.slots[2].solid = false;
  kmAnim fire;
  fire.id = 7;
  fire.rate = 2;
  fire.style = 1;
  fire.keys = {{0.6f, 3, -1}, {0.3f, 12, 1}};
  kmAnim idle;
  idle.id = 2;
  m.anims = {fire, idle};
  return m;
}

TEST_F(KindModel, SlotsSitWhereTheyWerePutAndRaysMeetTheirOutsides) {
  KLGOB* gob = load(sample());
  ASSERT_EQ(klGobGMGetTotalSlots(gob), 3);
  EXPECT_EQ(klGobGMGetSltIndexByName(gob, "body"), 0);
  EXPECT_EQ(klGobGMGetSltIndexByName(gob, "mount"), 1);
  fvector at;
  quaternion q;
  klGobGMGetSlotWorld(gob, 1, &at, &q);
  EXPECT_FLOAT_EQ(at.x, 0);
  EXPECT_FLOAT_EQ(at.y, 3);
  EXPECT_FLOAT_EQ(at.z, 1.5f);
  EXPECT_TRUE(klGobGMIsSolid(gob, 0));
  EXPECT_FALSE(klGobGMIsSolid(gob, 2));
  EXPECT_GE(klGobGMGetModel(gob)->header->boxMax.y, 3.25f);   // the placed slot is inside the model's box

  struct {
    fvector from, to;
    int slot;
    fvector point, normal;
  } rays[] = {
      {{-5, 0, 1}, {5, 0, 1}, 0, {-1, 0, 1}, {-1, 0, 0}},
      {{0, 0, 9}, {0, 0, 1}, 0, {0, 0, 2}, {0, 0, 1}},
      {{0, 9, 1.5f}, {0, 0, 1.5f}, 1, {0, 3.25f, 1.5f}, {0, 1, 0}},   // the mount's box where it sits
      {{9, 0, 1}, {5, 0, 1}, 2, {6, 0, 1}, {1, 0, 0}},
  };
  for (const auto& r : rays) {
    klContact c;
    ASSERT_TRUE(klRayGob(gob, 4, &r.from, &r.to, 1, &c, nullptr, nullptr, 0)) << r.slot;
    EXPECT_EQ(c.slot, r.slot);
    EXPECT_NEAR(c.point.x, r.point.x, 1e-5f);
    EXPECT_NEAR(c.point.y, r.point.y, 1e-5f);
    EXPECT_NEAR(c.point.z, r.point.z, 1e-5f);
    EXPECT_NEAR(VectorDot(&c.normal, &r.normal), 1, 1e-5f) << r.slot;
  }
  // Only solid slots count for the solid filter: the ghost is passed.
  klContact c;
  fvector from = {9, 0, 1}, to = {-9, 0, 1};
  ASSERT_TRUE(klRayGob(gob, 4, &from, &to, 1, &c, nullptr, klRaySolidFilter, 0));
  EXPECT_EQ(c.slot, 0);
}

TEST_F(KindModel, CustomKeysFireAtTheirTimesOnTheirSlots) {
  KLGOB* gob = load(sample());
  klModelData* md = klGobGMGetModel(gob);
  // The rest pose first, without an id; the tracks of animation 7 name
  // their slots.
  EXPECT_EQ(md->anims[0].id, -1);
  ASSERT_NE(klGobGMFindAnim(gob, 7), nullptr);
  ASSERT_NE(klGobGMFindAnim(gob, 2), nullptr);
  std::vector<int> slots;
  for (int i = 0; i < md->targetCount; i++)
    if (md->targets[i].property == 23) slots.push_back(md->targets[i].slot);
  EXPECT_EQ(slots, std::vector<int>({1, -1}));

  klAnimPlay(gob, 7, KL_ANIM_SWITCH);   // twice a second: a quarter a frame of 1/8 s
  std::vector<std::string> log;
  for (int i = 0; i < 6; i++) {
    klGobGMUpdateAnims(gob);
    for (const std::string& line : take()) log.push_back(std::to_string(i) + " " + line);
  }
  EXPECT_EQ(log, Log({"1 animkey:k:12", "2 animkey:k:3", "4 animloop:k:7"}));
  EXPECT_FALSE(klAnimIsPlaying(gob, 7));   // played once
}

}  // namespace
