// The script host on real scripts: loose files and archives through the
// resource table, the host's globals, errors on the console, the binding
// rule of generated functions, and the script library's memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drel/drellua.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "scriptrig.h"
#include "testbind.h"
#include "tools/zipwrite.h"
#include "zent/ztfile.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/zttexture.h"

namespace {

// Runs the script host on real script files and strings and checks the results through script
// globals, console lines and resource counts. The ScriptRig fixture supplies the script state, the
// console and the helpers number, text and isNil. drelLuaRunScript and drelLuaDoString are the
// entry points, and errors surface as console lines prefixed "lua: ". failingRealloc, driven by
// the shared failAbove, replaces the allocator through lua_setreallochook. Each test that installs
// it restores drelLuaRealloc before its assertions.
std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Counts the lines that begin with prefix. A line shorter than prefix compares unequal, so {"lua:
// x", "lu", "ok"} with "lua: " gives 1.
int countPrefixed(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
  return n;
}

class ScriptHost : public ScriptRig {
 protected:
  // Frees the text a script stored in testGob.name, then runs the rig's own teardown.
  void TearDown() override {
    drelLuaFreeText(&testGob.name, testGob.nameBuf);
    ScriptRig::TearDown();
  }
  // A run must leave the script's resource unreferenced and without data. An ASSERT failure here
  // ends only this helper.
  static void expectReleased(const char* script) {
    ztResourceRecord* r = ztFindResource(script, ".lua");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->refCount, 0);
    EXPECT_EQ(r->data, nullptr);
  }
  // Places the fixture as a loose file under scripts/, which the resource table finds by name.
  void loose(const char* script) { copyFixture(std::string("drel/scripts/") + script + ".lua", std::string("scripts/") + script + ".lua"); }
};

TEST_F(ScriptHost, LooseScriptsArchivedScriptsAndPrecompiledChunksRun) {
  // An absent script returns 0 and prints nothing.
  EXPECT_EQ(drelLuaRunScript("missing"), 0);
  EXPECT_TRUE(consoleLines().empty());

  loose("inner");
  EXPECT_EQ(drelLuaRunScript("inner"), 1);
  EXPECT_EQ(drelLuaRunScript("INNER"), 1);   // loose names in any case
  EXPECT_EQ(number("innerRuns"), 2);

  // The archive is written before ztOpenArchives, so the resource table lists its entry.
  ASSERT_TRUE(zipwWrite("data/scripts.zip", {zipwFile("archived.lua", bytes(fixture("drel/scripts/archived.lua")))}));
  ztOpenArchives();
  EXPECT_EQ(drelLuaRunScript("archived"), 1);
  EXPECT_EQ(text("archived"), "from the archive");
  EXPECT_EQ(consoleLines(), std::vector<std::string>{"from the archive"});

  // A chunk file copied under a .lua name in data/ is found and run like a source script.
  copyFixture("lua/chunks/game_state_machine.luc", "data/machine.lua");
  EXPECT_EQ(drelLuaRunScript("machine"), 1);
  // The block releases the value that lua_getglobal pushes.
  lua_beginblock();
  EXPECT_TRUE(lua_istable(lua_getglobal("Guard")));
  lua_endblock();

  expectReleased("inner");   // each run takes the resource and releases it again
}

// A script that stops at an error has still run: 1, as for any script
// that exists and has data.
TEST_F(ScriptHost, AFailingScriptReportsOnceAndStillCountsAsRun) {
  loose("broken");
  loose("syntax");
  EXPECT_EQ(drelLuaRunScript("broken"), 1);
  EXPECT_EQ(drelLuaScriptFailed(), 1);
  EXPECT_EQ(number("brokenStarted"), 1);
  EXPECT_TRUE(isNil("brokenFinished"));
  EXPECT_EQ(consoleLines(), std::vector<std::string>{"lua: broken on purpose"});

  // Clearing the console makes the next count cover only the syntax error.
  kluClearConsole();
  EXPECT_EQ(drelLuaRunScript("syntax"), 1);
  EXPECT_EQ(drelLuaScriptFailed(), 1);
  EXPECT_EQ(countPrefixed(consoleLines(), "lua: "), 1);
  EXPECT_NE(consoleText().find("syntax"), std::string::npos) << consoleText();
}

TEST_F(ScriptHost, PrintIsSilentAndEchoPrintsItsTextUnchanged) {
  drelLuaDoString("print('nothing', 1, {})");
  EXPECT_TRUE(consoleLines().empty());
  // echo prints its text as given, without format handling. The number 12 prints as "12", and the
  // newline in 'two\nlines' becomes a space.
  drelLuaDoString("echo('100%s done %d') echo(12) echo('two\\nlines')");
  EXPECT_EQ(consoleLines(), (std::vector<std::string>{"100%s done %d", "12", "two lines"}));

  kluClearConsole();
  // A table argument raises "string expected", so the rest of the chunk never runs.
  drelLuaDoString("echo({}) after = 1");
  EXPECT_EQ(countPrefixed(consoleLines(), "lua: "), 1);
  EXPECT_NE(consoleText().find("string expected"), std::string::npos) << consoleText();
  EXPECT_TRUE(isNil("after"));   // the chunk stopped there
  kluClearConsole();
  drelLuaDoString("echo()");
  EXPECT_NE(consoleText().find("string expected"), std::string::npos) << consoleText();
}

TEST_F(ScriptHost, DofileRunsScriptResourcesAndSkipsWhatCannotRun) {
  // The outer script dofiles inner and broken.
  for (const char* s : {"outer", "inner", "broken"}) loose(s);
  EXPECT_EQ(drelLuaRunScript("outer"), 1);
  EXPECT_EQ(drelLuaScriptFailed(), 0);   // only a script it ran failed
  EXPECT_EQ(number("innerRuns"), 1);
  EXPECT_EQ(number("brokenStarted"), 1);
  EXPECT_EQ(number("outerDone"), 1);   // a failing dofile does not stop its caller
  EXPECT_EQ(consoleLines(), std::vector<std::string>{"lua: broken on purpose"});

  // Names stay inside the game's directories.
  put("outside.lua", "escaped = 1");
  // Backslash, slash and nested parent paths are each refused, so outside.lua never runs.
  drelLuaDoString("dofile('..\\outside') dofile('../outside') dofile('scripts/../../outside')");
  EXPECT_TRUE(isNil("escaped"));
}

TEST_F(ScriptHost, EndlessDofileStopsWithAnErrorAndReleasesEveryRun) {
  // The script dofiles itself until the nesting fails. Only one error line appears, and every
  // nested run still releases the resource.
  loose("self");
  EXPECT_EQ(drelLuaRunScript("self"), 1);   // only the innermost run fails
  EXPECT_GT(number("depth"), 1);
  EXPECT_EQ(countPrefixed(consoleLines(), "lua: "), 1) << consoleText();
  expectReleased("self");
}

TEST_F(ScriptHost, DoStringRunsTextAndReportsErrors) {
  drelLuaDoString("y = 2");
  EXPECT_EQ(number("y"), 2);
  // A syntax error prints one line. A null or empty string afterwards prints nothing.
  drelLuaDoString("y = ");
  EXPECT_EQ(countPrefixed(consoleLines(), "lua: "), 1);
  size_t lines = consoleLines().size();
  drelLuaDoString(nullptr);
  drelLuaDoString("");
  EXPECT_EQ(consoleLines().size(), lines);
}

TEST_F(ScriptHost, TheScriptLibraryAllocatesThroughTheCountedAllocator) {
  // Collecting first keeps earlier garbage out of the baseline.
  lua_collectgarbage(0);
  int32_t before = ztGetAllocatedBytes();
  drelLuaDoString("t = {} i = 1 while i <= 20000 do t[i] = i .. '' i = i + 1 end");
  EXPECT_TRUE(consoleLines().empty()) << consoleText();
  int32_t full = ztGetAllocatedBytes();
  // 20000 strings held in t must account for more than 8 bytes each.
  EXPECT_GT(full - before, 20000 * 8);
  drelLuaDoString("t = nil");
  lua_collectgarbage(0);
  // Dropping t and collecting must give back more than that amount.
  EXPECT_LT(ztGetAllocatedBytes(), full - 20000 * 8);

  EXPECT_EQ(drelLuaRealloc(nullptr, SIZE_MAX / 4), nullptr);   // the allocator's failure
  void* p = drelLuaRealloc(nullptr, 64);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(drelLuaRealloc(p, SIZE_MAX / 4), nullptr);          // p stays valid
  // Size 0 frees the block and returns null.
  EXPECT_EQ(drelLuaRealloc(p, 0), nullptr);
  EXPECT_EQ(drelLuaRealloc(nullptr, 0), nullptr);
}

// The memory routine fails while failAbove is set, for blocks above it.
size_t failAbove;
// A failAbove of 0 disables the failure. With failAbove at 100000, the 200000-byte strrep result
// gets null, and the chunk stops with "not enough memory".
void* failingRealloc(void* block, size_t size) {
  if (failAbove && size > failAbove) return nullptr;
  return drelLuaRealloc(block, size);
}

TEST_F(ScriptHost, ExhaustedMemoryStopsTheChunkWithNotEnoughMemory) {
  // The hook is put back before any assertion, because later tests share the script library.
  lua_setreallochook(failingRealloc);
  failAbove = 100000;
  drelLuaDoString("s = strrep('x', 200000) after = 1");
  failAbove = 0;
  lua_setreallochook(drelLuaRealloc);
  EXPECT_EQ(consoleLines(), std::vector<std::string>{"lua: not enough memory"});
  EXPECT_TRUE(isNil("after"));
}

// Compares only the five option fields.
bool sameOptions(const ztTexOptions& a, const ztTexOptions& b) {
  return a.mipmap == b.mipmap && a.clamp == b.clamp && a.noReduce == b.noReduce && a.blendMode == b.blendMode &&
         a.fog == b.fog;
}

TEST_F(ScriptHost, GetTexInfoAnswersTheTextureOptions) {
  // These are the options read from the texture file. Each case starts from them, and results that
  // cannot be used leave them in place.
  const ztTexOptions file = {1, 0, 0, 2, 1};
  const char* const kAnswers = "function GetTexInfo(n) if n == 'test' then return 0, 1, 1, 3, 'x', 'y', 0 end end";
  const struct {
    const char* script;
    const char* name;
    ztTexOptions want;
    int errors;
  } kCases[] = {
      {kAnswers, "test", {0, 1, 1, 3, 0}, 0},   // results 5 and 6 are not read
      {kAnswers, "other", file, 0},
      // Not numbers, out of an integer's range: the file's own; any number
      // but 0 is fog.
      {"function GetTexInfo(n) return nil, 'clamp', '1', 4294967296, 0, 0, 5 end", "test", {1, 0, 1, 2, 1}, 0},
      {"GetTexInfo = nil", "test", file, 1},
      {"function GetTexInfo(n) error('broken') end", "test", file, 1},
  };
  for (const auto& c : kCases) {
    kluClearConsole();
    drelLuaDoString(c.script);
    ztTexOptions o = file;
    drelLuaGetTexInfo(c.name, &o);
    EXPECT_TRUE(sameOptions(o, c.want)) << c.script << " for " << c.name;
    EXPECT_EQ(countPrefixed(consoleLines(), "lua: "), c.errors) << c.script << ": " << consoleText();
  }
}

// What the engine and the console ask of the scripts runs outside any
// script: a raising tag method or exhausted memory ends that call only.
TEST_F(ScriptHost, HostCallsSurviveRaisingTagMethodsAndExhaustedMemory) {
  const ztTexOptions file = {1, 0, 0, 2, 1};
  ztTexOptions o = file;
  lua_setreallochook(failingRealloc);
  // With failAbove at 1, every allocation above one byte fails, so each host call below fails at
  // its first allocation.
  failAbove = 1;
  drelLuaGetTexInfo("a name not yet seen", &o);
  std::vector<float> widths(4, 9.0f);
  drelLuaReadFontWidths(widths.data(), 2, 2);   // even the name dim is new
  drelLuaDoString("x = 1");
  failAbove = 0;
  lua_setreallochook(drelLuaRealloc);
  EXPECT_TRUE(sameOptions(o, file));
  // A failed width read zeroes all four entries, 2 by 2.
  EXPECT_EQ(widths, std::vector<float>(4, 0.0f));
  EXPECT_TRUE(isNil("x"));

  kluClearConsole();
  // The getglobal tag method raises while GetTexInfo is looked up. The failure prints once, leaves
  // o unchanged, and later chunks still run.
  drelLuaDoString("GetTexInfo = nil settagmethod(tag(nil), 'getglobal', function(n) error('no global ' .. n) end)");
  drelLuaGetTexInfo("wall", &o);
  EXPECT_TRUE(sameOptions(o, file));
  EXPECT_EQ(consoleLines(), std::vector<std::string>{"lua: no global GetTexInfo"});
  drelLuaDoString("after = 1");
  EXPECT_EQ(number("after"), 1);
}

// Generated functions check every argument before anything runs and print
// the binding error with the argument line.
TEST_F(ScriptHost, GeneratedFunctionsFollowTheBindingRule) {
  // Registers drelTestCall and drelTestGob, whose calls land in testCall and testGob.
  testBindOpen();
  struct {
    const char* call;
    int count;
    float scale;
    const char* label;   // nullptr: the function got null
    bool gob;
  } kCalls[] = {
      {"r = drelTestCall(drelTestGob(1), 2.9)", 2, 0.5f, nullptr, true},
      {"r = drelTestCall(drelTestGob(1), -2.9, 1.25, 'tag')", -2, 1.25f, "tag", true},
      {"r = drelTestCall(nil, 7, 0.1, nil)", 7, 0.1f, nullptr, false},
      {"r = drelTestCall(drelTestGob(0), '3', 2)", 3, 2.0f, nullptr, false},
  };
  for (const auto& c : kCalls) {
    // Resetting testCall separates each call's record from the previous one.
    testCall = TestCall();
    drelLuaDoString(c.call);
    EXPECT_TRUE(consoleLines().empty()) << c.call << ": " << consoleText();
    EXPECT_EQ(testCall.calls, 1) << c.call;
    EXPECT_EQ(testCall.count, c.count) << c.call;
    EXPECT_EQ(testCall.scale, c.scale) << c.call;
    EXPECT_EQ(testCall.gob, c.gob ? &testGob : nullptr) << c.call;
    if (c.label) EXPECT_STREQ(testCall.label, c.label) << c.call;
    else EXPECT_EQ(testCall.label, nullptr) << c.call;
    EXPECT_EQ(number("r"), c.count * 10) << c.call;
  }

  const struct {
    const char* call;
    const char* line;
  } kErrors[] = {
      {"drelTestCall(drelTestGob(1), 1, 0.5, 'a', 5)", "argument #5 is 'number'; '[no object]' expected."},
      {"drelTestCall(drelTestGob(1), nil)", "argument #2 is 'nil'; 'number' expected."},
      {"drelTestCall(drelTestGob(1), 1, nil)", "argument #3 is 'nil'; 'number' expected."},
      {"drelTestCall()", "argument #1 is '[no object]'; 'KLGOB' expected."},
      {"drelTestCall('gob', 1)", "argument #1 is 'string'; 'KLGOB' expected."},
      {"drelTestCall(drelTestGob(1), 1, 0.5, {})", "argument #4 is 'table'; 'string' expected."},
  };
  for (const auto& e : kErrors) {
    testCall = TestCall();
    kluClearConsole();
    drelLuaDoString((std::string(e.call) + " after = 1").c_str());
    EXPECT_EQ(testCall.calls, 0) << e.call;
    // The message is the function line, six spaces, the argument line and one trailing space.
    EXPECT_EQ(consoleText(), std::string("lua: error in function 'drelTestCall'.      ") + e.line + " ")
        << e.call;
  }
  EXPECT_TRUE(isNil("after"));
}

TEST_F(ScriptHost, TextFieldsKeepACopyOfTheScriptsText) {
  testBindOpen();
  // The name must point at a copy of the script's string, not at nameBuf. 4.7 reaches the int id
  // as 4.
  drelLuaDoString("g = drelTestGob(1) g.name = strrep('ab', 3) .. 'c' g.id = 4.7");
  EXPECT_STREQ(testGob.name, "abababc");
  EXPECT_NE(testGob.name, testGob.nameBuf);
  EXPECT_EQ(testGob.id, 4);
  // Collecting after the reassignment shows that the copy outlives the script string it came from.
  drelLuaDoString("g.name = 'other' .. 1 collectgarbage(0) strrep('zz', 1000)");
  lua_collectgarbage(0);
  EXPECT_STREQ(testGob.name, "other1");
  drelLuaDoString("copy = drelTestGob(1).name");
  EXPECT_EQ(text("copy"), "other1");
  EXPECT_TRUE(consoleLines().empty()) << consoleText();

  // A table is refused with the assignment error, and the previous name stays.
  drelLuaDoString("g.name = {}");
  EXPECT_EQ(consoleText(), "lua: invalid type in variable assignment.      value is 'table'; 'string' expected. ");
  EXPECT_STREQ(testGob.name, "other1");
}

TEST_F(ScriptHost, ScriptFieldsOfARecordAreSharedByAllItsValues) {
  testBindOpen();
  // Two values from drelTestGob(1) share one record, so a field set through a is read back through
  // b.
  drelLuaDoString("a = drelTestGob(1) a.OnUpdate = 'method' b = drelTestGob(1) seen = b.OnUpdate");
  EXPECT_EQ(text("seen"), "method");
  drelLuaDoString("b.name = 'renamed' seen = a.name");
  EXPECT_EQ(text("seen"), "renamed");
  EXPECT_STREQ(testGob.name, "renamed");
}

}  // namespace
