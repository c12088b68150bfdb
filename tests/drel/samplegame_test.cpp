// The sample game played on a copy of data/sample with a driven clock: the
// order its scripts run in, the attract demo, the title's pixels and the
// replay of its recorded demo against the frame hashes kept with the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drel/drelframe.h"
#include "drel/kinds/drelkurtgear.h"
#include "drel/drellevel.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelwalker.h"
#include "drel/drelroom.h"
#include "host/hwin.h"
#include "lua/lua.h"
#include "samplerun.h"
#include "zent/ztgame.h"
#include "zent/ztinput.h"
#include "zent/ztmain.h"
#include "zent/ztshot.h"
#include "zent/ztsnd.h"
#include "zent/ztvideo.h"
#include "zent/zttime.h"

namespace fs = std::filesystem;

namespace {

// llvmpipe gives the same pixels on every CPU only at one vector width;
// Mesa reads these when the first context is made.
const int kSoftwareGl = [] {
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  return 0;
}();

const fs::path kReplayHashes = fs::path(DREL_SOURCE_DIR) / "tests" / "drel" / "replay" / "demo.txt";
const uint64_t kFrameUs = SampleRun::kFrameUs;

// The instant save's header: the thumbnail's edge and where the body starts.
const size_t kEdge = 132, kBody = 196746;

std::vector<uint8_t> bytesOf(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

uint32_t word(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

struct Rgb {
  int r, g, b;
};

// One frame's pixels, read before the swap.
struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;   // bottom row first
  void grab() {
    width = ztGetClientWidth();
    height = ztGetClientHeight();
    rgb.assign((size_t)width * height * 3, 0);
    ztGrabScreen(rgb.data());
  }
  Rgb at(int x, int yFromTop) const {
    const uint8_t* p = &rgb[((size_t)(height - 1 - yFromTop) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  uint64_t hash() const {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : rgb) h = (h ^ b) * 1099511628211ull;
    return h;
  }
};

// The brightest star of the sky (above the walls, rows 0 to 109): its lit
// pixels make one round patch, and none lie near it outside the patch (a
// flare texture that repeats past its glow draws a triangle and two horns).
void expectRoundStar(const Frame& f) {
  const int sky = 110;
  auto lum = [&](int x, int y) {
    Rgb c = f.at(x, y);
    return std::max({c.r, c.g, c.b});
  };
  int x0 = 0, y0 = 0;
  for (int y = 0; y < sky; y++)
    for (int x = 0; x < f.width; x++)
      if (lum(x, y) > lum(x0, y0)) x0 = x, y0 = y;
  ASSERT_GT(lum(x0, y0), 60) << "no star in the sky";
  std::set<std::pair<int, int>> patch = {{x0, y0}};
  std::vector<std::pair<int, int>> todo = {{x0, y0}};
  int left = x0, right = x0, top = y0, bottom = y0;
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    for (auto [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}})
      if (nx >= 0 && ny >= 0 && nx < f.width && ny < sky && lum(nx, ny) > 12 && patch.insert({nx, ny}).second)
        todo.push_back({nx, ny});
  }
  const int w = right - left + 1, h = bottom - top + 1;
  EXPECT_GE(w, 5);
  EXPECT_LE(std::abs(w - h), 2) << w << " x " << h << " at " << left << ", " << top;
  int stray = 0;
  for (int y = std::max(0, top - h); y <= std::min(sky - 1, bottom + h); y++)
    for (int x = std::max(0, left - w); x <= std::min(f.width - 1, right + w); x++)
      stray += lum(x, y) > 12 && !patch.count({x, y});
  EXPECT_EQ(stray, 0) << "lit pixels around the star at " << left << ", " << top;
}

// The first line of text below row 300 (the title's "DREL SAMPLE GAME"):
// the columns its ink covers fall into one run a letter, with blank
// columns between letters.
void expectLettersApart(const Frame& f, int letters) {
  auto ink = [&](int x, int y) {
    Rgb c = f.at(x, y);
    return std::min({c.r, c.g, c.b}) > 120;
  };
  auto rowHasInk = [&](int y) {
    for (int x = 0; x < f.width; x++)
      if (ink(x, y)) return true;
    return false;
  };
  int top = 300;
  while (top < f.height && !rowHasInk(top)) top++;
  int bottom = top;
  while (bottom + 1 < f.height && rowHasInk(bottom + 1)) bottom++;
  ASSERT_LT(top, f.height) << "no text";
  int runs = 0;
  bool inRun = false;
  for (int x = 0; x < f.width; x++) {
    bool any = false;
    for (int y = top; y <= bottom && !any; y++) any = ink(x, y);
    runs += any && !inRun;
    inRun = any;
  }
  EXPECT_EQ(runs, letters) << "rows " << top << " to " << bottom;
}

// A recording of idle frames with one key event at frame `at`.
Recording idleRecording(int frames, int at, int32_t code) {
  Recording r;
  for (int i = 0; i < frames; i++) r.frame(kFrameUs / 1e6f, i == at ? code : -2);
  return r;
}

class SampleGame : public SampleRun {};

TEST_F(SampleGame, ScriptsRunInOrderFromStartToTheTitle) {
  start();
  const std::string startup = "tex;drel;defaultopt;defaultkeys;local;menu;";
  EXPECT_EQ(text("samplelog"), startup);
  EXPECT_EQ(drelLogoState, DREL_LOGO_START);
  ASSERT_TRUE(untilLevel(0, 400));   // through both logos
  EXPECT_EQ(drelLogoState, DREL_LOGO_NONE);
  EXPECT_EQ(text("samplelog"), startup + "level 0;");
  EXPECT_EQ(drelGetCurrentLevelNumber(), 0);
}

TEST_F(SampleGame, AttractDemoOnlyOnAnIdleTitleAndBackThroughLevelMinusOne) {
  start();
  ASSERT_TRUE(untilLevel(0, 400));
  const std::string title = text("samplelog");
  // A key (unbound) after 4 s restarts the 10 s count.
  ASSERT_TRUE(play(idleRecording(121, 120, 50)));
  frames(121 + 285);   // 9.5 s after the key
  EXPECT_EQ(text("samplelog"), title);
  EXPECT_GT(drelGetMainState()->attractTimer, 9.0f);
  frames(30);
  EXPECT_EQ(text("samplelog"), title + "level 1;defaultopt;defaultkeys;");
  EXPECT_EQ(drelGetMainState()->attractTimer, -1.0f);
  EXPECT_EQ(drelGetMainState()->demoPlaying, 1);
  EXPECT_EQ(number("playdemo"), 0);   // the level cleared it as the demo started

  // The demo plays to its end, then the empty level, then the title, whose
  // count starts again.
  for (int i = 0; i < 600 && drelGetMainState()->demoPlaying; i++) frames(1);
  EXPECT_EQ(drelGetMainState()->demoPlaying, 0);
  frames(1);
  EXPECT_EQ(text("samplelog"), title + "level 1;defaultopt;defaultkeys;level -1;level 0;");
  EXPECT_GT(drelGetMainState()->attractTimer, 0.0f);
  EXPECT_LT(drelGetMainState()->attractTimer, 0.2f);
  EXPECT_EQ(number("Level.number"), 0);

  // Level 1 idles without an attract demo.
  drelLuaDoString("drelNewGame(1, 0)");
  float count = drelGetMainState()->attractTimer;
  frames(15 * 30);
  EXPECT_EQ(number("Level.number"), 1);
  EXPECT_EQ(drelGetMainState()->attractTimer, count);
  EXPECT_EQ(drelGetMainState()->demoPlaying, 0);
  EXPECT_EQ(scriptErrors(), "");
}

// Frames of the given length on the game's clock.
static void framesOf(uint64_t us, int n) {
  for (int i = 0; i < n; i++) {
    SampleRun::ticks += us;
    drelGameFrame();
  }
}

// Demos played, then the title and a game in the same process: game time
// keeps to the clock at any frame rate, as it does before any demo.
TEST_F(SampleGame, AfterDemosGameTimeKeepsToTheClock) {
  start();
  ASSERT_TRUE(untilLevel(0, 400));
  for (int demo = 0; demo < 2; demo++) {
    frames(10 * 30 + 5);
    ASSERT_EQ(drelGetMainState()->demoPlaying, 1) << "demo " << demo;
    for (int i = 0; i < 900 && drelGetMainState()->demoPlaying; i++) frames(1);
    ASSERT_EQ(drelGetMainState()->demoPlaying, 0);
    ASSERT_TRUE(untilLevel(0, 10));
  }
  EXPECT_FALSE(ztIsPlayingBack());
  // The title's count: 10 ms frames, then 50 ms ones.
  float count = drelGetMainState()->attractTimer;
  framesOf(10000, 300);
  EXPECT_NEAR(drelGetMainState()->attractTimer - count, 3.0f, 0.05f);
  count = drelGetMainState()->attractTimer;
  framesOf(50000, 60);
  EXPECT_NEAR(drelGetMainState()->attractTimer - count, 3.0f, 0.05f);
  EXPECT_EQ(drelGetMainState()->demoPlaying, 0);
  // A game: its clock and its steps.
  drelLuaDoString("drelNewGame(1, 0)");
  ASSERT_TRUE(untilLevel(1, 10));
  frames(5);
  for (uint64_t us : {5000u, 16667u, 50000u}) {
    const float clock = ztGetGlobalTime();
    float stepped = 0;
    for (int i = 0; i < 60; i++) {
      SampleRun::ticks += us;
      drelGameFrame();
      stepped += ztGetDeltaT();
    }
    EXPECT_NEAR(ztGetGlobalTime() - clock, 60 * us / 1e6f, 0.02f) << us << " us frames";
    EXPECT_NEAR(stepped, 60 * us / 1e6f, 0.02f) << us << " us frames";
  }
  EXPECT_EQ(scriptErrors(), "");
}

// The program as its entry runs it: the logos, the title, whose room shows
// floor, walls, a tree and sky at places the sample's models fix (the
// window is the sample configuration's 640 x 480), then Alt+F4, which the
// sample answers with the exit picture, and the end of the program.
TEST_F(SampleGame, RunsThroughTheEntryFromTheLogosToTheExitPicture) {
  Frame title, exit;
  int titleFrames = -1, exitFrames = -1, total = 0;
  onStep = [&](const char* step) {
    if (!strcmp(step, "counter")) {
      ticks += kFrameUs;
      total++;
      if (exitFrames >= 0) exitFrames++;
      if (titleFrames >= 0 && titleFrames < 60 && ++titleFrames == 60) {
        drelCallOnF4();
        exitFrames = 0;
      }
      if (titleFrames < 0 && number("Level.number") == 0) titleFrames = 0;
    }
    if (strcmp(step, "swap") != 0) return;
    if (titleFrames == 30) title.grab();
    if (exitFrames == 60) exit.grab();
  };
  static char instance;
  int code = WinMain(&instance, nullptr, "", 1);
  drelSetGameTrace(nullptr);
  lua_close();
  hostUnregisterClass("drelclass");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(drelMainTextFont(), nullptr);   // shut down
  EXPECT_EQ(drelLogoState, DREL_LOGO_NONE);
  EXPECT_GT(exitFrames, 150);   // the exit picture held 5 s
  EXPECT_LT(total, 1000);

  ASSERT_EQ(title.width, 640);
  ASSERT_EQ(title.height, 480);
  Rgb floor = title.at(20, 470), wall = title.at(10, 200), tree = title.at(145, 200), sky = title.at(600, 40);
  EXPECT_GT(floor.g, floor.b) << "floor " << floor.r << " " << floor.g << " " << floor.b;
  EXPECT_GT(floor.g, 30);
  EXPECT_GT(wall.b, wall.g) << "wall " << wall.r << " " << wall.g << " " << wall.b;
  EXPECT_GT(wall.r, wall.g);
  EXPECT_GT(tree.g, 2 * tree.r) << "tree " << tree.r << " " << tree.g << " " << tree.b;
  EXPECT_GT(tree.g, 2 * tree.b);
  EXPECT_LT(sky.r + sky.g + sky.b, 60) << "sky " << sky.r << " " << sky.g << " " << sky.b;
  expectRoundStar(title);
  expectLettersApart(title, 14);   // DREL SAMPLE GAME
  // The exit picture's band, at full brightness.
  Rgb band = exit.at(5, 100);
  EXPECT_GT(band.b, band.g + 30) << "band " << band.r << " " << band.g << " " << band.b;
  EXPECT_GT(band.r, band.g + 20);
}

// The window closed in level 1: the exit picture alone, none of the level's
// HUD strip along its bottom, and the exit picture only once however often
// the close comes.
TEST_F(SampleGame, TheExitPictureFromALevelShowsNothingOfIt) {
  ASSERT_TRUE(startInLevel(1));
  frames(60);
  Frame exit;
  onStep = [&](const char* step) {
    if (!strcmp(step, "swap") && drelLogoState == DREL_LOGO_EXIT && drelGetMainState()->logoBrightness >= 1.0f &&
        exit.width == 0)
      exit.grab();
  };
  drelCallOnF4();
  frames(2);
  drelCallOnF4();
  for (int i = 0; i < 60 && exit.width == 0; i++) frames(1);
  onStep = nullptr;
  ASSERT_EQ(exit.width, 640);
  EXPECT_EQ(number("Level.number"), -1);
  EXPECT_EQ(drelLogoState, DREL_LOGO_EXIT);
  EXPECT_GT(drelGetMainState()->logoHold, 4.0f);   // the second close did not start it again
  for (int y : {8, 20, 40, 100}) {
    for (int x = 8; x < 640; x += 48) {
      Rgb band = exit.at(x, 480 - y);
      EXPECT_GT(band.b, band.g + 20) << x << ", " << 480 - y << ": " << band.r << " " << band.g << " " << band.b;
      EXPECT_GT(band.r, band.g + 10) << x << ", " << 480 - y;
    }
  }
  EXPECT_EQ(scriptErrors(), "");
}

// The program started with one of its two needed archives gone, empty or
// cut short: one message in the game's box names it, and the game runs on
// as far as the rest of its data takes it (without "scripts.zip" nothing
// but the configuration runs; without "base.zip" the scripts still bring
// up the title, with nothing to show).
struct BrokenStart {
  std::string log;
  int code = -1, frames = 0;
  bool title = false;
};

class BrokenArchive : public SampleRun {
 protected:
  static BrokenStart startBroken(const char* archive, const char* how);
};

BrokenStart BrokenArchive::startBroken(const char* archive, const char* how) {
  const std::string path = std::string("data/") + archive;
  if (!strcmp(how, "gone")) {
    std::filesystem::remove(path);
  } else {
    std::vector<uint8_t> bytes = bytesOf(path.c_str());
    bytes.resize(!strcmp(how, "empty") ? 0 : bytes.size() - 10);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  }
  BrokenStart run;
  SampleRun::onStep = [&run](const char* step) {
    if (!strcmp(step, "counter")) {
      SampleRun::ticks += kFrameUs;
      run.frames++;
    }
    if (strcmp(step, "attract") != 0) return;   // the frame's last step, after the swap
    if (!run.title) run.title = text("samplelog").find("level 0;") != std::string::npos;
    if (run.title || run.frames == 300) ztQuit(0);
  };
  testing::internal::CaptureStderr();
  static char instance;
  run.code = WinMain(&instance, nullptr, "", 1);
  run.log = testing::internal::GetCapturedStderr();
  drelSetGameTrace(nullptr);
  lua_close();
  hostUnregisterClass("drelclass");
  return run;
}

size_t occurrences(const std::string& log, const std::string& what) {
  size_t n = 0;
  for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) n++;
  return n;
}

TEST_F(BrokenArchive, WithoutTheScriptsTheGameSaysSoAndRuns) {
  BrokenStart run = startBroken("scripts.zip", "gone");
  EXPECT_EQ(occurrences(run.log, "DREL: Cannot Open Archive 'scripts.zip'\n"), 1u) << run.log;
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.frames, 300);   // the window came up and frames ran until the quit
  EXPECT_FALSE(run.title);
}

void expectBaseNamedAndTitleReached(const BrokenStart& run) {
  EXPECT_EQ(occurrences(run.log, "DREL: Cannot Read Archive 'data\\base.zip' (damaged or empty)\n"), 1u) << run.log;
  EXPECT_EQ(occurrences(run.log, "Archive"), 1u) << run.log;   // the scripts' archive is fine
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(run.title) << run.frames;
}

TEST_F(BrokenArchive, AnEmptyBaseIsNamedAndTheScriptsRunOn) {
  expectBaseNamedAndTitleReached(startBroken("base.zip", "empty"));
}

TEST_F(BrokenArchive, ACutBaseIsNamedAndTheScriptsRunOn) {
  expectBaseNamedAndTitleReached(startBroken("base.zip", "cut"));
}

// The entry with a sound device open, in a process of its own whose exit
// code tells how the program ended (a device left open makes OpenAL abort
// at exit): from the logos and the title into level 1, whose tree hums on
// a loop, and Alt+F4 a second in; or the end of the benchmark. 5: the run
// never had a device.
int runToExit(const char* commandLine, bool quitInLevel) {
  bool sound = false, asked = false;
  int levelFrames = 0;
  SampleRun::onStep = [&](const char* step) {
    if (strcmp(step, "counter") != 0) return;
    SampleRun::ticks += kFrameUs;
    if (ztSndGetDevice()) sound = true;
    if (!quitInLevel || levelFrames > 30) return;
    drelLuaDoString("probe = Level.number");
    lua_beginblock();
    int level = (int)lua_getnumber(lua_getglobal("probe"));
    lua_endblock();
    if (level == 0 && !asked) {   // the title, past the logos: Enter
      asked = true;
      drelLuaDoString("drelNewGame(1, 0)");
    }
    if (level == 1 && ++levelFrames > 30) drelCallOnF4();
  };
  static char instance;
  int code = WinMain(&instance, nullptr, commandLine, 1);
  return code ? code : sound ? 0 : 5;
}

TEST_F(SampleGame, QuitsWithExitZeroWhileASoundPlays) {
  setenv("ALSOFT_DRIVERS", "null", 1);   // OpenAL's output with no card: its own threads, as a card's
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(runToExit("", true)), ::testing::ExitedWithCode(0), "");
  // The benchmark's figure is a message box's; headless, its text goes to stderr.
  EXPECT_EXIT(exit(runToExit("-test", false)), ::testing::ExitedWithCode(0),
              "Benchmark finished, frames per second: [0-9]+\\.[0-9]+");
}

// A script's instant save in level 1: the file in one frame, its
// thumbnail in the next; Kurt moved and hurt and Save changed afterwards,
// the load rebuilds the level with all of it as saved.
TEST_F(SampleGame, InstantSaveAndLoadInTheFirstLevel) {
  ASSERT_TRUE(startInLevel(1));
  frames(25);
  drelLuaDoString("drelGobSetPositionXYZ(player, 3, 5, 0) drelSubtractHitpoints(player, 27) Save.mark = 7");
  // His gear: the super chaingun with some rounds spent, grenades and a cloak.
  drelKurtSetGun(drelGetPlayerGob(), 1);
  drelKurtData* gear = drelKurtDataOf(drelGetPlayerGob());
  ASSERT_NE(gear, nullptr);
  gear->ammo = 321;
  drelInventoryAdd(&gear->items, OBJ_GRENADEITEM, 3);
  drelInventoryAdd(&gear->items, OBJ_CLOAK, 1);
  frames(1);
  const double savedX = number("player.position.x"), savedY = number("player.position.y");
  const std::string levels = text("samplelog");
  drelLuaDoString("drelStartInstantSave('one.sav', 'the first hall')");
  frames(1);
  std::vector<uint8_t> file = bytesOf("save/one.sav");
  ASSERT_GT(file.size(), kBody);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[4])), "the first hall");
  EXPECT_EQ(word(file, kEdge), 0u);
  frames(1);
  file = bytesOf("save/one.sav");
  ASSERT_GT(file.size(), kBody);
  EXPECT_EQ(word(file, kEdge), 256u);   // the window is 640 x 480
  int lit = 0;
  for (size_t i = kEdge + 4; i < kEdge + 4 + 256 * 256 * 3; i++) lit += file[i] > 40;
  EXPECT_GT(lit, 256 * 256 / 4);
  EXPECT_EQ(ztGetClientWidth(), 640);
  EXPECT_EQ(ztGetClientHeight(), 480);

  drelLuaDoString("drelGobSetPositionXYZ(player, -4, 20, 0) drelAddHitpoints(player, 20) Save.mark = 9 "
                  "Save.extra = 1 drelKurtRemoveItem(player, OBJ_GRENADEITEM, 3)");
  drelKurtSetGun(drelGetPlayerGob(), 0);
  frames(5);
  EXPECT_NEAR(number("player.position.y"), 20, 1e-3);
  drelLuaDoString("drelStartInstantLoad('one.sav')");
  frames(5);
  EXPECT_EQ(text("samplelog"), levels + "level 1;");
  EXPECT_EQ(number("Level.number"), 1);
  EXPECT_NEAR(number("player.position.x"), savedX, 1e-3);
  EXPECT_NEAR(number("player.position.y"), savedY, 1e-3);
  EXPECT_EQ(number("drelGetHitpoints(player)"), 73);
  EXPECT_EQ(number("drelGetGobType(player)"), 100);
  gear = drelKurtDataOf(drelGetPlayerGob());
  ASSERT_NE(gear, nullptr);
  EXPECT_EQ(gear->gun, 1);
  EXPECT_EQ(gear->ammo, 321);
  EXPECT_EQ(drelInventoryTypeAt(&gear->items, 0), OBJ_GRENADEITEM);
  EXPECT_EQ(drelInventoryCountOf(&gear->items, OBJ_GRENADEITEM), 3);
  EXPECT_EQ(drelInventoryTypeAt(&gear->items, 1), OBJ_CLOAK);
  KLGOB* gunIcon = klGobFromHandle(gear->gunIcon);
  ASSERT_NE(gunIcon, nullptr);   // the icon of the gun, on the HUD the load made
  EXPECT_EQ(gunIcon->parent, gear->items.hud);
  EXPECT_FALSE(klGobIsStasis(klGobFromHandle(gear->ammoPanel)));
  EXPECT_EQ(number("Save.mark"), 7);
  EXPECT_EQ(number("Save.extra == nil"), 1);   // the level starts Save empty: the file's entries only
  EXPECT_EQ(number("Save.talk"), 1001);
  // The halls are rooms again, on the objects the load made.
  ASSERT_EQ(drelGetRoomCount(), 2);
  EXPECT_EQ(number("drelGetRoomNum(hall1)"), 0);
  EXPECT_EQ(number("drelGetRoomNum(hall2)"), 1);
  EXPECT_EQ(number("drelGetPlayerGob() == player"), 1);   // the player of his play mode again
  EXPECT_EQ(scriptErrors(), "");
  std::string cmd = "/usr/bin/python3 " + std::string(DREL_SOURCE_DIR) + "/tests/drel/instant_save.py " +
                    DREL_SOURCE_DIR + "/drel/tables read save/one.sav > one.json";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream json("one.json");
  const std::string read{std::istreambuf_iterator<char>(json), std::istreambuf_iterator<char>()};
  EXPECT_NE(read.find("\"the first hall\""), std::string::npos) << read.substr(0, 400);
  EXPECT_NE(read.find("\"hall2\""), std::string::npos);
  EXPECT_NE(read.find("\"strength\": 45.0"), std::string::npos);   // the fan's own data, by field
  EXPECT_NE(read.find("\"sniper inventory\""), std::string::npos);   // Kurt's block, read whole
  EXPECT_NE(read.find("\"pen radius\": 6.0"), std::string::npos);     // the grunts' blocks
  KLGOB* grunt = klGobFromHandle(klGobFindByName("grunt1"));
  ASSERT_NE(drelWalkerDataOf(grunt), nullptr);
  EXPECT_EQ(drelWalkerDataOf(grunt)->penRadius, 6);
  EXPECT_EQ(drelWalkerDataOf(grunt)->typeRow->type, (uint32_t)OBJ_GRUNT);
}

// A save of the title loaded from level 1: the title again, its room set
// up on the object the read made.
TEST_F(SampleGame, AnInstantLoadOfTheTitleFromTheFirstLevel) {
  ASSERT_TRUE(startInLevel(0));
  drelLuaDoString("Save.mark = 5 drelStartInstantSave('title.sav')");
  frames(2);
  drelLuaDoString("Save.mark = 6 drelNewGame(1, 0)");
  ASSERT_TRUE(untilLevel(1, 10));
  drelLuaDoString("drelStartInstantLoad('title.sav')");
  frames(5);
  EXPECT_EQ(number("Level.number"), 0);
  EXPECT_EQ(number("Save.mark"), 5);
  EXPECT_EQ(drelGetCurrentLevelNumber(), 0);
  ASSERT_EQ(drelGetRoomCount(), 1);
  EXPECT_EQ(number("drelGetRoomNum(titleroom)"), 0);
  EXPECT_EQ(number("player"), 0);   // level 1's objects are gone
  EXPECT_EQ(scriptErrors(), "");
}

// A demo on a machine that draws its frames at once: each recorded frame
// still takes the thirtieth of a second it was recorded with, so the
// demo lasts as long as it was played. (A lower bound only: a loaded
// machine makes it longer, never shorter.)
TEST_F(SampleGame, TheDemoPlaysAtTheSpeedItWasRecorded) {
  start();
  drelLogoState = DREL_LOGO_NONE;
  drelLuaDoString("playdemo = 1 drelNewGame(1, 5, 1)");
  for (int i = 0; i < 10 && !drelGetMainState()->demoPlaying; i++) frames(1);
  ASSERT_EQ(drelGetMainState()->demoPlaying, 1);
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 30; i++) drelGameFrame();   // the game's clock stands: no time is spent drawing
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_GT(seconds, 0.9);
  EXPECT_EQ(drelGetMainState()->demoPlaying, 1);
}

// The sample's demo through the game's own playback: a hash of every 30th
// frame from the one it starts in. DREL_REPLAY_WRITE=path writes the
// hashes there instead (to renew tests/drel/replay/demo.txt after a change
// meant to alter what the demo shows).
TEST_F(SampleGame, ReplayOfTheDemoGivesTheKeptFrames) {
  start();
  drelLogoState = DREL_LOGO_NONE;
  drelLuaDoString("playdemo = 1 drelNewGame(1, 5, 1)");   // as the attract timer does
  std::vector<std::pair<int, uint64_t>> got;
  int demoFrame = 0;
  bool started = false;
  onStep = [&](const char* step) {
    if (strcmp(step, "swap") != 0 || !drelGetMainState()->demoPlaying) return;
    started = true;
    if (demoFrame % 30 == 0) {
      Frame f;
      f.grab();
      got.emplace_back(demoFrame, f.hash());
    }
    demoFrame++;
  };
  double farthest = -100;   // Kurt runs up to the door (y 12) as it opens
  double lowest = 1000;     // and ends the demo as whole as he began
  for (int i = 0; i < 600 && (!started || drelGetMainState()->demoPlaying); i++) {
    frames(1);
    if (!drelGetMainState()->demoPlaying) continue;
    farthest = std::max(farthest, number("player and player.position.y or -100"));
    lowest = std::min(lowest, number("player and drelGetHitpoints(player) or 1000"));
  }
  ASSERT_TRUE(started);
  EXPECT_GT(farthest, 10);
  EXPECT_EQ(lowest, 100);
  ASSERT_EQ(drelGetMainState()->demoPlaying, 0);
  ASSERT_GT(got.size(), 10u);

  std::ostringstream written;
  for (auto [frame, h] : got) written << frame << "\t" << std::hex << h << std::dec << "\n";
  if (const char* out = getenv("DREL_REPLAY_WRITE")) {
    std::ofstream(out) << written.str();
    GTEST_SKIP() << "hashes written to " << out;
  }
  std::ifstream in(kReplayHashes);
  ASSERT_TRUE(in) << kReplayHashes;
  std::vector<std::pair<int, uint64_t>> kept;
  int frame;
  std::string hex;
  while (in >> frame >> hex) kept.emplace_back(frame, std::stoull(hex, nullptr, 16));
  for (size_t i = 0; i < got.size() && i < kept.size(); i++) {
    ASSERT_EQ(got[i].first, kept[i].first);
    ASSERT_EQ(got[i].second, kept[i].second) << "the demo's frame " << got[i].first << " is the first that differs";
  }
  EXPECT_EQ(got.size(), kept.size()) << "the demo ran " << demoFrame << " frames";
}


}  // namespace
