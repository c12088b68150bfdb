// The tolua run-time through a small package: type checks and their error
// texts, nil and absent arguments, defaults, variables through tag methods,
// script fields per address, and one type per name across two packages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua/lua.h"
#include "lua/luadebug.h"
#include "lua/lualib.h"
#include "testpkg.h"
#include "tolua/tolua.h"

namespace {

std::vector<std::string> messages;

class Tolua : public ::testing::Test {
 protected:
  void SetUp() override {
    messages.clear();
    lua_strlibopen();
    lua_mathlibopen();
    lua_pushcfunction([] {
      const char *s = lua_getstring(lua_getparam(1));
      messages.push_back(s ? s : "");
    });
    lua_seterrormethod();
    openGamePackage();
    openEnginePackage();
    for (int i = 0; i < 4; i++) gobs[i] = Gob{"gob", {0, 0, 0}, i};
    counter = 0;
  }
  void TearDown() override { lua_close(); }
  int run(const std::string &src) { return lua_dobuffer(src.data(), (int)src.size(), "pkg"); }
  double number(const std::string &expr) {
    EXPECT_EQ(run("return " + expr), 0) << expr;
    return lua_getnumber(lua_getresult(1));
  }
  std::string text(const std::string &expr) {
    EXPECT_EQ(run("return " + expr), 0) << expr;
    const char *s = lua_getstring(lua_getresult(1));
    return s ? s : "(nil)";
  }
  std::string error(const std::string &src) {
    messages.clear();
    EXPECT_EQ(run(src), 1) << src;
    return messages.empty() ? "" : messages.back();
  }
};

TEST_F(Tolua, ArgumentChecksAndTheirTexts) {
  struct Case {
    const char *call;
    const char *message;
  } cases[] = {
    {"sum('x')", "error in function 'sum'.\n     argument #1 is 'string'; 'number' expected.\n"},
    {"sum()", "error in function 'sum'.\n     argument #1 is '[no object]'; 'number' expected.\n"},
    {"sum(1, 2, 3, 4)", "error in function 'sum'.\n     argument #4 is 'number'; '[no object]' expected.\n"},
    // nil is not a number, even for an optional one: only absence takes the default
    {"sum(1, nil)", "error in function 'sum'.\n     argument #2 is 'nil'; 'number' expected.\n"},
    {"gobName(5)", "error in function 'gobName'.\n     argument #1 is 'number'; 'Gob' expected.\n"},
    {"gobName({})", "error in function 'gobName'.\n     argument #1 is 'table'; 'Gob' expected.\n"},
    {"gobName(gobGet(0).position)", "error in function 'gobName'.\n     argument #1 is 'Vec3'; 'Gob' expected.\n"},
    {"gobName(settag({}, newtag()))", "error in function 'gobName'.\n     argument #1 is '[undefined]'; 'Gob' expected.\n"},
    {"label({})", "error in function 'label'.\n     argument #1 is 'table'; 'string' expected.\n"},
    {"gobGet(1, print)", "error in function 'gobGet'.\n     argument #2 is 'function'; '[no object]' expected.\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(error(c.call), c.message) << c.call;
}

TEST_F(Tolua, DefaultsNilAndConversions) {
  EXPECT_EQ(number("sum(5)"), 15.5);
  EXPECT_EQ(number("sum(2.9, -2.9, 0.25)"), 0.25);  // integers truncate toward zero
  EXPECT_EQ(number("sum('3', 4)"), 7.5);            // numerals are numbers
  EXPECT_EQ(text("label('a')"), "a/null");
  EXPECT_EQ(text("label(nil, 12)"), "null/12");
  lastGob = &gobs[0];
  EXPECT_EQ(text("gobName(nil)"), "(nil)");  // nil reaches the function as null
  EXPECT_EQ(lastGob, nullptr);
  EXPECT_EQ(number("GOB_MAX"), 4);
  ASSERT_EQ(run("return gobGet(9)"), 0);  // a null result is nil
  EXPECT_TRUE(lua_isnil(lua_getresult(1)));
}

TEST_F(Tolua, FieldsGoThroughTheAccessors) {
  ASSERT_EQ(run("g = gobGet(1) g.id = 41.9 g.name = 'first' p = g.position p.x = 3 p.z = p.x * 2"), 0);
  EXPECT_EQ(gobs[1].id, 41);
  EXPECT_STREQ(gobs[1].name, "first");
  EXPECT_EQ(gobs[1].position.x, 3.0f);  // the vector refers to the record's own position
  EXPECT_EQ(gobs[1].position.z, 6.0f);
  ASSERT_EQ(run("gobGet(2).position = gobGet(1).position"), 0);  // assigning copies
  EXPECT_EQ(gobs[2].position.z, 6.0f);
  gobs[2].position.z = 1;
  EXPECT_EQ(gobs[1].position.z, 6.0f);
  EXPECT_EQ(number("gobGet(2).id + gobGet(1).position.z"), 8);
  EXPECT_EQ(error("gobGet(1).id = 'x'"),
            "invalid type in variable assignment.\n     value is 'string'; 'number' expected.\n");
  EXPECT_EQ(error("gobGet(1).position = 5"),
            "invalid type in variable assignment.\n     value is 'number'; 'Vec3' expected.\n");
  EXPECT_EQ(gobs[1].id, 41);
}

TEST_F(Tolua, NullRecordInAccessor) {
  static int gobtag;
  gobtag = tolua_tag("Gob");
  lua_register("nullGob", [] { lua_pushusertag(nullptr, gobtag); });
  EXPECT_EQ(error("return nullGob().id"), "invalid 'self' in accessing variable 'id'");
  EXPECT_EQ(error("nullGob().id = 1"), "invalid 'self' in accessing variable 'id'");
}

TEST_F(Tolua, ScriptFieldsArePerAddress) {
  ASSERT_EQ(run("a = gobGet(0) a.OnUpdate = function(self) return self.id + 100 end a.tagged = 1"), 0);
  // another value of the same record sees them; a registered name still reaches its field
  EXPECT_EQ(number("gobGet(0):OnUpdate()"), 100);
  EXPECT_EQ(number("gobGet(0).tagged"), 1);
  ASSERT_EQ(run("return gobGet(1).tagged"), 0);
  EXPECT_TRUE(lua_isnil(lua_getresult(1)));
  ASSERT_EQ(run("a.id = 7"), 0);
  EXPECT_EQ(gobs[0].id, 7);
  // the fields live in .tolua_mate, keyed by the address as a plain userdata
  ASSERT_EQ(run("m = getglobal('.tolua_mate') n = 0 foreach(m, function(k, v) n = n + 1 end) return n, tag(next(m, nil))"), 0);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 1);
  EXPECT_EQ(lua_getnumber(lua_getresult(2)), 0);
  // removing the entry forgets the fields
  lua_beginblock();
  lua_pushobject(lua_rawgetglobal(".tolua_mate"));
  lua_pushuserdata(&gobs[0]);
  lua_pushnil();
  lua_rawsettable();
  lua_endblock();
  ASSERT_EQ(run("return gobGet(0).tagged"), 0);
  EXPECT_TRUE(lua_isnil(lua_getresult(1)));
}

// The executor reads fields of bound values without calling the gettable
// method while it is the type's own; each read must give what calling the
// method gives, and a method a script sets must be called instead.
TEST_F(Tolua, FieldReadsGiveWhatTheMethodGives) {
  tolua_cclass("Walker", "Gob");
  tolua_function("Walker", "step", [] { lua_pushnumber(7); });
  lua_beginblock();
  tolua_pushusertype(&gobs[2], tolua_tag("Walker"));
  lua_setglobal("w");
  lua_endblock();
  ASSERT_EQ(run("w.id = 12 w.extra = 'x' gobGet(2).other = 3 m = gettagmethod(tag(w), 'gettable')"), 0);
  // a base class's getter, a method, script fields, a vector field, absent keys
  for (const char *key : {"'id'", "'name'", "'step'", "'extra'", "'other'", "'position'", "'nothing'", "1"})
    EXPECT_EQ(number("(w[" + std::string(key) + "] == m(w, " + key + ")) and 1 or 0"), 1) << key;
  EXPECT_EQ(number("w.id + w.step()"), 19);
  EXPECT_EQ(error("return w[nil]"), error("return m(w, nil)"));
  ASSERT_EQ(run("settagmethod(tag(w), 'gettable', function(u, k) return k .. '!' end)"), 0);
  EXPECT_EQ(text("w.id"), "id!");
  EXPECT_EQ(text("gobGet(1).id"), "1");  // the other types keep their method
  ASSERT_EQ(run("settagmethod(tag(w), 'gettable', m)"), 0);
  EXPECT_EQ(number("w.id"), 12);
}

// What a script can see of a field read besides its value is what a call of
// the method shows: the error method meets the same levels when a getter
// raises, and a collection after the read frees as much, for numbers and
// for user-type fields made by the read.
TEST_F(Tolua, FieldReadsCannotBeToldFromCallsOfTheMethod) {
  static int levels;
  tolua_tablevar("Gob", "boom", [] { lua_error("boom"); }, nullptr);
  ASSERT_EQ(run("m = gettagmethod(tag(gobGet(0)), 'gettable')"
                "function viaRead(g, k) return g[k] end  function viaCall(g, k) return m(g, k) end"),
            0);
  lua_pushcfunction([] {
    levels = 0;
    while (lua_stackedfunction(levels) != LUA_NOOBJECT) levels++;
  });
  lua_seterrormethod();
  ASSERT_EQ(run("x = gobGet(0).boom"), 1);
  const int read = levels;
  ASSERT_EQ(run("x = m(gobGet(0), 'boom')"), 1);
  EXPECT_EQ(read, levels);

  // Each address read for the first time, through a field and the method.
  for (const char* key : {"id", "position"}) {
    for (int i = 1; i < 4; i++) {
      SCOPED_TRACE(std::string(key) + " " + std::to_string(i));
      const std::string g = "g = gobGet(" + std::to_string(i) + ") collectgarbage()";
      const std::string k = std::string("'") + key + "'";
      ASSERT_EQ(run(g), 0);
      ASSERT_EQ(run((i % 2 ? "x = viaRead(g, " : "x = viaCall(g, ") + k + ") x = nil"), 0);
      const double first = number("collectgarbage()");
      ASSERT_EQ(run(g), 0);
      ASSERT_EQ(run((i % 2 ? "x = viaCall(g, " : "x = viaRead(g, ") + k + ") x = nil"), 0);
      EXPECT_EQ(number("collectgarbage()"), first);
    }
  }
  gobs[3].id = 5;
  ASSERT_EQ(run("g = gobGet(3)"), 0);
  EXPECT_EQ(number("g.id + m(g, 'id')"), 10);
}

TEST_F(Tolua, OneTypePerNameAcrossPackages) {
  EXPECT_EQ(tolua_tag("Gob"), tolua_tag("Gob"));
  EXPECT_NE(tolua_tag("Gob"), tolua_tag("Vec3"));
  gobs[3].id = 33;
  gobs[3].position = Vec3{1, 2, 2};
  EXPECT_EQ(number("gobId(gobGet(3))"), 33);  // a game Gob passes the engine's check
  EXPECT_EQ(number("vecLength2(gobGet(3).position)"), 9);
  EXPECT_EQ(number("gobGet(3).position.y"), 2);  // the engine's Vec3 fields on the game's value
  // opening the run-time again changes nothing
  tolua_open();
  EXPECT_EQ(number("gobGet(3).id"), 33);
}

TEST_F(Tolua, GlobalVariables) {
  ASSERT_EQ(run("counter = 12.7 x = counter + 1"), 0);
  EXPECT_EQ(counter, 12);
  EXPECT_EQ(number("x"), 13);
  counter = 99;
  EXPECT_EQ(number("counter"), 99);
  EXPECT_EQ(error("counter = 'many'"),
            "invalid type in variable assignment.\n     value is 'string'; 'number' expected.\n");
  EXPECT_EQ(counter, 99);
}

}  // namespace
