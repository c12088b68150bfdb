// Damage, hit points, blinking, the death kinds on the test clock, slow
// motion against a curve worked out in Python, and pause with its orbit
// camera.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/dreldialog.h"
#include "drel/dreldilate.h"
#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelpause.h"
#include "gamerig.h"
#include "gls/gls.h"
#include "glwindow.h"
#include "host/hclock.h"
#include "host/hsound.h"
#include "kelm/klcamera.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klsave.h"
#include "sndrig.h"
#include "tools/modwrite.h"
#include "zent/ztfog.h"
#include "zent/ztmem.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

namespace {

// Records one call to the destructable class's damage handler (name of the object hit, amount,
// damage type and slot) so that a test can compare what the class received.
struct Hit {
  std::string target;
  int amount, type, slot;
};
// Filled only by classDamage; cleared in each SetUp and again before each hit, so it holds only
// the hits since the last clear.
std::vector<Hit> hits;
// The onDamage handler registered for GOBCLASS_DESTRUCTABLE. It ignores the attacker argument and
// keeps only the target's name.
void classDamage(KLGOB* gob, KLGOB*, int amount, int type, int slot) { hits.push_back({gob->name, amount, type, slot}); }
// One "name sound" entry per onHear call, filled by classHear.
std::vector<std::string> heard;
// The onHear handler registered for GOBCLASS_WALKER. The position argument is not recorded.
void classHear(KLGOB* gob, const char* sound, const fvector*) { heard.push_back(std::string(gob->name) + " " + sound); }
// Hook given to drelKindsSetup for kind 7000, so every object the tests make with kind 7000 starts
// in the destructable class and reaches classDamage.
void destructable(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelGobSetClass(gob, GOBCLASS_DESTRUCTABLE); }

// Counts calls through the SwapBuffers entry point that Death::SetUp replaces. A death run to its
// end is expected to leave 3, and a reset is expected to leave 0.
int swaps;

class Damage : public GameRig {
 protected:
  // Registers the two class tables before the kind setup, and writes the cube model that target()
  // loads by name.
  void SetUp() override {
    GameRig::SetUp();
    hits.clear();
    heard.clear();
    // Zero-initialised, so onDamage is the only handler this class table sets.
    drelGobClass ops = {};
    ops.onDamage = classDamage;
    ASSERT_TRUE(drelKindsClass(GOBCLASS_DESTRUCTABLE, ops));
    drelGobClass walker = {};
    walker.onHear = classHear;
    ASSERT_TRUE(drelKindsClass(GOBCLASS_WALKER, walker));
    ASSERT_TRUE(drelKindsSetup(7000, 7000, destructable));
    putModel("cube", mwWriteModel(mwCube()));
  }
  // A destructable with a model at p, so that it is in the model list.
  KLGOB* target(const char* name, fvector p, int filter = DAMAGE_BADGUY) {
    // Kind 7000 makes it destructable through the hook above.
    KLGOB* g = make(name, 7000);
    g->model = klGobGMCreate("cube");
    // The model is added to the rig's held list only when it was created.
    if (g->model) held.push_back(g->model->model);
    quaternion facing;
    // Zero Euler angles. The cone test relies on this facing pointing along +Y.
    QuatFromEuler(&facing, 0, 0, 0);
    klGobSetTransform(g, &p, &facing);
    // The filter decides which damage types reach the class handler, as the next test shows case
    // by case.
    drelGobSetDamageFilter(g, filter);
    return g;
  }
};

// A script OnDamage method replaces the class handler and runs whatever the filter says. Without a
// method, the class handler runs only when the filter includes the type, and an amount below 1
// reaches neither.
TEST_F(Damage, FilterGuardsTheClassButNotTheScriptMethod) {
  struct Case {
    int filter, type, amount;
    bool method;
    const char* want;
  } cases[] = {
      {DAMAGE_GOODGUY, DAMAGE_BADGUY, 5, false, ""},
      {DAMAGE_GOODGUY | DAMAGE_BADGUY, DAMAGE_BADGUY, 5, false, "class 5"},
      {DAMAGE_GOODGUY, DAMAGE_BADGUY, 5, true, "method 5 2 nil"},
      {DAMAGE_BADGUY, DAMAGE_BADGUY, 5, true, "method 5 2 nil"},
      {DAMAGE_BADGUY, DAMAGE_BADGUY, 0, true, ""},   // below 1: nothing
      {DAMAGE_BADGUY, DAMAGE_BADGUY, 0, false, ""},
  };
  // Builds a log line from the arguments. A slot of -1 arrives in the script as nil, and
  // DAMAGE_BADGUY prints as 2.
  run("function onDamage(self, by, amount, type, slot) log = 'method ' .. amount .. ' ' .. type .. ' ' .. "
      "(slot or 'nil') end");
  KLGOB* shooter = make("shooter", 7000);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.filter) + " " + std::to_string(c.amount) + " " + std::to_string(c.method));
    // A fresh target each round, so an event bound in one case cannot carry into the next.
    KLGOB* t = target("t", {0, 0, 0}, c.filter);
    run("log = ''");
    hits.clear();
    if (c.method) run("setEvent(t, 'OnDamage', onDamage)");
    drelDealDamage(shooter, t, c.amount, c.type, -1);
    std::string got = text("log");
    // Any class hit overwrites the log text. The fourth case therefore proves the class handler is
    // skipped when a method is bound, even though the filter matches.
    if (!hits.empty()) got = "class " + std::to_string(hits[0].amount);
    EXPECT_EQ(got, c.want);
    // The target is deleted and a frame is run before the next round makes another "t".
    klGobDelete(t);
    frame();
  }
  drelDealDamage(shooter, nullptr, 5, DAMAGE_BADGUY, 0);   // no target: nothing
}

// Adds real sound: writes the shatter1 sample the shatter looks for, then gives the zt sound layer
// an hsnd loopback device at 44100 Hz before ztSndInit.
class Sounded : public Damage {
 protected:
  void SetUp() override {
    Damage::SetUp();
    ASSERT_TRUE(mwSave("data/shatter1.wav", riffWave(1, 22050, 16, sinePcm(22050, 50, 30000))));
    ASSERT_EQ(hsndCreateLoopback(44100, &dev), HSND_OK);
    ztSndUseDevice(dev);
    ASSERT_EQ(ztSndInit(), 0);
  }
  // Resets the scene, which holds the objects and their sounds, before the sound system is shut
  // down.
  void TearDown() override {
    klSceneReset(scene);
    ztSndShutdown();
    Damage::TearDown();
  }
  HSndDevice* dev = nullptr;
};

// An amount of 0 still breaks a slot whose instance flag is set and plays shatter1 on it. A slot
// without the flag gets neither pieces nor a sound.
TEST_F(Sounded, AmountZeroStillShattersABreakableSlotWithItsSound) {
  mwModel m = mwWorld();
  // Only slot 1 is marked breakable. Slot 0 stays whole under the same call.
  m.slots[1].instanceFlag = 1;   // the wall breaks, the floor does not
  putModel("glass", mwWriteModel(m));
  KLGOB* w = make("glass", 7000);
  w->model = klGobGMCreate("glass");
  held.push_back(w->model->model);
  klGobGMGetModel(w);
  drelDealDamage(nullptr, w, 0, DAMAGE_BADGUY, 0);
  EXPECT_EQ(klGobGMGetSlot(w, 0)->pieceCount, 0);
  EXPECT_EQ(w->sounds.count, 0);
  drelDealDamage(nullptr, w, 0, DAMAGE_BADGUY, 1);
  klSlotInstance* wall = klGobGMGetSlot(w, 1);
  EXPECT_GT(wall->pieceCount, 0);
  EXPECT_EQ(wall->pieceLife, 3.0f);
  EXPECT_TRUE(wall->flags & KL_SLOT_BOUNCE);
  ASSERT_EQ(w->sounds.count, 1);
  KLGOBSOUND* s = klGobGSGetByIndex(w, 0);
  EXPECT_EQ(s->slot, 1);
  EXPECT_TRUE(s->flags & KLGOBSOUND_3D);
  EXPECT_TRUE(s->flags & KLGOBSOUND_RANDOM);
  EXPECT_FALSE(s->flags & KLGOBSOUND_LOOP);
  EXPECT_TRUE(ztSndIsPlaying(s->instance));
  // An amount of 0 never reaches the class handler, even though the slot broke.
  EXPECT_TRUE(hits.empty());
  // An object with other sounds and none named "shatter1" gets none.
  ztSndStop(s->instance);
  // Once renamed, the object's only sound no longer reads shatter1, so the next shatter adds no
  // sound and plays nothing.
  s->instance->name[0] = 'x';
  wall->pieceCount = 0;
  drelDealDamage(nullptr, w, 0, DAMAGE_BADGUY, 1);
  EXPECT_EQ(w->sounds.count, 1);
  EXPECT_FALSE(ztSndIsPlaying(s->instance));
}

// Subtraction clamps to 0..32767 and ignores the maximum: 100 minus -40000 gives 32767, not 100.
// Addition caps at the maximum and leaves a dead object at 0. Health is hit points over the
// maximum, and 0 when the maximum is 0 or less.
TEST_F(Damage, HitpointsStayInRange) {
  KLGOB* t = target("t", {0, 0, 0});
  // The record's hit point fields are int16, written directly here to set up each case.
  drelGobRecord* r = t->record;
  struct Case {
    int start, max, subtract;
    int dead, after;
  } cases[] = {{100, 100, 40000, 1, 0}, {100, 100, 100, 1, 0}, {100, 100, 99, 0, 1},
               {100, 100, -40000, 0, 32767}, {30000, 32767, -2147483647 - 1, 0, 32767}};
  for (const Case& c : cases) {
    r->hitPoints = (int16_t)c.start;
    r->maximumHitPoints = (int16_t)c.max;
    EXPECT_EQ(drelSubtractHitpoints(t, c.subtract), c.dead) << c.subtract;
    EXPECT_EQ(drelGetHitpoints(t), c.after) << c.subtract;
  }
  r->maximumHitPoints = 100;
  r->hitPoints = 0;
  drelAddHitpoints(t, 50);   // the dead stay dead
  EXPECT_EQ(drelGetHitpoints(t), 0);
  r->hitPoints = 90;
  drelAddHitpoints(t, 50);
  EXPECT_EQ(drelGetHitpoints(t), 100);
  EXPECT_FLOAT_EQ(drelGobGetHealth(t), 1.0f);
  drelAddHitpoints(t, -2147483647 - 1);
  EXPECT_EQ(drelGetHitpoints(t), 0);
  r->hitPoints = 50;
  EXPECT_FLOAT_EQ(drelGobGetHealth(t), 0.5f);
  r->maximumHitPoints = 0;
  EXPECT_EQ(drelGobGetHealth(t), 0.0f);
  r->maximumHitPoints = -5;
  EXPECT_EQ(drelGobGetHealth(t), 0.0f);
}

// Radius 10, maximum 100, minimum 20. The amount is 100 - 80 × d / 10, where d is measured to the
// object's edge. The half at d=5 gets 60. The bulky object is 12 away with radius 4, so d=8 and it
// gets 36. The inside object is within its own radius, so d=0 and it gets 100. The edge at exactly
// 10, the source and the excepted object get nothing.
TEST_F(Damage, AreaFallsFromMaximumToMinimumOverTheRadius) {
  KLGOB* source = target("source", {0, 0, 0});
  KLGOB* centre = target("centre", {0, 0, 0});
  KLGOB* half = target("half", {5, 0, 0});
  KLGOB* edge = target("edge", {10, 0, 0});
  KLGOB* bulky = target("bulky", {0, 12, 0});   // 12 away, less a radius of 4
  bulky->physics = klGobPhysicsCreate();
  bulky->physics->cylDiameter = 8;
  KLGOB* inside = target("inside", {0, -2, 0});   // within its own radius: 0
  inside->physics = klGobPhysicsCreate();
  inside->physics->cylDiameter = 8;
  KLGOB* skipped = target("skipped", {1, 0, 0});
  (void)centre, (void)half, (void)edge;
  // A frame first, so the targets made above are in the lists that the area search walks.
  frame();
  drelDealDamageAreaExcept(source, 10, 100, 20, DAMAGE_BADGUY, skipped);
  std::map<std::string, int> got;
  for (const Hit& h : hits) {
    got[h.target] = h.amount;
    EXPECT_EQ(h.type, DAMAGE_BADGUY);
    EXPECT_EQ(h.slot, -1);
  }
  // Each hit arrives with the area's type and slot -1.
  EXPECT_EQ(got, (std::map<std::string, int>{{"centre", 100}, {"half", 60}, {"bulky", 36}, {"inside", 100}}));
}

// The cone from the origin reaches only "ahead". "aside" and "scripted" lie outside the cone,
// "far" lies beyond range 10, "behind" lies behind, and "ear" is a walker, not the destructable
// class. Hearing from (1,2,3) with radius 7.5 reaches the ear, about 6.8 away, and the scripted
// object, about 4.1 away.
TEST_F(Damage, ConeAndHearingReachWhatTheyShould) {
  KLGOB* source = target("source", {0, 0, 0});   // facing +Y
  target("ahead", {0, 5, 0});
  target("aside", {5, 1, 0});
  target("far", {0, 50, 0});
  target("behind", {0, -5, 0});
  KLGOB* ear = target("ear", {0, 8, 0});
  drelGobSetClass(ear, GOBCLASS_WALKER);
  target("scripted", {3, 0, 0});
  run("function onHear(self, name, x, y, z) log = name .. ' ' .. x .. ' ' .. y .. ' ' .. z end  log = ''");
  run("setEvent(scripted, 'OnHear', onHear)");
  frame();
  drelDealDamageCone(source, 10, 0.5f, 7, DAMAGE_BADGUY);
  std::vector<std::string> names;
  for (const Hit& h : hits) names.push_back(h.target);
  EXPECT_EQ(names, std::vector<std::string>{"ahead"});
  // The OnHear script is given the broadcaster's position, so moving the source shows up in the
  // logged coordinates.
  source->position = {1, 2, 3};
  drelGobBroadcastHear(source, "bang", 7.5f);
  EXPECT_EQ(heard, std::vector<std::string>{"ear bang"});
  EXPECT_EQ(text("log"), "bang 1 2 3");
}

TEST_F(Damage, DeathKindOfEachDamage) {
  // Precedence: LAVAFLOAT gives 3 over everything, LAVAFALL gives 2 over BLACKHOLE, BLACKHOLE
  // alone gives 4, and plain LAVA gives 1.
  EXPECT_EQ(drelDeathKindForDamage(DAMAGE_LAVAFLOAT | DAMAGE_LAVAFALL | DAMAGE_BLACKHOLE), 3);
  EXPECT_EQ(drelDeathKindForDamage(DAMAGE_LAVAFALL | DAMAGE_BLACKHOLE), 2);
  EXPECT_EQ(drelDeathKindForDamage(DAMAGE_BLACKHOLE), 4);
  EXPECT_EQ(drelDeathKindForDamage(DAMAGE_LAVA), 1);
}

TEST_F(Damage, FlashesNeedTheDefaultCamera) {
  // With no default camera in the scene, the flash sets no fade.
  drelDamageFlash(1, 0, 0, 1.5f);
  EXPECT_EQ(scene->fadeDuration, 0.0f);
  make("camera", OBJ_DEFAULTCAMERA);
  drelDamageFlash(1, 0, 0, 1.5f);
  EXPECT_EQ(scene->fadeDuration, 1.5f);
  EXPECT_EQ(scene->fadeType, -2);
  EXPECT_EQ(scene->fadeMode, 2);
  EXPECT_EQ(scene->fadeFlag, 0u);
  drelFlashScreen(1, 1, 1, 2.0f);   // flag 0: replaces the running one
  EXPECT_EQ(scene->fadeDuration, 2.0f);
  EXPECT_EQ(scene->fadeColour[1], 1.0f);
}

// The blink count sits in a four-bit field of the record flags, so it stops at 15.
int count(KLGOB* g) { return (int)((g->record->flags & DREL_GOBF_BLINKCOUNT) >> DREL_GOBF_BLINKCOUNT_SHIFT); }
// The phase advances once per draw and goes back to 0 when the count reaches 0.
int phase(KLGOB* g) { return (int)((g->record->flags & DREL_GOBF_BLINKPHASE) >> DREL_GOBF_BLINKPHASE_SHIFT); }

TEST_F(Damage, BlinkNestsFlickersAndTimesOut) {
  KLGOB* g = target("g", {0, 0, 0});
  // Each step: push (+) or pop (-), then the count and phase after it.
  struct Step {
    char op;
    int count, phase;
  } steps[] = {{'+', 1, 0}, {'d', 1, 1}, {'+', 2, 1}, {'-', 1, 1}, {'d', 1, 2}, {'-', 0, 0}, {'-', 0, 0}};
  for (const Step& s : steps) {
    if (s.op == '+') drelBlinkPush(g);
    else if (s.op == '-') drelBlinkPop(g);
    else drelBlinkDraw(g);
    EXPECT_EQ(count(g), s.count) << s.op;
    EXPECT_EQ(phase(g), s.phase) << s.op;
  }
  EXPECT_EQ(g->model->transparency, 1.0f);   // opaque again once no reason is left
  drelBlinkPush(g);
  std::vector<float> seen;
  for (int i = 0; i < 5; i++) {
    drelBlinkDraw(g);
    seen.push_back(g->model->transparency);
  }
  // Transparency alternates 0.5, 0.5, 0.1, 0.1: two draws at each level, so the cycle is four
  // draws long.
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 0.5f, 0.1f, 0.1f, 0.5f}));
  for (int i = 0; i < 20; i++) drelBlinkPush(g);
  EXPECT_EQ(count(g), 15);   // four bits: it stops there
  EXPECT_EQ(g->record->flags & DREL_GOBF_TARGETABLE, 0u);

  KLGOB* t = target("t", {0, 0, 0});
  drelBlinkStartTimed(t, 1.0f, 1);
  // Restarting a running timed blink replaces its time, 0.25 s, and does not add a second count.
  drelBlinkStartTimed(t, 0.25f, 1);   // restarted: counted once
  EXPECT_EQ(count(t), 1);
  EXPECT_TRUE(drelBlinkIsTimed(t));
  ztSetDeltaT(0.125f);
  drelBlinkTimedUpdate(t);
  EXPECT_EQ(count(t), 1);
  // Two updates of 0.125 s use up the 0.25 s, so the timed reason and its flag are cleared.
  drelBlinkTimedUpdate(t);
  EXPECT_EQ(count(t), 0);
  EXPECT_FALSE(drelBlinkIsTimed(t));
  EXPECT_FALSE(t->record->flags & DREL_GOBF_BLINKTIMED);
  drelBlinkPush(t);   // an untimed reason outlives a timed one stopped
  drelBlinkStartTimed(t, 1.0f, 1);
  // Stop removes only the timed reason. The pushed one keeps the count at 1.
  drelBlinkStop(t);
  EXPECT_EQ(count(t), 1);
  drelBlinkStartTimed(t, 1.0f, 0);   // off: the timer runs without a blink
  EXPECT_EQ(count(t), 1);
}

// A blink multiplies the object's own transparency by the phase's 0.5 or 0.1. A value set from
// outside between draws becomes the new base. Pop gives back the base, not full opacity.
TEST_F(Damage, BlinkScalesTheObjectsOwnTransparency) {
  KLGOB* g = target("g", {0, 0, 0});
  klGobGMSetTransparency(g, 0.5f);
  drelBlinkPush(g);
  // Each step: a value set from outside before the draw (-1 none), and the
  // transparency the draw leaves.
  struct Step {
    float set, want;
  } steps[] = {{-1, 0.25f}, {-1, 0.25f}, {-1, 0.05f}, {-1, 0.05f}, {-1, 0.25f},
               {0.8f, 0.4f}, {-1, 0.08f}, {-1, 0.08f}, {0.2f, 0.1f}};
  for (const Step& s : steps) {
    if (s.set >= 0) klGobGMSetTransparency(g, s.set);
    drelBlinkDraw(g);
    EXPECT_FLOAT_EQ(g->model->transparency, s.want) << s.set;
  }
  drelBlinkPop(g);
  EXPECT_FLOAT_EQ(g->model->transparency, 0.2f);   // its own value back, not opaque
  // A value set after the last draw wins over the base.
  drelBlinkPush(g);
  drelBlinkDraw(g);
  klGobGMSetTransparency(g, 0.7f);
  drelBlinkPop(g);
  EXPECT_FLOAT_EQ(g->model->transparency, 0.7f);
}

// The death sequence and pause on the test clock: frames of 1/8 s measured
// time, the three swaps counted at the driver's entry.
class Death : public GameRig {
 protected:
  // Opens one small GL window for the whole suite; the death sequence swaps buffers through it.
  static void SetUpTestSuite() { openGLWindow(64, 64, 0, 0); }
  void SetUp() override {
    GameRig::SetUp();
    // Saved so that TearDown can put back the real entry points after the counting SwapBuffers.
    saved = glsEntryPoints;
    swaps = 0;
    // A lambda without captures, so it converts to the entry point's function pointer. It counts
    // through the global swaps.
    glsEntryPoints.SwapBuffers = [](hostDC) -> int {
      swaps++;
      return 1;
    };
    camera = make("camera", OBJ_DEFAULTCAMERA);
    camera->camera->enabled = 1;
    // stepUp starts at 1 so that the normal death can be seen clearing it.
    player = make("player", 7000);
    player->physics = klGobPhysicsCreate();
    player->physics->stepUp = 1;
    drelSetPlayModeGobs(PLAYMODE_KURT, player, nullptr);
    drelApplyPlayMode(PLAYMODE_KURT);
    other = make("other", 7000);
    // Starting volumes of 1.0, 0.8 and 0.6 for the death fade traced in
    // NormalDeathSlowsTimeAndOrbitsThePlayer.
    ztSndSetEffectsVolume(1.0f);
    ztSndMusicVolume(0.8f);
    ztSndSetVoiceVolume(0.6f);
    ztSetRealDeltaT(kDt);
    // Grey fog. Each death is expected to leave it black and opaque.
    ztFogColor(0.5f, 0.5f, 0.5f, 0);
    drelDialogEnable(1);
  }
  // Undoes anything a test can leave running (death, lowered volumes, the orbit camera, pause,
  // slow motion) before the GL table is restored.
  void TearDown() override {
    drelDeathReset();
    drelDeathRestoreVolumes();
    drelPauseCameraStop(1);
    drelPauseOff();
    drelDilateStop();
    glsEntryPoints = saved;
    GameRig::TearDown();
  }
  // Runs death frames until the sequence ends or the limit; the measured
  // seconds until the fade began (-1 none) and until the end.
  struct Timeline {
    // -1 means the event was never seen; endAt stays -1 when the limit runs out first.
    float fadeAt = -1, endAt = -1;
  };
  // The animation end is delivered when the clock reaches animEndAt. The 1e-4 tolerance lets the
  // accumulated float clock match it.
  Timeline runDeath(float limit, float animEndAt = -1) {
    Timeline t;
    float now = 0;
    auto note = [&](float at) {
      // Only a fade with mode 0 counts. Each round starts with mode 2, so an earlier flash is not
      // taken for the death fade.
      if (t.fadeAt < 0 && scene->fadeDuration > 0 && scene->fadeMode == 0) t.fadeAt = at;
    };
    while (drelDeathGetState() != 0 && now < limit) {
      if (animEndAt >= 0 && std::fabs(now - animEndAt) < 1e-4f) {
        drelDeathAnimEnded();
        note(now);
        // For kind 4 the animation end finishes the sequence, so no further update runs.
        if (drelDeathGetState() == 0) break;
      }
      // The player's think and the frame both ask; one counts.
      drelDeathUpdate();
      drelDeathFrameUpdate();
      now += kDt;
      note(now);
    }
    if (drelDeathGetState() == 0) t.endAt = now;
    return t;
  }
  static constexpr float kDt = 0.125f;
  glsEntryPointTable saved;
  KLGOB* camera = nullptr;
  KLGOB* player = nullptr;
  KLGOB* other = nullptr;
};

// Each kind, with or without an animation end, must give its fade time, fade length and end time
// on the 1/8 s clock. Every run ends with 3 swaps, black opaque fog, no orbit camera and the
// dilation factor back at 1.
TEST_F(Death, EachKindKeepsItsTimeline) {
  struct Case {
    int kind;
    float animEndAt;
    float fadeAt, fadeDuration, endAt;
  } cases[] = {
      {1, -1, 12.0f, 0.125f, 12.5f},   // the first timer
      {1, 1.0f, 6.0f, 0.5f, 8.0f},     // 5 s after the animation ended
      {1, 8.0f, 12.0f, 0.125f, 12.5f}, // whichever comes first
      {2, 2.0f, 2.0f, 2.0f, 4.0f},     // the animation end fades at once
      {3, -1, 12.0f, 0.5f, 12.5f},
      {4, 0.5f, -1, 0, 0.5f},          // the animation end ends it at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.animEndAt));
    // Fade, mode and swaps are reset each round, so note() and the swap count see only this round.
    scene->fadeDuration = 0;
    scene->fadeMode = 2;
    swaps = 0;
    drelDeathStart(c.kind);
    EXPECT_EQ(drelDeathGetState(), c.kind);
    EXPECT_TRUE(drelDeathIsEnabled());
    Timeline t = runDeath(20, c.animEndAt);
    EXPECT_FLOAT_EQ(t.fadeAt, c.fadeAt);
    EXPECT_FLOAT_EQ(t.endAt, c.endAt);
    if (c.fadeAt > 0) {
      EXPECT_EQ(scene->fadeDuration, c.fadeDuration);
      EXPECT_EQ(scene->fadeHold, 10.0f);
      EXPECT_EQ(scene->fadeFlag, 1u);
    }
    EXPECT_EQ(swaps, 3);
    ztFogState fog;
    ztFogGetState(&fog);
    EXPECT_EQ(fog.r, 0.0f);
    EXPECT_EQ(fog.a, 1.0f);
    EXPECT_EQ(drelGetPauseCamera(), nullptr);
    EXPECT_EQ(drelGetDilateFactor(), 1.0f);
    drelDeathRestoreVolumes();
    // Back where the next round starts.
    frame();
    klGobExitStasis(other);
    drelEnableDefaultCamera();
    camera->camera->follow = 1;
    drelDialogEnable(1);
  }
}

TEST_F(Death, NormalDeathSlowsTimeAndOrbitsThePlayer) {
  float distance = camera->camera->distanceGoal;
  drelDeathStart(1);
  // A second start while one runs is ignored; the state stays 1.
  drelDeathStart(2);   // ignored while one runs
  EXPECT_EQ(drelDeathGetState(), 1);
  KLGOB* orbit = drelGetPauseCamera();
  ASSERT_NE(orbit, nullptr);
  // The orbit camera copies the default camera's distance and aims at the player.
  EXPECT_STREQ(orbit->name, "matrixcamera");
  EXPECT_EQ(orbit->camera->target, klGobGetHandle(player));
  EXPECT_EQ(orbit->camera->distanceGoal, distance);
  EXPECT_FLOAT_EQ(orbit->camera->pitchGoal, -1.0367256f);
  EXPECT_EQ(orbit->camera->heightGoal, 0.25f);
  EXPECT_EQ(orbit->camera->smoothRate, 2.0f);
  EXPECT_FALSE(klGobGCIsEnabled(camera));
  EXPECT_TRUE(drelDilateIsActive());
  // Normal death clears the player's stepUp, hides the AI target and starts the slow motion.
  EXPECT_EQ(player->physics->stepUp, 0u);
  EXPECT_EQ(drelGetAITargetGob(), nullptr);
  drelPauseGame(1);   // refused during a death
  EXPECT_FALSE(drelIsGamePaused());
  // Volumes: at R = 2 per second each falls by 0.25 a frame once fading.
  drelDeathCancel();
  drelDeathCancel();   // already fading: nothing new
  // Each frame of 0.125 s at 2 per second takes 0.25 off each volume: 1→0.75, 0.8→0.55, 0.6→0.35.
  drelDeathFrameUpdate();
  EXPECT_FLOAT_EQ(ztSndGetEffectsVolume(), 0.75f);
  EXPECT_FLOAT_EQ(ztSndGetCdVolume(), 0.55f);
  EXPECT_FLOAT_EQ(ztSndGetVoiceVolume(), 0.35f);
  drelDeathFrameUpdate();
  drelDeathFrameUpdate();
  EXPECT_FLOAT_EQ(ztSndGetEffectsVolume(), 0.25f);
  // A third frame would take the voice volume from 0.1 to -0.15, but it stops at 0.
  EXPECT_FLOAT_EQ(ztSndGetVoiceVolume(), 0.0f);
  drelDeathFrameUpdate();   // T = 0.5 s: the end
  EXPECT_EQ(drelDeathGetState(), 0);
  EXPECT_EQ(swaps, 3);
  EXPECT_TRUE(klGobGCIsEnabled(camera));
  // The default camera takes over the orbit camera's position when it is enabled again.
  EXPECT_EQ(camera->position.x, orbit->position.x);   // handed over
  EXPECT_FALSE(drelDilateIsActive());
  drelDeathRestoreVolumes();
  EXPECT_FLOAT_EQ(ztSndGetEffectsVolume(), 1.0f);
  EXPECT_FLOAT_EQ(ztSndGetCdVolume(), 0.8f);
  EXPECT_FLOAT_EQ(ztSndGetVoiceVolume(), 0.6f);
  ztSndSetEffectsVolume(0.3f);
  // The first restore consumed the remembered volumes, so the effects volume set afterwards stays.
  drelDeathRestoreVolumes();   // the mark was cleared
  EXPECT_FLOAT_EQ(ztSndGetEffectsVolume(), 0.3f);
}

TEST_F(Death, OtherKindsSetTheirScene) {
  fvector push = {1, 0, 0.5f};
  drelDeathSetPush(&push);
  drelDeathStart(3);
  // Kind 3 turns off gravity and drives the player at -2 times the push: (1, 0, 0.5) becomes x -2
  // and z -1.
  EXPECT_EQ(player->physics->gravityScale, 0.0f);
  EXPECT_EQ(player->physics->keepInput, 1u);
  EXPECT_EQ(player->physics->inputVelocity.x, -2.0f);
  EXPECT_EQ(player->physics->inputVelocity.z, -1.0f);
  EXPECT_EQ(camera->camera->follow, 0u);
  EXPECT_EQ(drelGetPauseCamera(), nullptr);
  // Reset ends the death without the restart, so no buffers are swapped.
  drelDeathReset();   // a level change: at once, no restart
  EXPECT_EQ(drelDeathGetState(), 0);
  EXPECT_EQ(swaps, 0);

  KLGOB* hud = drelCreateObject("hud", 7000, gui, nullptr, -1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hud, nullptr);
  drelDeathStart(4);
  // Kind 4 freezes everything but the player, disables the default camera, empties the gui roots
  // and starts a fade of 2 s.
  EXPECT_TRUE(klGobIsStasis(other));
  EXPECT_FALSE(klGobIsStasis(player));
  EXPECT_FALSE(klGobGCIsEnabled(camera));
  EXPECT_EQ(gui->roots.count, 0);
  EXPECT_EQ(scene->fadeDuration, 2.0f);
  EXPECT_EQ(scene->fadeColour[0], 1.0f);
}

// A restart in the same process: the start-up leaves no push, no running
// death and no volumes to restore from the death before.
TEST_F(Death, InitAfterADeathGivesTheStartValues) {
  fvector push = {1, 0, 0.5f};
  drelDeathSetPush(&push);
  drelDeathStart(3);
  drelDeathCancel();   // fading: the volumes are remembered
  drelDeathFrameUpdate();
  ASSERT_EQ(drelDeathGetState(), 3);
  // Init clears the running kind, the enabled flag, the push and the remembered volumes, so the
  // restore below leaves 0.3.
  drelDeathInit();
  EXPECT_EQ(drelDeathGetState(), 0);
  EXPECT_FALSE(drelDeathIsEnabled());
  ztSndSetEffectsVolume(0.3f);
  drelDeathRestoreVolumes();
  EXPECT_FLOAT_EQ(ztSndGetEffectsVolume(), 0.3f);
  drelDeathUpdate();   // nothing runs
  EXPECT_EQ(swaps, 0);
  player->physics->gravityScale = 1;
  // With the push cleared, -2 times the default (0, 1, 0) gives y -2.
  drelDeathStart(3);   // the push is (0, 1, 0) again
  EXPECT_EQ(player->physics->inputVelocity.x, 0.0f);
  EXPECT_EQ(player->physics->inputVelocity.y, -2.0f);
  EXPECT_EQ(player->physics->inputVelocity.z, 0.0f);
  EXPECT_EQ(drelDeathGetState(), 3);
}

TEST_F(Death, ResetStopsTheOrbitAndSlowMotion) {
  drelDeathStart(1);
  ztSetGlobalTime(100);
  // Global time jumps to 100 so that the slow motion has moved below 1 before the reset.
  drelDilateUpdate();
  EXPECT_LT(drelGetDilateFactor(), 1.0f);
  drelDeathReset();
  EXPECT_EQ(drelDeathGetState(), 0);
  EXPECT_EQ(drelGetPauseCamera(), nullptr);
  EXPECT_TRUE(klGobGCIsEnabled(camera));
  EXPECT_EQ(drelGetDilateFactor(), 1.0f);
  EXPECT_FALSE(drelDilateIsActive());
  EXPECT_EQ(swaps, 0);
  // Pause is refused during a death. After the reset it is accepted.
  drelPauseGame(1);   // allowed again
  EXPECT_TRUE(drelIsGamePaused());
}

// A clock the test moves by hand, so that the forced frame time shows in
// ztGetDeltaT as the frame's time update leaves it.
uint64_t ticks;
// The clock source for hostClockOverride, at 16000 ticks per second, so 1000 ticks are 1/16 s.
uint64_t readTicks(void) { return ticks; }

class Dilate : public GameRig {
 protected:
  void SetUp() override {
    GameRig::SetUp();
    // Installed before ztInitTimer so that the timer reads this clock. TearDown removes it and
    // initialises the timer again.
    hostClockOverride(readTicks, 16000);
    ztInitTimer();
    ticks = 0;
    // The globals start from tick 0, and the first update sets the base for the next steps.
    ztInitTimeGlobals();
    ztUpdateTime();
  }
  void TearDown() override {
    drelDilateStop();
    hostClockOverride(nullptr, 0);
    ztInitTimer();
    GameRig::TearDown();
  }
  // One frame of 1/16 s: the time update, then the dilation's.
  void step() {
    ticks += 1000;
    ztUpdateTime();
    drelDilateUpdate();
  }
};
// One curve: the target factor, the duration, the ease kind and the expected factor after each
// frame, read from dilate_curve.inc.
struct Curve {
  double to, duration;
  int ease;
  std::vector<double> factors;
};
const Curve kCurves[] = {
#include "dilate_curve.inc"
};

TEST_F(Dilate, FollowsTheCurveAndForcesTheFrameTime) {
  for (const Curve& c : kCurves) {
    SCOPED_TRACE(std::to_string(c.to) + " " + std::to_string(c.ease));
    // Stop, then one frame, so the round starts with no forced frame time left over from the
    // previous curve.
    drelDilateStop();
    step();
    drelDilateSetFactor((float)c.to, (float)c.duration, c.ease);
    double previous = 1.0;
    for (size_t i = 0; i < c.factors.size(); i++) {
      ticks += 1000;
      ztUpdateTime();   // applies what the last frame forced
      // A frame's time is 1/16 s times the factor the previous update left. The first frame uses
      // 1, and a factor of 0.5 makes the next frame 0.03125 s.
      EXPECT_NEAR(ztGetDeltaT(), 0.0625 * previous, 1e-6) << i;
      drelDilateUpdate();
      EXPECT_NEAR(drelGetDilateFactor(), c.factors[i], 1e-5) << i;
      previous = c.factors[i];
    }
    EXPECT_FALSE(drelDilateIsActive());
  }
}

// Negative, NaN and infinite targets all become a factor of 0 at once (duration 0). The forced
// frame time is then 0.0001 s instead of 0.
TEST_F(Dilate, BadFactorsCountAsZeroAndTheForcedTimeStaysPositive) {
  for (float bad : {-3.0f, NAN, INFINITY}) {
    drelDilateStop();
    drelDilateSetFactor(bad, 0, 0);
    step();
    EXPECT_EQ(drelGetDilateFactor(), 0.0f) << bad;
    ticks += 1000;
    ztUpdateTime();
    EXPECT_FLOAT_EQ(ztGetDeltaT(), 0.0001f) << bad;
  }
}

// The dilation state is saved as eight 4-byte words, 32 bytes, and loaded back.
TEST_F(Dilate, SaveAndLoadEightWords) {
  drelDilateSetFactor(0.5f, 2.0f, 1);
  step();
  step();
  float factor = drelGetDilateFactor();
  klSaveStream* out = klSaveOpenMemoryWrite();
  ASSERT_TRUE(drelDilateSave(out));
  size_t size = 0;
  const uint8_t* bytes = klSaveGetData(out, &size);
  ASSERT_EQ(size, 32u);
  std::vector<uint8_t> copy(bytes, bytes + size);
  klSaveClose(out);
  drelDilateStop();
  // Four bytes short, the load fails and the factor stays at the 1 left by the stop.
  klSaveStream* short8 = klSaveOpenMemory(copy.data(), 28);
  EXPECT_FALSE(drelDilateLoad(short8));   // short: nothing changes
  klSaveClose(short8);
  EXPECT_EQ(drelGetDilateFactor(), 1.0f);
  klSaveStream* check = klSaveOpenMemory(copy.data(), copy.size());
  // In check mode the load reads all 32 bytes and applies nothing.
  klSaveSetCheck(check, 1);
  EXPECT_TRUE(drelDilateLoad(check));   // a check reads all eight and changes nothing
  EXPECT_EQ(klSaveTell(check), 32);
  klSaveClose(check);
  EXPECT_EQ(drelGetDilateFactor(), 1.0f);
  EXPECT_FALSE(drelDilateIsActive());
  klSaveStream* in = klSaveOpenMemory(copy.data(), copy.size());
  ASSERT_TRUE(drelDilateLoad(in));
  klSaveClose(in);
  EXPECT_EQ(drelGetDilateFactor(), factor);
  EXPECT_TRUE(drelDilateIsActive());
  // After the 1/8 s already run, 40 frames of 1/16 s add 2.5 s. That passes the 2 s duration, so
  // the factor settles at 0.5 and the dilation ends.
  for (int i = 0; i < 40; i++) step();   // the rest of the 2 s
  EXPECT_EQ(drelGetDilateFactor(), 0.5f);
  EXPECT_FALSE(drelDilateIsActive());
}

// Pause reuses the Death fixture: its player, its enabled default camera and its swap count.
class Pause : public Death {};

// Pausing stops zt time and starts an orbit camera with its own copy of the exclusion list, aimed
// at the player. Unpausing deletes the orbit camera and gives its position to the default camera.
// The snap variant keeps the default camera's own position.
TEST_F(Pause, OrbitCameraCopiesTheDefaultAndHandsOver) {
  KLGOB* hidden = make("hidden", 7000);
  klGobGCExcludeGob(camera, hidden);
  camera->position = {1, 2, 3};
  drelPauseGame(1);
  EXPECT_TRUE(drelIsGamePaused());
  EXPECT_TRUE(ztIsTimePaused());
  KLGOB* orbit = drelGetPauseCamera();
  ASSERT_NE(orbit, nullptr);
  EXPECT_EQ(orbit->camera->excluded.count, 1);
  EXPECT_NE(orbit->camera->excluded.items, camera->camera->excluded.items);
  EXPECT_EQ(orbit->camera->target, klGobGetHandle(player));
  EXPECT_EQ(orbit->camera->follow, 1u);
  EXPECT_FALSE(klGobGCIsEnabled(camera));
  // A second start while an orbit camera exists keeps the first one.
  drelPauseCameraStart(player, 1, 1, 1, 1);   // one at a time
  EXPECT_EQ(drelGetPauseCamera(), orbit);
  ztSetRealDeltaT(0.5f);
  float heading = orbit->camera->headingOffset;
  drelPauseCameraUpdate();
  // The heading advances with the real frame time while zt time is paused: 0.5 s times the
  // per-second rate.
  EXPECT_FLOAT_EQ(orbit->camera->headingOffset - heading, 0.5f * 0.5235988f);
  orbit->position = {7, 8, 9};
  drelPauseGame(-1);   // toggles back
  EXPECT_FALSE(drelIsGamePaused());
  EXPECT_FALSE(ztIsTimePaused());
  EXPECT_EQ(drelGetPauseCamera(), nullptr);
  EXPECT_TRUE(orbit->flags & KLGOB_DELETED);
  EXPECT_TRUE(klGobGCIsEnabled(camera));
  EXPECT_EQ(camera->position.x, 7.0f);
  frame();

  camera->position = {1, 2, 3};
  drelPauseGameSnap(1);
  drelGetPauseCamera()->position = {7, 8, 9};
  drelPauseGameSnap(0);
  EXPECT_EQ(camera->position.x, 1.0f);   // kept its own
  drelPauseGame(2);   // not a mode: nothing
  EXPECT_FALSE(drelIsGamePaused());
}

TEST_F(Pause, NoOrbitInSniperModeOrWithoutTheCamera) {
  drelSetPlayModeGobs(PLAYMODE_SNIPER, player, nullptr);
  // A pending switch to sniper mode already prevents the orbit camera.
  drelSwitchPlayMode(PLAYMODE_SNIPER);   // pending counts too
  drelPauseGame(1);
  EXPECT_TRUE(drelIsGamePaused());
  EXPECT_EQ(drelGetPauseCamera(), nullptr);
  EXPECT_TRUE(klGobGCIsEnabled(camera));
  drelPauseGame(0);
  EXPECT_FALSE(drelIsGamePaused());
  drelApplyPendingPlayMode();
  drelSwitchPlayMode(PLAYMODE_KURT);
  drelApplyPendingPlayMode();
  // Disabling the default camera also prevents the orbit camera.
  drelDisableDefaultCamera();
  drelPauseGame(1);
  EXPECT_EQ(drelGetPauseCamera(), nullptr);
  drelPlayerDistanceFade(player);   // neither camera: opaque
  drelPauseGame(0);
}

// While paused, only objects in the gui scene get OnUpdate: the hud counts 3 and "other" in the
// game scene never runs.
TEST_F(Pause, OnlyTheGuiSceneUpdatesWhilePaused) {
  KLGOB* hud = drelCreateObject("hud", 7000, gui, nullptr, -1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hud, nullptr);
  run("function count(self) n = (n or 0) + 1 end  function countGame(self) g = (g or 0) + 1 end");
  run("setEvent(hud, 'OnUpdate', count)  setEvent(other, 'OnUpdate', countGame)");
  drelPauseGame(1);
  for (int i = 0; i < 3; i++) {
    // One paused frame: flush the gui scene's deleted objects, rebuild its lists, then the paused
    // update and the orbit step.
    klGobFlushDeleted(gui);
    klSceneBuildLists(gui);
    drelPausedUpdate();
    drelPauseCameraUpdate();
  }
  EXPECT_EQ(number("n"), 3);
  EXPECT_TRUE(isNil("g"));
  drelPauseGame(0);
}

}  // namespace
