// The game's start-up, frame and shutdown, the logos, the overlays' timing
// and the loading screen, on the real platform and engine with a driven
// clock: the counter stands still unless a test moves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drel/dreldialog.h"
#include "drel/drelframe.h"
#include "drel/drelload.h"
#include "drel/drellua.h"
#include "gamerun.h"
#include "host/hclock.h"
#include "host/hwin.h"
#include "kelm/klcommand.h"
#include "kelm/klgob.h"
#include "kelm/klhooks.h"
#include "kelm/klscene.h"
#include "lua/lua.h"
#include "tests/support/scratch.h"
#include "tools/zipwrite.h"
#include "zent/ztfile.h"
#include "zent/ztgame.h"
#include "zent/ztinput.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/zttime.h"
#include "zent/ztvideo.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSample = fs::path(DREL_SOURCE_DIR) / "data" / "sample";

uint64_t ticks;       // microseconds
uint64_t autoStep;    // added at every read of the counter
uint64_t inFrameUs;   // added by the scripts' SetConScheme, inside the frame
uint64_t readClock(void) { return ticks += autoStep; }

std::vector<std::string> trace;
void record(const char* step) { trace.emplace_back(step); }

void luaAdvance(void) { ticks += inFrameUs; }

void put(const std::string& path, const std::string& text) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void putBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

bool quitPosted(void) { return gameRunQuitPosted(); }

const char* kConfig = "ztSetVideoMode(64, 48, 16, 16, 60, 0, 0, 1.0, 0, 1, 0, 0)\n";
const char* kGameScript = "function SetConScheme() advance() end\nfunction OnF4() f4 = (f4 or 0) + 1 end\n";

void sampleFiles(void) {
  for (const char* f : {"data/drel.str", "data/font.tex", "scripts/font.lua"}) fs::copy_file(kSample / f, f);
}

class Game : public ::testing::Test {
 protected:
  bool inited = false;

  void SetUp() override {
    setenv("DREL_HEADLESS", "1", 1);
    ASSERT_TRUE(enterScratchDir("game"));
    for (const char* d : {"save", "scripts", "override/english", "data"}) fs::create_directories(d);
    sampleFiles();
    put("save/config.lua", kConfig);
    put("scripts/drel.lua", kGameScript);
    ticks = 1000000;
    autoStep = inFrameUs = 0;
    hostClockOverride(readClock, 1000000);
    trace.clear();
  }

  void start(const char* commandLine = "") {
    gameRunInit();
    inited = true;
    ASSERT_NE(ztGetWindow(), nullptr);
    lua_register("advance", luaAdvance);
    klMakeCommand(DREL_COM_PAUSE, "pause", KL_COMMAND_PRESS, 0, 0);
    klBindCommandI(DREL_COM_PAUSE, 25);
    drelGameCommandLine(commandLine);
  }

  void TearDown() override {
    gameRunEnd(inited);
    leaveScratchDir();
  }

  // n frames of ms each on the counter.
  void frames(int n, double ms = 50) {
    for (int i = 0; i < n; i++) {
      ticks += (uint64_t)(ms * 1000 + 0.5);
      drelGameFrame();
    }
  }

  void play(const Recording& r) { ASSERT_EQ(ztPlayBack(r.bytes.data(), (int)r.bytes.size()), 1); }

  static double number(const char* global) {
    lua_beginblock();
    double n = lua_getnumber(lua_getglobal(global));
    lua_endblock();
    return n;
  }
};

TEST(GameEntry, NoConfigurationShows698AndEndsWithZero) {
  for (const char* config : {"", "x = 1\n"}) {   // none, or one that sets no video mode
    setenv("DREL_HEADLESS", "1", 1);
    ASSERT_TRUE(enterScratchDir("game"));
    fs::create_directories("data");
    fs::create_directories("save");
    fs::copy_file(kSample / "data/drel.str", "data/drel.str");
    if (*config) put("save/config.lua", config);
    trace.clear();
    drelSetGameTrace(record);
    testing::internal::CaptureStderr();
    static char instance;
    int code = *config ? (gameRunStartPlatform(), drelGameInit(), drelGameShutdown(), quitPosted() ? 0 : 1)
                       : WinMain(&instance, nullptr, "", 1);
    std::string err = testing::internal::GetCapturedStderr();
    drelSetGameTrace(nullptr);
    EXPECT_EQ(code, 0) << config;
    EXPECT_NE(err.find("No configuration script was found"), std::string::npos) << err;
    // Nothing past the configuration started, and nothing of it is shut down.
    EXPECT_EQ(trace, (std::vector<std::string>{"script state", "string file", "configuration", "string table",
                                               "input", "fonts"}));
    lua_close();
    hostUnregisterClass("drelclass");
    if (*config) {
      ztCloseArchives();
      ztStopIoThread();
    }
    leaveScratchDir();
  }
}

// The program as the entry runs it, on the sample data: start-up, the
// logos, frames of the title, the close request, shutdown.
int entryFrames;
void entryStep(const char* step) {
  if (strcmp(step, "counter") != 0) return;
  ticks += 50000;
  if (++entryFrames == 150) drelCallOnF4();
}

TEST(GameEntry, RunsTheSampleFromStartToTheCloseRequest) {
  setenv("DREL_HEADLESS", "1", 1);
  ASSERT_TRUE(enterScratchDir("game"));
  fs::copy(kSample, ".", fs::copy_options::recursive);
  put("scripts/drel.lua", "function OnF4() closed = 1; ztExitGame() end\n");
  ticks = 1000000;
  autoStep = 0;
  hostClockOverride(readClock, 1000000);
  entryFrames = 0;
  drelSetGameTrace(entryStep);
  static char instance;
  int code = WinMain(&instance, nullptr, "", 1);
  drelSetGameTrace(nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(entryFrames, 150);   // the close request ended the run
  EXPECT_EQ(drelLogoState, DREL_LOGO_NONE);
  EXPECT_LT(drelGetMainState()->versionTimer, 3.0f);   // the logos ended into the title
  EXPECT_EQ(drelMainTextFont(), nullptr);    // shut down
  lua_close();
  hostUnregisterClass("drelclass");
  hostClockOverride(nullptr, 0);
  leaveScratchDir();
}

TEST_F(Game, StartupFrameAndShutdownRunInOrder) {
  drelSetGameTrace(record);
  start();
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "script state", "string file", "configuration", "tex", "transform", "sound", "commands",
                       "objects", "lights", "transform stack", "renderer", "textures", "menus", "dialogs",
                       "scene state", "scene graph", "death", "sync", "fonts", "console", "scenes", "scripts"}));
  EXPECT_NE(drelMainTextFont(), nullptr);
  EXPECT_EQ(drelMainGuiScene()->worldCollision, 0u);
  EXPECT_EQ(drelMainGameScene()->worldCollision, 1u);
  EXPECT_EQ(number("pcdemo"), 1);
  EXPECT_EQ(drelLogoState, DREL_LOGO_START);

  trace.clear();
  frames(1);
  std::vector<std::string> expected;
  for (int i = 0; i < DREL_FRAME_STEPS; i++) expected.push_back(drelFrameStepName(i));
  EXPECT_EQ(trace, expected);
  const char* order[] = {"counter", "resources", "statistics", "commands", "SetConScheme", "benchmark start",
                         "demo end", "orbit, dilation, dialogs, sync", "flush, clear", "logos",
                         "instant requests", "level change", "play mode", "camera cheat", "rooms", "lists",
                         "update", "render", "version", "overlay colour", "hud", "interface", "heap", "dimming",
                         "rings", "status", "ring index", "end 2d", "sound", "collection", "swap", "slow guard",
                         "attract end", "attract"};
  ASSERT_EQ(expected.size(), std::size(order));
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(expected[i], order[i]);

  drelCallOnF4();
  EXPECT_EQ(number("f4"), 1);

  trace.clear();
  drelGameShutdown();
  inited = false;
  EXPECT_EQ(trace, (std::vector<std::string>{"menus", "scene graph", "string table", "renderer", "lights",
                                             "commands", "console", "sound", "input", "fonts"}));
  EXPECT_EQ(drelMainTextFont(), nullptr);
  drelGameShutdown();   // a second one finds nothing left to take down
  klSceneReset(drelMainGameScene());
  klSceneReset(drelMainGuiScene());
  ztVideoDestroyWindow();
  lua_close();
}

// A configuration that set its video mode and then failed has run: start-up
// keeps its mode and does not go on to the default configuration.
TEST_F(Game, AConfigurationThatFailsAfterItsModeKeepsThatMode) {
  put("save/config.lua", "ztSetVideoMode(80, 60, 16, 16, 60, 0, 0, 1.0, 0, 1, 0, 0)\nnoSuchFunction()\n");
  put("data/defaultconfig.lua", "ztSetVideoMode(64, 48, 16, 16, 60, 0, 0, 1.0, 0, 1, 0, 0)\ndefaultRan = 1\n");
  start();
  EXPECT_EQ(ztGetVideoSettings()->width, 80);
  EXPECT_EQ(ztGetVideoSettings()->height, 60);
  EXPECT_EQ(number("defaultRan"), 0);
}

TEST_F(Game, LogosFadeHoldAndHandOverToTheTitle) {
  start("-test ");   // not the benchmark
  EXPECT_EQ(drelGetMainState()->benchmark, 0);
  frames(1);
  EXPECT_EQ(drelLogoState, DREL_LOGO_PUBLISHER);
  // Up at 3 a second (0.15 a frame), held 2 s, down again.
  int publisher = 0, maker = 0;
  float peak = 0;
  for (int i = 0; i < 200 && drelLogoState != DREL_LOGO_NONE; i++) {
    int state = drelLogoState;
    frames(1);
    (state == DREL_LOGO_PUBLISHER ? publisher : maker)++;
    peak = std::max(peak, drelGetMainState()->logoBrightness);
  }
  EXPECT_EQ(peak, 1.0f);
  // 7 frames up, 40 held, 7 down (the last at 0 ends the state).
  EXPECT_NEAR(publisher, 54, 1);
  EXPECT_NEAR(maker, 54, 1);
  EXPECT_EQ(drelLogoState, DREL_LOGO_NONE);
  // The version text: alpha 0.9 for 3 s, then down to nothing over 2 s.
  EXPECT_FLOAT_EQ(drelGetMainState()->versionAlpha, 0.9f);
  frames(29, 100);
  EXPECT_FLOAT_EQ(drelGetMainState()->versionAlpha, 0.9f);
  frames(11, 100);   // drawn at the timer before this frame's 0.1 s
  EXPECT_LT(drelGetMainState()->versionTimer, -0.5f);
  EXPECT_NEAR(drelGetMainState()->versionAlpha, 0.9f + 0.45f * (drelGetMainState()->versionTimer + 0.1f), 1e-4);
  frames(11, 100);
  EXPECT_EQ(drelGetMainState()->versionAlpha, 0.0f);
  EXPECT_LE(drelGetMainState()->versionTimer, -2.0f);
}

TEST_F(Game, PauseSkipsThePublishersLogoKeepingItsBrightness) {
  start();
  Recording r;
  for (int i = 0; i < 5; i++) r.frame(0.05f);
  r.frame(0.05f, 25);   // the pause key, in the publisher's fifth frame
  r.frame(0.05f);
  play(r);
  frames(5);   // the start, then four frames up
  ASSERT_EQ(drelLogoState, DREL_LOGO_PUBLISHER);
  EXPECT_NEAR(drelGetMainState()->logoBrightness, 0.6f, 1e-5);
  frames(1);
  EXPECT_EQ(drelLogoState, DREL_LOGO_MAKER);
  float reached = drelGetMainState()->logoBrightness;
  EXPECT_NEAR(reached, 0.75f, 1e-5);
  EXPECT_FLOAT_EQ(drelGetMainState()->logoHold, 2.0f);
  frames(1);   // the maker's logo goes on from there
  EXPECT_NEAR(drelGetMainState()->logoBrightness, reached + 0.15f, 1e-5);
}

TEST_F(Game, ElevenSlowLogoFramesEndWithText700) {
  start();
  inFrameUs = 301000;
  testing::internal::CaptureStderr();
  frames(10, 1);
  bool early = quitPosted();
  frames(1, 1);
  bool quit = quitPosted();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(early);
  EXPECT_TRUE(quit);
  EXPECT_NE(err.find("too slow"), std::string::npos) << err;
}

TEST_F(Game, SlowFramesOutsideTheLogosAndFastOnesDoNotCount) {
  start();
  inFrameUs = 300000;   // not more than 300 ms
  frames(12, 1);
  EXPECT_FALSE(quitPosted());
  EXPECT_EQ(drelGetMainState()->slowFrames, 0);
}

TEST_F(Game, BenchmarkPlaysTheDemoAndPrintsFramesPerSecond) {
  Recording r;
  for (int i = 0; i < 20; i++) r.frame(0.02f);
  putBytes("data/demo.klm", r.bytes);
  start("-test");
  EXPECT_EQ(drelGetMainState()->benchmark, 1);
  EXPECT_EQ(drelGetMainState()->showStatus, 1);
  EXPECT_EQ(drelLogoState, DREL_LOGO_NONE);
  EXPECT_EQ(number("playdemo"), 1);
  drelPlayDemo("demo");   // what the level script does
  EXPECT_EQ(drelGetMainState()->demoPlaying, 1);
  testing::internal::CaptureStderr();
  bool quit = false;
  for (int i = 0; i < 40 && !quit; i++) {
    frames(1, 20);
    quit = quitPosted();
  }
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(quit);
  // 20 frames of 20 ms, timed from the fifth: 50 frames a second.
  std::string head = "Benchmark finished, frames per second: ";
  size_t at = err.find(head);
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_NEAR(std::stod(err.substr(at + head.size())), 50.0, 3.0) << err;
}

TEST_F(Game, RunningAverageIsKeptWithinTheRing) {
  start();
  for (auto [set, want] : {std::pair{0, 1}, {100, 32}, {7, 7}, {-5, 1}}) {
    drelLuaDoString(("g_runningaverage = " + std::to_string(set)).c_str());
    frames(1);
    EXPECT_EQ(number("g_runningaverage"), want) << set;
    EXPECT_LT(drelStatusRing.index, want);
  }
  // Frames of 25 ms average to 40 frames a second.
  drelLuaDoString("g_runningaverage = 4");
  frames(8, 1);
  inFrameUs = 25000;
  frames(5, 0);   // the ring holds the frame before
  EXPECT_NEAR(drelGetMainState()->averages[0], 25.0f, 0.01f);
  EXPECT_NEAR(drelGetMainState()->averages[2], 40.0f, 0.01f);
}

TEST_F(Game, IdleDimmingAfterFiveMinutes) {
  start();
  drelLogoState = DREL_LOGO_NONE;
  while (drelGetMainState()->idleTime < 299.5f) frames(1, 100);   // five minutes of game time
  EXPECT_EQ(drelGetMainState()->dimAlpha, 0.0f);
  while (drelGetMainState()->idleTime < 301.0f) frames(1, 100);
  EXPECT_NEAR(drelGetMainState()->dimAlpha, (drelGetMainState()->idleTime - 300.0f) * 0.375f, 1e-3);
  EXPECT_GT(drelGetMainState()->dimAlpha, 0.3f);
  for (int i = 0; i < 40 && drelGetMainState()->idleTime < 302.0f; i++) frames(1, 100);
  EXPECT_EQ(drelGetMainState()->dimAlpha, 0.75f);
  Recording r;
  r.frame(0.1f, 25);
  play(r);
  frames(1, 100);
  EXPECT_EQ(drelGetMainState()->dimAlpha, 0.0f);
  EXPECT_EQ(drelGetMainState()->idleTime, 0.0f);
}

TEST_F(Game, LoadingScreenEndsAtOnceWithNothingQueued) {
  start();
  drelSetGameTrace(record);
  autoStep = 1000;
  drelShowLoadingScreen("", 0);
  EXPECT_TRUE(std::find(trace.begin(), trace.end(), "loading draw") == trace.end());
}

TEST_F(Game, LoadingScreenFadesInWhileLoadingAndOutAfter) {
  std::vector<std::string> queued;
  for (int i = 0; i < 24; i++) queued.push_back("extra" + std::to_string(i));
  for (const std::string& name : queued) fs::copy_file("data/font.tex", "data/" + name + ".tex");
  for (const char* name : {"pic", "loading"}) fs::copy_file("data/font.tex", std::string("data/") + name + ".tex");
  start();
  drelSetGameTrace(record);
  autoStep = 10000;   // 10 ms a read of the counter
  for (const std::string& name : queued) ztDemandResource(ztFindResource(name.c_str(), ".tex"));
  ASSERT_TRUE(ztIsLoadingResources());
  double from = ztGetTime();
  drelShowLoadingScreen("pic", 0);
  double took = ztGetTime() - from;
  EXPECT_FALSE(ztIsLoadingResources());
  long draws = std::count(trace.begin(), trace.end(), "loading draw");
  // Each drawing 1/15 s or more apart; the fade out alone is up to eight.
  EXPECT_GE(draws, 2) << took;   // up at least once, then down to nothing
  EXPECT_LE(draws, 17) << took;  // eight up, eight down at the most
  EXPECT_GE(took, (draws - 1) / 15.0);
  EXPECT_LT(took, 0.25 + 2 * draws / 15.0);
  EXPECT_NEAR(drelMainGameScene()->fadeDuration, 0.5f, 1e-6);
  EXPECT_NEAR(drelMainGameScene()->fadeHold, 0.5f, 1e-6);
  EXPECT_EQ(drelMainGameScene()->fadeMode, 1);
}

TEST_F(Game, LoadingScreenWaitsForTheTerminalMessage) {
  start();
  autoStep = 5000;
  double from = ztGetTime();
  drelShowLoadingScreen("", 0, 1, 188);   // nothing to load, a message to type
  EXPECT_GT(ztGetTime() - from, 0.2);
  EXPECT_TRUE(drelComputerMessageDone());
}

// A read that fails for good: the box of text 175, one retry (another five
// failures), then the player cancels and the program ends.
TEST_F(Game, LoadingScreenRetriesThenQuitsOnFiveFailures) {
  std::vector<uint8_t> data(64, 7);
  zipwEntry bad = zipwFile("bad.tex", data);
  bad.crcXor = 0x10000080;
  ASSERT_TRUE(zipwWrite("data/base.zip", {bad}));
  start();
  const int select = 28, cancel = 1;
  klMakeCommand(62, "select", KL_COMMAND_PRESS, 0, 0);
  klBindCommandI(62, select);
  klMakeCommand(84, "cancel", KL_COMMAND_PRESS, 0, 0);
  klBindCommandI(84, cancel);
  Recording r;
  for (int i = 0; i < 12; i++) r.frame(0.02f);
  r.frame(0.02f, select);
  for (int i = 0; i < 12; i++) r.frame(0.02f);
  r.frame(0.02f, cancel);
  for (int i = 0; i < 4; i++) r.frame(0.02f);
  play(r);
  autoStep = 5000;
  ztResourceRecord* rec = ztFindResource("bad", ".tex");
  ASSERT_NE(rec, nullptr);
  ztDemandResource(rec);
  testing::internal::CaptureStderr();
  drelShowLoadingScreen("", 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(quitPosted());
  size_t reports = 0;
  for (size_t at = 0; (at = err.find("Cannot read the resource bad.tex", at)) != std::string::npos; at++) reports++;
  EXPECT_EQ(reports, 9u) << err;   // five, then four more after the retry
}

TEST(LoadingProgress, ExpectedBytesOrFiveMillion) {
  EXPECT_FLOAT_EQ(drelLoadingProgress(2500000, 0), 0.5f);
  EXPECT_FLOAT_EQ(drelLoadingProgress(1250000, 2500000), 0.5f);
  EXPECT_FLOAT_EQ(drelLoadingProgress(9000000, 0), 1.0f);
  EXPECT_FLOAT_EQ(drelLoadingProgress(100, -50), 0.0f);
}

}  // namespace

// A script's instant save in a level (a save without one would not load):
// the file and its description in the next frame, the thumbnail (the
// largest power of two inside the 64 x 48 window) in the one after, the
// window's size kept.
TEST_F(Game, AnInstantSaveTakesTwoFramesAndAThumbnail) {
  start();
  lua_dostring("function level() end  drelNewGame(0, 0)");
  frames(1);
  lua_dostring("drelStartInstantSave('save\\\\quick.sav', 'by a script')");
  ASSERT_FALSE(fs::exists("save/quick.sav"));
  frames(1);
  ASSERT_TRUE(fs::exists("save/quick.sav"));
  auto edgeOf = [] {
    std::ifstream f("save/quick.sav", std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return b.size() > 136 ? (uint32_t)(b[132] | b[133] << 8 | b[134] << 16 | b[135] << 24) : 0xffffffffu;
  };
  EXPECT_EQ(edgeOf(), 0u);
  lua_dostring("d = drelGetSaveFileDesc('save\\\\quick.sav')");
  lua_beginblock();
  EXPECT_STREQ(lua_getstring(lua_getglobal("d")), "by a script");
  lua_endblock();
  frames(1);
  EXPECT_EQ(edgeOf(), 32u);
  EXPECT_EQ(ztGetClientWidth(), 64);
  EXPECT_EQ(ztGetClientHeight(), 48);
}

// A save that its check refuses shows no tool-tip, not even at a load
// asked for before the thumbnail's frame would have cleared it.
TEST_F(Game, ARefusedSaveLeavesNoToolTipForTheNextLoad) {
  start();
  lua_dostring("function level() end  drelNewGame(0, 0)");
  frames(1);
  KLGOB* spoilt = klGobCreate("spoilt");
  klGobAttach(drelGetScene(), nullptr, spoilt, -1);
  spoilt->position.x = std::nanf("");
  lua_dostring("drelShowInstantSaveMessage(5)  drelStartInstantSave('quick.sav', 'x')");
  frames(1);
  EXPECT_FALSE(fs::exists("save/quick.sav"));
  EXPECT_EQ(drelGetMainState()->toolTipId, -1);
  spoilt->position.x = 0;
  klGobDelete(spoilt);
  frames(1);
}

// The tool-tip asked for with a load tells of a load that completed: a
// level script that reads the file shows it; one that does not read it,
// or stops with an error before the read, shows none and keeps none for
// the next load.
TEST_F(Game, ALoadsToolTipShowsOnlyForALoadThatCompleted) {
  start();
  lua_dostring(
      "function level(l, c, s)"
      "  if drelLoadLevelIsInstant() == 1 then"
      "    if failBefore then error('before the read') end"
      "    if read then drelGobCreateInstant()  drelGobResolveInstant() end"
      "  end "
      "end  drelNewGame(1, 0)");
  frames(1);
  lua_dostring("drelStartInstantSave('quick.sav', 'x')");
  frames(2);
  ASSERT_TRUE(fs::exists("save/quick.sav"));
  const struct {
    const char* what;
    const char* script;
    bool shows;
  } cases[] = {
      {"not read", "read = nil", false},
      {"an error before the read", "read = 1  failBefore = 1", false},
      {"read", "read = 1  failBefore = nil", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    drelHideToolTipMessage();
    lua_dostring(c.script);
    lua_dostring("drelShowInstantSaveMessage(1011)  drelStartInstantLoad('quick.sav')");
    frames(1);
    EXPECT_EQ(drelToolTipElement() != nullptr, c.shows);
    EXPECT_EQ(drelGetMainState()->toolTipId, -1);
  }
}
