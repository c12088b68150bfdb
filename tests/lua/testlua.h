// Helpers for the script library's tests: a state per test whose error
// method records the messages, and compiling source to a binary chunk.
#ifndef tests_lua_testlua_h
#define tests_lua_testlua_h

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testlua {

extern std::vector<std::string> messages;
void recordError();
std::string compile(const std::string &src, const std::string &chunkname);
std::string readFile(const std::string &path);

class LuaTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  int run(const std::string &src, const char *name = "test");
};

}  // namespace testlua

#endif
