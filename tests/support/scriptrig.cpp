/*
 * Sets up a headless game around the script engine in a scratch directory per test: folders, the
 * I/O thread, resources, the console and the Lua state, all torn down in reverse order in
 * TearDown. Tests write files with put or copy them from the source tree's tests folder, run
 * chunks and read what the console printed. Globals are read inside a begin/end block, so the
 * objects fetched are released afterwards.
 */
#include "scriptrig.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "drel/drellua.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "tests/support/scratch.h"
#include "testgame.h"
#include "zent/ztfile.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"

namespace fs = std::filesystem;

void ScriptRig::SetUp() {
  setenv("DREL_HEADLESS", "1", 1);
  // Every later relative path, including the folders below, lands in the directory entered here.
  ASSERT_TRUE(enterScratchDir("game"));
  for (const char* d : {"save", "scripts", "override/english", "data"}) fs::create_directories(d);
  ztSetLanguage(0);
  ztStartIoThread();
  ztInitResources();
  kluInitConsole(40, 30);
  drelLuaInit();
  // The game's scripts answer every texture upload, as in the game; this
  // one keeps the files' own options.
  testGame.onTexInfo = drelLuaGetTexInfo;
  drelLuaDoString("function GetTexInfo() end");
}

void ScriptRig::TearDown() {
  testGame.onTexInfo = nullptr;
  lua_close();   // the game never closes its state; each test starts a new one
  kluFreeConsole();
  ztInitResources();
  ztCloseArchives();
  ztStopIoThread();
  leaveScratchDir();
}

void ScriptRig::put(const std::string& path, const std::string& content) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string ScriptRig::fixture(const std::string& from) {
  std::ifstream f(std::string(DREL_SOURCE_DIR) + "/tests/" + from, std::ios::binary);
  EXPECT_TRUE(f.good()) << from;
  return {std::istreambuf_iterator<char>(f), {}};
}

void ScriptRig::copyFixture(const std::string& from, const std::string& path) { put(path, fixture(from)); }

std::vector<std::string> ScriptRig::consoleLines() {
  std::vector<std::string> lines;
  for (int i = 0; kluConsoleLine(i); i++) lines.push_back(kluConsoleLine(i));
  return lines;
}

std::string ScriptRig::consoleText() {
  std::string all;
  bool first = true;
  for (const std::string& line : consoleLines()) {
    // After the first line, a line starting with five spaces is a wrapped continuation: the spaces
    // are dropped and it joins the previous line without a newline, so "abc" then "     def"
    // becomes "abcdef".
    if (!first && line.compare(0, 5, "     ") == 0) all += line.substr(5);
    else all += (first ? "" : "\n") + line;
    first = false;
  }
  return all;
}

std::string ScriptRig::errorOf(const std::string& chunk) {
  // Clearing before and after keeps only this chunk's output in the result and leaves none for the
  // next call.
  kluClearConsole();
  drelLuaDoString(chunk.c_str());
  std::string t = consoleText();
  kluClearConsole();
  return t;
}

double ScriptRig::number(const char* global) {
  lua_beginblock();
  double n = lua_getnumber(lua_getglobal(global));
  lua_endblock();
  return n;
}

std::string ScriptRig::text(const char* global) {
  lua_beginblock();
  lua_Object o = lua_getglobal(global);
  std::string s = lua_isstring(o) ? lua_getstring(o) : "";
  lua_endblock();
  return s;
}

bool ScriptRig::isNil(const char* global) {
  lua_beginblock();
  bool nil = lua_isnil(lua_getglobal(global));
  lua_endblock();
  return nil;
}
