// The C interface as the game uses it: blocks and their limit, references,
// protected calls and the error method, tag methods on user tags, running
// source and binary buffers, and the hooks for memory and fatal errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <cstring>
#include <string>
#include <vector>

#include "lua/lauxlib.h"
#include "lua/lobject.h"
#include "lua/lua.h"
#include "lua/lualib.h"
#include "lua/luadebug.h"
#include "testlua.h"

namespace {

using testlua::LuaTest;
using testlua::messages;

TEST_F(LuaTest, BlocksDropTheirHandles) {
  lua_Object t = lua_createtable();
  lua_beginblock();
  for (int i = 0; i < 100; i++) lua_getglobal("print");
  lua_pushnumber(1);
  lua_endblock();
  // the handle made before the block is still valid, nothing else remains
  ASSERT_TRUE(lua_istable(t));
  ASSERT_EQ(run("return 1"), 0);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 1);
}

TEST_F(LuaTest, AtMostTenBlocksAndTheCountSurvivesAnError) {
  static int opened;
  lua_register("openblocks", [] {
    int n = (int)luaL_check_number(1);
    for (opened = 0; opened < n; opened++) lua_beginblock();
    lua_error("leaving with blocks open");
  });
  EXPECT_EQ(run("openblocks(10)"), 1);
  EXPECT_EQ(opened, 10);
  ASSERT_EQ(messages.back(), "leaving with blocks open");
  // the error restored the count: ten can be opened again, the eleventh fails
  EXPECT_EQ(run("openblocks(11)"), 1);
  EXPECT_EQ(opened, 10);
  EXPECT_EQ(messages.back(), "too many nested blocks");
}

TEST_F(LuaTest, ErrorsRunTheDestructorsOfCFunctions) {
  static int destroyed;
  destroyed = 0;
  lua_register("raise", [] {
    struct Guard {
      ~Guard() { destroyed++; }
    } guard;
    lua_error("from C++");
  });
  EXPECT_EQ(run("raise()"), 1);
  EXPECT_EQ(destroyed, 1);
  // also when the error starts in Lua code called from the C function
  lua_register("callback", [] {
    struct Guard {
      ~Guard() { destroyed++; }
    } guard;
    lua_callfunction(lua_getglobal("boom")) ? lua_error(nullptr) : void();
  });
  EXPECT_EQ(run("function boom() return nil + 1 end callback()"), 1);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(messages.back(), "unexpected type in arithmetic operation");
}

TEST_F(LuaTest, ProtectedCallsAndTheErrorMethod) {
  ASSERT_EQ(run("function f(a, b) return a + b, a * b end"), 0);
  lua_beginblock();
  lua_pushnumber(3);
  lua_pushnumber(4);
  ASSERT_EQ(lua_callfunction(lua_getglobal("f")), 0);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 7);
  EXPECT_EQ(lua_getnumber(lua_getresult(2)), 12);
  EXPECT_EQ(lua_getresult(3), (lua_Object)LUA_NOOBJECT);
  lua_endblock();
  // a text that does not convert in another base is a nil result, not none
  lua_beginblock();
  lua_pushstring("zz");
  lua_pushnumber(16);
  ASSERT_EQ(lua_callfunction(lua_getglobal("tonumber")), 0);
  EXPECT_TRUE(lua_isnil(lua_getresult(1)));
  lua_endblock();
  // error(nil) unwinds without calling the error method
  size_t before = messages.size();
  EXPECT_EQ(run("error()"), 1);
  EXPECT_EQ(messages.size(), before);
  // a non-function is an error too; LUA_NOOBJECT is refused
  EXPECT_EQ(lua_callfunction(lua_getglobal("nothing_here")), 1);
  EXPECT_EQ(messages.back(), "call expression not a function");
  EXPECT_EQ(lua_callfunction(LUA_NOOBJECT), 1);
  // seterrormethod gives the previous method back
  lua_pushcfunction([] {});
  lua_Object old = lua_seterrormethod();
  EXPECT_EQ(lua_getcfunction(old), testlua::recordError);
  before = messages.size();
  EXPECT_EQ(run("error('quiet')"), 1);
  EXPECT_EQ(messages.size(), before);
}

TEST_F(LuaTest, References) {
  ASSERT_EQ(run("kept = {1} dropped = {2}"), 0);
  lua_beginblock();  // the handles below would keep the tables alive
  lua_pushobject(lua_getglobal("kept"));
  int locked = lua_ref(1);
  lua_pushobject(lua_getglobal("dropped"));
  int weak = lua_ref(0);
  lua_endblock();
  lua_pushnil();
  EXPECT_EQ(lua_ref(1), -1);
  EXPECT_TRUE(lua_isnil(lua_getref(-1)));
  ASSERT_EQ(run("kept = nil dropped = nil"), 0);
  lua_collectgarbage(0);
  ASSERT_TRUE(lua_istable(lua_getref(locked)));
  EXPECT_EQ(lua_getref(weak), (lua_Object)LUA_NOOBJECT);
  lua_unref(locked);
  EXPECT_EQ(lua_getref(locked), (lua_Object)LUA_NOOBJECT);
  EXPECT_EQ(lua_getref(12345), (lua_Object)LUA_NOOBJECT);
  // a freed entry is reused
  lua_pushnumber(5);
  EXPECT_EQ(lua_ref(1), locked);
}

struct Vec {
  double x, y;
};

TEST_F(LuaTest, TagMethodsOnUserTags) {
  static int vectag;
  vectag = lua_newtag();
  lua_pushcfunction([] {  // gettable(u, key)
    Vec *v = (Vec *)lua_getuserdata(lua_getparam(1));
    const char *k = lua_getstring(lua_getparam(2));
    if (strcmp(k, "x") == 0) lua_pushnumber(v->x);
    else if (strcmp(k, "y") == 0) lua_pushnumber(v->y);
  });
  lua_settagmethod(vectag, "gettable");
  lua_pushcfunction([] {  // settable(u, key, value)
    Vec *v = (Vec *)lua_getuserdata(lua_getparam(1));
    const char *k = lua_getstring(lua_getparam(2));
    double d = luaL_check_number(3);
    if (strcmp(k, "x") == 0) v->x = d;
    else v->y = d;
  });
  lua_settagmethod(vectag, "settable");
  lua_pushcfunction([] {  // add(a, b, "add")
    Vec *a = (Vec *)lua_getuserdata(lua_getparam(1));
    Vec *b = (Vec *)lua_getuserdata(lua_getparam(2));
    lua_pushnumber(a->x * b->x + a->y * b->y);
  });
  lua_settagmethod(vectag, "add");
  Vec v{1, 2}, w{10, 20};
  lua_pushusertag(&v, vectag);
  lua_setglobal("v");
  lua_pushusertag(&w, vectag);
  lua_setglobal("w");
  ASSERT_EQ(run("v.x = v.y + 5 return v.x, v + w, tag(v), v == w"), 0);
  EXPECT_EQ(v.x, 7);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 7);
  EXPECT_EQ(lua_getnumber(lua_getresult(2)), 110);
  EXPECT_EQ(lua_getnumber(lua_getresult(3)), vectag);
  EXPECT_TRUE(lua_isnil(lua_getresult(4)));
  // the same pointer and tag give the same value; any tag finds it
  lua_pushusertag(&v, LUA_ANYTAG);
  lua_setglobal("again");
  ASSERT_EQ(run("return again == v"), 0);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 1);
  // "function" event: calling a userdata
  lua_pushcfunction([] { lua_pushstring("called"); });
  lua_settagmethod(vectag, "function");
  ASSERT_EQ(run("return v(1, 2)"), 0);
  EXPECT_STREQ(lua_getstring(lua_getresult(1)), "called");
  // events that a fixed tag cannot have are refused
  EXPECT_EQ(run("settagmethod(tag({}), 'gettable', print)"), 1);
  EXPECT_EQ(messages.back(), "settagmethod: cannot change tag method `gettable' for tag -3");
}

TEST_F(LuaTest, DoBufferRunsSourceAndBinaryChunks) {
  std::string src = "x = (x or 0) + 1 return x, 'two'";
  ASSERT_EQ(lua_dobuffer(src.data(), (int)src.size(), "source"), 0);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 1);
  std::string bin = testlua::compile(src, "compiled");
  ASSERT_EQ(bin[0], '\033');
  ASSERT_EQ(lua_dobuffer(bin.data(), (int)bin.size(), "binary"), 0);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 2);
  EXPECT_STREQ(lua_getstring(lua_getresult(2)), "two");
  // several chunks in one buffer run in order; the results are the last one's
  std::string two = bin + testlua::compile("return x * 10", "second");
  ASSERT_EQ(lua_dobuffer(two.data(), (int)two.size(), NULL), 0);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 30);
  // dostring refuses binary code; lua_dostring of a source is fine
  ASSERT_EQ(lua_dostring("bin = ..."), 1);
  EXPECT_EQ(messages.back().substr(0, 22), "<expression> expected;");
}

TEST_F(LuaTest, ChunkNames) {
  EXPECT_EQ(run("x = = 1", "level one"), 1);
  EXPECT_NE(messages.back().find("in chunk `level one'"), std::string::npos);
  EXPECT_EQ(lua_dostring("y = = 2"), 1);
  EXPECT_NE(messages.back().find("in chunk `(dostring) >> \"y = = 2\"'"), std::string::npos);
}

}  // namespace

namespace {

using testlua::LuaTest;

TEST_F(LuaTest, ExceptionsOfTheProgramPassThroughIntact) {
  lua_register("throwing", [] { throw std::runtime_error("from the program"); });
  EXPECT_THROW(run("local t = {} throwing()"), std::runtime_error);
  // the state is usable afterwards
  ASSERT_EQ(run("return 1 + 1"), 0);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 2);
}

std::string seen;

void inspect() {
  lua_Function f = lua_stackedfunction(1);
  const char *file;
  const char *name;
  int defined;
  lua_funcinfo(f, &file, &defined);
  lua_Object v = lua_getlocal(f, 2, &name);
  seen = std::string(file) + ":" + std::to_string(defined) + " line " +
         std::to_string(lua_currentline(f)) + " " + (name ? name : "?") + "=" +
         (v ? lua_getstring(v) : "?");
  lua_getobjname(f, &name);
  seen += std::string(" ") + (name ? name : "?");
}

TEST_F(LuaTest, DebugInterfaceOnActiveFunctions) {
  lua_register("inspect", inspect);
  ASSERT_EQ(run("$debug\nfunction probe(a)\n  local b = a .. '!'\n  inspect()\nend\nprobe('x')", "dbg"), 0);
  EXPECT_EQ(seen, "dbg:2 line 4 b=x! probe");
  EXPECT_EQ(lua_stackedfunction(0), (lua_Object)LUA_NOOBJECT);
}

}  // namespace

namespace {

using testlua::LuaTest;

TEST_F(LuaTest, HugeExponentsInNumerals) {
  ASSERT_EQ(run("return 3.5e-88888888888888888888, 2e99999999999999"), 0);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 0.0);
  EXPECT_EQ(lua_getnumber(lua_getresult(2)), HUGE_VAL);
}

}  // namespace

#if DREL_CHECKS
// The sanitizer build checks the library's internal invariants.
TEST(LuaChecks, AFailedCheckEndsTheProgram) {
  EXPECT_DEATH(lua_assert(sizeof(int) == 0), "internal check failed: sizeof\\(int\\) == 0");
}
#endif
