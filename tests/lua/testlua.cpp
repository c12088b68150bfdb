/*
 * Gives each test a fresh script state: SetUp opens the string and math libraries and makes
 * recordError the error method, so each script error's message is appended to messages; TearDown
 * closes the state.
 */
#include "testlua.h"

#include <fstream>
#include <sstream>

#include "ldump.h"
#include "lua/ldo.h"
#include "lua/lparser.h"
#include "lua/lualib.h"
#include "lua/luadebug.h"

namespace testlua {

std::vector<std::string> messages;

void recordError() {
  const char *s = lua_getstring(lua_getparam(1));
  messages.push_back(s ? s : "");
}

std::string compile(const std::string &src, const std::string &chunkname) {
  Proto *f = nullptr;
  // A syntax error inside the protected call returns nonzero instead of leaving the test, and
  // compile then yields an empty string.
  int status = luaD_protect(L->top, [&] { f = luaY_parser(src.data(), src.size(), chunkname.c_str()); });
  EXPECT_EQ(status, 0) << "compiling " << chunkname;
  return status ? std::string() : dumpChunk(f);
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void LuaTest::SetUp() {
  messages.clear();
  lua_debug = 0;
  lua_strlibopen();
  lua_mathlibopen();
  lua_pushcfunction(recordError);
  lua_seterrormethod();
}

void LuaTest::TearDown() {
  lua_close();
  lua_debug = 0;
}

int LuaTest::run(const std::string &src, const char *name) {
  return lua_dobuffer(src.data(), (int)src.size(), name);
}

}  // namespace testlua
