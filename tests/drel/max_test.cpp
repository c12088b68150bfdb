// Max through the factory on the game rig: his creation, each row of
// drel/tables/max_guns.tsv on a target, the throw and the closing up of his
// arms, the scripted jump, his save-point entry and his instant-save block.
// (His moves, turns, jetpacks, slow motion and gun periods by recorded input
// through the sample game are tests/drel/scenario_max.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drel/kinds/drelbullet.h"
#include "drel/kinds/drelitem.h"
#include "drel/dreldilate.h"
#include "drel/drelfactory.h"
#include "drel/drelinstant.h"
#include "drel/drelkinds.h"
#include "drel/kinds/drelkurt.h"
#include "drel/kinds/drelmax.h"
#include "drel/kinds/drelmaxgun.h"
#include "drel/drelmode.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelmove.h"
#include "drel/kinds/drelplayer.h"
#include "drel/dreloptions.h"
#include "drel/drelprogress.h"
#include "kelm/klanim.h"
#include "kelm/klcommand.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klrigid.h"
#include "kelm/klsave.h"
#include "kelm/klscene.h"
#include "glwindow.h"
#include "maxfix.h"
#include "tools/modwrite.h"

namespace {

constexpr float kDt = 1.0f / 60;

class Max : public MaxRig {
 protected:
  KLGOB* max = nullptr;
  drelMaxData* m = nullptr;
  int frameNo = 0;

  void SetUp() override {
    MaxRig::SetUp();
    std::vector<mwBspNode> floor(1);
    floor[0].nz = 1;
    putModel("floor", mwWriteModel(mwTreeWorld("floor", floor)));
    klGobGMGetModel(make("floor", OBJ_SCENERY, "floor"));
    klInitControl(DREL_COMMAND_NAMES, 16);
    for (int c = 0; c < DREL_COMMAND_NAMES; c++) klMakeCommand(c, drelCommandNames[c], KL_COMMAND_REPEAT, 0, 0);
    run("hitN = 0 hitFrames = ''\n"
        "function Hit(self, attacker, amount, kind, slot)\n"
        "  hitN = hitN + 1\n"
        "  hitFrames = hitFrames .. frameNo .. ' '\n"
        "  hitAmount = amount hitKind = kind hitSlot = slot\n"
        "end\n");
  }
  void TearDown() override {
    klFreeControl();
    MaxRig::TearDown();
  }

  void makeMax(float x = 0, float y = 0, float z = 0.05f) {
    max = make("max", OBJ_MAX);
    ASSERT_NE(max, nullptr);
    m = drelMaxDataOf(max);
    ASSERT_NE(m, nullptr);
    max->position = {x, y, z};
    m->firstThink = 0;
  }
  void makePlayer() {
    makeMax();
    drelScene.playerObject = klGobGetHandle(max);
    drelScene.playerControl = 1;
  }
  // The commands held this frame, at value 1; every other one released.
  void hold(std::initializer_list<int> commands) {
    for (int c = 0; c < DREL_COMMAND_NAMES; c++) {
      klCommand* k = klGetCommand(c);
      k->fired = 0;
      k->value = 0;
    }
    for (int c : commands) {
      klGetCommand(c)->fired = 1;
      klGetCommand(c)->value = 1;
    }
  }
  void tick(int n = 1) {
    for (int i = 0; i < n; i++) {
      frameNo++;
      run("frameNo = " + std::to_string(frameNo));
      ztSetRealDeltaT(kDt);
      drelSceneProbeGround(scene);
      step();
      drelDilateUpdate();
    }
  }
  KLGOB* target(float x, float y) {
    KLGOB* t = make("target", OBJ_SCENERY, "magnum");
    t->position = {x, y, 1};
    drelGobSetTargetable(t, 1);
    drelGobSetDamageFilter(t, DAMAGE_GOODGUY);
    drelGobGetRecord(t)->hitPoints = 1000;
    lua_beginblock();
    drelPushGob(t);
    lua_setglobal("gobNamed");
    lua_endblock();
    run("setEvent(gobNamed, 'OnDamage', Hit)");
    return t;
  }
  std::vector<int> hitFrames() {
    std::vector<int> f;
    std::stringstream in(text("hitFrames"));
    for (int n; in >> n;) f.push_back(n);
    return f;
  }
  int countOfType(int type) {
    int n = 0;
    for (int i = 0; i < scene->roots.count; i++) {
      KLGOB* g = klGobResolveAt(&scene->roots, i);
      if (g && !(g->flags & KLGOB_DELETED) && drelGetGobType(g) == type) n++;
    }
    return n;
  }
};

TEST_F(Max, MadeByTheFactoryWithHisArmsAndNothingWithoutAModel) {
  makeMax();
  EXPECT_EQ(drelGobClassId(max), GOBCLASS_MAX);
  EXPECT_EQ(max->record->hitPoints, 200);
  EXPECT_EQ(max->record->maximumHitPoints, 200);
  EXPECT_EQ(drelGobGetDamageFilter(max), 2262);
  EXPECT_FLOAT_EQ(max->record->bullseyeHeight, 1.2f);
  EXPECT_FALSE(max->record->flags & DREL_GOBF_TARGETABLE);
  EXPECT_TRUE(max->flags & KLGOB_FORCEFIELD);
  ASSERT_NE(max->physics, nullptr);
  EXPECT_FLOAT_EQ(max->physics->cylHeight, 2.1f);
  EXPECT_FLOAT_EQ(max->physics->cylDiameter, 0.8f);
  EXPECT_EQ(m->inv.slotCount, 8);
  EXPECT_EQ(m->inv.stacking, 0);
  EXPECT_EQ(m->inv.compact, 1);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    const drelMaxArm& a = m->arms[i];
    EXPECT_EQ(a.gun, KLGOB_NONE);
    EXPECT_EQ(a.slot, -1);
    EXPECT_FLOAT_EQ(a.fire, -1.0f);
    ASSERT_NE(a.aim, nullptr);
    EXPECT_EQ(a.aim, klGobGMFindAnim(max, ANIM_ACTION11 + i));
    EXPECT_EQ(a.shoot, klGobGMFindAnim(max, ANIM_ACTION15 + i));
    EXPECT_EQ(a.draw, klGobGMFindAnim(max, ANIM_ACTION00 + i));
    EXPECT_EQ(a.toss, klGobGMFindAnim(max, ANIM_ACTION05 + i));
    EXPECT_EQ(a.aim->priority, 10);
    EXPECT_EQ(a.shoot->priority, 11);
    EXPECT_EQ(a.draw->priority, 12);
    EXPECT_EQ(a.toss->priority, 13);
    EXPECT_NE(m->armSlots[i], nullptr);
  }
  EXPECT_NE(m->head, nullptr);
  KLGOB* ricochet = klGobFromHandle(m->ricochet);
  ASSERT_NE(ricochet, nullptr);
  EXPECT_EQ(drelGetGobType(ricochet), 624);

  KLGOB* bare = make("bare", OBJ_MAX, "nosuchmodel");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(drelMaxDataOf(bare), nullptr);
  drelMaxGiveItem(bare, OBJ_UZI, 0);
  drelMaxAIGiveGun(bare, OBJ_UZI);
  EXPECT_EQ(drelMaxAIJumpToPoint(bare, "nowhere", 3), 1);
  tick(3);
}

// Each gun of the table on a target in front of Max: the time between
// shots is 1/rate + interval (within a frame), the damage and its bits
// the table's, the projectiles of their kind leave from the hand slot.
TEST_F(Max, EachGunShootsAtItsPeriodWithItsDamage) {
  auto rows = tableRows("drel/tables/max_guns.tsv");
  ASSERT_EQ((int)rows.size(), DREL_MAX_GUNS);
  for (auto& row : rows) {
    SCOPED_TRACE(row[0]);
    const int type = std::stoi(row[0].substr(row[0].find('(') + 1));
    const float period = 1 / std::stof(row[2]) + std::stof(row[3]);
    makeMax();
    run("hitN = 0 hitFrames = ''");
    KLGOB* t = target(0, 6);
    drelMaxGiveItem(max, type, 0);
    tick(20);   // the draw ends
    ASSERT_EQ(m->arms[0].item, type);
    const drelMaxGun* g = drelMaxGunFind(type);
    ASSERT_NE(g, nullptr);
    const int projectile = g->shot == DREL_MAXSHOT_PROJECTILE ? g->projectile : 0;
    std::vector<int> shots;
    int before = projectile ? countOfType(projectile) : 0;
    fvector hand;
    quaternion q;
    bool placed = false;
    drelMaxAIShoot(max, 1);
    for (int f = 0; f < 60 * 5; f++) {
      klGobGMGetSlotWorld(max, klGobGMGetSltIndexByName(max, "MAX_GUNHAND1"), &hand, &q);
      tick();
      if (!projectile) continue;
      int now = countOfType(projectile);
      if (now > before) {
        shots.push_back(frameNo);
        if (!placed) {
          for (int i = 0; i < scene->roots.count; i++) {
            KLGOB* b = klGobResolveAt(&scene->roots, i);
            if (b && drelGetGobType(b) == projectile) {
              fvector d = b->prevPosition;
              VectorSub(&d, &hand);
              EXPECT_LT(VectorLength(&d), 0.05f);
              placed = true;
            }
          }
        }
      }
      before = now;
    }
    if (!projectile) {
      shots = hitFrames();
      ASSERT_GT(number("hitN"), 2);
      EXPECT_EQ(number("hitAmount"), std::stoi(row[6]));
      const int bits = row[5] == "hit-scan with knockdown" ? (DAMAGE_GOODGUY | DAMAGE_KNOCKDOWN) : DAMAGE_GOODGUY;
      EXPECT_EQ(number("hitKind"), bits);
    } else {
      EXPECT_TRUE(placed);
    }
    ASSERT_GT(shots.size(), 2u);
    for (size_t i = 1; i < shots.size(); i++)
      EXPECT_NEAR((shots[i] - shots[i - 1]) * kDt, period, kDt * 1.01f) << "shot " << i;
    klGobDelete(max);
    klGobDelete(t);
    tick();
  }
}

// Max given a new model mid-fight (drelGiveModel, as a script does): his
// arms' animations and his arm and head slots are those of the new model,
// and he keeps shooting.
TEST_F(Max, ANewModelMidFightKeepsHisArmsAndShots) {
  makeMax();
  target(0, 6);
  drelMaxGiveItem(max, OBJ_UZI, 0);
  tick(20);
  ASSERT_EQ(m->arms[0].item, OBJ_UZI);
  drelMaxAIShoot(max, 1);
  tick(30);
  const int hitsBefore = (int)number("hitN");
  ASSERT_GT(hitsBefore, 0);
  const klModelInstance* old = max->model;
  drelGiveModel(max, "max");
  ASSERT_NE(max->model, old);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    const drelMaxArm& a = m->arms[i];
    EXPECT_EQ(a.aim, klGobGMFindAnim(max, ANIM_ACTION11 + i));
    EXPECT_EQ(a.shoot, klGobGMFindAnim(max, ANIM_ACTION15 + i));
    EXPECT_EQ(a.draw, klGobGMFindAnim(max, ANIM_ACTION00 + i));
    EXPECT_EQ(a.toss, klGobGMFindAnim(max, ANIM_ACTION05 + i));
    ASSERT_NE(a.shoot, nullptr);
    EXPECT_EQ(a.shoot->priority, 11);
    const char* const arms[] = {"MAX_ARMR1", "MAX_ARML1", "MAX_ARMR1_1", "MAX_ARML1_1"};
    EXPECT_EQ(m->armSlots[i], klGobGMGetSlot(max, klGobGMGetSltIndexByName(max, arms[i])));
  }
  EXPECT_EQ(m->head, klGobGMGetSlot(max, klGobGMGetSltIndexByName(max, "MAX_HEAD")));
  tick(60);
  EXPECT_EQ(m->arms[0].item, OBJ_UZI);
  EXPECT_GT((int)number("hitN"), hitsBefore);
}

// A magnum with one round: its shot empties the slot, the gun is thrown
// off to Max's left and fades out by 1.2 s; the uzi of the second arm
// moves to the first once no arm animation plays; with every arm full,
// equip adds no gun; the unlimited magnum never runs out.
TEST_F(Max, AnEmptyGunIsThrownAndTheArmsCloseUp) {
  makeMax();
  drelInventoryAdd(&m->inv, OBJ_MAGNUM, 1);
  drelMaxEquip(max, m);
  drelMaxGiveItem(max, OBJ_UZI, 1);
  tick(20);
  const klGobHandle magnum = m->arms[0].gun, uzi = m->arms[1].gun;
  ASSERT_NE(magnum, KLGOB_NONE);
  drelMaxAIShoot(max, 1);
  tick(2);
  EXPECT_EQ(drelInventoryTypeAt(&m->inv, 0), OBJ_UZI);
  EXPECT_EQ(m->arms[1].slot, 0);
  EXPECT_TRUE(klAnimIsPlaying(max, ANIM_ACTION05));
  drelMaxAIShoot(max, 0);
  int frames = 0;
  while (m->arms[0].gun == magnum && frames < 60) tick(), frames++;
  KLGOB* thrown = klGobFromHandle(magnum);
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(drelGobClassId(thrown), GOBCLASS_MAXGUN);
  EXPECT_EQ(thrown->parent, KLGOB_NONE);
  ASSERT_NE(thrown->rigidBody, nullptr);
  fvector left;
  QuatXDir(&left, &max->orientation);
  EXPECT_NEAR(VectorDot(&thrown->rigidBody->state.P, &left), -5.0f, 0.5f);
  const float thrownAt = drelParamFloat(thrown, 0);
  tick(60);
  EXPECT_EQ(m->arms[0].gun, uzi);
  EXPECT_EQ(m->arms[0].item, OBJ_UZI);
  EXPECT_EQ(m->arms[1].item, 0);
  KLGOB* u = klGobFromHandle(uzi);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->parentSlot, klGobGMGetSltIndexByName(max, "MAX_GUNHAND1"));
  while (clock - thrownAt < 1.2f + 2 * kDt) tick();
  EXPECT_EQ(klGobFromHandle(magnum), nullptr);

  // Four arms full: a fifth gun stays in the inventory.
  for (int s = 1; s < 5; s++) drelMaxGiveItem(max, OBJ_MAGNUM, s);
  tick(20);
  EXPECT_EQ(m->armed, 4);
  EXPECT_EQ(drelInventoryTypeAt(&m->inv, 4), OBJ_MAGNUM);
  EXPECT_FALSE(drelInventoryIsMarked(&m->inv, 4));
}

TEST_F(Max, TheThrownGunKeepsFullOpacityUntilItFades) {
  makeMax();
  KLGOB* gun = make("loose", OBJ_SCENERY, "uzi");
  drelMaxThrowGun(max, gun, 1);
  ASSERT_EQ(drelGobClassId(gun), GOBCLASS_MAXGUN);
  struct Case {
    float after, transparency;
  } cases[] = {{0.5f, 1.0f}, {0.85f, 1.0f}, {1.0f, 0.7f}, {1.1f, 0.45f}};
  const float at = drelParamFloat(gun, 0);
  const klGobHandle handle = klGobGetHandle(gun);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    while (clock - at < c.after) step();
    ASSERT_EQ(klGobFromHandle(handle), gun);
    EXPECT_NEAR(gun->model->transparency, c.transparency, 0.05f);
  }
  while (clock - at < 1.25f) step();
  EXPECT_EQ(klGobFromHandle(handle), nullptr);
}

TEST_F(Max, TheUnlimitedMagnumNeverRunsOut) {
  makeMax();
  drelInventoryAdd(&m->inv, OBJ_UNMAGNUM, -1);
  drelMaxEquip(max, m);
  tick(20);
  drelMaxAIShoot(max, 1);
  tick(60 * 20);
  EXPECT_EQ(drelInventoryTypeAt(&m->inv, 0), OBJ_UNMAGNUM);
  EXPECT_EQ(m->inv.slots[0].count, -1);
  EXPECT_EQ(m->arms[0].item, OBJ_UNMAGNUM);
}

// The scripted jump lands where the point is: the position where Max
// comes down through the point's height is within one frame's travel.
TEST_F(Max, JumpToPointComesDownOnThePoint) {
  for (float rise : {0.0f, 2.0f, -3.0f}) {
    SCOPED_TRACE(rise);
    const float z0 = (rise < 0 ? -rise : 0) + 0.05f;
    scene->floorHeight = -100;
    makeMax(0, 0, z0);
    drelMaxInitAI(max);
    run("points = {there = {x = 2, y = 8, z = " + std::to_string(z0 + rise) + ", f = 0}}");
    EXPECT_EQ(drelMaxAIJumpToPoint(max, "there", 3), 1);
    const float planar = m->jumpPlanar;
    EXPECT_GT(planar, 0);
    bool up = false, crossed = false;
    fvector at = {};
    for (int f = 0; f < 240 && !crossed; f++) {
      const fvector before = max->position;
      tick();
      if (max->position.z > before.z) up = true;
      if (up && max->position.z <= z0 + rise + 0.05f && before.z > z0 + rise + 0.05f) {
        crossed = true;
        at = max->position;
      }
    }
    ASSERT_TRUE(crossed);
    const float dx = at.x - 2, dy = at.y - 8;
    EXPECT_LT(std::sqrt(dx * dx + dy * dy), planar * kDt + 0.05f);
    klGobDelete(max);
    tick();
  }
}

TEST_F(Max, JumpToPointWithoutDownwardGravityDoesNotJump) {
  makeMax();
  drelMaxInitAI(max);
  run("points = {there = {x = 0, y = 5, z = 0, f = 0}}");
  scene->gravity = {0, 0, 0};
  EXPECT_EQ(drelMaxAIJumpToPoint(max, "there", 2), 1);
  EXPECT_EQ(m->jumpPending, 0);
  EXPECT_TRUE(std::isfinite(m->jumpUp));
  EXPECT_TRUE(std::isfinite(m->jumpPlanar));
}

// The fuzz target's seed of a Max (written by instant_save.py from
// golden.json with Max's block added) is a file the check takes; cut
// within his block, it is refused.
TEST_F(Max, TheFuzzSeedOfMaxIsAFileTheCheckTakes) {
  std::ifstream f(std::string(DREL_SOURCE_DIR) + "/tests/drel/corpus/instant/max", std::ios::binary);
  const std::vector<uint8_t> seed{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(seed.empty());
  std::vector<uint8_t> file(DREL_IS_LEVEL, 0);
  file[0] = DREL_INSTANT_VERSION;
  file.insert(file.end(), seed.begin(), seed.end());
  EXPECT_STREQ(drelInstantCheck(file.data(), file.size()), nullptr);
  file.resize(file.size() - 200);
  EXPECT_NE(drelInstantCheck(file.data(), file.size()), nullptr);
}

// The save-point entry: hit points, slots with their marks, the jetpack
// and its fuel, read back by a new Max.
TEST_F(Max, SavePointEntryCarriesHisState) {
  makePlayer();
  drelMaxGiveItem(max, OBJ_UZI, 0);
  drelInventoryAdd(&m->inv, OBJ_SHOTGUN, 7);
  drelMaxUseItem(max, OBJ_ATOMICJETPACK);
  m->fuel = 2.5f;
  max->record->hitPoints = 150;
  drelSavedPoint point = {};
  drelKindsFindSavePoint(PLAYMODE_MAX)(max, &point);
  const uint8_t* b = point.bytes;
  EXPECT_EQ(b[4] | b[5] << 8, 150);
  EXPECT_EQ(b[8] | b[9] << 8, OBJ_UZI);
  EXPECT_EQ(b[10] | b[11] << 8, 0xc000 | 200);
  EXPECT_EQ(b[12] | b[13] << 8, OBJ_SHOTGUN);
  EXPECT_EQ(b[14] | b[15] << 8, 7);
  EXPECT_EQ(b[40], DREL_MAX_ATOMIC);
  float fuel;
  memcpy(&fuel, b + 44, 4);
  EXPECT_FLOAT_EQ(fuel, 2.5f);

  m->firstThink = 1;
  drelSavedPoint none = {};
  drelKindsFindSavePoint(PLAYMODE_MAX)(max, &none);
  EXPECT_EQ(none.bytes[4], 0);
}

// A gun a script hands Max takes the first free arm at inventory slot 0.
TEST_F(Max, TheScriptsGunTakesTheFirstFreeArmAtSlotZero) {
  makeMax();
  drelMaxAIGiveGun(max, OBJ_MAGNUM);
  EXPECT_EQ(m->arms[0].item, OBJ_MAGNUM);
  EXPECT_EQ(m->arms[0].slot, 0);
  EXPECT_EQ(m->armed, 1);
  EXPECT_NE(klGobFromHandle(m->arms[0].gun), nullptr);
}

// The pick-up pass calls OnPickedUp for each of Max's items within reach,
// whether or not the full inventory takes it.
TEST_F(Max, OnPickedUpRunsEvenWhenTheInventoryIsFull) {
  makePlayer();
  drelMaxSetGuiGobs(max, make("hud", OBJ_SCENERY, "magnum"), nullptr);
  for (int t : {(int)OBJ_MAGNUM, (int)OBJ_UZI, (int)OBJ_GATGUN, (int)OBJ_SHOTGUN, (int)OBJ_LASERCANNON,
                (int)OBJ_GUIDEDROCKET, (int)OBJ_UNMAGNUM, (int)OBJ_CARBATTERY})
    drelInventoryAdd(&m->inv, t, 1);
  ASSERT_NE(drelInventoryTypeAt(&m->inv, 7), 0);
  lua_beginblock();
  drelPushGob(max);
  lua_setglobal("M");
  lua_endblock();
  run("picked = 0\nsetEvent(M, 'OnPickedUp', function(s, t) picked = picked + 1 lastPicked = t end)");
  KLGOB* uzi = make(nullptr, OBJ_UZI);
  uzi->position = {0.5f, 0, max->position.z};
  tick(3);
  EXPECT_FALSE(drelItemIsPicked(uzi));
  EXPECT_EQ(number("picked"), 3);
  EXPECT_EQ(number("lastPicked"), OBJ_UZI);
}

// The save-point reader skips a type that names no item.
TEST_F(Max, SavePointReaderSkipsTypesWithoutAnItem) {
  makePlayer();
  drelCreateEmptyGame();
  drelSetCurrentCheckpoint(0);
  ASSERT_EQ(drelSavePoint(1), 1);
  drelSavedPoint* entry = drelGetSavedPointAt(drelGetNumberSavedPoints() - 1);
  uint8_t* b = entry->bytes;
  b[DREL_SP_HASSTATE] = 1;
  b[4] = 120;
  b[8] = 302 & 0xff;   // no item class
  b[9] = 302 >> 8;
  b[10] = 1;
  b[12] = OBJ_UZI & 0xff;
  b[13] = OBJ_UZI >> 8;
  b[14] = 200;
  ASSERT_EQ(drelFindCurrentSavedPoint(), entry);
  KLGOB* again = make("again", OBJ_MAX);
  drelMaxData* a = drelMaxDataOf(again);
  ASSERT_NE(a, nullptr);
  drelMaxSetGuiGobs(again, make("hud", OBJ_SCENERY, "magnum"), nullptr);
  drelScene.playerObject = klGobGetHandle(again);
  tick();
  EXPECT_EQ(a->firstThink, 0);
  EXPECT_EQ(again->record->hitPoints, 120);
  EXPECT_EQ(drelInventoryTypeAt(&a->inv, 0), OBJ_UZI);
  EXPECT_EQ(drelInventoryTypeAt(&a->inv, 1), 0);
}

// The save point's fuel is a file's: NaN gives an empty pack and a huge
// value a full one.
TEST_F(Max, SavePointFuelStaysWithinThePack) {
  makePlayer();
  drelCreateEmptyGame();
  drelSetCurrentCheckpoint(0);
  ASSERT_EQ(drelSavePoint(1), 1);
  uint8_t* b = drelGetSavedPointAt(drelGetNumberSavedPoints() - 1)->bytes;
  struct Case {
    uint32_t bits;
    float fuel;
  };
  for (const Case& c : {Case{0x7fc00000u, 0}, Case{0x7f800000u, 10}, Case{0x7149f2cau, 10}, Case{0xbf800000u, 0},
                        Case{0x40400000u, 3}}) {
    b[DREL_SP_HASSTATE] = 1;
    b[4] = 120;
    b[40] = DREL_MAX_JETPACK;
    memcpy(b + 44, &c.bits, 4);
    KLGOB* again = make("again", OBJ_MAX);
    drelMaxData* a = drelMaxDataOf(again);
    ASSERT_NE(a, nullptr);
    drelScene.playerObject = klGobGetHandle(again);
    tick();
    EXPECT_EQ(a->jetpack, DREL_MAX_JETPACK) << c.bits;
    EXPECT_EQ(a->fuel, c.fuel) << c.bits;
    klGobDelete(again);
    tick();
  }
}

// The fuel a save brings is any finite number: the HUD shows a huge one
// at the int's limit, never converting it out of range.
TEST_F(Max, TheHudShowsAHugeFuelAtTheLimit) {
  openGLWindow(64, 48);
  makePlayer();
  for (int kind : {(int)DREL_MAX_JETPACK, (int)DREL_MAX_ATOMIC})
    for (float fuel : {3e9f, -1e30f, 3.4e38f}) {
      m->jetpack = kind;
      m->fuel = fuel;
      drelMaxDrawHud(max);
    }
}

// The 472-byte block: written, read into a new Max, written again the same;
// animation, slot and sound indices that do not exist read as none.
TEST_F(Max, InstantBlockReadsBackTheSame) {
  makeMax();
  drelMaxGiveItem(max, OBJ_UZI, 0);
  drelMaxUseItem(max, OBJ_ATOMICJETPACK);
  m->fuel = 3.25f;
  m->comboCount = 2;
  tick(5);
  const drelGobClass* ops = drelGobClassAt(GOBCLASS_MAX);
  std::vector<uint8_t> bytes = memoryWrite([&](klSaveStream* s) { ops->saveState(max, s); });
  ASSERT_EQ(bytes.size(), 472u);

  KLGOB* other = make("other", OBJ_MAX);
  klSaveStream* in = klSaveOpenMemory(bytes.data(), bytes.size());
  ops->loadState(other, in);
  EXPECT_FALSE(klSaveFailed(in));
  klSaveClose(in);
  drelMaxData* o = drelMaxDataOf(other);
  ASSERT_NE(o, nullptr);
  EXPECT_FLOAT_EQ(o->fuel, m->fuel);
  EXPECT_EQ(o->comboCount, 2);
  EXPECT_EQ(o->arms[0].item, OBJ_UZI);
  EXPECT_EQ(o->arms[0].shoot, klGobGMFindAnim(other, ANIM_ACTION15));
  EXPECT_EQ(o->rechargeSound != nullptr, m->rechargeSound != nullptr);
  EXPECT_EQ(drelInventoryTypeAt(&o->inv, 0), OBJ_UZI);
  EXPECT_EQ(memoryWrite([&](klSaveStream* s) { ops->saveState(other, s); }), bytes);

  // Out-of-range indices of the first arm's aim state, the head slot and the jump sound.
  std::vector<uint8_t> bad = bytes;
  auto put = [&](size_t at, int32_t v) { memcpy(&bad[at], &v, 4); };
  put(136 + 5 * 4, 9999);
  put(280 + 4 * 4, 999);
  put(300, 77);
  in = klSaveOpenMemory(bad.data(), bad.size());
  ops->loadState(other, in);
  klSaveClose(in);
  o = drelMaxDataOf(other);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->arms[0].aim, nullptr);
  EXPECT_EQ(o->head, nullptr);
  EXPECT_EQ(o->jumpSound, nullptr);
  tick(3);

  // A check reads and keeps his data; a block cut short, or with a bad
  // inventory, is refused and his data stays.
  auto load = [&](const std::vector<uint8_t>& b, bool check) {
    klSaveStream* s = klSaveOpenMemory(b.data(), b.size());
    klSaveSetCheck(s, check);
    ops->loadState(other, s);
    const bool ok = !klSaveFailed(s);
    klSaveClose(s);
    return ok;
  };
  EXPECT_TRUE(load(bytes, true));
  EXPECT_EQ(drelMaxDataOf(other), o);
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 400);
  EXPECT_FALSE(load(cut, false));
  EXPECT_EQ(drelMaxDataOf(other), o);
  std::vector<uint8_t> badInventory = bytes;
  const int32_t sevenSlots = 7;
  memcpy(&badInventory[bytes.size() - 28 - 8 * 16 + 3 * 4], &sevenSlots, 4);
  EXPECT_FALSE(load(badInventory, false));
  EXPECT_EQ(drelMaxDataOf(other), o);

  // Move and strafe intents index the animation tables, and the heading
  // and the fuel become his turn and thrust: outside 0 to 2, or not a
  // finite number, they refuse the block, in a check too.
  struct Word {
    size_t at;
    uint32_t value;
  };
  for (const Word& w : {Word{0, 0x10000000u}, Word{0, 3}, Word{4, 0xffffffffu}, Word{8, 0x7fc00000u},
                        Word{64, 0x7f800000u}}) {
    std::vector<uint8_t> b = bytes;
    memcpy(&b[w.at], &w.value, 4);
    EXPECT_FALSE(load(b, true)) << w.at;
    EXPECT_FALSE(load(b, false)) << w.at;
    EXPECT_EQ(drelMaxDataOf(other), o);
  }
}

}  // namespace

namespace {

// The twelve script functions through the game package: a live Max takes
// each; nil, a stale object and Kurt are left alone and raise nothing.
class MaxScript : public Max {
 protected:
  void SetUp() override {
    drelLuaUseGamePackage();
    Max::SetUp();
  }
  void TearDown() override {
    Max::TearDown();
    drelLuaSetGamePackage(nullptr);
  }
};

const char* const kCalls[] = {
    "drelMaxSetGuiGobs(X, hud, gauge)", "drelMaxGiveItem(X, OBJ_UZI, 0)",   "drelMaxThrowGun(X, loose, 1)",
    "drelMaxAbortSloMo(X)",             "drelMaxInitAI(X)",                 "drelMaxAIGiveGun(X, OBJ_MAGNUM)",
    "drelMaxAIThrowGun(X)",             "drelMaxAIShoot(X, 1)",             "r = drelMaxAIJumpToPoint(X, 'p', 2)",
    "drelMaxAIPlayAnim(X, ANIM_READY1)", "drelMaxAISetActorHitCheck(X, 0)", "drelMaxAISetPosition(X, 'p')",
};

void setGlobal(const char* name, KLGOB* gob) {
  lua_beginblock();
  drelPushGob(gob);
  lua_setglobal(name);
  lua_endblock();
}

TEST_F(MaxScript, TheTwelveFunctionsTakeLiveNilStaleAndOtherObjects) {
  makeMax();
  KLGOB* hud = make("hud", OBJ_SCENERY, "magnum");
  KLGOB* gauge = make("gauge", OBJ_SCENERY, "magnum");
  KLGOB* loose = make("loose", OBJ_SCENERY, "uzi");
  KLGOB* stale = make("stale", OBJ_SCENERY, "uzi");
  putModel("kurt", kmWrite(sgMaxModel()));
  putModel("chute", kmWrite(sgMaxGunModel()));
  KLGOB* other = make("kurt", OBJ_KURT);
  ASSERT_NE(drelKurtDataOf(other), nullptr);
  setGlobal("M", max);
  setGlobal("hud", hud);
  setGlobal("gauge", gauge);
  setGlobal("loose", loose);
  setGlobal("S", stale);
  setGlobal("O", other);
  klGobDelete(stale);
  tick();
  run("points = {p = {x = 3, y = 4, z = 0, f = 90}}");
  const drelKurtData before = *drelKurtDataOf(other);
  const fvector kurtAt = other->position;
  for (const char* arg : {"nil", "S", "O"}) {
    SCOPED_TRACE(arg);
    for (const char* call : kCalls) {
      std::string line = call;
      line.replace(line.find('X'), 1, arg);
      EXPECT_EQ(errorOf(line), "") << line;
    }
  }
  EXPECT_EQ(memcmp(&before, drelKurtDataOf(other), sizeof before), 0);
  EXPECT_EQ(memcmp(&kurtAt, &other->position, sizeof kurtAt), 0);
  EXPECT_EQ(drelGobGetDamageFilter(other), 2518);
  EXPECT_EQ(drelGobClassId(loose), GOBCLASS_NONE);

  for (const char* call : kCalls) {
    std::string line = call;
    line.replace(line.find('X'), 1, 1, 'M');
    EXPECT_EQ(errorOf(line), "") << line;
  }
  EXPECT_EQ(m->inv.hud, klGobGetHandle(hud));
  EXPECT_EQ(m->gauge, klGobGetHandle(gauge));
  EXPECT_EQ(drelInventoryTypeAt(&m->inv, 0), OBJ_UZI);
  EXPECT_EQ(drelGobClassId(loose), GOBCLASS_MAXGUN);
  EXPECT_EQ(m->scripted, 1);
  EXPECT_FLOAT_EQ(m->speedFactor, 0.6f);
  EXPECT_EQ(m->arms[1].item, OBJ_MAGNUM);
  EXPECT_TRUE(klAnimIsPlaying(max, ANIM_ACTION05));
  EXPECT_EQ(m->shootIntent, 1);
  EXPECT_EQ(number("r"), 1);
  EXPECT_EQ(m->jumpPending, 1);
  EXPECT_EQ(m->scriptedAnim, ANIM_READY1);
  EXPECT_EQ(m->freeToAct, 0);
  EXPECT_EQ(max->physics->objectMode, 0u);
  EXPECT_FLOAT_EQ(max->position.x, 3);
  EXPECT_FLOAT_EQ(max->position.y, 4);
}

}  // namespace
