// The game script package over the real script host: what it registers,
// the argument rule of every bound function, its variables and fields.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "drel/drelbind.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelmode.h"
#include "gamerig.h"
#include "kelm/klgob.h"
#include "kelm/klpoly.h"
#include "lua/lua.h"
#include "tolua/tolua.h"

namespace {

std::vector<std::vector<std::string>> table(const std::string& name) { return tableRows("drel/bind/" + name); }

std::set<std::string> pending() {
  std::ifstream f(std::string(DREL_SOURCE_DIR) + "/drel/bind/pending.txt");
  std::set<std::string> names;
  for (std::string line; std::getline(f, line);)
    if (!line.empty() && line[0] != '#') names.insert(line);
  return names;
}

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

TEST_F(GamePackage, RegistersTheBoundFunctionsConstantsTypesAndVariables) {
  std::set<std::string> skipped = pending();
  auto functions = table("functions.tsv");
  ASSERT_EQ(functions.size(), 302u);
  int bound = 0;
  for (const auto& row : functions) {
    bool want = !skipped.count(row[0]);
    EXPECT_EQ(isCFunction(row[0].c_str()), want) << row[0];
    bound += want;
  }
  EXPECT_EQ(bound, 302 - (int)skipped.size());
  EXPECT_EQ(bound, drelLuaGameCatalog_count);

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
