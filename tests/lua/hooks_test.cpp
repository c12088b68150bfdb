// The hooks an embedding program sets: all memory goes through the realloc
// hook (and its failure is a Lua error), and an error with no protected call
// goes to the fatal hook. Memory that runs out leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "lua/ldo.h"
#include "lua/lstring.h"
#include "lua/lua.h"
#include "lua/lualib.h"
#include "testlua.h"

namespace {

long outstanding;  // bytes allocated through the hook and not freed
long budget;       // further bytes the hook grants
long requests;     // allocations and reallocations so far
long failAt = -1;  // the request that fails, if any

void *countingRealloc(void *block, size_t size) {
  long old = block ? (long)((size_t *)block)[-1] : 0;
  if (size == 0) {
    outstanding -= old;
    free((size_t *)block - 1);
    return nullptr;
  }
  if ((long)size - old > budget || requests++ == failAt) return nullptr;
  size_t *p = (size_t *)realloc(block ? (size_t *)block - 1 : nullptr, size + sizeof(size_t));
  if (!p) return nullptr;
  outstanding += (long)size - old;
  budget -= (long)size - old;
  *p = size;
  return p + 1;
}

struct Hook {
  Hook() { lua_setreallochook(countingRealloc); }
  ~Hook() { lua_setreallochook(nullptr); }
};

TEST(LuaHooks, AllMemoryGoesThroughTheReallocHook) {
  Hook hook;
  outstanding = 0;
  budget = 1L << 30;
  lua_strlibopen();
  lua_mathlibopen();
  EXPECT_GT(outstanding, 0);
  ASSERT_EQ(lua_dostring("t = {} i = 1 while i < 1000 do t[i] = strrep('x', i) i = i + 1 end"), 0);
  lua_close();
  EXPECT_EQ(outstanding, 0);
}

TEST(LuaHooks, ExhaustedMemoryIsAScriptError) {
  Hook hook;
  outstanding = 0;
  budget = 1L << 30;
  lua_open();
  lua_pushcfunction(testlua::recordError);
  lua_seterrormethod();
  lua_strlibopen();
  testlua::messages.clear();
  budget = 100000;
  EXPECT_EQ(lua_dostring("s = strrep('x', 1000000)"), 1);
  ASSERT_FALSE(testlua::messages.empty());
  EXPECT_EQ(testlua::messages.back(), "not enough memory");
  budget = 1L << 30;
  EXPECT_EQ(lua_dostring("s = strrep('x', 1000) return strlen(s)"), 0);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 1000);
  lua_close();
  EXPECT_EQ(outstanding, 0);
}

TEST(LuaHooks, StringTableThatCannotGrowLeaksNothing) {
  Hook hook;
  outstanding = 0;
  budget = 1L << 30;
  lua_open();
  setnil(&L->errorim);
  for (int n = 0; L->strnuse < L->strsize; n++) luaS_new(("filler" + std::to_string(n)).c_str());
  // room for one more string, none for the doubled table
  budget = 200;
  EXPECT_EQ(luaD_protect(L->top, [] { luaS_new("one string too many"); }), 1);
  budget = 1L << 30;
  lua_close();
  EXPECT_EQ(outstanding, 0);
}

// Each allocation of a run fails in turn, until the run gets through.
TEST(LuaHooks, EveryFailedAllocationLeavesNothingBehind) {
  Hook hook;
  budget = 1L << 30;
  lua_open();
  const std::string chunk = testlua::compile("local t = {1, 2; x = 3} return t", "chunk");
  lua_close();
  const char *script =
    "local t, i = {a = 1, b = 2, c = {}}, 1\n"
    "while i <= 40 do t[i] = strrep('x', i) .. i i = i + 1 end\n"
    "local s = gsub('f((a)(b))', '(%b())', strupper)\n"
    "return strfind(s, '(%w+)(%w)')";
  for (int n = 0; n < 100000; n++) {
    outstanding = 0;
    budget = 1L << 30;
    lua_open();
    setnil(&L->errorim);
    lua_strlibopen();
    failAt = requests + n;
    int status = lua_dostring(script) | lua_dobuffer(chunk.data(), (int)chunk.size(), "chunk");
    failAt = -1;
    lua_close();
    ASSERT_EQ(outstanding, 0) << "allocation " << n;
    if (status == 0) return;
  }
  FAIL() << "the run never got through";
}

std::string fatalMessage;

TEST(LuaHooks, ErrorWithoutProtectionGoesToTheFatalHook) {
  lua_open();
  lua_FatalHook old = lua_setfatalhook([](const char *msg) {
    fatalMessage = msg;
    throw std::runtime_error("fatal");
  });
  ASSERT_EQ(lua_dostring("settagmethod(tag(nil), 'getglobal', function() error('no such global') end)"), 0);
  EXPECT_THROW(lua_getglobal("missing"), std::runtime_error);
  EXPECT_EQ(fatalMessage, "no such global");
  lua_setfatalhook(old);
  lua_close();
}

// Each allocation of lua_open fails in turn: the fatal hook hears of it with
// no state left behind, until an open gets through.
TEST(LuaHooks, MemoryRunningOutInOpenGoesToTheFatalHook) {
  Hook hook;
  budget = 1L << 30;
  lua_FatalHook old = lua_setfatalhook([](const char *msg) {
    fatalMessage = msg;
    throw std::runtime_error("fatal");
  });
  int failures = 0;
  for (int n = 0; n < 10000; n++) {
    outstanding = 0;
    fatalMessage.clear();
    failAt = requests + n;
    bool opened = true;
    try {
      lua_open();
    } catch (const std::runtime_error &) {
      opened = false;
    }
    failAt = -1;
    if (opened) {
      lua_close();
      EXPECT_EQ(outstanding, 0);
      break;
    }
    failures++;
    EXPECT_EQ(fatalMessage, "not enough memory") << "allocation " << n;
    EXPECT_EQ(lua_state, nullptr) << "allocation " << n;
    ASSERT_EQ(outstanding, 0) << "allocation " << n;
  }
  EXPECT_GT(failures, 10);
  lua_setfatalhook(old);
}

}  // namespace
