// Scripts and callers that push the library to its limits: each ends in a
// result or a script error, never in a crash, undefined behaviour, a leak or
// a run without end.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "lua/lstring.h"
#include "lua/lua.h"
#include "lua/lualib.h"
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

// Nesting far past the bound, of each kind that recurses in the compiler, is
// a syntax error; a C stack overflow would crash the test instead.
TEST_F(LuaTest, DeepNestingIsAnErrorNotAStackOverflow) {
  const int n = 100000;
  const std::string scripts[] = {
    "x = " + std::string(n, '(') + "1" + std::string(n, ')'),
    [] {
      std::string s;
      for (int i = 0; i < n; i++) s += "if x then ";
      return s;
    }(),
    [] {
      std::string s;
      for (int i = 0; i < n; i++) s += "x = function() ";
      return s;
    }(),
    [] {
      std::string s;
      for (int i = 0; i < n; i++) s += "a, ";
      return s + "b = 1";
    }(),
  };
  for (const std::string &script : scripts) {
    messages.clear();
    EXPECT_EQ(run(script.c_str()), 1) << script.substr(0, 40);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("too many nested levels"), std::string::npos) << messages.back();
  }
}

// Each script in a fresh state, whose scratch buffer was never used.
TEST_F(LuaTest, EmptyResultsAndExtremeCountsOfTheStringLibrary) {
  const char *scripts[] = {
    "r = strrep('x', 0)", "r = strlower('')", "r = strupper('')", "r = format('')",
    "r = gsub('', 'x', 'y')", "r = strrep('x', -2147483648)", "r = strrep('ab', -1e300)",
  };
  for (const char *script : scripts) {
    TearDown();
    SetUp();
    ASSERT_EQ(run(script), 0) << script;
    EXPECT_STREQ(lua_getstring(lua_getglobal("r")), "") << script;
  }
}

// A string of more than 4 GiB would take that much memory; its length is
// what matters, so one string of a few bytes claims it.
TEST_F(LuaTest, LengthsBeyondTheBufferAreRefused) {
  const char text[] = "\1claims 4 GiB";
  TString *ts = luaS_newlstr(text, sizeof(text) - 1);
  lua_pushstring(text);
  lua_setglobal("big");
  const size_t claimed = ((size_t)1 << 32) + 8;
  ts->len = claimed;
  // the anchored pattern fails at once: the rest of the subject is copied
  int status = run("r = gsub(big, '^x', '')");
  ts->len = sizeof(text) - 1;
  EXPECT_EQ(status, 1);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "not enough memory");
}

// 2 GiB + 2 MiB of 'x' that cost 2 MiB of memory: one small block of a
// memory file, mapped over and over side by side.
struct RepeatedText {
  static constexpr size_t kPiece = (size_t)2 << 20;
  static constexpr size_t kSize = ((size_t)1 << 31) + kPiece;
  char *text = nullptr;
  RepeatedText() {
    int fd = memfd_create("x", 0);
    if (fd < 0 || ftruncate(fd, kPiece) != 0) return;
    void *piece = mmap(nullptr, kPiece, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    void *area = mmap(nullptr, kSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (piece != MAP_FAILED && area != MAP_FAILED) {
      memset(piece, 'x', kPiece);
      munmap(piece, kPiece);
      bool mapped = true;
      for (size_t at = 0; at < kSize && mapped; at += kPiece)
        mapped = mmap((char *)area + at, kPiece, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED;
      if (mapped) text = (char *)area;
    }
    close(fd);
  }
  ~RepeatedText() {
    if (text) munmap(text, kSize);
  }
};

// A string argument longer than the C library can print in one go: the
// result cannot be held, and the error says so. Shorter long strings come out
// as the C library would print them.
TEST_F(LuaTest, FormatOfAStringBeyondTwoGiBSaysWhy) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "2 GiB of memory written under the sanitizer: the release suite covers it";
#endif
  {
    RepeatedText big;
    ASSERT_NE(big.text, nullptr);
    lua_pushlstring(big.text, (long)RepeatedText::kSize);
    lua_setglobal("big");
  }
  EXPECT_EQ(run("r = format('%s', big)"), 1);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "not enough memory");
  ASSERT_EQ(run("big = nil r = format('%.3s', 'x' .. strrep('y', 100))"), 0);
  EXPECT_STREQ(lua_getstring(lua_getglobal("r")), "xyy");
  ASSERT_EQ(run("r = format('%-5s|%99s|%s', strrep('a', 120), strrep('b', 99), strrep('c', 98))"), 0);
  EXPECT_EQ(std::string(lua_getstring(lua_getglobal("r"))),
            std::string(120, 'a') + "|" + std::string(99, 'b') + "|" + std::string(98, 'c'));
}

TEST_F(LuaTest, NegativeLengthFromCIsAnError) {
  lua_register("pushnegative", [] { lua_pushlstring("abc", -1); });
  EXPECT_EQ(run("pushnegative()"), 1);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "API error - negative string length");
}

TEST_F(LuaTest, PatternMatchingHasAWorkLimit) {
  // backtracking over twelve lazy items: billions of steps
  EXPECT_EQ(run("return strfind(strrep('a', 40), strrep('a-', 12) .. 'b')"), 1);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "pattern too complex");
  // a balance scan from every start: work without recursion
  messages.clear();
  EXPECT_EQ(run("return strfind(strrep('(', 100000), '%b()')"), 1);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "pattern too complex");
  // within the budget the results are the same
  ASSERT_EQ(run("return strfind(strrep('a', 40) .. 'b', strrep('a-', 12) .. 'b')"), 0);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 1);
  EXPECT_EQ(lua_getnumber(lua_getresult(2)), 41);
  ASSERT_EQ(run("local s, n = gsub(strrep('ab ', 1000000), '(a)(b)', '%2%1') return n, strsub(s, -3)"), 0);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 1000000);
  EXPECT_STREQ(lua_getstring(lua_getresult(2)), "ba ");
}

// A table holds at most 9210616 fields: the next new key is an error that
// leaves the table as it was; a field set to nil makes room again.
TEST_F(LuaTest, ATableHoldsAtMostItsLimitOfFields) {
  const char *script =
      "t = {} n = 0 while n < 9210616 do n = n + 1 t[n] = n end "
      "function put(k) t[k] = 1 return 1 end "
      "full = call(put, {n + 1}, 'x') "
      "t[5] = 'again' "   // a key it holds
      "t[1] = nil "
      "afterdelete = call(put, {'x'}, 'x') "
      "fullagain = call(put, {'y'}, 'x')";
  ASSERT_EQ(run(script), 0);
  EXPECT_EQ(messages, (std::vector<std::string>{"table overflow", "table overflow"}));
  EXPECT_TRUE(lua_isnil(lua_getglobal("full")));
  EXPECT_FALSE(lua_isnil(lua_getglobal("afterdelete")));
  EXPECT_TRUE(lua_isnil(lua_getglobal("fullagain")));
  ASSERT_EQ(run("return t[2], t[5], t[9210616], t[9210617], t.x, t.y"), 0);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 2);
  EXPECT_STREQ(lua_getstring(lua_getresult(2)), "again");
  EXPECT_EQ(lua_getnumber(lua_getresult(3)), 9210616);
  EXPECT_TRUE(lua_isnil(lua_getresult(4)));
  EXPECT_EQ(lua_getnumber(lua_getresult(5)), 1);
  EXPECT_TRUE(lua_isnil(lua_getresult(6)));
}

}  // namespace
