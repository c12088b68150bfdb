// The sample's Max in the second hall: once Kurt walks into the hall he
// walks from "corner" to "far", jumps onto the ledge and fires his two uzis
// for a second, one arm a sixteenth of a second after the other. Max as the
// player of level 1 (a fixture script in the copy): his moves, turns,
// jetpacks, slow motion and guns by recorded input at 1/60 s a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/dreldilate.h"
#include "drel/drelfactory.h"
#include "drel/drelgametab.h"
#include "drel/drelgob.h"
#include "drel/drelhealth.h"
#include "drel/kinds/drelinv.h"
#include "drel/drellua.h"
#include "drel/kinds/drelmax.h"
#include "drel/kinds/drelmaxgun.h"
#include "drel/drelmode.h"
#include "drel/dreloptions.h"
#include "drel/kinds/drelplayer.h"
#include "kelm/klanim.h"
#include "kelm/klcommand.h"
#include "kelm/klfont.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klvec.h"
#include "tools/kindmodel.h"
#include "zent/ztinput.h"
#include "zent/ztmain.h"
#include "zent/ztshot.h"
#include "zent/zttime.h"
#include "keycodes.h"
#include "samplerun.h"

namespace {

class ScenarioMax : public SampleRun {};

TEST_F(ScenarioMax, MaxWalksToFarJumpsOntoTheLedgeAndFiresABurst) {
  ASSERT_TRUE(startInLevel(1));
  frames(30);
  KLGOB* max = klGobFromHandle(klGobFindByName("max"));
  ASSERT_NE(max, nullptr);
  drelMaxData* m = drelMaxDataOf(max);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->scripted, 1);
  EXPECT_EQ(m->armed, 2);
  EXPECT_EQ(number("Save.maxStep"), 0);
  frames(30);
  EXPECT_NEAR(max->position.x, -6, 1e-3);
  EXPECT_NEAR(max->position.y, 30, 1e-3);

  // Kurt by recorded input up to the door, through it once the first
  // hall's line has gone, and on until the camera behind him is in the
  // second hall: Max wakes.
  ASSERT_TRUE(walk({{0, 7, 0}}));
  for (int i = 0; i < 30 * 30 && number("Save.doorLocked") == 1; i++) frames(1);
  frames(40);   // the door slides open
  EXPECT_EQ(number("Save.maxStep"), 0);
  int frame = 0;
  for (; frame < 150 && number("Save.maxStep") == 0; frame++) press(klGetCommandBinding(COM_FORWARD));
  ASSERT_EQ(number("Save.maxStep"), 1) << "never woke; Kurt at " << drelGetPlayerGob()->position.y;
  EXPECT_EQ(number("Save.secondhall"), 1);
  EXPECT_LT(drelGetPlayerGob()->position.y, 24);
  for (; frame < 30 * 20 && number("Save.maxStep") < 2; frame++) frames(1);
  ASSERT_EQ(number("Save.maxStep"), 2) << "never reached far";
  const float dx = max->position.x - 0, dy = max->position.y - 26;
  EXPECT_LE(std::sqrt(dx * dx + dy * dy), 1.0f);

  // The jump, then the burst once he stands on the ledge.
  std::vector<std::vector<int>> shots(2);
  float lastTime[2] = {-1, -1};
  for (frame = 0; frame < 30 * 8 && number("Save.maxStep") < 5; frame++) {
    frames(1);
    for (int i = 0; i < 2; i++) {
      const klAnimState* s = m->arms[i].shoot;
      if (!s) continue;
      if (s->playing && s->speed > 0 && s->time < lastTime[i]) shots[i].push_back(frame);
      lastTime[i] = s->playing && s->speed > 0 ? s->time : 2;
    }
  }
  EXPECT_EQ(number("Save.maxStep"), 5);
  EXPECT_NEAR(max->position.z, 2, 0.05);
  EXPECT_NEAR(max->position.x, 5, 1.5);
  EXPECT_NEAR(max->position.y, 32, 1.5);
  ASSERT_GE(shots[0].size(), 4u);
  ASSERT_GE(shots[1].size(), 4u);
  // Each arm's cycle is 1/8 s; the second arm's lags the first by 1/16 s.
  for (size_t k = 0; k < 4; k++) {
    const double lag = (shots[1][k] - shots[0][k]) * (kFrameUs / 1e6);
    EXPECT_NEAR(lag, 1.0 / 16, kFrameUs / 1e6 * 1.01) << k;
  }
  EXPECT_EQ(scriptErrors(), "");
}

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// An instant save with Max in it: the independent reader finds his block
// field by field, and a load gives him back as he was.
TEST_F(ScenarioMax, HisBlockReadsApartAndLoadsTheSame) {
  ASSERT_TRUE(startInLevel(1));
  drelLuaDoString("EnterSecondHall(hall2)");
  frames(45);
  drelMaxData* m = drelMaxDataOf(klGobFromHandle(klGobFindByName("max")));
  ASSERT_NE(m, nullptr);
  const drelMaxData was = *m;
  drelLuaDoString("drelStartInstantSave('max.sav', 'Max')");
  frames(2);
  const std::string cmd = "/usr/bin/python3 " + std::string(DREL_SOURCE_DIR) + "/tests/drel/instant_save.py " +
                          DREL_SOURCE_DIR + "/drel/tables read save/max.sav > max.json";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream json("max.json");
  const std::string read{std::istreambuf_iterator<char>(json), std::istreambuf_iterator<char>()};
  const size_t at = read.find("\"armed count, jetpack handle");
  ASSERT_NE(at, std::string::npos);
  const size_t list = read.find('[', at);
  ASSERT_NE(list, std::string::npos);
  EXPECT_EQ(std::atoi(read.c_str() + list + 1), was.armed);   // the first word of the row
  EXPECT_NE(read.find("\"slot count\": 8", at), std::string::npos);
  // The fuzz target's seed: the level part of this file.
  if (const char* seed = getenv("DREL_MAX_SEED_WRITE")) {
    const std::vector<uint8_t> file = bytesOf("save/max.sav");
    std::ofstream(seed, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data() + DREL_IS_LEVEL), (std::streamsize)(file.size() - DREL_IS_LEVEL));
  }

  drelLuaDoString("drelStartInstantLoad('max.sav')");
  frames(3);
  KLGOB* back = klGobFromHandle(klGobFindByName("max"));
  drelMaxData* b = drelMaxDataOf(back);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->armed, was.armed);
  EXPECT_EQ(b->scripted, 1);
  EXPECT_FLOAT_EQ(b->speedFactor, 0.6f);
  for (int i = 0; i < DREL_MAX_ARMS; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b->arms[i].item, was.arms[i].item);
    EXPECT_EQ(b->arms[i].gun != KLGOB_NONE, was.arms[i].gun != KLGOB_NONE);
    EXPECT_EQ(b->arms[i].shoot, klGobGMFindAnim(back, ANIM_ACTION15 + i));
  }
  EXPECT_EQ(b->head, klGobGMGetSlot(back, klGobGMGetSltIndexByName(back, "MAX_HEAD")));
  EXPECT_EQ(b->inv.slotCount, 8);
  EXPECT_EQ(b->inv.stacking, 0);
  // His director steers the loaded Max, not a value kept from before: he
  // goes on with his round where the save left him.
  EXPECT_EQ(number("drelGetGobType(hallmax)"), 101);
  const double step = number("Save.maxStep");
  ASSERT_GE(step, 1);
  ASSERT_LT(step, 5);
  for (int i = 0; i < 30 * 10 && number("Save.maxStep") == step; i++) frames(1);
  EXPECT_GT(number("Save.maxStep"), step);
  EXPECT_EQ(scriptErrors(), "");
}

// Max as the player of level 1: the fixture scripts of the copy bind his
// commands to keys of their own and the mouse to the turn axis (leftwards
// positive), take the hall door away, make him at (px, py) with his HUD
// and fuel gauge and hand him play mode 2.
const char kMaxKeys[] =
    "MakeCommands(1, 0, 0, {'COM_JET', 'COM_MOUSELEFT', 'COM_MOUSERIGHT'})\n"
    "MakeCommands(4, 0, 0, {'COM_MAXEQUIP', 'COM_MAXUNEQUIP', 'COM_MAXINVNEXT', 'COM_MAXINVPREV'})\n"
    "klBindCommandI(COM_JET, 36)          -- J\n"
    "klBindCommandI(COM_MAXEQUIP, 18)     -- E\n"
    "klBindCommandI(COM_MAXUNEQUIP, 22)   -- U\n"
    "klBindCommandI(COM_MAXINVNEXT, 49)   -- N\n"
    "klBindCommandI(COM_MAXINVPREV, 24)   -- O\n"
    "klBindCommandI(COM_MOUSELEFT, 1005)\n"
    "klBindCommandI(COM_MOUSERIGHT, 1004)\n"
    "klMakeAxis(AXIS_MOUSELEFTRIGHT, COM_MOUSELEFT, COM_MOUSERIGHT, 0, 0, 1, 1)\n";
const char kMaxPlayer[] =
    "dofile('maxkeys')\n"
    "klGobDelete(halldoor)\n"
    "pmax = Make('pmax', OBJ_MAX, drelGetScene(), nil, px or 4, py or -10, 0.5, 'max')\n"
    "maxhud = Make('maxhud', OBJ_SCENERY, drelGetGuiScene(), nil, 0, 0, 0)\n"
    "maxgauge = Make('maxgauge', OBJ_SCENERY, drelGetGuiScene(), nil, 0, 0, -5, 'magnum')\n"
    "drelMaxSetGuiGobs(pmax, maxhud, maxgauge)\n"
    "drelSetPlayModeGobs(PLAYMODE_MAX, pmax, maxhud)\n"
    "drelSwitchPlayMode(PLAYMODE_MAX)\n";

constexpr float kDt = 1.0f / 60;
constexpr int kShoot = kKeyLeftCtrl, kJet = kKeyJ, kEquip = kKeyE, kUnequip = kKeyU, kNext = kKeyN,
              kPrev = kKeyO, kMouseLeft = ZT_CODE_MOUSE_LEFT;

class MaxPlayer : public SampleRun {
 protected:
  KLGOB* max = nullptr;
  drelMaxData* m = nullptr;

  void SetUp() override {
    SampleRun::SetUp();
    ASSERT_TRUE(addFile("scripts/maxkeys.lua", kMaxKeys));
    ASSERT_TRUE(addFile("scripts/maxplayer.lua", kMaxPlayer));
  }
  // Level 1 with Max its player, landed.
  void asPlayer(void) {
    ASSERT_TRUE(startInLevel(1));
    newMax();
  }
  // A new Max (the last one deleted), the player, landed.
  void newMax(void) {
    drelLuaDoString("if pmax then klGobDelete(pmax) end  dofile('maxplayer')");
    frames(40);
    max = klGobFromHandle(klGobFindByName("pmax"));
    m = drelMaxDataOf(max);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(klGobFromHandle(drelScene.playerObject), max);
    ASSERT_TRUE(drelPlayerIsOnGround(max));
  }
  // n frames of 1/60 s with the keys held, played through.
  void hold(std::initializer_list<int> keys, int n) { SampleRun::hold(keys, n, kDt); }
  // The same, a frame at a time, calling each after every frame.
  void holdEach(std::initializer_list<int> keys, int n, const std::function<void(int)>& each) {
    ASSERT_TRUE(play(held(keys, n, kDt)));
    for (int i = 0; i < n; i++) {
      frames(1);
      each(i);
    }
  }
  static float turnOf(float from, float to) {
    float d = std::fmod(to - from, 6.2831853f);
    if (d > 3.14159265f) d -= 6.2831853f;
    if (d < -3.14159265f) d += 6.2831853f;
    return d;
  }
};

// Forward from rest for a second; the turn keys at 4.5 times the turn
// factor on the ground.
TEST_F(MaxPlayer, RunsAndTurnsByRecordedKeys) {
  asPlayer();
  const float y0 = max->position.y;
  hold({kKeyUp}, 60);
  EXPECT_NEAR(max->position.y - y0, 10.9f, 0.1f);
  hold({}, 30);
  const float rate = drelGetTurnFactor() * 4.5f;
  const float yaw0 = QuatYaw(&max->orientation);
  hold({kKeyLeft}, 30);
  EXPECT_NEAR(turnOf(yaw0, QuatYaw(&max->orientation)) / (30 * kDt), rate, 0.05f);
  EXPECT_EQ(scriptErrors(), "");
}

// The same mouse movement turns Kurt by the axis value a frame and Max by
// the axis value x dt x 30.
TEST_F(MaxPlayer, TheMouseTurnsMaxByAxisTimesDtTimesThirtyAndKurtByTheAxis) {
  ASSERT_TRUE(startInLevel(1));
  drelLuaDoString("dofile('maxkeys')");
  frames(30);
  const klAxis* axis = klGetAxis(AXIS_MOUSELEFTRIGHT);
  ASSERT_NE(axis, nullptr);
  const float value = 0.02f, scale = axis->scale;
  Recording mouse;
  for (int i = 0; i < 30; i++) {
    mouse.event(kMouseLeft, value);
    mouse.frame(kDt);
  }
  KLGOB* kurt = drelGetPlayerGob();
  ASSERT_EQ(kurt, klGobFromHandle(klGobFindByName("player")));
  float yaw0 = QuatYaw(&kurt->orientation);
  ASSERT_TRUE(play(mouse));
  frames(30);
  EXPECT_NEAR(turnOf(yaw0, QuatYaw(&kurt->orientation)), 30 * value * scale, 1e-3f);

  newMax();
  yaw0 = QuatYaw(&max->orientation);
  ASSERT_TRUE(play(mouse));
  frames(30);
  EXPECT_NEAR(turnOf(yaw0, QuatYaw(&max->orientation)), 30 * value * scale * kDt * 30, 1e-3f);
  EXPECT_EQ(scriptErrors(), "");
}

// A landing at about 52 costs 10; the jetpack picked up, a refueller gives
// it fuel at 2 a second within 7.0 (at 6.9, not 7.1) and the gauge shows
// fuel / 10; no thrust within 0.5 s of a jump, then fuel falls 1 a second
// and the rise stops near 15. The atomic jetpack: 35.1 up at thrust 1
// against a gravity of 30, a glide of net -6, a refill at 2 a second to 4,
// the gauge at fuel / 4.
TEST_F(MaxPlayer, JetpacksByRecordedKeys) {
  kmModel atomic;   // the sample has no model of the atomic jetpack item
  atomic.slots = {kmBox("pack", {-0.2f, -0.1f, 0}, {0.2f, 0.1f, 0.5f})};
  ASSERT_TRUE(addFile("data/jetpackatm.mod", kmWrite(atomic)));
  asPlayer();
  drelLuaDoString("drelGobSetPositionXYZ(pmax, pmax.position.x, pmax.position.y, 45)");
  hold({}, 150);
  EXPECT_EQ(max->record->hitPoints, 190);

  drelLuaDoString("Make('pack', OBJ_JETPACK, drelGetScene(), nil, pmax.position.x, pmax.position.y, pmax.position.z)");
  hold({}, 5);
  ASSERT_EQ(m->jetpack, DREL_MAX_JETPACK);
  for (float d : {6.9f, 7.1f}) {
    SCOPED_TRACE(d);
    drelLuaDoString(("fueller = Make('fueller', OBJ_REFUELLER, drelGetScene(), nil, pmax.position.x + " +
                     std::to_string(d) + ", pmax.position.y, pmax.position.z)  drelGiveModel(fueller, 'magnum')")
                        .c_str());
    hold({}, 2);
    const float before = m->fuel;
    ASSERT_LT(before, 9);
    hold({}, 30);
    EXPECT_NEAR(m->fuel - before, d < 7 ? 1.0f : 0.0f, 2 * kDt);
    drelLuaDoString("klGobDelete(fueller)");
  }
  drelLuaDoString("fueller = Make('fueller', OBJ_REFUELLER, drelGetScene(), nil, pmax.position.x + 3, "
                  "pmax.position.y, pmax.position.z)  drelGiveModel(fueller, 'magnum')");
  KLGOB* gauge = klGobFromHandle(klGobFindByName("maxgauge"));
  ASSERT_NE(gauge, nullptr);
  const klAnimState* g = klGobGMFindAnim(gauge, ANIM_ACTION00);
  ASSERT_NE(g, nullptr);
  hold({}, 2);
  EXPECT_NEAR(g->time, m->fuel / 10, kDt * 1.01f);   // set, then a frame of its own
  hold({}, 60 * 6);
  EXPECT_FLOAT_EQ(m->fuel, 10.0f);
  drelLuaDoString("klGobDelete(fueller)");

  hold({kKeySpace}, 1);
  int firstThrust = -1;
  holdEach({kJet}, 59, [&](int f) {
    if (m->thrust > 0 && firstThrust < 0) firstThrust = f + 1;
  });
  EXPECT_NEAR(firstThrust * kDt, 0.5f, kDt * 1.01f);
  const float fuel0 = m->fuel;
  float top = 0;
  holdEach({kJet}, 120, [&](int) { top = std::fmax(top, max->physics->carriedVelocity.z); });
  EXPECT_NEAR(fuel0 - m->fuel, 2.0f, 2 * kDt);
  EXPECT_LT(top, 15.0f + 30 * kDt * 1.5f);
  EXPECT_GT(top, 14.0f);
  hold({}, 300);
  ASSERT_TRUE(drelPlayerIsOnGround(max));

  drelLuaDoString("Make('atom', OBJ_ATOMICJETPACK, drelGetScene(), nil, pmax.position.x, pmax.position.y, "
                  "pmax.position.z)");
  hold({}, 150);
  ASSERT_EQ(m->jetpack, DREL_MAX_ATOMIC);
  EXPECT_FLOAT_EQ(m->fuel, 4.0f);
  hold({kKeySpace}, 1);
  hold({}, 35);
  hold({kJet}, 1);
  float v0 = max->physics->carriedVelocity.z;
  hold({kJet}, 10);
  EXPECT_NEAR((max->physics->carriedVelocity.z - v0) / (10 * kDt), 35.1f - 30, 0.2f);
  hold({kJet}, 120);   // most of the fuel
  const float low = m->fuel;
  EXPECT_NEAR(low, 4.0f - 131 * kDt, 2 * kDt);
  hold({}, 30);
  EXPECT_NEAR(m->fuel - low, 1.0f, 2 * kDt);   // refilling while not jetting
  hold({}, 2);
  EXPECT_NEAR(g->time, m->fuel / 4, kDt * 1.01f);
  for (int f = 0; f < 600 && max->physics->carriedVelocity.z > 0; f++) hold({}, 1);
  hold({}, 2);
  v0 = max->physics->carriedVelocity.z;
  hold({}, 10);
  ASSERT_FALSE(drelPlayerIsOnGround(max));
  EXPECT_NEAR((max->physics->carriedVelocity.z - v0) / (10 * kDt), -6.0f, 0.2f);
  hold({}, 600);
  EXPECT_FLOAT_EQ(m->fuel, 4.0f);
  EXPECT_EQ(scriptErrors(), "");
}

// Slow motion by the press sequences, each character a frame: E equip with
// shoot held, . shoot alone, - nothing, N next, P previous, U unequip; W
// waits 2.1 s with shoot held. On, the factor reads 0.3 and it goes off
// after 9 s of game time.
TEST_F(MaxPlayer, FourEquipsWithShootHeldToggleSlowMotion) {
  asPlayer();
  struct Case {
    const char* presses;
    bool on;
  } cases[] = {
      {"E.E.E.E", true},       {"E.E.N.E.E", false}, {"E.E.N.E.E.E.E", true}, {"E.E.P.E.E", false},
      {"E.E.U.E.E", false},    {"E.E-E.E", false},   {"EEEE", false},         {"E.WE.E.E", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.presses);
    Recording r;
    auto frame = [&](std::initializer_list<int> keys) {
      for (int k : keys) r.event(k, 1.0f);
      r.frame(kDt);
    };
    int n = 0;
    for (const char* p = c.presses; *p; p++, n++) {
      switch (*p) {
        case 'E': frame({kShoot, kEquip}); break;
        case '.': frame({kShoot}); break;
        case '-': frame({}); break;
        case 'N': frame({kShoot, kNext}); break;
        case 'P': frame({kShoot, kPrev}); break;
        case 'U': frame({kShoot, kUnequip}); break;
        case 'W':
          for (int i = 0; i < 126; i++) frame({kShoot});
          n += 125;
          break;
      }
    }
    ASSERT_TRUE(play(r));
    frames(n);
    hold({}, 40);
    EXPECT_EQ(m->sloMo != 0, c.on);
    EXPECT_NEAR(drelGetDilateFactor(), c.on ? 0.3f : 1.0f, 1e-4f);
    if (c.on) {
      float game = 40 * kDt * 0.3f;   // about: the factor eased down within 0.5 s
      int f = 0;
      for (; f < 60 * 40 && m->sloMo; f++) {
        hold({}, 1);
        game += ztGetDeltaT();
      }
      EXPECT_FALSE(m->sloMo);
      EXPECT_NEAR(game, 9.0f, 0.15f) << f << " frames";
      EXPECT_FLOAT_EQ(drelGetDilateFactor(), 1.0f);
    }
    drelLuaDoString("drelMaxAbortSloMo(pmax)");
    hold({}, 5);
  }
  EXPECT_EQ(scriptErrors(), "");
}

// Each gun of the table, held on the trigger at a target 6 ahead: shots
// 1/rate + interval apart (within a frame), the damage and its bits on the
// target, the laser's and the rocket's projectiles leaving from the hand
// slot; two uzis a sixteenth of a second apart.
TEST_F(MaxPlayer, EachGunShootsAtItsPeriodByRecordedKeys) {
  ASSERT_TRUE(startInLevel(1));
  struct Case {
    int type;
    float period;
    int damage, projectile;
  } cases[] = {
      {OBJ_MAGNUM, 0.45f, 6, 0},      {OBJ_UZI, 0.125f, 4, 0},          {OBJ_UNMAGNUM, 0.45f, 6, 0},
      {OBJ_GATGUN, 0.125f, 8, 0},     {OBJ_SHOTGUN, 0.85f, 25, 0},      {OBJ_LASERCANNON, 0.45f, 0, 430},
      {OBJ_GUIDEDROCKET, 2.0f, 0, OBJ_GRROCKET},
  };
  drelLuaDoString("function Hit(self, attacker, amount, kind) hitN = hitN + 1 hitAmount = amount hitKind = kind end");
  int targets = 0;
  auto target = [&] {
    const std::string name = "target" + std::to_string(++targets);
    drelLuaDoString(("hitN = 0  hitAmount = 0  if target then klGobDelete(target) end  target = Make('" + name +
                     "', OBJ_SCENERY, drelGetScene(), nil, pmax.position.x, pmax.position.y + 6, 1, 'magnum')  "
                     "drelSetLuaEvent(target, 'OnDamage', Hit)")
                        .c_str());
    KLGOB* t = klGobFromHandle(klGobFindByName(name.c_str()));
    ASSERT_NE(t, nullptr);
    drelGobSetTargetable(t, 1);
    drelGobSetDamageFilter(t, DAMAGE_GOODGUY);
    drelGobGetRecord(t)->hitPoints = 1000;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    newMax();
    target();
    if (c.type != OBJ_UNMAGNUM) {
      // The unlimited magnum he starts with holstered by its key, then the gun.
      ASSERT_EQ(m->arms[0].item, OBJ_UNMAGNUM);
      hold({kUnequip}, 1);
      hold({}, 30);
      ASSERT_EQ(m->arms[0].item, 0);
      drelLuaDoString(("drelMaxGiveItem(pmax, " + std::to_string(c.type) + ", 1)").c_str());
    }
    hold({}, 20);   // the draw ends
    ASSERT_EQ(m->arms[0].item, c.type);
    const int hand = klGobGMGetSltIndexByName(max, "MAX_GUNHAND1");
    std::vector<int> shots;
    int hits = 0;
    size_t before = c.projectile ? ofType(c.projectile).size() : 0;
    bool placed = false;
    fvector at;
    quaternion q;
    klGobGMGetSlotWorld(max, hand, &at, &q);
    holdEach({kShoot}, (int)((c.period * 4 + 0.5f) * 60), [&](int f) {
      if (!c.projectile) {
        const int now = (int)number("hitN");
        if (now > hits) shots.push_back(f);
        hits = now;
        return;
      }
      const std::vector<KLGOB*> now = ofType(c.projectile);
      if (now.size() > before) {
        shots.push_back(f);
        if (!placed) {
          fvector d = now.back()->prevPosition;
          VectorSub(&d, &at);
          EXPECT_LT(VectorLength(&d), 0.05f);
          placed = true;
        }
      }
      before = now.size();
    });
    hold({}, 30);
    if (!c.projectile) {
      EXPECT_EQ(number("hitAmount"), c.damage);
      EXPECT_EQ(number("hitKind"), c.type == OBJ_SHOTGUN ? (DAMAGE_GOODGUY | DAMAGE_KNOCKDOWN) : DAMAGE_GOODGUY);
    } else {
      EXPECT_TRUE(placed);
    }
    ASSERT_GT(shots.size(), 2u);
    for (size_t i = 1; i < shots.size(); i++)
      EXPECT_NEAR((shots[i] - shots[i - 1]) * kDt, c.period, kDt * 1.01f) << "shot " << i;
  }

  newMax();
  target();
  hold({kUnequip}, 1);
  hold({}, 30);
  ASSERT_EQ(m->arms[0].item, 0);
  drelLuaDoString("drelMaxGiveItem(pmax, OBJ_UZI, 1)  drelMaxGiveItem(pmax, OBJ_UZI, 2)");
  hold({}, 20);
  ASSERT_EQ(m->armed, 2);
  std::vector<int> shots;
  int hits = 0;
  holdEach({kShoot}, 60, [&](int f) {
    const int now = (int)number("hitN");
    for (int k = hits; k < now; k++) shots.push_back(f);
    hits = now;
  });
  ASSERT_GT(shots.size(), 8u);
  // Arm 0, then arm 1 a sixteenth later; each arm at its own eighth.
  for (size_t i = 1; i < shots.size(); i += 2) EXPECT_NEAR((shots[i] - shots[i - 1]) * kDt, 1.0f / 16, kDt * 1.01f);
  for (size_t i = 2; i < shots.size(); i++) EXPECT_NEAR((shots[i] - shots[i - 2]) * kDt, 1.0f / 8, kDt * 1.01f);
  EXPECT_EQ(scriptErrors(), "");
}

// A magnum with one round left in the first arm and an uzi in the second:
// the shot by the trigger key empties it, the gun is thrown and gone by
// 1.2 s, and the uzi moves to the first arm once no arm animation plays.
// With every arm full, the equip key adds no gun.
TEST_F(MaxPlayer, AnEmptyGunIsThrownAndTheArmsCloseUp) {
  ASSERT_TRUE(startInLevel(1));
  newMax();
  hold({kUnequip}, 1);   // the unlimited magnum he starts with
  hold({}, 30);
  drelLuaDoString("drelMaxGiveItem(pmax, OBJ_MAGNUM, 1)");
  hold({}, 20);
  drelLuaDoString("drelMaxGiveItem(pmax, OBJ_UZI, 2)");
  hold({}, 20);
  ASSERT_EQ(m->arms[0].item, OBJ_MAGNUM);
  ASSERT_EQ(m->arms[1].item, OBJ_UZI);
  m->inv.slots[m->arms[0].slot].count = 1;
  const klGobHandle magnum = m->arms[0].gun, uzi = m->arms[1].gun;
  hold({kShoot}, 2);
  EXPECT_EQ(drelInventoryCountOf(&m->inv, OBJ_MAGNUM), 0);
  EXPECT_TRUE(klAnimIsPlaying(max, ANIM_ACTION05));   // the first arm's throw
  for (int f = 0; f < 60 && m->arms[0].gun == magnum; f++) hold({}, 1);
  KLGOB* thrown = klGobFromHandle(magnum);
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(drelGobClassId(thrown), GOBCLASS_MAXGUN);
  EXPECT_EQ(thrown->parent, KLGOB_NONE);
  const float thrownAt = drelParamFloat(thrown, 0);
  hold({}, 60);
  EXPECT_EQ(m->arms[0].gun, uzi);
  EXPECT_EQ(m->arms[0].item, OBJ_UZI);
  EXPECT_EQ(m->arms[1].item, 0);
  for (int f = 0; f < 120 && ztGetGlobalTime() - thrownAt < 1.2f - kDt / 2; f++) {
    ASSERT_NE(klGobFromHandle(magnum), nullptr) << ztGetGlobalTime() - thrownAt;
    hold({}, 1);
  }
  hold({}, 2);
  EXPECT_EQ(klGobFromHandle(magnum), nullptr);

  for (int s = 2; s < 5; s++) {
    drelLuaDoString(("drelMaxGiveItem(pmax, OBJ_MAGNUM, " + std::to_string(s) + ")").c_str());
    hold({}, 20);
  }
  ASSERT_EQ(m->arms[3].item, OBJ_MAGNUM);
  const int unlimited = 0;   // the unlimited magnum's slot, holstered
  ASSERT_EQ(drelInventoryTypeAt(&m->inv, unlimited), OBJ_UNMAGNUM);
  for (int k = 0; k < 8 && m->inv.current != unlimited; k++) hold({kNext}, 1), hold({}, 1);
  ASSERT_EQ(m->inv.current, unlimited);
  hold({kEquip}, 1);
  hold({}, 20);
  EXPECT_FALSE(drelInventoryIsMarked(&m->inv, unlimited));
  for (const drelMaxArm& a : m->arms) EXPECT_NE(a.item, OBJ_UNMAGNUM);
  EXPECT_EQ(scriptErrors(), "");
}

// Without a target in his cone the shot is a ray: Max by a crate of the
// second hall, looking down a little (page down), breaks it with the
// unlimited magnum he starts with, 6 a shot, its bar shown by each hit.
TEST_F(MaxPlayer, WithoutATargetHisShotIsARay) {
  ASSERT_TRUE(startInLevel(1));
  // The hall's walkers would come into his cone, and the sample's crates
  // are targets too: only the crate's slots are to be hit, by the ray.
  removeHallWalkers();
  drelLuaDoString("drelGobSetTargetable(crate1, 0)");
  drelLuaDoString("px, py = -1, 35");
  newMax();
  ASSERT_EQ(m->arms[0].item, OBJ_UNMAGNUM);
  KLGOB* crate = klGobFromHandle(klGobFindByName("crate1"));
  ASSERT_NE(crate, nullptr);
  hold({klGetCommandBinding(COM_LOOKDOWN)}, 10);
  hold({}, 50);
  std::vector<int> costs;
  int hp = drelGetHitpoints(crate);
  const klGobHandle handle = klGobGetHandle(crate);   // it goes once it has sunk
  holdEach({kShoot}, 60 * 3, [&](int) {
    KLGOB* still = klGobFromHandle(handle);
    if (!still) return;
    const int now = drelGetHitpoints(still);
    if (now == hp) return;
    costs.push_back(hp - now);
    hp = now;
    if (now > 0) {
      EXPECT_GT(drelGetHealthBar()->timeLeft, 0);
      EXPECT_FLOAT_EQ(drelGetHealthBar()->value, now * 0.005f);
    }
    drelHideBossHealthBar();
  });
  EXPECT_EQ(costs, (std::vector<int>{6, 6, 6, 2}));
  EXPECT_EQ(scriptErrors(), "");
}

// His HUD under Xvfb: hit points, fuel and counts in their colours where
// their cells begin; the unlimited magnum shows no count.
struct Ink {
  int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1, n = 0;
};

Ink inkOf(const std::vector<uint8_t>& rgb, int w, int h, int r, int g, int b) {
  Ink k;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t* p = &rgb[((size_t)(h - 1 - y) * w + x) * 3];
      if (std::abs(p[0] - r) > 24 || std::abs(p[1] - g) > 24 || std::abs(p[2] - b) > 24) continue;
      k.left = std::min(k.left, x), k.right = std::max(k.right, x);
      k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
      k.n++;
    }
  return k;
}

TEST_F(MaxPlayer, HisHudShowsHisNumbers) {
  asPlayer();
  drelLuaDoString("drelMaxGiveItem(pmax, OBJ_UZI, 1) "
                  "Make('pack', OBJ_JETPACK, drelGetScene(), nil, pmax.position.x, pmax.position.y, pmax.position.z)");
  frames(5);
  ASSERT_EQ(m->jetpack, DREL_MAX_JETPACK);
  // The hall's line at the bottom hides texts there while it shows.
  for (int i = 0; i < 900 && number("drelDialogIsDone()") != 1; i++) frames(1);
  m->fuel = 7.5f;
  frames(1);
  const int w = ztGetClientWidth(), h = ztGetClientHeight();
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  ztGrabScreen(rgb.data());
  klFont* font = klFontFind("font");
  ASSERT_NE(font, nullptr);
  struct Number {
    const char* text;
    int r, g, b;
    float right, scale, y, cell;
  } numbers[] = {
      {"200", 255, 214, 84, 0.913f, 0.027f, 0.843f, 0.054f},   // hit points
      {"75", 212, 36, 59, 0.914f, 0.02f, 0.758f, 0.04f},       // fuel x 10
  };
  for (const Number& n : numbers) {
    SCOPED_TRACE(n.text);
    Ink k = inkOf(rgb, w, h, n.r, n.g, n.b);
    if (n.r == 212) {
      // The count of the uzis draws in the same colour, further left and lower.
      Ink only;
      for (int y = 0; y < h; y++)
        for (int x = (int)((n.right - 0.1f) * w); x < w; x++) {
          const uint8_t* p = &rgb[((size_t)(h - 1 - y) * w + x) * 3];
          if (y > (n.y + n.cell) * h + 2 || std::abs(p[0] - n.r) > 24 || std::abs(p[1] - n.g) > 24 ||
              std::abs(p[2] - n.b) > 24)
            continue;
          only.left = std::min(only.left, x), only.right = std::max(only.right, x);
          only.top = std::min(only.top, y), only.bottom = std::max(only.bottom, y);
          only.n++;
        }
      k = only;
    }
    ASSERT_GT(k.n, 10);
    const float left = (n.right - klFontTextWidth(font, n.text) * n.scale) * w;
    EXPECT_GE(k.left, left - 2);
    EXPECT_LE(k.left, left + n.cell * w);
    EXPECT_GE(k.top, n.y * h - 2);
    EXPECT_LE(k.bottom, (n.y + n.cell) * h + 2);
  }
  // The uzis' count, 200, in the second slot's cell: at 0.83 - 0.0995.
  Ink count = inkOf(rgb, w, h, 212, 36, 59);
  const float slot1 = (0.83f - 0.0995f - klFontTextWidth(font, "200") * 0.04f) * w;
  EXPECT_GE(count.left, slot1 - 2);
  EXPECT_LE(count.left, slot1 + 0.04f * w);
  EXPECT_GE(count.bottom, 0.875f * h);
  // The unlimited magnum of the first slot shows no count in its cell.
  ASSERT_EQ(drelInventoryTypeAt(&m->inv, 0), OBJ_UNMAGNUM);
  auto countInk = [&](float from, float to) {   // in the counts' row, between two fractions of the width
    int n = 0;
    for (int y = (int)(0.87f * h); y < h; y++)
      for (int x = (int)(from * w); x < (int)(to * w) && x < w; x++) {
        const uint8_t* p = &rgb[((size_t)(h - 1 - y) * w + x) * 3];
        if (std::abs(p[0] - 212) <= 24 && std::abs(p[1] - 36) <= 24 && std::abs(p[2] - 59) <= 24) n++;
      }
    return n;
  };
  EXPECT_GT(countInk(0.83f - 2 * 0.0995f + 0.01f, 0.83f - 0.0995f + 0.01f), 10);   // the uzis' 200
  EXPECT_EQ(countInk(0.83f - 0.0995f + 0.01f, 0.83f + 0.045f), 0);
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
