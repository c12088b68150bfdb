/*
 * Drives the engine's entry point and window procedure through a scripted test game: WinMain
 * registers the window class, runs the game's init, alternates message pumping with frames until a
 * quit or SIGTERM, then shuts the game down. testGame records which callbacks ran and how many
 * frames passed. The fixture resets that record, the message queue, the class registration and the
 * engine globals before each test, so no quit or class from one test leaks into the next. Other
 * tests feed single messages to ztWndProc and read back sizes, input events, language and stub
 * values.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testgame.h"
#include "zent/ztinpriv.h"
#include "zent/ztinput.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/ztstub.h"
#include "zent/ztwndproc.h"

// Peeks without removing, so the queue stays as the code under test will see it; true only if the
// first waiting message is WM_QUIT, whose wParam is the exit code.
static bool quitWaiting(int* code = nullptr) {
  hostMsg m;
  if (!hostPeekMessage(&m, HOST_PM_NOREMOVE) || m.message != WM_QUIT) return false;
  if (code) *code = (int)m.wParam;
  return true;
}

namespace fs = std::filesystem;

class ZentMain : public ::testing::Test {
 protected:
  void SetUp() override {
    resetTestGame();
    // A WM_QUIT left over from an earlier test would end the next WinMain loop at once.
    drainMessages();
    // WinMain registers this class; left registered, the next WinMain's registration would fail.
    hostUnregisterClass("drelclass");
    ztInitGlobals();
    ztInputSetMode(ZT_INPUT_OFF);
    ztEndTextInput();
  }
  void TearDown() override { drainMessages(); }
};

TEST_F(ZentMain, LoopDispatchesEveryWaitingMessageBeforeEachFrame) {
  std::vector<int> widthsSeen;
  testGame.onInit = [] {
    ztSetWindow(hostCreateWindow("drelclass", "test", 64, 48, HOST_WINDOW_HIDDEN));
    drainMessages();
    // The low 16 bits carry the width and the high 16 the height: 100 by 50, then 200 by 60.
    hostPostMessage(ztGetWindow(), WM_SIZE, 0, 100 | (50 << 16));
    hostPostMessage(ztGetWindow(), WM_SIZE, 0, 200 | (60 << 16));
  };
  testGame.onFrame = [&] {
    widthsSeen.push_back(ztGetClientWidth());
    // frames already counts the current frame, so this posts during frame 1 and frame 4 is the
    // last; the widths are 200, from both sizes handled before frame 1, then 300 three times.
    if (testGame.frames == 1) hostPostMessage(ztGetWindow(), WM_SIZE, 0, 300 | (70 << 16));
    if (testGame.frames == 4) ztQuit(7);
  };
  int code = WinMain(nullptr, nullptr, "-test level1", 1);
  if (!ztGetWindow()) GTEST_SKIP() << "no display";
  EXPECT_EQ(code, 0);   // the quit code is always 0
  // Frames run one per idle turn; both sizes were handled before frame 1.
  EXPECT_EQ(widthsSeen, (std::vector<int>{200, 300, 300, 300}));
  EXPECT_EQ(testGame.calls,
            (std::vector<std::string>{"init", "cmdline:-test level1", "shutdown"}));
  hostDestroyWindow(ztGetWindow());
}

TEST_F(ZentMain, QuitFromInitSkipsFramesAndTerminateQuitsInOrder) {
  testGame.onInit = [] { ztQuit(3); };
  EXPECT_EQ(WinMain(nullptr, nullptr, "", 1), 0);
  EXPECT_EQ(testGame.frames, 0);
  EXPECT_EQ(testGame.calls.back(), "shutdown");

  resetTestGame();
  hostUnregisterClass("drelclass");
  testGame.onFrame = [] {
    // SIGTERM ends the loop like a quit: no frame after the second, and shutdown still runs last.
    if (testGame.frames == 2) raise(SIGTERM);
  };
  EXPECT_EQ(WinMain(nullptr, nullptr, "", 1), 0);
  EXPECT_EQ(testGame.frames, 2);
  EXPECT_EQ(testGame.calls.back(), "shutdown");
}

// A class of that name exists already: registration fails and nothing
// else starts (no loader thread, no game).
TEST_F(ZentMain, FailedClassRegistrationReturnsZeroAtOnce) {
  // Registered in capitals, it still blocks the lower-case name that WinMain registers.
  hostWndClass wc = {"DRELCLASS", 0, ztWndProc};
  ASSERT_TRUE(hostRegisterClass(&wc));
  // Stopped first, so a running loader thread afterwards could only have come from WinMain.
  ztStopIoThread();
  static char instance;
  EXPECT_EQ(WinMain(&instance, nullptr, "-test", 1), 0);
  EXPECT_TRUE(testGame.calls.empty());
  EXPECT_FALSE(ztIoThreadRunning());
  hostUnregisterClass("drelclass");
}

// Writes cut short by a kill leave their temporary files: start-up removes
// those of processes that are gone, before the game starts.
TEST_F(ZentMain, StartUpRemovesStaleTemporaryFiles) {
  // A forked child that has exited and been reaped gives a process id known to be gone.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child), live = std::to_string(getpid());
  fs::create_directories("save/d.sav.tmp" + dead + ".1");
  // Stale means a name, then .tmp, a dead process id, a dot and digits, whether under save or in
  // the game directory.
  const std::vector<std::string> stale = {"save/s.sav.tmp" + dead + ".3", "save/config.lua.tmp" + dead + ".0",
                                          "s.sav.tmp" + dead + ".12"};
  // Each kept name misses one part of that pattern, belongs to the live process, or is a
  // directory.
  const std::vector<std::string> kept = {"save/s.sav", "save/s.sav.tmp" + live + ".4", "save/notes.tmp",
                                         "save/a.tmp" + dead, "save/a.tmp" + dead + ".x", "save/.tmp" + dead + ".1",
                                         "save/d.sav.tmp" + dead + ".1"};
  for (const std::string& f : stale) std::ofstream(f) << "half";
  for (const std::string& f : kept)
    if (!fs::exists(f)) std::ofstream(f) << "kept";
  std::vector<std::string> atInit;
  testGame.onInit = [&] {
    for (const std::string& f : stale)
      if (fs::exists(f)) atInit.push_back(f);
    ztQuit(0);
  };
  EXPECT_EQ(WinMain(nullptr, nullptr, "", 1), 0);
  EXPECT_TRUE(atInit.empty()) << atInit.front();
  for (const std::string& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
  fs::remove_all("save");
}

TEST_F(ZentMain, QuitConsumedByPumpStillEndsTheLoop) {
  ztQuit(0);
  // The pump returns 0 on seeing the quit but leaves WM_QUIT waiting, so the outer loop stops as
  // well.
  EXPECT_EQ(ztPumpMessages(), 0);
  int code = -1;
  EXPECT_TRUE(quitWaiting(&code));
  EXPECT_EQ(code, 0);
}

TEST_F(ZentMain, ResourceListsFreedByQuitReadAsEmptyForTheRestOfTheRun) {
  ztInitResources();
  std::filesystem::create_directories("scripts");
  std::ofstream("scripts/queued.lua") << "x = 1";
  std::ofstream("scripts/fetched.lua") << "y = 1";
  ztDemandResource(ztFindResource("queued", ".lua"));
  ztGetResource(ztFindResource("fetched", ".lua"));
  ASSERT_EQ(ztGetLoadQueue()->count, 1);
  ASSERT_EQ(ztGetFetchedList()->count, 1);
  // Quitting frees both lists at once, leaving each at count 0 with no array.
  ztQuit(0);
  EXPECT_TRUE(quitWaiting());
  // The frame and the shutdown that follow still look at the lists.
  EXPECT_EQ(ztGetLoadQueue()->count, 0);
  EXPECT_EQ(ztGetLoadQueue()->items, nullptr);
  EXPECT_EQ(ztGetFetchedList()->count, 0);
  EXPECT_EQ(ztIsLoadingResources(), 0);
  // Updating and freeing again must cope with the emptied lists.
  ztUpdateResources();
  ztFreeResourceLists();
}

TEST_F(ZentMain, AltF4CallsOnF4ExceptDuringPlayback) {
  ztWndProc(nullptr, WM_SYSKEYDOWN, VK_F4, HOST_KEY_LPARAM(0x3E, 0, 1, 0, 0));
  EXPECT_EQ(testGame.onF4, 1);
  ztWndProc(nullptr, WM_SYSKEYDOWN, 'X', 0);
  EXPECT_EQ(testGame.onF4, 1);
  ztInputSetMode(ZT_INPUT_PLAYING);
  ztWndProc(nullptr, WM_SYSKEYDOWN, VK_F4, HOST_KEY_LPARAM(0x3E, 0, 1, 0, 0));
  EXPECT_EQ(testGame.onF4, 1);
  ztInputSetMode(ZT_INPUT_OFF);
  // The window manager's close request goes to the same handler.
  ztWndProc(nullptr, WM_CLOSE, 0, 0);
  EXPECT_EQ(testGame.onF4, 2);
  // The close request only calls the handler; it does not post a quit.
  EXPECT_FALSE(quitWaiting());
}

TEST_F(ZentMain, ModeSwitchKeepsSizeAndDoesNotQuit) {
  ztSetModeSwitching(1);
  // While switching modes the size message is swallowed and destroy does not quit; the size stays
  // 640 by 480.
  EXPECT_EQ(ztWndProc(nullptr, WM_SIZE, 0, 800 | (600 << 16)), 0);
  EXPECT_EQ(ztWndProc(nullptr, WM_DESTROY, 0, 0), 0);
  EXPECT_EQ(ztGetClientWidth(), 640);
  EXPECT_EQ(ztGetClientHeight(), 480);
  EXPECT_FALSE(quitWaiting());
  ztSetModeSwitching(0);
  ztWndProc(nullptr, WM_SIZE, 0, 800 | (600 << 16));
  EXPECT_EQ(ztGetClientWidth(), 800);
  EXPECT_EQ(ztGetClientHeight(), 600);
  ztWndProc(nullptr, WM_DESTROY, 0, 0);
  EXPECT_TRUE(quitWaiting());
}

TEST_F(ZentMain, TextEventsOnlyInTextEntryMode) {
  hostLParam leftArrow = HOST_KEY_LPARAM(0x4B, 1, 0, 0, 0);
  ztWndProc(nullptr, WM_CHAR, 'a', 0);
  ztWndProc(nullptr, WM_KEYDOWN, VK_LEFT, leftArrow);
  EXPECT_EQ(ztGetInputEventCount(), 0);
  ztBeginTextInput();
  ztWndProc(nullptr, WM_KEYDOWN, VK_LEFT, leftArrow);
  // Only the left arrow, flagged extended, gives an event, code 293; the plain key gives none, 'a'
  // gives code 97 with value 1, and a zero character is dropped.
  ztWndProc(nullptr, WM_KEYDOWN, 'A', HOST_KEY_LPARAM(0x1E, 0, 0, 0, 0));   // not extended
  ztWndProc(nullptr, WM_CHAR, 'a', 0);
  ztWndProc(nullptr, WM_CHAR, 0, 0);
  ASSERT_EQ(ztGetInputEventCount(), 2);
  EXPECT_EQ(ztGetInputEvents()[0].code, 293);
  EXPECT_EQ(ztGetInputEvents()[1].code, 97);
  EXPECT_EQ(ztGetInputEvents()[1].value, 1.0f);
}

TEST_F(ZentMain, WindowProcedureAnswers) {
  EXPECT_EQ(ztWndProc(nullptr, WM_PAINT, 0, 0), 1);
  EXPECT_EQ(ztWndProc(nullptr, WM_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(ztWndProc(nullptr, WM_SYSKEYUP, VK_F4, 0), 0);
  EXPECT_EQ(ztWndProc(nullptr, WM_SYSCHAR, 'x', 0), 0);
  EXPECT_EQ(ztWndProc(nullptr, WM_HOTKEY, 1, 0), 0);
}

TEST_F(ZentMain, LanguageSelection) {
  EXPECT_STREQ(ztGetLanguageDir(), "override\\english\\");
  EXPECT_EQ(ztGetLanguageIsEnglish(), 1);
  ztSetLanguage(2);
  EXPECT_STREQ(ztGetLanguageDir(), "override\\german\\");
  EXPECT_EQ(ztGetLanguageIsEnglish(), 0);
  // 5 and -1 are out of range and leave German in place; 0, 2 and 4 pick English, German and
  // Spanish.
  ztSetLanguage(5);
  ztSetLanguage(-1);
  EXPECT_STREQ(ztGetLanguageDir(), "override\\german\\");
  EXPECT_EQ(ztGetLanguageIsEnglish(), 0);
  ztSetLanguage(4);
  EXPECT_STREQ(ztGetLanguageDir(), "override\\spanish\\");
  ztSetLanguage(0);
  EXPECT_EQ(ztGetLanguageIsEnglish(), 1);
}

TEST_F(ZentMain, UserMessageIsCutTo1023Characters) {
  std::string longText(3000, 'x');
  testing::internal::CaptureStderr();
  // Returns 1; the text goes to stderr after a "DREL: " prefix, cut from 3000 to 1023 characters.
  EXPECT_EQ(ztUserMessage("%s", longText.c_str()), 1);
  std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown, "DREL: " + std::string(1023, 'x') + "\n");
}

TEST(ZentStubs, ConstantAnswers) {
  ztStubNoOp();
  EXPECT_EQ(ztStubReturnZero(), 0);
  EXPECT_EQ(ztStubReturnOne(), 1);
  EXPECT_EQ(ztGetAnalogDeadzone(), 0.5f);
  EXPECT_EQ(ztGetAnalogSensitivity(), 0.0f);
  EXPECT_EQ(ztControlHasVMU(0), 100);
  EXPECT_EQ(ztControlHasVMU(3), -1);
  EXPECT_EQ(ztControlGetActiveVMU(), 99);
  EXPECT_EQ(ztVideoGetMode(), -1);
}
