// Walker attacks: the decision table of every attack profile, fixed-step
// fights against a target through the game's frame and the walkers' script
// methods, the attack keys fired from model animations, the species
// routines, a seeded soak, and the script functions with nil and stale
// objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "drel/drelfactory.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/dreloptions.h"
#include "drel/kinds/drelwalkattack.h"
#include "drel/kinds/drelwalker.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klcommand.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "tools/kindmodel.h"
#include "tools/modwrite.h"
#include "zent/zttime.h"
#include "walkfix.h"

namespace {

// Pi in float, used for the angle checks and to read the "pi/N" cells of the table.
constexpr float kPi = 3.14159265f;

// One body for every species: the slots the routines look for and an
// animation of each id they play, the attack keys half way through.
kmModel fighterModel() {
  // The slots carry the names the species routines search for: the body, the grunt's dome, the
  // Doganboy's muzzle and target points, and the Zizzy beam.
  kmModel m;
  m.slots = {kmBox("BODY", {-1, -1, 0}, {1, 1, 3}), kmBox("GRUNT_DOMEEMIT", {-0.5f, -0.5f, 3}, {0.5f, 0.5f, 4}),
             kmPoint("DBOY1SHOTBOOM", {0, 1.5f, 2}), kmPoint("DOGGNBOY_TARGET", {0.8f, 0.5f, 2}),
             kmPoint("ZIZZY_BEAM", {0, 0, 2})};
  for (int32_t id : {ANIM_WALK, ANIM_RUN, ANIM_WALKBACK, ANIM_STRAFELEFT, ANIM_STRAFERIGHT, ANIM_TURN, ANIM_READY0,
                     ANIM_READY1, ANIM_READY2, ANIM_UP, ANIM_DOWN})
    m.anims.push_back(kmAnimOf(id, 1, 0));
  for (int32_t id : {ANIM_LIFTOFF, ANIM_LAND, ANIM_DAMAGE0, ANIM_KNOCKDOWN, ANIM_GETUP, ANIM_ALERT, ANIM_SCARED,
                     ANIM_TAUNT0, ANIM_VICTORY, ANIM_HEADSHOT, ANIM_DIE, ANIM_BURNING, ANIM_ACTION02})
    m.anims.push_back(kmAnimOf(id, 2, 1));
  // The melee, shoot and throw animations carry key events halfway through. The shoot animation
  // has two keys, at 0.5 and 0.6, so one shot can fire both.
  m.anims.push_back(kmAnimOf(ANIM_MELEE, 2, 1, {{0.5f, 2}}));
  m.anims.push_back(kmAnimOf(ANIM_SHOOT, 2, 1, {{0.5f, CUSTKEY_SHOOT}, {0.6f, CUSTKEY_USER1}}));
  m.anims.push_back(kmAnimOf(ANIM_THROW, 2, 1, {{0.5f, CUSTKEY_THROW}}));
  return m;
}

// Each of these model names gets the same fighter model in SetUp, so that every species finds its
// slots and animations.
const char* const kModels[] = {"grunt", "doganboy", "bif",   "hans",    "hoser",  "ultradogan", "conehead",
                               "zizzy", "samsmite", "samfire", "samrock", "coneciv", "birdbrain1", "poopsy"};

// A walker of each profile, by profile.
const int kProfileTypes[DREL_ATTACK_PROFILES] = {OBJ_DOGANBOY, OBJ_HOSER,  OBJ_BIF,         OBJ_GRUNT, OBJ_ULTRADOGANBOY,
                                                 OBJ_HANS,     OBJ_CONEHEAD, OBJ_INVISOGRUNT, OBJ_ZIZZY};

// The script methods every walker gets: the routine named by the global
// Routine (none: the class update alone), then the walker update.
const char* const kEvents = R"(
Routine = nil
Hits = 0
function WalkerUpdate(me)
  if Routine then Routine(me) end
  drelWalkerAnimUpdate(me)
end
function SetDefaultWalkerEvents(me, number)
  setEvent(me, "OnUpdate", WalkerUpdate)
end
function TargetHurt(me, attacker, amount, kind, slot)
  Hits = Hits + amount
end
)";

// Fixture on WalkRig. It adds a model-less world, a target that records the damage it takes
// through Lua, and helpers to stand walkers up and to feed random draws.
class Attack : public WalkRig {
 protected:
  KLGOB* target = nullptr;
  KLGOB* floorGob = nullptr;

  // The control system is set up before any walker is made, and the Lua events are loaded before
  // the target is hooked to TargetHurt.
  void SetUp() override {
    drelLuaUseGamePackage();
    GameRig::SetUp();
    klInitControl(150, 10);
    for (const char* name : kModels) putModel(name, kmWrite(fighterModel()));
    // The small cube gives the target a body that shots and the melee cone can meet.
    putModel("dboy1shot", kmWrite({{kmBox("shot", {-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f})}, {}}));
    floorGob = startWorld();
    run(kEvents);
    // A body for the cone and the blasts to find, with physics so that it
    // blocks no sight line, as the player's.
    target = make("target", 7777);
    drelFactoryGiveModel(target, "dboy1shot");
    klGobGMGetModel(target);
    target->physics = klGobPhysicsCreate();
    target->physics->gravityScale = 0;
    target->record->bullseyeHeight = 3;
    // Every filter bit is set, so any kind of damage reaches the target and is added to Hits.
    target->record->damageFilter = 0xffff;
    // The target becomes the Lua global T inside one block, so that the next line can hook its
    // OnDamage event by name.
    lua_beginblock();
    drelPushGob(target);
    lua_setglobal("T");
    lua_endblock();
    run("setEvent(T, 'OnDamage', TargetHurt)");
    drelSetAITargetGob(target);
  }
  // The control system is freed before the rig is torn down, and the game package is cleared last.
  void TearDown() override {
    klFreeControl();
    GameRig::TearDown();
    drelLuaSetGamePackage(nullptr);
  }

  // Stands on the floor, ready, its landing played out.
  KLGOB* standing(int type, fvector at = {0, 0, 0.05f}) {
    KLGOB* g = walker(type, at);
    run("Routine = nil");
    step(30);
    return g;
  }
  // The name is run as Lua, so "nil" clears the routine and any global function name installs it.
  void routine(const char* name) { run(std::string("Routine = ") + name); }
  // The draws are queued in order for the next calls to ztRand.
  static void queue(std::initializer_list<double> draws) { ztRandQueue(draws.begin(), (int)draws.size()); }
  // Only x and y are used: heights are ignored, as they are for the distance bands.
  static float planar(KLGOB* a, KLGOB* b) {
    return std::hypot(a->position.x - b->position.x, a->position.y - b->position.y);
  }
  // The scene's model list is walked by index until the resolve call returns null, counting the
  // objects of one game type.
  int count(int type) {
    int n = 0;
    for (int i = 0; KLGOB* g = klGobResolveAt(&scene->modelList, i); i++) n += drelGetGobType(g) == type;
    return n;
  }
};

// -- the decision table ---------------------------------------------------------------

TEST_F(Attack, TheProfilesComeFromTheTable) {
  // Its header line begins with "#": every line after it is a row.
  std::ifstream file(std::string(DREL_SOURCE_DIR) + "/drel/tables/attack_profiles.tsv");
  // Each row is split on tabs. Column 1 holds the field's name, used in failure messages, and
  // column 2 + p holds the value for profile p.
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(file, line);
  while (std::getline(file, line)) {
    std::vector<std::string> cells;
    std::stringstream cellsOf(line);
    for (std::string c; std::getline(cellsOf, c, '\t');) cells.push_back(c);
    rows.push_back(cells);
  }
  // There are 13 rows, one for each profile field, in the same order as the cells array below.
  ASSERT_EQ(rows.size(), 13u);
  for (int p = 0; p < DREL_ATTACK_PROFILES; p++) {
    const drelAttackProfile& a = drelAttackProfiles[p];
    // The integer fields volley and leadAim are turned into floats, so that all 13 fields are
    // compared the same way.
    const float cells[] = {(float)a.volley,        a.shotInterval,  a.panicHealth,  a.tauntChance, a.panicChance,
                           a.manoeuvreChance,      a.circleChance,  a.nearDistance, a.keepDistance, a.farDistance,
                           a.approachWobble,       a.leapDistance,  (float)a.leadAim};
    for (int f = 0; f < 13; f++) {
      const std::string& cell = rows[f][2 + p];
      // A cell such as "pi/4" is read as kPi / 4; any other cell is a plain float.
      const float want = cell.rfind("pi/", 0) == 0 ? kPi / std::stof(cell.substr(3)) : std::stof(cell);
      EXPECT_NEAR(cells[f], want, 1e-6f) << rows[f][1] << " of profile " << p;
    }
    // A walker of each listed type must resolve to that very table entry: the pointer is compared,
    // not a copy.
    KLGOB* g = walker(kProfileTypes[p]);
    EXPECT_EQ(drelWalkerAttackProfile(g), &a);
  }
  EXPECT_EQ(drelWalkerAttackProfile(walker(OBJ_SAMSMITE)), nullptr);
}

// One case of the decision step: where the target stands, the walker's health and flags, the draws
// it consumes, and the fields the step must leave behind.
struct Decision {
  const char* rule;
  float d;           // as a share of near (n), keep (k) or far (f) distance: see below
  char at;           // 'n', 'f' or 'x' (d as it stands)
  float health;      // hit points / maximum
  float hurt;        // time since hurt
  bool outside, turret, limp;
  std::vector<double> draws;
  int state;
  float cooldown;    // -1: left as it was
  float shots;       // -1: left as it was
  int strafe;
  int animation;     // of state 9, else 0
};

// Each rule of the decision step for one profile; the numbers that decide
// come from its row.
std::vector<Decision> decisions(int p, int type) {
  const drelAttackProfile& a = drelAttackProfiles[p];
  const drelWalkerType* row = drelWalkerTypeFind(type);
  const bool jumper = (row->flags & DREL_WALKERF_JUMPER) != 0;
  const bool invis = type == OBJ_INVISOGRUNT;
  const bool grunt = type == OBJ_GRUNT || invis;
  const float volley = (float)a.volley;
  const int taunt = grunt ? 112 + 2 : ANIM_TAUNT0;   // a grunt's rand 0.6 gives 114
  // These five rules hold for every profile. Draw 0 always passes a chance check and 0.999 fails
  // every chance below 0.999.
  std::vector<Decision> out = {
      {"outside its pen", 0.5f, 'n', 1, 100, true, false, false, {}, 1, 3, -1, 0, 0},
      {"far: manoeuvre", 1, 'f', 1, 100, false, false, false, {0}, 5, 3, -1, 0, 0},
      {"far: stays", 1, 'f', 1, 100, false, false, false, {1.0}, 3, -1, -1, 0, 0},
      {"band: attack", 1, 'n', 1, 100, false, false, false, {0.999}, 4, -1, volley, 0, 0},
      {"below near: attack", 0.5f, 'n', 1, 100, false, false, false, {0.999}, 4, -1, volley, 0, 0},
  };
  // The invisible grunt gets none of the taunt, approach, circle, flee or back-off rows.
  if (!invis) {
    out.push_back({"band: taunt", 1, 'n', 1, 100, false, false, false, {0, 0, 0.6}, 9, -1, -1, 0, grunt ? taunt : 0});
    if (!grunt) out.back().animation = ANIM_TAUNT0;
    // Approach needs the second draw, 0.999, to miss the taunt, which only happens when
    // tauntChance is below 0.999.
    if (a.tauntChance < 0.999f)
      out.push_back({"band: approach", 1, 'n', 1, 100, false, false, false, {0, 0.999, 0.999}, 5, 3, -1, 0, 0});
    if (a.circleChance > 0) {
      // Circling is chosen by the third draw, 0. The fourth draw picks the side: 0.5 gives strafe
      // 1 and 0.51 gives strafe -1. Both set a cooldown of 1 and 2 shots.
      out.push_back({"band: circle right", 1, 'n', 1, 100, false, false, false, {0, 0.999, 0, 0.5}, 0, 1, 2, 1, 0});
      out.push_back({"band: circle left", 1, 'n', 1, 100, false, false, false, {0, 0.999, 0, 0.51}, 0, 1, 2, -1, 0});
    }
    out.push_back({"below near: flee", 0.5f, 'n', 1, 100, false, false, false, {0, 0, 0.5}, 11, 3.5f, -1, 0, 0});
    // Backing off needs draw 0.999 to miss the panic, so this row only exists when panicChance is
    // below 0.999.
    if (a.panicChance < 0.999f)
      out.push_back({"below near: back off", 0.5f, 'n', 1, 100, false, false, false, {0, 0.999}, 2, 3, -1, 0, 0});
  }
  if (a.tauntChance == 0) {   // no taunt ever: the taunt row becomes the approach
    for (auto& d : out)
      if (std::string(d.rule) == "band: taunt") d = {"band: no taunt", 1, 'n', 1, 100, false, false, false,
                                                     {0, 0, 0.999}, 5, 3, -1, 0, 0};
  }
  // The leap is tested at an absolute distance, one unit inside leapDistance, with a draw of 0.1.
  if (jumper && a.leapDistance > 0)
    out.push_back({"leap", a.leapDistance - 1, 'x', 1, 100, false, false, false, {0.1}, 7, -1, -1, 0, 0});
  // Each panic row puts health at half the panic threshold. A hurt 0.1 s ago panics, while one 0.5
  // s ago attacks instead. The Conehead's second draw chooses between fleeing and cowering.
  if (a.panicChance > 0 && a.panicHealth > 0) {
    if (type == OBJ_CONEHEAD) {
      out.push_back({"panic: flees", 1, 'n', a.panicHealth / 2, 0.1f, false, false, false, {0, 0, 0.5}, 11, 3.5f, -1, 0, 0});
      out.push_back({"panic: scared", 1, 'n', a.panicHealth / 2, 0.1f, false, false, false, {0, 0.7}, 9, -1, -1, 0, ANIM_SCARED});
    } else {
      out.push_back({"panic: scared", 1, 'n', a.panicHealth / 2, 0.1f, false, false, false, {0}, 9, -1, -1, 0, ANIM_SCARED});
    }
    out.push_back({"panic long after the hurt", 1, 'n', a.panicHealth / 2, 0.5f, false, false, false, {0.999}, 4, -1, volley, 0, 0});
    out.push_back({"turret panics", 1, 'n', a.panicHealth / 2, 0.1f, false, true, false, {0}, 9, -1, -1, 0, ANIM_SCARED});
  }
  // A turret walker attacks even when it stands outside its pen.
  out.push_back({"turret attacks", 1, 'n', 1, 100, true, true, false, {0.999}, 4, -1, volley, 0, 0});
  if (a.tauntChance > 0)
    out.push_back({"turret taunts", 1, 'n', 1, 100, false, true, false, {0, 0.6}, 9, -1, -1, 0, grunt ? 114 : ANIM_TAUNT0});
  // Limping is set up as 10 of 200 hit points, a health of 0.05. Draws of 0 and 0 flee with
  // cooldown 2; 0.999 attacks.
  if (row->limpThreshold > 0) {
    out.push_back({"limping: flee", 1, 'n', 0.05f, 100, false, false, true, {0, 0}, 11, 2, -1, 0, 0});
    out.push_back({"limping: attack", 1, 'n', 0.05f, 100, false, false, true, {0.999}, 4, -1, volley, 0, 0});
  }
  return out;
}

TEST_F(Attack, TheDecisionOfEveryProfile) {
  for (int p = 0; p < DREL_ATTACK_PROFILES; p++) {
    const int type = kProfileTypes[p];
    const drelAttackProfile& a = drelAttackProfiles[p];
    for (const Decision& c : decisions(p, type)) {
      SCOPED_TRACE(std::string(c.rule) + " of profile " + std::to_string(p));
      // Each rule gets a new walker, so no state is left over from the rule before.
      KLGOB* g = walker(type, {0, 0, 0.05f}, 0.5f);   // p1: a jumper's leap chance
      drelWalkerData* w = drelWalkerDataOf(g);
      // For example, a row with d 0.5 and 'n' puts the target at half the profile's nearDistance,
      // straight ahead on +y.
      const float d = c.at == 'n' ? c.d * a.nearDistance : c.at == 'f' ? c.d * a.farDistance : c.d;
      target->position = {0, d, 0.05f};
      // For a limping row the maximum becomes 200 after hitPoints is set to 10. For the others,
      // hitPoints is the health times 100.
      g->record->maximumHitPoints = 100;
      g->record->hitPoints = (int16_t)(c.limp ? 10 : c.health * 100);
      if (c.limp) g->record->maximumHitPoints = 200;
      w->timeSinceHurt = c.hurt;
      w->turret = c.turret;
      // The pen is enabled with radius 1000. An "outside" row moves its centre 2000 away, which
      // leaves the walker outside it.
      w->penEnabled = 1;
      w->penRadius = 1000;
      if (c.outside) w->penCentre = {0, 2000, 0};
      // These values are markers. Whatever the decision does not write keeps 7, 9, 2 or -1, and
      // the expectations below rely on that.
      w->shotCooldown = 7;
      w->speciesValue = 9;
      w->moveMode = 2;
      w->strafe = -1;
      queue({});
      std::vector<double> draws = c.draws;
      // A jumper that reaches the leap rule draws for it first.
      const bool leapRule = !c.outside && !c.turret && !c.limp;
      if ((drelWalkerTypeFind(type)->flags & DREL_WALKERF_JUMPER) && leapRule && std::string(c.rule) != "leap")
        draws.insert(draws.begin(), 0.99);
      draws.push_back(0.123);   // a marker: the decision draws no more than its rules
      ztRandQueue(draws.data(), (int)draws.size());
      drelDoganboyDecide(g, target);
      // If the decision consumed more or fewer draws than its rule lists, the next draw would not
      // be the marker.
      EXPECT_EQ(ztRand(ZT_HERE), 0.123);
      EXPECT_EQ(w->speciesState, c.state);
      EXPECT_NEAR(w->shotCooldown, c.cooldown < 0 ? 7 : c.cooldown, 1e-5f);
      EXPECT_EQ(w->speciesValue, c.shots < 0 ? 9 : c.shots);
      EXPECT_EQ(w->strafe, c.strafe);
      // Every decision resets moveMode from the marker 2 to 0.
      EXPECT_EQ(w->moveMode, 0);
      if (c.state == 9) {
        EXPECT_EQ((int)w->speciesValues[0], c.animation);
      }
      // The walker is deleted and a frame is run, so it has left the scene before the next rule
      // makes another.
      klGobDelete(g);
      frame();
    }
  }
}

// -- fights through the frame ---------------------------------------------------------

TEST_F(Attack, BackingOffEndsAtKeepDistanceAndApproachingInsideIt) {
  // Profile 3 is the grunt's, the type used in this test.
  const drelAttackProfile& a = drelAttackProfiles[3];
  KLGOB* g = standing(OBJ_GRUNT);
  drelWalkerData* w = drelWalkerDataOf(g);
  w->alerted = 1;
  target->position = {0, 6, 0.05f};
  w->speciesState = DREL_WS_BACKOFF;
  w->shotCooldown = 3;
  routine("drelDoganboyAttack");
  int frames = 0;
  // Backing off from 6 away must end within 90 steps, at a planar distance between keepDistance
  // and one unit past it.
  for (; frames < 90 && w->speciesState == DREL_WS_BACKOFF; frames++) step();
  EXPECT_LT(frames, 90);
  EXPECT_GE(planar(g, target), a.keepDistance);
  EXPECT_LT(planar(g, target), a.keepDistance + 1);

  // The second half restarts from 45 away in approach. rePlanTime 0 makes the walker plan at once,
  // using the two queued draws.
  target->position = {0, 45, 0.05f};
  g->position = {0, 0, 0.05f};
  w->speciesState = DREL_WS_APPROACH;
  w->shotCooldown = 3;
  w->rePlanTime = 0;
  queue({0.5, 0.5});   // no wobble, the next plan after 2.5 s
  for (frames = 0; frames < 90 && w->speciesState == DREL_WS_APPROACH; frames++) step();
  EXPECT_LT(frames, 90);
  EXPECT_LT(planar(g, target), a.keepDistance);
  EXPECT_GT(planar(g, target), a.keepDistance - 2);
}

TEST_F(Attack, CirclingStrafesASecondAShotWhileTheSideIsClear) {
  KLGOB* g = standing(OBJ_GRUNT);
  drelWalkerData* w = drelWalkerDataOf(g);
  w->alerted = 1;
  target->position = {0, 10, 0.05f};
  w->speciesState = DREL_WS_CIRCLE;
  w->speciesValue = 2;
  w->shotCooldown = 1;
  w->strafe = 1;
  routine("drelDoganboyAttack");
  std::vector<int> shotsAt;
  // A shot is seen as a step on which speciesValue, the shots left, changes.
  float last = w->speciesValue;
  for (int f = 0; f < 120 && w->speciesState == DREL_WS_CIRCLE; f++) {
    step();
    if (w->speciesValue != last) shotsAt.push_back(f);
    last = w->speciesValue;
  }
  ASSERT_EQ(shotsAt.size(), 2u);
  // The two shots must be about one second apart, within two frames.
  EXPECT_NEAR((shotsAt[1] - shotsAt[0]) * kDt, 1.0f, 2 * kDt);
  EXPECT_EQ(w->speciesState, DREL_WS_DECIDE);   // no shots left
  // The target lies along +y, so more than 5 units of x movement can only come from strafing.
  EXPECT_GT(std::fabs(g->position.x), 5.0f);   // it went sideways
}

TEST_F(Attack, ALeapLandsBeyondTheTargetAndTheJumpHoldsForATargetAboveTheApex) {
  KLGOB* g = standing(OBJ_DOGANBOY);
  drelWalkerData* w = drelWalkerDataOf(g);
  w->alerted = 1;
  target->position = {0, 15, 0.05f};
  w->speciesState = DREL_WS_LEAP;
  // With draw 0.5, one call sets the landing point at y = 15 + 1.5 * 0.5 * 30 = 37.5, which is
  // 22.5 past the target.
  queue({0.5});
  drelDoganboyAttack(g);
  EXPECT_EQ(w->speciesState, DREL_WS_DECIDE);
  EXPECT_NEAR(w->moveTarget.y, 15 + 1.5f * 0.5f * 30, 1e-3f);
  routine("nil");
  // Stepping stops once the walker is ready and sliding on the floor, and only after the first 5
  // frames, while it is still taking off.
  for (int f = 0; f < 150 && !(w->ready && g->physics->wallSlide && f > 5); f++) step();
  EXPECT_GT(g->position.y, 15 + 10);
  EXPECT_TRUE(std::isfinite(g->position.x) && std::isfinite(g->position.z));

  // A target far above a capped apex: the jump's own guards hold.
  KLGOB* low = walker(OBJ_DOGANBOY, {50, 0, 0.05f}, 1, 0.5f);
  drelWalkerData* l = drelWalkerDataOf(low);
  target->position = {50, 10, 40};
  l->speciesState = DREL_WS_LEAP;
  step(30);
  queue({0});
  run("Routine = nil");
  // The jump speeds must still come out finite, and upward.
  drelDoganboyAttack(low);
  EXPECT_TRUE(std::isfinite(l->jumpVerticalSpeed) && std::isfinite(l->jumpHorizontalSpeed));
  EXPECT_GT(l->jumpVerticalSpeed, 0);
}

TEST_F(Attack, AGruntFeignsDeathGetsUpAfterSixSecondsAndAHeadHitKillsIt) {
  KLGOB* g = standing(OBJ_GRUNT);
  drelWalkerData* w = drelWalkerDataOf(g);
  // Far behind the grunt, the target is out of sight, so the grunt stays unalerted while the
  // damage handler is tested alone.
  target->position = {0, -500, 0.05f};   // out of sight: the grunt stays unalerted
  routine("drelDoganboyAttack");
  const int full = g->record->maximumHitPoints;
  drelGruntOnDamage(g, target, 10, DAMAGE_GOODGUY, nullptr);
  EXPECT_EQ(g->record->hitPoints, full - 10);
  EXPECT_EQ(w->ready, 0);   // the flinch
  step(30);
  // A lethal hit on the body does not kill: the grunt feigns death. It drops its damage filter,
  // its targetable flag and its physics object mode.
  drelGruntOnDamage(g, target, 1000, DAMAGE_GOODGUY, "BODY");
  EXPECT_EQ(w->speciesState, DREL_WS_FEIGN);
  EXPECT_EQ(g->record->damageFilter, 0);
  EXPECT_EQ(g->record->flags & DREL_GOBF_TARGETABLE, 0u);
  EXPECT_EQ(g->physics->objectMode, 0u);
  drelGruntOnDamage(g, target, 5, DAMAGE_GOODGUY, nullptr);   // filtered while down
  // Just under 6 s into the feint, the grunt is still down with 0 hit points. Six more steps pass
  // the 6 s mark.
  step((int)(5.9f / kDt));
  EXPECT_EQ(w->speciesState, DREL_WS_FEIGN);
  EXPECT_EQ(g->record->hitPoints, 0);
  step(6);
  // Getting up restores full hit points, the two-kind damage filter and the targetable flag.
  EXPECT_EQ(g->record->hitPoints, full);
  EXPECT_EQ(g->record->damageFilter, DAMAGE_GOODGUY | DAMAGE_SNIPER);
  EXPECT_NE(g->record->flags & DREL_GOBF_TARGETABLE, 0u);
  EXPECT_TRUE(klAnimIsPlaying(g, ANIM_GETUP));
  step(20);
  EXPECT_EQ(w->ready, 1);
  EXPECT_EQ(w->dead, 0);

  // Down again, then the dome: dead for good.
  drelGruntOnDamage(g, target, 1000, DAMAGE_GOODGUY, nullptr);
  // While the grunt is down, a hit on the dome slot kills it for good, however small the hit.
  drelGruntOnDamage(g, target, 1, DAMAGE_GOODGUY, "GRUNT_DOMEEMIT");
  EXPECT_EQ(w->dead, 1);
  EXPECT_EQ(w->headExploded, 1);
  EXPECT_EQ(w->speciesState, DREL_WS_DECIDE);
  step(5);
  EXPECT_EQ(w->ready, 0);
}

TEST_F(Attack, AnUnalertedWalkerWaitsForSightThenAlertsItsNeighbour) {
  KLGOB* a = standing(OBJ_GRUNT);
  KLGOB* b = walker(OBJ_GRUNT, {8, 0, 0.05f});
  // b faces along +x, away from the target's later place on +y, so only a broadcast can alert it.
  drelGobSetOrientation(b, -kPi / 2, 0, 0);   // b looks along +x: it can only hear
  drelWalkerDataOf(b)->desiredHeading = -kPi / 2;
  step(30);
  drelWalkerData* wa = drelWalkerDataOf(a);
  drelWalkerData* wb = drelWalkerDataOf(b);
  // With the target 30 behind both walkers, 60 steps pass with neither alerted, and a keeps
  // speciesState -1.
  target->position = {0, -30, 0.05f};   // behind both, far
  routine("drelDoganboyAttack");
  step(60);
  EXPECT_EQ(wa->alerted, 0);
  EXPECT_EQ(wb->alerted, 0);
  EXPECT_EQ(wa->speciesState, -1);
  target->position = {0, 30, 0.05f};   // in front
  step(40);
  EXPECT_EQ(wa->alerted, 1);
  EXPECT_EQ(wb->alerted, 1);   // heard the broadcast
  EXPECT_NE(wa->speciesState, -1);
}

TEST_F(Attack, ABifWithoutAClearShotSidestepsByAQuarterTurn) {
  KLGOB* g = standing(OBJ_BIF);
  drelWalkerData* w = drelWalkerDataOf(g);
  w->alerted = 1;
  // 40 up over a planar 20 is too steep a shot.
  target->position = {0, 20, 40};   // too steep to shoot at
  w->speciesState = DREL_WS_ATTACK;
  w->speciesValue = 3;
  w->shotCooldown = 0;
  // The Bif keeps attacking with one shot left and turns a quarter of pi off the target's heading,
  // on its side.
  drelDoganboyAttack(g);
  EXPECT_EQ(w->speciesState, DREL_WS_ATTACK);
  EXPECT_EQ(w->speciesValue, 1);
  // std::remainder wraps the heading difference into [-pi, pi], so a turn across the wrap still
  // compares.
  EXPECT_NEAR(std::remainder(w->desiredHeading - HeadingTo(&g->position, &target->position), 2 * kPi),
              w->side * kPi / 4, 1e-5f);
  // A grunt in its place gives up.
  KLGOB* grunt = standing(OBJ_GRUNT, {30, 0, 0.05f});
  target->position = {30, 20, 40};
  drelWalkerDataOf(grunt)->alerted = 1;
  drelWalkerDataOf(grunt)->speciesState = DREL_WS_ATTACK;
  // A grunt in the same spot leaves the attack and goes back to deciding.
  drelDoganboyAttack(grunt);
  EXPECT_EQ(drelWalkerDataOf(grunt)->speciesState, DREL_WS_DECIDE);
}

TEST_F(Attack, ADoganboyThrowsAtThirtyAndShootsAtTwenty) {
  for (float d : {30.0f, 20.0f}) {
    SCOPED_TRACE(d);
    KLGOB* g = standing(OBJ_DOGANBOY);
    drelWalkerData* w = drelWalkerDataOf(g);
    w->alerted = 1;
    target->position = {0, d, 0.05f};
    w->speciesState = DREL_WS_ATTACK;
    w->speciesValue = 1;
    w->shotCooldown = 0;
    // The draw of 0.1 is the same at both distances, so the choice between throwing and shooting
    // comes from the distance.
    queue({0.1});
    drelDoganboyAttack(g);
    const klGobHandle h = w->heldObject;
    KLGOB* held = h == KLGOB_NONE ? nullptr : klGobFromHandle(h);
    if (d == 30) {
      ASSERT_NE(held, nullptr);
      EXPECT_EQ(drelGetGobType(held), OBJ_DOGANBOYGRENADE);
      // While held, the grenade is parented to the thrower.
      EXPECT_EQ(held->parent, klGobGetHandle(g));
      EXPECT_TRUE(klAnimIsPlaying(g, ANIM_THROW));
      // Nine steps reach the throw animation's key, which lets the grenade go and clears its
      // parent.
      step(9);   // key 1: let go
      EXPECT_EQ(w->heldObject, KLGOB_NONE);
      if (KLGOB* flying = klGobFromHandle(h)) {
        EXPECT_EQ(flying->parent, KLGOB_NONE);
      }
    } else {
      EXPECT_EQ(held, nullptr);
      EXPECT_TRUE(klAnimIsPlaying(g, ANIM_SHOOT));
      EXPECT_EQ(w->speciesState, DREL_WS_DECIDE);
    }
    klGobDelete(g);
    step();
  }
}

// -- keys from the animations -------------------------------------------------------------

TEST_F(Attack, TheMeleeConeTheDoganboysShotAndTheGruntsSightKey) {
  KLGOB* g = standing(OBJ_GRUNT);
  target->position = {0, 4, 0.05f};
  // The target 4 ahead is inside the melee cone, so the melee key deals the type's attackDamage
  // once.
  ASSERT_EQ(drelWalkerPlayAnim(g, ANIM_MELEE), 1);
  step(20);
  EXPECT_EQ(number("Hits"), drelWalkerTypeFind(OBJ_GRUNT)->attackDamage);

  // Key 3 of the shot: one point while the target is in sight.
  run("Hits = 0");
  target->position = {0, 30, 0.05f};
  // The shot key hits for one point while the target is in sight. Behind the grunt it misses, so
  // Hits stays 1.
  ASSERT_EQ(drelWalkerPlayAnim(g, ANIM_SHOOT), 1);
  step(20);
  EXPECT_EQ(number("Hits"), 1);
  target->position = {0, -30, 0.05f};   // behind: no sight
  ASSERT_EQ(drelWalkerPlayAnim(g, ANIM_SHOOT), 1);
  step(20);
  EXPECT_EQ(number("Hits"), 1);

  // Key 12 of a Conehead: 1 or 2 points by rand, within 38 only.
  KLGOB* cone = standing(OBJ_CONEHEAD, {-20, 0, 0.05f});
  // At 30, a draw of 0.6 gives 1 point and 0.4 gives 2. At 40, beyond 38, the hit gives nothing.
  for (auto [y, draw, want] : {std::tuple{30.0f, 0.6, 1}, {30.0f, 0.4, 2}, {40.0f, 0.4, 0}}) {
    run("Hits = 0");
    target->position = {-20, y, 0.05f};
    queue({draw});
    // The key is sent straight to the class's custom-key handler, with no animation playing.
    drelGobClassOf(cone->record)->onCustomKey(cone, -1, CUSTKEY_USER1);
    EXPECT_EQ(number("Hits"), want) << y << " " << draw;
  }

  // Key 12 of a Doganboy with a clear shot makes a 403 at its muzzle.
  KLGOB* dogan = standing(OBJ_DOGANBOY, {20, 0, 0.05f});
  drelWalkerDataOf(dogan)->alerted = 1;
  target->position = {20, 30, 0.05f};
  // The highest count over 20 steps is taken, because a shot can leave the scene before the steps
  // end.
  auto shots = [&] {
    int most = 0;
    for (int f = 0; f < 20; f++) {
      step();
      most = std::max(most, count(OBJ_DOGANBOYSHOT));
    }
    return most;
  };
  ASSERT_EQ(drelWalkerPlayAnim(dogan, ANIM_SHOOT), 1);
  EXPECT_GE(shots(), 1);
  // Shots left over from the first check are deleted, so the steep case starts from none.
  for (int i = 0; KLGOB* o = klGobResolveAt(&scene->modelList, i); i++)
    if (drelGetGobType(o) == OBJ_DOGANBOYSHOT) klGobDelete(o);
  step();
  target->position = {20, 30, 60};   // too steep
  ASSERT_EQ(drelWalkerPlayAnim(dogan, ANIM_SHOOT), 1);
  EXPECT_EQ(shots(), 0);
}

TEST_F(Attack, AMissingAnimationLeavesTheWalkerReadyToDecideAgain) {
  kmModel bare;
  bare.slots = {kmBox("BODY", {-1, -1, 0}, {1, 1, 3})};
  // The grunt model is replaced by a bare body before the walker is made, so it has none of the
  // animations.
  putModel("grunt", kmWrite(bare));
  KLGOB* g = walker(OBJ_GRUNT);
  step(30);
  drelWalkerData* w = drelWalkerDataOf(g);
  w->alerted = 1;
  target->position = {0, 3, 0.05f};
  w->speciesState = DREL_WS_ATTACK;
  w->speciesValue = 3;
  // With the target 3 ahead the walker goes for a melee. With no melee animation it stays ready
  // and goes back to deciding.
  drelDoganboyAttack(g);   // the melee it lacks
  EXPECT_EQ(w->ready, 1);
  EXPECT_EQ(w->speciesState, DREL_WS_DECIDE);
  // An action naming the missing alert animation ends the same way.
  w->speciesState = DREL_WS_ACT;
  w->speciesValues[0] = ANIM_ALERT;
  drelDoganboyAttack(g);
  EXPECT_EQ(w->ready, 1);
  EXPECT_EQ(w->speciesState, DREL_WS_DECIDE);
  drelWalkerThrowObject(g, OBJ_DOGANBOYGRENADE);   // no throw animation: nothing taken
  EXPECT_EQ(w->heldObject, KLGOB_NONE);
}

TEST_F(Attack, TheVictoryTauntOnHalfTheLandedShots) {
  KLGOB* g = standing(OBJ_GRUNT);
  const drelGobClass* c = drelGobClassOf(g->record);
  ASSERT_NE(c->onShotLanded, nullptr);
  // A draw of 0.4 leaves the walker ready and 0.6 plays the victory animation, so the taunt lies
  // on one side of a threshold between them.
  queue({0.4});
  c->onShotLanded(g);
  EXPECT_EQ(drelWalkerDataOf(g)->ready, 1);
  queue({0.6});
  c->onShotLanded(g);
  EXPECT_EQ(drelWalkerDataOf(g)->ready, 0);
  EXPECT_TRUE(klAnimIsPlaying(g, ANIM_VICTORY));
}

// -- the species ----------------------------------------------------------------------------

TEST_F(Attack, TheFlamingSamsmiteSurvivesItsBlastTheOthersDieInIt) {
  // Each type seeks the target 12 ahead and must hurt it within 150 steps. The flaming kind takes
  // at most 7 points and lives on; the others take at most 15 and die.
  for (int type : {OBJ_FLAMINGSAMSMITE, OBJ_SAMSMITE, OBJ_OBSIDIANSAMSMITE}) {
    SCOPED_TRACE(type);
    run("Hits = 0");
    KLGOB* g = standing(type, {0, 0, 0.05f});
    drelWalkerData* w = drelWalkerDataOf(g);
    target->position = {0, 12, 0.05f};
    routine("drelSamsmiteAttack");
    step();
    EXPECT_EQ(w->speciesState, DREL_WS_SEEK);
    // queue({}) is called before the steps, so no draw is left queued from earlier.
    queue({});
    for (int f = 0; f < 150 && number("Hits") == 0; f++) step();
    EXPECT_GT(number("Hits"), 0);
    EXPECT_LE(number("Hits"), type == OBJ_FLAMINGSAMSMITE ? 7 : 15);
    EXPECT_EQ(w->dead, type == OBJ_FLAMINGSAMSMITE ? 0 : 1);
    if (type == OBJ_FLAMINGSAMSMITE) {
      EXPECT_EQ(w->speciesState, DREL_WS_SEEK);
    }
    routine("nil");
    klGobDelete(g);
    step();
  }
}

TEST_F(Attack, CiviliansCowerFromKurtButNeverFromTheDoctor) {
  KLGOB* civ = standing(OBJ_CONEHEADCIV1);
  drelWalkerData* w = drelWalkerDataOf(civ);
  target->position = {0, 10, 0.05f};
  w->speciesState = DREL_WS_DECIDE;
  // With the target 10 ahead, draws 0.9 then 0.2 make the civilian cower. The 0.2 selects the
  // burning variant, as value 1, with a cooldown of 2.
  queue({0.9, 0.2});
  drelConeheadCivUpdate(civ);
  EXPECT_EQ(w->speciesState, DREL_WS_COWER);
  EXPECT_EQ(w->speciesValues[0], 1);   // rand 0.2: burning
  EXPECT_EQ(w->shotCooldown, 2);
  // The next update turns the cower into a pending burning animation, and the walker is no longer
  // ready.
  drelConeheadCivUpdate(civ);
  EXPECT_EQ(w->ready, 0);
  EXPECT_EQ(w->pendingActionAnimation, ANIM_BURNING);

  // With the target's type set to OBJ_DOC, neither draw, 0.9 nor 0.3, leads to a cower.
  target->record->type = OBJ_DOC;
  step(90);
  w->speciesState = DREL_WS_DECIDE;
  for (double r : {0.9, 0.3}) {
    queue({r, 0, 0, 0});
    drelConeheadCivUpdate(civ);
    EXPECT_NE(w->speciesState, DREL_WS_COWER) << r;
  }
  // Hearing: idle cowers, strolling flees to a pen point.
  w->speciesState = DREL_WS_IDLE;
  queue({0.9});
  drelConeheadCivOnHear(civ, "", 0, 0, 0);
  EXPECT_EQ(w->speciesState, DREL_WS_COWER);
  EXPECT_EQ(w->speciesValues[0], 0);
  w->speciesState = DREL_WS_STROLL;
  // From a stroll, draws 0.5 and 0.5 set a flee point at half the pen radius, on +y from the pen
  // centre. The flee gets a cooldown of 20.
  queue({0.5, 0.5});   // half the radius, straight ahead (angle 0)
  drelConeheadCivOnHear(civ, "", 0, 0, 0);
  EXPECT_EQ(w->speciesState, DREL_WS_FLEE);
  EXPECT_EQ(w->shotCooldown, 20);
  EXPECT_NEAR(w->moveTarget.y, w->penCentre.y + 0.5f * w->penRadius, 1e-4f);
}

TEST_F(Attack, TheBirdbrainChangesHeight) {
  // The third argument, 40, is the walker's p1, which sets the highest height goal.
  KLGOB* g = walker(OBJ_BIRDBRAIN1, {0, 0, 20}, 40);   // p1: the highest goal
  drelWalkerData* w = drelWalkerDataOf(g);
  w->penCentre = {0, 0, 10};
  w->alerted = 1;
  target->position = {0, 15, 5};
  w->speciesState = DREL_WS_ATTACK;
  w->speciesValue = 0;
  // Draw 0.1 chooses a change of height, and 0.9 chooses the target's height plus 10: 5 + 10 = 15.
  queue({0.1, 0.9});   // change height; to the target's height + 10
  drelBirdbrainAttack(g);
  EXPECT_EQ(w->speciesState, DREL_WS_HEIGHT);
  EXPECT_EQ(w->speciesValues[1], 15);
  routine("drelBirdbrainAttack");
  step();
  // After one step the bird has dropped by its vertical speed times one frame.
  EXPECT_NEAR(g->position.z, 20 - drelWalkerTypeFind(OBJ_BIRDBRAIN1)->verticalSpeed * kDt, 0.05f);
  for (int f = 0; f < 120 && w->speciesState == DREL_WS_HEIGHT; f++) step();
  EXPECT_NEAR(g->position.z, 15, 0.75f);
  EXPECT_EQ(w->speciesState, DREL_WS_ATTACK);
  // Once the height is reached, the vertical input is zeroed.
  EXPECT_EQ(g->physics->inputVelocity.z, 0);
  // With rand < 0.5 the goal is the pen centre's height + rand x p1.
  w->speciesState = DREL_WS_ATTACK;
  w->speciesValue = 0;
  routine("nil");
  // The middle draw, 0.2, is below 0.5, so the goal is the pen centre's z plus the last draw times
  // p1: 10 + 0.25 * 40 = 20.
  queue({0.1, 0.2, 0.25});
  drelBirdbrainAttack(g);
  EXPECT_EQ(w->speciesValues[1], 10 + 0.25f * 40);
}

TEST_F(Attack, TheFishTurnsBurstsAndPullsTheCamera) {
  KLGOB* fish = make("fish", OBJ_SUPERFISH);
  ASSERT_NE(fish->physics, nullptr);
  // The fish has no gravity and a cylinder 1 high, measured from its middle (fromBottom 0). The
  // Doganfish measures from its bottom.
  EXPECT_EQ(fish->physics->gravityScale, 0);
  EXPECT_EQ(fish->physics->cylHeight, 1);
  EXPECT_EQ(fish->physics->fromBottom, 0u);
  EXPECT_EQ(make("dfish", OBJ_DOGANFISH)->physics->fromBottom, 1u);
  KLGOB* cam = make("cam", OBJ_DEFAULTCAMERA);
  ASSERT_NE(cam->camera, nullptr);
  drelScene.cameraObject = klGobGetHandle(cam);

  // Sets a command's value, and marks it fired only while the value is positive.
  auto press = [](int c, float v) {
    klCommand* k = klGetCommand(c);
    k->fired = v > 0;
    k->value = v;
  };
  press(COM_TURNLEFT, 1);
  drelFishOnUpdate(fish);
  // Turning left for one update adds the turn factor times kDt times 4.5 to the yaw.
  EXPECT_NEAR(yaw(fish), drelGetTurnFactor() * kDt * 4.5f, 1e-5f);
  press(COM_TURNLEFT, 0);
  press(COM_JUMP, 1);
  drelFishOnUpdate(fish);
  press(COM_JUMP, 0);
  // Jumping sets the burst (parameter 1) to 8. The phase (parameter 0) advances by 2 pi per
  // second.
  EXPECT_EQ(drelParamFloat(fish, 1), 8);
  float phase = drelParamFloat(fish, 0);
  EXPECT_NEAR(phase, 2 * kPi * kDt, 1e-5f);
  // Right after the jump, the share term equals 1, so 15 * (1 - 1) adds nothing to the distance
  // goal.
  EXPECT_NEAR(cam->camera->distanceGoal, 2.5f + 0.2f * std::sin(0.3f * phase) + 15 * (1 - 1.0f), 1e-5f);
  EXPECT_EQ(cam->camera->smoothRate, 20);
  // The burst falls by 3 * kDt each update, as the last check shows, so 30 updates take it from 8
  // to 5.
  for (int i = 0; i < 30; i++) drelFishOnUpdate(fish);   // one second: 3 less
  const float burst = drelParamFloat(fish, 1);
  EXPECT_NEAR(burst, 5, 1e-3f);
  phase = drelParamFloat(fish, 0);
  // With burst 5 the share is 5 / 8, and the distance goal gains 1.5 * 0.625 / 0.9.
  const float share = burst / 8;
  EXPECT_NEAR(cam->camera->distanceGoal, 2.5f + 0.2f * std::sin(0.3f * phase) + 1.5f * share / 0.9f, 1e-4f);
  EXPECT_NEAR(cam->camera->headingOffset, 0.2094f * std::sin(0.6f * phase), 1e-5f);
  const float speed = std::sqrt(VectorDot(&fish->physics->inputVelocity, &fish->physics->inputVelocity));
  // The swimming speed is the burst plus a base of 1.5.
  EXPECT_NEAR(speed, burst + 1.5f, 1e-4f);
  drelScene.cameraObject = KLGOB_NONE;
  // With no camera object, the burst still decays.
  drelFishOnUpdate(fish);   // no camera: the rest still runs
  EXPECT_NEAR(drelParamFloat(fish, 1), burst - 3 * kDt, 1e-4f);
}

TEST_F(Attack, DoganfishGoToAPointAndFeedOnThePlayer) {
  // The Lua global points must hold a point named p at (0, 20, 0) for the go-to call to find.
  run("points = {p = {x = 0, y = 20, z = 0, f = 0}}");
  KLGOB* fish = make("dfish", OBJ_DOGANFISH);
  fish->position = {0, 0, 0};
  drelGobSetOrientation(fish, kPi / 2, 0, 0);
  // The first call turns the fish by 1.5 * kDt and sets speed 3, returning 0 while it has not
  // arrived. At y = 19 it has, and returns 1.
  EXPECT_EQ(drelDoganfishGotoPoint(fish, "p", 2), 0);
  EXPECT_NEAR(yaw(fish), kPi / 2 - 1.5f * kDt, 1e-4f);
  const float speed = std::sqrt(VectorDot(&fish->physics->inputVelocity, &fish->physics->inputVelocity));
  EXPECT_NEAR(speed, 3, 1e-4f);
  fish->position = {0, 19, 0};
  EXPECT_EQ(drelDoganfishGotoPoint(fish, "p", 2), 1);
  // An unknown point name returns 0 and does not fail.
  EXPECT_EQ(drelDoganfishGotoPoint(fish, "nowhere", 2), 0);

  EXPECT_EQ(drelDoganfishFeedingFrenzy(fish), 0);   // no player
  drelScene.playerObject = klGobGetHandle(target);
  target->position = {3, 19, 4};
  // The player's offset is (3, 0, 4), of length 5. The fish turns to face it, so the dot product
  // with the unscaled offset is 5, and it sets speed 8: v.x is 8 * 3/5.
  EXPECT_EQ(drelDoganfishFeedingFrenzy(fish), 0);
  fvector ahead, want = {3, 0, 4};
  QuatYDir(&ahead, &fish->orientation);
  EXPECT_NEAR(VectorDot(&ahead, &want), 5, 1e-3f);
  const fvector& v = fish->physics->inputVelocity;
  EXPECT_NEAR(v.x * 5 / 3, 8, 1e-3f);
  target->position = {0, 20, 1};
  // At (0, 20, 1), one unit above the fish, the frenzy call returns 1.
  EXPECT_EQ(drelDoganfishFeedingFrenzy(fish), 1);
}

TEST_F(Attack, ZizzyAndTheRandomRotation) {
  KLGOB* z = walker(OBJ_ZIZZY, {0, 0, 10}, 0, 0);
  z->record->maximumHitPoints = 100;
  z->record->hitPoints = 90;
  // Healing stops at the maximum, so 90 + 50 gives 100. It also works from 0 hit points.
  drelZizzyAddHitpoints(z, 5);
  EXPECT_EQ(z->record->hitPoints, 95);
  drelZizzyAddHitpoints(z, 50);
  EXPECT_EQ(z->record->hitPoints, 100);
  z->record->hitPoints = 0;   // healed from nothing too
  drelZizzyAddHitpoints(z, 10);
  EXPECT_EQ(z->record->hitPoints, 10);

  // The beam from ZIZZY_BEAM along its Z axis: up, meeting nothing; then,
  // upside down, onto the floor.
  KLGOB* effect = make("effect", OBJ_SCENERY);
  effect->position = {5, 5, 5};
  // With the identity orientation, the beam points up and meets nothing, so the effect keeps its x
  // of 5.
  drelZizzyPlaceLaserEffect(z, effect);
  EXPECT_EQ(effect->position.x, 5);
  const fvector across = {1, 0, 0};
  // A half turn about x points the beam down. turningEnabled 0 stops the walker from turning back,
  // and the step moves the slots to the new orientation.
  QuatFromAxisAngle(&z->orientation, &across, kPi);
  drelWalkerDataOf(z)->turningEnabled = 0;
  step();   // the slots follow the new orientation
  drelZizzyPlaceLaserEffect(z, effect);   // onto the target's box, 0.2 high
  // The beam meets the top of the target's box at z 0.2, places the effect there facing along the
  // contact normal, and deals the target 10 points.
  EXPECT_NEAR(effect->position.z, 0.2f, 1e-3f);
  EXPECT_NEAR(effect->position.x, 0, 1e-3f);
  EXPECT_EQ(number("Hits"), 10);
  fvector up;
  QuatYDir(&up, &effect->orientation);
  EXPECT_NEAR(up.z, 1, 1e-4f);   // along the contact normal

  KLGOB* shot = make("shot", OBJ_SCENERY);
  QuatIdentity(&z->orientation);
  queue({1.0});
  // With the identity orientation and a draw of 1.0, the whip shot is placed at the walker's
  // height, 10, with a yaw of 0.15 pi.
  drelZizzyAlignWhipShot(z, shot);
  EXPECT_EQ(shot->position.z, 10);
  EXPECT_NEAR(yaw(shot), 0.15f * kPi, 1e-4f);

  // Draws 0.5, 0.75 and 0.25 give the Euler angles (0, pi/2, -pi/2).
  queue({0.5, 0.75, 0.25});
  drelRandomRotation(shot);
  quaternion want;
  QuatFromEuler(&want, 0, kPi / 2, -kPi / 2);
  // q and -q are the same rotation, so the absolute value of the dot product is compared with 1.
  EXPECT_NEAR(std::fabs(QuatDot(&shot->orientation, &want)), 1, 1e-5f);

  // The friendly knock-down goes to the class's damage operation.
  KLGOB* kurtish = standing(OBJ_GRUNT, {30, 0, 0.05f});
  drelZizzyFriendlyKnockDown(z, kurtish);   // walkers have no class damage: nothing
  EXPECT_EQ(drelWalkerDataOf(kurtish)->ready, 1);

  // Persue: toward the target at the given height.
  step(3);
  target->position = {0, 40, 3};
  // At 40 away, a reach of 10 is not met, so the call returns 0. The move target then takes the
  // given height, 12. A reach of 50 is met, and a height of -1 keeps the target's own z of 3.
  EXPECT_EQ(drelZizzyPersue(z, target, 10, 0, 1, 12), 0);
  EXPECT_EQ(drelWalkerDataOf(z)->moveTarget.z, 12);
  EXPECT_EQ(drelZizzyPersue(z, target, 50, 0, 1, -1), 1);
  EXPECT_EQ(drelWalkerDataOf(z)->moveTarget.z, 3);
}

TEST_F(Attack, ALemmingWalksAndTurnsRoundAtAWall) {
  kmModel wall;
  // The wall runs across y from 2 to 3 and x from -10 to 10, straight ahead of the walker.
  wall.slots = {kmBox("wall", {-10, -0.5f, 0}, {10, 0.5f, 6})};
  putModel("wall", kmWrite(wall));
  KLGOB* g = standing(OBJ_CONEHEADCIV1);
  drelWalkerData* w = drelWalkerDataOf(g);
  KLGOB* wallGob = make("wall", OBJ_SCENERY, "wall");
  wallGob->position = {0, 2.5f, 0};
  klGobGMGetModel(wallGob);
  step();
  // A desired heading well off the current yaw leaves the lemming in moveMode 0.
  w->desiredHeading = 1;
  drelConeheadLemming(g);
  EXPECT_EQ(w->moveMode, 0);
  // With the heading within 0.1 of the yaw and the probe timer at 0, the probe hits the wall. The
  // lemming then walks, and its heading turns by pi.
  w->desiredHeading = yaw(g) + 0.1f;
  w->lastProbeTime = 0;
  drelConeheadLemming(g);
  EXPECT_EQ(w->moveMode, 1);
  EXPECT_NEAR(w->desiredHeading, kPi + 0.1f, 1e-5f);
}

// -- the soak and the script functions ----------------------------------------------------

uint64_t soak(std::vector<KLGOB*>& walkers, KLGOB* target, const std::function<void()>& step, std::set<int>* seen) {
  // The FNV-1a 64-bit offset basis and prime, applied byte by byte to each walker's position and
  // state every frame.
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&](const void* p, size_t n) {
    for (size_t i = 0; i < n; i++) hash = (hash ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
  };
  for (int f = 0; f < 3000; f++) {
    const float t = f * WalkRig::kDt;
    // The target traces a slow figure within 30 of the origin, so the walkers keep moving after
    // it.
    target->position = {30 * std::sin(t * 0.3f), 30 * std::cos(t * 0.2f), 0.05f};
    step();
    for (KLGOB* g : walkers) {
      drelWalkerData* w = drelWalkerDataOf(g);
      if (!w) continue;
      mix(&g->position, sizeof g->position);
      mix(&w->speciesState, sizeof w->speciesState);
      seen->insert(w->speciesState);
      if (!std::isfinite(g->position.x) || !std::isfinite(g->position.y) || !std::isfinite(g->position.z) ||
          !std::isfinite(w->desiredHeading))
        ADD_FAILURE() << "not finite at frame " << f;
      // These bounds catch walkers thrown out of the room or falling through the floor.
      if (std::fabs(g->position.x) > 200 || std::fabs(g->position.y) > 200 || g->position.z < -5 ||
          g->position.z > 150)
        ADD_FAILURE() << "out of the room at frame " << f;
    }
  }
  return hash;
}

TEST_F(Attack, ASeededSoakOfEveryProfileRepeatsItself) {
  uint64_t hashes[2];
  std::set<int> seen;
  for (uint64_t& h : hashes) {
    // Both runs start from the same seed and clock. Equal hashes then show the fight depends only
    // on those.
    ztSeedRand(77);
    ztSetGlobalTime(100);
    run("Routine = drelDoganboyAttack");
    std::vector<KLGOB*> walkers;
    for (int i = 0; i < 20; i++) {
      const int type = kProfileTypes[i % DREL_ATTACK_PROFILES];
      // Twenty walkers take the 9 profiles in turn, in a 5 by 4 grid 12 apart, each penned within
      // radius 80.
      KLGOB* g = walker(type, {(float)(i % 5) * 12 - 24, (float)(i / 5) * 12 - 18, 0.05f}, 0.5f, 8);
      drelWalkerSetPen(g, nullptr, 80);
      walkers.push_back(g);
    }
    run("Hits = 0");
    h = soak(walkers, target, [this] { step(); }, &seen);
    EXPECT_GT(number("Hits"), 0);   // they fought
    // A failing first run stops here, before the cleanup and the second run.
    if (HasFailure()) return;
    // Everything but the floor and the target goes before the second run,
    // the shots still in flight too (they have no model).
    for (klList* list : {&scene->modelList, &scene->physicsList})
      for (int i = 0; KLGOB* g = klGobResolveAt(list, i); i++)
        if (g != target && g != floorGob) klGobDelete(g);
    step(2);
  }
  // Every state listed must have turned up in at least one of the runs.
  EXPECT_EQ(hashes[0], hashes[1]);
  for (int state : {DREL_WS_CIRCLE, DREL_WS_DECIDE, DREL_WS_ATTACK, DREL_WS_APPROACH, DREL_WS_ACT})
    EXPECT_EQ(seen.count(state), 1u) << state;
}

TEST_F(Attack, TheSeventeenFunctionsTakeNilAndStaleObjects) {
  // S points at a walker that is deleted and stepped away, so that each function receives a stale
  // object.
  KLGOB* stale = make("stale", OBJ_GRUNT);
  lua_beginblock();
  drelPushGob(stale);
  lua_setglobal("S");
  lua_endblock();
  klGobDelete(stale);
  step();
  run("points = {p = {x = 1, y = 2, z = 0, f = 0}}");
  const char* const calls[] = {
      "drelWalkerThrowObject(X, OBJ_DOGANBOYGRENADE)", "r = drelDoganboyAttack(X)",
      "r = drelSamsmiteAttack(X)",                     "r = drelConeheadCivUpdate(X)",
      "drelConeheadCivOnHear(X, 'x', 1, 2, 3)",        "r = drelConeheadLemming(X)",
      "r = drelBirdbrainAttack(X)",                    "drelGruntOnDamage(X, X, 5, 1, 'GRUNT_DOMEEMIT')",
      "drelFishOnUpdate(X)",                           "r = drelDoganfishGotoPoint(X, 'p', 2)",
      "r = drelDoganfishFeedingFrenzy(X)",             "drelRandomRotation(X)",
      "r = drelZizzyPersue(X, X, 5, 0, 1, -1)",        "drelZizzyPlaceLaserEffect(X, X)",
      "drelZizzyAddHitpoints(X, 5)",                   "drelZizzyFriendlyKnockDown(X, X)",
      "drelZizzyAlignWhipShot(X, X)",
  };
  for (const char* arg : {"nil", "S"}) {
    for (const char* call : calls) {
      std::string line = call;
      // Each X becomes the argument, so two-object calls get it twice. Every call must then run
      // without a Lua error.
      for (size_t at; (at = line.find('X')) != std::string::npos;) line.replace(at, 1, arg);
      EXPECT_EQ(errorOf(line), "") << line;
    }
  }
  // And on a live walker, each bound under its name.
  KLGOB* g = standing(OBJ_GRUNT);
  lua_beginblock();
  drelPushGob(g);
  lua_setglobal("G");
  lua_endblock();
  for (const char* call : calls) {
    std::string line = call;
    // The same calls run on a live grunt through the global G. Among them is the damage call on
    // GRUNT_DOMEEMIT, which kills it.
    for (size_t at; (at = line.find('X')) != std::string::npos;) line.replace(at, 1, 1, 'G');
    EXPECT_EQ(errorOf(line), "") << line;
  }
  EXPECT_EQ(drelWalkerDataOf(g)->dead, 1);   // the dome hit
}

}  // namespace
