// The compiler produces exactly the code of the reference compiler: each
// case script, compiled, must equal its precompiled chunk byte for byte.
// Each kind of compile error gives its text, the token it stopped at and the
// line of that token.
#include <gtest/gtest.h>

#include <fstream>

#include "ldump.h"
#include "testlua.h"
#include "lua/ldo.h"
#include "lua/lparser.h"
#include "lua/lstate.h"
#include "lua/lualib.h"
#include "lua/luadebug.h"

namespace {

using testlua::readFile;

const std::string kDir = std::string(DREL_SOURCE_DIR) + "/tests/lua/";

class Compiler : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override { lua_open(); }
  void TearDown() override {
    lua_close();
    lua_debug = 0;
  }
};

TEST_P(Compiler, MatchesReferenceChunk) {
  std::string name = GetParam();
  std::string src = readFile(kDir + "cases/" + name + ".lua");
  std::string want = readFile(kDir + "chunks/" + name + ".luc");
  ASSERT_FALSE(want.empty());
  lua_debug = 0;
  Proto *f = nullptr;
  std::string chunkname = name + ".lua";
  // The parser reports a compile error by a Lua error, so it runs under luaD_protect with the
  // current top as the restore point. A nonzero status fails the case before f, still null, is
  // dumped.
  int status = luaD_protect(L->top, [&] { f = luaY_parser(src.data(), src.size(), chunkname.c_str()); });
  ASSERT_EQ(status, 0);
  std::string got = dumpChunk(f);
  // With DUMP_DIR set, a chunk that differs is written there as <name>.luc, so it can be compared
  // with the reference in a binary diff.
  if (got != want && getenv("DUMP_DIR")) std::ofstream(std::string(getenv("DUMP_DIR")) + "/" + name + ".luc", std::ios::binary) << got;
  // Sizes are compared first so the loop below can index both strings. The loop stops at the first
  // byte that differs and reports its offset.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], want[i]) << "first difference at byte " << i;
}

// Each name selects cases/<name>.lua as the source and chunks/<name>.luc as the expected output,
// both under kDir.
INSTANTIATE_TEST_SUITE_P(Chunks, Compiler,
                         ::testing::Values("assignment_scope", "err_debug", "game_entities",
                                           "game_state_machine", "globals_iteration", "lex_tokens",
                                           "methods_objects", "recursion_deep", "tables_constructors",
                                           "tm_arith_order", "upvalues", "varargs", "wide_operands"));

// n copies of part, separated by sep; numbered: each followed by its index
std::string repeated(const std::string &part, int n, const std::string &sep = "", bool numbered = false) {
  std::string s;
  // For example, repeated("v", 3, ", ", true) gives "v0, v1, v2", and an n of 0 gives an empty
  // string. The numbered form makes every name distinct, which the local and upvalue limits need.
  for (int i = 0; i < n; i++) s += (i ? sep : "") + part + (numbered ? std::to_string(i) : "");
  return s;
}

// text is the compiler's message, token the last token read as the message prints it, and line the
// line of that token.
struct SyntaxCase {
  std::string src;
  const char *text;
  const char *token;
  int line;
};

using testlua::LuaTest;

// Each source must fail to run as chunk "t". Its message must be the text, then the token, then
// the line and the chunk name, exactly.
TEST_F(LuaTest, EachCompileErrorShowsItsTokenAndLine) {
  const SyntaxCase cases[] = {
    // scanner
    {"x = 'abc", "unfinished string", "'abc", 1},
    {"x = \"a\nb\"", "unfinished string", "\"a", 1},
    {"x = [[abc\n\ndef", "unfinished long string", "[[abc\n\ndef", 3},
    {"x = 'ab\\300'", "escape sequence too large", "'ab", 1},
    {"x = 2e+", "invalid numeral format", "2e+", 1},
    {"x = 1..2", "ambiguous syntax (decimal point x string concatenation)", "1..", 1},
    {"x = 1\n\n  \x07", "invalid control char", "0x7", 3},
    // directives
    {"$foo", "unknown pragma", "foo", 1},
    {"x = 1\n$if 2", "invalid $if condition", "2", 2},
    {"$end", "unmatched $end", "$end", 1},
    {"$if 1\n$else\n$else", "unmatched $else", "$else", 3},
    {"$if 1\n$if 1\n$if 1\n$if 1\n$if 1", "too many nested $ifs", "$if", 5},
    {"$debug x", "invalid pragma format", "debug", 1},
    {"$" + std::string(25, 'a'), "pragma too long", "aaaaaaaaaaaaaaaaaaaa", 1},
    {"$if nil\nx = 1", "input ends inside a $if", "<eof>", 2},
    // statements and expressions
    {"x = 1 +", "<expression> expected", "<eof>", 1},
    {"@", "<statement> expected", "@", 1},
    {"x = (f)()", "<statement> expected", "(", 1},
    {"return 1 x", "<eof> expected", "x", 1},
    {"if x then", "`end' expected", "<eof>", 1},
    {"if x then\n\ny = 1", "`end' expected (to close `if' at line 1)", "<eof>", 3},
    {"repeat\nx = 1", "`until' expected (to close `repeat' at line 1)", "<eof>", 2},
    {"f(a\n\nb", "`)' expected (to close `(' at line 1)", "b", 3},
    {"f = function() function g() end end", "`end' expected", "function", 1},
    {"function a.b.c() end", "`(' expected", ".", 1},
    {"if x y = 1 end", "`then' expected", "y", 1},
    {"x", "`=' expected", "<eof>", 1},
    {"local a, = 1", "`NAME' expected", "=", 1},
    {"f = function (a,\n) end", "NAME or `...' expected", ")", 2},
    {"x = {a = 1, 2}", "NAME or `[' expected", "2", 1},
    {"a:b.c()", "function arguments expected", ".", 1},
    {"x = {1 2}", "ill formed expression", "2", 1},
    {"x = {1; 2}", "invalid constructor syntax", "}", 1},
    {"x = {;;}", "invalid constructor syntax", ";", 1},
    {"x = {a.b = 1}", "`=' unexpected", "=", 1},
    {"x, f() = 1", "syntax error", "=", 1},
    {"f = function() %x = 1 end", "syntax error", "=", 1},
    // names
    {"local a\nf = function() return a end", "cannot access a variable in outer scope", "a", 2},
    {"local a\nf = function() return function() return %a end end", "cannot access a variable in outer scope", "a", 2},
    {"x = %y", "cannot access upvalue in main", "y", 1},
    {"f = function(a) return %a end", "cannot access an upvalue in current scope", "a", 1},
    // limits
    {"local " + repeated("v", 33, ", ", true), "too many local variables (limit=32)", "<eof>", 1},
    {"f = function() return " + repeated("%g", 17, " + ", true) + " end", "too many upvalues in a single function (limit=16)", "end", 1},
    {"f(" + repeated("1", 256, ", ") + ")", "function/expression too complex", "1", 1},
    {"x = " + repeated("- ", 21) + "1", "expression too complex", "-", 1},
    {"if x then\n" + repeated("a = b\n", 70000) + "end", "code too long (limit=64K)", "end", 70002},
    {"x = " + std::string(1300, '(') + "1" + std::string(1300, ')'), "too many nested levels", "(", 1},
  };
  for (const SyntaxCase &c : cases) {
    lua_debug = 0; /* `$debug x' turns it on before it fails */
    EXPECT_EQ(run(c.src, "t"), 1) << c.src.substr(0, 60);
    ASSERT_FALSE(testlua::messages.empty());
    std::string want = std::string(c.text) + ";\n  last token read: `" + c.token + "' at line " +
                       std::to_string(c.line) + " in chunk `t'";
    EXPECT_EQ(testlua::messages.back(), want) << c.src.substr(0, 60);
  }
  // the constant table's limit is a plain message
  std::string consts = "x = {";
  // 65535 distinct numbers overflow the constant table. Unlike the cases above, that message has
  // no token or line appended.
  for (int i = 0; i < 65535; i++) consts += std::to_string(i) + ".5, ";
  EXPECT_EQ(run(consts + "}", "t"), 1);
  EXPECT_EQ(testlua::messages.back(), "constant table overflow");
}

}  // namespace
