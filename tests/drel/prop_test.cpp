// Decoys, boxing gloves, refuellers and ambient sounds at a fixed frame
// time: the decoy's hold on the AI target and its hits, the glove's prize
// table (from its TSV), punch, prize and mirage, the refueller's use frames
// and the ambient sound's plays on a loopback sound device.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelprop.h"
#include "gamerig.h"
#include "host/hsound.h"
#include "kelm/klanim.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klphys.h"
#include "kelm/klrigid.h"
#include "sndrig.h"
#include "tools/kindmodel.h"
#include "tools/modwrite.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

namespace {

// Builds decoy, glove and refueller models in memory, creates each prop in a GameRig scene and
// steps frames of kDt seconds, reading the prop's state through drelParamFloat and drelParamInt
// and its animations through klAnimIsPlaying. The player is a gob of Kurt's class whose onDamage
// appends to hits, so the tests see each blow a prop deals. At 0.125 s a frame, one second is 8
// frames: a decoy's 15-second life is 120 frames, and an ambient sound with a 1-second interval
// plays on frames 8, 16 and 24. Ambient adds a loopback sound device.
constexpr float kDt = 0.125f;
// A gob type for plain objects: the player, and the gob drelRefuellerUse is handed to show it
// ignores what is no refueller.
constexpr int kPlain = 7777;

// One call to the player's onDamage, without its last argument.
struct Hit {
  int amount, type;
  KLGOB* attacker;
};
std::vector<Hit> hits;
void recordDamage(KLGOB*, KLGOB* attacker, int amount, int type, int) { hits.push_back({amount, type, attacker}); }

class Prop : public GameRig {
 protected:
  void SetUp() override {
    // The game package is set before the rig starts and cleared only after it is torn down.
    drelLuaUseGamePackage();
    GameRig::SetUp();
    hits.clear();
    kmModel decoy;
    // A 1 by 1 by 2 box, matching the cylinder diameter 1 and height 2 the decoy test expects.
    decoy.slots = {kmBox("body", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 2})};
    decoy.anims = {kmAnimOf(ANIM_ACTION00, 2, 1), kmAnimOf(ANIM_SPIN, 1, 0), kmAnimOf(ANIM_DAMAGE0, 2, 1),
                   kmAnimOf(ANIM_DIE, 2, 1)};
    putModel("dummydecoy", kmWrite(decoy));
    kmModel glove;
    // The trigger point at y 2 and the teleport point at y 8 set the distances: a player at y 1 is
    // 1 from the trigger and a punch throws it to y 8, while y 20 is out of reach.
    glove.slots = {kmBox("box", {-1, -1, 0}, {1, 1, 1}), kmPoint("BOXGL_TRIGGER", {0, 2, 0}),
                   kmPoint("BOXGL_TELEPORT", {0, 8, 0}), kmPoint("PRIZE", {0, 0, 1})};
    for (int id : {ANIM_READY0, ANIM_READY1, ANIM_READY2}) glove.anims.push_back(kmAnimOf(id, 1, 0));
    for (int id : {ANIM_ACTION00, ANIM_ACTION01, ANIM_ACTION02, ANIM_ACTION03, ANIM_DIE})
      glove.anims.push_back(kmAnimOf(id, 2, 1));
    putModel("boxingglove", kmWrite(glove));
    kmModel fuel;
    fuel.slots = {kmBox("pump", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 2})};
    fuel.anims = {kmAnimOf(ANIM_SPIN, 1, 0), kmAnimOf(ANIM_USE, 1, 0)};
    putModel("refueller", kmWrite(fuel));
    ztSetDeltaT(kDt);
    drelSetDifficulty(0.5f);
  }
  void TearDown() override {
    GameRig::TearDown();
    drelLuaSetGamePackage(nullptr);
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) frame();
  }
  // Frames until the decoy's inflation has ended.
  void standUp(KLGOB* decoy) {
    // Parameter 1 is 0 while the decoy inflates and 1 once it stands; ten frames bound the wait,
    // and the assert fails if it never stands.
    for (int i = 0; i < 10 && drelParamFloat(decoy, 1) == 0; i++) frame();
    ASSERT_EQ(drelParamFloat(decoy, 1), 1.0f);
  }
  KLGOB* player(float x, float y) {
    drelGobClass ops = {};
    ops.onDamage = recordDamage;
    EXPECT_TRUE(drelKindsClass(GOBCLASS_KURT, ops));
    KLGOB* g = make("player", kPlain);
    drelGobSetClass(g, GOBCLASS_KURT);
    // Every damage bit is let through, so any blow a prop deals reaches recordDamage.
    drelGobSetDamageFilter(g, 0xffff);
    g->position = {x, y, 0};
    drelScene.playerObject = klGobGetHandle(g);
    return g;
  }
};

TEST_F(Prop, ADecoyHoldsTheAITargetUntilItIsDestroyedOrGone) {
  KLGOB* me = player(0, -5);
  drelSetAITargetGob(me);
  const fvector at = {3, 4, 0};
  KLGOB* decoy = drelCreateObject("decoy", OBJ_DECOY, scene, nullptr, -1, &at, nullptr, nullptr, nullptr);
  ASSERT_EQ(drelGobClassId(decoy), GOBCLASS_DECOY);
  ASSERT_NE(decoy->model, nullptr);
  held.push_back(decoy->model->model);
  ASSERT_TRUE(decoy->physics && decoy->rigidBody);
  EXPECT_EQ(decoy->physics->keepInput, 1u);
  EXPECT_EQ(decoy->physics->gravityScale, 0.75f);
  EXPECT_EQ(decoy->physics->objectMode, 1u);
  EXPECT_EQ(decoy->physics->cylDiameter, 1.0f);
  EXPECT_EQ(decoy->physics->cylHeight, 2.0f);
  EXPECT_EQ(decoy->physics->worldMode, 5u);
  EXPECT_EQ(decoy->rigidBody->restitution, 0.7f);
  EXPECT_EQ(decoy->rigidBody->friction, 0.3f);
  EXPECT_EQ(decoy->rigidBody->inverseBodyInertia.m[0], 0.0f);
  // Parameter 0 starts at 15, the decoy's life in seconds, and falls once it stands, as checked
  // below.
  EXPECT_EQ(drelParamFloat(decoy, 0), 15.0f);
  EXPECT_EQ(drelParamFloat(decoy, 1), 0.0f);
  EXPECT_EQ(decoy->record->bullseyeHeight, 1.5f);
  EXPECT_EQ(decoy->record->damageFilter, DAMAGE_GOODGUY | DAMAGE_BADGUY);
  EXPECT_EQ(decoy->record->hitPoints, 1);
  EXPECT_TRUE(decoy->record->flags & DREL_GOBF_TARGETABLE);
  EXPECT_EQ(drelGetAITargetGob(), decoy);
  EXPECT_TRUE(klAnimIsPlaying(decoy, ANIM_ACTION00));

  // Inflating takes no hits; once it stands they push it and never hurt.
  drelDecoyDefaultOnDamage(decoy, me, 5, DAMAGE_SNIPER);
  EXPECT_EQ(drelParamFloat(decoy, 1), 0.0f);
  standUp(decoy);
  frame();
  EXPECT_TRUE(klAnimIsPlaying(decoy, ANIM_SPIN));
  EXPECT_NEAR(decoy->position.x, 3, 1e-4);   // it stays where it was made
  EXPECT_NEAR(decoy->position.y, 4, 1e-4);
  EXPECT_LT(drelParamFloat(decoy, 0), 15.0f);
  // Momentum is zeroed so the momentum read after the hit is the push alone.
  decoy->rigidBody->state.P = {0, 0, 0};
  drelDealDamage(me, decoy, 50, DAMAGE_BADGUY, -1);
  EXPECT_EQ(decoy->record->hitPoints, 1);
  EXPECT_TRUE(klAnimIsPlaying(decoy, ANIM_DAMAGE0));
  fvector away = decoy->position, push = decoy->rigidBody->state.P;
  VectorSub(&away, &me->position);
  EXPECT_NEAR(VectorLength(&push), 10.0f, 1e-4);   // 10, away from the attacker
  // A dot product equal to the product of both lengths means the push points straight from the
  // attacker through the decoy.
  EXPECT_NEAR(VectorDot(&push, &away), 10.0f * VectorLength(&away), 1e-3);
  EXPECT_EQ(drelGetAITargetGob(), decoy);

  // A sniper hit destroys it at once and hands the target back.
  drelDealDamage(me, decoy, 1, DAMAGE_GOODGUY | DAMAGE_SNIPER, -1);
  EXPECT_EQ(drelParamFloat(decoy, 1), 2.0f);
  EXPECT_EQ(decoy->rigidBody, nullptr);
  EXPECT_TRUE(klAnimIsPlaying(decoy, ANIM_DIE));
  EXPECT_EQ(drelGetAITargetGob(), me);
  const klGobHandle h = klGobGetHandle(decoy);
  // Destroyed, the decoy plays its death and is gone within six frames, so its handle then
  // resolves to null.
  frames(6);
  EXPECT_EQ(klGobFromHandle(h), nullptr);

  // Deleted while it holds the target, the player has it again.
  KLGOB* second = make("second", OBJ_DECOY);
  EXPECT_EQ(drelGetAITargetGob(), second);
  klGobDelete(second);
  frame();
  EXPECT_EQ(drelGetAITargetGob(), me);
}

TEST_F(Prop, ADecoyRunsOutUnlessPermanent) {
  KLGOB* me = player(0, -5);
  drelSetAITargetGob(me);
  uint32_t p[4] = {0, 0, 0, drelParamFromFloat(1.0f)};
  // A fourth parameter of 1.0 makes the decoy permanent: it neither takes the AI target nor loses
  // life, as the checks after show.
  KLGOB* lasting = drelCreateObject("lasting", OBJ_DECOY, scene, nullptr, -1, nullptr, nullptr, nullptr, p);
  held.push_back(lasting->model->model);
  EXPECT_EQ(drelGetAITargetGob(), me);
  KLGOB* decoy = make("decoy", OBJ_DECOY);
  // After standing, 119 frames leave it up and the 120th, 15 s at 8 frames a second, destroys it
  // and returns the target.
  standUp(decoy);
  frames(15 * 8 - 1);   // its life falls from the next frame on
  EXPECT_EQ(drelParamFloat(decoy, 1), 1.0f);
  frame();
  EXPECT_EQ(drelParamFloat(decoy, 1), 2.0f);
  EXPECT_EQ(drelGetAITargetGob(), me);
  EXPECT_EQ(drelParamFloat(lasting, 1), 1.0f);
  EXPECT_EQ(drelParamFloat(lasting, 0), 15.0f);
  // Script calls with nil or non-decoy arguments raise no error, and the script can destroy even
  // the permanent decoy.
  EXPECT_EQ(errorOf("drelDecoyDeeeeeeeeeeeestroy(nil)  drelDecoyDefaultOnDamage(nil, nil, 1, 8)"
                    "  drelDecoyDeeeeeeeeeeeestroy(player)  drelDecoyDeeeeeeeeeeeestroy(lasting)"),
            "");
  EXPECT_EQ(drelParamFloat(lasting, 1), 2.0f);
}

// Each row of the thresholds table: a draw just under its bound gives its
// prize, in Max's play mode or another, first or later.
TEST_F(Prop, GlovePrizesFollowTheThresholdTable) {
  std::map<std::string, int> objs;
  // Maps each OBJ_ constant's name to its number so the table's prize column can be compared with
  // what the game returns.
  for (const auto& row : tableRows("drel/tables/script_constants.tsv"))
    if (row[0] == "OBJ_") objs[row[1]] = std::stoi(row[2]);
  const auto rows = tableRows("drel/tables/boxing_glove_prize_thresholds.tsv");
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    SCOPED_TRACE(row[0] + " " + row[1]);
    const bool max = row[0].rfind("PLAYMODE_MAX", 0) == 0;
    // A row marked first is asked with -1; the same draw with 1 must give no prize.
    const int first = row[0].find("first") != std::string::npos ? -1 : 0;
    const int want = row[3] == "none" ? 0 : objs.at(row[3]);
    // substr(2) drops the two characters before the bound's number; the draw sits 1e-6 under it,
    // and an "else" row is drawn with 0.999.
    const double r = row[2] == "else" ? 0.999 : std::stod(row[2].substr(2)) - 1e-6;
    for (int mode : max ? std::vector<int>{PLAYMODE_MAX} : std::vector<int>{PLAYMODE_KURT, PLAYMODE_DOC}) {
      EXPECT_EQ(drelBoxingGlovePrizeFor(mode, first, r), want) << mode;
      EXPECT_EQ(drelBoxingGlovePrizeFor(mode, 1, r), 0) << mode;
    }
  }
}

TEST_F(Prop, AGloveThatAlwaysPunchesHitsAndThrowsThePlayerBack) {
  KLGOB* me = player(0, 20);
  KLGOB* glove = make("glove", OBJ_BOXINGGLOVE);
  ASSERT_EQ(drelGobClassId(glove), GOBCLASS_BOXINGGLOVE);
  held.push_back(glove->model->model);
  EXPECT_EQ(drelParamFloat(glove, 2), 1.0f);
  EXPECT_EQ(drelParamFloat(glove, 3), -1.0f);
  // Always punching: a player within reach of the trigger is hit for 20 and thrown back instead of
  // being offered a prize.
  drelBoxingGloveAlwaysPunch(glove);
  frame();
  EXPECT_TRUE(klAnimIsPlaying(glove, ANIM_READY0));
  me->position = {0, 1, 0};   // 1 from the trigger slot
  frame();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].amount, 20);
  EXPECT_EQ(hits[0].type, DAMAGE_BADGUY | DAMAGE_KNOCKDOWN);
  EXPECT_EQ(hits[0].attacker, glove);
  EXPECT_FLOAT_EQ(me->position.y, 8.0f);   // at the teleport slot
  EXPECT_TRUE(klAnimIsPlaying(glove, ANIM_ACTION00));
  EXPECT_EQ(drelParamFloat(glove, 1), 1.0f);
  EXPECT_EQ(drelParamFloat(glove, 0), 0.0f);
  EXPECT_EQ(klGobGetChildCount(glove), 0);
  // Parameter 1 steps 1, 2, 3 and back to 0 as the punch plays, the glove readies again, the
  // player leaves and the glove resets, five frames per stage.
  frames(5);
  EXPECT_EQ(drelParamFloat(glove, 1), 2.0f);
  EXPECT_TRUE(klAnimIsPlaying(glove, ANIM_READY1));
  me->position = {0, 20, 0};
  frame();
  EXPECT_EQ(drelParamFloat(glove, 1), 3.0f);
  EXPECT_TRUE(klAnimIsPlaying(glove, ANIM_ACTION02));
  frames(5);
  EXPECT_EQ(drelParamFloat(glove, 1), 0.0f);
  EXPECT_EQ(drelParamFloat(glove, 0), 0.0f);
  EXPECT_EQ(hits.size(), 1u);
}

TEST_F(Prop, AGloveOffersItsFirstPrizeThenRandomOnesOneAtATime) {
  KLGOB* me = player(0, 20);
  KLGOB* glove = make("glove", OBJ_BOXINGGLOVE);
  held.push_back(glove->model->model);
  const double draws[] = {0.2, 0.14};   // the first prize: an apple; the next: an apple again
  // The queued draws stand in for the random numbers in order, so both prizes are apples.
  ASSERT_TRUE(ztRandQueue(draws, 2));
  me->position = {0, 1, 0};
  frame();
  EXPECT_EQ(drelParamInt(glove, 0), OBJ_APPLE);
  EXPECT_EQ(drelParamFloat(glove, 3), 0.0f);
  EXPECT_EQ(drelParamInt(glove, 2) & 1, 0);
  EXPECT_TRUE(hits.empty());
  EXPECT_TRUE(klAnimIsPlaying(glove, ANIM_ACTION01));
  ASSERT_EQ(klGobGetChildCount(glove), 1);
  KLGOB* apple = klGobGetChild(glove, 0);
  EXPECT_EQ(drelGetGobType(apple), OBJ_APPLE);
  // The prize hangs from the glove at its PRIZE slot.
  EXPECT_EQ(apple->parentSlot, klGobGMGetSltIndexByName(glove, "PRIZE"));
  frames(5);
  EXPECT_TRUE(klAnimIsPlaying(glove, ANIM_READY2));
  me->position = {0, 20, 0};
  frame();
  EXPECT_TRUE(klAnimIsPlaying(glove, ANIM_ACTION03));
  frames(5);
  // Re-armed with a new apple; the untaken one went first.
  EXPECT_EQ(drelParamFloat(glove, 1), 0.0f);
  frame();
  EXPECT_EQ(klGobGetChildCount(glove), 1);
  EXPECT_NE(klGobGetChild(glove, 0), apple);

  // Prize 0 makes no object; a set prize replaces the waiting one.
  drelBoxingGloveSetPrize(glove, 0);
  frame();
  EXPECT_EQ(klGobGetChildCount(glove), 0);
  for (int i = 0; i < 2100; i++) {   // more than there are handles
    drelBoxingGloveSetPrize(glove, OBJ_HAM);
    frame();
  }
  EXPECT_EQ(klGobGetChildCount(glove), 1);
  EXPECT_EQ(drelParamInt(glove, 0), OBJ_HAM);
}

TEST_F(Prop, AMirageGloveVanishesWhenApproached) {
  KLGOB* me = player(0, 20);
  KLGOB* glove = make("glove", OBJ_BOXINGGLOVE);
  held.push_back(glove->model->model);
  // Calls on nil, and a prize set on the player, who is no glove, raise no error; afterwards
  // parameter 2 is 3 from the mirage.
  EXPECT_EQ(errorOf("drelBoxingGloveSetMirage(glove, 1)  drelBoxingGloveSetMirage(nil, 1)"
                    "  drelBoxingGloveSetPrize(nil, 313)  drelBoxingGloveAlwaysPunch(nil)"
                    "  drelBoxingGloveSetPrize(player, 313)"),
            "");
  EXPECT_EQ(drelParamInt(glove, 2), 3);
  const klGobHandle h = klGobGetHandle(glove);
  frames(2);
  EXPECT_TRUE(klAnimIsPlaying(glove, ANIM_READY0));   // idle while the player is far
  // At y 1.5 the player is 0.5 from the trigger: the mirage dies without a blow and leaves nothing
  // on the player.
  me->position = {0, 1.5f, 0};
  frame();
  EXPECT_TRUE(klAnimIsPlaying(glove, ANIM_DIE));
  EXPECT_TRUE(hits.empty());
  frames(6);
  EXPECT_EQ(klGobFromHandle(h), nullptr);
  EXPECT_EQ(klGobGetChildCount(me), 0);
}

TEST_F(Prop, TheRefuellersUseStopsTwoFramesAfterTheLast) {
  KLGOB* pump = make("pump", OBJ_REFUELLER);
  ASSERT_EQ(drelGobClassId(pump), GOBCLASS_REFUELLER);
  held.push_back(pump->model->model);
  frame();
  EXPECT_TRUE(klAnimIsPlaying(pump, ANIM_SPIN));
  EXPECT_FALSE(klAnimIsPlaying(pump, ANIM_USE));
  for (int i = 0; i < 4; i++) {
    drelRefuellerUse(pump);
    // Each use sets parameter 0 to 2, the frames the use animation keeps playing, so the second
    // frame after the last use ends it.
    EXPECT_EQ(drelParamFloat(pump, 0), 2.0f);
    frame();
    EXPECT_TRUE(klAnimIsPlaying(pump, ANIM_USE));
  }
  frame();   // the second frame after the last use
  EXPECT_FALSE(klAnimIsPlaying(pump, ANIM_USE));
  EXPECT_EQ(drelParamFloat(pump, 0), 0.0f);
  drelRefuellerUse(make("other", kPlain));   // not a refueller: nothing
}

class Ambient : public Prop {
 protected:
  void SetUp() override {
    Prop::SetUp();
    // A loopback device at 44100 Hz lets the test see plays without sound hardware.
    ASSERT_EQ(hsndCreateLoopback(44100, &dev), HSND_OK);
    ztSndUseDevice(dev);
    ASSERT_EQ(ztSndInit(), 0);
    // A mono 16-bit wave at 22050 Hz for the ambient objects to load by the name amb_hum.
    ASSERT_TRUE(mwSave("data/amb_hum.wav", riffWave(1, 22050, 16, sinePcm(2205, 50, 30000))));
  }
  void TearDown() override {
    klSceneReset(scene);
    ztSndShutdown();
    Prop::TearDown();
  }
  HSndDevice* dev = nullptr;
};

TEST_F(Ambient, PlaysEveryIntervalAtAFixedFrameTime) {
  KLGOB* amb = make("amb", OBJ_AMBIENTSOUND, "amb_hum", 1.0f, 1.0f, 0.5f, 0.8f);
  drelAmbientData* d = drelAmbientDataOf(amb);
  ASSERT_NE(d, nullptr);
  // Minimum and maximum both 1 s put the first play 1 s away; at 8 frames a second that is frame
  // 8, then every 8 frames.
  EXPECT_EQ(d->next, 1.0f);
  ASSERT_EQ(amb->sounds.count, 1);
  KLGOBSOUND* s = klGobGSGetByIndex(amb, 0);
  EXPECT_TRUE(s->flags & KLGOBSOUND_RANDOM);
  ASSERT_NE(s->instance, nullptr);
  EXPECT_FLOAT_EQ(s->instance->volume, 0.8f);
  std::vector<int> played;
  for (int f = 1; f <= 26; f++) {
    frame();
    if (s->instance->playing) {
      played.push_back(f);
      // Stopped each time, so playing marks only a new play.
      ztSndStop(s->instance);
    }
  }
  EXPECT_EQ(played, (std::vector<int>{8, 16, 24}));

  // Between its two bounds; a negative interval counts as 0: every frame.
  const double draw = 0.25;
  // With a draw of 0.25 between bounds 2 and 6, the next play is 2 + 0.25 * 4 = 3 seconds away.
  ztRandQueue(&draw, 1);
  KLGOB* wide = make("wide", OBJ_AMBIENTSOUND, "amb_hum", 2, 6, 0.5f, 1);
  EXPECT_EQ(drelAmbientDataOf(wide)->next, 3.0f);
  // Bounds -4 and -1 are both raised to 0, so the sound plays on each frame.
  KLGOB* fast = make("fast", OBJ_AMBIENTSOUND, "amb_hum", -4, -1, 0.5f, 1);
  EXPECT_EQ(drelAmbientDataOf(fast)->minimum, 0.0f);
  EXPECT_EQ(drelAmbientDataOf(fast)->maximum, 0.0f);
  KLGOBSOUND* f = klGobGSGetByIndex(fast, 0);
  for (int i = 0; i < 3; i++) {
    frame();
    EXPECT_TRUE(f->instance->playing);
    ztSndStop(f->instance);
  }

  // No such sound, or a value that is no number: no class, no sound.
  for (KLGOB* g : {make("none", OBJ_AMBIENTSOUND, "amb_nothing", 1, 1, 1, 1),
                   make("nan", OBJ_AMBIENTSOUND, "amb_hum", NAN, 1, 1, 1),
                   make("inf", OBJ_AMBIENTSOUND, "amb_hum", 1, INFINITY, 1, 1),
                   make("nil", OBJ_AMBIENTSOUND, nullptr, 1, 1, 1, 1)}) {
    SCOPED_TRACE(g->name);
    EXPECT_EQ(drelGobClassId(g), 0);
    EXPECT_EQ(g->sounds.count, 0);
  }
}

}  // namespace
