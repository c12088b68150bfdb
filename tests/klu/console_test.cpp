// The console: printed messages cut into kept lines, the history, the line
// editor's keys, typed lines run as script with their output, and the
// drawing with the font "font" read back from a real OpenGL window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/kelm/fontrig.h"
#include "kelm/klcommand.h"
#include "klu/kluconsole.h"
#include "klu/klulineedit.h"
#include "zent/ztinput.h"

namespace {

using Lines = std::vector<std::string>;

// The font rig, with TearDown turning control back on, because opening the console's input turns
// it off.
class Console : public FontRig {
 protected:
  void TearDown() override {
    klEnableControl();
    FontRig::TearDown();
  }
  void makeFont() {
    // The console draws and takes keys only once the font "font" exists; tests that skip this call
    // see neither.
    writePatternFont("font");
    ASSERT_NE(create("font"), nullptr);
  }
  // Each code is one frame's key: the console takes it and draws.
  static void keys(const std::vector<int>& codes) {
    // One event is added before each update, as a frame would bring it, so the console takes the
    // keys one at a time and in order.
    for (int c : codes) {
      ztAddTextEvent(c);
      kluUpdateConsole();
    }
  }
  static void type(const std::string& text) {
    // unsigned char keeps bytes above 127 as positive codes.
    for (unsigned char c : text) keys({c});
  }
  static std::string history() {
    std::string all;
    // The history, oldest first, joined with '|'.
    for (int i = 0; i < kluGetConsole()->history.count; i++) all += std::string(i ? "|" : "") + (const char*)klListGet(&kluGetConsole()->history, i);
    return all;
  }
};

// Keys without a character arrive as 256 plus the key code; kluLineEditKey returns the code alone
// for the ones it leaves to the caller.
constexpr int kUp = 256 + KLU_VK_UP, kDown = 256 + KLU_VK_DOWN;

// A message is cut into lines of 80 characters, and each following line is five spaces and 75
// characters, so 80 + 75 + 45 characters make three lines. Newlines, tabs and returns become
// spaces, and an empty message still makes one empty line.
TEST_F(Console, MessagesAreFlattenedAndCutIntoLines) {
  const std::string a80(80, 'a'), b75(75, 'b');
  const struct {
    std::string message;
    Lines lines;
  } kCases[] = {
      {a80 + b75 + std::string(45, 'c'), {a80, "     " + b75, "     " + std::string(45, 'c')}},
      {"x\ny", {"x y"}},
      {"\ttab\rreturn", {" tab return"}},
      {a80, {a80}},
      {a80 + "z", {a80, "     z"}},
      {"", {""}},
  };
  for (const auto& c : kCases) {
    kluClearConsole();
    kluConsolePrint("%s", c.message.c_str());
    EXPECT_EQ(consoleLines(), c.lines) << c.message;
  }
  // Formatting, and a message cut at 1023 characters: 80 + 12 x 75 + 43.
  kluClearConsole();
  kluConsolePrint("%d%% of %s", 5, "it");
  EXPECT_EQ(consoleLines(), Lines{"5% of it"});
  kluClearConsole();
  kluConsolePrint("%s", std::string(2000, 'q').c_str());
  Lines lines = consoleLines();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines.back(), "     " + std::string(43, 'q'));
}

TEST_F(Console, TheNewestLinesAndCommandsAreKept) {
  // Twenty-six lines go into room for twenty-five, so the first is dropped.
  for (int i = 1; i <= 26; i++) kluConsolePrint("line %d", i);
  Lines lines = consoleLines();
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines.front(), "line 2");
  EXPECT_EQ(lines.back(), "line 26");

  // Twenty-one commands go into twenty places and drop "cmd 1"; the empty command is not added, or
  // "cmd 2" would be gone as well.
  for (int i = 1; i <= 21; i++) kluConsoleAddHistory(("cmd " + std::to_string(i)).c_str());
  kluConsoleAddHistory("");
  EXPECT_EQ(kluGetConsole()->history.count, 20);
  EXPECT_STREQ((const char*)klListGet(&kluGetConsole()->history, 0), "cmd 2");

  // Initialising again also empties the history.
  kluInitConsole(40, 5);   // no room for kept lines
  kluConsolePrint("gone");
  EXPECT_TRUE(consoleLines().empty());
  EXPECT_EQ(kluGetConsole()->history.count, 0);
}

TEST_F(Console, TheLineEditorsKeys) {
  // An 8-byte buffer holds seven characters; the cursor starts at the end of "abc", at 3.
  char buf[8] = "abc";
  ztBeginTextInput();
  auto key = [](int code) {
    ztAddTextEvent(code);
    return kluLineEditKey();
  };
  kluLineEditStart(buf, sizeof buf, 0);
  EXPECT_EQ(kluLineEditGetCursor(), 3);
  EXPECT_EQ(kluLineEditKey(), 0);   // no key this frame
  // 'x' makes "abcx" with the cursor at 4, two lefts bring the cursor to 2, and backspace removes
  // 'b', giving "acx" with the cursor at 1.
  EXPECT_EQ(key('x'), 0);
  EXPECT_EQ(key(256 + KLU_VK_LEFT), 0);
  EXPECT_EQ(key(256 + KLU_VK_LEFT), 0);
  EXPECT_EQ(key(KLU_KEY_BACKSPACE), 0);
  EXPECT_STREQ(buf, "acx");
  EXPECT_EQ(kluLineEditGetCursor(), 1);
  // Home moves the cursor to 0, where backspace does nothing and delete removes 'a'.
  EXPECT_EQ(key(256 + KLU_VK_HOME), 0);
  EXPECT_EQ(key(KLU_KEY_BACKSPACE), 0);   // nothing before the cursor
  EXPECT_EQ(key(256 + KLU_VK_DELETE), 0);
  EXPECT_STREQ(buf, "cx");
  // End moves the cursor to 2; delete and right do nothing there.
  EXPECT_EQ(key(256 + KLU_VK_END), 0);
  EXPECT_EQ(key(256 + KLU_VK_DELETE), 0);   // nothing behind it
  EXPECT_EQ(key(256 + KLU_VK_RIGHT), 0);
  EXPECT_EQ(kluLineEditGetCursor(), 2);
  EXPECT_EQ(key('&'), 0);   // 38 the character
  // Keys the editor does not handle come back as their code, or as the character for enter, escape
  // and tab, for the caller to act on; handled keys give 0.
  EXPECT_EQ(key(256 + KLU_VK_UP), KLU_VK_UP);
  EXPECT_EQ(key(256 + KLU_VK_DOWN), KLU_VK_DOWN);
  EXPECT_EQ(key(256 + 112), 112);   // F1
  EXPECT_EQ(key(KLU_KEY_ENTER), KLU_KEY_ENTER);
  EXPECT_EQ(key(KLU_KEY_ESCAPE), KLU_KEY_ESCAPE);
  EXPECT_EQ(key('\t'), '\t');
  // After "cx&" the buffer has room for four more characters; '5' and '6' are dropped and still
  // give 0.
  for (int c : {'1', '2', '3', '4', '5', '6'}) EXPECT_EQ(key(c), 0);
  EXPECT_STREQ(buf, "cx&1234");   // seven characters and the zero
  // While locked, the editor still deletes but inserts nothing: backspace removes '4', and 'z' is
  // not added even though it would fit.
  kluLineEditSetLocked(1);
  kluLineEditStart(buf, sizeof buf, 0);
  key(KLU_KEY_BACKSPACE);
  key('z');
  EXPECT_STREQ(buf, "cx&123");
  kluLineEditSetLocked(0);

  // The console's buffer takes 255 characters.
  kluEnableConsoleInput();
  for (int i = 0; i < 300; i++) key('k');
  EXPECT_EQ(strlen(kluGetConsole()->input), 255u);
  ztEndTextInput();
}

TEST_F(Console, WithoutTheFontNothingHappens) {
  kluEnableConsoleInput();
  ztAddTextEvent('a');
  kluUpdateConsole();
  EXPECT_STREQ(kluGetConsole()->input, "");
  EXPECT_EQ(ztGetInputEventCount(), 1);   // the key was not taken
}

TEST_F(Console, ATypedLineRunsAndItsOutputAppears) {
  makeFont();
  kluEnableConsoleInput();
  // Opening the input stops game control and starts text input; Escape below undoes both.
  EXPECT_FALSE(klIsControlEnabled());
  EXPECT_TRUE(ztInTextInput());
  type("echo('hi' .. 2)");
  EXPECT_STREQ(kluGetConsole()->input, "echo('hi' .. 2)");
  keys({KLU_KEY_ENTER});
  // The typed line is printed first, then what the line printed.
  EXPECT_EQ(consoleLines(), (Lines{"echo('hi' .. 2)", "hi2"}));
  EXPECT_EQ(history(), "echo('hi' .. 2)");
  EXPECT_STREQ(kluGetConsole()->lastCommand, "echo('hi' .. 2)");
  EXPECT_STREQ(kluGetConsole()->input, "");
  // Running the last command again adds its output once more.
  kluConsoleExecuteLastCommand();
  EXPECT_EQ(consoleLines().back(), "hi2");

  type("x = = 1");
  keys({KLU_KEY_ENTER});
  EXPECT_EQ(consoleLines()[3], "x = = 1");
  EXPECT_EQ(consoleLines()[4].compare(0, 5, "lua: "), 0);

  kluClearConsole();
  keys({KLU_KEY_ENTER});   // an empty line prints, runs and is not remembered
  EXPECT_EQ(consoleLines(), Lines{""});
  EXPECT_EQ(history(), "echo('hi' .. 2)|x = = 1");
  EXPECT_STREQ(kluGetConsole()->lastCommand, "");

  keys({KLU_KEY_ESCAPE});
  EXPECT_FALSE(kluGetConsole()->inputActive);
  EXPECT_TRUE(klIsControlEnabled());
  EXPECT_FALSE(ztInTextInput());
  // Escape also leaves no lines in the console.
  EXPECT_TRUE(consoleLines().empty());
}

TEST_F(Console, UpAndDownWalkTheHistory) {
  makeFont();
  kluEnableConsoleInput();
  for (const char* line : {"a = 1", "b = 2", "c = 3"}) {
    type(line);
    keys({KLU_KEY_ENTER});
  }
  const struct {
    int key;
    const char* input;
  } kWalk[] = {
      {kUp, "c = 3"}, {kUp, "b = 2"}, {kUp, "a = 1"}, {kUp, "a = 1"},   // the oldest stays
      {kDown, "b = 2"}, {kDown, "c = 3"}, {kDown, ""}, {kDown, ""},
  };
  // Up starts from the newest command and stays on the oldest; down past the newest gives an empty
  // line. The cursor sits at the end of each recalled line.
  for (const auto& w : kWalk) {
    keys({w.key});
    EXPECT_STREQ(kluGetConsole()->input, w.input);
    EXPECT_EQ(kluLineEditGetCursor(), (int)strlen(w.input));
  }
  // With the walk ended on the empty line, Up recalls the newest command again with the cursor at
  // its end, so typing appends.
  keys({kUp});
  type("0");
  EXPECT_STREQ(kluGetConsole()->input, "c = 30");
}

TEST_F(Console, DrawsThePromptTheInputTheCursorAndTheNewestLines) {
  makeFont();
  kluInitConsole(8, 8);   // 8-pixel cells: three kept lines
  // Four lines go into room for three, so "A" is not drawn.
  for (const char* l : {"A", "B", "C", "D"}) kluConsolePrint("%s", l);
  kluEnableConsoleInput();
  type("xy");
  beginFontFrame();
  kluUpdateConsole();
  ztEnd2D();
  // pixelAt takes fractions of the window, so this samples the middle of a cell in an 8 by 8 grid;
  // row 7 is the prompt row.
  auto cell = [](int column, int row) { return pixelAt((column + 0.5f) / 8, (row + 0.5f) / 8); };
  // The prompt, the input and the cursor fill all eight columns.
  const char* row = "Kelm>xy_";
  for (int c = 0; c < 8; c++) EXPECT_TRUE(sameColour(cell(c, 7), fwCellColour(row[c]))) << c;
  const struct {
    int row;
    int code;   // 0: nothing drawn
  } kRows[] = {{6, 'D'}, {5, 'C'}, {4, 'B'}, {3, 0}};
  // The newest line is drawn nearest the prompt; each line is one character long, so column 1
  // stays empty.
  for (const auto& r : kRows) {
    EXPECT_TRUE(sameColour(cell(0, r.row), r.code ? fwCellColour(r.code) : std::array<uint8_t, 4>{0, 0, 0, 0})) << r.row;
    EXPECT_TRUE(sameColour(cell(1, r.row), {0, 0, 0, 0})) << r.row;
  }

  // Three columns are left for the input: the text scrolls with the cursor.
  type("cde");
  beginFontFrame();
  kluUpdateConsole();
  ztEnd2D();
  // With "xycde" typed, columns 5 to 7 show its last three characters, "cde".
  for (int c = 5; c < 8; c++) EXPECT_TRUE(sameColour(cell(c, 7), fwCellColour("ycde"[c - 4]))) << c;
}

}  // namespace
