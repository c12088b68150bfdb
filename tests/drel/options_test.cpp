// The player's settings and their files over the real script host: the two
// option scripts against the C library's own printing (in the C locale, the
// formats taken from the game's table files), run back to the same
// settings, also under a comma locale; the auto-save, the movie file, and a
// write that fails.
#include <sys/resource.h>

#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "drel/dreldialog.h"
#include "drel/drelframe.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelmode.h"
#include "drel/dreloptions.h"
#include "gamerig.h"
#include "kelm/klcommand.h"
#include "kelm/klscene.h"
#include "klu/kluconsole.h"
#include "zent/ztinput.h"
#include "zent/ztsnd.h"

namespace fs = std::filesystem;

namespace {

// Rows of a table file under drel/tables/, read by the rig's tableRows.
std::vector<std::vector<std::string>> table(const std::string& name) { return tableRows("drel/tables/" + name); }

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The C library's printing of one format and value.
template <typename T>
std::string cPrint(const std::string& format, T value) {
  // Output longer than 255 characters would be cut short by snprintf.
  char buf[256];
  snprintf(buf, sizeof buf, format.c_str(), value);
  return buf;
}

// The process locale for a scope.
struct Locale {
  // The previous locale name is copied into a string because the next setlocale call may overwrite
  // the buffer it returned; the destructor restores it whether or not the new locale existed.
  std::string old;
  bool ok;
  explicit Locale(const char* name) : old(setlocale(LC_ALL, nullptr)), ok(setlocale(LC_ALL, name) != nullptr) {}
  ~Locale() { setlocale(LC_ALL, old.c_str()); }
};

// The twelve values the options script saves; the defaulted == compares each field exactly, so
// floats must come back bit for bit after printing and reading.
struct Settings {
  float effects, music, voice;
  int env, reverse, sniper;
  float turn, look;
  int subtitles, status, joystick, shadows;
  bool operator==(const Settings&) const = default;
};

// Reads the settings back in field order.
Settings current() {
  return {ztSndGetEffectsVolume(), ztSndGetCdVolume(), ztSndGetVoiceVolume(), ztSndGetEnvEnabled(),
          drelGetReverseUpDown(), drelGetSniperReverseUpDown(), drelGetTurnSensitivity(),
          drelGetLookSensitivity(), drelDialogGetVisible(), drelGetShowStatus(), ztGetCurrentJoystick(),
          klSceneGetShadows()};
}

// Sets each field through its own setter, in the same order as current().
void apply(const Settings& s) {
  ztSndSetEffectsVolume(s.effects);
  ztSndMusicVolume(s.music);
  ztSndSetVoiceVolume(s.voice);
  ztSndSetEnvEnabled(s.env);
  drelReverseUpDown(s.reverse);
  drelReverseSniperUpDown(s.sniper);
  drelSetTurnSensitivity(s.turn);
  drelSetLookSensitivity(s.look);
  drelDialogSetVisible(s.subtitles);
  drelSetShowStatus(s.status);
  ztSelectJoystick(s.joystick);
  klSceneSetShadows(s.shadows);
}

// The options script as the C library prints it in the C locale: the
// formats of the table file, in its order, with these values.
std::string referenceOptions(const Settings& s) {
  // The C locale for this scope makes %f print a dot as its decimal separator.
  Locale c("C");
  // Both arrays line up with the 15 table rows: a row whose format holds %f prints reals[i], one
  // with %d prints wholes[i], any other row is copied as is. For example row 1 prints effects and
  // row 4 prints env.
  const double reals[] = {0, s.effects, s.music, s.voice, 0, 0, 0, 0, s.turn, s.look, 0, 0, 0, 0, 0};
  const int wholes[] = {0, 0, 0, 0, s.env, 0, s.reverse, s.sniper, 0, 0, s.subtitles, s.status, s.joystick, 0,
                        s.shadows};
  std::string text;
  int i = 0;
  for (const auto& row : table("options_script_lines.tsv")) {
    // Cell 1 holds the format in quotes: the first and last characters are dropped, then each
    // two-character \n escape becomes a newline.
    std::string format = row.at(1).substr(1, row.at(1).size() - 2);
    for (size_t at; (at = format.find("\\n")) != std::string::npos;) format.replace(at, 2, 1, '\n');
    if (format.find("%f") != std::string::npos) text += cPrint(format, reals[i]);
    else if (format.find("%d") != std::string::npos) text += cPrint(format, wholes[i]);
    else text += format;
    i++;
  }
  // The table must have exactly 15 rows, the length of both arrays.
  EXPECT_EQ(i, 15);
  return text;
}

class Options : public GameRig {
 protected:
  // The game package is selected before the rig sets up and cleared after it tears down; 150
  // commands are made, which the key tests below loop over.
  void SetUp() override {
    drelLuaUseGamePackage();
    GameRig::SetUp();
    klInitControl(150, 10);
  }
  void TearDown() override {
    klFreeControl();
    GameRig::TearDown();
    drelLuaSetGamePackage(nullptr);
  }
  // A script text through the host, which reports no error.
  void runClean(const std::string& text) {
    // Clearing first makes sure that any "lua:" found came from this run.
    kluClearConsole();
    run(text);
    EXPECT_EQ(consoleText().find("lua:"), std::string::npos) << consoleText();
  }
  // Names of the entries in the save directory, used to catch stray temporary files.
  static std::vector<std::string> saveDir() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("save")) names.push_back(e.path().filename().string());
    return names;
  }
};

// No sound device here: the environment switch stays off.
const Settings kChosen = {0.25f, 0.6f, 0.123457f, 0, 1, 0, 0.3f, 0.85f, 0, 1, -1, 1};
// Differs from kChosen in every field except env and joystick, so running the saved script back
// has something to change.
const Settings kOther = {1.0f, 0.1f, 0.9f, 0, 0, 1, 0.5f, 0.5f, 1, 0, -1, 0};

TEST_F(Options, TheOptionsScriptIsTheCLibrarysTextAndRunsBackToTheSameSettings) {
  apply(kChosen);
  ASSERT_EQ(current(), kChosen);
  const std::string expect = referenceOptions(kChosen);
  // With the save directory gone, drelWriteOptions must create it itself.
  fs::remove_all("save");   // a fresh game directory: the writer makes "save"
  ASSERT_EQ(drelWriteOptions(), 1);
  EXPECT_EQ(slurp("save/opt.lua"), expect);
  // For example, a turn sensitivity of 0.3 is written with six decimals as 0.300000.
  EXPECT_NE(expect.find("drelSetTurnSensitivity(0.300000)\n"), std::string::npos);
  apply(kOther);
  ASSERT_NE(current(), kChosen);
  // Running the saved file over kOther must restore kChosen exactly.
  runClean(slurp("save/opt.lua"));
  EXPECT_EQ(current(), kChosen);

  // The script function writes the same file.
  fs::remove("save/opt.lua");
  // drelSaveOptions, called from script, must produce byte-identical output.
  runClean("drelSaveOptions()");
  EXPECT_EQ(slurp("save/opt.lua"), expect);
}

TEST_F(Options, ACommaLocaleChangesNeitherScript) {
  // The reference text and the keys script are made before the comma locale takes effect; the test
  // is skipped where that locale is not installed.
  const std::string expect = referenceOptions(kChosen);
  klBindCommandI(3, 17);
  klBindCommandI2(3, -2);
  const std::string keys = drelKeysScript();
  Locale comma("de_DE.UTF-8");
  if (!comma.ok) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  // The comma is now in force, so equal files prove the writers print independently of the process
  // locale.
  ASSERT_EQ(cPrint("%f", 0.5), "0,500000");   // the locale is in force
  apply(kChosen);
  ASSERT_EQ(drelWriteOptions(), 1);
  EXPECT_EQ(slurp("save/opt.lua"), expect);
  EXPECT_EQ(drelKeysScript(), keys);
  apply(kOther);
  runClean(slurp("save/opt.lua"));
  EXPECT_EQ(current(), kChosen);
}

TEST_F(Options, TheKeysScriptWritesKeysAndForcedUnbindsByNameAndRunsBack) {
  // key 1, key 2 per command; -1 is no binding.
  const std::map<int, std::pair<int, int>> bound = {
      {0, {5, -1}}, {3, {-2, 7}}, {13, {-1, 0}}, {139, {20, -2}}, {140, {33, -1}}, {149, {-2, 260}}};
  // Bindings cover a named key, forced unbinds (-2), no binding (-1), key 0 and commands 140 and
  // above.
  for (const auto& [i, keys] : bound) {
    klBindCommandI(i, keys.first);
    klBindCommandI2(i, keys.second);
  }
  // Names for commands 0 to 139 come from the COM_ rows of script_constants.tsv; commands from 140
  // up have no name and are written by number.
  std::vector<std::string> names(140);
  for (const auto& row : table("script_constants.tsv"))
    if (row.at(0) == "COM_" && std::stoi(row.at(2)) >= 0) names.at(std::stoi(row.at(2))) = row.at(1);
  std::string expect;
  {
    Locale c("C");
    for (const auto& [i, keys] : bound) {
      const auto [k1, k2] = keys;
      if (i < 140) {
        // A key of -1 is skipped while 0 and above and -2 are written; for example command 13,
        // bound {-1, 0}, yields only its klBindCommandI2 line.
        if (k1 >= 0 || k1 == -2) expect += cPrint("klBindCommandI(" + names[i] + ",%d)\n", k1);
        if (k2 >= 0 || k2 == -2) expect += cPrint("klBindCommandI2(" + names[i] + ",%d)\n", k2);
      } else {
        // cPrint takes one value, so the command number and the key are printed in two calls.
        if (k1 >= 0 || k1 == -2) expect += cPrint("klBindCommandI(%d,", i) + cPrint("%d)\n", k1);
        if (k2 >= 0 || k2 == -2) expect += cPrint("klBindCommandI2(%d,", i) + cPrint("%d)\n", k2);
      }
    }
  }
  runClean("drelSaveControlSettings()");
  const std::string text = slurp("save/keys.lua");
  EXPECT_EQ(text, expect);
  // Command 3's forced unbind appears under its name.
  EXPECT_NE(text.find("klBindCommandI(COM_FORWARD,-2)\n"), std::string::npos);
  EXPECT_EQ(text.find("klBindCommandI2(COM_PRINTINFO"), std::string::npos);   // -1 is not written

  // The keys file lists only the bindings set above, so every other command must already have held
  // the value klUnbindAllCommands leaves for this snapshot to match.
  std::vector<std::pair<int, int>> before;
  for (int i = 0; i < 150; i++) before.push_back({klGetCommandBinding(i), klGetCommandBinding2(i)});
  klUnbindAllCommands();
  runClean(text);
  for (int i = 0; i < 150; i++) {
    EXPECT_EQ(klGetCommandBinding(i), before[i].first) << i;
    EXPECT_EQ(klGetCommandBinding2(i), before[i].second) << i;
  }
}

// Turn sensitivity 0.5 gives scale 0.3 on both left-right axes and a turn factor of 1.1; the
// second axis of each pair has exponent 0.8.
TEST_F(Options, SensitivitiesSetBothAxesAndTheFactorsAndRefuseWhatIsNotFinite) {
  drelSetTurnSensitivity(0.5f);
  for (int axis : {AXIS_MOUSELEFTRIGHT, AXIS_SMMOUSELEFTRIGHT}) {
    EXPECT_FLOAT_EQ(klGetAxis(axis)->scale, 0.3f);
    EXPECT_EQ(klGetAxis(axis)->deadZone, 0.0f);
  }
  EXPECT_EQ(klGetAxis(AXIS_MOUSELEFTRIGHT)->exponent, 1.0f);
  EXPECT_EQ(klGetAxis(AXIS_SMMOUSELEFTRIGHT)->exponent, 0.8f);
  EXPECT_FLOAT_EQ(drelGetTurnFactor(), 1.1f);
  EXPECT_EQ(klGetAxis(AXIS_LOOKUPDOWN)->scale, 0.0f);   // the look axes keep their own until set

  // Look sensitivity 0.25 gives scale 0.1125 on both up-down axes and a look factor of 0.35.
  runClean("drelSetLookSensitivity(0.25) look = drelGetLookSensitivity()");
  EXPECT_FLOAT_EQ(klGetAxis(AXIS_LOOKUPDOWN)->scale, 0.1125f);
  EXPECT_EQ(klGetAxis(AXIS_LOOKUPDOWN)->exponent, 1.0f);
  EXPECT_FLOAT_EQ(klGetAxis(AXIS_SMLOOKUPDOWN)->scale, 0.1125f);
  EXPECT_EQ(klGetAxis(AXIS_SMLOOKUPDOWN)->exponent, 0.8f);
  EXPECT_EQ(number("look"), 0.25);
  EXPECT_FLOAT_EQ(drelGetLookFactor(), 0.35f);

  // Infinities, NaN and 1e20 are each refused: both sensitivities, the axis scale and the factors
  // keep their values, and the console reports "refused".
  for (float bad : {INFINITY, -INFINITY, NAN, 1e20f}) {
    kluClearConsole();
    drelSetTurnSensitivity(bad);
    drelSetLookSensitivity(bad);
    EXPECT_EQ(drelGetTurnSensitivity(), 0.5f);
    EXPECT_EQ(drelGetLookSensitivity(), 0.25f);
    EXPECT_FLOAT_EQ(klGetAxis(AXIS_MOUSELEFTRIGHT)->scale, 0.3f);
    EXPECT_NE(consoleText().find("refused"), std::string::npos);
  }
}

// drelReverseSniperUpDown(7) reads back as 1. drelOptionsHaveBeenSet(2) sets the flag to 1 while
// (0) clears it, and drelSceneInit resets both the inversion and the flag.
TEST_F(Options, StartValuesSwitchesAndTheAnswersOfTheAbsentMemoryUnit) {
  EXPECT_EQ(drelGetLookInversion(), 1.0f);
  EXPECT_EQ(drelGetSniperLookInversion(), 1.0f);
  EXPECT_EQ(drelGetTurnSensitivity(), 0.5f);
  EXPECT_EQ(drelGetLookSensitivity(), 0.5f);
  EXPECT_EQ(drelGetDifficulty(), 0.5f);
  EXPECT_EQ(drelGetOptionsSetFlag(), 0);
  runClean(
      "drelReverseUpDown(1) a = drelGetReverseUpDown() drelReverseSniperUpDown(7) b = drelGetSniperReverseUpDown()"
      " drelOptionsHaveBeenSet(0) vmu = drelGetVMUSaveFileBlockSize() status = drelVMUStatus(3)");
  EXPECT_EQ(drelGetLookInversion(), -1.0f);
  EXPECT_EQ(drelGetSniperLookInversion(), -1.0f);
  EXPECT_EQ(number("a"), 1);
  EXPECT_EQ(number("b"), 1);
  EXPECT_EQ(drelGetOptionsSetFlag(), 0);
  EXPECT_EQ(number("vmu"), 12);
  EXPECT_EQ(number("status"), -2);
  runClean("drelReverseUpDown(0) a = drelGetReverseUpDown() drelOptionsHaveBeenSet(2)");
  EXPECT_EQ(drelGetLookInversion(), 1.0f);
  EXPECT_EQ(number("a"), 0);
  EXPECT_EQ(drelGetOptionsSetFlag(), 1);
  drelSceneInit();
  EXPECT_EQ(drelGetLookInversion(), 1.0f);
  EXPECT_EQ(drelGetOptionsSetFlag(), 0);
}

TEST_F(Options, TheAutoSaveIsWrittenReadBackAndForgetsTheLastInstantSave) {
  // With no file, ok is 0 and the level and checkpoint passed in come back unchanged.
  runClean("ok, l, c = drelGetAutoSave(3, 4)");   // no file: the arguments come back
  EXPECT_EQ(number("ok"), 0);
  EXPECT_EQ(number("l"), 3);
  EXPECT_EQ(number("c"), 4);

  fs::remove_all("save");
  drelSetDifficulty(0.75f);
  drelSetLastSaveFile("quick1");
  ASSERT_STREQ(drelGetLastSaveFile(), "quick1");
  runClean("drelSetAutoSave(4, 7)");
  // The exact file written for level 4 and checkpoint 7 at difficulty 0.75; the refused writes
  // below must leave these bytes untouched.
  const uint8_t expect[20] = {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0, 0x00, 0x00, 0x40, 0x3f};
  EXPECT_EQ(slurp("save/auto.sav"), std::string((const char*)expect, sizeof expect));
  // Writing an auto-save also forgets the last instant-save name.
  EXPECT_EQ(drelGetLastSaveFile(), nullptr);

  drelSetDifficulty(0.1f);
  runClean("ok, l, c = drelGetAutoSave(3, 4)");
  EXPECT_EQ(number("ok"), 1);
  EXPECT_EQ(number("l"), 4);
  EXPECT_EQ(number("c"), 7);
  // Reading back restores the saved difficulty of 0.75 over the 0.1 set just before.
  EXPECT_EQ(drelGetDifficulty(), 0.75f);

  // What a restart could not reach is refused; the old point and the last
  // save stay.
  drelSetLastSaveFile("quick2");
  kluClearConsole();
  // Level 200, checkpoint -1 and a NaN difficulty are each refused: 0 is returned and neither the
  // file nor the last save name changes.
  EXPECT_EQ(drelWriteAutoSave(200, 1), 0);
  EXPECT_EQ(drelWriteAutoSave(4, -1), 0);
  drelSetDifficulty(NAN);
  EXPECT_EQ(drelWriteAutoSave(4, 1), 0);
  drelSetDifficulty(0.75f);
  EXPECT_NE(consoleText().find("refused"), std::string::npos);
  EXPECT_EQ(slurp("save/auto.sav"), std::string((const char*)expect, sizeof expect));
  EXPECT_STREQ(drelGetLastSaveFile(), "quick2");

  // A difficulty a script set outside the options' range is written inside it.
  for (const auto& [set, written] : {std::pair{5.0f, 1.0f}, std::pair{-3.0f, 0.0f}}) {
    // The difficulty is clamped on writing: 5 is stored as 1 and -3 as 0.
    drelSetDifficulty(set);
    EXPECT_EQ(drelWriteAutoSave(4, 7), 1);
    drelSetDifficulty(0.5f);
    EXPECT_EQ(drelGetAutoSave(nullptr, nullptr), 1);
    EXPECT_EQ(drelGetDifficulty(), written);
  }

  // Another first word: ignored, nothing changes.
  put("save/auto.sav", std::string("\1\0\0\0\0\0\0\0\5\0\0\0\6\0\0\0\0\0\0\0", 20));
  int level = 3, checkpoint = 4;
  drelSetDifficulty(0.5f);
  EXPECT_EQ(drelGetAutoSave(&level, &checkpoint), 0);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(checkpoint, 4);
  EXPECT_EQ(drelGetDifficulty(), 0.5f);
}

TEST_F(Options, TheLastSaveNameKeepsFifteenCharacters) {
  // Fifteen characters are kept; sixteen make it forget the name, and so does an empty string.
  drelSetLastSaveFile("abcdefghijklmno");
  EXPECT_STREQ(drelGetLastSaveFile(), "abcdefghijklmno");
  drelSetLastSaveFile("abcdefghijklmnop");   // would load another file: forgotten
  EXPECT_EQ(drelGetLastSaveFile(), nullptr);
  drelSetLastSaveFile("a");
  drelSetLastSaveFile("");
  EXPECT_EQ(drelGetLastSaveFile(), nullptr);
}

TEST_F(Options, AMovieIsRecordedOnlyWhenItSortsAfterTheStoredOne) {
  runClean("none = drelGetSavedMovie()");
  EXPECT_TRUE(isNil("none"));
  // The file holds the two-digit number followed by the name, replaced only when the new text
  // sorts after the stored one: "02z" sorts before "03b", so "03b" stays. Numbers outside 0 to 99,
  // a newline in the name and a 61-character name (63 bytes, over the 62 that read back) are
  // refused.
  struct Step {
    int number;
    std::string name;
    const char* stored;   // after the step
  } steps[] = {
      {3, "a", "03a"},     {3, "b", "03b"},   {2, "z", "03b"},    {3, "b", "03b"},
      {3, "ba", "03ba"},   {3, "b", "03ba"},  {10, "", "10"},     {10, "z", "10z"},
      {10, "\xe9", "10\xe9"},   // bytes compare unsigned
      {-1, "zz", "10\xe9"}, {100, "x", "10\xe9"}, {99, "a\nb", "10\xe9"},   // refused
      {99, std::string(61, 'y'), "10\xe9"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.number) + " " + s.name);
    drelSaveMovie(s.number, s.name.c_str());
    EXPECT_EQ(slurp("save/movie.sav"), s.stored);
  }
  // Sixty characters plus the two digits fill exactly 62 bytes.
  drelSaveMovie(99, std::string(60, 'y').c_str());   // the longest text that reads back
  const std::string longest = "99" + std::string(60, 'y');
  ASSERT_EQ(longest.size(), 62u);
  EXPECT_EQ(slurp("save/movie.sav"), longest);
  // "03intro" sorts before the stored text, so saving it from script changes nothing.
  runClean("m = drelGetSavedMovie() drelSaveMovie(3, 'intro')");
  EXPECT_EQ(text("m"), longest);
  EXPECT_EQ(slurp("save/movie.sav"), longest);
}

TEST_F(Options, EmptyOverlongAndCrlfMovieFilesReadBackAsTheirFirstLine) {
  struct Case {
    std::string file, read;
  } cases[] = {
      {"", ""},
      {"05intro\r\n06next", "05intro"},
      {"05a\rb", "05a\rb"},
      {"05" + std::string(100, 'x'), "05" + std::string(60, 'x')},
      {std::string("04a\0b", 5), "04a"},
  };
  // A CRLF ends the line but a lone CR is kept; a zero byte ends the text and anything beyond 62
  // bytes is dropped.
  for (const Case& c : cases) {
    put("save/movie.sav", c.file);
    const char* m = drelGetSavedMovie();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m), c.read);
  }
  put("save/movie.sav", "");
  // Against an empty file, "00" sorts after it and is written.
  drelSaveMovie(0, "");
  EXPECT_EQ(slurp("save/movie.sav"), "00");
  // An overlong file sorts by what reads back: its first 62 bytes.
  put("save/movie.sav", "05" + std::string(100, 'x'));
  // This text equals the 62 bytes that read back, so it does not sort after them and the 102-byte
  // file stays; "06" sorts after it and replaces it.
  drelSaveMovie(5, std::string(60, 'x').c_str());
  EXPECT_EQ(slurp("save/movie.sav").size(), 102u);
  drelSaveMovie(6, "");
  EXPECT_EQ(slurp("save/movie.sav"), "06");
}

TEST_F(Options, AWriteThatFailsLeavesTheOldFileWhole) {
  // Every old content is at most 3 bytes, within the 4-byte limit; every new text is longer, which
  // is why command 0 is bound and the movie name is "end".
  const std::map<std::string, std::string> old = {
      {"opt.lua", "old"}, {"keys.lua", "old"}, {"auto.sav", "old"}, {"movie.sav", "00a"}};
  for (const auto& [name, content] : old) put("save/" + name, content);
  // A known last save name shows that the failed auto-save did not clear it.
  drelSetLastSaveFile("quick1");
  klBindCommandI(0, 5);
  apply(kChosen);
  // Files grow no larger than 4 bytes for a moment: every write fails part-way.
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int wrote[] = {drelWriteOptions(), drelWriteControlSettings(), drelWriteAutoSave(4, 7),
                       drelRecordMovie(9, "end")};
  // The limit is restored before any checks so that the reads below are unaffected.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  signal(SIGXFSZ, SIG_DFL);
  for (int w : wrote) EXPECT_EQ(w, 0);
  for (const auto& [name, content] : old) EXPECT_EQ(slurp("save/" + name), content) << name;
  // Only the four original files remain.
  EXPECT_EQ(saveDir().size(), 4u);   // no temporary left behind
  EXPECT_STREQ(drelGetLastSaveFile(), "quick1");   // the auto-save was not written
}

}  // namespace
