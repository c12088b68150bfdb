// Scripts and callers that push the library to its limits: each ends in a
// result or a script error, never in a crash, undefined behaviour, a leak or
// a run without end.
#include <gtest/gtest.h>

#include <string>

#include "lua/lua.h"
#include "testlua.h"

namespace {

using testlua::LuaTest;
using testlua::messages;

std::string elseifChain(int parts) {
  std::string s = "local x = " + std::to_string(parts - 1) + " if x == 0 then y = 0";
  for (int i = 1; i < parts; i++) s += " elseif x == " + std::to_string(i) + " then y = " + std::to_string(i);
  return s + " end";
}

TEST_F(LuaTest, LongElseifChainsCostNoStack) {
  ASSERT_EQ(run(elseifChain(2000)), 0);
  EXPECT_EQ(lua_getnumber(lua_getglobal("y")), 1999);
  // far beyond the code limit: an error, not a C stack overflow
  EXPECT_EQ(run(elseifChain(120000)), 1);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("code too long"), std::string::npos) << messages.back();
}

}  // namespace
