// The physics step, the collision pass, rigid bodies and the camera's
// collision step, frame by frame at a fixed frame time on levels written
// with the model writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include "kelm/klbump.h"
#include "kelm/klcamera.h"
#include "kelm/klhooks.h"
#include "kelm/klray.h"
#include "kelm/klrigid.h"
#include "physfix.h"
#include "zent/ztmem.h"

namespace {

const float kDt = 1.0f / 30;

class CollTest : public PhysTest {
 protected:
  void SetUp() override {
    PhysTest::SetUp();
    ztSetDeltaT(kDt);
    ztSeedRand(5);
  }
  // A point mover that only moves by what the test asks.
  KLGOB* point(const char* name, fvector at) {
    KLGOB* gob = mover(name, at);
    gob->physics->gravityScale = 0;
    return gob;
  }
  std::vector<std::string> contacts() {
    std::vector<std::string> out;
    for (const std::string& s : take())
      if (s.rfind("contact:", 0) == 0 || s.rfind("step:", 0) == 0) out.push_back(s);
    return out;
  }
};

// Floor z = 0 with a block of the given height for x > 2.
std::vector<mwBspNode> stepTree(float height) {
  std::vector<mwBspNode> t(3);
  t[0] = {0, 0, 1, 0, -1, 1};
  t[1] = {-1, 0, 0, 2, 2, -1};
  t[2] = {0, 0, 1, -height, -1, -1};
  return t;
}

quaternion facing(float heading) {
  quaternion q;
  QuatFromAxisAngle(&q, &klAxisZ, heading);
  return q;
}

TEST_F(CollTest, ComponentDefaultsAndReset) {
  klPhysics* p = klGobPhysicsCreate();
  EXPECT_EQ(p->gravityScale, 1.0f);
  EXPECT_EQ(p->contact.gob, KLGOB_NONE);
  EXPECT_EQ(p->verticalLimit, 1200.0f);
  EXPECT_EQ(p->worldMode, 2u);
  EXPECT_EQ(p->objectMode, 0u);
  EXPECT_EQ(p->floorHeight, -3.4028235e38f);
  EXPECT_EQ(p->stepHeight, 0.6f);
  EXPECT_EQ(p->lastRise, -1.0f);
  EXPECT_EQ(p->facingLimit, -0.71f);
  EXPECT_EQ(p->cylHeight, -1.0f);
  EXPECT_EQ(p->cylDiameter, -1.0f);
  EXPECT_EQ(p->sweepShape, 0u);
  EXPECT_EQ(p->fromBottom + p->stepUp + p->slide, 3u);
  fvector* first = &p->inputVelocity;
  for (fvector* v = first; v <= &p->acceleration; v++) *v = {1, 2, 3};
  p->measuredVelocity = {4, 4, 4};
  klGobPhysicsReset(p);
  for (fvector* v = first; v <= &p->acceleration; v++) EXPECT_TRUE(VectorIsZero(v));
  EXPECT_EQ(p->measuredVelocity.x, 4);  // past the acceleration: kept
  KLGOB holder = {};
  holder.physics = p;
  fvector up = {0, 0, 2}, down = {0, 0, -2};
  klGobPhysicsAddRise(scene, &holder, &up);
  klGobPhysicsAddRise(scene, &holder, &down);
  klGobPhysicsAddLift(scene, &holder, &up);
  klGobPhysicsAddLift(scene, &holder, &up);
  EXPECT_EQ(p->rise.z, 2);
  EXPECT_EQ(p->lift.z, 4);
  klGobPhysicsFree(&holder);
  EXPECT_EQ(holder.physics, nullptr);
}

TEST_F(CollTest, FallingObjectGainsThirtyASecond) {
  KLGOB* gob = mover("m", {0, 0, 100});
  double z = 100, v = 0;
  for (int i = 0; i < 30; i++) {
    frame();
    z += v * kDt - 15.0 * kDt * kDt;
    v -= 30.0 * kDt;
  }
  EXPECT_NEAR(gob->physics->carriedVelocity.z, -30, 1e-3);
  EXPECT_NEAR(gob->position.z, z, 1e-3);
  EXPECT_NEAR(gob->physics->measuredVelocity.z, (v + 30.0 * kDt / 2), 1e-2);
}

// A force field's force is a velocity for the frame, counted once: a
// sideways push of 3 moves 3 a second, and the carried fall speed keeps the
// part along gravity, so a field that takes back gravity's gain of each
// frame holds a fall at its speed.
TEST_F(CollTest, ForceFieldsCountOnce) {
  KLGOB* field = make("field");
  field->flags |= KLGOB_FORCEFIELD;
  KLGOB* gob = mover("m", {0, 0, 100});
  gob->physics->carriedVelocity = {0, 0, -4};
  hooks.force = {3, 0, 30.0f * kDt};
  for (int i = 0; i < 10; i++) frame();
  EXPECT_NEAR(gob->physics->stepVelocity.x, 3, 1e-5);
  EXPECT_NEAR(gob->position.x, 30 * kDt, 1e-4);
  EXPECT_NEAR(gob->physics->carriedVelocity.z, -4, 1e-4);
  EXPECT_NEAR(gob->physics->stepVelocity.z, -4 + 30 * kDt, 1e-4);
  hooks.force = {0, 0, 0};
}

// A gravity or a speed that is finite but far out of scale overflows
// within frames: the step that would leave the finite places is not taken.
TEST_F(CollTest, AStepToAnInfinitePlaceIsNotTaken) {
  KLGOB* gob = mover("m", {0, 0, 100});
  scene->gravity = {0, -2.6e36f, -8};
  for (int i = 0; i < 40; i++) {
    frame();
    ASSERT_TRUE(std::isfinite(gob->position.x) && std::isfinite(gob->position.y) && std::isfinite(gob->position.z))
        << i;
  }
  scene->gravity = {0, 0, -30};
  gob->physics->inputVelocity = {3e38f, 3e38f, 0};
  frame();
  EXPECT_TRUE(std::isfinite(gob->position.x) && std::isfinite(gob->physics->endVelocity.x));
}

TEST_F(CollTest, ImpulseVerticalLimitAndKeptInput) {
  KLGOB* gob = point("m", {0, 0, 0});
  klPhysics* p = gob->physics;
  p->impulse = {10, 0, 5};
  double x = 0, k = 10;
  for (int i = 0; i < 3; i++) {
    frame();
    k *= 0.9;
    x += k * kDt;
    EXPECT_NEAR(gob->position.x, x, 1e-4);
    EXPECT_EQ(gob->position.z, 0);  // the impulse's z went at once
  }
  p->impulse = {0, 0, 0};
  p->verticalLimit = 5;
  p->inputVelocity = {0, 0, 20};
  frame();
  EXPECT_NEAR(gob->position.z, 5 * kDt, 1e-5);
  p->inputVelocity = {0, 0, -20};
  frame();
  EXPECT_NEAR(gob->position.z, 5 * kDt - 20 * kDt, 1e-5);
  // With keep input only the part along gravity goes.
  p->gravityScale = 1;
  p->keepInput = 1;
  p->inputVelocity = {3, 0, 4};
  klGobPhysicsStep(gob, scene);
  EXPECT_EQ(p->inputVelocity.x, 3);
  EXPECT_EQ(p->inputVelocity.z, 0);
  EXPECT_TRUE(VectorIsZero(&p->acceleration));
}

TEST_F(CollTest, FloorHeightHolds) {
  KLGOB* gob = mover("m", {0, 0, -999.9f});
  for (int i = 0; i < 10; i++) frame();
  EXPECT_EQ(gob->position.z, -1000);
  EXPECT_EQ(gob->physics->contact.gob, KLGOB_NONE2);
  EXPECT_EQ(gob->physics->contact.normal.z, 1);
  gob->physics->floorHeight = -990;  // the higher of the two
  frame();
  EXPECT_EQ(gob->position.z, -990);
  // The clamp belongs to the world pass: with the world switched off the
  // object falls through both floors.
  scene->worldCollision = 0;
  for (int i = 0; i < 40; i++) frame();
  EXPECT_LT(gob->position.z, -1000);
  EXPECT_NE(gob->physics->contact.gob, KLGOB_NONE2);
}

TEST_F(CollTest, StepUpTable) {
  struct Case {
    const char* what;
    float height, probe, minClimb, fromZ, toZ, heading;
    bool climbs;
  } cases[] = {
      {"0.5 step", 0.5f, 0, 0, 0.01f, 0.01f, 0, true},
      {"1.0 wall", 1.0f, 1.2f, 0, 0.01f, 0.01f, 0, false},
      {"1.0 wall, moving down, facing it", 1.0f, 1.2f, 0, 0.3f, 0.1f, -1.5707964f, true},
      {"1.0 wall, moving down, facing along", 1.0f, 1.2f, 0, 0.3f, 0.1f, 0, false},
      {"1.0 wall, minimum climb 1.5", 1.0f, 1.2f, 1.5f, 0.3f, 0.1f, -1.5707964f, false},
  };
  int n = 0;
  for (const Case& k : cases) {
    std::string name = "level" + std::to_string(n++);
    KLGOB* level = world(name.c_str(), stepTree(k.height));
    KLGOB* gob = point("m", {1, 0, k.fromZ});
    gob->orientation = facing(k.heading);
    gob->physics->stepProbe = k.probe;
    gob->physics->minClimb = k.minClimb;
    klSceneBuildLists(scene);
    take();
    fvector from = {1, 0, k.fromZ}, to = {3, 0, k.toZ}, out;
    EXPECT_EQ(klCollisionSlide(scene, 1, gob, &from, &to, klCollisionQuery, &out), 1) << k.what;
    if (k.climbs) {
      EXPECT_NEAR(out.x, 3, 1e-4) << k.what;
      EXPECT_NEAR(out.z, k.height + 0.001f, 1e-4) << k.what;
      EXPECT_NEAR(gob->physics->lastRise, k.height - k.fromZ, 1e-4) << k.what;
      EXPECT_GT(gob->physics->rise.z, 0) << k.what;
      EXPECT_EQ(contacts(), (Log{"step:m"})) << k.what;
    } else {
      EXPECT_LT(out.x, 2) << k.what;
      EXPECT_EQ(gob->physics->lastRise, -1) << k.what;
    }
    EXPECT_EQ(gob->physics->contact.gob, level->handle);
    klGobDelete(gob);
    klGobDelete(level);
    klGobFlushDeleted(scene);
  }
}

TEST_F(CollTest, SlideAlongAWallAndFiveAttempts) {
  world("room", roomTree(boxRoom(5, 5, 5)));
  KLGOB* gob = point("m", {4, 0, 1});
  klSceneBuildLists(scene);
  fvector from = {4, 0, 1}, to = {6, 2, 1}, out;
  ASSERT_EQ(klCollisionSlide(scene, 1, gob, &from, &to, klCollisionQuery, &out), 1);
  EXPECT_NEAR(out.x, 5 - 0.001f, 1e-5);  // pushed out horizontally
  EXPECT_NEAR(out.y, 2, 1e-5);           // the motion along the wall is kept
  EXPECT_NEAR(out.z, 1, 1e-5);
  EXPECT_NEAR(gob->physics->contact.normal.x, -1, 1e-6);
  gob->physics->slide = 0;
  ASSERT_EQ(klCollisionSlide(scene, 1, gob, &from, &to, klCollisionQuery, &out), 1);
  EXPECT_NEAR(out.x, 5 - 0.001f, 1e-5);
  EXPECT_NEAR(out.y, 1, 1e-4);  // stopped at the contact

  // A sharp wedge: every slide lands behind the other wall.
  float s = sinf(0.35f), c = cosf(0.35f);
  std::vector<Plane> wedge = {{c, -s, 0, 0}, {-c, -s, 0, 0}};
  world("wedge", roomTree(wedge));
  KLGOB* stuck = point("s", {0, -5, 0});
  stuck->physics->stepUp = 0;
  klSceneBuildLists(scene);
  fvector a = {0, -5, 0}, b = {0.5f, 5, 0};
  // The room is in the list too, but the wedge's walls come first on this path.
  EXPECT_EQ(klCollisionSlide(scene, 1, stuck, &a, &b, klCollisionQuery, &out), -1);
  stuck->physics->inputVelocity = {0.5f / kDt, 10 / kDt, 0};
  frame();
  EXPECT_EQ(stuck->position.x, 0);
  EXPECT_EQ(stuck->position.y, -5);
  // A sweep of no length inside solid: each attempt ends at its contact,
  // backed off, with no ratio of lengths taken; it never settles.
  fvector inside = {0, 1, 0};
  ASSERT_EQ(klCollisionSlide(scene, 1, stuck, &inside, &inside, klCollisionQuery, &out), -1);
  EXPECT_EQ(out.x, 0);
  EXPECT_NEAR(out.z, 0.001f, 1e-6);
}

TEST_F(CollTest, CylindersPushApartAndReportBothWays) {
  KLGOB* a = model("A", "box", boxModel(0.5f));
  KLGOB* b = model("B", "box", boxModel(0.5f));
  KLGOB* c = model("C", "box", boxModel(0.5f));  // default cylinder: never meets anyone
  for (KLGOB* g : {a, b, c}) {
    g->physics = klGobPhysicsCreate();
    g->physics->gravityScale = 0;
    g->physics->worldMode = 0;
    g->physics->objectMode = 1;
  }
  for (KLGOB* g : {a, b}) {
    g->physics->cylDiameter = 1;
    g->physics->cylHeight = 2;
  }
  take();
  frame();
  EXPECT_NEAR(a->position.x, 1.1f, 1e-3);
  EXPECT_EQ(a->position.y, 0);
  EXPECT_EQ(b->position.x, 0);
  EXPECT_EQ(c->position.x, 0);
  EXPECT_EQ(contacts(), (Log{"contact:A:B", "contact:B:A"}));
  EXPECT_EQ(a->physics->contact.gob, b->handle);
  EXPECT_EQ(b->physics->contact.gob, a->handle);
  EXPECT_EQ(b->physics->contact.normal.x, -1);
  // Ignored, or one above the other: no push.
  b->position = {0.5f, 0, 0};
  a->position = {0, 0, 0};
  klListAppend(&b->physics->ignored, a->handle, ZT_HERE);
  frame();
  EXPECT_EQ(a->position.x, 0);
  klListClear(&b->physics->ignored, ZT_HERE);
  b->position = {0.5f, 0, 2.5f};
  frame();
  EXPECT_EQ(a->position.x, 0);
}

TEST_F(CollTest, EqualBodiesSwapVelocities) {
  VectorSet(&scene->gravity, 0, 0, 0);
  KLGOB* a = model("A", "box", boxModel(0.5f));
  KLGOB* b = model("B", "box", boxModel(0.5f));
  a->position = {-1.5f, 0, 0};
  b->position = {1.5f, 0, 0};
  for (KLGOB* g : {a, b}) {
    g->physics = klGobPhysicsCreate();
    g->physics->worldMode = 0;
    g->physics->objectMode = 1;
    g->physics->cylDiameter = 1;
    g->physics->cylHeight = 2;
    g->rigidBody = klGobRigidBodyCreate();
  }
  a->rigidBody->state.P = {3, 0, 0};
  b->rigidBody->state.P = {-3, 0, 0};
  for (int i = 0; i < 30; i++) frame();
  EXPECT_NEAR(a->rigidBody->velocity.x, -3, 0.03);
  EXPECT_NEAR(b->rigidBody->velocity.x, 3, 0.03);
  EXPECT_LT(a->position.x, -1.5f);
  EXPECT_GT(b->position.x, 1.5f);
  EXPECT_EQ(a->orientation.w, 1);  // a body without a slot does not turn its object
}

TEST_F(CollTest, RigidBodyEdgeCases) {
  KLGOB* gob = make("body");
  gob->physics = klGobPhysicsCreate();
  gob->rigidBody = klGobRigidBodyCreate();
  klRigidBody* rb = gob->rigidBody;
  for (int i = 0; i < 30; i++) klGobRigidBodyStep(gob, scene);
  EXPECT_NEAR(rb->state.P.z, -30, 1e-3);
  EXPECT_NEAR(gob->physics->inputVelocity.z, -30, 1e-3);

  VectorSet(&scene->gravity, 0, 0, 0);
  rb->mass = 2;
  rb->inverseMass = 0.5f;
  rb->linearLimit = 10;
  rb->state.P = {100, 0, 0};
  klGobRigidBodyStep(gob, scene);
  EXPECT_NEAR(VectorLength(&rb->state.P), 20, 1e-4);

  fvector zero = {0, 0, 0}, j = {0, 4, 0};
  rb->state.L = {0, 0, 0};
  klGobApplyImpulse(gob, &zero, &j, 0.5f);
  EXPECT_NEAR(rb->state.P.y, 2, 1e-6);
  EXPECT_TRUE(VectorIsZero(&rb->state.L));
  klGobApplyImpulseLua(gob, 1, 0, 0, 0, 1, 0, 1);
  EXPECT_NEAR(rb->state.L.z, 1, 1e-6);

  // At rest under no force both integrators keep the state.
  rb->state.P = rb->state.L = zero;
  rb->linearLimit = -1;
  gob->position = {1, 2, 3};
  klGobRigidBodyStep(gob, scene);
  klRigidState euler = rb->state;
  rb->integrator = 1;
  klGobRigidBodyStep(gob, scene);
  EXPECT_EQ(memcmp(&euler, &rb->state, sizeof euler), 0);

  // Against an immovable object the body takes the whole impulse; with no
  // mass to move the response does nothing.
  KLGOB* wall = make("wall");
  rb->state.P = {0, 0, -5};
  rb->mass = rb->inverseMass = 1;
  klGobApplyImpulse(gob, &zero, &zero, 0);
  fvector up = {0, 0, 1};
  klRigidCollide(gob, wall, &gob->position, &up);
  EXPECT_NEAR(rb->state.P.z, 5, 1e-5);
  rb->inverseMass = 0;
  Matrix3Zero(&rb->inverseBodyInertia);
  klGobApplyImpulse(gob, &zero, &zero, 0);
  klRigidCollide(gob, nullptr, &gob->position, &up);
  EXPECT_EQ(rb->state.P.z, 5);
  klRigidCollide(wall, nullptr, &gob->position, &up);  // neither has a body
}

TEST_F(CollTest, RigidBodyDrivesItsSlot) {
  KLGOB* door = model("door", "box", boxModel(0.5f));
  door->physics = klGobPhysicsCreate();
  door->rigidBody = klGobRigidBodyCreate();
  VectorSet(&scene->gravity, 0, 0, 0);
  door->rigidBody->state.L = {0, 0, 1};
  door->rigidBody->slot = 0;
  klGobRigidBodyStep(door, scene);
  klSlotInstance* si = klGobGMGetSlot(door, 0);
  EXPECT_NEAR(QuatYaw(&si->overrideRotation), kDt, 1e-4);
  EXPECT_EQ(door->orientation.w, 1);
  // A slot the model does not have counts as none.
  door->rigidBody->slot = 7;
  door->position = {0, 0, 0};
  door->rigidBody->state.P = {3, 0, 0};
  klGobRigidBodyStep(door, scene);
  EXPECT_NEAR(door->position.x, 3 * kDt, 1e-5);
  EXPECT_EQ(door->orientation.w, 1);
}

TEST_F(CollTest, PlatformsCarryRiseAndTurn) {
  KLGOB* deck = model("deck", "deck", boxModel(1));
  deck->position = deck->prevPosition = {0, 0, -1};
  KLGOB* gob = mover("m", {0.3f, 0.2f, 0.5f});
  for (int i = 0; i < 20; i++) frame();
  ASSERT_EQ(gob->physics->contact.gob, deck->handle);
  EXPECT_NEAR(gob->position.z, 0.001f, 1e-4);

  // The deck rises: the ride pass leaves the height, the collision pass lifts.
  hooks.react = [deck](const std::string& hook, KLGOB* g) {
    if (hook == "think" && g == deck) deck->position.z += 0.05f;
  };
  frame();
  EXPECT_NEAR(gob->physics->platformDisplacement.z, 0.05f, 1e-5);
  EXPECT_NEAR(gob->position.z, 0.051f, 1e-3);
  hooks.react = nullptr;

  // Straight through the ride pass: a rise is not carried, a turn is.
  gob->physics->contact.gob = deck->handle;
  gob->physics->contact.slot = 0;
  gob->physics->contact.normal = {0, 0, 1};
  deck->prevPosition = deck->position;
  deck->position.z += 0.1f;
  float z = gob->position.z;
  klCollisionRide(scene);
  EXPECT_EQ(gob->position.z, z);
  EXPECT_NEAR(gob->physics->platformDisplacement.z, 0.1f, 1e-5);
  EXPECT_NEAR(gob->physics->platformVelocity.z, 0.1f / kDt, 1e-3);
  EXPECT_EQ(gob->physics->contact.gob, KLGOB_NONE);

  gob->physics->contact.gob = deck->handle;
  gob->physics->contact.slot = 0;
  gob->physics->contact.normal = {0, 0, 1};
  deck->prevPosition = deck->position;
  deck->orientation = facing(0.5f);
  fvector before = gob->position;
  klCollisionRide(scene);
  EXPECT_NEAR(QuatYaw(&gob->orientation), 0.5f, 1e-5);
  fvector expect = before;
  quaternion q = facing(0.5f);
  VectorSub(&expect, &deck->position);
  QuatRotateVector(&expect, &q);
  VectorAdd(&expect, &deck->position);
  EXPECT_NEAR(gob->position.x, expect.x, 1e-5);
  EXPECT_NEAR(gob->position.y, expect.y, 1e-5);
}

TEST_F(CollTest, HookThatTakesThePhysicsEndsTheSlide) {
  mwModel m = boxModel(1);
  m.slots[0].solid = 0;  // passed through: the game hears of it
  KLGOB* ghost = model("ghost", "ghost", m);
  ghost->position = {0, 0, -1};
  KLGOB* gob = mover("m", {0, 0, 0.5f});
  hooks.react = [gob](const std::string& hook, KLGOB* g) {
    if (hook == "contact" && g == gob) klGobPhysicsFree(gob);
  };
  for (int i = 0; i < 15; i++) frame();
  EXPECT_EQ(gob->physics, nullptr);
  EXPECT_EQ(contacts(), (Log{"contact:m:ghost"}));
}

TEST_F(CollTest, WorldPassModesAndHookOrder) {
  world("room", roomTree(boxRoom(5, 5, 5)));
  struct Case {
    uint32_t mode;
    uint32_t shape;
    float diameter;
  } cases[] = {{1, 0, -1}, {2, 0, -1}, {3, 2, 1}, {3, 1, 1}, {5, 0, 1}, {6, 0, -1}, {7, 0, -1}};
  int n = 0;
  for (const Case& k : cases) {
    std::string name = 'm' + std::to_string(n++);
    KLGOB* gob = point(name.c_str(), {0, 4, 1});
    gob->physics->worldMode = k.mode;
    gob->physics->sweepShape = k.shape;
    gob->physics->cylDiameter = k.diameter;
    gob->physics->cylHeight = 1;
    gob->physics->stepUp = 0;
    gob->physics->inputVelocity = {0, 2 / kDt, 0};
    take();
    frame();
    // Modes 1, 5 and 6 use the mesh query: the room's tree stops only rays of kind 4.
    float wall = k.mode == 3 || k.mode == 5 ? 5 - k.diameter / 2 : 5;
    EXPECT_LT(gob->position.y, wall) << "mode " << k.mode;
    EXPECT_GT(gob->position.y, wall - 0.01f) << "mode " << k.mode;
    EXPECT_EQ(contacts(), (Log{"contact:" + name + ":room"})) << "mode " << k.mode;
    EXPECT_EQ(gob->physics->replaceChildren, 1u);
    klGobDelete(gob);
  }
  // Switched off, the world stops nothing.
  KLGOB* gob = point("free", {0, 4, 1});
  scene->worldCollision = 0;
  gob->physics->inputVelocity = {0, 2 / kDt, 0};
  frame();
  EXPECT_NEAR(gob->position.y, 6, 1e-5);
}

TEST_F(CollTest, CameraCollisionModes) {
  world("room", roomTree(boxRoom(5, 5, 5)));
  KLGOB* target = make("target");
  target->position = {0, 0, 1};
  KLGOB* crate = model("crate", "crate", boxModel(0.5f));
  crate->position = {0, -3, 1};
  KLGOB* cam = make("cam");
  cam->camera = klGobGCCreate();
  klSceneBuildLists(scene);
  struct Case {
    uint32_t mode;
    fvector start;
    float y;
  } cases[] = {
      {1, {0, -8, 1}, -2.5f},    // sphere stops at the wall, the ray pulls in to the crate
      {2, {0, -8, 1}, -2.25f},   // ray (the world counts too), then in front by the radius
      {3, {0, -8, 1}, -2.5f},    // sweep hit, then the ray
      {3, {0, -4, 1}, -4},       // no sweep hit: no ray either
      {1, {0, -4, 1}, -2.5f},    // mode 1 always casts the ray
      {0, {0, -8, 1}, -8},
  };
  for (const Case& k : cases) {
    cam->camera->collisionMode = k.mode;
    cam->position = k.start;
    klGobGCCollide(scene, cam, target);
    EXPECT_NEAR(cam->position.y, k.y, 1e-4) << "mode " << k.mode << " from " << k.start.y;
  }
  // Without the crate the sphere stops the radius before the wall.
  klGobDelete(crate);
  klGobFlushDeleted(scene);
  klSceneBuildLists(scene);
  cam->camera->collisionMode = 1;
  cam->position = {0, -8, 1};
  klGobGCCollide(scene, cam, target);
  EXPECT_NEAR(cam->position.y, -4.75f, 1e-4);
}


// The object pass as a walk over every pair, as the broad phase must give it.
void everyPair(KLSCENE* scene) {
  klList* list = &scene->physicsList;
  for (int i = 0; i < list->count; i++)
    for (int j = i + 1; j < list->count; j++) {
      KLGOB* a = klGobFromHandle((klGobHandle)klListGet(list, i));
      KLGOB* b = klGobFromHandle((klGobHandle)klListGet(list, j));
      if (!a || !b || a == b || !a->physics || !b->physics || !a->model || !b->model) continue;
      klPhysics *pa = a->physics, *pb = b->physics;
      if (pa->objectMode != 1 || pb->objectMode != 1) continue;
      if (klGobIsAncestor(a, b) || klGobIsAncestor(b, a) || klListCountOf(&pa->ignored, b->handle) ||
          klListCountOf(&pb->ignored, a->handle))
        continue;
      float ha = pa->cylHeight * 0.5f, hb = pb->cylHeight * 0.5f;
      if (!(fabsf((b->position.z + hb) - (a->position.z + ha)) < ha + hb)) continue;
      fvector d = a->position;
      VectorSub(&d, &b->position);
      d.z = 0;
      if (VectorIsZero(&d)) d.x = 0.0001f;
      float len = VectorLength(&d), reach = (pa->cylDiameter + pb->cylDiameter) * 0.5f;
      if (!(len <= reach)) continue;
      fvector n = d, push;
      VectorNormalize(&n);
      push = n;
      VectorMul(&push, reach * 1.1f - len);
      VectorAdd(&a->position, &push);
      pa->replaceChildren = 1;
      klContact c;
      klContactInit(&c);
      c.gob = b->handle;
      c.point = d;
      VectorAdd(VectorMul(&c.point, 0.5f), &b->position);
      c.normal = n;
      klCollisionRespond(a, b, &c);
    }
}

struct Outcome {
  Log log;
  std::vector<fvector> positions;
  std::vector<klContact> contacts;
  std::vector<klRigidState> bodies;
  double nextRand;
};

// A dense seeded crowd of cylinders of mixed sizes and modes, some stacked,
// carried, ignoring each other, on one spot, rigid, scattered far apart, or
// not where any cell can hold them; with `game` set every object keeps its
// game record and the game's contact code moves, widens and switches
// objects as it goes.
Outcome crowdPass(KLSCENE* scene, unsigned seed, bool game, bool reference, const std::function<Log()>& take) {
  std::mt19937 rng(seed);
  auto in = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::vector<KLGOB*> gobs;
  const float diameters[] = {0.6f, 0.6f, 1.0f, 0.3f, 0, -1, 2.5f};
  const float heights[] = {1.8f, 1.8f, 0.5f, -1};
  int count = 90 + pick(60);
  for (int i = 0; i < count; i++) {
    std::string name = 'g' + std::to_string(i);
    KLGOB* parent = i > 0 && pick(12) == 0 ? gobs[pick(i)] : nullptr;
    KLGOB* gob = klGobCreate(name.c_str());
    klGobAttach(scene, parent, gob, -1);
    if (pick(15)) {
      gob->model = klGobGMCreate("box");
      klGobGMGetModel(gob);
    }
    klPhysics* p = gob->physics = klGobPhysicsCreate();
    p->worldMode = 0;
    p->objectMode = pick(10) ? 1 : pick(2) * 2;
    p->cylDiameter = diameters[pick(7)];
    p->cylHeight = heights[pick(4)];
    if (pick(4) == 0) gob->rigidBody = klGobRigidBodyCreate();
    gob->position = {in(-4, 4), in(-4, 4), pick(5) ? 0 : in(0, 3)};
    if (i > 0 && pick(10) == 0) gob->position = gobs[pick(i)]->position;  // on one spot
    if (seed % 5 == 1 && pick(40) == 0) gob->position.x = NAN;
    if (seed % 5 == 2 && i == count / 2) p->cylDiameter = 1e31f;  // wider than any cell
    if (seed % 5 == 3 && i % 10 == 5) gob->position = {in(-300, 300), in(-300, 300), 0};  // too sparse for slots
    if (seed % 5 == 3 && i == count / 3) gob->position.x = 1e8f;  // its search square spans too many cells
    if (seed % 5 == 4 && i == count / 4) gob->position.x = 1e12f;    // two at the cells' limits
    if (seed % 5 == 4 && i == count / 4 + 1) gob->position.x = -1e12f;
    gobs.push_back(gob);
  }
  for (int i = 0; i < count / 8; i++) {
    KLGOB* a = gobs[pick(count)];
    klListAppend(&a->physics->ignored, gobs[pick(count)]->handle, ZT_HERE);
  }
  static char record;
  int reactions = 0;
  for (KLGOB* gob : gobs) gob->record = game ? (drelGobRecord*)&record : nullptr;
  if (game)
    hooks.react = [&](const std::string& hook, KLGOB* g) {
      if (hook != "contact") return;
      KLGOB* other = gobs[(reactions * 7) % count];
      switch (reactions++ % 6) {
        case 0: other->position = {g->position.x + 0.2f, g->position.y, g->position.z}; break;
        case 2: if (other->physics) other->physics->cylDiameter = 3; break;
        case 4: if (other->physics) other->physics->objectMode = 1 - other->physics->objectMode % 2; break;
      }
    };
  scene->worldCollision = 0;
  klSceneBuildLists(scene);
  take();
  ztSeedRand(seed);
  if (reference)
    everyPair(scene);
  else
    klCollisionUpdate(scene);
  hooks.react = nullptr;
  Outcome o;
  for (const std::string& s : take())
    if (s.rfind("contact:", 0) == 0) o.log.push_back(s);
  for (KLGOB* gob : gobs) {
    o.positions.push_back(gob->position);
    if (gob->physics) {
      klContact c = gob->physics->contact;  // handles differ between the two scenes: names compare
      KLGOB* other = klGobFromHandle(c.gob);
      c.gob = other ? (klGobHandle)atoi(other->name + 1) : c.gob;
      o.contacts.push_back(c);
    }
    if (gob->rigidBody) o.bodies.push_back(gob->rigidBody->state);
  }
  o.nextRand = ztRand(ZT_HERE);
  klSceneReset(scene);
  klGobDeleteAll();
  return o;
}

// The contact hook must leave pairs without a game record alone; a debug
// build stops the pass of a hook that moves an object for such a pair.
TEST_F(CollTest, AHookMovingObjectsOfARecordlessPairStopsADebugBuild) {
  putModel("box", boxModel(0.5f));
  std::vector<KLGOB*> gobs;
  const fvector at[] = {{0, 0, 0}, {0.2f, 0, 0}, {3, 0, 0}, {3.5f, 0, 0}};
  for (int i = 0; i < 4; i++) {
    KLGOB* gob = klGobCreate(("r" + std::to_string(i)).c_str());
    klGobAttach(scene, nullptr, gob, -1);
    gob->model = klGobGMCreate("box");
    klGobGMGetModel(gob);
    klPhysics* p = gob->physics = klGobPhysicsCreate();
    p->worldMode = 0;
    p->objectMode = 1;
    p->cylDiameter = 1;
    p->cylHeight = 1;
    gob->position = at[i];
    gobs.push_back(gob);
  }
  scene->worldCollision = 0;
  klSceneBuildLists(scene);
  hooks.react = [&](const std::string& hook, KLGOB*) {
    if (hook == "contact") gobs[3]->position.x = 10;
  };
  EXPECT_DEBUG_DEATH(klCollisionUpdate(scene), "without a game record");
  hooks.react = nullptr;
  klSceneReset(scene);
  klGobDeleteAll();
}

TEST_F(CollTest, ObjectPassMeetsThePairsOfTheAllPairsWalk) {
  putModel("box", boxModel(0.5f));
  int contacts = 0;
  for (unsigned seed = 1; seed <= 30; seed++) {
    bool game = seed % 3 == 0;
    auto taken = [this] { return take(); };
    Outcome want = crowdPass(scene, seed, game, true, taken);
    Outcome got = crowdPass(scene, seed, game, false, taken);
    ASSERT_EQ(got.log, want.log) << seed;
    ASSERT_EQ(got.positions.size(), want.positions.size());
    EXPECT_EQ(memcmp(got.positions.data(), want.positions.data(), want.positions.size() * sizeof(fvector)), 0) << seed;
    ASSERT_EQ(got.contacts.size(), want.contacts.size()) << seed;
    EXPECT_EQ(memcmp(got.contacts.data(), want.contacts.data(), want.contacts.size() * sizeof(klContact)), 0) << seed;
    ASSERT_EQ(got.bodies.size(), want.bodies.size()) << seed;
    EXPECT_EQ(memcmp(got.bodies.data(), want.bodies.data(), want.bodies.size() * sizeof(klRigidState)), 0) << seed;
    EXPECT_EQ(got.nextRand, want.nextRand) << seed;
    contacts += (int)want.log.size();
  }
  EXPECT_GT(contacts, 1000);
}

}  // namespace
