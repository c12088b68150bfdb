// Turrets and the sphere of doom at a fixed frame time: the turret's sweep,
// pick-up and firing against a target on and off its arc, its sight, damage
// and death; the sphere's wander points, scan, firing and death.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/drelfactory.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelturret.h"
#include "gamerig.h"
#include "kelm/klanim.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "tools/kindmodel.h"
#include "zent/zttime.h"

namespace {

// One frame is an eighth of a second, so 8 frames make a second: 32 frames are 4 s and 64 frames
// are 8 s in the tests below.
constexpr float kDt = 0.125f;
// The type given to the model-less target that target() makes.
constexpr int kPlain = 7777;
constexpr int kModelOnly = 624;   // a model and nothing else
constexpr float kPi = 3.14159265358979f;

// Fixture on GameRig. It registers the turret, gunless, sphere and wall models, then fixes the
// frame time, the clock and the difficulty, so that every count of frames below turns into the
// same game time.
class Turret : public GameRig {
 protected:
  // The game package is chosen before GameRig::SetUp runs. Each model carries an animation of id
  // 127 next to its named ones; the off-arc case checks that this animation plays once firing
  // stops.
  void SetUp() override {
    drelLuaUseGamePackage();
    GameRig::SetUp();
    kmModel m;
    m.slots = {kmBox("base", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1}), kmPoint("gun", {0, 0, 1.5f})};
    m.anims = {kmAnimOf(ANIM_SHOOT, 1, 0), kmAnimOf(127, 1, 0), kmAnimOf(ANIM_DIE, 2, 1)};
    putModel("turret", kmWrite(m));
    // Dropping the last slot removes the "gun" point. "gunless" is then the same base box with the
    // same animations, and with no gun to find.
    m.slots.pop_back();
    putModel("gunless", kmWrite(m));
    kmModel s;
    s.slots = {kmBox("body", {-1, -1, 0}, {1, 1, 2}), kmPoint("swivel", {0, 0, 1})};
    s.anims = {kmAnimOf(ANIM_WALK, 1, 0), kmAnimOf(127, 1, 0), kmAnimOf(ANIM_SHOOT, 1, 0), kmAnimOf(ANIM_DIE, 2, 1)};
    putModel("sphere", kmWrite(s));
    kmModel w;
    w.slots = {kmBox("wall", {-2, -0.1f, 0}, {2, 0.1f, 3})};
    putModel("wall", kmWrite(w));
    // The clock starts at 0 with a fixed step. Every time the turret and the sphere read, such as
    // a state's start, is then a whole number of eighths of a second.
    ztSetDeltaT(kDt);
    ztSetGlobalTime(0);
    drelSetDifficulty(0.5f);
  }
  // Teardown runs in the reverse order of SetUp: the rig goes first, and the game package is
  // cleared after it.
  void TearDown() override {
    GameRig::TearDown();
    drelLuaSetGamePackage(nullptr);
  }
  // A target without a model, which no sight line meets.
  KLGOB* target(float x, float y) {
    // The target has no model, so a sight line can only be blocked by other bodies, such as the
    // wall. It becomes the AI target that the turret and the sphere look for.
    KLGOB* t = make("target", kPlain);
    t->position = {x, y, 0};
    drelSetAITargetGob(t);
    return t;
  }
  // The global time goes up by kDt before each frame. After n frames the clock stands n * kDt
  // later, which the tests use to check times such as lastProbe.
  void frames(int n) {
    for (int i = 0; i < n; i++) {
      ztSetGlobalTime(ztGetGlobalTime() + kDt);
      frame();
    }
  }
};

TEST_F(Turret, FactorySetUps) {
  // The arguments give range 30, a 90 that comes back as a half arc of pi/2, and 25.7 hit points,
  // which are stored as 25. The 0 in the last place gives the two-kind damage filter and makes the
  // turret targetable.
  KLGOB* t = make("turret", OBJ_TURRET, "turret", 30, 90, 25.7f, 0);
  drelTurretData* d = drelTurretDataOf(t);
  ASSERT_NE(d, nullptr);
  const drelGobRecord* r = t->record;
  // The impact setting is a bit field inside flags: it is masked and then shifted down before it
  // is compared with 2.
  EXPECT_EQ((r->flags & DREL_GOBF_IMPACT) >> DREL_GOBF_IMPACT_SHIFT, 2u);
  EXPECT_TRUE(r->flags & DREL_GOBF_EXPLODEONCONTACT);
  EXPECT_TRUE(r->flags & DREL_GOBF_SEEKABLE);
  EXPECT_TRUE(r->flags & DREL_GOBF_TARGETABLE);
  EXPECT_EQ(r->damageFilter, DAMAGE_GOODGUY | DAMAGE_SNIPER);
  EXPECT_EQ(r->hitPoints, 25);
  EXPECT_EQ(r->maximumHitPoints, 25);
  EXPECT_EQ(d->state, DREL_TURRET_SCANNING);
  EXPECT_EQ(d->range, 30.0f);
  EXPECT_FLOAT_EQ(d->halfArc, kPi / 2);
  EXPECT_FLOAT_EQ(d->scanSpeed, kPi / 4);
  EXPECT_EQ(d->scanDirection, 1);
  EXPECT_EQ(d->eyePending, 1);
  EXPECT_EQ(d->gunSlot, -1);

  // A 1 in the last argument leaves only sniper damage in the filter and the turret not
  // targetable. Zero hit points, in the next case, gives a filter of 0.
  KLGOB* sniper = make("sniper", OBJ_TURRET, "turret", 30, 90, 10, 1);
  EXPECT_EQ(sniper->record->damageFilter, DAMAGE_SNIPER);
  EXPECT_FALSE(sniper->record->flags & DREL_GOBF_TARGETABLE);
  KLGOB* tough = make("tough", OBJ_TURRET, "turret", 30, 90, 0, 0);
  EXPECT_EQ(tough->record->damageFilter, 0);
  EXPECT_FALSE(tough->record->flags & DREL_GOBF_TARGETABLE);

  // The gun is found on the first frame, the eye taken from it on the next.
  frame();
  // Once the gun slot is found, the turret marks it with override flag value 2, so that its own
  // rotation drives the slot.
  EXPECT_EQ(d->gunSlot, klGobGMGetSltIndexByName(t, "gun"));
  EXPECT_EQ(klGobGMGetSlot(t, d->gunSlot)->flags & KL_SLOT_OVERRIDE, 2);
  EXPECT_EQ(d->eyePending, 1);
  frame();
  EXPECT_EQ(d->eyePending, 0);
  // The bullseye height is taken from the gun point, whose z is 1.5 in the model.
  EXPECT_FLOAT_EQ(t->record->bullseyeHeight, 1.5f);
}

TEST_F(Turret, TheSweepTurnsBackAtTheArcAndDrivesTheGun) {
  // A half arc of 45 gives pi/4 on each side. The 48 frames (6 s) cover more than one full
  // back-and-forth sweep at pi/4 per second.
  KLGOB* t = make("turret", OBJ_TURRET, "turret", 30, 45, 10, 0);
  drelTurretData* d = drelTurretDataOf(t);
  // Both extremes start at 0, the yaw the turret is created with.
  float most = 0, least = 0;
  for (int i = 0; i < 48; i++) {
    frames(1);
    most = std::max(most, d->yaw);
    least = std::min(least, d->yaw);
    // On no frame may the yaw pass the edge of the arc, even by one step.
    EXPECT_LE(std::fabs(d->yaw), d->halfArc);
    // Each frame the gun slot's override rotation must be the quaternion of the current yaw and
    // pitch, which shows the sweep moves the gun as it goes.
    quaternion want;
    QuatFromEuler(&want, d->yaw, d->pitch, 0);
    const klSlotInstance* gun = klGobGMGetSlot(t, d->gunSlot);
    ASSERT_NE(gun, nullptr);
    EXPECT_FLOAT_EQ(gun->overrideRotation.w, want.w);
    EXPECT_FLOAT_EQ(gun->overrideRotation.z, want.z);
  }
  // The sweep reaches each edge exactly, within float tolerance, before it turns back.
  EXPECT_FLOAT_EQ(most, d->halfArc);
  EXPECT_FLOAT_EQ(least, -d->halfArc);
  // Two sweeps of pi/2 at pi/4 a second: 4 s, 32 frames, from 0 up, down and half back.
  EXPECT_EQ(d->state, DREL_TURRET_SCANNING);
}

// A target exactly on the arc's edge is kept while firing but never picked
// up; inside it is picked up once the sweep brings the gun round; beyond,
// or behind a wall, the turret goes back to scanning.
TEST_F(Turret, AnEdgeTargetIsKeptButNotPickedUp) {
  KLGOB* t = make("turret", OBJ_TURRET, "turret", 30, 45, 10, 0);
  drelTurretData* d = drelTurretDataOf(t);
  // atan2(5, 5) is pi/4, the bearing of the target at (-5, 5). Setting halfArc to it puts the
  // target exactly on the edge.
  d->halfArc = atan2f(5, 5);   // the bearing of (-5, 5), exactly
  // At the edge for 8 s, the target is never picked up, even though the sweep passes over it.
  KLGOB* aim = target(-5, 5);
  frames(64);
  EXPECT_EQ(d->state, DREL_TURRET_SCANNING);
  EXPECT_FALSE(klAnimIsPlaying(t, ANIM_SHOOT));

  // At (-2, 5) the bearing is atan2(2, 5), about 0.381 rad, which is well inside pi/4. The loop
  // counts frames until the sweep brings the gun round to it, at most 40 frames (5 s).
  aim->position = {-2, 5, 0};
  int picked = 0;
  for (int i = 0; i < 40 && d->state == DREL_TURRET_SCANNING; i++, picked++) frames(1);
  ASSERT_EQ(d->state, DREL_TURRET_FIRING);
  EXPECT_LT(picked, 40);
  // One frame after pick-up the shoot animation plays and the yaw points straight at the target.
  // For a target at x = -2, y = 5 that yaw is atan2(2, 5).
  frames(1);
  EXPECT_TRUE(klAnimIsPlaying(t, ANIM_SHOOT));
  EXPECT_FLOAT_EQ(d->yaw, atan2f(2, 5));

  // Back at the edge while already firing, the target is kept, and the gun follows it to a yaw of
  // exactly halfArc.
  aim->position = {-5, 5, 0};
  frames(8);
  EXPECT_EQ(d->state, DREL_TURRET_FIRING);
  EXPECT_FLOAT_EQ(d->yaw, d->halfArc);

  // At (-5.5, 5) the bearing is atan2(5.5, 5), about 0.833, which is past pi/4 (about 0.785). One
  // frame drops the target, and the animation of id 127 plays again.
  aim->position = {-5.5f, 5, 0};
  frames(1);
  EXPECT_EQ(d->state, DREL_TURRET_SCANNING);
  EXPECT_TRUE(klAnimIsPlaying(t, 127));

  // Behind a wall it is never picked up; out of range neither.
  aim->position = {-2, 5, 0};
  // The wall spans x from -2 to 2 and z from 0 to 3, centred on y = 2. The line from the origin to
  // (-2, 5) crosses y = 2 at x = -0.8, which is inside the wall.
  KLGOB* wall = make("wall", kModelOnly, "wall");
  wall->position = {0, 2, 0};
  // The model is loaded now, so that the wall is there to block sight from the first frame.
  klGobGMGetModel(wall);
  frames(64);
  EXPECT_EQ(d->state, DREL_TURRET_SCANNING);
  klGobDelete(wall);
  // The bearing of (-8, 20) is atan2(8, 20), about 0.38, which is inside the arc. The planar
  // distance is about 21.5, which is past a range of 15 but within a range of 30.
  aim->position = {-8, 20, 0};
  d->range = 15;
  frames(64);
  EXPECT_EQ(d->state, DREL_TURRET_SCANNING);
  d->range = 30;
  frames(64);
  EXPECT_EQ(d->state, DREL_TURRET_FIRING);
}

TEST_F(Turret, WithoutAGunItScansAndNeverFires) {
  // Without a gun slot, gunSlot stays -1. The sweep still runs, so the yaw moves off 0, but the
  // turret never fires, even with a target straight ahead.
  KLGOB* t = make("turret", OBJ_TURRET, "gunless", 30, 45, 10, 0);
  target(0, 5);
  frames(60);
  const drelTurretData* d = drelTurretDataOf(t);
  EXPECT_EQ(d->gunSlot, -1);
  EXPECT_EQ(d->state, DREL_TURRET_SCANNING);
  EXPECT_NE(d->yaw, 0.0f);
  // No model at all gives the same result: the turret stays in scanning.
  KLGOB* bare = make("bare", OBJ_TURRET, nullptr, 30, 45, 10, 0);
  frames(8);
  EXPECT_EQ(drelTurretDataOf(bare)->state, DREL_TURRET_SCANNING);
}

TEST_F(Turret, DamageByFilterThenDeathAndDeletion) {
  // This is a sniper turret, with only sniper damage in its filter. Good-guy damage leaves its 10
  // hit points alone, and sniper damage takes them to 6.
  KLGOB* sniper = make("sniper", OBJ_TURRET, "turret", 30, 45, 10, 1);
  drelDealDamage(nullptr, sniper, 4, DAMAGE_GOODGUY, -1);
  EXPECT_EQ(drelGetHitpoints(sniper), 10);
  drelDealDamage(nullptr, sniper, 4, DAMAGE_SNIPER, -1);
  EXPECT_EQ(drelGetHitpoints(sniper), 6);

  KLGOB* t = make("turret", OBJ_TURRET, "turret", 30, 45, 10, 0);
  // The target at (0, 5) lies at bearing 0, so the sweep picks it up within 16 frames (2 s).
  target(0, 5);
  frames(16);
  drelTurretData* d = drelTurretDataOf(t);
  ASSERT_EQ(d->state, DREL_TURRET_FIRING);
  // The Lua OnDie handler counts calls, so the test can check that death is reported once.
  run("dies = 0  drelSetLuaEvent(turret, 'OnDie', function() dies = dies + 1 end)");
  const klGobHandle h = klGobGetHandle(t);
  // 25 points of damage are more than the 10 hit points, so this hit kills.
  drelDealDamage(nullptr, t, 25, DAMAGE_GOODGUY, -1);
  EXPECT_EQ(number("dies"), 1);
  EXPECT_EQ(d->state, DREL_TURRET_DEAD);
  EXPECT_FALSE(t->record->flags & DREL_GOBF_TARGETABLE);
  EXPECT_FALSE(klAnimIsPlaying(t, ANIM_SHOOT));
  EXPECT_TRUE(klAnimIsPlaying(t, ANIM_DIE));
  // Once dead, the turret no longer sweeps: its yaw does not change over the next frames.
  const float yaw = d->yaw;
  frames(2);
  EXPECT_EQ(d->yaw, yaw);
  // A second lethal hit on the dead turret does not call OnDie again.
  drelDealDamage(nullptr, t, 25, DAMAGE_GOODGUY, -1);
  EXPECT_EQ(number("dies"), 1);
  // Eight frames (1 s) after death, the object has been deleted, so its handle resolves to null.
  frames(6);
  EXPECT_EQ(klGobFromHandle(h), nullptr);
}

TEST_F(Turret, SphereSetUp) {
  // The four float parameters become wanderRadius 6, wanderTime 4, speed 2 and 30 hit points, as
  // the checks below show.
  uint32_t p[4] = {drelParamFromFloat(6), drelParamFromFloat(4), drelParamFromFloat(2), drelParamFromFloat(30)};
  const fvector at = {1, 2, 10};
  KLGOB* s = drelCreateObject("sphere", OBJ_SPHEREOFDOOM, scene, nullptr, -1, &at, nullptr, "sphere", p);
  // The model is pushed onto the rig's held list, because the object was made with
  // drelCreateObject and not through make().
  held.push_back(s->model->model);
  drelSphereData* d = drelSphereDataOf(s);
  ASSERT_NE(d, nullptr);
  // The spawn z of 10 becomes 8.5 for the body, which is 1.5 (half the 3-unit cylinder) lower, and
  // 7 for home, which is 3 lower. Home keeps the spawn's x of 1.
  EXPECT_EQ(s->position.z, 8.5f);
  EXPECT_EQ(d->home.z, 7.0f);
  EXPECT_EQ(d->home.x, 1.0f);
  EXPECT_EQ(d->wanderTarget.z, 8.5f);
  ASSERT_NE(s->physics, nullptr);
  EXPECT_EQ(s->physics->worldMode, 2u);
  EXPECT_EQ(s->physics->cylHeight, 3.0f);
  EXPECT_EQ(s->physics->cylDiameter, 3.0f);
  EXPECT_EQ(s->physics->sweepShape, 2u);
  EXPECT_EQ(s->physics->fromBottom, 1u);
  EXPECT_EQ(s->physics->objectMode, 1u);
  EXPECT_EQ(s->physics->gravityScale, 0.0f);
  const drelGobRecord* r = s->record;
  EXPECT_EQ(r->bullseyeHeight, 1.5f);
  EXPECT_TRUE(r->flags & DREL_GOBF_ROOMATTACH);
  EXPECT_TRUE(r->flags & DREL_GOBF_EXPLODEONCONTACT);
  EXPECT_TRUE(r->flags & DREL_GOBF_TARGETABLE);
  EXPECT_EQ(r->hitPoints, 30);
  EXPECT_EQ(r->maximumHitPoints, 30);   // so its health reads 1, not 0
  EXPECT_EQ(drelGobGetHealth(s), 1.0f);
  EXPECT_EQ(r->damageFilter, DAMAGE_GOODGUY | DAMAGE_SNIPER);
  EXPECT_EQ(d->state, DREL_SPHERE_START);
  // spinRate, lookAhead and fireTime are not among the four parameters: they come out as 2, 3.5
  // and 3 here.
  EXPECT_EQ(d->spinRate, 2.0f);
  EXPECT_EQ(d->lookAhead, 3.5f);
  EXPECT_EQ(d->fireTime, 3.0f);
  EXPECT_EQ(d->wanderRadius, 6.0f);
  EXPECT_EQ(d->wanderTime, 4.0f);
  EXPECT_EQ(d->speed, 2.0f);
}

TEST_F(Turret, WanderPointsStayWithinTheRadiusAndNoRadiusHangs) {
  // The record is zeroed and only home and wanderRadius are set. drelSphereWanderPoint is tested
  // on these two fields alone, with no object.
  drelSphereData d = {};
  d.home = {5, -3, 2};
  d.wanderRadius = 4;
  // The fixed seed makes the 10000 draws the same on every run.
  ztSeedRand(1234);
  float lowest = 99, highest = -99;
  for (int i = 0; i < 10000; i++) {
    const fvector p = drelSphereWanderPoint(&d);
    ASSERT_LE(Distance(&p, &d.home), 4.0f) << i;
    lowest = std::min(lowest, p.z);
    highest = std::max(highest, p.z);
  }
  // Home z is 2 and the radius is 4. Points below -1 and above 5 lie more than 3 from home
  // vertically, so the points are spread in three dimensions, not on a flat disc.
  EXPECT_LT(lowest, -1.0f);   // up and down as well
  EXPECT_GT(highest, 5.0f);
  // A zero, negative or NaN radius must return home itself and must not loop looking for a point.
  for (float radius : {0.0f, -3.0f, NAN}) {
    d.wanderRadius = radius;
    const fvector p = drelSphereWanderPoint(&d);
    EXPECT_TRUE(VectorEqual(&p, &d.home));
  }
  // Draws that always land in a corner give up after 64 and go home.
  d.wanderRadius = 4;
  // Each triple of 1.0 draws lands on a corner of the cube. That corner is 4 * sqrt(3), about 6.9,
  // from home, which is outside radius 4, so all 64 tries are rejected.
  std::vector<double> corner(3 * 64, 1.0);
  corner.push_back(0.5);
  corner.push_back(0.5);
  corner.push_back(0.5);
  // The queue must accept all 195 draws: 64 triples of 1.0 and one triple of 0.5.
  ASSERT_TRUE(ztRandQueue(corner.data(), (int)corner.size()));
  fvector p = drelSphereWanderPoint(&d);
  EXPECT_TRUE(VectorEqual(&p, &d.home));
  p = drelSphereWanderPoint(&d);   // the next draw is the centre
  EXPECT_TRUE(VectorEqual(&p, &d.home));
}

TEST_F(Turret, TheSphereWandersScansForPiSecondsFiresFacingAndDies) {
  // The parameters give wanderRadius 6, a wander time of 1 s, speed 2 and 30 hit points. The short
  // wander time brings the scan on within a few frames.
  uint32_t p[4] = {drelParamFromFloat(6), drelParamFromFloat(1), drelParamFromFloat(2), drelParamFromFloat(30)};
  const fvector at = {0, 0, 3};
  KLGOB* s = drelCreateObject("sphere", OBJ_SPHEREOFDOOM, scene, nullptr, -1, &at, nullptr, "sphere", p);
  held.push_back(s->model->model);
  drelSphereData* d = drelSphereDataOf(s);
  frames(1);
  EXPECT_EQ(d->state, DREL_SPHERE_WANDER);
  const fvector was = s->position;
  frames(1);
  EXPECT_TRUE(klAnimIsPlaying(s, ANIM_WALK));
  EXPECT_LE(Distance(&d->wanderTarget, &d->home), 6.0f);
  // At speed 2 the sphere covers 2 * 0.125 = 0.25 each frame.
  EXPECT_NEAR(Distance(&was, &s->position), 2.0f * kDt, 1e-4);   // at its speed
  frames(8);   // more than the wander time of 1 s
  ASSERT_EQ(d->state, DREL_SPHERE_SCAN);

  // A full turn at 2 rad/s: pi seconds, the 26th frame at 1/8 s.
  const float start = d->stateStart;
  int n = 0;
  while (d->state == DREL_SPHERE_SCAN && n < 100) {
    frames(1);
    n++;
  }
  // A full turn of 2 pi at 2 rad/s takes pi s, about 3.14, which is 25.1 frames. The scan
  // therefore ends on the 26th frame, and lastProbe records that frame's time.
  EXPECT_EQ(n, 26);
  EXPECT_EQ(d->lastProbe, start + 26 * kDt);
  EXPECT_EQ(d->state, DREL_SPHERE_WANDER);

  // Scanning with the target ahead: it fires, facing it, for 3 s.
  d->state = DREL_SPHERE_SCAN;
  d->stateStart = ztGetGlobalTime();
  s->orientation = {1, 0, 0, 0};
  const fvector o = s->position;
  KLGOB* aim = target(o.x, o.y + 20);
  aim->position.z = o.z;
  frames(1);
  ASSERT_EQ(d->state, DREL_SPHERE_FIRE);
  // The target is moved to (-12, 5, +5) from the sphere. Its planar distance is 13, so facing it
  // means a forward of (-12/13, 5/13). The swivel then tilts by atan2(5, 13).
  aim->position = {o.x - 12, o.y + 5, o.z + 5};
  frames(1);
  EXPECT_TRUE(klAnimIsPlaying(s, ANIM_SHOOT));
  fvector forward;
  QuatYDir(&forward, &s->orientation);
  EXPECT_NEAR(forward.x, -12.0f / 13, 1e-5);
  EXPECT_NEAR(forward.y, 5.0f / 13, 1e-5);
  const klSlotInstance* swivel = klGobGMGetSlot(s, klGobGMGetSltIndexByName(s, "swivel"));
  ASSERT_NE(swivel, nullptr);
  // The sphere's swivel carries override flag value 1, where the turret's gun carries 2.
  EXPECT_EQ(swivel->flags & KL_SLOT_OVERRIDE, 1);
  quaternion tilt;
  QuatFromEuler(&tilt, 0, 0, -atan2f(5, 13));
  EXPECT_FLOAT_EQ(swivel->overrideRotation.y, tilt.y);
  frames(23);
  EXPECT_EQ(d->state, DREL_SPHERE_FIRE);
  frames(1);
  EXPECT_EQ(d->state, DREL_SPHERE_WANDER);
  // The return to wandering sets lastProbe one second before the new state's start.
  EXPECT_EQ(d->lastProbe, d->stateStart - 1.0f);

  run("dies = 0  drelSetLuaEvent(sphere, 'OnDie', function() dies = dies + 1 end)");
  const klGobHandle h = klGobGetHandle(s);
  // 40 points of sniper damage are more than the 30 hit points, and sniper damage passes the
  // sphere's filter.
  drelDealDamage(nullptr, s, 40, DAMAGE_SNIPER, -1);
  EXPECT_EQ(number("dies"), 1);
  EXPECT_EQ(d->state, DREL_SPHERE_DEAD);
  EXPECT_FALSE(s->record->flags & DREL_GOBF_TARGETABLE);
  EXPECT_TRUE(klAnimIsPlaying(s, ANIM_DIE));
  // The body is still there 2 frames after death and gone after 7.
  frames(2);
  EXPECT_NE(klGobFromHandle(h), nullptr);
  frames(5);
  EXPECT_EQ(klGobFromHandle(h), nullptr);
}

}  // namespace
