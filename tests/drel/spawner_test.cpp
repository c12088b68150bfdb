// Spawners and generators counted through frames at a fixed frame time,
// with plain objects of a type no kind sets up standing in for what they
// make; and the area-damage emitters on a driven global clock.
#include <gtest/gtest.h>
#include <climits>
#include <cstdint>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelspawner.h"
#include "drel/kinds/drelwalker.h"
#include "gamerig.h"
#include "kelm/klanim.h"
#include "kelm/klgobgm.h"
#include "tools/kindmodel.h"
#include "zent/zttime.h"

namespace {

constexpr float kDt = 0.125f;
constexpr int kPlain = 7777;   // a type without a set-up
constexpr int kModelOnly = 624;   // a model and nothing else

struct Hit {
  float at;
  int amount, type;
};
std::vector<Hit> hits;
void recordDamage(KLGOB*, KLGOB*, int amount, int type, int) { hits.push_back({ztGetGlobalTime(), amount, type}); }

class Spawner : public GameRig {
 protected:
  void SetUp() override {
    drelLuaUseGamePackage();
    GameRig::SetUp();
    hits.clear();
    kmModel m;
    m.slots = {kmBox("body", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1})};
    m.anims = {kmAnimOf(ANIM_READY0, 1, 0), kmAnimOf(ANIM_SPAWN, 2, 1), kmAnimOf(ANIM_DIE, 2, 1)};
    putModel("hive", kmWrite(m));
    ztSetDeltaT(kDt);
    ztSetGlobalTime(0);
    drelSetDifficulty(0.5f);   // drelDiffScale(h) is h
  }
  void TearDown() override {
    GameRig::TearDown();
    drelLuaSetGamePackage(nullptr);
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) frame();
  }
  // The live objects that match.
  template <typename F>
  int countOf(F match) {
    int n = 0;
    for (int slot = 0; slot < KLGOB_MAX_HANDLES; slot++) {
      KLGOB* g = klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(slot), (uint16_t)slot));
      if (g && match(g)) n++;
    }
    return n;
  }
  int spawnedBy(KLGOB* spawner) {
    return countOf([&](KLGOB* g) { return g->record && g->record->spawner == klGobGetHandle(spawner); });
  }
  int madeCount(const char* name) {
    return countOf([&](KLGOB* g) { return g->name && strcmp(g->name, name) == 0; });
  }
};

TEST_F(Spawner, FactorySetUps) {
  KLGOB* hive = make("hive", OBJ_SPAWNER, "hive", 2.5f, 30.9f);
  drelSpawnerData* d = drelSpawnerDataOf(hive);
  ASSERT_NE(d, nullptr);
  const drelGobRecord* r = hive->record;
  EXPECT_EQ((r->flags & DREL_GOBF_IMPACT) >> DREL_GOBF_IMPACT_SHIFT, 2u);
  EXPECT_TRUE(r->flags & DREL_GOBF_TARGETABLE);
  EXPECT_TRUE(r->flags & DREL_GOBF_EXPLODEONCONTACT);
  EXPECT_EQ(r->damageFilter, DAMAGE_GOODGUY | DAMAGE_SNIPER);
  EXPECT_EQ(r->hitPoints, 30);
  EXPECT_EQ(r->maximumHitPoints, 30);
  EXPECT_EQ(d->spawnedType, 0);
  EXPECT_EQ(d->delay, 2.5f);
  EXPECT_EQ(d->parent, klGobGetHandle(hive));   // a root spawns under itself
  EXPECT_EQ(d->adoptChildren, 1);
  EXPECT_EQ(d->queued, 0);
  EXPECT_EQ(d->shutOff, 0);

  KLGOB* bare = make("bare", OBJ_SPAWNER, nullptr, 1, 30);
  EXPECT_FALSE(bare->record->flags & (DREL_GOBF_TARGETABLE | DREL_GOBF_EXPLODEONCONTACT));
  EXPECT_EQ(bare->record->hitPoints, 0);
  EXPECT_EQ(bare->record->damageFilter, 0);

  // A spawner under a parent spawns under that parent.
  KLGOB* room = make("room", kPlain);
  uint32_t p[4] = {drelParamFromFloat(1), 0, 0, 0};
  KLGOB* inner = drelCreateObject("inner", OBJ_SPAWNER, scene, room, -1, nullptr, nullptr, nullptr, p);
  EXPECT_EQ(drelSpawnerDataOf(inner)->parent, klGobGetHandle(room));

  // Generators: a Samsmite generator never has a model; a Doganboy one
  // with a model has its offset, and both the bullseye and reach.
  p[0] = drelParamFromFloat(4.7f);
  p[2] = drelParamFromFloat(12);
  KLGOB* sam = drelCreateObject("sam", OBJ_SAMSMITEGENERATOR, scene, room, -1, nullptr, nullptr, "hive", p);
  KLGOB* dog = drelCreateObject("dog", OBJ_DOGANBOYGENERATOR, scene, nullptr, -1, nullptr, nullptr, "hive", p);
  KLGOB* dog2 = drelCreateObject("dog2", OBJ_DOGANBOYGENERATOR, scene, nullptr, -1, nullptr, nullptr, nullptr, p);
  if (dog->model) held.push_back(dog->model->model);
  struct {
    KLGOB* g;
    int type;
    float delay;
    int hitpoints;
    klGobHandle parent;
    float offsetZ, bullseye, reach;
  } gens[] = {{sam, OBJ_SAMSMITE, 5.0f, 0, klGobGetHandle(room), 0, 0, 0},
              {dog, OBJ_DOGANBOY, 2.0f, 100, KLGOB_NONE, 2.0f, 1.0f, 2.0f},
              {dog2, OBJ_DOGANBOY, 2.0f, 0, KLGOB_NONE, 0, 1.0f, 2.0f}};
  for (const auto& c : gens) {
    SCOPED_TRACE(c.g->name);
    drelSpawnerData* g = drelSpawnerDataOf(c.g);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->spawnedType, c.type);
    EXPECT_EQ(g->delay, c.delay);
    EXPECT_EQ(c.g->record->hitPoints, c.hitpoints);
    EXPECT_EQ(g->parent, c.parent);
    EXPECT_EQ(g->queued, 4);
    EXPECT_EQ(g->countdown, 0.0f);
    float first;
    memcpy(&first, &g->parameters[0], 4);
    EXPECT_EQ(first, 12.0f);
    EXPECT_EQ(g->parameters[1] | g->parameters[2] | g->parameters[3], 0u);
    EXPECT_EQ(g->offset.z, c.offsetZ);
    EXPECT_EQ(c.g->record->bullseyeHeight, c.bullseye);
    EXPECT_EQ(drelSpawnerReach(c.g), c.reach);
  }
  EXPECT_EQ(sam->model, nullptr);
}

// Queue 3 with a delay of 2 s at 8 frames a second: the first at once, the
// others 16 frames apart; then nothing more.
TEST_F(Spawner, AQueueSpawnsAtOnceThenOneDelayApart) {
  KLGOB* hive = make("hive", OBJ_SPAWNER, "hive", 2);
  hive->position = {1, 2, 3};
  drelSpawnerSetSpawnedObject(hive, kPlain, "hive", 5, 6, 7, 8, 2.0f, nullptr);
  drelSpawnerData* d = drelSpawnerDataOf(hive);
  d->offset = {0, 0, 2};
  drelSpawnerQueue(hive, 3);
  std::vector<int> at;
  for (int f = 1; f <= 60; f++) {
    const int before = madeCount("hive_spawn");
    frame();
    if (madeCount("hive_spawn") > before) {
      at.push_back(f);
      EXPECT_TRUE(klAnimIsPlaying(hive, ANIM_SPAWN));
    }
  }
  EXPECT_EQ(at, (std::vector<int>{1, 17, 33}));
  EXPECT_EQ(d->queued, 0);
  KLGOB* one = klGobFromHandle(klGobFindByName("hive_spawn"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->record->type, kPlain);
  EXPECT_STREQ(one->record->modelName, "hive");
  EXPECT_EQ(one->record->spawner, klGobGetHandle(hive));
  EXPECT_EQ(drelParamFloat(one, 0), 5.0f);
  EXPECT_EQ(drelParamFloat(one, 3), 8.0f);
  EXPECT_EQ(one->position.z, 5.0f);   // the offset added
  EXPECT_EQ(one->parent, KLGOB_NONE);   // no parent given: the root

  // A queue on a spawner still counting down adds to it.
  drelSpawnerQueue(hive, 2);
  EXPECT_EQ(d->countdown, 0.0f);
  frame();
  EXPECT_EQ(d->countdown, 2.0f);
  drelSpawnerQueue(hive, 1);
  EXPECT_EQ(d->queued, 2);
  EXPECT_EQ(d->countdown, 2.0f);
  // A script's huge counts fill the queue to the largest int and no further.
  drelSpawnerQueue(hive, INT_MAX);
  drelSpawnerAddOne(hive);
  EXPECT_EQ(d->queued, INT_MAX);
}

TEST_F(Spawner, TheDestroyedAreReplacedUntilShutOffAndTypeZeroMakesNothing) {
  KLGOB* hive = make("hive", OBJ_SPAWNER, nullptr, 1);
  drelSpawnerSetSpawnedObject(hive, kPlain, nullptr, 0, 0, 0, 0, 1.0f, nullptr);
  drelSpawnerQueue(hive, 2);
  frames(10);
  ASSERT_EQ(spawnedBy(hive), 2);
  KLGOB* one = klGobFromHandle(klGobFindByName("hive_spawn"));
  klGobDelete(one);
  frame();   // the flush destroys it: one more queued, a delay after the last
  EXPECT_EQ(spawnedBy(hive), 1);
  EXPECT_EQ(drelSpawnerDataOf(hive)->queued, 1);
  frames(8);
  EXPECT_EQ(spawnedBy(hive), 2);
  EXPECT_EQ(drelSpawnerDataOf(hive)->queued, 0);

  drelSpawnerShutOff(hive);
  drelSpawnerQueue(hive, 3);
  EXPECT_EQ(drelSpawnerDataOf(hive)->queued, 0);
  klGobDelete(klGobFromHandle(klGobFindByName("hive_spawn")));
  frames(20);
  EXPECT_EQ(spawnedBy(hive), 1);
  EXPECT_EQ(drelSpawnerDataOf(hive)->queued, 0);
  EXPECT_EQ(drelSpawnerSpawnObject(hive) != nullptr, true);   // on demand it still makes one

  KLGOB* idle = make("idle", OBJ_SPAWNER, "hive", 1);
  drelSpawnerQueue(idle, 2);
  frames(20);
  EXPECT_EQ(madeCount("idle_spawn"), 0);
  EXPECT_EQ(drelSpawnerSpawnObject(idle), nullptr);
  EXPECT_TRUE(klAnimIsPlaying(idle, ANIM_SPAWN));   // the spawn animation plays regardless
}

TEST_F(Spawner, AnExampleChildBecomesTheTemplateAndMovesUp) {
  KLGOB* hive = make("hive", OBJ_SPAWNER, nullptr, 0.5f);
  uint32_t p[4] = {drelParamFromFloat(3), 0, 0, drelParamFromFloat(9)};
  KLGOB* example = drelCreateObject("example", kPlain, scene, hive, -1, nullptr, nullptr, "examplemodel", p);
  KLGOB* marker = klGobCreate("marker");   // no record: stays
  klGobAttach(scene, hive, marker, -1);
  frame();
  drelSpawnerData* d = drelSpawnerDataOf(hive);
  EXPECT_EQ(d->adoptChildren, 0);
  EXPECT_EQ(d->spawnedType, kPlain);
  EXPECT_STREQ(d->name, "examplemodel");
  EXPECT_EQ(d->parameters[0], p[0]);
  EXPECT_EQ(d->parameters[3], p[3]);
  EXPECT_EQ(d->delay, 0.5f);
  EXPECT_EQ(d->parent, klGobGetHandle(hive));
  EXPECT_EQ(example->parent, KLGOB_NONE);
  EXPECT_EQ(example->record->spawner, klGobGetHandle(hive));
  EXPECT_EQ(marker->parent, klGobGetHandle(hive));

  // Its copies come under the spawner; the example's death queues one.
  drelSpawnerQueue(hive, 1);
  frame();
  KLGOB* copy = klGobFromHandle(klGobFindByName("hive_spawn"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parent, klGobGetHandle(hive));
  EXPECT_EQ(drelParamFloat(copy, 3), 9.0f);
  klGobDelete(example);
  frame();
  EXPECT_EQ(d->queued, 1);
}

TEST_F(Spawner, NamesAreBoundedAndTheSpawnMethodRuns) {
  KLGOB* hive = make("hive", OBJ_SPAWNER, nullptr, 1);
  EXPECT_EQ(errorOf("drelSpawnerSetSpawnedObject(hive, 7777, 'averyveryverylongmodelname', 1, 2, 3, 4, 1, nil)"),
            "");
  EXPECT_STREQ(drelSpawnerDataOf(hive)->name, "averyveryverylo");
  EXPECT_EQ(drelSpawnerDataOf(hive)->parent, KLGOB_NONE);
  run("drelSpawnerSetSpawnedObject(hive, 7777, nil, 1, 2, 3, 4, 1, hive)");
  EXPECT_STREQ(drelSpawnerDataOf(hive)->name, "");
  EXPECT_EQ(drelSpawnerDataOf(hive)->parent, klGobGetHandle(hive));
  // A long spawner name is cut, as every object's name.
  run("long = create('averyveryverylongspawnername', 540)  drelSpawnerSetSpawnedObject(long, 7777, nil, 0, 0, 0, 0,"
      " 1, nil)  made = drelSpawnerSpawnObject(long)");
  KLGOB* made = gob("made");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->name, "averyveryverylon");   // as long as an object's name goes

  run("calls = 0  drelSetLuaEvent(hive, 'OnSpawn', function(s, g) calls = calls + 1  who = s  what = g end)"
      "  got = drelSpawnerSpawnObject(hive)");
  EXPECT_EQ(number("calls"), 1);
  EXPECT_EQ(gob("who"), gob("hive"));
  EXPECT_EQ(gob("what"), gob("got"));
  EXPECT_EQ(errorOf("drelSpawnerSpawnObject(nil)  drelSpawnerQueue(nil, 2)  drelSpawnerShutOff(nil)"
                    "  x = create('x', 7777)  drelSpawnerQueue(x, 2)  drelSpawnerShutOff(x)"
                    "  drelSpawnerSetSpawnedObject(x, 7777, 'a', 0, 0, 0, 0, 1, nil)"),
            "");
  EXPECT_EQ(drelGobClassId(gob("x")), 0);
}

TEST_F(Spawner, ASpawnerWithAModelDiesShutsOffAndGoesAfterItsAnimation) {
  KLGOB* hive = make("hive", OBJ_SPAWNER, "hive", 1, 20);
  drelSpawnerSetSpawnedObject(hive, kPlain, nullptr, 0, 0, 0, 0, 1.0f, nullptr);
  drelSpawnerQueue(hive, 5);
  frame();
  run("dies = 0  drelSetLuaEvent(hive, 'OnDie', function() dies = dies + 1 end)");
  const klGobHandle h = klGobGetHandle(hive);
  drelDealDamage(nullptr, hive, 12, DAMAGE_BADGUY, -1);   // not in the filter
  EXPECT_EQ(drelGetHitpoints(hive), 20);
  drelDealDamage(nullptr, hive, 12, DAMAGE_GOODGUY, -1);
  EXPECT_EQ(drelGetHitpoints(hive), 8);
  drelDealDamage(nullptr, hive, 12, DAMAGE_SNIPER, -1);
  EXPECT_EQ(number("dies"), 1);
  EXPECT_EQ(drelSpawnerDataOf(hive)->shutOff, 1);
  EXPECT_EQ(drelSpawnerDataOf(hive)->queued, 0);
  EXPECT_TRUE(klAnimIsPlaying(hive, ANIM_DIE));
  EXPECT_FALSE(klAnimIsPlaying(hive, ANIM_SPAWN));
  frame();
  EXPECT_FALSE(klAnimIsPlaying(hive, ANIM_READY0));
  frames(6);
  EXPECT_EQ(klGobFromHandle(h), nullptr);
}

// A Samsmite generator of count 4 makes four Samsmites 5 s apart (40
// frames at 8 a second), the first at once; then it stops.
TEST_F(Spawner, ASamsmiteGeneratorOfFourMakesThemFiveSecondsApart) {
  uint32_t p[4] = {4, 0, 0, 0};
  p[0] = drelParamFromFloat(4);
  KLGOB* gen = drelCreateObject("sams", OBJ_SAMSMITEGENERATOR, scene, nullptr, -1, nullptr, nullptr, nullptr, p);
  ASSERT_NE(drelSpawnerDataOf(gen), nullptr);
  std::vector<int> at;
  for (int f = 0; f < 200; f++) {
    const int before = madeCount("sams_spawn");
    frame();
    if (madeCount("sams_spawn") > before) at.push_back(f);
  }
  ASSERT_EQ(at, (std::vector<int>{0, 40, 80, 120}));
  int walkers = countOf([](KLGOB* g) { return drelGetGobType(g) == OBJ_SAMSMITE && drelWalkerDataOf(g); });
  EXPECT_EQ(walkers, 4);
}

// A Doganboy generator's spawn leaves in a hop of p3 (distance and apex),
// alerted without a broadcast, penned with spawned parameter 0 about where
// it stands once made: the generator's place raised by the model's offset.
TEST_F(Spawner, ADoganboysSpawnJumpsIsAlertedAndPennedWhereItStands) {
  uint32_t p[4] = {0, 0, 0, 0};
  p[0] = drelParamFromFloat(1);
  p[2] = drelParamFromFloat(7.5f);   // the spawn's pen radius
  p[3] = drelParamFromFloat(3);
  const fvector at = {4, -2, 1};
  KLGOB* gen = drelCreateObject("dogs", OBJ_DOGANBOYGENERATOR, scene, nullptr, -1, &at, nullptr, "hive", p);
  held.push_back(gen->model->model);
  ztSeedRand(77);
  frame();
  KLGOB* made = klGobFromHandle(klGobFindByName("dogs_spawn"));
  ASSERT_NE(made, nullptr);
  drelWalkerData* w = drelWalkerDataOf(made);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->alerted, 1);
  EXPECT_EQ(w->penEnabled, 1);
  EXPECT_EQ(w->penRadius, 7.5f);
  EXPECT_FLOAT_EQ(w->penCentre.x, at.x);
  EXPECT_FLOAT_EQ(w->penCentre.y, at.y);
  EXPECT_FLOAT_EQ(w->penCentre.z, at.z + 2);
  // The hop: 3 from where it stands, with the speed up to an apex of 3.
  EXPECT_NEAR(std::hypot(w->moveTarget.x - at.x, w->moveTarget.y - at.y), 3.0f, 1e-4f);
  EXPECT_NEAR(w->jumpVerticalSpeed, std::sqrt(-2 * scene->gravity.z * 3), 1e-3f);
}

// Area damage reaches a Doganboy generator 2.0 further than its distance.
TEST_F(Spawner, AreaDamageReachesAGeneratorFurther) {
  uint32_t p[4] = {0, 0, 0, 0};
  KLGOB* dog = drelCreateObject("dog", OBJ_DOGANBOYGENERATOR, scene, nullptr, -1, nullptr, nullptr, "hive", p);
  held.push_back(dog->model->model);
  drelGobClass ops = *drelGobClassAt(GOBCLASS_SPAWNER);
  ops.onDamage = recordDamage;
  drelGobClassStore(GOBCLASS_SPAWNER, ops);
  drelGobSetDamageFilter(dog, DAMAGE_BADGUY);
  dog->position = {5, 0, 0};
  KLGOB* source = make("source", kPlain);
  frame();
  drelDealDamageArea(source, 4.0f, 10, 2, DAMAGE_BADGUY);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].amount, 4);   // as at 3 of 4: 10 less 3/4 of 8
}

// Each kind from the table: its hits come every interval of global time
// while it lives, the full amount at the centre, less at the edge.
TEST_F(Spawner, EmittersHurtEveryIntervalOfTheirLifetime) {
  drelGobClass ops = {};
  ops.onDamage = recordDamage;
  ASSERT_TRUE(drelKindsClass(GOBCLASS_KURT, ops));
  for (const auto& row : tableRows("drel/tables/area_damage_emitters.tsv")) {
    const int type = std::stoi(row[0]);
    SCOPED_TRACE(type);
    const float life = std::stof(row[1]), interval = std::stof(row[3]), radius = std::stof(row[4]);
    const int most = std::stoi(row[2].substr(row[2].find("to ") + 3)), least = std::stoi(row[2]);
    hits.clear();
    ztSetGlobalTime(0);
    KLGOB* victim = make("victim", kModelOnly, "hive");
    drelGobSetClass(victim, GOBCLASS_KURT);
    drelGobSetDamageFilter(victim, DAMAGE_BADGUY);
    KLGOB* edge = make("edge", kModelOnly, "hive");
    edge->position = {radius / 2, 0, 0};
    drelGobSetClass(edge, GOBCLASS_KURT);
    drelGobSetDamageFilter(edge, DAMAGE_BADGUY);
    klGobGMGetModel(victim);   // built models are in the scene's list
    klGobGMGetModel(edge);
    KLGOB* e = make("emitter", type);
    drelAreaDamageData* d = drelAreaDamageDataOf(e);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->lifetime, life);
    EXPECT_EQ(d->lastDamage, 0.0f);
    const klGobHandle h = klGobGetHandle(e);
    int frame_ = 0;
    std::vector<float> want;
    float last = 0;
    for (float left = life;;) {
      frame_++;
      left -= kDt;
      if (!(left > 0)) break;
      if (frame_ * kDt - last > interval) {
        want.push_back(frame_ * kDt);
        last = frame_ * kDt;
      }
    }
    for (int f = 1; f <= frame_ + 2; f++) {
      ztSetGlobalTime(f * kDt);
      frame();

    }
    EXPECT_EQ(klGobFromHandle(h), nullptr);
    ASSERT_EQ(hits.size(), 2 * want.size());
    for (size_t i = 0; i < want.size(); i++) {
      EXPECT_EQ(hits[2 * i].at, want[i]);
      EXPECT_EQ(hits[2 * i].type, DAMAGE_BADGUY);
    }
    const int centre = hits[0].amount == most ? hits[0].amount : hits[1].amount;
    const int half = hits[0].amount == most ? hits[1].amount : hits[0].amount;
    EXPECT_EQ(centre, most);
    EXPECT_EQ(half, most - (most - least) / 2);
    klGobDelete(victim);
    klGobDelete(edge);
    frame();
  }
}

}  // namespace
