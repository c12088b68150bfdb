// The engine and platform script package through the real script host:
// its tables, the binding rule as scripts meet it, the special wrappers and
// what a script cannot do with stale or made-up values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drel/drelbind.h"
#include "drel/drellua.h"
#include "hookrec.h"
#include "kelm/klcommand.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klscene.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "scriptrig.h"
#include "tolua/tolua.h"
#include "tools/modwrite.h"
#include "zent/ztinpriv.h"
#include "zent/ztinput.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"

int testOpenGobFields(void);   // KLGOB's fields, written by the generator from the game's type table

namespace {

// Reads a tab-separated table under DREL_SOURCE_DIR/drel/bind: the first line names the columns,
// and each later line becomes a map from column name to cell. A missing file fails the test and
// gives no rows. Splitting with getline drops a trailing empty cell, so "a\tb\t" yields two cells,
// and the row fails the size check below.
std::vector<std::map<std::string, std::string>> readTable(const std::string& name) {
  std::ifstream f(std::string(DREL_SOURCE_DIR) + "/drel/bind/" + name);
  EXPECT_TRUE(f.good()) << name;
  std::vector<std::string> header;
  std::vector<std::map<std::string, std::string>> rows;
  for (std::string line; std::getline(f, line);) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    for (std::string cell; std::getline(s, cell, '\t');) cells.push_back(cell);
    if (header.empty()) {
      header = cells;
      continue;
    }
    // A row with too few cells is still kept, with the missing columns absent; extra cells past
    // the header are dropped by the loop's bound.
    EXPECT_EQ(cells.size(), header.size()) << line;
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < cells.size() && i < header.size(); i++) row[header[i]] = cells[i];
    rows.push_back(row);
  }
  return rows;
}

// Each test gets a fresh scene, exposed to scripts as the global "scene" under the KLSCENE tag,
// plus 150 commands and 10 axes; those counts are the LIMIT values the range test uses.
class Engine : public ScriptRig {
 protected:
  KLSCENE* scene = nullptr;

  void SetUp() override {
    ScriptRig::SetUp();
    resetHooks();
    // A name a script gave an object is the game's to free.
    hooks.react = [](const std::string& hook, KLGOB* gob) {
      if (hook == "destroyed") drelLuaFreeText(&gob->name, gob->nameBuf);
    };
    // The object, model and control subsystems must be up before any chunk creates objects,
    // attaches them or binds commands.
    klGobInit();
    klModelInitHandlers();
    klInitControl(150, 10);
    // Input starts off so the recording tests and the range test can tell whether a call switched
    // the mode.
    ztInputSetMode(ZT_INPUT_OFF);
    scene = klSceneCreate();
    // Runs after the engine package is registered, so the KLGOB fields share the engine's tag; the
    // test that reads g.name depends on this.
    testOpenGobFields();
    setGlobal("scene", scene, "KLSCENE");
  }
  void TearDown() override {
    // The scene is reset before flushing, so objects it marks deleted are freed now, and the
    // destroyed hook frees their script names while the hooks are still set.
    klSceneReset(scene);
    klGobFlushDeleted(scene);
    klFreeControl();
    resetHooks();
    ScriptRig::TearDown();
  }

  // A record's value of that kind, or without one the address itself.
  static void setGlobal(const char* name, void* p, const char* type, int kind = 0) {
    lua_beginblock();
    tolua_pushusertype(kind ? drelBindValue(p, kind) : p, tolua_tag(type));
    lua_setglobal(name);
    lua_endblock();
  }
  // Gives null when the global is not userdata or its tag is not KLGOB; otherwise the object is
  // found through drelBindGob from the script value.
  static KLGOB* gobGlobal(const char* name) {
    lua_beginblock();
    lua_Object o = lua_getglobal(name);
    void* p = lua_isuserdata(o) ? lua_getuserdata(o) : nullptr;
    const bool isGob = lua_isuserdata(o) && lua_tag(o) == tolua_tag("KLGOB");
    lua_endblock();
    return isGob ? drelBindGob(p) : nullptr;
  }
  // Runs a chunk that must raise no error.
  void run(const std::string& chunk) {
    // Script errors land in the console, so an empty console means the chunk ran cleanly. Clearing
    // it keeps one chunk's error from failing the next check.
    drelLuaDoString(chunk.c_str());
    EXPECT_EQ(consoleText(), "") << chunk;
    kluClearConsole();
  }
  void flush() { klGobFlushDeleted(scene); }
};

// Checks the binding tables against the generated catalog without a script host.
TEST(EngineTables, CountsStepsAndConstants) {
  auto functions = readTable("engine_functions.tsv");
  auto constants = readTable("engine_constants.tsv");
  auto types = readTable("engine_types.tsv");
  EXPECT_EQ(functions.size(), 145u);
  EXPECT_EQ(constants.size(), 5u);
  std::vector<std::string> typeNames, fields;
  for (auto& r : types) {
    // A type name is added only when it differs from the previous row, so the expected list is the
    // order in which each type's rows first appear.
    if (typeNames.empty() || typeNames.back() != r["type"]) typeNames.push_back(r["type"]);
    if (r["field"] != "-") fields.push_back(r["type"] + "." + r["field"]);
  }
  EXPECT_EQ(typeNames, (std::vector<std::string>{"KLGOBLIGHT", "fvector", "KLGOB", "KLGOBSOUND", "quaternion", "KLSCENE"}));
  EXPECT_EQ(fields, (std::vector<std::string>{"fvector.x", "fvector.y", "fvector.z"}));
  std::map<std::string, int> steps;
  int stubs = 0;
  for (auto& r : functions) {
    steps[r["step"]]++;
    if (r["flags"].find("stub") != std::string::npos) stubs++;
  }
  // 2 + 5 + 138 = 145, so every function row has one of these three steps.
  EXPECT_EQ(steps, (std::map<std::string, int>{{"4", 2}, {"6", 5}, {"8", 138}}));
  EXPECT_EQ(stubs, 22);
  // The five constants take the values 0 to 4 in row order.
  for (int i = 0; i < 5; i++) EXPECT_EQ(constants[i]["value"], std::to_string(i));
  // The generated catalog is the table in registration order.
  ASSERT_EQ(drelLuaEngineCatalog_count, 145);
  std::map<int, std::string> byReg;
  // The reg column counts from 1, while the catalog counts from 0: catalog entry i must be the row
  // whose reg is i + 1.
  for (auto& r : functions) byReg[std::stoi(r["reg"])] = r["script_name"];
  for (int i = 0; i < 145; i++) EXPECT_EQ(drelLuaEngineCatalog[i].name, byReg[i + 1]);
}

TEST_F(Engine, EveryScriptNameIsAFunctionAndTheConstantsAreSet) {
  for (auto& r : readTable("engine_functions.tsv")) {
    lua_beginblock();
    EXPECT_TRUE(lua_isfunction(lua_getglobal(r["script_name"].c_str()))) << r["script_name"];
    lua_endblock();
  }
  // Each constant must be a global number equal to its table value.
  for (auto& r : readTable("engine_constants.tsv")) EXPECT_EQ(number(r["name"].c_str()), std::stod(r["value"]));
  // One KLGOB type for the packages: the fields registered after the engine reuse its tag.
  run("g = klGobCreate('one')  n = g.name");
  EXPECT_EQ(text("n"), "one");
}

TEST_F(Engine, TheBindingRuleAsScriptsMeetIt) {
  // Numbers reach int parameters truncated toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
  run("klSceneSetShadows(2.9)  a = klSceneGetShadows()  klSceneSetShadows(-2.9)  b = klSceneGetShadows()");
  EXPECT_EQ(number("a"), 2);
  EXPECT_EQ(number("b"), -2);
  run("r = klGobIsStasis(nil)");   // nil for a KLGOB reaches the engine as null
  EXPECT_EQ(number("r"), 0);
  const struct {
    const char* chunk;
    const char* console;
  } kErrors[] = {
      {"klGobAttach(scene, nil, klGobCreate('a'), nil)",
       "lua: error in function 'klGobAttach'.      argument #4 is 'nil'; 'number' expected. "},
      {"klGobIsStasis(klGobCreate('a'), 1)",
       "lua: error in function 'klGobIsStasis'.      argument #2 is 'number'; '[no object]' expected. "},
      {"klGobIsStasis(scene)",
       "lua: error in function 'klGobIsStasis'.      argument #1 is 'KLSCENE'; 'KLGOB' expected. "},
      {"ztSndSetStereoMono('on')",
       "lua: error in function 'ztSndSetStereoMono'.      argument #1 is 'string'; 'number' expected. "},
      {"ztSndLoadBank({}, 1)",
       "lua: error in function 'ztSndLoadBank'.      argument #1 is 'table'; 'string' expected. "},
  };
  // Each message names the function and the position of the first bad argument, with its actual
  // and expected type.
  for (const auto& e : kErrors) EXPECT_EQ(errorOf(e.chunk), e.console) << e.chunk;
  // The failing call runs nothing: the first error also ends the chunk.
  EXPECT_NE(errorOf("klSceneSetShadows(7, 8)  klSceneSetShadows(5)"), "");
  // The shadows are still the -2 set earlier: neither the bad call with 7 nor the following call
  // with 5 reached the engine.
  EXPECT_EQ(klSceneGetShadows(), -2);
}

TEST_F(Engine, DefaultsOfTheOptionalArguments) {
  // With the slot omitted, attach uses -1, which attaches to the parent itself rather than to one
  // of its slots.
  run("p = klGobCreate('p')  g = klGobCreate('g')  klGobAttach(scene, p, g)");
  KLGOB* g = gobGlobal("g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->parent, gobGlobal("p")->handle);
  EXPECT_FALSE(g->flags & KLGOB_ONSLOT);   // slot -1: on the object itself
  run("klGobAttach(scene, p, g, 0)");
  EXPECT_TRUE(g->flags & KLGOB_ONSLOT);
  run("klSceneFade(scene, 1, 0, 0, 0, 2, 0, 1)");
  EXPECT_EQ(scene->fadeFlag, 1u);
  // The reset clears the fade, so the next check sees only what the call with the explicit last
  // argument sets.
  klSceneReset(scene);
  run("klSceneFade(scene, 1, 0, 0, 0, 2, 0, 1, 0)");
  EXPECT_EQ(scene->fadeFlag, 0u);

  // A world model has slot 0, which shatter needs; the check below confirms it is one.
  ASSERT_TRUE(mwSave("data/world.mod", mwWriteModel(mwWorld())));
  run("w = klGobCreate('w')  klGobAttach(scene, nil, w)");
  KLGOB* w = gobGlobal("w");
  w->model = klGobGMCreate("world");
  klGobGMGetModel(w);
  ASSERT_TRUE(klGobIsWorldModel(w));
  run("klGobGMShatter(w, 0, 0, 0, 1, 2, 0)");
  klSlotInstance* si = klGobGMGetSlot(w, 0);
  ASSERT_NE(si, nullptr);
  // Left out, the last two arguments give a piece life of 3 and no bounce; passing 0.5 and 1 sets
  // both.
  EXPECT_EQ(si->pieceLife, 3.0f);
  EXPECT_FALSE(si->flags & KL_SLOT_BOUNCE);
  run("klGobGMShatter(w, 0, 0, 0, 1, 2, 0, 0.5, 1)");
  EXPECT_EQ(si->pieceLife, 0.5f);
  EXPECT_TRUE(si->flags & KL_SLOT_BOUNCE);
}

TEST_F(Engine, StubsTestTheirArgumentsAndAnswerTheirConstant) {
  // The binding is set from C beforehand. The script's klBindCommand is a stub, so c still reads
  // 17. The other stubs ignore what was set: stereo/mono answers 1 after 0 was set, and vibrate
  // answers 0 after 1.
  klBindCommandI(3, 17);
  run("ztSndSetStereoMono(0)  a = ztSndGetStereoMono()  ztSetVibrateEnabled(1)  b = ztGetVibrateEnabled()"
      "  klBindCommand(3, 'x')  c = klGetCommandBinding(3)  d = ztControlTotalVMU()  e = ztGetGameWasReset()"
      "  f = ztSndLoadBank('bank', 2)");
  EXPECT_EQ(number("a"), 1);
  EXPECT_EQ(number("b"), 0);
  EXPECT_EQ(number("c"), 17);
  EXPECT_EQ(number("d"), 1);
  EXPECT_EQ(number("e"), 0);
  EXPECT_TRUE(isNil("f"));
}

TEST_F(Engine, VectorsAreTheObjectsOwn) {
  // VectorSet returns g.position itself, so g moves to (1,2,3), then (1,2,7) after adding h at
  // (0,0,4). The distance is √(1+4+9) = √14. h shrinks to (0,0,0.4), and QuatYDir overwrites it
  // and hands it back as q.
  run("g = klGobCreate('g')  h = klGobCreate('h')  v = VectorSet(g.position, 1, 2, 3)  x = v.x  y = g.position.y"
      "  h.position.z = 4  VectorAdd(g.position, h.position)  d = Distance(g.position, h.position)"
      "  VectorMul(h.position, 0.1)  q = QuatYDir(h.position, g.orientation)");
  EXPECT_EQ(number("x"), 1);
  EXPECT_EQ(number("y"), 2);
  KLGOB* g = gobGlobal("g");
  KLGOB* h = gobGlobal("h");
  EXPECT_EQ(g->position.z, 7.0f);
  EXPECT_FLOAT_EQ((float)number("d"), std::sqrt(14.0f));
  run("same = q == h.position");
  EXPECT_EQ(number("same"), 1);
  EXPECT_EQ(h->position.y, 1.0f);   // column 1 of the identity
  // Numbers reach single-precision parameters at the nearest float.
  run("klGobSetTimer(g, 0.1)");
  EXPECT_EQ(g->timer, 0.1f);
  // A field assignment checks the value's type before writing, so x and then position keep their
  // earlier values.
  EXPECT_EQ(errorOf("g.position.x = 'far'"),
            "lua: invalid type in variable assignment.      value is 'string'; 'number' expected. ");
  run("g.position = h.position");
  EXPECT_EQ(g->position.y, h->position.y);
  EXPECT_EQ(errorOf("g.position = klGobCreate('k').orientation"),
            "lua: invalid type in variable assignment.      value is 'quaternion'; 'fvector' expected. ");
  // A text field keeps its own copy; nil is no text.
  run("g.name = 'a name longer than sixteen'  n = g.name");
  EXPECT_STREQ(g->name, "a name longer than sixteen");
  EXPECT_EQ(text("n"), "a name longer than sixteen");
  EXPECT_EQ(errorOf("h.name = nil"), "lua: invalid type in variable assignment.      value is 'nil'; 'string' expected. ");
  EXPECT_STREQ(h->name, "h");
}

TEST_F(Engine, AScriptsTextIsShownUnchanged) {
  testing::internal::CaptureStderr();
  // The text reaches stderr unchanged, percent signs included, so it is never treated as a format
  // string.
  run("ztUserMessage('100%s done %d')");
  std::string box = testing::internal::GetCapturedStderr();
  EXPECT_NE(box.find("100%s done %d\n"), std::string::npos) << box;
  testing::internal::CaptureStderr();
  // nil must raise no script error; the captured output is discarded.
  run("ztUserMessage(nil)");
  testing::internal::GetCapturedStderr();
}

// Values that outlive their records, and values made up by the program,
// reach nothing: the calls are no-ops and answer nil or 0.
TEST_F(Engine, StaleAndForeignValuesReachNothing) {
  // The position and orientation values are taken while g is alive and then kept in p and o after
  // it is gone.
  run("g = klGobCreate('g')  klGobAttach(scene, nil, g)  p = g.position  o = g.orientation");
  KLGOB* g = gobGlobal("g");
  // A sound listed on the object, as klGobAddSound lists one.
  KLGOBSOUND* sound = klGobSoundMake("none");
  klListAppend(&g->sounds, (klListItem)sound, ZT_HERE);
  setGlobal("s", sound, "KLGOBSOUND", DREL_BIND_SOUND);
  // Played and stopped while the object is alive, for contrast with the same calls after the
  // flush.
  run("klGobGSStop(s)  klGobGSPlay(s, 0, 1, 1, 0)");
  run("klGobDelete(g)");
  flush();
  // Reading a field through a stale value is a script error, while the function calls below accept
  // stale values and quietly do nothing.
  EXPECT_EQ(errorOf("x = p.x"), "lua: invalid 'self' in accessing variable 'x'");
  EXPECT_EQ(errorOf("n = g.name"), "lua: invalid 'self' in accessing variable 'name'");
  run("a = klGobIsStasis(g)  klGobSetTimer(g, 1)  klGobEnterStasis(g)  klGobDelete(g)  klGobGSPlay(s, 1, 1, 1, 1)"
      "  klGobGSStop(s)  v = VectorSet(p, 1, 2, 3)  d = Distance(p, p)  w = QuatYDir(p, o)  klAnimPlay(g, 3, 0)"
      "  klGobAttach(scene, g, klGobCreate('k'))  t = klGobGMGetTotalSlots(g)");
  EXPECT_EQ(number("a"), 0);
  EXPECT_TRUE(isNil("v"));
  EXPECT_TRUE(isNil("d"));
  EXPECT_TRUE(isNil("w"));
  EXPECT_EQ(number("t"), 0);
  flush();
  // Addresses no record of the engine starts at: inside an object, a scene
  // that never was, a vector that is no object's position.
  run("h = klGobCreate('h')");
  KLGOB* h = gobGlobal("h");
  // Zeroed so the check at the end shows that no call wrote through the fake scene.
  int fake[4] = {0};
  setGlobal("inside", (char*)h + 1, "KLGOB");
  setGlobal("noscene", fake, "KLSCENE");
  // prevPosition is a vector that no record's position value points at, so VectorSet answers nil
  // and leaves it at zero.
  setGlobal("novector", &h->prevPosition, "fvector");
  run("i = klGobIsStasis(inside)  klGobAttach(noscene, nil, h)  klSceneFade(noscene, 1, 1, 1, 0, 1, 0, 0)"
      "  klSceneShake(noscene, 1, 1, 1, 'boom')  n = VectorSet(novector, 1, 1, 1)");
  EXPECT_EQ(number("i"), 0);
  EXPECT_TRUE(isNil("n"));
  EXPECT_EQ(h->prevPosition.x, 0.0f);
  EXPECT_EQ(fake[0], 0);
}

TEST_F(Engine, IndicesOutsideTheirRangesAreIgnored) {
  ASSERT_TRUE(mwSave("data/two.mod", mwWriteModel(mwTwoSlot())));
  ASSERT_TRUE(mwSave("data/world.mod", mwWriteModel(mwWorld())));
  run("m = klGobCreate('m')  klGobAttach(scene, nil, m)  w = klGobCreate('w')  klGobAttach(scene, nil, w)");
  gobGlobal("m")->model = klGobGMCreate("two");
  gobGlobal("w")->model = klGobGMCreate("world");
  klGobGMGetModel(gobGlobal("w"));
  ASSERT_EQ(klGobGMGetTotalSlots(gobGlobal("m")), 2);
  // Each call with the index #, from below its range to past it; a
  // getter's answer must be nil, 0 or "" (a binding's -1, none). LIMIT is
  // the first index past it. NaN is refused before the call.
  const struct {
    const char* call;
    const char* limit;
  } kCalls[] = {
      {"ztGetJoystickName(#)", "ztGetNumJoysticks()"}, {"ztSelectJoystick(#)", "ztGetNumJoysticks()"},
      {"ztVideoGetDriverName(#)", "ztVideoGetDriverTotal()"}, {"ztVideoGetResWidth(#)", "ztVideoGetResTotal()"},
      {"ztVideoGetResHeight(#)", "ztVideoGetResTotal()"}, {"ztSndSwitchMusic(#)", "1000"}, {"ztSndStopMusic(#)", "1000"}, {"ztSndSetEnvironment(#)", "1000"},
      {"klGobAttach(scene, m, klGobCreate('c'), #)", "2"}, {"klGobGMGetSltNameByIndex(m, #)", "2"},
      {"klGobGMSetSolid(m, #, 0)", "2"}, {"klGobGMSetSltVisible(m, #, 0)", "2"},
      {"klGobGMShatter(w, #, 0, 0, 1, 1, 0)", "2"}, {"klAnimExists(m, #)", "4"}, {"klAnimPlay(m, #, 0)", "4"},
      {"klAnimStop(m, #, 1)", "4"}, {"klAnimSetSpeed(m, #, 2)", "4"}, {"klAnimSetStyle(m, #, 1)", "4"},
      {"klAnimIsPlaying(m, #)", "4"}, {"klAnimJustLooped(m, #)", "4"}, {"klAnimSetDelta(m, #, 1)", "4"},
      {"klAnimSetPriority(m, #, 1)", "4"}, {"klMakeCommand(#, 'c', 0, 0, 0)", "150"},
      {"klBindCommandI(#, 5)", "150"}, {"klBindCommandI2(#, 5)", "150"}, {"klGetCommandBinding(#)", "150"},
      {"klGetCommandBinding2(#)", "150"}, {"klGetCommandValue(#)", "150"}, {"klGetCommandKeyName(#)", "150"},
      {"klGetCommandKeyName2(#)", "150"}, {"klMakeAxis(#, #, #, 0, 1, 1, 1)", "10"}, {"klGetAxisValue(#)", "10"},
      {"klConfigureAxis(#, 1, 1, 0)", "10"},
  };
  // 2147483648 lies just past the int range and clamps to 2147483647; ±1e300 clamp to the int
  // bounds. Each must still be refused as out of range.
  const char* kIndices[] = {"-1", "LIMIT", "2147483648", "1e300", "-1e300", "(0/0)"};
  for (const auto& call : kCalls) {
    for (const char* index : kIndices) {
      std::string c = call.call;
      // Every # is replaced, since klMakeAxis has three. LIMIT is pasted as script text, so calls
      // such as ztGetNumJoysticks() are evaluated when the chunk runs.
      for (size_t at; (at = c.find('#')) != std::string::npos;)
        c.replace(at, 1, strcmp(index, "LIMIT") == 0 ? call.limit : index);
      // NaN is refused before the engine sees it, with a console error instead of an answer, so
      // the usual check is skipped.
      if (strcmp(index, "(0/0)") == 0) {
        drelLuaDoString(("r = " + c).c_str());
        EXPECT_NE(consoleText().find("is not a finite number"), std::string::npos) << c;
        kluClearConsole();
        continue;
      }
      // In the script language, "-1 and nil" is false, so -1 passes only for the Binding getters,
      // where the chunk substitutes 1.
      run("r = " + c + "  ok = r == nil or r == 0 or r == '' or (r == -1 and " +
          (c.find("Binding") != std::string::npos ? "1" : "nil") + ")");
      EXPECT_EQ(number("ok"), 1) << c << " gave " << text("r");
    }
  }
  // A full scene pass runs over whatever the refused calls left behind. Input must still be off,
  // which shows that no joystick or command call switched the mode.
  klSceneBuildLists(scene);
  klSceneUpdate(scene);
  EXPECT_EQ(ztGetInputMode(), ZT_INPUT_OFF);
}

TEST_F(Engine, PlaybackOnlyOfALoadedRecordingAndRecordingOnlyInsideTheGame) {
  // A parent-relative path and an absolute path are both refused, and neither starts a recording.
  run("ztRecordInput('../x.klm')  ztRecordInput('/tmp/x.klm')");
  EXPECT_EQ(ztGetInputMode(), ZT_INPUT_OFF);
  // The chunk passes data\rec.klm, a path inside the game directory, so recording starts.
  run("ztRecordInput('data\\\\rec.klm')");
  EXPECT_EQ(ztGetInputMode(), ZT_INPUT_RECORDING);
  ztInputShutdown();
  EXPECT_FALSE(std::filesystem::exists("../x.klm"));
  // Three frames of nothing: a marker and its delta each.
  std::string frames;
  const int32_t marker = ZT_CODE_MARKER;
  const float delta = 0.02f;
  // Each frame is 8 bytes, a 4-byte marker and a 4-byte float delta, so the file holds 24 bytes.
  for (int i = 0; i < 3; i++) frames += std::string((const char*)&marker, 4) + std::string((const char*)&delta, 4);
  put("data/demo.klm", frames);
  // An object or nil passed as the data starts no playback.
  run("g = klGobCreate('g')  ztPlayBack(g, 16)  ztPlayBack(nil, 0)");
  EXPECT_EQ(ztGetInputMode(), ZT_INPUT_OFF);
  ztResourceRecord* r = ztFindResource("demo", ".klm");
  ASSERT_NE(r, nullptr);
  ztGetResource(r);
  ASSERT_NE(r->data, nullptr);
  lua_beginblock();
  // The loaded bytes go to the script as untagged userdata, with their size in a separate global.
  tolua_pushuserdata(r->data);
  lua_setglobal("demo");
  lua_pushnumber(r->size);
  lua_setglobal("size");
  lua_endblock();
  // Playback starts only with the exact size: size + 1 and -1 are both refused.
  run("ztPlayBack(demo, size + 1)  ztPlayBack(demo, -1)");
  EXPECT_EQ(ztGetInputMode(), ZT_INPUT_OFF);
  run("ztPlayBack(demo, size)");
  EXPECT_EQ(ztGetInputMode(), ZT_INPUT_PLAYING);
  ztInputShutdown();
  ztReleaseResource(r);
}

TEST(EngineConversions, NumbersBecomeIntsAndFloatsWithoutSurprises) {
  const struct {
    double in;
    int out;
  } kInts[] = {{2.9, 2}, {-2.9, -2}, {NAN, 0}, {1e300, 2147483647}, {-1e300, -2147483647 - 1},
               {2147483647.5, 2147483647}, {-2147483648.9, -2147483647 - 1}, {INFINITY, 2147483647}};
  for (const auto& c : kInts) EXPECT_EQ(drelBindInt(c.in), c.out) << c.in;
  EXPECT_EQ(drelBindFloat(0.1), 0.1f);
  // Doubles beyond the float range become ±infinity, but a value only a hair above FLT_MAX rounds
  // to FLT_MAX. NaN stays NaN.
  EXPECT_EQ(drelBindFloat(1e300), INFINITY);
  EXPECT_EQ(drelBindFloat(-1e300), -INFINITY);
  EXPECT_EQ(drelBindFloat((double)FLT_MAX * (1 + 1e-9)), FLT_MAX);
  EXPECT_TRUE(std::isnan(drelBindFloat(NAN)));
}

}  // namespace
