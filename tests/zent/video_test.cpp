/*
 * Tests for the video layer that drive ztSetVideoMode through a first window and context, mode
 * switches, display probing, fatal driver failures and the settings script it writes. The Video
 * fixture gives each test its own scratch directory with an empty "save" folder, makes it the
 * working directory, resets the test game and registers the window class with ztWndProc, so
 * relative paths such as "save/config.lua" land there. Drawing is checked by clearing to a colour
 * and reading one pixel back, and quitPosted drains the host queue to see whether WM_QUIT was
 * posted. The ConfigScript and DXVersion tests call the formatter, the writer and the version
 * probe directly, without the fixture.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gls/glsgl.h"
#include "host/hdisplay.h"
#include "host/hlibinfo.h"
#include "host/hwin.h"
#include "sndrig.h"
#include "testgame.h"
#include "zent/ztconfig.h"
#include "zent/ztdxver.h"
#include "zent/ztinput.h"
#include "zent/ztmain.h"
#include "zent/ztsnd.h"
#include "zent/ztvideo.h"
#include "zent/ztwndproc.h"

namespace fs = std::filesystem;

// The game's string table, as far as the video texts go.

static std::string readFile(const fs::path& p) {
  // Binary mode keeps the "\r\n" line ends the script tests compare byte for byte; a file that
  // cannot be opened gives an empty string.
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Removes every pending message, not just up to the first WM_QUIT, so a later call only sees
// messages posted after this one.
static bool quitPosted(void) {
  hostMsg m;
  bool quit = false;
  while (hostPeekMessage(&m, HOST_PM_REMOVE)) quit = quit || m.message == WM_QUIT;
  return quit;
}

class Video : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    // The threadsafe style runs each EXPECT_EXIT child as a fresh run of the test binary, so the
    // child does not inherit this process's windows, contexts or sound device.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One directory per test name; clearing it first keeps an earlier run's files from satisfying
    // or spoiling the existence checks.
    dir = fs::current_path() / "scratch" / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir / "save");
    // Keeps whatever is stored under DREL_REGISTRY inside this test's scratch directory.
    setenv("DREL_REGISTRY", (dir / "registry").c_str(), 1);
    fs::current_path(dir);
    resetTestGame();
    // A class left registered by an earlier test in this process is removed first, so the
    // registration below starts over with the fixture's ztWndProc.
    hostUnregisterClass("drelclass");
    ztInitGlobals();
    hostWndClass wc = {"drelclass", HOST_CS_DBLCLKS, ztWndProc};
    ASSERT_TRUE(hostRegisterClass(&wc));
  }
  // dir is the start directory plus "scratch" plus the test name, so two parents up is the
  // directory the test started in.
  void TearDown() override { fs::current_path(dir.parent_path().parent_path()); }

  // A clear to a colour, read back through the table.
  static void expectClearReadsBack(float r, float g, float b) {
    // ASSERT here returns only from this helper; the caller's later checks still run.
    ASSERT_NE(ztGetGLRC(), nullptr);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    unsigned char px[4] = {0, 0, 0, 0};
    // Pixel (5, 5) lies inside even the 64 by 48 windows used below. Only 0 and 1 are passed as
    // components, which every colour depth stores exactly, so a tolerance of 1 covers rounding to
    // 255.
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_NEAR(px[0], r * 255, 1);
    EXPECT_NEAR(px[1], g * 255, 1);
    EXPECT_NEAR(px[2], b * 255, 1);
    EXPECT_TRUE(SwapBuffers(ztGetDC()));
  }
};

TEST_F(Video, FirstCallOpensWindowAndContext) {
  ztSetVideoMode(640, 480, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0);
  ASSERT_NE(ztGetWindow(), nullptr);
  EXPECT_EQ(ztGetModeSwitching(), 0);
  // One driver is listed; asking for index 1, one past the end, gives an empty string rather than
  // null.
  EXPECT_EQ(ztVideoGetDriverTotal(), 1);
  EXPECT_STREQ(ztVideoGetDriverName(0), "Default OpenGL Driver");
  EXPECT_STREQ(ztVideoGetDriverName(1), "");
  EXPECT_EQ(ztVideoGetDriverIndex(), 0);
  EXPECT_EQ(ztGetClientWidth(), 640);
  EXPECT_EQ(ztGetTextureMaxSize(), 1024);
  EXPECT_EQ(ztVideoGetTextureMax(), 4);
  // The first listed size, looked up again by width and height, gives back ID 0, and index -1
  // gives width 0.
  ASSERT_GE(ztVideoGetResTotal(), 1);   // the display's sizes, whatever their depth
  int w = ztVideoGetResWidth(0), h = ztVideoGetResHeight(0);
  EXPECT_GT(w, 0);
  EXPECT_EQ(ztVideoGetResWidthHeightAsId(w, h), 0);
  EXPECT_EQ(ztVideoGetResWidth(-1), 0);

  // The start state.
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  GLint v[4];
  glGetIntegerv(GL_DEPTH_FUNC, v);
  EXPECT_EQ(v[0], GL_LEQUAL);
  glGetIntegerv(GL_FOG_MODE, v);
  EXPECT_EQ(v[0], GL_LINEAR);
  glGetIntegerv(GL_VIEWPORT, v);
  EXPECT_EQ(v[2], 640);
  EXPECT_EQ(v[3], 480);
  // Draws green into the new context and presents it.
  expectClearReadsBack(0.0f, 1.0f, 0.0f);

  // The first call leaves the settings script unwritten; the next test shows a second call writing
  // it.
  EXPECT_FALSE(fs::exists("save/config.lua"));   // the first call writes nothing
  EXPECT_FALSE(quitPosted());
}

TEST_F(Video, SecondCallSwitchesModeAndWritesTheScript) {
  ztSetVideoMode(640, 480, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0);
  ASSERT_NE(ztGetGLRC(), nullptr);
  // The script written below records 60 in the fifth place although 75 is passed here, as the
  // format test also shows for 85; quality 0.8 gives 512 as the texture size.
  ztSetVideoMode(320, 200, 32, 32, 75, 0, 1, 0.8f, 0, 0, 0, 1);
  ASSERT_NE(ztGetWindow(), nullptr);
  EXPECT_EQ(ztGetModeSwitching(), 0);
  int cw = 0, ch = 0;
  hostGetClientSize(ztGetWindow(), &cw, &ch);
  EXPECT_EQ(cw, 320);
  EXPECT_EQ(ch, 200);
  expectClearReadsBack(1.0f, 0.0f, 1.0f);
  EXPECT_EQ(ztGetTextureMaxSize(), 512);
  EXPECT_EQ(ztVideoGetBppAsId(), 1);
  EXPECT_EQ(ztVideoGetZDepthAsId(), 1);
  EXPECT_EQ(readFile("save/config.lua"),
            "---- Video ----\r\n"
            "ztSetVideoMode(320, 200, 32, 32, 60, 0, 1, 0.8, 0, 0, 0, 1)\r\n"
            "ztSndForceSoftwareMode(0)\r\n");
  // Only config.lua remains; no temporary file is left beside it.
  EXPECT_FALSE(fs::exists("save/config.lua.tmp"));
  // The old window's WM_DESTROY came during the switch: no quit.
  EXPECT_FALSE(quitPosted());
}

// An existing "Save" folder holding "Config.lua" is written into as spelled, and the folder still
// holds one file, so the old one was replaced rather than a lower-case twin added.
TEST_F(Video, SettingsGoToTheSaveDirectoryAsSpelledOrSaySoWhenItCannotBeMade) {
  fs::remove_all("save");
  fs::create_directory("Save");
  std::ofstream("Save/Config.lua") << "old";
  ztSaveSettings();
  EXPECT_EQ(readFile("Save/Config.lua").substr(0, 17), "---- Video ----\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator("Save"), fs::directory_iterator()), 1);

  fs::remove_all("Save");
  ztSaveSettings();   // a fresh game directory: "save" is made
  EXPECT_EQ(readFile("save/config.lua").substr(0, 17), "---- Video ----\r\n");

  fs::remove_all("save");
  // A plain file now holds the name "save", so the directory cannot be made and the write fails.
  std::ofstream("save") << "a file where the directory goes";
  testing::internal::CaptureStderr();
  ztSaveSettings();
  std::string said = "Cannot write the settings to .\\save\\config.lua";
  // The failure goes to stderr with a "DREL: " prefix and, unprefixed, exactly once to the game's
  // printed texts.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "DREL: " + said + "\n");
  ASSERT_EQ(testGame.printed.size(), 1u);
  EXPECT_EQ(testGame.printed[0], said);
}

TEST_F(Video, TextureQualityChoosesTheLargestTexture) {
  // The rows run in order in one test, so each call after the first is a mode switch from the
  // previous row's settings; a NaN quality still yields 512 and no halving.
  const struct { float q; int size, halve; } cases[] = {
    {0.5f, 512, 0},  {0.4f, 256, 1}, {0.7f, 256, 1}, {1.0f, 1024, 0},
    {0.6f, 256, 0},  {0.9f, 256, 0}, {0.8f, 512, 0}, {NAN, 512, 0},
  };
  for (const auto& c : cases) {
    ztSetVideoMode(64, 48, 32, 16, 60, 0, 0, c.q, 0, 1, 0, 0);
    EXPECT_EQ(ztGetTextureMaxSize(), c.size) << c.q;
    EXPECT_EQ(ztGetTextureHalveOnce(), c.halve) << c.q;
  }
  // The script never carries a number that is not finite.
  EXPECT_NE(readFile("save/config.lua").find(", 1.0, 0, 1, 0, 0)"), std::string::npos);
}

TEST_F(Video, WindowLargerThanTheScreenIsShrunk) {
  int sw = 0, sh = 0;
  // SDL_InitSubSystem returns 0 on success; the video subsystem is needed to read the desktop
  // size.
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0);
  SDL_DisplayMode m;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &m), 0);
  sw = m.w;
  sh = m.h;
  // 576 by 432 beyond the desktop, with driver index -1: the video size keeps the request while
  // the client area is cut to the desktop size.
  ztSetVideoMode(sw + 576, sh + 432, 16, 16, 60, 0, 0, 1.0f, -1, 1, 0, 0);
  EXPECT_EQ(ztGetVideoWidth(), sw + 576);
  EXPECT_EQ(ztGetVideoHeight(), sh + 432);
  EXPECT_EQ(ztGetClientWidth(), sw);
  EXPECT_EQ(ztGetClientHeight(), sh);
  EXPECT_EQ(ztVideoGetDriverIndex(), 0);   // chosen: no standalone driver here
  EXPECT_EQ(ztVideoGetFullScreen(), 0);
  expectClearReadsBack(0.0f, 0.0f, 1.0f);
}

// 1234 by 567 in full screen still yields a context that draws.
TEST_F(Video, UnavailableFullScreenModeGoesOn) {
  ztSetVideoMode(1234, 567, 16, 16, 60, 1, 0, 1.0f, 0, 1, 0, 0);
  ASSERT_NE(ztGetGLRC(), nullptr);
  expectClearReadsBack(1.0f, 1.0f, 0.0f);
  // Through the DirectDraw road the failed change says so and goes on.
  testing::internal::CaptureStderr();
  ztSetVideoMode(1234, 567, 16, 16, 60, 1, 0, 1.0f, 0, 1, 1, 0);
  // The text id is only matched as printed; the call returns and the context keeps working.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("DREL: Text 702"), std::string::npos);
  ASSERT_NE(ztGetGLRC(), nullptr);
  expectClearReadsBack(1.0f, 0.0f, 0.0f);
}

TEST_F(Video, FullScreenAtAnOfferedMode) {
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0);
  SDL_DisplayMode m;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &m), 0);
  // At the desktop's own size both values of the eleventh argument reach full screen and print
  // nothing.
  for (int useDD = 0; useDD < 2; useDD++) {
    testing::internal::CaptureStderr();
    ztSetVideoMode(m.w, m.h, 32, 16, 60, 1, 0, 1.0f, 0, 1, useDD, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << useDD;
    SDL_Window* sdl = static_cast<SDL_Window*>(hostWindowNative(ztGetWindow()));
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) << useDD;
    expectClearReadsBack(0.0f, 1.0f, 1.0f);
  }
  // The window stays but loses its full-screen flag.
  ztRestoreDisplayMode();
  SDL_Window* sdl = static_cast<SDL_Window*>(hostWindowNative(ztGetWindow()));
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN);
}

// ztVideoDestroyWindow outside a mode switch releases the context and device context and leaves
// none current, but the window handle is unchanged.
TEST_F(Video, DestroyOutsideAModeSwitchKeepsTheWindow) {
  ztSetVideoMode(64, 48, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0);
  hostWnd w = ztGetWindow();
  ztVideoDestroyWindow();
  EXPECT_EQ(ztGetWindow(), w);
  EXPECT_EQ(ztGetGLRC(), nullptr);
  EXPECT_EQ(ztGetDC(), nullptr);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

// A recording started after the first call ends when the next call switches mode, and input goes
// back to off.
TEST_F(Video, ModeSwitchRecreatesInputAndEndsARecording) {
  ztSetVideoMode(64, 48, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0);
  ASSERT_TRUE(ztRecordInput("take.klm"));
  EXPECT_EQ(ztGetInputMode(), ZT_INPUT_RECORDING);
  ztSetVideoMode(80, 60, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0);
  EXPECT_EQ(ztGetInputMode(), ZT_INPUT_OFF);
}

// ztQuit releases the context, leaves full screen, keeps the window and posts WM_QUIT, all before
// returning.
TEST_F(Video, QuitReleasesTheContextRestoresTheDisplayThenPostsQuit) {
  ztSetVideoMode(64, 48, 16, 16, 60, 1, 0, 1.0f, 0, 1, 1, 0);
  hostWnd w = ztGetWindow();
  ztQuit(5);
  EXPECT_EQ(ztGetGLRC(), nullptr);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(ztGetWindow(), w);   // the window lives on until the process ends
  SDL_Window* sdl = (SDL_Window*)hostWindowNative(w);
  ASSERT_NE(sdl, nullptr);
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN);
  EXPECT_TRUE(quitPosted());
}

// An empty scratch directory serves as the system library directory, so no GL library is found;
// driver index 0 and -1 both exit with status 1, and the third argument is matched against the
// child's stderr.
TEST_F(Video, NoDriverFoundIsFatal) {
  hostLibSystemDirectoryOverride(dir.c_str());
  EXPECT_EXIT(ztSetVideoMode(640, 480, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0),
              testing::ExitedWithCode(1), "Error: Text 702");
  EXPECT_EXIT(ztSetVideoMode(640, 480, 16, 16, 60, 0, 0, 1.0f, -1, 1, 0, 0),
              testing::ExitedWithCode(1), "Error: Text 702");
}

TEST_F(Video, DriverMissingAnEntryPointIsFatal) {
  // A library is found under the name libGL.so.1 here, yet the call still exits with status 1.
  fs::create_symlink(FAKEGL_PATH, dir / "libGL.so.1");
  hostLibSystemDirectoryOverride(dir.c_str());
  EXPECT_EXIT(ztSetVideoMode(640, 480, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0),
              testing::ExitedWithCode(1), "Error: Text 702");
}

// Every probe result below five (here the host without input devices) ends
// the first video creation before any window exists.
TEST_F(Video, DirectXOlderThanFiveShowsText706AndExitsWithOne) {
  // The probe override applies to the child too; -1 clears it afterwards.
  hostDisplayProbeOverride(HOST_PROBE_NO_INPUT);
  EXPECT_EXIT(ztSetVideoMode(640, 480, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0),
              testing::ExitedWithCode(1), "DREL: Text 706\n");
  hostDisplayProbeOverride(-1);
  // The call only ran in the child, so this process never made a window.
  EXPECT_EQ(ztGetWindow(), nullptr);
}

TEST_F(Video, DriverIndexOutsideTheListIsFatal) {
  // Index 2 lies past the single listed driver.
  EXPECT_EXIT(ztSetVideoMode(640, 480, 16, 16, 60, 0, 0, 1.0f, 2, 1, 0, 0),
              testing::ExitedWithCode(1), "Error: Text 702");
}

// The fatal exit with a sound playing: the device closes before the
// process ends, so the end is status 1 and not the sound library's abort.
TEST_F(Video, AFatalExitWithASoundPlayingEndsWithOne) {
  // Everything below runs in the child: sound is set up on the null output, a generated tone
  // starts playing, then driver index 2 forces the fatal path; exit(4) marks a failed sound start
  // as distinct from the status 1 expected.
  EXPECT_EXIT(
      {
        // A device opened as the game opens its own (on the sound library's
        // silent output, so that no sound card is needed).
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (ztSndInit() != 0) exit(4);
        WaveRecord wave(riffWave(1, 22050, 16, sinePcm(22050, 50, 20000)));
        ztSoundInstance* s = ztSndCreateInstance(wave.master());
        ztSndPlay(s, 1, 1, 0);
        ztSetVideoMode(640, 480, 16, 16, 60, 0, 0, 1.0f, 2, 1, 0, 0);
      },
      testing::ExitedWithCode(1), "Error: Text 702");
}

// A return above zero means the text fit. The fifth value is written as 60 though 85 is set, and
// the last parameter supplies the ztSndForceSoftwareMode value.
TEST(ConfigScript, FormatOfTheStartValues) {
  char text[512];
  ztVideoSettings v = {640, 480, 16, 16, 85, 0, 0, 1.0f, 0, 1, 0, 0};
  ASSERT_GT(ztFormatConfigScript(text, sizeof text, &v, 1), 0u);
  EXPECT_STREQ(text,
               "---- Video ----\r\n"
               "ztSetVideoMode(640, 480, 16, 16, 60, 0, 0, 1.0, 0, 1, 0, 0)\r\n"
               "ztSndForceSoftwareMode(1)\r\n");
  // Qualities keep one decimal, rounded (0.55 to 0.6, 0.05 to 0.1); negatives keep their sign;
  // infinity and NaN become 1.0; 1e20f prints the float's exact integer value with ".0".
  const struct { float q; const char* text; } qualities[] = {
    {0.4f, "0.4"}, {0.6f, "0.6"}, {0.55f, "0.6"}, {0.05f, "0.1"}, {-0.3f, "-0.3"},
    {INFINITY, "1.0"}, {NAN, "1.0"}, {1e20f, "100000002004087734272.0"},
  };
  // setlocale returns null where the German locale is missing; the loop then runs in the C locale,
  // and failure messages say which locale was active.
  bool german = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  for (const auto& c : qualities) {
    v.texQuality = c.q;
    ASSERT_GT(ztFormatConfigScript(text, sizeof text, &v, 0), 0u);
    EXPECT_NE(strstr(text, (std::string(", ") + c.text + ", 0, 1").c_str()), nullptr)
        << c.text << (german ? " (comma locale)" : "");
  }
  setlocale(LC_NUMERIC, "C");
  // Twenty bytes cannot hold the text, so the call returns 0.
  EXPECT_EQ(ztFormatConfigScript(text, 20, &v, 0), 0u);
}

TEST(ConfigScript, WriteReplacesWholeOrNothing) {
  fs::path dir = fs::current_path() / "scratch" / "config";
  fs::remove_all(dir);
  fs::create_directories(dir / "save");
  std::string path = (dir / "save" / "config.lua").string();
  ztVideoSettings v = {800, 600, 32, 16, 60, 1, 2, 0.6f, 0, 1, 1, 0};
  { std::ofstream(path) << "old"; }
  // An existing file is replaced entirely and no temporary file is left.
  ASSERT_TRUE(ztWriteConfigScript(path.c_str(), &v, 0));
  EXPECT_EQ(readFile(path).substr(0, 17), "---- Video ----\r\n");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  // A directory that does not exist writes nothing.
  EXPECT_FALSE(ztWriteConfigScript((dir / "none" / "config.lua").c_str(), &v, 0));
  // Backslashes are directory separators.
  std::string win = (dir / "save").string() + "\\second.lua";
  // On this host a backslash in the path still names the "save" directory.
  ASSERT_TRUE(ztWriteConfigScript(win.c_str(), &v, 0));
  EXPECT_TRUE(fs::exists(dir / "save" / "second.lua"));
}

TEST(DXVersion, DisplayAndInputReachFive) {
  uint32_t version = 1, platform = 1;
  ztGetDXVersion(&version, &platform);
  // Version 0x500 and the NT platform are what a host passing every probe step gives.
  EXPECT_EQ(version, 0x500u);
  EXPECT_EQ(platform, (uint32_t)ZT_DX_PLATFORM_NT);
}

// Where each step the host does not reach leaves the version and the
// platform, and the line it writes to the debugger output.
TEST(DXVersion, EachFailingStepKeepsTheVersionReached) {
  // Each row stops the probe at one step; outputs start at 7 so every row proves both are written,
  // zero included, and stderr must match the row's line exactly, "\r\n" and all.
  const struct { int reached; uint32_t version, platform; const char* line; } rows[] = {
    {HOST_PROBE_NO_VIDEO, 0, ZT_DX_PLATFORM_UNKNOWN, ""},
    {HOST_PROBE_NO_DISPLAY, 0, ZT_DX_PLATFORM_UNKNOWN, "Couldn't create DDraw\r\n"},
    {HOST_PROBE_NO_MODES, 0x100, ZT_DX_PLATFORM_NT, "Couldn't QI DDraw2\r\n"},
    {HOST_PROBE_NO_INPUT, 0x200, ZT_DX_PLATFORM_NT, "Couldn't LoadLibrary DInput\r\n"},
    {HOST_PROBE_NO_DESKTOP, 0, ZT_DX_PLATFORM_NT, "Couldn't CreateSurface\r\n"},
    {HOST_PROBE_COMPLETE, 0x500, ZT_DX_PLATFORM_NT, ""},
  };
  for (const auto& r : rows) {
    hostDisplayProbeOverride(r.reached);
    uint32_t version = 7, platform = 7;
    testing::internal::CaptureStderr();
    ztGetDXVersion(&version, &platform);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.line) << r.reached;
    EXPECT_EQ(version, r.version) << r.reached;
    EXPECT_EQ(platform, r.platform) << r.reached;
  }
  hostDisplayProbeOverride(-1);
}

TEST(DXVersion, NoVideoSubsystemIsNothing) {
  // An unknown SDL video driver makes the probe report version 0 and platform 0 and print nothing;
  // the variable is removed again for later tests.
  setenv("SDL_VIDEODRIVER", "none-such", 1);
  testing::internal::CaptureStderr();
  uint32_t version = 1, platform = 1;
  ztGetDXVersion(&version, &platform);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(version, 0u);
  EXPECT_EQ(platform, 0u);
  unsetenv("SDL_VIDEODRIVER");
}
