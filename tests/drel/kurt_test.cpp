// Kurt on the game rig with his kind model: his set-up, the damage table,
// the fatal hit and the death two movement steps later, knockdown in the
// air, contact damage, the idle cycle, the scripted walk, the save point
// and his instant-save block; and the shared player routines' class checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/drelfactory.h"
#include "drel/kinds/drelkurt.h"
#include "drel/drelluagame.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelplayer.h"
#include "drel/drelprogress.h"
#include "host/hsound.h"
#include "itemfix.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klsave.h"
#include "sndrig.h"
#include "tools/kindmodel.h"
#include "tools/modwrite.h"
#include "zent/ztsnd.h"
#include "zent/ztres.h"
#include "zent/zttime.h"

namespace {

class Kurt : public ItemRig {
 protected:
  KLGOB* kurt = nullptr;
  drelKurtData* d = nullptr;

  void SetUp() override {
    drelLuaUseGamePackage();   // the script rows through the host
    ItemRig::SetUp();
    putModel("kurt", kmWrite(kmKurt()));
    putModel("kurtcht", kmWrite(kmKurt()));
    putModel("chute", kmWrite(kmKurtChute()));
    putModel("chutecht", kmWrite(kmKurtChute()));
    kmModel box;
    box.slots = {kmBox("body", {-0.2f, -0.2f, 0}, {0.2f, 0.2f, 0.4f})};
    for (const char* m : {"chaingun", "schaingun", "fballgun", "ricochet"}) putModel(m, kmWrite(box));
    for (const char* s : {"kurt_damage", "kurt_gun", "cloak_use"})
      ASSERT_TRUE(mwSave(std::string("data/") + s + ".wav", riffWave(1, 22050, 16, sinePcm(64, 16, 1000))));
    ASSERT_EQ(hsndCreateLoopback(44100, &dev), HSND_OK);
    ztSndUseDevice(dev);
    ASSERT_EQ(ztSndInit(), 0);
    drelDeathReset();
    kurt = make("kurt", OBJ_KURT);
    ASSERT_NE(kurt, nullptr);
    d = drelKurtDataOf(kurt);
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    drelDeathReset();
    drelKurtGetNaked(0);
    klSceneReset(scene);
    ztSndShutdown();
    ItemRig::TearDown();
  }
  HSndDevice* dev = nullptr;
  void setAirborne(bool air) {
    kurt->physics->wallSlide = air ? 0 : 1;
    if (air) klContactInit(&kurt->record->groundContact);
  }
  KLGOB* child(const char* name) { return klGobFromHandle(klGobFindByName(name)); }
};

TEST_F(Kurt, IsMadeWithHisBodyPartsAndStartValues) {
  EXPECT_EQ(drelGobClassId(kurt), GOBCLASS_KURT);
  EXPECT_EQ(kurt->record->hitPoints, 100);
  EXPECT_EQ(drelGobGetDamageFilter(kurt), 2518);
  EXPECT_FLOAT_EQ(kurt->record->bullseyeHeight, 1.2f);
  EXPECT_TRUE(kurt->record->flags & DREL_GOBF_PROBEGROUND);
  EXPECT_FALSE(kurt->record->flags & DREL_GOBF_TARGETABLE);
  EXPECT_TRUE(kurt->flags & KLGOB_FORCEFIELD);
  const klPhysics* p = kurt->physics;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->worldMode, 2u);
  EXPECT_EQ(p->objectMode, 1u);
  EXPECT_EQ(p->sweepShape, 2u);
  EXPECT_FLOAT_EQ(p->cylHeight, 2.0f);
  EXPECT_FLOAT_EQ(p->cylDiameter, 0.8f);
  EXPECT_FLOAT_EQ(p->minClimb, 1.0f);
  EXPECT_FLOAT_EQ(p->stepProbe, 2.5f);

  EXPECT_EQ(d->moveIntent, 1);
  EXPECT_EQ(d->strafeIntent, 1);
  EXPECT_FLOAT_EQ(d->speedFactor, 1.0f);
  EXPECT_EQ(d->scriptedAnim, -1);
  EXPECT_EQ(d->firstThink, 1);
  EXPECT_EQ(d->sniperAllowed, 1);
  EXPECT_EQ(d->items.slotCount, 8);
  EXPECT_EQ(d->sniperItems.slotCount, 8);
  EXPECT_EQ(d->handSlot, klGobGMGetSltIndexByName(kurt, "KT_HANDL"));
  EXPECT_EQ(d->forearmSlot, klGobGMGetSltIndexByName(kurt, "KT_FORER"));
  EXPECT_EQ(d->held, KLGOB_NONE);

  KLGOB* chute = klGobFromHandle(d->chute);
  ASSERT_NE(chute, nullptr);
  EXPECT_EQ(klGobFromHandle(chute->parent), kurt);
  EXPECT_EQ(chute->parentSlot, klGobGMGetSltIndexByName(kurt, "KT_TORSO"));
  EXPECT_EQ(drelGobClassId(chute), GOBCLASS_KURTCHUTE);
  EXPECT_STREQ(chute->model->model->name, "chute");
  KLGOB* ricochet = klGobFromHandle(d->ricochet);
  ASSERT_NE(ricochet, nullptr);
  EXPECT_EQ(drelGetGobType(ricochet), 624);
  EXPECT_STREQ(ricochet->name, "kurtricochet");
  KLGOB* cam = klGobFromHandle(d->sniperCamera);
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(cam->camera, nullptr);
  EXPECT_TRUE(klGobIsStasis(cam));
  EXPECT_EQ(cam->camera->target, klGobGetHandle(kurt));
  EXPECT_FLOAT_EQ(cam->camera->fov, 45);
  EXPECT_FLOAT_EQ(cam->camera->distanceGoal, 6);
  const char* guns[] = {"chaingun", "schaingun", "fballgun"};
  for (int g = 0; g < 3; g++) {
    KLGOB* gun = klGobFromHandle(d->guns[g]);
    ASSERT_NE(gun, nullptr);
    EXPECT_STREQ(gun->model->model->name, guns[g]);
    EXPECT_EQ(gun->parentSlot, d->forearmSlot);
    EXPECT_EQ(klGobIsStasis(gun) != 0, g != 0) << g;
  }
  EXPECT_NE(d->sounds[DREL_KURT_SND_DAMAGE], nullptr);
  EXPECT_NE(d->sounds[DREL_KURT_SND_GUN0], nullptr);
  EXPECT_EQ(d->sounds[DREL_KURT_SND_CLOAKSTART], nullptr);

  // The other models are chosen at creation only.
  drelKurtGetNaked(1);
  EXPECT_STREQ(kurt->model->model->name, "kurt");
  KLGOB* other = make("kurt2", OBJ_KURT);
  EXPECT_STREQ(other->model->model->name, "kurtcht");
  EXPECT_STREQ(klGobFromHandle(drelKurtDataOf(other)->chute)->model->model->name, "chutecht");
}

// What a blow does by whether Kurt blinks, the blow is lethal or knocks
// down, and a death runs.
TEST_F(Kurt, DamageTable) {
  struct Case {
    bool blinking;
    int type;
    bool dying;
    int hitpoints;      // afterwards
    bool knockedDown, dead;
  } cases[] = {
      {false, DAMAGE_BADGUY, false, 90, false, false},
      {true, DAMAGE_BADGUY, false, 100, false, false},                      // blinking keeps it off
      {true, DAMAGE_LAVAFALL, false, 90, false, true},                      // lethal passes the blink
      {false, DAMAGE_BADGUY | DAMAGE_KNOCKDOWN, false, 90, true, false},
      {true, DAMAGE_BADGUY | DAMAGE_KNOCKDOWN, false, 100, false, false},
      {false, DAMAGE_LAVAFALL, true, 100, false, false},                    // a death runs: nothing more
      {false, DAMAGE_BADGUY, true, 90, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blinking << " " << c.type << " " << c.dying);
    KLGOB* k = make("k", OBJ_KURT);
    drelKurtData* kd = drelKurtDataOf(k);
    kd->firstThink = 0;
    drelDeathReset();
    if (c.blinking) drelBlinkStartTimed(k, 3.0f, 1);
    if (c.dying) drelDeathStart(1);
    drelKurtOnDamage(k, nullptr, 10, c.type, -1);
    EXPECT_EQ(k->record->hitPoints, c.hitpoints);
    EXPECT_EQ(klAnimIsPlaying(k, ANIM_KNOCKDOWN) != 0, c.knockedDown);
    EXPECT_EQ(kd->dead != 0, c.dead);
    drelDeathReset();
    klGobDelete(k);
    frame();
  }
}

TEST_F(Kurt, TheDeathStartsTwoMovementStepsAfterTheFatalHit) {
  drelKurtOnDamage(kurt, nullptr, 200, DAMAGE_BADGUY, -1);
  EXPECT_EQ(d->dead, 1);
  EXPECT_EQ(d->freeToAct, 0);
  EXPECT_EQ(drelGobGetDamageFilter(kurt), 2496);
  EXPECT_EQ(drelDeathGetState(), 0);
  drelKurtMoveStep(kurt);
  EXPECT_EQ(drelDeathGetState(), 0);
  drelKurtMoveStep(kurt);
  EXPECT_EQ(drelDeathGetState(), 1);
  EXPECT_TRUE(klAnimIsPlaying(kurt, ANIM_DIE));

  // Lethal blows during the death: another kind cancels it, the same does not.
  drelKurtOnDamage(kurt, nullptr, 10, DAMAGE_LAVADEATH, -1);
  EXPECT_EQ(drelDeathGetState(), drelDeathKindForDamage(DAMAGE_LAVADEATH) == 1 ? 1 : 0);
}

TEST_F(Kurt, DeathAnimationsByTheKillingType) {
  struct {
    int type, kind, anim;
  } cases[] = {{DAMAGE_LAVAFLOAT, 3, ANIM_ACTION04},
               {DAMAGE_LAVAFALL, 2, ANIM_ACTION06},
               {DAMAGE_BLACKHOLE, 4, ANIM_ACTION05},
               {DAMAGE_BADGUY, 1, ANIM_DIE}};
  for (const auto& c : cases) {
    KLGOB* k = make("k", OBJ_KURT);
    drelDeathReset();
    drelKurtOnDamage(k, nullptr, 500, c.type, -1);
    drelKurtMoveStep(k);
    drelKurtMoveStep(k);
    EXPECT_EQ(drelDeathGetState(), c.kind) << c.type;
    EXPECT_TRUE(klAnimIsPlaying(k, c.anim)) << c.type;
    EXPECT_EQ(klAnimIsPlaying(k, ANIM_ACTION07) != 0, c.type == DAMAGE_LAVAFALL);
    klGobDelete(k);
    frame();
  }
}

// A second lethal blow in the two steps before the death starts takes over:
// the last killing type chooses the death.
TEST_F(Kurt, ALethalBlowBeforeTheDeathStartsChoosesTheDeath) {
  drelKurtOnDamage(kurt, nullptr, 10, DAMAGE_LAVAFALL, -1);
  ASSERT_EQ(d->dead, 1);
  drelKurtMoveStep(kurt);
  drelKurtOnDamage(kurt, nullptr, 10, DAMAGE_BLACKHOLE, -1);
  EXPECT_EQ(d->killingType, DAMAGE_BLACKHOLE);
  EXPECT_EQ(d->deathCountdown, 2);
  drelKurtMoveStep(kurt);
  drelKurtMoveStep(kurt);
  EXPECT_EQ(drelDeathGetState(), 4);
  EXPECT_TRUE(klAnimIsPlaying(kurt, ANIM_ACTION05));
}

TEST_F(Kurt, AnAirborneKnockdownFreezesAtItsKeyUntilHeLands) {
  setAirborne(true);
  drelKurtOnDamage(kurt, nullptr, 5, DAMAGE_BADGUY | DAMAGE_KNOCKDOWN, -1);
  ASSERT_TRUE(klAnimIsPlaying(kurt, ANIM_KNOCKDOWN));
  EXPECT_EQ(d->freeToAct, 0);
  EXPECT_TRUE(drelGobResistsBlower(kurt));
  drelKurtOnCustomKey(kurt, -1, CUSTKEY_USER1);
  EXPECT_FLOAT_EQ(klGobGMFindAnim(kurt, ANIM_KNOCKDOWN)->speed, 0);
  EXPECT_TRUE(klAnimIsPlaying(kurt, ANIM_ACTION07));
  // Landing: the ground contact names an object again.
  KLGOB* floor = make("floor", OBJ_SCENERY);
  kurt->record->groundContact.gob = klGobGetHandle(floor);
  kurt->record->groundContact.normal = {0, 0, 1};
  drelKurtThink(kurt);
  EXPECT_FLOAT_EQ(klGobGMFindAnim(kurt, ANIM_KNOCKDOWN)->speed, 1);
  EXPECT_FALSE(klAnimIsPlaying(kurt, ANIM_ACTION07));
  // On the ground the key does nothing.
  drelKurtOnCustomKey(kurt, -1, CUSTKEY_USER1);
  EXPECT_FLOAT_EQ(klGobGMFindAnim(kurt, ANIM_KNOCKDOWN)->speed, 1);
  drelKurtOnAnimLoop(kurt, ANIM_KNOCKDOWN, nullptr);
  EXPECT_EQ(d->freeToAct, 1);
  EXPECT_FALSE(drelGobResistsBlower(kurt));
}

// A step-up that rose more than his minimum climb of 1.0 is a ledge he
// grabs: the animation owns the body and the camera follows slowly until
// it ends.
TEST_F(Kurt, ALedgeAboveHisClimbIsGrabbed) {
  KLGOB* camera = make("camera", OBJ_DEFAULTCAMERA);
  ASSERT_EQ(drelGetCameraGob(), camera);
  kurt->physics->lastRise = 0.9f;
  drelKurtOnStep(kurt, nullptr);
  EXPECT_FALSE(klAnimIsPlaying(kurt, ANIM_GRABLEDGE));
  kurt->physics->lastRise = 1.5f;
  d->forwardSpeed = 15;
  drelKurtOnStep(kurt, nullptr);
  EXPECT_TRUE(klAnimIsPlaying(kurt, ANIM_GRABLEDGE));
  EXPECT_EQ(d->freeToAct, 0);
  EXPECT_EQ(d->freeToTurn, 0);
  EXPECT_FLOAT_EQ(d->forwardSpeed, 0);
  EXPECT_FLOAT_EQ(camera->camera->followRate, 10);
  drelKurtOnAnimLoop(kurt, ANIM_GRABLEDGE, nullptr);
  EXPECT_EQ(d->freeToAct, 1);
  EXPECT_EQ(d->freeToTurn, 1);
  EXPECT_FLOAT_EQ(camera->camera->followRate, 2000);
  // A knockdown during the grab ends it first.
  drelKurtOnStep(kurt, nullptr);
  drelKurtOnDamage(kurt, nullptr, 5, DAMAGE_BADGUY | DAMAGE_KNOCKDOWN, -1);
  EXPECT_FALSE(klAnimIsPlaying(kurt, ANIM_GRABLEDGE));
  EXPECT_TRUE(klAnimIsPlaying(kurt, ANIM_KNOCKDOWN));
  EXPECT_FLOAT_EQ(camera->camera->followRate, 2000);
}

// Landing at a downward step speed of v hurts above 45: 10 x floor((v - 45) / 5).
TEST_F(Kurt, FallDamageByTheLandingSpeed) {
  KLGOB* floor = make("floor", OBJ_SCENERY);
  struct {
    float v;
    int hitpoints;
  } cases[] = {{49, 100}, {50, 90}, {55, 80}};
  for (const auto& c : cases) {
    kurt->record->hitPoints = 100;
    setAirborne(true);
    kurt->physics->stepVelocity = {0, 0, -c.v};
    kurt->record->groundContact.gob = klGobGetHandle(floor);
    kurt->record->groundContact.normal = {0, 0, 1};
    drelKurtThink(kurt);
    EXPECT_EQ(kurt->record->hitPoints, c.hitpoints) << c.v;
    EXPECT_TRUE(klAnimIsPlaying(kurt, ANIM_LAND));
    drelKurtOnAnimLoop(kurt, ANIM_LAND, nullptr);
    EXPECT_EQ(d->freeToAct, 1);
  }
}

TEST_F(Kurt, WalkersHurtOnContactByTheRandomNumber) {
  KLGOB* walker = make("walker", OBJ_SCENERY);
  drelGobSetClass(walker, GOBCLASS_WALKER);
  walker->record->hitPoints = 10;
  struct {
    double r;
    int amount;
  } cases[] = {{0, 2}, {0.5, 3}, {1, 5}};
  for (const auto& c : cases) {
    kurt->record->hitPoints = 100;
    kurt->record->blinkTimer = 0;
    klAnimStop(kurt, ANIM_KNOCKDOWN, 1);
    ztRandQueue(&c.r, 1);
    drelKurtOnCollision(kurt, walker, nullptr);
    EXPECT_EQ(kurt->record->hitPoints, 100 - c.amount) << c.r;
    EXPECT_FLOAT_EQ(d->revealTimer, 1.0f);
  }
  // Blinking (the knockdown's 3 s), a dead walker and script control: no harm.
  drelKurtOnCollision(kurt, walker, nullptr);
  EXPECT_EQ(kurt->record->hitPoints, 95);
  kurt->record->blinkTimer = 0;
  walker->record->hitPoints = 0;
  drelKurtOnCollision(kurt, walker, nullptr);
  EXPECT_EQ(kurt->record->hitPoints, 95);
  walker->record->hitPoints = 10;
  drelKurtInitAI(kurt);
  drelKurtOnCollision(kurt, walker, nullptr);
  EXPECT_EQ(kurt->record->hitPoints, 95);
}

TEST_F(Kurt, IdleCycle) {
  // Each loop's end starts the next idle; the one playing afterwards is it.
  const int ready[] = {ANIM_READY0, ANIM_READY1, ANIM_READY2};
  std::vector<int> seen = {ANIM_READY0};
  for (int i = 0; i < 5; i++) {
    for (int id : ready) klAnimStop(kurt, id, 1);
    drelKurtOnAnimLoop(kurt, seen.back(), nullptr);
    int started = -1;
    for (int id : ready)
      if (klAnimIsPlaying(kurt, id)) started = id;
    seen.push_back(started);
  }
  EXPECT_EQ(seen, (std::vector<int>{ANIM_READY0, ANIM_READY0, ANIM_READY1, ANIM_READY0, ANIM_READY2, ANIM_READY0}));
}

// Under script control, in a world without gravity: he turns at 4 radians a
// second on the spot, walks once he faces the point within 0.95, and is
// there within 1.0.
TEST_F(Kurt, ScriptedWalkTurnsThenWalksAndArrives) {
  scene->gravity = {0, 0, 0};
  ztSetDeltaT(1.0f / 60);
  run("points = {goal = {x = 0, y = -6, z = 0, f = 0}}");
  drelKurtInitAI(kurt);
  EXPECT_EQ(drelGobGetDamageFilter(kurt), 0);
  EXPECT_FLOAT_EQ(d->speedFactor, 0.6f);
  frame();
  EXPECT_EQ(drelMaxAIGotoPoint(kurt, "goal"), 0);
  EXPECT_EQ(d->moveIntent, 1);   // facing away: turn first
  const float before = QuatYaw(&kurt->orientation);
  drelKurtThink(kurt);
  float turned = std::fabs(QuatYaw(&kurt->orientation) - before);
  EXPECT_NEAR(turned, 4.0f / 60, 1e-4);
  int arrivedAt = -1, walkedAt = -1;
  for (int i = 0; i < 600 && arrivedAt < 0; i++) {
    if (drelMaxAIGotoPoint(kurt, "goal")) arrivedAt = i;
    if (d->moveIntent == 0 && walkedAt < 0) {
      walkedAt = i;
      fvector f;
      QuatYDir(&f, &kurt->orientation);
      EXPECT_GT(-f.y, 0.95f);
    }
    frame();   // its think hook runs Kurt's Think
  }
  ASSERT_GT(arrivedAt, 0);
  EXPECT_GT(walkedAt, 40);   // pi / 4 per second is 47 frames of turning
  EXPECT_LE(std::hypot(kurt->position.x, kurt->position.y + 6), 1.0f);
  EXPECT_EQ(d->moveIntent, 1);
}

// The shared routines read only the first three fields of any character's
// data; Kurt's own functions leave any other class alone.
TEST_F(Kurt, ClassChecks) {
  KLGOB* max = make("max", OBJ_SCENERY);
  drelGobSetClass(max, GOBCLASS_MAX);
  EXPECT_EQ(drelKurtDataOf(max), nullptr);
  drelKurtInitAI(max);   // no data: nothing happens
  drelKurtAIPlayAnim(max, ANIM_READY0);
  drelKurtOnDamage(max, nullptr, 10, DAMAGE_BADGUY, -1);
  EXPECT_EQ(drelMaxAIGotoPoint(max, "nowhere"), 0);
  EXPECT_EQ(drelDocIsOnGround(max), 0);
  EXPECT_EQ(drelPlayerIntentOf(max), nullptr);
  KLGOB* box = make("box", OBJ_SCENERY);
  EXPECT_EQ(drelKurtDataOf(box), nullptr);
  EXPECT_EQ(drelKurtDataOf(nullptr), nullptr);
  EXPECT_EQ(drelDocIsOnGround(nullptr), 0);
  drelMaxAIHeadToGob(nullptr, kurt);
  drelMaxAIHeadToGob(kurt, nullptr);
  kurt->physics->wallSlide = 1;
  EXPECT_EQ(drelDocIsOnGround(kurt), 1);
}

// The script rows through the host: a live Kurt, nil, and an object gone.
TEST_F(Kurt, TheScriptRowsTakeLiveNilAndStaleObjects) {
  run("points = {p = {x = 0, y = 5, z = 0, f = 90}, far = {x = 30, y = 5, z = 0, f = 0}}\n"
      "gone = create('gone', 7777)");
  KLGOB* gone = gob("gone");
  ASSERT_NE(gone, nullptr);
  klGobDelete(gone);
  frame();
  kurt->physics->wallSlide = 1;
  run("drelKurtGetNaked(0)\n"
      "drelKurtEnableSniperMode(nil, 0) drelKurtEnableSniperMode(gone, 0) drelKurtEnableSniperMode(kurt, 0)\n"
      "drelKurtAIPlayAnim(nil, ANIM_LAND) drelKurtAIPlayAnim(gone, ANIM_LAND)\n"
      "drelKurtAISetPosition(nil, 'p') drelKurtAISetPosition(gone, 'p') drelKurtAISetPosition(kurt, 'p')\n"
      "drelKurtAISetPosition(kurt, 'nowhere')\n"
      "g1 = drelKurtAIGotoPoint(kurt, 'far') g2 = drelKurtAIGotoPoint(nil, 'far')\n"
      "g3 = drelKurtAIGotoPoint(gone, 'far') g4 = drelDocAIGotoPoint(kurt, 'p')\n"
      "g5 = drelMaxAIGotoPoint(kurt, 'nowhere')\n"
      "drelKurtAIHeadToGob(nil, kurt) drelDocAIHeadToGob(gone, kurt) drelMaxAIHeadToGob(kurt, gone)\n"
      "o1 = drelKurtIsOnGround(kurt) o2 = drelDocIsOnGround(nil) o3 = drelKurtIsOnGround(gone)\n"
      "drelKurtInitAI(nil) drelKurtInitAI(gone) drelKurtInitAI(kurt)\n"
      "drelKurtAIPlayAnim(kurt, ANIM_LAND)");
  EXPECT_EQ(consoleText(), "");
  EXPECT_EQ(d->sniperAllowed, 0);
  EXPECT_NEAR(kurt->position.y, 5, 1e-5);
  EXPECT_NEAR(QuatYaw(&kurt->orientation), 1.5707963f, 1e-5);
  EXPECT_EQ(number("g1"), 0);
  EXPECT_NEAR(d->headingGoal, -1.5707963f, 1e-5);   // toward far, +X
  EXPECT_EQ(number("g2"), 0);
  EXPECT_EQ(number("g3"), 0);
  EXPECT_EQ(number("g4"), 1);   // at p already
  EXPECT_EQ(number("g5"), 0);
  EXPECT_EQ(number("o1"), 1);
  EXPECT_EQ(number("o2"), 0);
  EXPECT_EQ(number("o3"), 0);
  EXPECT_EQ(d->scriptDriven, 1);
  EXPECT_EQ(d->scriptedAnim, ANIM_LAND);
  EXPECT_EQ(d->freeToAct, 0);
  drelKurtOnAnimLoop(kurt, ANIM_LAND, nullptr);
  EXPECT_EQ(d->scriptedAnim, -1);
  EXPECT_EQ(d->freeToAct, 1);
}

// The save point: hit points, both lists (counts clamped to the 14-bit
// field), gun, ammunition, cloak time and shield at their bytes; read back
// by the first movement step of a new Kurt, unknown types skipped.
TEST_F(Kurt, SavePointWrittenAndReadBack) {
  drelSavedPoint point{};
  d->firstThink = 1;
  drelKurtSavePointState(kurt, &point);
  EXPECT_EQ(std::vector<uint8_t>(point.bytes, point.bytes + 84), std::vector<uint8_t>(84, 0));   // not yet

  d->firstThink = 0;
  kurt->record->hitPoints = 77;
  drelInventoryAdd(&d->items, OBJ_APPLE, 3);
  drelInventoryAdd(&d->items, OBJ_GRENADEITEM, 20000);
  drelInventoryAdd(&d->sniperItems, OBJ_SNIPERBULLETITEM, -1);
  d->gun = 0;
  d->ammo = 123;
  d->cloakLeft = 0;
  d->shieldStrength = 40;
  drelKurtSavePointState(kurt, &point);
  auto u16 = [&](int at) { return point.bytes[at] | point.bytes[at + 1] << 8; };
  EXPECT_EQ(u16(4), 77);
  EXPECT_EQ(u16(8), OBJ_APPLE);
  EXPECT_EQ(u16(10), 3);
  EXPECT_EQ(u16(12), OBJ_GRENADEITEM);
  EXPECT_EQ(u16(14), 8191);
  EXPECT_EQ(u16(16), 0);
  EXPECT_EQ(u16(40), OBJ_SNIPERBULLETITEM);
  EXPECT_EQ(u16(42), 0x3FFF);   // -1 in 14 bits
  EXPECT_EQ(point.bytes[72], 0);
  EXPECT_EQ(u16(74), 123);
  EXPECT_EQ(u16(80), 40);

  // A type that names no item is skipped on the way back.
  point.bytes[16] = 0x2E;   // 302: no item class
  point.bytes[17] = 0x01;
  point.bytes[18] = 1;
  point.bytes[DREL_SP_HASSTATE] = 1;
  // The reader takes the entry of the current level and checkpoint.
  drelCreateEmptyGame();
  drelSetCurrentCheckpoint(0);
  ASSERT_EQ(drelSavePoint(1), 1);
  drelSavedPoint* entry = drelGetSavedPointAt(drelGetNumberSavedPoints() - 1);
  memcpy(entry->bytes + DREL_SP_STATE, point.bytes + DREL_SP_STATE, DREL_SP_SIZE - DREL_SP_STATE);
  entry->bytes[DREL_SP_HASSTATE] = 1;
  ASSERT_EQ(drelFindCurrentSavedPoint(), entry);
  KLGOB* again = make("again", OBJ_KURT);
  drelKurtData* a = drelKurtDataOf(again);
  drelKurtMoveStep(again);
  EXPECT_EQ(a->firstThink, 0);
  EXPECT_EQ(again->record->hitPoints, 77);
  EXPECT_EQ(drelInventoryCountOf(&a->items, OBJ_APPLE), 3);
  EXPECT_EQ(drelInventoryCountOf(&a->items, OBJ_GRENADEITEM), 8191);
  EXPECT_EQ(drelInventoryTypeAt(&a->items, 2), 0);
  EXPECT_EQ(drelInventoryCountOf(&a->sniperItems, OBJ_SNIPERBULLETITEM), -1);
  EXPECT_EQ(a->shieldStrength, 40);
}

TEST_F(Kurt, WithoutASavePointHeGetsUnlimitedSniperRounds) {
  drelCreateEmptyGame();
  drelKurtMoveStep(kurt);
  EXPECT_EQ(d->firstThink, 0);
  EXPECT_EQ(drelInventoryTypeAt(&d->sniperItems, 0), OBJ_SNIPERBULLETITEM);
  EXPECT_EQ(drelInventoryCountOf(&d->sniperItems, OBJ_SNIPERBULLETITEM), -1);
}

std::vector<uint8_t> blockOf(KLGOB* k) {
  return memoryWrite([&](klSaveStream* s) { drelKurtSaveState(k, s); });
}

// The block is 532 bytes in the layout's order and loads back equal; a
// gun, a sound index or an inventory block out of range refuses it, and a
// check changes nothing.
TEST_F(Kurt, InstantSaveBlockRoundTripAndRefusals) {
  d->moveIntent = 0;
  d->headingGoal = 1.5f;
  d->gun = 2;
  d->ammo = 42;
  d->cloakLeft = 12.5f;
  d->sounds[DREL_KURT_SND_CLOAKSTART] = klGobAddSound(kurt, "cloak_use", 1);
  drelInventoryAdd(&d->items, OBJ_APPLE, 2);
  std::vector<uint8_t> block = blockOf(kurt);
  ASSERT_EQ(block.size(), (size_t)DREL_KURT_SAVE_SIZE);
  auto word = [&](size_t at) {
    int32_t v;
    memcpy(&v, block.data() + at, 4);
    return v;
  };
  EXPECT_EQ(word(0), 0);
  float f;
  memcpy(&f, block.data() + 8, 4);
  EXPECT_FLOAT_EQ(f, 1.5f);
  EXPECT_EQ(word(22 * 4), 2);   // the gun
  EXPECT_EQ(word(23 * 4), 42);
  memcpy(&f, block.data() + 132 + 8, 4);
  EXPECT_FLOAT_EQ(f, 12.5f);
  EXPECT_EQ(word(180), d->handSlot);
  EXPECT_EQ(word(192), klGobGSGetIndex(kurt, d->sounds[DREL_KURT_SND_DAMAGE]));
  EXPECT_EQ(word(192 + 8), klGobGSGetIndex(kurt, d->sounds[DREL_KURT_SND_CLOAKSTART]));
  EXPECT_EQ(word(192 + 12), -1);
  EXPECT_EQ(word(220 + 3 * 4), 8);                 // the item list's slot count
  EXPECT_EQ(word(220 + 7 * 4), OBJ_APPLE);

  auto load = [&](const std::vector<uint8_t>& bytes, bool check) {
    klSaveStream* s = klSaveOpenMemory(bytes.data(), bytes.size());
    klSaveSetCheck(s, check);
    drelKurtLoadState(kurt, s);
    bool ok = !klSaveFailed(s);
    klSaveClose(s);
    return ok;
  };
  // A check reads it all and keeps the data as it was.
  drelKurtData* before = d;
  EXPECT_TRUE(load(block, true));
  EXPECT_EQ(drelKurtDataOf(kurt), before);
  EXPECT_TRUE(load(block, false));
  d = drelKurtDataOf(kurt);
  EXPECT_EQ(blockOf(kurt), block);
  EXPECT_EQ(d->sounds[DREL_KURT_SND_CLOAKSTART], klGobGSGetByIndex(kurt, word(192 + 8)));
  EXPECT_EQ(drelInventoryCountOf(&d->items, OBJ_APPLE), 2);

  struct {
    size_t at;
    int32_t value;
  } bad[] = {{22 * 4, 3}, {22 * 4, -1}, {192 + 4, -2}, {220 + 3 * 4, 7}, {220 + 7 * 4, 302}};
  for (const auto& b : bad) {
    std::vector<uint8_t> broken = block;
    memcpy(broken.data() + b.at, &b.value, 4);
    EXPECT_FALSE(load(broken, false)) << b.at;
    EXPECT_EQ(drelKurtDataOf(kurt), d) << b.at;   // refused: the old data stays
  }
  std::vector<uint8_t> shortBlock(block.begin(), block.begin() + 300);
  EXPECT_FALSE(load(shortBlock, false));
  EXPECT_EQ(drelKurtDataOf(kurt), d);
}

}  // namespace
