// The hooks of the debug interface: the call hook at every function entry
// and return, the line hook at every line mark. The active functions built
// from the hooks' calls alone match what the reference interpreter reports
// at an error (the .err files of the conformance cases).
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "lua/lua.h"
#include "lua/luadebug.h"
#include "testlua.h"

namespace {

using testlua::LuaTest;
using testlua::messages;

struct Frame {
  lua_Function func;
  std::string file;
  int defined;
  int line;  // the last line mark it passed, -1 for none
};
std::vector<Frame> active;  // as the hooks saw them, innermost last
std::vector<std::string> events;

void traceCall(lua_Function func, char *file, int line) {
  if (func == LUA_NOOBJECT) {
    events.push_back(std::string(file) + " " + std::to_string(line));
    if (!active.empty()) active.pop_back();
    return;
  }
  events.push_back("call " + std::string(file) + ":" + std::to_string(line));
  active.push_back({func, file, line, -1});
}

void traceLine(int line) {
  events.push_back("line " + std::to_string(line));
  if (!active.empty()) active.back().line = line;
}

class DebugHooks : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    active.clear();
    events.clear();
  }
  void TearDown() override {
    lua_callhook = nullptr;
    lua_linehook = nullptr;
    LuaTest::TearDown();
  }
  static void trace() {
    lua_callhook = traceCall;
    lua_linehook = traceLine;
  }
};

// The stand-alone interpreter's report of an error, written from what the
// hooks saw; the error method itself is the innermost entry.
std::string report;
void reportFromHooks(void) {
  report = std::string("lua: ") + lua_getstring(lua_getparam(1)) + "\n";
  for (size_t i = active.size() - 1; i-- > 0;) {
    const Frame &f = active[i];
    if (i + 2 == active.size()) report += "Active Stack:\n";
    const char *name;
    std::string kind = lua_getobjname(f.func, &name);
    std::string entry = "\t";
    bool withFile = true;
    if (kind == "global") {
      entry += std::string("function ") + name;
    } else if (kind == "tag-method") {
      entry += std::string("`") + name + "' tag method";
    } else {
      withFile = false;
      if (f.defined == 0) entry += "main of " + f.file;
      else if (f.defined < 0) entry += f.file;
      else entry += "function (" + f.file + ":" + std::to_string(f.defined) + ")";
    }
    if (f.line > 0) entry += " at line " + std::to_string(f.line);
    if (withFile) entry += " [in file " + f.file + "]";
    report += entry + "\n";
  }
}

void silent(void) {}

TEST_F(DebugHooks, TheFunctionsTheHooksSawAreTheOnesTheReferenceReports) {
  for (const char *name : {"err_debug", "err_runtime"}) {
    TearDown();
    SetUp();
    lua_register("print", silent);
    lua_pushcfunction(reportFromHooks);
    lua_seterrormethod();
    report.clear();
    std::string dir = std::string(DREL_SOURCE_DIR) + "/tests/lua/cases/";
    std::string src = testlua::readFile(dir + name + ".lua");
    trace();
    EXPECT_EQ(run(src, (std::string(name) + ".lua").c_str()), 1);
    EXPECT_EQ(report, testlua::readFile(dir + name + ".err")) << name;
  }
}

TEST_F(DebugHooks, EveryEntryAndReturnAndEveryLineMark) {
  const struct {
    const char *script;
    std::vector<std::string> events;
  } kCases[] = {
      {"function f(x) return strlen(x) end f('ab')",
       {"call t:0", "call t:1", "call (C):-1", "(return) 0", "(return) 0", "(return) 0"}},
      // a value called through its "function" tag method: the method is entered
      {"T = newtag() settagmethod(T, 'function', function(self, a) return a end) x = settag({}, T)(5)",
       {"call t:0", "call (C):-1", "(return) 0", "call (C):-1", "(return) 0", "call (C):-1", "(return) 0",
        "call t:1", "(return) 0", "(return) 0"}},
      // a loop passes the mark of its end and then that of its test again
      // (the reference reports an error in the test at the while's line)
      {"$debug\n"
       "function f(n)\n"
       "  local s = 0\n"
       "  while n > 0 do\n"
       "    s = s + n\n"
       "    n = n - 1\n"
       "  end\n"
       "  return s\n"
       "end\n"
       "x = f(2)\n",
       {"call t:0", "line 2", "line 10", "call t:2", "line 3", "line 4", "line 5", "line 6", "line 7", "line 4",
        "line 5", "line 6", "line 7", "line 4", "line 8", "(return) 0", "(return) 0"}},
      // an error ends its calls without a return; the error method is a call
      {"function g() error('stop') end g()",
       {"call t:0", "call t:1", "call (C):-1", "call (C):-1", "(return) 0"}},
  };
  for (const auto &c : kCases) {
    events.clear();
    lua_debug = 0;
    trace();
    run(c.script, "t");
    lua_callhook = nullptr;
    lua_linehook = nullptr;
    EXPECT_EQ(events, c.events) << c.script;
  }
  EXPECT_EQ(lua_getnumber(lua_getglobal("x")), 3);
}

// A hook runs with an empty C view of its own; what it pushes or runs does
// not reach the script, and no hook runs inside it.
int hookRuns;
bool viewEmpty;
void busyCallHook(lua_Function func, char *, int line) {
  if (func == LUA_NOOBJECT || line < 0) return;
  hookRuns++;
  viewEmpty = viewEmpty && lua_getparam(1) == LUA_NOOBJECT;
  lua_pushnumber(99);
  lua_pushstring("left behind");
  lua_dostring("inhook = (inhook or 0) + 1 function nested() end nested()");
}

// In a hook, level 0 is the function the hook is about.
std::vector<std::string> levelZero;
void whereCall(lua_Function func, char *file, int line) {
  if (func == LUA_NOOBJECT) return;
  const char *f;
  int l;
  lua_funcinfo(lua_stackedfunction(0), &f, &l);
  levelZero.push_back(std::string(f) + ":" + std::to_string(l) + (lua_stackedfunction(0) == func ? "" : " other"));
}
void whereLine(int line) {
  levelZero.push_back("line " + std::to_string(line) + " " +
                      std::to_string(lua_currentline(lua_stackedfunction(0))));
}

TEST_F(DebugHooks, AHookLeavesTheStackAndTheScriptAsTheyWere) {
  hookRuns = 0;
  viewEmpty = true;
  lua_callhook = busyCallHook;
  ASSERT_EQ(run("function add(a, b) return a + b end r = add(2, add(3, 4))"), 0);
  lua_callhook = nullptr;
  EXPECT_EQ(lua_getnumber(lua_getglobal("r")), 9);
  EXPECT_EQ(hookRuns, 3);  // the chunk and the two calls of add
  EXPECT_EQ(lua_getnumber(lua_getglobal("inhook")), 3);
  EXPECT_TRUE(viewEmpty);
  EXPECT_TRUE(messages.empty());

  lua_callhook = whereCall;
  lua_linehook = whereLine;
  ASSERT_EQ(run("$debug\nfunction f()\n  return 1\nend\nf()\n"), 0);
  EXPECT_EQ(levelZero, (std::vector<std::string>{"test:0", "line 2 2", "line 5 5", "test:2", "line 3 3"}));
}

// With a call hook each Lua call runs in an execution of its own: recursion
// as deep as the stack allows still ends in its error.
TEST_F(DebugHooks, EndlessRecursionUnderACallHookEndsInTheOverflowError) {
  lua_callhook = [](lua_Function, char *, int) {};
  EXPECT_EQ(run("function f() return f() end f()"), 1);
  EXPECT_EQ(run("function g(n) return g(n + 1) + 1 end g(1)"), 1);
  EXPECT_EQ(messages, (std::vector<std::string>{"stack size overflow", "stack size overflow"}));
}

// Set and unset while functions run: only the calls it saw enter return.
TEST_F(DebugHooks, AHookSetByTheScriptSeesOnlyTheCallsAfter) {
  lua_register("sethook", [] { lua_callhook = traceCall; });
  lua_register("unsethook", [] { lua_callhook = nullptr; });
  ASSERT_EQ(run("function f() return 1 end sethook() f() unsethook() f()", "t"), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"call t:1", "(return) 0", "call (C):-1"}));
}

TEST_F(DebugHooks, AHookMayUnsetItselfAndAnErrorInItStopsTheChunk) {
  lua_callhook = [](lua_Function, char *, int) { lua_callhook = nullptr; };
  ASSERT_EQ(run("function f() end f() done = 1"), 0);
  EXPECT_EQ(lua_callhook, nullptr);
  EXPECT_EQ(lua_getnumber(lua_getglobal("done")), 1);

  lua_linehook = [](int line) {
    if (line == 3) lua_error("stopped by the hook");
  };
  EXPECT_EQ(run("$debug\nx = 1\ny = 2\nz = 3\n"), 1);
  EXPECT_EQ(messages, std::vector<std::string>{"stopped by the hook"});
  EXPECT_EQ(lua_getnumber(lua_getglobal("x")), 1);
  EXPECT_TRUE(lua_isnil(lua_getglobal("y")));
  lua_linehook = nullptr;
  EXPECT_EQ(run("y = 2"), 0);  // the state works on
  EXPECT_EQ(lua_getnumber(lua_getglobal("y")), 2);
}

// The hooks have the interface's own types: a host's hook declared with them
// is taken as it stands. What a call hook writes into the file name it is
// handed leaves the function's own name as it was.
static_assert(std::is_same_v<lua_CHFunction, void (*)(lua_Function, char *, int)>);
static_assert(std::is_same_v<lua_LHFunction, void (*)(int)>);
void scribblingCall(lua_Function func, char *file, int line) {
  if (func == LUA_NOOBJECT) {
    events.push_back(std::string(file));
    file[0] = 'X';
    return;
  }
  events.push_back(std::string(file) + ":" + std::to_string(line));
  for (char *c = file; *c; c++) *c = '#';
}

TEST_F(DebugHooks, ACallHookWithTheInterfaceTypesMayWriteIntoTheName) {
  lua_callhook = scribblingCall;
  ASSERT_EQ(run("function f() return 1 end f() f()", "chunk"), 0);
  lua_callhook = nullptr;
  EXPECT_EQ(events, (std::vector<std::string>{"chunk:0", "chunk:1", "(return)", "chunk:1", "(return)",
                                               "(return)"}));
  const char *file;
  int line;
  lua_funcinfo(lua_getglobal("f"), &file, &line);
  EXPECT_STREQ(file, "chunk");
}

}  // namespace
