// A game directory in a scratch directory of its own, with the resource
// table, the loader thread, the console and the script host running: the
// fixture of every test that runs scripts.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class ScriptRig : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file under the game directory (relative, '/' separated).
  static void put(const std::string& path, const std::string& content);
  // Copies tests/<from> of the source tree to path.
  static void copyFixture(const std::string& from, const std::string& path);
  static std::string fixture(const std::string& from);   // its bytes

  static std::vector<std::string> consoleLines();
  // The console's lines as one text: a continuation line (five spaces
  // first) joins the line before it, lines are separated by '\n'.
  static std::string consoleText();
  // Runs a chunk through the host and gives the console's text it leaves;
  // the console is cleared before and after.
  static std::string errorOf(const std::string& chunk);
  static double number(const char* global);
  static std::string text(const char* global);   // "" unless a string
  static bool isNil(const char* global);

};
