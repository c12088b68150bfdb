/*
 * Checks the host layer that gives Windows-style services on a Unix-like system: random numbers,
 * case folding, the counter, message boxes, a registry kept in a file, threads that park at safe
 * points, bells, process spawning and instance locks, shared libraries, key codes and window
 * messages. The registry tests point DREL_REGISTRY at a directory named after the process id and
 * remove it before and after each case. Child processes are forked for concurrent registry writers
 * and to find and answer an on-screen message box. The window tests skip themselves where no
 * display or no xdotool is found.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "host/hbox.h"
#include "host/hclock.h"
#include "host/hlib.h"
#include "host/hproc.h"
#include "host/hrand.h"
#include "host/hreg.h"
#include "host/hstr.h"
#include "host/hthread.h"
#include "host/hwin.h"

TEST(HostRand, ClassicFifteenBitSequence) {
  hostSrand(1);
  // Seed 1 must give this fixed sequence, every value below 32768.
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(hostRand(), e);
}

// Only ASCII letters fold; a bounded compare stops at its count or at the end.
TEST(HostStr, CaseCompareFoldsAsciiOnly) {
  // A count of SIZE_MAX selects the unbounded compare; sign is the expected sign of the result.
  struct Case {
    const char* a;
    const char* b;
    size_t n;
    int sign;
  } cases[] = {
      {"Model.BSP", "model.bsp", SIZE_MAX, 0}, {"abc", "ABD", SIZE_MAX, -1}, {"ab", "a", SIZE_MAX, 1},
      {"[", "a", SIZE_MAX, -1},  // '[' sits between the capitals and the small letters
      {"\xC4", "\xE4", SIZE_MAX, -1}, {"NAMEx", "namey", 4, 0}, {"ab", "abc", 3, -1}, {"x", "y", 0, 0},
  };
  for (const Case& c : cases) {
    int r = c.n == SIZE_MAX ? hostCaseCompare(c.a, c.b) : hostCaseCompareN(c.a, c.b, c.n);
    // Only the sign of the result is checked, so it is reduced to -1, 0 or 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b << " " << c.n;
  }
  EXPECT_EQ(hostFoldCase('Q'), 'q');
  EXPECT_EQ(hostFoldCase('@'), '@');
}

TEST(HostClock, OverrideDrivesTheCounter) {
  // Static, so the lambda captures nothing and can convert to a plain function pointer.
  static uint64_t ticks = 42;
  hostClockOverride([] { return ticks; }, 1000);
  EXPECT_EQ(hostCounter(), 42u);
  EXPECT_EQ(hostCounterFrequency(), 1000u);
  // Passing null restores the real counter, which must not go back and runs at 1000000000 ticks
  // per second.
  hostClockOverride(nullptr, 0);
  uint64_t a = hostCounter(), b = hostCounter();
  EXPECT_LE(a, b);
  EXPECT_EQ(hostCounterFrequency(), 1000000000u);
}

TEST(HostBox, HeadlessBoxLogsAndAnswersOk) {
  testing::internal::CaptureStderr();
  // The box is written to stderr as caption, colon and text, and the call answers IDOK at once.
  EXPECT_EQ(hostMessageBox(nullptr, "Cannot Open Resource 'x'", "Kelm", HOST_MB_ICONHAND), HOST_IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kelm: Cannot Open Resource 'x'\n");
}

class HostRegistry : public ::testing::Test {
 protected:
  // The directory is named after the process id; SetUp leaves it absent, so the first write of a
  // case must create it.
  std::string dir = testing::TempDir() + "drel-registry-" + std::to_string(getpid());
  std::string path = dir + "/registry";
  void SetUp() override {
    std::filesystem::remove_all(dir);
    setenv("DREL_REGISTRY", path.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string contents() {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  mode_t mode() {
    struct stat st;
    // Permission bits of the registry file, or 0 when it cannot be read.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // Files in the registry's directory other than the registry and its lock.
  int strays() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      n += e.path() != path && e.path() != path + ".lock";
    return n;
  }
};

TEST_F(HostRegistry, ValuesPersistAndMatchWithoutCase) {
  const char* key = "Software\\Maker\\Game\\1.0";
  // The file's lines use '|', backslashes and newlines (see the damaged content below), yet such a
  // value must come back unchanged.
  EXPECT_TRUE(hostRegSetString(HOST_HKEY_LOCAL_MACHINE, key, "path", "C:\\Games\\a|b\nc"));
  EXPECT_TRUE(hostRegSetDword(HOST_HKEY_CURRENT_USER, key, "Language", 3));
  char text[64];
  uint32_t d = 0;
  // The key matches in another case and with a trailing backslash, and the value name matches in
  // any case.
  ASSERT_TRUE(hostRegGetString(HOST_HKEY_LOCAL_MACHINE, "software\\maker\\GAME\\1.0\\", "PATH", text,
                               sizeof text));
  EXPECT_STREQ(text, "C:\\Games\\a|b\nc");
  // The two roots are separate, so the string is not found under the current user.
  EXPECT_FALSE(hostRegGetString(HOST_HKEY_CURRENT_USER, key, "path", text, sizeof text));
  ASSERT_TRUE(hostRegGetDword(HOST_HKEY_CURRENT_USER, key, "language", &d));
  EXPECT_EQ(d, 3u);
  // A name in another case replaces the existing value.
  EXPECT_TRUE(hostRegSetDword(HOST_HKEY_CURRENT_USER, key, "LANGUAGE", 1));
  ASSERT_TRUE(hostRegGetDword(HOST_HKEY_CURRENT_USER, key, "Language", &d));
  EXPECT_EQ(d, 1u);
  EXPECT_TRUE(hostRegDeleteValue(HOST_HKEY_CURRENT_USER, key, "language"));
  EXPECT_FALSE(hostRegGetDword(HOST_HKEY_CURRENT_USER, key, "language", &d));
  EXPECT_FALSE(hostRegGetDword(HOST_HKEY_LOCAL_MACHINE, key, "path", &d));   // wrong type
  EXPECT_EQ(strays(), 0);   // no temporary left behind
}

TEST_F(HostRegistry, EveryKeyNameAndTextRoundTrips) {
  // Texts made of backslashes, '|', newlines and carriage returns, used as key, as value name and
  // as data; 4000000000 lies above the signed 32-bit range.
  const char* const kTexts[] = {"", "\\", "\\\\", "|", "a\\", "\\p", "\\|\\n", "\n\r", "x\r", "p|d|7", "\xc3\xa9t\xc3\xa9"};
  for (const char* t : kTexts) {
    SCOPED_TRACE(std::string("[") + t + "]");
    for (const char* key : {"", t, "Software\\Maker"}) {
      ASSERT_TRUE(hostRegSetString(HOST_HKEY_CURRENT_USER, key, t, t));
      ASSERT_TRUE(hostRegSetDword(HOST_HKEY_LOCAL_MACHINE, key, t, 4000000000u));
    }
  }
  for (const char* t : kTexts) {
    SCOPED_TRACE(std::string("[") + t + "]");
    for (const char* key : {"", t, "Software\\Maker"}) {
      char text[64] = "unset";
      uint32_t d = 0;
      ASSERT_TRUE(hostRegGetString(HOST_HKEY_CURRENT_USER, key, t, text, sizeof text)) << key;
      EXPECT_STREQ(text, t);
      ASSERT_TRUE(hostRegGetDword(HOST_HKEY_LOCAL_MACHINE, key, t, &d)) << key;
      EXPECT_EQ(d, 4000000000u);
    }
  }
}

TEST_F(HostRegistry, DamagedFilesAreReadButNeverReplaced) {
  std::filesystem::create_directories(dir);
  // Lines that cannot be parsed sit beside one valid line; the valid one must still be read.
  const std::string damaged = "garbage\nHKEY_NOWHERE\\k|n|s|x\nHKEY_CURRENT_USER\\k|n|d|7\nHKEY_CURRENT_USER\\k|m|d|-1\n";
  std::ofstream(path) << damaged;
  chmod(path.c_str(), 0604);
  uint32_t d = 0;
  ASSERT_TRUE(hostRegGetDword(HOST_HKEY_CURRENT_USER, "k", "n", &d));   // what can be read is read
  EXPECT_EQ(d, 7u);
  // Both changes are refused, so the file keeps its bytes and its mode 0604.
  EXPECT_FALSE(hostRegSetDword(HOST_HKEY_CURRENT_USER, "k", "other", 1));
  EXPECT_FALSE(hostRegDeleteValue(HOST_HKEY_CURRENT_USER, "k", "n"));
  EXPECT_EQ(contents(), damaged);
  EXPECT_EQ(mode(), 0604u);
  EXPECT_EQ(strays(), 0);

  // A file that cannot be read at all.
  std::filesystem::remove(path);
  // A directory in the file's place can be neither read nor written, and it is left standing.
  std::filesystem::create_directory(path);
  EXPECT_FALSE(hostRegSetDword(HOST_HKEY_CURRENT_USER, "k", "n", 1));
  EXPECT_FALSE(hostRegGetDword(HOST_HKEY_CURRENT_USER, "k", "n", &d));
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(HostRegistry, ChangesKeepTheFilesMode) {
  ASSERT_TRUE(hostRegSetDword(HOST_HKEY_CURRENT_USER, "k", "n", 1));
  chmod(path.c_str(), 0640);
  // The rewrite must keep the mode set by chmod.
  ASSERT_TRUE(hostRegSetDword(HOST_HKEY_CURRENT_USER, "k", "n", 2));
  EXPECT_EQ(mode(), 0640u);
}

TEST_F(HostRegistry, WritersInTwoProcessesKeepEachOthersValues) {
  const int kEach = 150;
  pid_t children[2];
  // Two children write 150 distinct names each at the same time, and all 300 must survive, with no
  // temporary file left behind.
  for (int c = 0; c < 2; c++) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      int ok = 1;
      for (int i = 0; i < kEach; i++)
        ok &= hostRegSetDword(HOST_HKEY_CURRENT_USER, "Race", (std::to_string(c) + "-" + std::to_string(i)).c_str(), i);
      // _exit ends the child without running the test framework's exit handling in the copy.
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int kept = 0;
  for (int c = 0; c < 2; c++)
    for (int i = 0; i < kEach; i++) {
      uint32_t d = 0;
      // Written under "Race", read under "race": key names match in any case.
      kept += hostRegGetDword(HOST_HKEY_CURRENT_USER, "race", (std::to_string(c) + "-" + std::to_string(i)).c_str(), &d) &&
              d == (uint32_t)i;
    }
  EXPECT_EQ(kept, 2 * kEach);
  EXPECT_EQ(strays(), 0);
}

TEST(HostThread, SuspendParksAtTheNextSafePoint) {
  static std::atomic<int> counter{0};
  static std::atomic<bool> stop{false};
  // The worker only parks in hostThreadSafePoint; the state is static so the captureless lambda
  // converts to a function pointer.
  hostThread* t = hostThreadStart(
      [](void*) {
        while (!stop.load()) {
          counter++;
          hostThreadSafePoint();
        }
      },
      nullptr);
  while (counter.load() < 10) hostSleep(0);
  hostThreadSuspend(t);
  while (!hostThreadIsParked(t)) hostSleep(1);
  int parkedAt = counter.load();
  // While parked, the counter must not move for 20 ms.
  hostSleep(20);
  EXPECT_EQ(counter.load(), parkedAt);
  hostThreadResume(t);
  while (counter.load() < parkedAt + 10) hostSleep(0);
  stop = true;
  hostThreadJoin(t);
}

// A ring ends a wait however long it was asked to be, also a ring that came
// before the wait; each ring ends one wait; without one the wait times out.
TEST(HostBell, ARingEndsOneWait) {
  using clock = std::chrono::steady_clock;
  auto waited = [](hostBell* b, int ms) {
    auto t0 = clock::now();
    hostBellWait(b, ms);
    return std::chrono::duration<double, std::milli>(clock::now() - t0).count();
  };
  hostBell* b = hostBellCreate();
  // A ring given before any wait still ends the next wait long before its 60 s.
  hostBellRing(b);
  EXPECT_LT(waited(b, 60000), 30000);
  // One below the 20 ms timeout leaves a millisecond of slack.
  EXPECT_GE(waited(b, 20), 19);  // the ring was used up
  // Rings after 30 ms, while the main thread is already waiting.
  std::thread ringer([b] {
    hostSleep(30);
    hostBellRing(b);
  });
  EXPECT_LT(waited(b, 60000), 30000);
  ringer.join();
  hostBellFree(b);
}

TEST(HostProc, SpawnWaitsOrDetaches) {
  const char* ok[] = {"/bin/sh", "-c", "exit 3", nullptr};
  // Waiting mode answers the exit code; a program that is missing fails to start in both modes.
  EXPECT_EQ(hostSpawn("/bin/sh", ok, 1), 3);
  const char* missing[] = {"/nonexistent/program", nullptr};
  EXPECT_EQ(hostSpawn(missing[0], missing, 1), HOST_SPAWN_NOT_STARTED);
  EXPECT_EQ(hostSpawn(missing[0], missing, 0), HOST_SPAWN_NOT_STARTED);
  // A signal is no exit code and no failure to start.
  const char* killed[] = {"/bin/sh", "-c", "kill -SEGV $$", nullptr};
  EXPECT_EQ(hostSpawn("/bin/sh", killed, 1), HOST_SPAWN_SIGNALLED);
  const char* exit255[] = {"/bin/sh", "-c", "exit 255", nullptr};
  // An exit code of 255 is answered as it is and cannot be taken for a failure.
  EXPECT_EQ(hostSpawn("/bin/sh", exit255, 1), 255);
  // The child's directory is the one asked for; a bare name is never looked
  // up on PATH.
  const char* pwd[] = {"/bin/sh", "-c", "test \"$(pwd -P)\" = /", nullptr};
  // pwd -P resolves links, so the shell must really run in "/".
  EXPECT_EQ(hostSpawnIn("/", "/bin/sh", pwd, 1), 0);
  const char* bare[] = {"sh", "-c", "exit 0", nullptr};
  EXPECT_EQ(hostSpawn("sh", bare, 1), HOST_SPAWN_NOT_STARTED);
  char exe[4096];
  ASSERT_GT(hostExecutableDirectory(exe, sizeof exe), 0u);
  EXPECT_EQ(exe[0], '/');
  std::string flag = testing::TempDir() + "drel-spawned-" + std::to_string(getpid());
  std::string script = "touch " + flag;
  const char* detached[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  EXPECT_EQ(hostSpawn("/bin/sh", detached, 0), 0);
  // The detached child is polled for up to 500 × 10 ms = 5 s.
  for (int i = 0; i < 500 && access(flag.c_str(), F_OK) != 0; i++) hostSleep(10);
  EXPECT_EQ(access(flag.c_str(), F_OK), 0);
  unlink(flag.c_str());
}

TEST(HostProc, InstanceLockIsExclusiveAndNamesAreChecked) {
  std::string name = "drel-test-" + std::to_string(getpid());
  hostInstanceLock* a = hostInstanceLockTake(name.c_str());
  ASSERT_NE(a, nullptr);
  // flock locks belong to the open file: a second open conflicts, as a
  // second process would.
  EXPECT_EQ(hostInstanceLockTake(name.c_str()), nullptr);
  hostInstanceLockRelease(a);
  hostInstanceLock* b = hostInstanceLockTake(name.c_str());
  EXPECT_NE(b, nullptr);
  hostInstanceLockRelease(b);
  // Any name maps to a file of the lock directory: blanks and slashes too.
  for (const char* odd : {"DREL Launcher test", "../etc/x"}) {
    std::string n = odd + std::to_string(getpid());
    hostInstanceLock* c = hostInstanceLockTake(n.c_str());
    ASSERT_NE(c, nullptr) << odd;
    EXPECT_EQ(hostInstanceLockTake(n.c_str()), nullptr) << odd;
    hostInstanceLockRelease(c);
  }
  // An empty name and a name of 201 characters are refused.
  EXPECT_EQ(hostInstanceLockTake(""), nullptr);
  EXPECT_EQ(hostInstanceLockTake(std::string(201, 'x').c_str()), nullptr);
  EXPECT_GT(hostFreeDiskBytes("."), 0);
  // Free space is positive for an existing directory and -1 for a missing one.
  EXPECT_EQ(hostFreeDiskBytes("/nonexistent/dir"), -1);
}

TEST(HostLib, LoadsAndResolves) {
  // libz.so.1 is used as a library present on the system, with crc32 as a known symbol.
  void* lib = hostLibOpen("libz.so.1");
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(hostLibSym(lib, "crc32"), nullptr);
  EXPECT_EQ(hostLibSym(lib, "no_such_symbol_here"), nullptr);
  EXPECT_EQ(hostLibOpen("libdoesnotexist.so"), nullptr);
  // After a failed open the error text is not empty.
  EXPECT_NE(std::string(hostLibError()), "");
}

TEST(HostKeys, DirectInputCodesOfThePcKeyboard) {
  // SDL scan code, DirectInput code, set-1 scan code, extended flag and virtual key. For most
  // extended keys the DirectInput code is the scan code plus 0x80 (Left: 0x4B gives 0xCB); Pause
  // and Num Lock break that rule.
  struct Row { int sdl, dik, scan, ext, vk; };
  const Row rows[] = {
      {SDL_SCANCODE_ESCAPE, 0x01, 0x01, 0, VK_ESCAPE}, {SDL_SCANCODE_A, 0x1E, 0x1E, 0, 'A'},
      {SDL_SCANCODE_F4, 0x3E, 0x3E, 0, VK_F4},         {SDL_SCANCODE_LEFT, 0xCB, 0x4B, 1, VK_LEFT},
      {SDL_SCANCODE_KP_ENTER, 0x9C, 0x1C, 1, VK_RETURN}, {SDL_SCANCODE_RCTRL, 0x9D, 0x1D, 1, VK_CONTROL},
      {SDL_SCANCODE_PAUSE, 0xC5, 0x45, 0, VK_PAUSE},   {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, 0x45, 1, VK_NUMLOCK},
      {SDL_SCANCODE_F12, 0x58, 0x58, 0, VK_F12},       {SDL_SCANCODE_GRAVE, 0x29, 0x29, 0, VK_OEM_3},
  };
  for (const Row& r : rows) {
    const hostKeyInfo* k = hostKeyFromSdlScancode(r.sdl);
    ASSERT_NE(k, nullptr) << r.sdl;
    EXPECT_EQ(k->dik, r.dik) << r.sdl;
    EXPECT_EQ(k->scan, r.scan) << r.sdl;
    EXPECT_EQ(k->extended, r.ext) << r.sdl;
    EXPECT_EQ(k->vk, r.vk) << r.sdl;
  }
  // Every DirectInput code names one key (the two backslash positions share).
  int seen[256] = {};
  // Counts how many SDL scan codes map to each DirectInput code.
  for (int s = 0; s < SDL_NUM_SCANCODES; s++)
    if (const hostKeyInfo* k = hostKeyFromSdlScancode(s)) seen[k->dik]++;
  // Backslash (0x2B) and mute (0xA0) each appear twice by design, so one count is taken off each
  // before the at-most-one check; code 0 is not checked.
  seen[0x2B]--;
  seen[0xA0]--;   // mute has two SDL names
  for (int d = 1; d < 256; d++) EXPECT_LE(seen[d], 1) << d;
  EXPECT_EQ(hostKeyFromSdlScancode(-1), nullptr);
}

static std::vector<uint32_t> seenMessages;
// Records every message the window receives, so the last one can be checked after close.
static hostLResult recordingProc(hostWnd w, uint32_t msg, hostWParam wp, hostLParam lp) {
  seenMessages.push_back(msg);
  return hostDefWindowProc(w, msg, wp, lp);
}

// xdotool's output, empty when it fails or is missing.
static std::string xdo(const std::string& args) {
  std::string out;
  // Runs through the shell with stderr discarded, so a missing xdotool yields an empty string.
  FILE* f = popen(("xdotool " + args + " 2>/dev/null").c_str(), "r");
  if (!f) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, f)) out += buf;
  pclose(f);
  return out;
}

// A message box over the game's window, as the one that says the game has
// no sound: the box stands in the middle of the screen, wherever the
// window stands.
TEST(HostBox, ABoxOverAWindowStandsInTheScreensMiddle) {
  if (!getenv("DISPLAY") || xdo("version").empty()) GTEST_SKIP() << "no display or no xdotool";
  const char* was = getenv("DREL_HEADLESS");
  const std::string headless = was ? was : "";
  // "0" makes a real box appear; the previous value is put back before any assertion can stop the
  // test.
  setenv("DREL_HEADLESS", "0", 1);
  hostWndClass wc = {"boxowner", 0, hostDefWindowProc};
  ASSERT_TRUE(hostRegisterClass(&wc));
  hostWnd w = hostCreateWindow("boxowner", "owner", 640, 480, 0);
  ASSERT_NE(w, nullptr);
  SDL_Window* sdl = (SDL_Window*)hostWindowNative(w);
  // Moved off the corner, so a box placed relative to its owner would not land in the screen's
  // middle.
  SDL_SetWindowPosition(sdl, 300, 200);   // off the screen's corner, as a centred window is
  hostMsg m;
  // Pumps messages for about 200 ms, so the window is shown and placed before the box.
  for (int i = 0; i < 20; i++) {
    while (hostPeekMessage(&m, HOST_PM_REMOVE)) hostDispatchMessage(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  SDL_DisplayMode screen;
  // The screen size is read now, because hostMessageBox will hold this thread.
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &screen), 0);
  // The box holds the thread that shows it; a process of its own finds it
  // on the server, tells where it stands and answers its Return (a thread
  // would be in the middle of Xlib when the box forks).
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t finder = fork();
  ASSERT_GE(finder, 0);
  if (finder == 0) {
    close(fds[0]);
    // Box window id, its x on the screen and its width; an id of 0 means no box was found.
    int found[3] = {0, -1, 0};
    if (Display* d = XOpenDisplay(nullptr)) {
      auto findBox = [d]() {
        Window box = 0, root, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return box;
        for (unsigned k = 0; k < n && !box; k++) {
          XTextProperty name;   // the title may be UTF-8: its bytes are compared
          if (!XGetWMName(d, kids[k], &name)) continue;
          // The title must be the 7 bytes of the caption "BOXTEST" passed to hostMessageBox below.
          if (name.value && name.nitems == 7 && !memcmp(name.value, "BOXTEST", 7)) box = kids[k];
          if (name.value) XFree(name.value);
        }
        if (kids) XFree(kids);
        return box;
      };
      // A loaded machine may show the box late and drop an early Return:
      // the box is looked for for a while and answered until it is gone.
      for (int i = 0; i < 600 && !found[0]; i++) {
        usleep(50000);
        found[0] = (int)findBox();
      }
      if (found[0]) {
        usleep(200000);   // placed
        XWindowAttributes a;
        Window child;
        int rx = 0, ry = 0;
        if (XGetWindowAttributes(d, (Window)found[0], &a) &&
            XTranslateCoordinates(d, (Window)found[0], DefaultRootWindow(d), 0, 0, &rx, &ry, &child)) {
          found[1] = rx;
          found[2] = a.width;
        }
      }
      // The result is written before the box is answered; the parent reads it only after the box
      // closes.
      if (write(fds[1], found, sizeof found) != (ssize_t)sizeof found) _exit(1);
      bool gone = false;
      // Presses Return up to 120 times, half a second apart, until the box is gone.
      for (int i = 0; i < 120 && found[0] && !gone; i++) {
        xdo("windowfocus " + std::to_string(found[0]));
        xdo("key Return");
        usleep(500000);
        gone = findBox() == 0;
      }
      XCloseDisplay(d);
      // A box that does not close would hold the test for ever: end it.
      if (found[0] && !gone) kill(getppid(), SIGKILL);
      _exit(0);
    }
    // Without a display the child still reports, with id 0.
    if (write(fds[1], found, sizeof found) != (ssize_t)sizeof found) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  hostMessageBox(w, "The sound device could not be started.", "BOXTEST", HOST_MB_ICONHAND | HOST_MB_OK);
  int found[3] = {0, -1, 0};
  const bool told = read(fds[0], found, sizeof found) == (ssize_t)sizeof found;
  close(fds[0]);
  waitpid(finder, nullptr, 0);
  const int id = found[0], x = found[1], width = found[2];
  // The window and DREL_HEADLESS are cleaned up before the assertions, which may end the test.
  hostDestroyWindow(w);
  if (was) setenv("DREL_HEADLESS", headless.c_str(), 1);
  else unsetenv("DREL_HEADLESS");
  ASSERT_TRUE(told);
  ASSERT_NE(id, 0) << "no box on the screen";
  ASSERT_GT(width, 0);
  // The box's centre must lie within a twentieth of the screen width of the screen's centre: on a
  // screen 1920 wide, 960 ± 96.
  EXPECT_NEAR(x + width / 2, screen.w / 2, screen.w / 20) << "the box from x " << x << ", " << width << " wide";
}

TEST(HostWin, SdlKeysBecomeKeyMessagesAndCloseDestroys) {
  hostWndClass wc = {"hosttest", 0, recordingProc};
  ASSERT_TRUE(hostRegisterClass(&wc));
  // A second registration of the same class name fails.
  EXPECT_FALSE(hostRegisterClass(&wc));   // exists already
  hostWnd w = hostCreateWindow("hosttest", "t", 32, 32, HOST_WINDOW_HIDDEN);
  if (!w) GTEST_SKIP() << "no display";
  hostMsg m;
  // Drains pending messages, so the next one read comes from the pushed events.
  while (hostPeekMessage(&m, HOST_PM_REMOVE)) {
  }
  SDL_Event e = {};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID((SDL_Window*)hostWindowNative(w));
  e.key.keysym.scancode = SDL_SCANCODE_F4;
  e.key.keysym.sym = SDLK_F4;
  // Alt with F4 becomes WM_SYSKEYDOWN with bit 29 of lParam set.
  e.key.keysym.mod = KMOD_LALT;
  SDL_PushEvent(&e);
  e.key.keysym.scancode = SDL_SCANCODE_RETURN;
  e.key.keysym.sym = SDLK_RETURN;
  e.key.keysym.mod = KMOD_NONE;
  SDL_PushEvent(&e);
  ASSERT_TRUE(hostPeekMessage(&m, HOST_PM_REMOVE));
  EXPECT_EQ(m.message, (uint32_t)WM_SYSKEYDOWN);
  EXPECT_EQ(m.wParam, (hostWParam)VK_F4);
  EXPECT_TRUE(m.lParam & (1 << 29));
  ASSERT_TRUE(hostGetMessage(&m));
  EXPECT_EQ(m.message, (uint32_t)WM_KEYDOWN);
  // Bits 16 to 23 of lParam carry the scan code, 0x1C for Return.
  EXPECT_EQ(HOST_HIWORD(m.lParam) & 0xff, 0x1Cu);
  hostTranslateMessage(&m);   // Return posts its character
  ASSERT_TRUE(hostGetMessage(&m));
  EXPECT_EQ(m.message, (uint32_t)WM_CHAR);
  EXPECT_EQ(m.wParam, 13u);

  hostPostMessage(w, WM_CLOSE, 0, 0);
  ASSERT_TRUE(hostGetMessage(&m));
  hostDispatchMessage(&m);   // the default procedure destroys the window
  // The default procedure answered WM_CLOSE by destroying the window, so WM_DESTROY is the last
  // message recorded and the native window is gone.
  EXPECT_EQ(seenMessages.back(), (uint32_t)WM_DESTROY);
  EXPECT_EQ(hostWindowNative(w), nullptr);

  hostPostQuitMessage(9);
  hostPostMessage(nullptr, WM_USER, 0, 0);
  // The quit is posted first, yet WM_USER is read before it; after that hostGetMessage answers
  // false with the exit code 9 in wParam.
  ASSERT_TRUE(hostGetMessage(&m));   // posted messages come before the quit
  EXPECT_EQ(m.message, (uint32_t)WM_USER);
  EXPECT_FALSE(hostGetMessage(&m));
  EXPECT_EQ(m.wParam, 9u);
}
