// The compiler produces exactly the code of the reference compiler: each
// case script, compiled, must equal its precompiled chunk byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ldump.h"
#include "lua/ldo.h"
#include "lua/lparser.h"
#include "lua/lstate.h"
#include "lua/lualib.h"
#include "lua/luadebug.h"

namespace {

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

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
  int status = luaD_protect(L->top, [&] { f = luaY_parser(src.data(), src.size(), chunkname.c_str()); });
  ASSERT_EQ(status, 0);
  std::string got = dumpChunk(f);
  if (got != want && getenv("DUMP_DIR")) std::ofstream(std::string(getenv("DUMP_DIR")) + "/" + name + ".luc", std::ios::binary) << got;
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], want[i]) << "first difference at byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Chunks, Compiler,
                         ::testing::Values("assignment_scope", "err_debug", "game_entities",
                                           "game_state_machine", "globals_iteration", "lex_tokens",
                                           "methods_objects", "recursion_deep", "tables_constructors",
                                           "tm_arith_order", "upvalues", "varargs", "wide_operands"));

}  // namespace
