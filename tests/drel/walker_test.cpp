// Walkers: every row of the type table through the factory, the turning
// hysteresis, the move step and the probe, sight, the jump against its
// closed form, damage and death, the idle order, models that lack
// animations, the tumble and the saved block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "drel/kinds/drelblower.h"
#include "drel/drelfactory.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/drelsight.h"
#include "drel/kinds/drelwalker.h"
#include "kelm/klanim.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klrigid.h"
#include "kelm/klsave.h"
#include "tools/kindmodel.h"
#include "tools/modwrite.h"
#include "tools/samplegame.h"
#include "zent/ztres.h"
#include "zent/zttime.h"
#include "walkfix.h"

namespace {

constexpr float kPi = 3.14159265f;

class Walker : public WalkRig {
 protected:
  void SetUp() override {
    GameRig::SetUp();
    putModel("grunt", kmWrite(sgGruntModel()));
    putModel("wchunk", kmWrite(sgWalkerChunkModel()));
    kmModel bare;   // a body and no animation at all
    bare.slots = {kmBox("BODY", {-1, -1, 0}, {1, 1, 3})};
    putModel("bif", kmWrite(bare));
    putModel("badmax", kmWrite(bare));
    startWorld();
  }
};

// Each table row is built through the factory at difficulty 0.5 and at 1.0, and its record flags,
// hit points and physics are checked against the row's columns. Hit points are the row value times
// 2 times the difficulty, so a row value of 40 gives 40 at 0.5 and 80 at 1.0.
TEST_F(Walker, EveryRowThroughTheFactory) {
  auto rows = tableRows("drel/tables/walker_types.tsv");
  // The table must have exactly 19 rows, so adding or removing a row fails here before any per-row
  // check runs.
  ASSERT_EQ(rows.size(), 19u);
  for (float difficulty : {0.5f, 1.0f}) {
    // The difficulty is set before each make because hit points are scaled when the walker is
    // created.
    drelSetDifficulty(difficulty);
    for (const auto& row : rows) {
      const int type = std::stoi(row[0]);
      SCOPED_TRACE(row[1] + " at " + std::to_string(difficulty));
      // The trailing 300 is what the Zizzy check below expects as that type's base hit points,
      // used instead of column 13.
      KLGOB* g = make(nullptr, type, nullptr, 0, 0, 0, 300);
      drelWalkerData* w = drelWalkerDataOf(g);
      ASSERT_NE(w, nullptr);
      // Column 3 holds bit flags: bit 16 must match ground probing, and bit 4 must match blower
      // resistance and also zero the gravity scale.
      const uint32_t flags = std::stoul(row[3]), f = g->record->flags;
      EXPECT_EQ(drelGobClassId(g), GOBCLASS_WALKER);
      EXPECT_EQ((f & DREL_GOBF_TARGETABLE) != 0, type != OBJ_INVISOGRUNT);
      EXPECT_TRUE(f & DREL_GOBF_EXPLODEONCONTACT);
      EXPECT_TRUE(f & DREL_GOBF_ROOMATTACH);
      // The impact field is masked and shifted down, and it must be exactly 1 for every row.
      EXPECT_EQ((f & DREL_GOBF_IMPACT) >> DREL_GOBF_IMPACT_SHIFT, 1u);
      EXPECT_EQ((f & DREL_GOBF_PROBEGROUND) != 0, (flags & 16) != 0);
      EXPECT_EQ((f & DREL_GOBF_RESISTBLOWER) != 0, (flags & 4) != 0);
      EXPECT_FLOAT_EQ(g->record->bullseyeHeight, std::stof(row[16]));
      const int hp = type == OBJ_ZIZZY ? 300 : std::stoi(row[13]);
      EXPECT_EQ(g->record->hitPoints, (int)std::lround(hp * 2 * difficulty));
      EXPECT_EQ(g->record->maximumHitPoints, g->record->hitPoints);
      EXPECT_EQ(g->record->damageFilter, DAMAGE_GOODGUY | DAMAGE_SNIPER);
      ASSERT_NE(g->physics, nullptr);
      EXPECT_EQ(g->physics->worldMode, 2u);
      EXPECT_EQ(g->physics->gravityScale, (flags & 4) ? 0.0f : 1.0f);
      // Column 22 is either "none", meaning no cylinder (height -1, object mode 0), or "HxD". stof
      // reads the height up to the 'x' and the diameter from the text after it, so "5x2" gives
      // height 5 and diameter 2.
      if (row[22] == "none") {
        EXPECT_EQ(g->physics->cylHeight, -1);
        EXPECT_EQ(g->physics->objectMode, 0u);
      } else {
        EXPECT_FLOAT_EQ(g->physics->cylHeight, std::stof(row[22]));
        EXPECT_FLOAT_EQ(g->physics->cylDiameter, std::stof(row[22].substr(row[22].find('x') + 1)));
        EXPECT_EQ(g->physics->sweepShape, 2u);
        EXPECT_EQ(g->physics->objectMode, 1u);
      }
      // These defaults hold for every row, whatever its columns say.
      EXPECT_EQ(w->ready, 1);
      EXPECT_EQ(w->timeSinceHurt, 100);
      EXPECT_EQ(w->penRadius, 25);
      EXPECT_EQ(w->heldObject, KLGOB_NONE);
      // Side is +1 or -1 for every type except the invisogrunt, which may have neither.
      EXPECT_TRUE(w->side == 1 || w->side == -1 || type == OBJ_INVISOGRUNT);
    }
  }
  // The loop leaves the difficulty at 1.0, so it is put back to 0.5 for the hit-point checks that
  // follow.
  drelSetDifficulty(0.5f);
  // A superdoganboy falls back to the zero row: type 0, no hit points, no model and no cylinder.
  KLGOB* super = make(nullptr, OBJ_SUPERDOGANBOY);
  ASSERT_NE(drelWalkerDataOf(super), nullptr);
  EXPECT_EQ(drelWalkerDataOf(super)->typeRow->type, 0u);
  EXPECT_EQ(super->record->hitPoints, 0);
  EXPECT_EQ(super->model, nullptr);
  EXPECT_EQ(super->physics->cylHeight, -1);   // the zero row has no cylinder

  // A bif turret reports its type as OBJ_BIF, sets the turret field, and has 400 hit points at
  // difficulty 0.5.
  KLGOB* turret = make(nullptr, OBJ_BIFTURRET);
  EXPECT_EQ(drelGetGobType(turret), OBJ_BIF);
  EXPECT_EQ(drelWalkerDataOf(turret)->turret, 1);
  EXPECT_EQ(turret->record->hitPoints, 400);
  // All five cone-head civilian types share the CIV1 row, yet each keeps its own gob type and 50
  // hit points.
  for (int type = OBJ_CONEHEADCIV1; type <= OBJ_CONEHEADCIV5; type++) {
    KLGOB* civ = make(nullptr, type);
    EXPECT_EQ(drelGetGobType(civ), type);
    EXPECT_EQ(drelWalkerDataOf(civ)->typeRow->type, (uint32_t)OBJ_CONEHEADCIV1);
    EXPECT_EQ(civ->record->hitPoints, 50);
  }
}

// A script point named by the model-name argument becomes the pen centre, and the next argument
// becomes the pen radius; a walker made without one has no pen.
TEST_F(Walker, APenPointFromTheModelName) {
  run("points = {pen = {x = 4, y = 5, z = 6, f = 0}}");
  KLGOB* g = make(nullptr, OBJ_GRUNT, "pen", 12);
  drelWalkerData* w = drelWalkerDataOf(g);
  EXPECT_EQ(w->penEnabled, 1);
  EXPECT_EQ(w->penRadius, 12);
  EXPECT_EQ(w->penCentre.y, 5);
  EXPECT_EQ(drelWalkerDataOf(make(nullptr, OBJ_GRUNT))->penEnabled, 0);
  KLGOB* civ = make(nullptr, OBJ_CONEHEADCIV3, "pen", 7);
  EXPECT_EQ(drelWalkerDataOf(civ)->penRadius, 7);
  EXPECT_EQ(drelWalkerDataOf(civ)->penCentre.z, 6);
  // Placed at a point, a walker heads along the point's yaw.
  run("points.turned = {x = 1, y = 1, z = 0, f = 90}");
  // The point's f of 90 is taken in degrees and turned into a desired heading of pi/2 radians,
  // about 1.5708.
  drelGobSetPosition(g, "turned");
  EXPECT_NEAR(w->desiredHeading, kPi / 2, 1e-4f);
}

TEST_F(Walker, TurningHysteresis) {
  struct Case {
    float err;
    int turning;
    float step;
    int turningAfter;
  } cases[] = {
      {0.1f, 0, 0, 0},              // between 0.01 and 0.17: does not start
      {0.169f, 0, 0, 0},
      {0.18f, 0, 4 * kDt, 1},       // starts, at most the turn rate
      {0.1f, 1, 0.1f, 1},           // keeps turning until below 0.01
      {-0.05f, 1, -0.05f, 1},
      {0.009f, 1, 0, 0},            // stops
      {-2.0f, 0, -4 * kDt, 1},
      {2 * kPi - 0.05f, 0, 0, 0},   // wrapped: -0.05
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // Each case uses a fresh walker at yaw 0, so the desired heading given is the error itself.
    KLGOB* g = walker(OBJ_GRUNT);
    drelWalkerData* w = drelWalkerDataOf(g);
    w->desiredHeading = c.err;
    w->turningNow = c.turning;
    drelWalkerAnimUpdate(g);
    EXPECT_NEAR(yaw(g), c.step, 1e-4f);
    EXPECT_EQ(w->turningNow, c.turningAfter);
    // The walker is deleted and one frame is run between cases, so each case has only its own
    // walker.
    klGobDelete(g);
    frame();
  }
}

// The grunt walks to a and then to b within 600 frames in all. Every frame it may turn at most
// 4*kDt. While it faces more than 0.17 rad off it must stand still, except on replan frames. Once
// it faces the target in run mode it must move at about 20 units/s, and it must end within 4 units
// of each point.
TEST_F(Walker, GotoPointStandsToTurnThenRunsAndArrives) {
  run("points = {a = {x = 0, y = 30, z = 0, f = 0}, b = {x = 20, y = 30, z = 0, f = 0}}");
  KLGOB* g = walker(OBJ_GRUNT);
  drelWalkerData* w = drelWalkerDataOf(g);
  // Thirty frames make one second at kDt.
  step(30);   // lands on the floor and plays its landing out
  ASSERT_EQ(g->physics->wallSlide, 1u);
  ASSERT_EQ(w->ready, 1);
  const char* points[] = {"a", "b"};
  int frames = 0;
  for (const char* p : points) {
    int arrived = 0;
    for (; frames < 600 && !arrived; frames++) {
      const float before = yaw(g);
      const fvector at = g->position;
      const float plan = w->rePlanTime;
      arrived = drelWalkerGotoPoint(g, p, 1, 1, 0, 0, 4);
      // A later rePlanTime marks a replan frame; on such a frame the walker keeps its previous
      // mode, so the standing-still check is skipped.
      const bool replanned = w->rePlanTime > plan;   // keeps the mode it had
      // std::remainder with 2*pi gives the signed error in the range -pi to pi, so a yaw of 6.2
      // against a heading of 0 counts as about 0.08.
      const float err = std::fabs(std::remainder(yaw(g) - w->desiredHeading, 2 * kPi));
      step();
      EXPECT_LE(std::fabs(std::remainder(yaw(g) - before, 2 * kPi)), 4 * kDt + 1e-4f);
      const float moved = std::hypot(g->position.x - at.x, g->position.y - at.y);
      if (!arrived && !replanned && err >= 0.17f) {
        EXPECT_LT(moved, 0.05f) << frames;
      }
      // The first five frames are skipped while the run speeds up. Speed is the distance moved
      // divided by kDt, so 20 units/s is about 0.667 units a frame.
      if (!arrived && w->moveMode == 2 && err < 0.17f && frames > 5) {
        EXPECT_NEAR(moved / kDt, 20, 1.5f) << frames;
      }
    }
    ASSERT_TRUE(arrived) << p;
    fvector at;
    drelGetScriptPoint(&at, nullptr, p);
    EXPECT_LT(std::hypot(g->position.x - at.x, g->position.y - at.y), 4.0f);
  }
  EXPECT_TRUE(klAnimIsPlaying(g, ANIM_RUN));
}

// The probe answers at most once every 0.4 s: after 0.39 s it still refuses, and after 0.41 s it
// answers and reports the wall it hit.
TEST_F(Walker, TheProbeAnswersOnlyEveryFourTenthsAndAWallTurnsTheWalkerAside) {
  KLGOB* g = walker(OBJ_GRUNT);
  kmModel wallModel;
  wallModel.slots = {kmBox("wall", {-10, -0.5f, 0}, {10, 0.5f, 6})};
  putModel("wall", kmWrite(wallModel));
  KLGOB* wall = make("wall", OBJ_SCENERY, "wall");
  wall->position = {0, 6, 0};
  klGobGMGetModel(wall);
  frame();   // the wall joins the scene's lists
  drelWalkerData* w = drelWalkerDataOf(g);
  // The last probe is set 0.5 s in the past, so the first call is due.
  w->lastProbeTime = ztGetGlobalTime() - 0.5f;
  EXPECT_EQ(drelWalkerProbeAhead(g, 0, 10, 0, nullptr), 1);
  EXPECT_EQ(drelWalkerProbeAhead(g, 0, 10, 0, nullptr), 0);   // within 0.4 s
  ztSetGlobalTime(ztGetGlobalTime() + 0.39f);
  EXPECT_EQ(drelWalkerProbeAhead(g, 0, 10, 0, nullptr), 0);
  ztSetGlobalTime(ztGetGlobalTime() + 0.02f);
  KLGOB* hit = nullptr;
  EXPECT_EQ(drelWalkerProbeAhead(g, 0, 10, 0, &hit), 1);
  EXPECT_EQ(hit, wall);
  ztSetGlobalTime(ztGetGlobalTime() + 0.5f);
  // A heading of pi points away from the wall, and no cliff check is on yet, so the probe finds
  // the way clear.
  EXPECT_EQ(drelWalkerProbeAhead(g, kPi, 10, 0, nullptr), 0);   // behind: clear, no cliff check
  // The clock wrapped at midnight: the difference is taken round the day.
  w->lastProbeTime = 86399.9f;
  ztSetGlobalTime(0.35f);
  EXPECT_EQ(drelWalkerProbeAhead(g, 0, 10, 0, nullptr), 1);

  // A ledge: nothing under the point ahead with the cliff check on.
  ztSetGlobalTime(200);
  // The walker is moved far from the wall, and CheckCliffs turns the cliff check on for the later
  // probes.
  g->position = {0, -100, 0.05f};
  w->lastProbeTime = 0;
  drelWalkerCheckCliffs(g);
  // With the scene floor height at -1000, the floor object is what stands under the point behind
  // the walker; once it is deleted and a frame runs, the probe reports a cliff.
  scene->floorHeight = -1000;
  g->position.z = 0.05f;
  EXPECT_EQ(drelWalkerProbeAhead(g, kPi, 10, 0, nullptr), 0);   // floor below
  klGobDelete(gob("floor"));
  frame();
  // The clock moves a whole second on, so the probe is due again after the earlier one.
  ztSetGlobalTime(201);
  EXPECT_EQ(drelWalkerProbeAhead(g, kPi, 10, 0, nullptr), 1);   // a cliff

  // Facing the wall with avoid: turned by side x pi/2 on a probe frame only.
  ztSetGlobalTime(300);
  g->position = {0, 0, 0.05f};
  QuatIdentity(&g->orientation);
  w->moveTarget = {0, 40, 0};
  w->desiredHeading = 0;
  w->rePlanTime = 2;
  w->lastProbeTime = ztGetGlobalTime() - 0.1f;
  EXPECT_EQ(drelWalkerMoveStep(g, 1, 0, 0, 1, 4), 0);
  EXPECT_EQ(w->desiredHeading, 0);   // no probe yet
  EXPECT_EQ(w->moveMode, 2);
  ztSetGlobalTime(ztGetGlobalTime() + 0.31f);
  drelWalkerMoveStep(g, 1, 0, 0, 1, 4);
  EXPECT_NEAR(w->desiredHeading, w->side * kPi / 2, 1e-5f);
  EXPECT_EQ(w->moveMode, 0);
}

// Behind the walker, anything nearer than 5 units is seen (4.9 is seen, 5.0 is not), while an
// alerted walker sees all round. A box with no physics blocks the line of sight; the same box with
// physics does not, and neither does one of inert class.
TEST_F(Walker, SightBehindNearAndThroughObjects) {
  KLGOB* g = walker(OBJ_GRUNT);
  KLGOB* kurt = make("kurt", 7777);
  struct Case {
    fvector at;
    int alerted;
    int sees;
  } cases[] = {
      {{0, -4.9f, 1}, 0, 1},   // behind but near
      {{0, -5.0f, 1}, 0, 0},   // behind at 5
      {{0, -5.0f, 1}, 1, 1},   // alerted sees all round
      {{0, 20, 1}, 0, 1},      // in front
  };
  for (const Case& c : cases) {
    kurt->position = c.at;
    drelWalkerDataOf(g)->alerted = c.alerted;
    EXPECT_EQ(drelWalkerCanSeeGob(g, kurt), c.sees) << c.at.y << " " << c.alerted;
  }
  drelWalkerDataOf(g)->alerted = 0;
  kmModel box;
  box.slots = {kmBox("box", {-3, -0.5f, 0}, {3, 0.5f, 8})};
  putModel("screen", kmWrite(box));
  KLGOB* screen = make("screen", OBJ_SCENERY, "screen");
  screen->position = {0, 10, 0};
  klGobGMGetModel(screen);
  frame();
  EXPECT_EQ(drelWalkerCanSeeGob(g, kurt), 0);   // a static solid
  screen->physics = klGobPhysicsCreate();
  klGobBumpListsEpoch();
  EXPECT_EQ(drelWalkerCanSeeGob(g, kurt), 1);   // objects with physics do not block
  // A static solid is an object with no physics whose class is not inert; each of the three checks
  // here changes one of these two conditions.
  EXPECT_EQ(drelGobIsStaticSolid(screen), 0);
  klGobPhysicsFree(screen);
  EXPECT_EQ(drelGobIsStaticSolid(screen), 1);
  drelGobSetClass(screen, GOBCLASS_INERT);
  EXPECT_EQ(drelGobIsStaticSolid(screen), 0);
}

// The check is vertical speed = sqrt(2*30*h) with h = max(apex, dz), and t = rise time + fall
// time, with horizontal speed = dx / t. For apex 6, dx 12: vertical speed is sqrt(360) = 18.97, t
// = 2*sqrt(0.4) = 1.265 s, and horizontal speed is 9.49.
TEST_F(Walker, JumpFlightAgainstTheClosedForm) {
  struct Case {
    float apex, dx, dz;
  } cases[] = {{6, 12, 0}, {4, 0, 0}, {2, 10, 5}};   // the last: the target above the apex
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apex);
    KLGOB* top = nullptr;
    if (c.dz > 0) {
      kmModel ledge;
      // The ledge is a 6-wide box centred at y=dx with its top at dz, so its near edge lies at
      // dx-3.
      ledge.slots = {kmBox("top", {-3, -3, 0}, {3, 3, c.dz})};
      putModel("ledge", kmWrite(ledge));
      top = make("ledge", OBJ_SCENERY, "ledge");
      top->position = {0, c.dx, 0};
      klGobGMGetModel(top);
      frame();
    }
    KLGOB* g = walker(OBJ_GRUNT);
    drelWalkerData* w = drelWalkerDataOf(g);
    step(30);
    w->moveTarget = {0, c.dx, c.dz};
    drelWalkerJumpTo(g, c.apex);
    // dz is measured from the walker's settled height after landing, not from the 0.05 it was
    // placed at.
    const float dz = c.dz - g->position.z;
    const float g30 = 30, h = std::fmax(c.apex, dz);
    EXPECT_NEAR(w->jumpVerticalSpeed, std::sqrt(2 * g30 * h), 1e-4f * w->jumpVerticalSpeed);
    const float t = std::sqrt(2 * (h - dz) / g30) + std::sqrt(2 * h / g30);
    EXPECT_NEAR(w->jumpHorizontalSpeed, c.dx / t, 1e-4f * (1 + w->jumpHorizontalSpeed));
    EXPECT_EQ(w->ready, 0);
    EXPECT_TRUE(klAnimIsPlaying(g, ANIM_LIFTOFF));
    // Lift-off, flight, landing: count the frames in the air.
    int frames = 0, air = 0;
    float apex = 0;
    bool left = false;
    for (; frames < 200; frames++) {
      step();
      // Frames without wallSlide count as airborne. The count begins at the first such frame and
      // stops at the first grounded frame after it.
      if (!g->physics->wallSlide) {
        left = true;
        air++;
        apex = std::fmax(apex, g->position.z);
      } else if (left) {
        break;
      }
    }
    EXPECT_NEAR(g->position.z, c.dz, 0.2f);
    // Only flat jumps compare flight time, apex and landing y. On the ledge, the landing only has
    // to pass the near edge at dx-3, less a 1.9 margin.
    if (c.dz == 0) {   // onto a ledge the cylinder lands on its near edge first
      EXPECT_NEAR(air * kDt, t, 2 * kDt);
      EXPECT_NEAR(apex, h, 0.6f);
      EXPECT_NEAR(g->position.y, c.dx, 1.0f);
    } else {
      EXPECT_GT(g->position.y, c.dx - 3 - 1.9f);
    }
    klGobDelete(g);
    if (top) klGobDelete(top);
    frame();
  }
  // No fall without gravity: nothing is worked out.
  KLGOB* g = walker(OBJ_GRUNT);
  // With zero gravity there is no flight to solve, so the walker stays ready and its jump speed
  // stays 0.
  scene->gravity.z = 0;
  drelWalkerDataOf(g)->moveTarget = {0, 10, 0};
  drelWalkerJumpTo(g, 5);
  EXPECT_EQ(drelWalkerDataOf(g)->ready, 1);
  EXPECT_EQ(drelWalkerDataOf(g)->jumpVerticalSpeed, 0);
}

// One dome hit of 1 kills a grunt yet leaves its 40 hit points. A body hit takes 5. BADGUY damage
// is filtered out and leaves timeSinceHurt at 100. A 40-point sniper hit kills. The bif's slot
// kills at cycle 0.5 but only takes 5 at cycle 2.0.
TEST_F(Walker, DamageAndTheWaysOfDying) {
  struct Case {
    const char* what;
    int type;
    float cycle;
    const char* slot;
    int amount, kind;
    int dead, hp;
  } cases[] = {
      {"grunt dome", OBJ_GRUNT, 0, "GRUNT_DOMEEMIT", 1, DAMAGE_GOODGUY, 1, 40},
      {"grunt body", OBJ_GRUNT, 0, "GRUNT_BODY", 5, DAMAGE_GOODGUY, 0, 35},
      {"filtered out", OBJ_GRUNT, 0, nullptr, 5, DAMAGE_BADGUY, 0, 40},
      {"grunt to 0", OBJ_GRUNT, 0, nullptr, 40, DAMAGE_SNIPER, 1, 0},
      {"bif shut", OBJ_BIF, 0.5f, "BIF_BELTBUCKB2", 5, DAMAGE_GOODGUY, 1, 400},
      {"bif shown", OBJ_BIF, 2.0f, "BIF_BELTBUCKB2", 5, DAMAGE_GOODGUY, 0, 395},
  };
  // The bif model is swapped for one whose only slot is BIF_BELTBUCKB2, so the hit slot exists.
  kmModel bif;
  bif.slots = {kmBox("BIF_BELTBUCKB2", {-1, -1, 0}, {1, 1, 3})};
  putModel("bif", kmWrite(bif));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KLGOB* g = walker(c.type);
    drelWalkerData* w = drelWalkerDataOf(g);
    w->weakSpotCycle = c.cycle;
    drelWalkerDefaultOnDamage(g, nullptr, c.amount, c.kind, c.slot);
    EXPECT_EQ(w->dead, c.dead);
    EXPECT_EQ(g->record->hitPoints, c.hp);
    EXPECT_EQ(w->timeSinceHurt, c.kind == DAMAGE_BADGUY ? 100 : 0);
    if (c.dead) {
      EXPECT_FALSE(g->record->flags & DREL_GOBF_TARGETABLE);
      EXPECT_EQ(g->physics->objectMode, 0u);
      EXPECT_EQ(w->ready, 0);
    }
  }
  // Knock-downs: a grunt stays down, a badmax is never knocked down.
  KLGOB* kurt = make("kurt", 7777);
  kurt->position = {0, 5, 0};
  // Kurt stands 5 units ahead as the source. After the knock-down animation, the grunt's ready
  // flag is still 0 sixty frames later, while the badmax never leaves ready.
  for (int type : {OBJ_GRUNT, OBJ_BADMAX}) {
    KLGOB* g = walker(type);
    step(3);
    drelWalkerDefaultOnDamage(g, kurt, 1, DAMAGE_GOODGUY | DAMAGE_KNOCKDOWN, nullptr);
    EXPECT_EQ(drelWalkerDataOf(g)->ready, type == OBJ_BADMAX ? 1 : 0) << type;
    if (type == OBJ_GRUNT) {
      EXPECT_TRUE(klAnimIsPlaying(g, ANIM_KNOCKDOWN));
      step(60);   // the knock-down ended: still down
      EXPECT_EQ(drelWalkerDataOf(g)->ready, 0);
    }
  }
  // A grunt's death plays out, then it fades and is deleted (row flags 8, 32).
  KLGOB* g = walker(OBJ_GRUNT);
  step(2);
  drelWalkerDie(g);
  // The second call does nothing, so the death animation is not restarted.
  drelWalkerDie(g);   // once only
  EXPECT_TRUE(klAnimIsPlaying(g, ANIM_DIE));
  klGobHandle h = klGobGetHandle(g);
  // After 40 frames the object still exists but is fading below full opacity; 120 frames later its
  // handle no longer resolves.
  step(40);
  ASSERT_NE(klGobFromHandle(h), nullptr);
  EXPECT_EQ(drelWalkerDataOf(g)->fading, 1);
  EXPECT_LT(g->model->transparency, 1.0f);
  step(120);
  EXPECT_EQ(klGobFromHandle(h), nullptr);

  // Ten chunks showing "wchunk", the walker's own model unseen; the
  // factory's chunk of its own keeps "chunk00".
  putModel("chunk00", kmWrite(sgWalkerChunkModel()));
  g = walker(OBJ_GRUNT);
  drelWalkerDieChunk(g);
  EXPECT_EQ(klGobGetChildCount(g), DREL_WALKER_CHUNKS);
  EXPECT_EQ(g->model->transparency, 0);
  EXPECT_EQ(drelGetGobType(klGobGetChild(g, 0)), 900);
  EXPECT_STREQ(klGobGetChild(g, 3)->record->modelName, "wchunk");
  ASSERT_NE(klGobGetChild(g, 3)->model, nullptr);
  EXPECT_STREQ(klGobGetChild(g, 3)->model->model->name, "wchunk");
  EXPECT_STREQ(make("debris", 900)->model->model->name, "chunk00");
  h = klGobGetHandle(g);
  // After 130 frames the parent's handle is gone, which happens only after its chunks have faded.
  step(130);
  EXPECT_EQ(klGobFromHandle(h), nullptr);   // faded children, then deleted
}

TEST_F(Walker, IdleOrderAndModelsWithoutTheAnimations) {
  KLGOB* g = walker(OBJ_GRUNT);
  step(3);
  // READY0 twice, then a random idle, then READY0 again.
  std::vector<int> seen, states;
  int last = -2;
  // Every queued draw, even 1.0, picks READY1, because the grunt has only two variants; the seen
  // animations therefore alternate 0, 1.
  const double draws[] = {0.2, 0.99999, 1.0};
  ztRandQueue(draws, 3);
  drelWalkerData* w = drelWalkerDataOf(g);
  for (int i = 0; i < 400 && seen.size() < 6; i++) {
    step();
    if (states.empty() || states.back() != w->idleState) states.push_back(w->idleState);
    // Each frame is classed by which idle animation plays, -1 for none, and only changes to a
    // playing idle are recorded.
    int now = klAnimIsPlaying(g, ANIM_READY1) ? 1 : klAnimIsPlaying(g, ANIM_READY2) ? 2
              : klAnimIsPlaying(g, ANIM_READY0) ? 0 : -1;
    if (now != last && now >= 0) seen.push_back(now);
    last = now;
  }
  // The grunt has two variants: k stays 0 (READY1) even for rand 1.0.
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 1, 0, 1}));
  // The default idle loops twice (idle state 1, 2, 3), then one random idle (-1).
  auto from = std::find(states.begin(), states.end(), 1);
  ASSERT_GE(states.end() - from, 6);
  EXPECT_EQ(std::vector<int>(from, from + 6), (std::vector<int>{1, 2, 3, -1, 0, 1}));

  // A walker without animations never waits: it dies at once into its
  // end (the bif fades), and stays ready after a landing or a play.
  KLGOB* b = walker(OBJ_BADMAX);
  EXPECT_EQ(drelWalkerPlayAnim(b, ANIM_MELEE), 0);
  EXPECT_EQ(drelWalkerDataOf(b)->ready, 1);
  step(3);
  drelWalkerDataOf(b)->moveTarget = {0, 10, 0};
  drelWalkerJumpTo(b, 3);   // no lift-off: off at once
  EXPECT_EQ(drelWalkerDataOf(b)->launchPending, 1);
  step(1);
  EXPECT_EQ(drelWalkerDataOf(b)->ready, 1);
  kmModel bare;
  bare.slots = {kmBox("BODY", {-1, -1, 0}, {1, 1, 3})};
  putModel("bif", kmWrite(bare));
  KLGOB* bf = walker(OBJ_BIF);
  drelWalkerDie(bf);
  EXPECT_EQ(drelWalkerDataOf(bf)->fading, 1);   // bif: row flag 8
}

// The doganboy model gets a root point plus ACTION07 and GETUP. A tumble switches it to physics:
// not ready, tumbleTime 2, stepUp off. One frame later the cylinder shrinks to 4. After 62 frames
// (2.07 s) it is ready again with stepUp on and a cylinder of 5.
TEST_F(Walker, ADoganboyTumblesAndIsUpAfterTwoSeconds) {
  kmModel dogan = sgGruntModel();
  dogan.slots.push_back(kmPoint("doggnBoy_root", {0, 0, 1}));
  dogan.anims.push_back(kmAnimOf(ANIM_ACTION07, 1, 0));
  dogan.anims.push_back(kmAnimOf(ANIM_GETUP, 2, 1));
  putModel("doganboy", kmWrite(dogan));
  KLGOB* g = walker(OBJ_DOGANBOY);
  drelWalkerData* w = drelWalkerDataOf(g);
  step(3);
  drelWalkerTumble(g);
  EXPECT_EQ(drelWalkerIsPhysics(g), 1);
  EXPECT_EQ(w->ready, 0);
  EXPECT_EQ(w->tumbleTime, 2.0f);
  EXPECT_TRUE(klAnimIsPlaying(g, ANIM_ACTION07));
  EXPECT_EQ(g->physics->stepUp, 0u);
  step(1);
  EXPECT_EQ(w->smallCylinder, 1);
  EXPECT_EQ(g->physics->cylHeight, 4);
  step(61);
  EXPECT_EQ(drelWalkerIsPhysics(g), 0);
  EXPECT_EQ(w->ready, 1);
  EXPECT_EQ(g->physics->stepUp, 1u);
  EXPECT_EQ(w->smallCylinder, 0);
  EXPECT_FLOAT_EQ(g->physics->cylHeight, 5);
  KLGOB* grunt = walker(OBJ_GRUNT);
  // A grunt ignores the tumble and never switches to physics.
  drelWalkerTumble(grunt);   // only Doganboys react
  EXPECT_EQ(drelWalkerIsPhysics(grunt), 0);
}

// The saved block must be exactly DREL_WALKER_SAVE_SIZE bytes. Word 0 is the gob type, word 3 is
// moveMode, and loading the bytes back must reproduce the struct byte for byte.
TEST_F(Walker, TheBlockIs188BytesAndLoadsEqual) {
  KLGOB* g = walker(OBJ_DOGANBOY);
  drelWalkerData* w = drelWalkerDataOf(g);
  w->moveMode = 2;
  w->desiredHeading = 1.25f;
  w->penCentre = {1, 2, 3};
  w->moveTarget = {4, 5, 6};
  w->weakSpotCycle = 2.5f;
  w->rePlanTime = 0.75f;
  w->lastPosition = {7, 8, 9};
  w->lastProbeTime = 99.5f;
  const drelGobClass* ops = drelGobClassAt(GOBCLASS_WALKER);
  std::vector<uint8_t> bytes = memoryWrite([&](klSaveStream* s) { ops->saveState(g, s); });
  ASSERT_EQ(bytes.size(), (size_t)DREL_WALKER_SAVE_SIZE);
  // Each word is read as four little-endian bytes, so 02 00 00 00 reads as 2.
  auto word = [&](int i) { return (uint32_t)bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | (uint32_t)bytes[4 * i + 3] << 24; };
  EXPECT_EQ(word(0), (uint32_t)OBJ_DOGANBOY);
  EXPECT_EQ(word(3), 2u);
  drelWalkerData before = *w;
  klSaveStream* in = klSaveOpenMemory(bytes.data(), bytes.size());
  ops->loadState(g, in);
  klSaveClose(in);
  drelWalkerData* back = drelWalkerDataOf(g);
  ASSERT_NE(back, nullptr);
  // memcmp compares the whole struct, pointers included, so the load must restore typeRow and the
  // sound pointer to the same addresses.
  EXPECT_EQ(memcmp(&before, back, sizeof before), 0);
  // An unknown type takes the zero row; a bad sound index none.
  bytes[0] = 0x99;
  bytes[184] = 7;
  in = klSaveOpenMemory(bytes.data(), bytes.size());
  ops->loadState(g, in);
  klSaveClose(in);
  EXPECT_EQ(drelWalkerDataOf(g)->typeRow->type, 0u);
  EXPECT_EQ(drelWalkerDataOf(g)->bounceSound, nullptr);
}

}  // namespace

namespace {

// Civilian types 2 to 5 each have exactly one chat child after three frames, attached at
// CCHATDUMMY with its own cchat0N model; CIV1 has none.
TEST_F(Walker, CiviliansTwoToFiveGetTheirChatModelOnce) {
  kmModel civ = sgGruntModel();
  civ.slots.push_back(kmPoint("CCHATDUMMY", {0, 0.5f, 2}));
  putModel("coneciv", kmWrite(civ));
  for (int i = 2; i <= 5; i++) putModel("cchat0" + std::to_string(i), kmWrite(sgWalkerChunkModel()));
  for (int type = OBJ_CONEHEADCIV1; type <= OBJ_CONEHEADCIV5; type++) {
    SCOPED_TRACE(type);
    KLGOB* g = walker(type);
    step(3);
    const int want = type == OBJ_CONEHEADCIV1 ? 0 : 1;
    ASSERT_EQ(klGobGetChildCount(g), want);
    if (!want) continue;
    KLGOB* chat = klGobGetChild(g, 0);
    EXPECT_EQ(chat->parentSlot, klGobGMGetSltIndexByName(g, "CCHATDUMMY"));
    ASSERT_NE(chat->model, nullptr);
    EXPECT_STREQ(chat->model->model->name, ("cchat0" + std::to_string(type - 249)).c_str());
    EXPECT_EQ(drelWalkerDataOf(g)->side, 665.0f);
  }
}

TEST_F(Walker, NoWaitForAnAnimationTheModelLacks) {
  // A badmax (row flags 2 jumper, 16, 32 deleted when dead) of no animations.
  KLGOB* g = walker(OBJ_BADMAX, {0, 0, 3});
  drelWalkerData* w = drelWalkerDataOf(g);
  step(30);   // fell and landed: no landing animation to wait for
  ASSERT_EQ(g->physics->wallSlide, 1u);
  EXPECT_EQ(w->ready, 1);
  w->timeSinceHurt = 0;   // a flinch without DAMAGE0 (its row has none anyway)
  step(1);
  EXPECT_EQ(w->ready, 1);
  klGobHandle h = klGobGetHandle(g);
  drelWalkerDie(g);   // no death animation: deleted at once
  step(1);
  EXPECT_EQ(klGobFromHandle(h), nullptr);

  // A grunt's exploded head: the head shot, then the fade (row flag 8).
  g = walker(OBJ_GRUNT);
  w = drelWalkerDataOf(g);
  // The dome shot kills the grunt; head-exploding an already dead grunt leaves headExploded at 0.
  drelWalkerDefaultOnDamage(g, nullptr, 1, DAMAGE_GOODGUY, "GRUNT_DOMEEMIT");
  EXPECT_EQ(w->dead, 1);
  drelWalkerHeadExplode(g);   // a Doganboy's and a Poopsy's way; a grunt just dies
  EXPECT_EQ(w->headExploded, 0);
  g = walker(OBJ_GRUNT);
  w = drelWalkerDataOf(g);
  // On a live grunt the head explosion sets headExploded, zeroes hit points and plays HEADSHOT;
  // after 20 frames the grunt is fading.
  drelWalkerHeadExplode(g);
  EXPECT_EQ(w->headExploded, 1);
  EXPECT_EQ(g->record->hitPoints, 0);
  EXPECT_TRUE(klAnimIsPlaying(g, ANIM_HEADSHOT));
  step(20);
  EXPECT_EQ(w->fading, 1);
}

TEST_F(Walker, ABlowerWithTheTumbleBitTumblesADoganboyOnly) {
  putModel("doganboy", kmWrite(sgGruntModel()));
  KLGOB* dogan = walker(OBJ_DOGANBOY, {0, 2, 0.05f});
  KLGOB* grunt = walker(OBJ_GRUNT, {0, -2, 0.05f});
  // The fan sits at the origin between the two walkers, and one force-field call is made for each
  // of them. Only the doganboy switches to physics, with tumbleTime 2.
  KLGOB* fan = make("fan", OBJ_BLOWERSPHERE, nullptr, 10, 20, 3);   // all objects, tumble
  fan->position = {0, 0, 0};
  fvector force;
  drelBlowerForceField(fan, dogan, &force);
  drelBlowerForceField(fan, grunt, &force);
  EXPECT_EQ(drelWalkerIsPhysics(dogan), 1);
  EXPECT_EQ(drelWalkerDataOf(dogan)->tumbleTime, 2.0f);
  EXPECT_EQ(drelWalkerIsPhysics(grunt), 0);
}

}  // namespace
