// The game script package over the real script host: what it registers,
// the argument rule of every bound function, its variables and fields.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drel/drelbind.h"
#include "drel/drelgob.h"
#include "drel/drelkinds.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelmenu.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/drelpause.h"
#include "drel/kinds/drelmax.h"
#include "drel/kinds/drelplayer.h"
#include "drel/kinds/drelwalker.h"
#include "gamerig.h"
#include "glwindow.h"
#include "kelm/klanim.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klpoly.h"
#include "kelm/klquat.h"
#include "kelm/klrigid.h"
#include "kelm/klshatter.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "tools/modwrite.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"
#include "tolua/tolua.h"

namespace {

std::vector<std::vector<std::string>> table(const std::string& name) { return tableRows("drel/bind/" + name); }

class GamePackage : public GameRig {
 protected:
  void SetUp() override {
    drelLuaUseGamePackage();
    GameRig::SetUp();
    g_runningaverage = 10;
    g_userealshadows = 0;
  }
  void TearDown() override {
    GameRig::TearDown();
    drelLuaSetGamePackage(nullptr);
  }
  bool isCFunction(const char* global) {
    lua_beginblock();
    bool f = lua_iscfunction(lua_getglobal(global));
    lua_endblock();
    return f;
  }
};

TEST_F(GamePackage, RegistersEveryFunctionConstantTypeAndVariable) {
  auto functions = table("functions.tsv");
  ASSERT_EQ(functions.size(), 302u);
  ASSERT_EQ(drelLuaGameCatalog_count, 302);
  for (int i = 0; i < 302; i++) {
    EXPECT_EQ(drelLuaGameCatalog[i].name, functions[i][0]);
    EXPECT_TRUE(isCFunction(functions[i][0].c_str())) << functions[i][0];
  }

  auto constants = table("constants.tsv");
  ASSERT_EQ(constants.size(), 502u);
  for (const auto& row : constants) EXPECT_EQ(number(row[0].c_str()), std::stod(row[1])) << row[0];
  run("a = OBJ_HYDE  b = OBJ_DEFAULTCAMERA  c = ANIM_NONE  d = ANIM_DEFAULT  e = DIALOGFLAG_BOTTOM"
      "  f = COM_MAXUNEQUIP");
  EXPECT_EQ(number("a"), 103);
  EXPECT_EQ(number("b"), 110);
  EXPECT_EQ(number("c"), -1);
  EXPECT_EQ(number("d"), 0);
  EXPECT_EQ(number("e"), 0);
  EXPECT_EQ(number("f"), 139);

  // The three variables, with their start values.
  auto globals = table("globals.tsv");
  ASSERT_EQ(globals.size(), 3u);
  run("r = g_runningaverage  s = g_userealshadows  t = tag(gamecontrol)");
  EXPECT_EQ(number("r"), 10);
  EXPECT_EQ(number("s"), 0);
  EXPECT_EQ(number("t"), tolua_tag("DRELGAMECONTROL"));
  // Seven types of their own tags; an engine value is a game value.
  std::set<int> tags;
  for (const char* t : {"quaternion", "KLSCENE", "fvector", "DRELGAMECONTROL", "DRELMENUITEM", "KLGOB", "DRELMENU"})
    tags.insert(tolua_tag(t));
  EXPECT_EQ(tags.size(), 7u);
  run("g = klGobCreate('g')  drelGobSetBullseye(g, 2.5)  n = g.name");
  EXPECT_EQ(text("n"), "g");
}

// Every bound function that declares a required argument stops at the first, missing.
TEST_F(GamePackage, EachFunctionCalledWithoutArgumentsNamesTheFirst) {
  int checked = 0;
  for (int i = 0; i < drelLuaGameCatalog_count; i++) {
    const drelBindEntry& e = drelLuaGameCatalog[i];
    std::string args = e.args;
    if (args.empty()) continue;
    std::string first = args.substr(0, args.find(','));
    first = first.substr(0, first.find(' '));   // "int in/out" is tested as an int
    if (first[0] == '[') continue;   // an optional first argument: the call is complete
    std::string expected = first == "int" || first == "float" ? "number" : first == "text" ? "string" : first;
    std::string t = errorOf(std::string(e.name) + "()");
    EXPECT_NE(t.find(std::string("lua: error in function '") + e.name + "'."), std::string::npos) << t;
    EXPECT_NE(t.find("argument #1 is '[no object]'; '" + expected + "' expected."), std::string::npos) << t;
    checked++;
  }
  EXPECT_GT(checked, 60);
  // One beyond the last, and nil for an optional number.
  EXPECT_NE(errorOf("drelDiffScale(1, 2)").find("argument #2 is 'number'; '[no object]' expected."),
            std::string::npos);
  EXPECT_NE(errorOf("drelAdvanceCheckpoint(1, nil)").find("argument #2 is 'nil'; 'number' expected."),
            std::string::npos);
}

TEST_F(GamePackage, CallsReachTheGame) {
  run("drelSetDifficulty(1.0)  a = drelDiffScale(10)  b = drelSaveGame(3)  c = drelAdvanceCheckpoint(1)"
      "  d = drelGetDifficulty()  e = drelIsDamageType(DAMAGE_LAVA + DAMAGE_AREA, DAMAGE_AREA)");
  EXPECT_EQ(number("a"), 20);
  EXPECT_EQ(number("b"), 0);   // the stubs test their arguments and answer 0
  EXPECT_EQ(number("c"), 0);
  EXPECT_EQ(number("d"), 1.0);
  EXPECT_NE(number("e"), 0);
  // Untyped arguments pass untested: a function becomes the object's method.
  run("o = drelCreateObjectLua('o', OBJ_SCENERY, drelGetScene())  drelGobSetDamageFilter(o, 2.9)"
      "  f = drelGobGetDamageFilter(o)  drelSetLuaEvent(o, 'OnUpdate', function(self) hit = 1 end)"
      "  t = drelGetGobType(o)  s = drelGetScene()");
  EXPECT_EQ(number("f"), 2);
  EXPECT_EQ(number("t"), 800);
  KLGOB* o = gob("o");
  ASSERT_NE(o, nullptr);
  frame();
  EXPECT_EQ(number("hit"), 1);
}

TEST_F(GamePackage, VariablesStoreNumbersTruncatedAndRefuseOtherTypes) {
  const std::string bad = "lua: invalid type in variable assignment.";
  run("gamecontrol.showmenu = 0.9  gamecontrol.vvtab = 2  g_runningaverage = 2.9  g_userealshadows = -1.5");
  EXPECT_EQ(drelControl.showMenu, 0);
  EXPECT_EQ(drelControl.varViewTab, 2);
  EXPECT_EQ(g_runningaverage, 2);
  EXPECT_EQ(g_userealshadows, -1);
  run("v = gamecontrol.vvtab  c = gamecontrol.showconsole");
  EXPECT_EQ(number("v"), 2);
  EXPECT_EQ(number("c"), 1);
  struct Case {
    const char* chunk;
    const char* found;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{{"gamecontrol.showmenu = 'on'", "string", "number"},
                                         {"g_runningaverage = nil", "nil", "number"},
                                         {"g_userealshadows = {}", "table", "number"},
                                         {"gamecontrol = 3", "number", "DRELGAMECONTROL"},
                                         {"gamecontrol = nil", "nil", "DRELGAMECONTROL"}}) {
    std::string t = errorOf(c.chunk);
    EXPECT_EQ(t.find(bad), 0u) << c.chunk << ": " << t;
    EXPECT_NE(t.find(std::string("value is '") + c.found + "'; '" + c.expected + "' expected."), std::string::npos)
        << c.chunk << ": " << t;
  }
  EXPECT_EQ(drelControl.showMenu, 0);
  EXPECT_EQ(g_runningaverage, 2);
  EXPECT_EQ(g_userealshadows, -1);
  // The global is the block itself: assigning it copies the block onto itself.
  run("gc = gamecontrol  gamecontrol = gc  gc.enablescripts = 0");
  EXPECT_EQ(drelControl.enableScripts, 0);
  EXPECT_EQ(drelControl.varViewTab, 2);
}

TEST_F(GamePackage, DestroyedObjectsReadAsNilAndNilIsNoFieldValue) {
  run("g = drelCreateObjectLua('g', OBJ_SCENERY, drelGetScene())  p = g.position  o = g.orientation"
      "  h = drelCreateObjectLua('h', OBJ_SCENERY, drelGetScene())  hp = h.position"
      "  drelSetAITargetGob(g)");
  KLGOB* h = gob("h");
  ASSERT_NE(h, nullptr);
  for (const char* chunk : {"h.position = nil", "h.orientation = nil", "h.name = nil", "h.name = {}"}) {
    std::string t = errorOf(chunk);
    EXPECT_EQ(t.find("lua: invalid type in variable assignment."), 0u) << chunk << ": " << t;
  }
  EXPECT_STREQ(h->name, "h");
  run("k = g  klGobDelete(g)");
  frame();   // flushed: the object is gone, k still holds its value
  run("t = drelGetGobType(k)  drelSetAITargetGob(h)  drelSetAITargetGob(k)  a = drelGetAITargetGob()");
  EXPECT_EQ(number("t"), 0);
  EXPECT_TRUE(isNil("a"));   // g passed as null, as nil is
  EXPECT_EQ(errorOf("n = k.name"), "lua: invalid 'self' in accessing variable 'name'");
  EXPECT_EQ(errorOf("n = k.position"), "lua: invalid 'self' in accessing variable 'position'");
  // A vector of a gone object is no value for another's position.
  h->position = {1, 2, 3};
  EXPECT_EQ(errorOf("h.position = p"),
            "lua: invalid type in variable assignment.      value is 'nil'; 'fvector' expected. ");
  EXPECT_EQ(h->position.x, 1.0f);
  run("h.name = 'a name longer than sixteen'  n = h.name");
  EXPECT_EQ(text("n"), "a name longer than sixteen");
}

// A name a script gave goes with its object: create, rename to a long
// text and delete, many times, and the allocated total stays.
TEST_F(GamePackage, RenamedObjectsGiveTheirNamesBack) {
  const char* cycles =
      "for i = 1, 200 do g = klGobCreate('g')  g.name = strrep('n', 4000)  g.name = strrep('m', 4000)"
      "  klGobDelete(g) end";
  run(cycles);
  frame();
  const int32_t before = ztGetAllocatedBytes();
  run(cycles);
  frame();
  EXPECT_LT(ztGetAllocatedBytes() - before, 64 * 1024);
}

}  // namespace

// The host's package and the instant save's two come with the game package
// and the engine's: every name of their table is bound, and the wrapped
// functions check their arguments as the bound functions do.
TEST_F(GamePackage, EveryNameOfTheOwnPackagesIsBound) {
  auto rows = table("packages.tsv");
  ASSERT_EQ(rows.size(), 14u);
  for (const auto& row : rows) {
    if (row[0] == "-") continue;   // the error method
    EXPECT_TRUE(isCFunction(row[0].c_str())) << row[0] << " of " << row[2];
  }
  EXPECT_EQ(errorOf("error('raised')"), "lua: raised");
  EXPECT_NE(errorOf("drelGetGob('x')").find("lua: error in function 'drelGetGob'."), std::string::npos);
  EXPECT_NE(errorOf("drelCanSaveGameNow(1)").find("in function 'drelCanSaveGameNow'"), std::string::npos);
}

// What the sample game's scripts call exists in the game's script state:
// a binding that went missing from every table shows here.
TEST_F(GamePackage, EveryFunctionTheSampleScriptsCallIsBound) {
  const std::regex call(R"((function\s+)?\b((?:drel|zt|kl)\w*|print|echo|dofile)\s*\()");
  std::set<std::string> called;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(DREL_SOURCE_DIR) + "/tools/sample/scripts")) {
    std::ifstream f(entry.path());
    const std::string text{std::istreambuf_iterator<char>(f), {}};
    for (auto m = std::sregex_iterator(text.begin(), text.end(), call); m != std::sregex_iterator(); ++m)
      if (!(*m)[1].matched) called.insert((*m)[2]);
  }
  EXPECT_GT(called.size(), 30u);
  for (const std::string& name : called) EXPECT_TRUE(isCFunction(name.c_str())) << name;
}

namespace {

// A level of one object of each kind the factory makes, with the player
// and the camera set, and the values a script can hold besides: the
// scenes, an orientation, a menu and its item, a flushed object.
class GameCalls : public GamePackage {
 protected:
  static void SetUpTestSuite() { openGLWindow(64, 48); }
  void SetUp() override {
    GamePackage::SetUp();
    putModel("crate", mwWriteModel(mwCube()));
    drelGuiInit();
    KLGOB* stale = make("stale", 800);
    setGob("K", stale);
    klGobDelete(stale);
    frame();
    level();
    run("S = drelGetScene()  G = drelGetGuiScene()  Q = crate.orientation"
        "  M = drelCreateMenu(0, 0, 1, 1, 1)  MI = drelCreateMenuItem(M, 'item')  drelSetCurrentMenu(M, 1)");
  }
  void TearDown() override {
    drelGuiShutdown();
    GamePackage::TearDown();
  }
  static void setGob(const char* global, KLGOB* g) {
    lua_beginblock();
    drelPushGob(g);
    lua_setglobal(global);
    lua_endblock();
  }
  // Makes anew each object of the level that a call before destroyed.
  void level() {
    struct Kind {
      const char* name;
      int type;
    };
    static const Kind kinds[] = {
        {"camera", 110},  {"kurt", 100},     {"max", 101},      {"doc", 102},       {"hyde", 103},
        {"walker", 201},  {"fish", 212},     {"doganfish", 218}, {"turret", 230},   {"sphere", 240},
        {"civ", 250},     {"item", 300},     {"shot", 401},     {"blower", 500},    {"generator", 510},
        {"lava", 530},    {"spawner", 540},  {"refueller", 560}, {"decoy", 570},    {"glove", 590},
        {"crate", 800},   {"box", 801},      {"light", 802},    {"dialog", 1000},   {"ambient", 1101}};
    bool remade = false;
    for (const Kind& k : kinds) {
      if (drelBindGob(gob(k.name))) continue;
      setGob(k.name, make(k.name, k.type, "crate", 1, 1, 1, 1));
      remade = true;
    }
    objects.clear();
    for (const Kind& k : kinds) objects.push_back(k.name);
    if (remade) {
      drelSetPlayModeGobs(PLAYMODE_KURT, gob("kurt"), nullptr);
      drelApplyPlayMode(PLAYMODE_KURT);
    }
  }
  // The declared argument types of a catalog entry: "int", "[float]" ...
  // become int, float; "int in/out" an int.
  static std::vector<std::string> types(const drelBindEntry& e) {
    std::vector<std::string> out;
    std::string args = e.args;
    for (size_t at = 0; at < args.size();) {
      size_t end = args.find(", ", at);
      std::string a = args.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (a[0] == '[') a = a.substr(1, a.find_first_of("=]") - 1);
      out.push_back(a.substr(0, a.find(' ')));
      at = end == std::string::npos ? args.size() : end + 2;
    }
    return out;
  }
  static std::string valueOf(const std::string& type, const std::string& object) {
    if (type == "int") return "1";
    if (type == "float") return "0.5";
    if (type == "text") return "'crate'";
    if (type == "KLGOB") return object;
    if (type == "KLSCENE") return "S";
    if (type == "quaternion") return "Q";
    if (type == "DRELMENU") return "M";
    if (type == "DRELMENUITEM") return "MI";
    return "function(self) end";   // any
  }
  // Calls the function, then runs a frame of the level; true when the
  // host is still sound afterwards.
  bool call(const drelBindEntry& e, const std::vector<std::string>& values, bool typed) {
    std::string chunk = std::string("r1, r2, r3 = ") + e.name + "(";
    for (size_t i = 0; i < values.size(); i++) chunk += (i ? ", " : "") + values[i];
    std::string said = errorOf(chunk + ")");
    if (typed && said.find(std::string("error in function '") + e.name + "'") != std::string::npos)
      refused.push_back(chunk);
    drelPauseOff();   // a paused game would skip the frame's updates
    frame();
    draw();
    if (const char* bad = nonFinite()) {
      unsound.push_back(std::string(bad) + " after " + chunk + ")");
      repair();
    }
    return errorOf("alive = 1") == "" && number("alive") == 1;
  }
  // What turns numbers into text and indices: each character's HUD and
  // the menus, with the menu item the scripts hold.
  void draw() {
    for (const char* who : {"kurt", "max", "doc", "hyde"})
      if (KLGOB* g = gob(who))
        if (drelHudFn hud = drelKindsFindHud(drelGobClassId(g))) hud(g);
    drelMenuDraw();
  }
  // The first live object whose placement, movement or speeds a call made
  // non-finite: its own numbers, its components' and its kind's.
  static const char* nonFinite() {
    for (int slot = 0; slot < KLGOB_MAX_HANDLES; slot++) {
      KLGOB* g = klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(slot), (uint16_t)slot));
      if (g && !finiteObject(g)) return g->name ? g->name : "?";
    }
    return nullptr;
  }
  static bool finiteObject(KLGOB* g) {
    bool finite = true;
    eachNumber(g, [&finite](float f) { finite = finite && std::isfinite(f); });
    return finite;
  }
  static std::vector<float> numbersOf(KLGOB* g) {
    std::vector<float> v;
    eachNumber(g, [&v](float f) { v.push_back(f); });
    return v;
  }
  template <class F>
  static void eachNumber(KLGOB* g, F&& number) {
    auto vector = [&number](const fvector& f) {
      number(f.x);
      number(f.y);
      number(f.z);
    };
    vector(g->position);
    for (float f : {g->orientation.w, g->orientation.x, g->orientation.y, g->orientation.z}) number(f);
    if (const klPhysics* p = g->physics)
      for (const fvector* f : {&p->inputVelocity, &p->impulse, &p->carriedVelocity, &p->endVelocity}) vector(*f);
    if (const klRigidBody* b = g->rigidBody)
      for (const fvector* f : {&b->state.P, &b->state.L, &b->velocity, &b->angularVelocity}) vector(*f);
    if (const klModelInstance* m = g->model) {
      for (int i = 0; m->anims && i < m->animCount; i++) {
        number(m->anims[i].speed);
        number(m->anims[i].time);
      }
      for (int i = 0; m->slots && i < m->slotCount; i++)
        for (int k = 0; m->slots[i].pieces && k < m->slots[i].pieceCount; k++) {
          vector(m->slots[i].pieces[k].centre);
          vector(m->slots[i].pieces[k].velocity);
        }
    }
    if (const drelWalkerData* w = drelWalkerDataOf(g)) {
      for (float f : {w->desiredHeading, w->jumpVerticalSpeed, w->jumpHorizontalSpeed}) number(f);
      vector(w->moveTarget);
      vector(w->penCentre);
    }
    if (const drelMaxData* m = drelMaxDataOf(g))
      for (float f : {m->headingGoal, m->jumpUp, m->jumpPlanar}) number(f);
  }
  // Deletes every object a fault reached (the level makes them anew), so
  // that one fault shows once.
  void repair() {
    for (int slot = 0; slot < KLGOB_MAX_HANDLES; slot++)
      if (KLGOB* g = klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(slot), (uint16_t)slot)))
        if (!finiteObject(g)) klGobDelete(g);
    klGobFlushDeleted(scene);
  }
  // The object of the kind a function's name tells of; Kurt for the rest.
  static const char* fitting(const std::string& name) {
    static const std::pair<const char*, const char*> kinds[] = {
        {"Walker", "walker"}, {"Blower", "blower"},   {"Bullet", "shot"},    {"Max", "max"},
        {"Doc", "doc"},       {"Hyde", "hyde"},       {"Turret", "turret"},  {"Spawner", "spawner"},
        {"Doganfish", "doganfish"}, {"Zizzy", "sphere"}, {"Conehead", "civ"}, {"Camera", "camera"},
        {"Item", "item"},     {"Dialog", "dialog"},   {"Sound", "ambient"},  {"Light", "light"}};
    for (const auto& k : kinds)
      if (name.find(k.first) != std::string::npos) return k.second;
    return "kurt";
  }
  std::vector<std::string> objects;
  std::vector<std::string> refused;   // typed calls the wrapper turned down
  std::vector<std::string> unsound;   // calls that left an object placed at NaN or infinity
};

// Every function of the package with values of its declared types (each
// kind of object in turn where it takes one), then with nil in each place,
// a flushed object, and NaN and infinities for numbers: no crash, and the
// script host goes on. The catalog is dealt into shards that run as tests
// of their own, so the sanitizer build spreads them over the processors.
constexpr int kCallShards = 8;
class GameCallShard : public GameCalls, public ::testing::WithParamInterface<int> {};

TEST_P(GameCallShard, EveryFunctionTakesItsTypesNilStaleObjectsAndNaN) {
  ASSERT_EQ(drelLuaGameCatalog_count, 302);
  for (int i = GetParam(); i < drelLuaGameCatalog_count; i += kCallShards) {
    const drelBindEntry& e = drelLuaGameCatalog[i];
    SCOPED_TRACE(e.name);
    std::vector<std::string> t = types(e);
    bool takesGob = std::find(t.begin(), t.end(), "KLGOB") != t.end();
    for (size_t o = 0; o < (takesGob ? objects.size() : 1); o++) {
      level();
      std::vector<std::string> v;
      for (const std::string& type : t) v.push_back(valueOf(type, objects[o]));
      ASSERT_TRUE(call(e, v, true)) << objects[o];
    }
    // Odd values go with the object of the kind the function is for, so
    // that a projectile is fired, a blower blows and a walker jumps.
    const char* fit = fitting(e.name);
    for (size_t a = 0; a < t.size(); a++) {
      std::vector<const char*> odd = {"nil"};
      if (t[a] == "KLGOB") odd.push_back("K");
      if (t[a] == "int" || t[a] == "float")
        odd.insert(odd.end(), {"(0/0)", "(1/0)", "(-1/0)", "-1e30", "-1", "1e9", "1e39", "3e9", "-3e9",
                                "2147483647", "-2147483648", "1e308", "-1e300"});
      for (const char* x : odd) {
        level();
        std::vector<std::string> v;
        for (const std::string& type : t) v.push_back(valueOf(type, fit));
        v[a] = x;
        ASSERT_TRUE(call(e, v, false)) << "argument " << a + 1 << " " << x;
      }
    }
  }
  // Typed values pass every wrapper's test.
  EXPECT_TRUE(refused.empty()) << refused.front();
  EXPECT_TRUE(unsound.empty()) << unsound.size() << ", the first: " << unsound.front();
}

INSTANTIATE_TEST_SUITE_P(Shards, GameCallShard, ::testing::Range(0, kCallShards));

// Non-finite placements are refused with a line of their own, and the
// object stays where it was; nothing is made at such a place.
TEST_F(GameCalls, NonFinitePlacementsAreRefused) {
  KLGOB* kurt = gob("kurt");
  kurt->position = {1, 2, 3};
  kurt->orientation = {1, 0, 0, 0};
  struct Case {
    const char* chunk;
    const char* said;
  };
  for (const Case& c : std::vector<Case>{
           {"drelGobSetPositionXYZ(kurt, 0/0, 0, 0)", "drelGobSetPositionXYZ: argument 2"},
           {"drelGobSetOrientation(kurt, 0, 1/0, 0)", "drelGobSetOrientation: argument 3"},
           {"drelGobPointToXYZ(kurt, 0, 0, -1/0)", "drelGobPointToXYZ: argument 4"},
           {"made = drelCreateObjectLua('m', 800, S, nil, nil, 0/0)", "drelCreateObjectLua: argument 6"},
           {"made = drelRegisterObject('m', 800, S, nil, -1, 0, 0, 0, 1e39, 0, 0, 0, 'crate', 0, 0, 0, 0, nil, nil)",
            "drelRegisterObject: argument 9"},
           {"drelShootBulletLua(shot, kurt, nil, 1e39, 1, 0)", "drelShootBulletLua: argument 4"},
           {"drelWalkerJumpRandomDirection(walker, 0/0, 5)", "drelWalkerJumpRandomDirection: argument 2"},
           {"drelMenuItemSetWidgitValue(MI, 0/0)", "drelMenuItemSetWidgitValue: argument 2"},
           {"drelSetCheckpoint(0/0, 1, 2, 3, 4, 5)", "drelSetCheckpoint: argument 1"},
           {"kurt.position.x = 0/0", "fvector.x: value"},
           {"VectorMul(kurt.position, 3e38)", "VectorMul: result"},
           {"g_runningaverage = 0/0", "g_runningaverage: value"}}) {
    EXPECT_EQ(errorOf(c.chunk), std::string("lua: ") + c.said + " is not a finite number") << c.chunk;
  }
  EXPECT_TRUE(isNil("made"));
  EXPECT_EQ(kurt->position.y, 2.0f);
  EXPECT_EQ(kurt->orientation.w, 1.0f);
  // An infinite turn rate of either sign turns at once.
  run("drelGobTurnToGob(kurt, crate, -1/0)");
  EXPECT_TRUE(std::isfinite(kurt->orientation.w));
}

// Values that reach the world past the binding door: script points, table
// corners, and finite numbers whose products overflow. Each call is refused
// (with its console line where the game has one) and leaves its object as
// it was, and three frames later every object is still finite.
TEST_F(GameCalls, SideDoorValuesAreRefused) {
  putModel("anim", [] {
    mwModel m = mwTwoSlot();
    m.anims[0].rate = 2;
    return mwWriteModel(m);
  }());
  putModel("world", mwWriteModel(mwWorld()));
  struct Case {
    const char* call;
    const char* object;   // the object that must stay as it was
    const char* said;     // a line the console shows, or ""
  };
  ztInitTimer();   // the frames below step the time as the game's do
  const char* nanX = "points.nan.x: value is not a finite number";
  const char* jump = "drelWalkerJumpTo refused: a value is not a finite number";
  const char* maxJump = "drelMaxAIJumpToPoint refused: a value is not a finite number";
  for (const Case& c : std::vector<Case>{
           {"drelGobSetPosition(kurt, 'nan')", "kurt", nanX},
           {"drelGobSetPosition(walker, 'yaw')", "walker", "points.yaw.f: value is not a finite number"},
           {"drelGobSyncSetPosition(crate, 'nan')", "crate", nanX},
           {"drelGobMoveToPoint(crate, 'inf', 1)", "crate", "points.inf.y: value is not a finite number"},
           {"drelGobTurnToPoint(crate, 'nan', 1)", "crate", nanX},
           {"drelWalkerJumpToPoint(walker, 'nan', 5)", "walker", nanX},
           {"drelWalkerGotoPoint(walker, 'nan', 1, 0, 0, 0, 4)", "walker", nanX},
           {"drelWalkerGotoPointDirectly(walker, 'nan', 1, 4)", "walker", nanX},
           {"drelWalkerStrafeToPoint(walker, 'nan', 1, 4)", "walker", nanX},
           {"drelWalkerHeadToPoint(walker, 'nan')", "walker", nanX},
           {"drelWalkerSetPen(walker, 'nan', 5)", "walker", nanX},
           {"drelDoganfishGotoPoint(doganfish, 'nan', 1)", "doganfish", nanX},
           {"drelKurtAISetPosition(kurt, 'nan')", "kurt", nanX},
           {"drelMaxAISetPosition(max, 'nan')", "max", nanX},
           {"drelMaxAIJumpToPoint(max, 'nan', 5)", "max", nanX},
           {"drelDocAISetPosition(doc, 'nan')", "doc", nanX},
           {"drelDocSnapToPoint(doc, 'nan')", "doc", nanX},
           {"drelDocTeleportToPoint(doc, 'nan')", "doc", nanX},
           {"drelWalkerJumpRandomDirection(walker, 1e20, 5)", "walker", jump},
           {"drelWalkerJumpRandomDirection(walker, 5, 1e38)", "walker", jump},
           {"drelWalkerJumpToPoint(walker, 'far', 5)", "walker", jump},
           {"drelGobSetPositionXYZ(walker, 0, 10, 0)  drelWalkerHeadToGobLead(walker, kurt, 1e-38)", "",
            "drelWalkerHeadToGobLead refused: a value is not a finite number"},
           {"drelMaxAIJumpToPoint(max, 'far', 5)", "max", maxJump},
           {"drelMaxAIJumpToPoint(max, 'spot', 1e38)", "max", maxJump},
           {"g = drelCreateObjectLua('g', OBJ_DOGANBOYGENERATOR, S, nil, nil, 0, 0, 0, 1, 0, 0, 0, nil, 1, 0, 0, 1e20)",
            "", jump},
           {"drelGobMakePhysics(crate)  klGobApplyImpulseLua(crate, 0, 0, 0, 3e38, 0, 0, 10)", "", ""},
           {"drelGobMakePhysics(crate)  ztForceDeltaT(1e30)", "", ""},
           {"a = klGobCreate('a')  klGobAttach(S, nil, a)  drelGiveModel(a, 'anim')  klAnimPlay(a, 3, 0)"
            "  klAnimSetSpeed(a, 3, 3e38)", "", ""},
           {"w = klGobCreate('w')  klGobAttach(S, nil, w)  drelGiveModel(w, 'world')  drelGetSlotPositionLua(w, 'floor')"
            "  klGobGMShatter(w, 0, 0, 0, 0, 3.4e38, 0)", "", ""},
           {"w = klGobCreate('w')  klGobAttach(S, nil, w)  drelGiveModel(w, 'world')  drelGetSlotPositionLua(w, 'floor')"
            "  klGobGMShatter(w, 0, 0, 0, 0, 1, 0)  ztForceDeltaT(1e30)", "", ""},
           {"made = drelRegisterObject('m', 800, S, nil, -1, 0, 0, 0, 1, 0, 0, 0, 'crate', 0, 0, 0, 0, {0/0, 0, 0},"
            " {1, 1, 1})", "", "drelRegisterObject: box minimum[1]: value is not a finite number"},
           {"made = drelRegisterObject('m', 800, S, nil, -1, 0, 0, 0, 1, 0, 0, 0, 'crate', 0, 0, 0, 0,"
            " {-3e38, -3e38, -3e38}, {3e38, 3e38, 3e38})",
            "", "drelRegisterObject refused: a value is not a finite number"},
           {"drelShootBulletLua(shot, kurt, nil, 0, 0, 0)", "shot",
            "drelShootBulletLua refused: the direction has no length"},
       }) {
    SCOPED_TRACE(c.call);
    level();
    ztUpdateTime();
    run("points = {nan = {x = 0/0, y = 0, z = 0, f = 0}, inf = {x = 0, y = 1/0, z = 0, f = 0},"
        " yaw = {x = 1, y = 2, z = 3, f = -1/0}, far = {x = 1e30, y = 0, z = 0, f = 0},"
        " spot = {x = 1, y = 2, z = 3, f = 90}}  made = nil");
    KLGOB* who = c.object[0] ? gob(c.object) : nullptr;
    const std::vector<float> before = who ? numbersOf(who) : std::vector<float>{};
    std::string said = errorOf(c.call);
    if (who) {
      EXPECT_EQ(numbersOf(who), before);
    }
    EXPECT_TRUE(isNil("made"));
    for (int i = 0; i < 3; i++) {
      ztUpdateTime();
      frame();
    }
    ztForceDeltaT(0);
    ztUpdateTime();
    said += consoleText();   // what the frames said: a generator's walker jumps in one
    if (c.said[0]) {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    const char* bad = nonFinite();
    EXPECT_EQ(bad, nullptr) << bad;
    repair();
  }
}

// A point without a heading f places as one with it: the object goes there
// and keeps its heading (a player his heading goal too). The placements the
// frame applies (the queued one, the Doctor's snap and teleport) land at
// that point.
TEST_F(GameCalls, PointsWithoutAHeadingPlaceAndKeepTheHeading) {
  struct Case {
    const char* call;
    const char* object;
  };
  for (const Case& c : std::vector<Case>{{"drelGobSetPosition(crate, 'nof')", "crate"},
                                         {"drelGobSyncSetPosition(crate, 'nof')", "crate"},
                                         {"drelKurtAISetPosition(kurt, 'nof')", "kurt"},
                                         {"drelMaxAISetPosition(max, 'nof')", "max"},
                                         {"drelDocAISetPosition(doc, 'nof')", "doc"},
                                         {"drelDocSnapToPoint(doc, 'nof')", "doc"},
                                         {"drelDocTeleportToPoint(doc, 'nof')", "doc"}}) {
    SCOPED_TRACE(c.call);
    level();
    KLGOB* g = gob(c.object);
    ASSERT_NE(g, nullptr);
    g->position = {0, 0, 0};
    QuatFromEuler(&g->orientation, 0.5f, 0, 0);
    const quaternion facing = g->orientation;
    drelPlayerIntent* in = drelPlayerIntentOf(g);
    if (in) in->headingGoal = 0.5f;
    run("points = {nof = {x = 4, y = 5, z = 6}}");
    kluClearConsole();
    run(c.call);
    drelGobSyncApply();
    EXPECT_EQ(g->position.x, 4);
    EXPECT_EQ(g->position.y, 5);
    EXPECT_EQ(g->position.z, 6);
    EXPECT_NEAR(QuatYaw(&g->orientation), 0.5f, 1e-6f);
    EXPECT_NEAR(std::fabs(QuatDot(&g->orientation, &facing)), 1.0f, 1e-6f);
    if (in) {
      EXPECT_EQ(in->headingGoal, 0.5f);
    }
    EXPECT_EQ(consoleText(), "");
  }
}

// A direction far out of scale or very short is still a direction: the
// shot flies along it, not along some other way.
TEST_F(GameCalls, ShotsFlyAlongDirectionsOfAnyScale) {
  struct Case {
    float x, y, z;
  };
  for (const Case& c : std::vector<Case>{{3e19f, 3e19f, 0}, {1e-7f, 0, 0}, {0, -1e-30f, 0}, {-3e38f, 0, 3e38f}}) {
    level();
    KLGOB* shot = gob("shot");
    ASSERT_NE(shot, nullptr);
    char call[160];
    snprintf(call, sizeof call, "drelShootBulletLua(shot, kurt, nil, %.9g, %.9g, %.9g)", c.x, c.y, c.z);
    run(call);
    fvector forward;
    QuatYDir(&forward, &shot->orientation);
    const double length = std::hypot(std::hypot((double)c.x, (double)c.y), (double)c.z);
    EXPECT_GT((forward.x * (double)c.x + forward.y * (double)c.y + forward.z * (double)c.z) / length, 0.9999) << call;
  }
}

}  // namespace
