// Sight tests and movement in the game scene: view cones, ranges, what
// blocks a line of sight, turning and easing, named points, slopes, the
// ground probe on a 45-degree ramp, and the deferred sync.
#include <gtest/gtest.h>

#include <cmath>

#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/drelsight.h"
#include "gamerig.h"
#include "kelm/klanim.h"
#include "kelm/klgobgm.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "physfix.h"   // the engine tests' box of strips
#include "tools/modwrite.h"
#include "zent/zttime.h"

namespace {

class World : public GameRig {
 protected:
  void SetUp() override {
    GameRig::SetUp();
    mwModel m;
    m.radius = 2;
    m.boxMin = {-1, -1, -1};
    m.boxMax = {1, 1, 1};
    m.slots.push_back(boxSlot("box", {0, 0, 0}, 1));
    putModel("box", mwWriteModel(m));
  }
  KLGOB* at(const char* name, fvector p, float yaw = 0) {
    KLGOB* g = make(name, 7000);
    quaternion q;
    QuatFromEuler(&q, yaw, 0, 0);
    klGobSetTransform(g, &p, &q);
    return g;
  }
  KLGOB* box(const char* name, fvector p, bool physics) {
    KLGOB* g = make(name, 624, "box");
    g->position = p;
    klGobGMGetModel(g);
    if (physics) g->physics = klGobPhysicsCreate();
    return g;
  }
  KLGOB* walker(const char* name, fvector p, float diameter) {
    KLGOB* g = at(name, p);
    drelGobSetClass(g, GOBCLASS_WALKER);
    g->physics = klGobPhysicsCreate();
    g->physics->cylDiameter = diameter;
    g->physics->cylHeight = 2;
    // Walkers carry a model, so they are in the scene's model list.
    g->model = klGobGMCreate("box");
    if (g->model) held.push_back(g->model->model);
    return g;
  }
};

TEST_F(World, ConesRangesAndWhatBlocksTheLine) {
  KLGOB* viewer = at("viewer", {0, 0, 0});
  KLGOB* ahead = at("ahead", {0, 10, 0});
  KLGOB* side = at("side", {-10, 10, 0});   // 45 degrees to the left
  frame();
  struct Case {
    KLGOB* target;
    float fov, range;
    int seen;
  } cases[] = {
      {ahead, 1.0f, 20, 1},    {ahead, 1.0f, 10, 1},           // the range itself passes
      {ahead, 1.0f, 9.99f, 0}, {ahead, 0.0f, 20, 0},           // on the edge of an empty cone
      {side, 1.5f, 20, 0},     {side, 1.6f, 20, 1},            // 45 degrees: a half angle of 0.75 vs 0.8
      {nullptr, 3.0f, 20, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(drelAILineOfSight(viewer, c.target, c.fov, c.range), c.seen) << c.fov << " " << c.range;
  EXPECT_EQ(drelAILineOfSight(nullptr, ahead, 3, 20), 0);
  EXPECT_FLOAT_EQ(drelAIFacingDot(viewer, ahead), 1);
  EXPECT_EQ(drelAIFacingDot(nullptr, ahead), 0);

  KLGOB* wall = box("wall", {0.3f, 5, 0.2f}, false);   // the line meets a face off its diagonal
  frame();
  EXPECT_EQ(drelAILineOfSight(viewer, ahead, 1, 20), 0);
  fvector beyond = {0, 10, 0};
  EXPECT_EQ(drelAIRayBlocked(viewer, &beyond), 1);
  // Eye points above the wall see over it.
  drelGobSetBullseye(viewer, 3);
  drelGobSetBullseye(ahead, 3);
  EXPECT_EQ(drelAILineOfSight(viewer, ahead, 1, 20), 1);
  // The wall with physics is a character: it blocks no sight line.
  drelGobSetBullseye(viewer, 0);
  drelGobSetBullseye(ahead, 0);
  wall->physics = klGobPhysicsCreate();
  frame();
  EXPECT_EQ(drelAILineOfSight(viewer, ahead, 1, 20), 1);
  EXPECT_EQ(drelGobHasNoPhysics(wall), 0);
  EXPECT_EQ(drelGobHasNoPhysics(viewer), 1);
}

TEST_F(World, WalkersInTheLineOfFire) {
  KLGOB* viewer = at("viewer", {0, 0, 1});
  KLGOB* target = at("target", {0, 10, 1});
  KLGOB* between = walker("between", {0, 5, 0}, 2);
  frame();
  EXPECT_EQ(drelAIWalkerInLine(viewer, target), 1);
  EXPECT_EQ(drelAILineOfSight(viewer, target, 1, 20), 1);   // a character does not block the sight
  between->physics->cylDiameter = -1;   // no cylinder
  EXPECT_EQ(drelAIWalkerInLine(viewer, target), 0);
  between->physics->cylDiameter = 2;
  drelGobSetClass(between, GOBCLASS_NONE);
  EXPECT_EQ(drelAIWalkerInLine(viewer, target), 0);
  EXPECT_EQ(drelAIWalkerInLine(viewer, nullptr), 0);
}

TEST_F(World, TurningAndEasing) {
  KLGOB* g = at("turner", {0, 0, 0}, 3.0f);
  EXPECT_NEAR(drelTurnToward(g, -3.0f, 100), 2 * 3.14159265f - 6.0f, 1e-4);   // the short way across pi
  EXPECT_NEAR(QuatYaw(&g->orientation), -3.0f, 1e-4);
  g = at("slow", {0, 0, 0}, 3.0f);
  EXPECT_NEAR(drelTurnToward(g, -3.0f, 1), 0.125f, 1e-6);   // rate x frame time
  EXPECT_EQ(drelTurnToward(g, QuatYaw(&g->orientation), 1), 0);

  struct Case {
    float v, t, away, toward, after;
  } cases[] = {
      {2, 5, 1, 10, 2.125f},      // growing: the away rate
      {-2, 5, 1, 10, -0.75f},     // negative toward a positive target: the toward rate
      {4.99f, 5, 1, 10, 5},       // never past the target
      {8, 5, 1, 10, 6.75f},       // above it: falls at the toward rate
      {-1, -5, 2, 10, -1.25f},    // growing away from zero toward a negative target
      {-6, -5, 2, 10, -5},
      {1, -5, 2, 10, -0.25f},     // positive toward a negative target
  };
  for (const Case& c : cases)
    EXPECT_NEAR(drelApproachValue(c.v, c.t, c.away, c.toward), c.after, 1e-5) << c.v << " to " << c.t;
}

TEST_F(World, NamedPoints) {
  run("points = {spot = {x = 1, y = 0, z = 0, f = 90}, nofacing = {x = 3, y = 3, z = 0}}");
  KLGOB* g = at("mover", {0, 0, 0});
  EXPECT_EQ(drelGobMoveToPoint(g, "spot", 8), 0);   // a step of exactly the distance: moved, not landed
  EXPECT_NEAR(g->position.x, 1, 1e-6);
  g->position = {0.5f, 0, 0};
  EXPECT_EQ(drelGobMoveToPoint(g, "spot", 8), 1);
  EXPECT_EQ(g->position.x, 1);
  EXPECT_EQ(drelGobMoveToPoint(g, "missing", 8), 0);
  EXPECT_EQ(g->position.x, 1);

  drelGobSetPosition(g, "spot");
  EXPECT_NEAR(QuatYaw(&g->orientation), 3.14159265f / 2, 1e-5);
  EXPECT_NEAR(drelGobDistancePoint(g, "nofacing"), std::sqrt(13.0f), 1e-5);
  EXPECT_EQ(drelGobDistancePoint(g, "missing"), 0);
  EXPECT_EQ(drelGobOnMagicSpot(g, "spot", 0.5f, 0.1f), 1);
  drelTurnToward(g, 0, 100);
  EXPECT_EQ(drelGobOnMagicSpot(g, "spot", 0.5f, 0.1f), 0);
  EXPECT_EQ(drelGobTurnToPoint(g, "nofacing", 100), 0);
  EXPECT_EQ(drelGobTurnToPoint(g, "nofacing", 100), 1);   // facing it now
  const float facing = QuatYaw(&g->orientation);
  drelGobSetPosition(g, "nofacing");   // no yaw: placed, the heading kept
  EXPECT_EQ(g->position.x, 3);
  EXPECT_EQ(g->position.y, 3);
  EXPECT_EQ(QuatYaw(&g->orientation), facing);
  run("points = 5");
  EXPECT_EQ(drelGetScriptPoint(nullptr, nullptr, "spot"), 0);
}

TEST_F(World, VelocityFollowsTheSlope) {
  KLGOB* g = at("walker", {0, 0, 0});
  g->physics = klGobPhysicsCreate();
  drelGobSetMoveVelocity(g, 2, 0, 30, 0.5f);   // in the air
  EXPECT_NEAR(g->physics->inputVelocity.y, 2, 1e-6);
  EXPECT_NEAR(g->physics->inputVelocity.z, 0, 1e-6);

  klContact& ground = g->record->groundContact;
  ground.gob = KLGOB_NONE2;
  ground.normal = {0, -0.6f, 0.8f};   // a slope rising ahead
  drelGobSetMoveVelocity(g, 2, 0, 30, 0.7f);   // pull 18 below 21: no slide
  EXPECT_NEAR(g->physics->inputVelocity.y, 1.6f, 1e-5);
  EXPECT_NEAR(g->physics->inputVelocity.z, 1.2f, 1e-5);
  drelGobSetMoveVelocity(g, 2, 0, 30, 0.5f);   // pull 18 above 15: slides back down
  EXPECT_NEAR(g->physics->inputVelocity.y, 1.6f - 14.4f, 1e-4);
  EXPECT_NEAR(g->physics->inputVelocity.z, 1.2f - 10.8f, 1e-4);
  ground.normal = {0, -0.866f, 0.5f};   // steep: plain directions, no pull
  drelGobSetMoveVelocity(g, 2, 1, 30, 0.5f);
  EXPECT_NEAR(g->physics->inputVelocity.y, 2, 1e-5);
  EXPECT_NEAR(g->physics->inputVelocity.x, 1, 1e-5);
  EXPECT_NEAR(g->physics->inputVelocity.z, 0, 1e-5);

  g->physics->inputVelocity.z = 7;
  drelGobSetPlanarVelocity(g, 0, 3);
  EXPECT_NEAR(g->physics->inputVelocity.x, 3, 1e-6);
  EXPECT_EQ(g->physics->inputVelocity.z, 7);
}

TEST_F(World, TheShiftedProbeFindsTheFloorAtTheFootOfA45DegreeRamp) {
  // Empty above the floor z = 0 and above the ramp z = y.
  const float s = std::sqrt(0.5f);
  std::vector<mwBspNode> tree(2);
  tree[0].nx = 0, tree[0].ny = 0, tree[0].nz = 1, tree[0].d = 0, tree[0].front = 1;
  tree[1].nx = 0, tree[1].ny = -s, tree[1].nz = s, tree[1].d = 0;
  putModel("ramp", mwWriteModel(mwTreeWorld("ramp", tree)));
  KLGOB* ramp = make("ramp", 624, "ramp");
  klGobGMGetModel(ramp);
  struct Case {
    fvector at;
    int walkable;
  } cases[] = {{{0, -3, 0.05f}, 1}, {{0, 0.2f, 0.25f}, 1}, {{0, 5, 5.05f}, 0}, {{0, -3, 5}, 0}};
  for (const Case& c : cases) {
    KLGOB* g = at("prober", c.at);
    g->physics = klGobPhysicsCreate();
    frame();
    g->position = c.at;
    EXPECT_EQ(drelGobProbeGround(g), c.walkable) << c.at.y << " " << c.at.z;
    EXPECT_EQ(g->record->groundContact.gob != KLGOB_NONE, c.walkable == 1);
    klGobDelete(g);
  }
  KLGOB* rising = at("rising", {0, -3, 0.05f});
  rising->physics = klGobPhysicsCreate();
  rising->physics->measuredVelocity.z = 1;   // 0.125 x 1 x 30 above 0.2
  frame();
  rising->position = {0, -3, 0.05f};
  rising->physics->measuredVelocity.z = 1;
  EXPECT_EQ(drelGobProbeGround(rising), 0);
}

TEST_F(World, StasisTogglesAndPlacementsWaitForTheSync) {
  run("points = {p = {x = 1, y = 2, z = 3, f = 0}}");
  KLGOB* a = at("a", {0, 0, 0});
  KLGOB* b = at("b", {0, 0, 0});
  drelGobSyncExitStasis(a);   // out of stasis already
  drelGobSyncEnterStasis(a);
  drelGobSyncExitStasis(a);   // in and out again: as it was
  drelGobSyncEnterStasis(b);
  drelGobSyncEnterStasis(b);  // once is enough
  EXPECT_FALSE(klGobIsStasis(b));
  for (int i = 0; i < 10; i++) drelGobSyncSetPosition(i < 9 ? a : b, "p");   // the tenth is dropped
  drelGobSyncSetPosition(b, "missing");
  drelGobSyncApply();
  EXPECT_FALSE(klGobIsStasis(a));
  EXPECT_TRUE(klGobIsStasis(b));
  EXPECT_EQ(a->position.z, 3);
  EXPECT_EQ(b->position.z, 0);
  drelGobSyncExitStasis(b);
  drelGobSyncApply();
  EXPECT_FALSE(klGobIsStasis(b));
}

TEST_F(World, TheElevatorCarriesThePlayerAndCameraByThePlatformsRise) {
  mwModel m = mwCube(1);
  m.textures.clear();
  m.slots[0].texture = -1;
  mwAnim rest, lift;
  rest.id = 0;
  lift.id = 30;
  mwTrack track;
  track.property = 1;   // the slot's position
  track.kind = 0;
  track.keys = {{0, {0, 0, 0, 0}, ""}, {1, {0, 0, 10, 0}, ""}};
  lift.tracks = {track};
  m.anims = {rest, lift};
  putModel("elevator", mwWriteModel(m));
  KLGOB* elevator = make("elevator", 624, "elevator");
  klGobGMGetModel(elevator);
  KLGOB* platform = make("platform", 7000);
  klGobAttach(scene, elevator, platform, 0);
  KLGOB* player = at("player", {1, 1, 1});
  drelScene.playerObject = klGobGetHandle(player);
  KLGOB* camera = make("camera", OBJ_DEFAULTCAMERA);
  camera->position = {0, -4, 2};
  frame();
  drelElevatorSyncHack(elevator, platform, 0);
  drelGobSyncApply();
  float start = player->position.z, base = platform->position.z;
  drelElevatorSyncHack(elevator, platform, 0.5f);
  drelGobSyncApply();
  EXPECT_NEAR(platform->position.z - base, 5, 1e-4);
  EXPECT_NEAR(player->position.z - start, 5, 1e-4);
  EXPECT_NEAR(player->prevPosition.z, player->position.z, 1e-4);
  EXPECT_NEAR(camera->position.z, 2 + 5, 1e-4);
  EXPECT_FALSE(klGobGMFindAnim(elevator, 30)->playing);
  drelGobSyncApply();   // the coupling was used up
  EXPECT_NEAR(player->position.z - start, 5, 1e-4);
}

}  // namespace
