// Projectiles: every class of drel/tables/projectile_classes.tsv through the
// factory, the factory rows that fire at once, aiming with lead and spread,
// flights at a fixed 1/60 s with queued random numbers, contacts, impacts,
// the black hole's keys, target selection and the saved class data.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "drel/kinds/drelblower.h"
#include "drel/kinds/drelbullet.h"
#include "drel/dreldilate.h"
#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "gamerig.h"
#include "kelm/klanim.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klrigid.h"
#include "kelm/klsave.h"
#include "sndrig.h"
#include "tools/kindmodel.h"
#include "host/hsound.h"
#include "zent/ztmem.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

namespace {

struct Hit {
  std::string target;
  int amount, type;
  KLGOB* attacker;
};
// Cleared in SetUp and by tests that loop, so each check sees only its own damage.
std::vector<Hit> hits;
// Matches the onDamage signature of a class; the last argument is ignored.
void recordDamage(KLGOB* gob, KLGOB* attacker, int amount, int type, int) {
  hits.push_back({gob->name, amount, type, attacker});
}

// The identity rotation: with it QuatYDir gives +Y, so an unturned shot flies along +Y.
const quaternion kIdentity = {1, 0, 0, 0};
// The fixed step given to ztSetDeltaT in SetUp; the grenade arc and the homing turn are worked in
// multiples of it.
const float kDt = 1.0f / 60;

class Bullet : public GameRig {
 protected:
  void SetUp() override {
    GameRig::SetUp();
    hits.clear();
    drelGobClass ops = {};
    ops.onDamage = recordDamage;
    // Targets use this class, so every damage they take lands in hits.
    ASSERT_TRUE(drelKindsClass(GOBCLASS_DESTRUCTABLE, ops));
    kmModel body;
    // A 1 x 1 x 2 box from z 0 to 2, the same size as the cylinder target() gives its physics.
    body.slots = {kmBox("body", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 2})};
    putModel("target", kmWrite(body));
    kmModel wall;
    wall.slots = {kmBox("wall", {-5, -0.5f, -5}, {5, 0.5f, 5})};
    putModel("wall", kmWrite(wall));
    ztSetDeltaT(kDt);
  }
  // A target that records its damage: a model, physics with a cylinder,
  // the record flag that makes projectiles explode on it.
  KLGOB* target(const char* name, fvector at) {
    // The name and the model name go to make; the model instance is made below.
    KLGOB* g = make(name, 7777, "target");
    g->model = klGobGMCreate("target");
    held.push_back(g->model->model);
    g->position = at;
    g->physics = klGobPhysicsCreate();
    // Zero gravity keeps targets where they are put while frames run.
    g->physics->gravityScale = 0;
    g->physics->cylHeight = 2;
    g->physics->cylDiameter = 1;
    g->physics->objectMode = 1;
    drelGobSetClass(g, GOBCLASS_DESTRUCTABLE);
    drelGobSetDamageFilter(g, 0xffff);
    drelGobSetExplodeOnContact(g, 1);
    drelGobSetTargetable(g, 1);
    // Mid-height of the 2-high body puts the eye 1 above the base; the aiming tests count on it.
    drelGobSetBullseye(g, 1);   // mid-height
    return g;
  }
  // A projectile made by the factory; the shooter goes in parameter 0.
  KLGOB* shot(int type, fvector at, KLGOB* shooter = nullptr, quaternion q = kIdentity, const char* name = nullptr) {
    // Parameter 0 carries the shooter's handle, KLGOB_NONE when there is none.
    uint32_t params[4] = {shooter ? klGobGetHandle(shooter) : KLGOB_NONE, 0, 0, 0};
    return drelCreateObject(name, type, scene, nullptr, -1, &at, &q, nullptr, params);
  }
  static drelBulletData* data(KLGOB* g) { return static_cast<drelBulletData*>(g->record->classData); }
  // The tests treat the object's Y axis as its line of flight.
  static fvector forward(KLGOB* g) {
    fvector f;
    QuatYDir(&f, &g->orientation);
    return f;
  }
  // The queued values are taken in order by the next random draws, so spread, damage and area
  // rolls become fixed.
  void queue(std::vector<double> values) { ztRandQueue(values.data(), (int)values.size()); }
  // An object with a record and a model instance, nothing more.
  KLGOB* prop(const char* name, const char* model) {
    KLGOB* g = make(name, 7777);
    g->model = klGobGMCreate(model);
    held.push_back(g->model->model);
    klGobGMGetModel(g);
    return g;
  }
  klContact contactWith(KLGOB* other, fvector point, fvector normal) {
    klContact c;
    klContactInit(&c);
    c.gob = klGobGetHandle(other);
    c.point = point;
    c.normal = normal;
    return c;
  }
  // Calls the projectile class's collision handler directly, so a test picks the point and the
  // normal with no physics step.
  void collide(KLGOB* bullet, KLGOB* other, fvector point = {0, 0, 0}, fvector normal = {0, 0, 1}) {
    klContact c = contactWith(other, point, normal);
    drelGobClassAt(GOBCLASS_BULLET)->onCollision(bullet, other, &c);
  }
};

// std::stof throws on a cell that does not start with a number.
float cell(const std::string& s) { return std::stof(s); }

// With a sound device, so that bounce sounds are made.
class SoundedBullet : public Bullet {
 protected:
  void SetUp() override {
    Bullet::SetUp();
    // A loopback device gives the sound system something to open, so classes with a bounce sound
    // get one.
    ASSERT_EQ(hsndCreateLoopback(44100, &dev), HSND_OK);
    ztSndUseDevice(dev);
    ASSERT_EQ(ztSndInit(), 0);
  }
  void TearDown() override {
    klSceneReset(scene);
    ztSndShutdown();
    Bullet::TearDown();
  }
  HSndDevice* dev = nullptr;
};

TEST_F(SoundedBullet, EveryClassOfTheTableComesOutOfTheFactoryAsItsRowSays) {
  auto rows = tableRows("drel/tables/projectile_classes.tsv");
  ASSERT_EQ(rows.size(), (size_t)DREL_BULLET_CLASSES);
  for (auto& row : rows) {
    // Column 12 holds a quoted sound name; the quotes are stripped and a short sine wave file is
    // written under that name.
    if (row[12].empty()) continue;
    ASSERT_TRUE(mwSave("data/" + row[12].substr(1, row[12].size() - 2) + ".wav",
                       riffWave(1, 22050, 16, sinePcm(2205, 50, 30000))));
  }
  for (auto& row : rows) {
    const int type = std::stoi(row[0]);
    SCOPED_TRACE(row[0]);
    KLGOB* g = drelCreateObject(nullptr, type, scene, nullptr, -1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(drelGobClassId(g), GOBCLASS_BULLET);
    const drelBulletData* b = data(g);
    // Column 18 holds the row's flags in hexadecimal.
    const uint32_t flags = (uint32_t)std::stoul(row[18], nullptr, 16);
    const float radius = cell(row[6]);
    ASSERT_EQ(b->classRow, drelBulletClassFind(type));
    EXPECT_EQ(b->classRow->type, type);
    EXPECT_EQ(b->pierceLeft, std::stoi(row[5]));
    EXPECT_EQ(b->lifetimeLeft, cell(row[8]));
    EXPECT_EQ(b->fuseLeft, cell(row[9]));
    EXPECT_EQ(b->bounces, 0);
    EXPECT_EQ(b->innerBlower, KLGOB_NONE);
    const klPhysics* p = g->physics;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->gravityScale, cell(row[7]));
    EXPECT_EQ(p->keepInput, 1u);
    const bool rigid = flags & 0x8, cylinder = flags & 0x2000;
    const float size = radius > 0 ? 2 * radius : -1;
    uint32_t world = flags & 0x1000 ? 1 : 6;
    // World mode by flags: not rigid gives 1 with 0x1000 and 6 without; rigid gives 2 with
    // 0x10000, else 5 when the radius is positive, else 7.
    if (rigid) world = flags & 0x10000 ? 2 : radius > 0 ? 5 : 7;
    EXPECT_EQ(p->worldMode, world);
    EXPECT_EQ(p->objectMode, cylinder ? 1u : flags & 0x4 ? 2u : 3u);
    // A rigid or cylinder class gets a cylinder of twice its radius, so 0.25 gives 0.5; a radius
    // of 0 or less gives -1.
    EXPECT_EQ(p->cylDiameter, rigid || cylinder ? size : -1);
    EXPECT_EQ(p->cylHeight, p->cylDiameter);
    EXPECT_EQ(g->rigidBody != nullptr, rigid);
    EXPECT_EQ(drelBulletClassHasRigidBody(type), rigid);
    if (rigid) {
      // Column 15 is a comma list: restitution first, linear limit last.
      std::string r = row[15];
      EXPECT_EQ(g->rigidBody->restitution, cell(r.substr(0, r.find(','))));
      EXPECT_EQ(g->rigidBody->linearLimit, cell(r.substr(r.rfind(',') + 1)));
      EXPECT_EQ(g->rigidBody->inverseWorldInertia.m[0], 0);
    }
    EXPECT_EQ(drelGobResistsBlower(g), (flags & 0x40000) != 0);
    EXPECT_EQ(drelGobGetDamageFilter(g), std::stoi(row[14]));
    EXPECT_EQ(b->bounceSound != nullptr, !row[12].empty());
    EXPECT_EQ(b->classRow->model, row[1].substr(1, row[1].size() - 2));
    int setup = -1;
    // Finds the factory range that holds the type; when ranges overlap, the last one wins.
    for (const drelFactoryRange& f : drelFactoryRanges)
      if (type >= f.first && type <= f.last) setup = f.row;
    // Only types set up by the 401 row wait for drelShootBullet; all others come out already
    // active.
    EXPECT_EQ(b->active, setup == DREL_FACTORY_ROW_401 ? 0 : 1);   // the other rows fire at once
    klGobDelete(g);
    frame();
  }
  // A class the table lacks reads the zero row.
  const drelBulletClass* none = drelBulletClassFind(499);
  EXPECT_EQ(none->type, 0);
  EXPECT_EQ(none->speed, 0);
  EXPECT_STREQ(none->model, "");
  EXPECT_EQ(none, &drelBulletClassTable[DREL_BULLET_CLASSES]);
}

TEST_F(Bullet, TheFactoryRowsFireAsTheirSetUpSays) {
  KLGOB* player = target("player", {0, 30, 0});
  drelScene.playerObject = klGobGetHandle(player);
  KLGOB* shooter = make("shooter", 7777);
  // Turning pi/2 about Z makes the shooter face -X; own below faces +X, so each case shows which
  // facing a type takes.
  QuatFromAxisAngle(&shooter->orientation, &klAxisZ, (float)M_PI / 2);   // facing -X
  quaternion own;
  QuatFromAxisAngle(&own, &klAxisZ, -(float)M_PI / 2);   // facing +X

  // With an AI target and a facing, no aiming: 400 flies along the shooter.
  drelSetAITargetGob(player);
  KLGOB* s400 = shot(400, {0, 0, 0}, shooter, own);
  EXPECT_EQ(data(s400)->active, 1);
  EXPECT_EQ(data(s400)->shooter, klGobGetHandle(shooter));
  EXPECT_NEAR(forward(s400).x, -1, 1e-5);
  KLGOB* s432 = shot(432, {0, 0, 0}, shooter, own);   // along its own facing
  EXPECT_NEAR(forward(s432).x, 1, 1e-5);
  KLGOB* s401 = shot(401, {0, 0, 0}, shooter, own);   // the caller fires it
  // 401 stays inactive until drelShootBullet fires it.
  EXPECT_EQ(data(s401)->active, 0);

  // No AI target: 403 goes for the player, aimed; 400 has none and
  // pitches up by its spread.
  drelSetAITargetGob(nullptr);
  // 0.5 for both spread draws is the unmoved aim.
  queue({0.5, 0.5});
  KLGOB* s403 = shot(403, {0, 0, 0}, shooter);
  EXPECT_EQ(data(s403)->target, klGobGetHandle(player));
  // The player's eye is 1 up at 30 away, so the direction stays within 1e-3 of +Y.
  EXPECT_NEAR(forward(s403).y, 1, 1e-3);   // at its eye, 1 up
  KLGOB* free = shot(400, {0, 0, 0}, shooter, own);
  EXPECT_EQ(data(free)->target, KLGOB_NONE);
  EXPECT_NEAR(forward(free).z, std::sin(4.0f), 1e-5);

  // 442 shoots itself at the player, unless a solid wall stands between.
  KLGOB* s442 = shot(442, {0, 0, 0});
  ASSERT_EQ(drelGobClassId(s442), GOBCLASS_BULLET);
  EXPECT_EQ(data(s442)->shooter, klGobGetHandle(s442));
  EXPECT_EQ(data(s442)->target, klGobGetHandle(player));
  KLGOB* wall = make("wall", 624, "wall");
  wall->position = {0, 15, 0};
  klGobGMGetModel(wall);
  // The frame puts the wall in the lists that the line-of-sight check walks before the next 442 is
  // made.
  frame();
  KLGOB* blocked = shot(442, {0, 0, 0});
  EXPECT_TRUE(blocked->flags & KLGOB_DELETED);
}

TEST_F(Bullet, AimingLeadsTheTargetAndSpreadsByTheQueuedNumbers) {
  struct Case {
    const char* what;
    int type;
    fvector at, velocity;
    std::vector<double> rand;
    float aheadX;   // where the aim crosses the target's line, along x
    float offY;
  } cases[] = {
      // 403: lead 1, speed 40, 40 away crossing at 10/s: 10 ahead.
      {"403 crossing", 403, {0, 40, 0}, {10, 0, 0}, {0.5, 0.5}, 10, 0},
      // 455: lead 1.4, speed 90, lead not capped: v x 80/90 x 1.4.
      {"455 far", 455, {0, 80, 0}, {10, 0, 0}, {0.5, 0.5}, 10 * 80 / 90.0f * 1.4f, 0},
      // 400 is capped at 50: v x 50/60 at 80.
      {"403 capped at 50", 403, {0, 80, 0}, {12, 0, 0}, {0.5, 0.5}, 12 * 50 / 40.0f, 0},
      // The vertical part of the target's motion is not led.
      {"403 rising", 403, {0, 40, 0}, {0, 0, 10}, {0.5, 0.5}, 0, 0},
      // Spread 2 percent of 40: rand 1 moves the aim 0.4 along x and y.
      {"403 spread", 403, {0, 40, 0}, {}, {1, 0}, 0.4f, -0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KLGOB* t = target("t", c.at);
    t->physics->measuredVelocity = c.velocity;
    // Made as 401 so it starts inactive, then given the case's type and row so drelShootBullet
    // uses that row's speed, lead and spread.
    KLGOB* b = shot(401, {0, 0, 1});
    b->record->type = (uint16_t)c.type;
    data(b)->classRow = drelBulletClassFind(c.type);
    queue(c.rand);
    drelShootBullet(b, nullptr, t, nullptr);
    fvector f = forward(b);
    ASSERT_GT(f.y, 0);
    // Scales the direction until it reaches the target's line, at y = at.y + offY, so x there is
    // how far ahead the aim falls. For 403: speed 40 over 40 is 1 s, times 10/s with lead 1, gives
    // 10.
    const float s = (c.at.y + c.offY) / f.y;
    EXPECT_NEAR(f.x * s, c.aheadX, 0.01);
    // The shot starts at z 1, the height of the target's eye, so the aim stays level.
    EXPECT_NEAR(f.z * s, 0, 0.05);
    EXPECT_NEAR(VectorLength(&b->physics->inputVelocity), data(b)->classRow->speed, 1e-3);
    klGobDelete(b);
    klGobDelete(t);
    frame();
  }
}

TEST_F(Bullet, AStraightShotReachesItsTargetAndDealsItsQueuedDamage) {
  for (double q : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(q);
    hits.clear();
    KLGOB* shooter = make("shooter", 7777);
    KLGOB* t = target("t", {0, 20, 0});
    // The frame lists the target before the shot looks for it.
    frame();
    // Two centred spread draws, then q for the damage: 2 + (int)(q x 8) gives 2, 6 and 10.
    queue({0.5, 0.5, q});
    KLGOB* b = shot(427, {0, 0, 1}, shooter);
    drelShootBullet(b, shooter, t, nullptr);
    int frames = 0;
    while (hits.empty() && frames < 60) {
      frame();
      frames++;
    }
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(frames, 30, 1);
    EXPECT_EQ(hits[0].amount, 2 + (int)(q * 8));
    EXPECT_EQ(hits[0].type, DAMAGE_BADGUY);
    EXPECT_EQ(hits[0].attacker, shooter);
    EXPECT_TRUE(b->flags & KLGOB_DELETED);   // no impact animation: ended at once
    klGobDelete(shooter);
    klGobDelete(t);
    frame();
  }
}

TEST_F(Bullet, AGrenadeFliesTheRigidBodysEulerArcAndExplodesOnItsFifthContact) {
  KLGOB* thrower = make("thrower", 7777);
  // Facing +X, so the throw goes into the XZ plane.
  QuatFromAxisAngle(&thrower->orientation, &klAxisZ, -(float)M_PI / 2);   // facing +X
  KLGOB* g = shot(405, {0, 0, 0}, thrower);
  drelShootBullet(g, thrower, nullptr, nullptr);
  EXPECT_NEAR(g->rigidBody->state.P.x, 21.65f, 0.01f);
  EXPECT_NEAR(g->rigidBody->state.P.z, 12.5f, 1e-4f);
  for (int n = 1; n <= 30; n++) frame();
  const double n = 30;
  // Explicit Euler: each frame adds the vertical speed times dt and then takes 30 x dt from the
  // speed, which sums to this. For n = 30: 6.25 - 3.625 = 2.625.
  EXPECT_NEAR(g->position.z, 12.5 * n * kDt - 15 * kDt * kDt * n * (n - 1), 1e-3);
  EXPECT_NEAR(g->position.z, 2.625, 1e-3);

  KLGOB* near = target("near", {g->position.x + 3, g->position.y, g->position.z});
  KLGOB* floor = prop("floor", "wall");
  // Area damage walks lists built during a frame; without it the near target would not be found.
  frame();   // the lists the area damage walks
  // The first four contacts only count bounces.
  for (int contact = 1; contact <= 4; contact++) collide(g, floor);
  EXPECT_EQ(data(g)->bounces, 4);
  EXPECT_EQ(data(g)->active, 1);
  EXPECT_TRUE(hits.empty());
  queue({0.5});
  // The fifth contact explodes with the grenade as the attacker; the floor has no damage class, so
  // only the target 3 away records a hit.
  collide(g, floor, g->position);
  EXPECT_EQ(data(g)->active, 0);
  ASSERT_EQ(hits.size(), 1u);   // area damage, not on the floor it hit
  EXPECT_EQ(hits[0].target, "near");
  EXPECT_EQ(hits[0].type, 1027 | DAMAGE_AREA);
  EXPECT_EQ(hits[0].attacker, g);
  (void)near;
}

TEST_F(Bullet, HomingTurnsAtItsRateAndSlowsNearItsTarget) {
  KLGOB* t = target("t", {20, 0, 0});   // off to the right
  KLGOB* b = shot(456, {0, 0, 0});
  // With the identity facing the shot flies +Y while the target sits on +X, so it must turn.
  drelShootBullet(b, nullptr, t, &kIdentity);
  frame();
  // Turn rate in radians per second times the frame step: the largest turn one frame allows.
  const float step = 0.1963f * kDt;
  EXPECT_NEAR(std::acos(std::fmin(1.0f, forward(b).y)), step, 1e-4);
  EXPECT_NEAR(VectorLength(&b->physics->inputVelocity), 35, 1e-3);
  // Right behind: it still turns, about its own up axis.
  KLGOB* behind = target("behind", {0, -30, 0});
  // With bullseye 0 the aim point sits at the base, level with the shot, so the target lies
  // exactly behind.
  drelGobSetBullseye(behind, 0);
  KLGOB* c = shot(456, {0, 0, 0});
  drelShootBullet(c, nullptr, behind, &kIdentity);
  frame();
  EXPECT_NEAR(std::acos(std::fmin(1.0f, forward(c).y)), step, 1e-4);
  // The turn about its own up axis keeps the direction in the XY plane.
  EXPECT_NEAR(forward(c).z, 0, 1e-5);
  // At the target's eye: half the row speed.
  KLGOB* onTop = target("onTop", {0, 0, 0});
  drelGobSetBullseye(onTop, 0);
  KLGOB* d = shot(456, {0, 0, 0});
  drelShootBullet(d, nullptr, onTop, &kIdentity);
  // One think call at the target's position shows the slowdown: 35 halves to 17.5.
  drelGobClassAt(GOBCLASS_BULLET)->think(d);
  EXPECT_NEAR(VectorLength(&d->physics->inputVelocity), 17.5f, 1e-3);
}

TEST_F(Bullet, ContactsPierceBounceAndSpareTheShooter) {
  KLGOB* shooter = target("shooter", {0, 0, 0});
  KLGOB* other = target("other", {0, 5, 0});
  KLGOB* crate = prop("crate", "target");
  // 415 deflects off three objects before its contacts count.
  KLGOB* toast = shot(415, {0, 0, 0}, shooter);
  drelShootBullet(toast, shooter, nullptr, nullptr);
  // A contact with its own shooter uses up no pierce.
  collide(toast, shooter);
  EXPECT_EQ(data(toast)->pierceLeft, 3);
  // Each of the three crate contacts takes one from pierceLeft, and the shot is still active at 0.
  for (int i = 0; i < 3; i++) collide(toast, crate);
  EXPECT_EQ(data(toast)->pierceLeft, 0);
  EXPECT_EQ(data(toast)->active, 1);
  queue({0});
  // The fourth contact, with nothing left to pierce, ends the shot.
  collide(toast, crate);
  EXPECT_EQ(data(toast)->active, 0);

  // Explode-on-contact objects end a shot at once; its shooter never does.
  KLGOB* b = shot(427, {0, 0, 0}, shooter);
  drelShootBullet(b, shooter, other, &kIdentity);
  collide(b, shooter);
  EXPECT_EQ(data(b)->active, 1);
  EXPECT_TRUE(hits.empty());
  queue({0});
  collide(b, other, {0, 4.5f, 0}, {0, -1, 0});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].target, "other");
  // The shot is moved to the contact point.
  EXPECT_EQ(b->position.y, 4.5f);
}

TEST_F(Bullet, PlayModeScalesTheZizzyShot) {
  KLGOB* t = target("t", {0, 5, 0});
  const std::pair<int, int> cases[] = {{PLAYMODE_NONE, 15}, {PLAYMODE_MAX, 22}, {PLAYMODE_DOC, 9}};
  // Same shot, same queued roll of 0.5; only the play mode changes the damage, giving 15, 22 and
  // 9.
  for (auto [mode, want] : cases) {
    SCOPED_TRACE(mode);
    hits.clear();
    drelScene.playMode = mode;
    KLGOB* b = shot(447, {0, 0, 0});
    drelShootBullet(b, nullptr, nullptr, &kIdentity);
    queue({0.5});
    collide(b, t);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].amount, want);
  }
  // Without a target a 447 bounce reflects.
  KLGOB* wall = prop("w", "wall");
  KLGOB* b = shot(447, {0, 0, 0});
  drelShootBullet(b, nullptr, nullptr, &kIdentity);
  collide(b, wall, {0, 1, 0}, {0, -1, 0});
  // With no target the bounce reflects the velocity about the normal -Y, which shows up as -70.
  EXPECT_NEAR(b->physics->inputVelocity.y, -70, 1e-3);
}

// The last key comes from the black hole's own animation, twice in one
// step, so that it goes in its own purge in the middle of the scene update.
TEST_F(Bullet, TheBlackHolesKeys) {
  kmModel model;
  model.slots = {kmPoint("blowerpos", {0, 0, 0})};
  // Two USER1 keys at the same time, so the last key fires twice in one step.
  model.anims = {kmAnimOf(ANIM_ACTION06, 30, 1, {{0.25f, CUSTKEY_USER1}, {0.25f, CUSTKEY_USER1}})};
  putModel("blackhole", kmWrite(model));
  KLGOB* player = target("player", {0, 50, 0});
  drelScene.playerObject = klGobGetHandle(player);
  KLGOB* boss = target("boss", {3, 0, 0});
  // The boss, the player and the target 25 away must all survive the hole.
  drelGobSetBoss(boss, 1);
  KLGOB* victim = target("victim", {0, 10, 0});
  KLGOB* far = target("far", {25, 0, 0});
  KLGOB* hole = shot(422, {0, 0, 0}, nullptr, kIdentity, "hole");
  held.push_back(hole->model->model);
  klGobGMGetModel(hole);
  // Each OnDie handler adds its object's name to died, so the order and count of deaths can be
  // read back.
  run("died = '' function victimDie() died = died .. 'victim' end  function holeDie() died = died .. 'hole' end");
  run("setEvent(victim, 'OnDie', victimDie)  setEvent(hole, 'OnDie', holeDie)");
  drelShootBullet(hole, nullptr, nullptr, &kIdentity);
  auto key = [&] { drelGobClassAt(GOBCLASS_BULLET)->onCustomKey(hole, -1, CUSTKEY_USER1); };

  // The first key sets the hole to resist blowers and makes its inner and outer blowers; the inner
  // one, a child 40 below, starts disabled.
  key();
  EXPECT_TRUE(drelGobResistsBlower(hole));
  KLGOB* inner = klGobFromHandle(data(hole)->innerBlower);
  KLGOB* outer = klGobFromHandle(data(hole)->outerBlower);
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(gob("innerblower"), inner);
  EXPECT_EQ(inner->parent, klGobGetHandle(hole));
  EXPECT_EQ(inner->position.z, -40);
  EXPECT_EQ(drelBlowerDataOf(outer)->radius, 200);
  EXPECT_EQ(drelBlowerDataOf(inner)->strength, -30);
  EXPECT_EQ(drelBlowerIsEnabled(inner), 0);
  // A 2 s real step lets the slowdown settle, so the factor is read at 0.15.
  ztSetRealDeltaT(2);
  drelDilateUpdate();
  ztSetRealDeltaT(kDt);
  EXPECT_NEAR(drelGetDilateFactor(), 0.15f, 1e-3);

  // The second key switches both blowers on and starts the rumble.
  key();
  EXPECT_EQ(drelBlowerIsEnabled(inner), 1);
  EXPECT_EQ(drelBlowerIsEnabled(outer), 1);
  // Only the first 7 characters of the shake sound are compared.
  EXPECT_EQ(std::string(scene->shakeSound, 7), "rumble2");
  // Stops the slowdown so it does not scale the frames that follow.
  drelDilateStop();

  const klGobHandle holeHandle = klGobGetHandle(hole), victimHandle = klGobGetHandle(victim);
  klAnimPlay(hole, ANIM_ACTION06, ANIMFLAG_NOTRANS);
  ASSERT_TRUE(klAnimIsPlaying(hole, ANIM_ACTION06));
  // In this frame the animation's keys fire and the hole and its victim are deleted.
  frame();
  ASSERT_TRUE(hole->flags & KLGOB_DELETED);
  EXPECT_TRUE(inner->flags & KLGOB_DELETED);
  EXPECT_TRUE(outer->flags & KLGOB_DELETED);
  EXPECT_TRUE(victim->flags & KLGOB_DELETED);
  EXPECT_EQ(text("died"), "victimhole");   // once each, in the physics list's order
  for (KLGOB* kept : {player, boss, far}) EXPECT_FALSE(kept->flags & KLGOB_DELETED) << kept->name;
  // The second frame removes the deleted objects, so their handles resolve to null.
  frame();   // the flush
  EXPECT_EQ(klGobFromHandle(holeHandle), nullptr);
  EXPECT_EQ(klGobFromHandle(victimHandle), nullptr);
  for (KLGOB* kept : {player, boss, far}) EXPECT_EQ(klGobFromHandle(klGobGetHandle(kept)), kept);
}

TEST_F(Bullet, TheToastLeavesItsItemAndTheDecoyGrenadeItsDecoy) {
  KLGOB* toast = shot(415, {1, 2, 3});
  // The key leaves an item at the toast's position, under the name looked up below.
  drelGobClassAt(GOBCLASS_BULLET)->onCustomKey(toast, -1, CUSTKEY_USER1);
  KLGOB* item = gob("talbotisadork");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(drelGetGobType(item), OBJ_TOASTITEM);
  EXPECT_EQ(item->position.z, 3);
  KLGOB* decoy = shot(424, {4, 5, 6});
  // The decoy grenade is deleted at once; the decoy it leaves appears among the scene's roots
  // after the next frame.
  drelBulletVanish(decoy);
  EXPECT_TRUE(decoy->flags & KLGOB_DELETED);
  frame();
  bool found = false;
  for (int i = 0; i < scene->roots.count; i++) {
    KLGOB* g = klGobFromHandle((klGobHandle)scene->roots.items[i]);
    if (g && drelGetGobType(g) == OBJ_DECOY) found = g->position.x == 4;
  }
  EXPECT_TRUE(found);
}

TEST_F(Bullet, AimTargets) {
  KLGOB* shooter = make("shooter", 7777);
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, fvector>> candidates;
    const char* aim;    // drelFindAimTarget's choice, "" none
    const char* seek;   // drelFindSeekTarget's
  } cases[] = {
      {"off-centre near beats centred far", {{"far", {0, 60, 0}}, {"near", {5, 20, 0}}}, "near", "near"},
      {"behind", {{"behind", {0, -20, 0}}}, "", ""},
      {"out of range", {{"away", {0, 120, 0}}}, "", ""},
      {"straight above", {{"above", {0, 0, 30}}}, "", ""},
      {"above ahead: aim drops the height, seek does not", {{"high", {0, 10, 30}}}, "high", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KLGOB*> made;
    for (auto& [name, at] : c.candidates) made.push_back(target(name, at));
    frame();
    // Aiming takes a cone of pi/3 and seeking one of pi/2, both with a range of 100.
    KLGOB* aim = drelFindAimTarget(shooter, &kIdentity, (float)M_PI / 3, 100);
    KLGOB* seek = drelFindSeekTarget(shooter, &kIdentity, (float)M_PI / 2, 100);
    EXPECT_EQ(aim ? std::string(aim->name) : "", c.aim);
    EXPECT_EQ(seek ? std::string(seek->name) : "", c.seek);
    for (KLGOB* g : made) klGobDelete(g);
    frame();
  }
  // Blocked by a solid wall; seekable only: found by seeking alone.
  KLGOB* t = target("t", {0, 30, 0});
  KLGOB* wall = make("wall", 624, "wall");
  wall->position = {0, 15, 0};
  frame();
  // The wall between them hides t from aiming.
  EXPECT_EQ(drelFindAimTarget(shooter, &kIdentity, (float)M_PI / 3, 100), nullptr);
  klGobDelete(wall);
  drelGobSetTargetable(t, 0);
  drelGobSetSeekable(t, 1);
  frame();
  EXPECT_EQ(drelFindAimTarget(shooter, &kIdentity, (float)M_PI / 3, 100), nullptr);
  // A seekable target that cannot be aimed at is found only by seeking.
  EXPECT_EQ(drelFindSeekTarget(shooter, &kIdentity, (float)M_PI / 3, 100), t);
}

TEST_F(Bullet, TheClassDataSavesIn84BytesAndLoadsBack) {
  KLGOB* shooter = make("shooter", 7777);
  KLGOB* g = shot(405, {0, 0, 0}, shooter);
  drelShootBullet(g, shooter, nullptr, nullptr);
  data(g)->bounces = 2;
  data(g)->lifetimeLeft = 12.5f;
  data(g)->contact.point = {1, 2, 3};
  // Non-default values in the fields, so the round trip shows each one read back.
  data(g)->landPending = 1;
  const drelGobClass& ops = *drelGobClassAt(GOBCLASS_BULLET);
  std::vector<uint8_t> saved = memoryWrite([&](klSaveStream* s) { ops.saveState(g, s); });
  ASSERT_EQ(saved.size(), (size_t)DREL_BULLET_SAVE_SIZE);

  drelGobRecord* r = g->record;
  void* before = r->classData;
  // Nulling the pointer makes loadState allocate a fresh block, so the old one can still be
  // compared.
  r->classData = nullptr;
  klSaveStream* in = klSaveOpenMemory(saved.data(), saved.size());
  ops.loadState(g, in);
  EXPECT_FALSE(klSaveFailed(in));
  klSaveClose(in);
  const drelBulletData* a = static_cast<drelBulletData*>(before);
  const drelBulletData* b = data(g);
  EXPECT_EQ(b->classRow, drelBulletClassFind(405));
  EXPECT_EQ(b->active, 1);
  EXPECT_EQ(b->bounces, 2);
  EXPECT_EQ(b->lifetimeLeft, 12.5f);
  EXPECT_EQ(b->shooter, klGobGetHandle(shooter));
  EXPECT_EQ(b->contact.point.z, 3);
  EXPECT_EQ(b->landPending, 1);
  // The sound is rebuilt from the index saved with it, so the same sound comes back.
  EXPECT_EQ(b->bounceSound, a->bounceSound);
  // The fresh block from loadState took its place, so the old one is freed here.
  ZT_FREE(before);

  // Another type that is no projectile class reads the zero row; a sound
  // index the object lacks reads as none.
  saved[80] = 9;
  // Set on the record, so the reload finds type 499 and gets the zero row.
  r->type = 499;
  in = klSaveOpenMemory(saved.data(), saved.size());
  ops.loadState(g, in);
  klSaveClose(in);
  EXPECT_EQ(data(g)->classRow->type, 0);
  EXPECT_EQ(data(g)->bounceSound, nullptr);
}

TEST_F(Bullet, RicochetsSitOffTheSurfaceAlongItOrAtTheEyeOfWhatWasHit) {
  KLGOB* fx = make("fx", 7777);
  const fvector point = {1, 2, 3}, normal = {1, 0, 0};
  drelBulletPlaceRicochet(fx, &point, &normal, nullptr);
  // The ricochet sits 0.1 off the surface along the normal: x 1 becomes 1.1.
  EXPECT_NEAR(fx->position.x, 1.1f, 1e-6);
  EXPECT_EQ(fx->prevPosition.x, fx->position.x);
  fvector up;
  QuatZDir(&up, &fx->orientation);
  // Its Z axis points along the surface normal.
  EXPECT_NEAR(up.x, 1, 1e-5);
  KLGOB* t = target("t", {0, 5, 0});
  quaternion left;
  QuatFromAxisAngle(&left, &klAxisZ, (float)M_PI / 2);
  drelBulletPlaceRicochetOnGob(fx, t, &left);
  EXPECT_EQ(fx->position.y, 5);
  // Placed on an object, it takes the target's eye, 1 above the base at y 5, and the given facing,
  // so pi/2 about Z gives forward -X.
  EXPECT_EQ(fx->position.z, 1);
  EXPECT_NEAR(forward(fx).x, -1, 1e-5);
}

}  // namespace
