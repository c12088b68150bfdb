// Destructables, proximity doors and lava: their factory set-ups, damage
// and wrecks, doors stepped at a fixed frame time against the player's
// distance, lava on a driven global clock, and the two script calls on
// every kind of object value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/drelkinds.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelobject.h"
#include "gamerig.h"
#include "kelm/klanim.h"
#include "kelm/klphys.h"
#include "tools/kindmodel.h"
#include "zent/ztres.h"
#include "zent/zttime.h"

namespace {

constexpr float kDt = 0.125f;   // exact in binary, so times add up exactly

struct Hit {
  float at;
  int amount, type;
  KLGOB* attacker;
};
std::vector<Hit> hits;
void recordDamage(KLGOB*, KLGOB* attacker, int amount, int type, int) {
  hits.push_back({ztGetGlobalTime(), amount, type, attacker});
}

// A model with the given one-shot animations, each half a second long.
std::vector<uint8_t> animated(std::vector<int> ids) {
  kmModel m;
  m.slots = {kmBox("body", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1})};
  for (int id : ids) {
    kmAnim a;
    a.id = id;
    a.rate = 2;
    a.style = 1;
    m.anims.push_back(a);
  }
  return kmWrite(m);
}

class Object : public GameRig {
 protected:
  void SetUp() override {
    drelLuaUseGamePackage();
    GameRig::SetUp();
    hits.clear();
    putModel("box", animated({ANIM_DAMAGE0, ANIM_DIE}));
    putModel("door", animated({ANIM_OPEN, ANIM_CLOSE}));
    ztSetDeltaT(kDt);
    drelSetDifficulty(0.5f);   // drelDiffScale(h) is h
  }
  void TearDown() override {
    drelDeathReset();
    GameRig::TearDown();
    drelLuaSetGamePackage(nullptr);
  }
  // A character that records the damage that reaches its class.
  KLGOB* character() {
    drelGobClass ops = {};
    ops.onDamage = recordDamage;
    EXPECT_TRUE(drelKindsClass(GOBCLASS_KURT, ops));
    KLGOB* g = make("kurt", 7777);
    drelGobSetClass(g, GOBCLASS_KURT);
    drelGobSetDamageFilter(g, 0xffff);
    return g;
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) frame();
  }
};

TEST_F(Object, FactorySetUps) {
  KLGOB* crate = make("crate", OBJ_DESTRUCTABLE, "box", 20.9f, 1);
  ASSERT_NE(crate, nullptr);
  const drelGobRecord* r = crate->record;
  EXPECT_EQ(r->type, OBJ_DESTRUCTABLE);
  EXPECT_EQ(drelGobClassId(crate), GOBCLASS_DESTRUCTABLE);
  EXPECT_EQ(r->damageFilter, DAMAGE_GOODGUY | DAMAGE_SNIPER);
  EXPECT_EQ((r->flags & DREL_GOBF_IMPACT) >> DREL_GOBF_IMPACT_SHIFT, 2u);
  EXPECT_TRUE(r->flags & DREL_GOBF_EXPLODEONCONTACT);
  EXPECT_FALSE(r->flags & DREL_GOBF_TARGETABLE);
  EXPECT_EQ(r->hitPoints, 20);
  EXPECT_EQ(r->maximumHitPoints, 20);
  ASSERT_NE(crate->model, nullptr);
  EXPECT_STREQ(crate->model->model->name, "box");

  struct {
    float p[3];
    drelProxDoorData want;
  } doors[] = {{{6, 1.9f, -2.5f}, {0, 1, -2, 6, 0}}, {{0, 0, 7}, {0, 0, 7, 20, 0}}};
  for (const auto& c : doors) {
    KLGOB* door = make("door", OBJ_PROXDOOR1, "door", c.p[0], c.p[1], c.p[2]);
    EXPECT_EQ(drelGobClassId(door), GOBCLASS_PROXDOOR);
    const drelProxDoorData* d = drelProxDoorDataOf(door);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->open, c.want.open);
    EXPECT_EQ(d->stayOpen, c.want.stayOpen);
    EXPECT_EQ(d->spare, c.want.spare);
    EXPECT_EQ(d->radius, c.want.radius);
    EXPECT_EQ(d->locked, c.want.locked);
    EXPECT_NE(door->model, nullptr);
  }

  for (int type = OBJ_LAVA; type <= OBJ_LAVADEATH; type++) {
    SCOPED_TRACE(type);
    KLGOB* lava = make("lava", type, nullptr, 5.7f, 1.5f);
    EXPECT_EQ(drelGobClassId(lava), GOBCLASS_LAVA);
    const drelLavaData* d = drelLavaDataOf(lava);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, type);
    EXPECT_EQ(d->damage, 5);
    EXPECT_EQ(d->interval, 1.5f);
    EXPECT_EQ(d->lastDamage, 0.0f);
  }
}

// Each case: hit points and p1, the damages dealt one a frame, and what is
// left: hit points, whether OnDie ran, and whether the object is gone once
// its dying animation has ended.
TEST_F(Object, DestructablesTakeDamageDieOnceAndGoOrStay) {
  struct Case {
    const char* what;
    int hitpoints;
    float p1;
    float difficulty;
    std::vector<std::pair<int, int>> damages;   // amount, type
    int left, dies;
    bool gone;
    int maximum = 0;   // of those that live
  } cases[] = {
      {"wounded", 20, 0, 0.5f, {{5, DAMAGE_GOODGUY}, {3, DAMAGE_SNIPER}}, 12, 0, false, 20},
      {"other damage types pass by", 20, 0, 0.5f, {{5, DAMAGE_BADGUY}, {5, DAMAGE_LAVA}}, 20, 0, false, 20},
      {"scaled by the difficulty", 20, 0, 1.0f, {{30, DAMAGE_GOODGUY}}, 10, 0, false, 40},
      {"broken and deleted", 20, 0, 0.5f, {{15, DAMAGE_GOODGUY}, {15, DAMAGE_GOODGUY}, {5, DAMAGE_GOODGUY}}, 0, 1,
       true},
      {"broken into a wreck that takes no more", 20, 1, 0.5f, {{25, DAMAGE_GOODGUY}, {5, DAMAGE_GOODGUY}}, 0, 1,
       false},
      {"a negative scale keeps the given value", -5, 0, 1.0f, {{5, DAMAGE_GOODGUY}}, -5, 0, false, -5},
      {"no hit points: no damage", 0, 0, 0.5f, {{5, DAMAGE_GOODGUY}}, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drelSetDifficulty(c.difficulty);
    KLGOB* g = make("crate", OBJ_DESTRUCTABLE, "box", (float)c.hitpoints, c.p1);
    const klGobHandle h = klGobGetHandle(g);
    run("dies = 0  drelSetLuaEvent(crate, 'OnDie', function(self) dies = dies + 1 end)");
    bool wounded = false;
    for (auto [amount, type] : c.damages) {
      const int before = drelGetHitpoints(g);
      drelDealDamage(nullptr, g, amount, type, -1);
      if (drelGetHitpoints(g) > 0 && drelGetHitpoints(g) < before) {
        EXPECT_TRUE(klAnimIsPlaying(g, ANIM_DAMAGE0));
        wounded = true;
      }
      frame();
    }
    if (!wounded) {
      EXPECT_FALSE(klAnimIsPlaying(g, ANIM_DAMAGE0));
    }
    EXPECT_EQ(drelGetHitpoints(g), c.left);
    EXPECT_EQ(number("dies"), c.dies);
    if (c.dies) {
      EXPECT_EQ(klAnimIsPlaying(g, ANIM_DIE), !c.gone || klGobFromHandle(h));
      frames(6);
      EXPECT_EQ(klGobFromHandle(h) == nullptr, c.gone);
      if (!c.gone) {
        EXPECT_EQ(g->record->damageFilter, 0);
        EXPECT_EQ(g->record->maximumHitPoints, 0);
        drelGobClassAt(GOBCLASS_DESTRUCTABLE)->onDamage(g, nullptr, 5, DAMAGE_GOODGUY, -1);
        EXPECT_EQ(number("dies"), 1);
      }
    } else {
      EXPECT_EQ(g->record->maximumHitPoints, c.maximum);
      EXPECT_NE(klGobFromHandle(h), nullptr);
    }
    if (klGobFromHandle(h)) klGobDelete(g);
    frame();
  }
}

TEST_F(Object, TheClassDamageNeedsAFilterAndADestructableWithoutDyingAnimationGoesAtOnce) {
  KLGOB* g = make("crate", OBJ_DESTRUCTABLE, nullptr, 10);
  drelGobSetDamageFilter(g, 0);
  drelGobClassAt(GOBCLASS_DESTRUCTABLE)->onDamage(g, nullptr, 5, DAMAGE_GOODGUY, -1);
  EXPECT_EQ(drelGetHitpoints(g), 10);
  drelGobSetDamageFilter(g, DAMAGE_GOODGUY);
  const klGobHandle h = klGobGetHandle(g);
  drelDealDamage(nullptr, g, 10, DAMAGE_GOODGUY, -1);
  frame();
  EXPECT_EQ(klGobFromHandle(h), nullptr);
}

// One frame per row: where the player stands, then the doors' states after
// the frame. An animation plays for four frames and ends in the fifth,
// after that frame's think.
TEST_F(Object, DoorsOpenAndCloseByThePlayersDistance) {
  KLGOB* player = make("player", 7777);
  KLGOB* door = make("door", OBJ_PROXDOOR1, "door", 6);
  KLGOB* stay = make("stay", OBJ_PROXDOOR1, "door", 6, 1);
  KLGOB* wide = make("wide", OBJ_PROXDOOR1, "door", 0);
  auto at = [&](float y) { player->position = {0, y, 0}; };
  at(3);
  frame();   // no player object yet: nothing moves
  EXPECT_EQ(drelProxDoorDataOf(door)->open, 0);
  EXPECT_FALSE(klAnimIsPlaying(door, ANIM_OPEN));
  drelScene.playerObject = klGobGetHandle(player);

  struct Row {
    float y;
    int open, opening, closing;
    int stayOpen, wideOpen;
  } rows[] = {
      {10, 0, 0, 0, 0, 1},   // beyond 6, within 20
      {5, 1, 1, 0, 1, 1},    // in: both open
      {10, 1, 1, 0, 1, 1},   // out again while opening: stays open
      {10, 1, 1, 0, 1, 1},
      {10, 1, 1, 0, 1, 1},
      {10, 1, 0, 0, 1, 1},   // the opening ends after this frame's think
      {10, 0, 0, 1, 1, 1},   // now it closes; the stay-open door stays
      {5, 0, 0, 1, 1, 1},    // in while closing: stays closed
      {5, 0, 0, 1, 1, 1},
      {5, 0, 0, 1, 1, 1},
      {5, 0, 0, 0, 1, 1},
      {5, 1, 1, 0, 1, 1},    // closed: now it opens
      {5, 1, 1, 0, 1, 1},
      {5, 1, 1, 0, 1, 1},
      {5, 1, 1, 0, 1, 1},
      {5, 1, 0, 0, 1, 1},
      {6, 0, 0, 1, 1, 1},    // at the radius it closes
      {6, 0, 0, 1, 1, 1}, {6, 0, 0, 1, 1, 1}, {6, 0, 0, 1, 1, 1},
      {6, 0, 0, 0, 1, 1},
      {20, 0, 0, 0, 1, 0},   // at 20 the radius-0 door closes too
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE("row " + std::to_string(n++));
    at(r.y);
    frame();
    EXPECT_EQ(drelProxDoorDataOf(door)->open, r.open);
    EXPECT_EQ(klAnimIsPlaying(door, ANIM_OPEN), r.opening);
    EXPECT_EQ(klAnimIsPlaying(door, ANIM_CLOSE), r.closing);
    EXPECT_EQ(drelProxDoorDataOf(stay)->open, r.stayOpen);
    EXPECT_EQ(drelProxDoorDataOf(wide)->open, r.wideOpen);
  }
  at(19.9f);
  frames(5);
  EXPECT_EQ(drelProxDoorDataOf(wide)->open, 1);
}

TEST_F(Object, ALockedDoorClosesAtOnceAndIgnoresThePlayerUntilUnlocked) {
  KLGOB* player = make("player", 7777);
  drelScene.playerObject = klGobGetHandle(player);
  KLGOB* door = make("door", OBJ_PROXDOOR1, "door", 6);
  player->position = {0, 2, 0};
  frames(6);
  ASSERT_EQ(drelProxDoorDataOf(door)->open, 1);
  ASSERT_FALSE(klAnimIsPlaying(door, ANIM_OPEN));

  drelProxDoorLock(door, 1);
  EXPECT_EQ(drelProxDoorDataOf(door)->open, 0);
  EXPECT_EQ(drelProxDoorDataOf(door)->locked, 1);
  EXPECT_TRUE(klAnimIsPlaying(door, ANIM_CLOSE));
  const klAnimState* close = klGobGMFindAnim(door, ANIM_CLOSE);
  ASSERT_NE(close, nullptr);
  EXPECT_LT(close->weight, 1.0f);   // cross-faded, not switched
  frames(10);
  EXPECT_EQ(drelProxDoorDataOf(door)->open, 0);
  EXPECT_FALSE(klAnimIsPlaying(door, ANIM_OPEN));

  drelProxDoorLock(door, 0);
  EXPECT_EQ(drelProxDoorDataOf(door)->locked, 0);
  frame();
  EXPECT_EQ(drelProxDoorDataOf(door)->open, 1);
  EXPECT_TRUE(klAnimIsPlaying(door, ANIM_OPEN));

  // Locking a closed door only stores the lock.
  player->position = {0, 30, 0};
  frames(10);
  ASSERT_EQ(drelProxDoorDataOf(door)->open, 0);
  frames(5);
  drelProxDoorLock(door, 2);
  EXPECT_EQ(drelProxDoorDataOf(door)->locked, 2);
  EXPECT_FALSE(klAnimIsPlaying(door, ANIM_CLOSE));
}

// Touched every frame at dt 0.125 from global time 0: a timed kind deals
// its damage only once more than its interval has passed.
TEST_F(Object, TimedLavaDealsItsDamageOncePerInterval) {
  KLGOB* kurt = character();
  KLGOB* lava = make("lava", OBJ_LAVA, nullptr, 5, 1.0f);
  klContact c;
  klContactInit(&c);
  for (int i = 0; i <= 32; i++) {
    ztSetGlobalTime(i * kDt);
    drelLavaTouch(lava, kurt, &c);
  }
  ASSERT_EQ(hits.size(), 3u);
  const float want[] = {1.125f, 2.25f, 3.375f};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(hits[i].at, want[i]);
    EXPECT_EQ(hits[i].amount, 5);
    EXPECT_EQ(hits[i].type, DAMAGE_LAVA);
    EXPECT_EQ(hits[i].attacker, lava);
  }
  EXPECT_EQ(drelLavaDataOf(lava)->lastDamage, 3.375f);

  // Across the clock's wrap at 86400 the difference is taken forward.
  hits.clear();
  drelLavaDataOf(lava)->lastDamage = 86399.5f;
  ztSetGlobalTime(0.25f);
  drelLavaTouch(lava, kurt, &c);
  EXPECT_TRUE(hits.empty());
  ztSetGlobalTime(0.75f);
  drelLavaTouch(lava, kurt, &c);
  EXPECT_EQ(hits.size(), 1u);
}

TEST_F(Object, EachLavaKindsDamage) {
  KLGOB* kurt = character();
  kurt->physics = klGobPhysicsCreate();
  drelScene.playerObject = klGobGetHandle(kurt);
  struct {
    int kind;
    int amount, type;
    int perSecond;   // hits in a second of frames
  } kinds[] = {
      {OBJ_LAVA, 7, DAMAGE_LAVA, 1},
      {OBJ_LAVAFALL, 500, DAMAGE_LAVAFALL, 8},
      {OBJ_LAVAFLOAT, 500, DAMAGE_LAVAFLOAT, 8},
      {OBJ_LAVAELECTRIC, 7, DAMAGE_LAVAELECTRIC, 1},
      {OBJ_LAVADEATH, 500, DAMAGE_LAVADEATH, 8},
  };
  klContact c;
  klContactInit(&c);
  c.normal = {0, 0.6f, 0.8f};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    hits.clear();
    KLGOB* lava = make("lava", k.kind, nullptr, 7, 0.5f);
    for (int i = 1; i <= 8; i++) {
      ztSetGlobalTime(i * kDt);
      drelLavaTouch(lava, kurt, &c);
    }
    ASSERT_EQ((int)hits.size(), k.perSecond);
    EXPECT_EQ(hits[0].amount, k.amount);
    EXPECT_EQ(hits[0].type, k.type);
    EXPECT_EQ(hits[0].attacker, lava);
  }
  // The lava-float death pushes the player against the last contact's
  // normal, twice as fast.
  drelDeathStart(3);
  EXPECT_FLOAT_EQ(kurt->physics->inputVelocity.y, -1.2f);
  EXPECT_FLOAT_EQ(kurt->physics->inputVelocity.z, -1.6f);
  drelDeathReset();

  // Without a contact the push is none; without a character, or one
  // without a record, nothing happens.
  hits.clear();
  KLGOB* floater = make("floater", OBJ_LAVAFLOAT);
  drelLavaTouch(floater, kurt, nullptr);
  EXPECT_EQ(hits.size(), 1u);
  drelDeathStart(3);
  EXPECT_EQ(kurt->physics->inputVelocity.y, 0.0f);
  EXPECT_EQ(kurt->physics->inputVelocity.z, 0.0f);
  KLGOB* bare = klGobCreate("bare");
  klGobAttach(scene, nullptr, bare, -1);
  drelLavaTouch(floater, nullptr, &c);
  drelLavaTouch(floater, bare, &c);
  drelLavaTouch(nullptr, kurt, &c);
  drelLavaTouch(make("notlava", 7777), kurt, &c);
  EXPECT_EQ(hits.size(), 1u);
}

// The two script calls on a live object, nil, an object deleted since and
// one that klGobCreate made without a record.
TEST_F(Object, ScriptCallsOnEveryKindOfObjectValue) {
  make("door", OBJ_PROXDOOR1, "door", 6);
  make("old", OBJ_PROXDOOR1, "door", 6);
  run("klGobDelete(old)");
  frame();
  EXPECT_EQ(errorOf("drelProxDoorLock(door, 1)  drelProxDoorLock(nil, 1)  drelProxDoorLock(old, 1)"
                    "  drelCreateDestructable(nil, 5)  drelCreateDestructable(old, 5)"),
            "");
  EXPECT_EQ(drelProxDoorDataOf(gob("door"))->locked, 1);

  EXPECT_EQ(errorOf("bare = klGobCreate('bare')  klGobAttach(drelGetScene(), nil, bare)"
                    "  drelProxDoorLock(bare, 1)  drelCreateDestructable(bare, 9)"),
            "");
  KLGOB* bare = gob("bare");
  ASSERT_NE(bare, nullptr);
  ASSERT_TRUE(drelGobHasRecord(bare));
  EXPECT_EQ(drelGetGobType(bare), OBJ_DESTRUCTABLE);
  EXPECT_EQ(drelGobClassId(bare), GOBCLASS_DESTRUCTABLE);
  EXPECT_EQ(drelGetHitpoints(bare), 9);
  drelDealDamage(nullptr, bare, 4, DAMAGE_GOODGUY, -1);
  EXPECT_EQ(drelGetHitpoints(bare), 5);

  // A live object of another kind becomes a destructable too.
  EXPECT_EQ(errorOf("drelCreateDestructable(door, 3)"), "");
  EXPECT_EQ(drelGobClassId(gob("door")), GOBCLASS_DESTRUCTABLE);
  EXPECT_EQ(drelProxDoorDataOf(gob("door")), nullptr);
}

}  // namespace
