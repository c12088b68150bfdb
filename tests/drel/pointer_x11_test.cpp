// The game as a person meets it with a mouse and keys: the game on an X
// server of its own (Xvfb), the real pointer moved, its button and the keys
// pressed with xdotool, so that every event comes through the X server and
// SDL. A server of its own: other tests' windows on a shared one would
// take the pointer's grab and the focus.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "drel/dreldeath.h"
#include "drel/dreldialog.h"
#include "drel/drelframe.h"
#include "drel/drelgui.h"
#include "drel/dreltext.h"
#include "drel/drellua.h"
#include "drel/kinds/drelkurt.h"
#include "host/hwin.h"
#include "samplerun.h"
#include "zent/ztinput.h"
#include "zent/ztsnd.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t xServer = -1;
std::string xError;

// Xvfb picks a free display and writes its number to the pipe.
bool startServer(void) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  int rc = posix_spawnp(&xServer, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    xError = "Xvfb does not start (make deps installs it)";
    return false;
  }
  std::string number;
  pollfd p = {fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    xError = "Xvfb gave no display";
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

// xdotool's output; ok is false when it fails.
std::string xdo(const std::string& args, bool* ok = nullptr) {
  std::string out;
  FILE* f = popen(("xdotool " + args + " 2>/dev/null").c_str(), "r");
  if (!f) {
    if (ok) *ok = false;
    return out;
  }
  char buf[256];
  while (fgets(buf, sizeof buf, f)) out += buf;
  int status = pclose(f);
  if (ok) *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

std::string fileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string toolTip(void) {
  const drelTextElement* e = drelToolTipElement();
  std::string s;
  for (const char16_t* t = e && e->text ? e->text : u""; *t; t++)
    if (*t != '\n') s += (char)*t;
  return s;
}

// The game's window on the test's own server, with the keyboard's focus.
class X11Game : public SampleRun {
 protected:
  // One server for the whole run: the game's display connection outlives
  // a suite, and a server gone under it would end the process.
  static void SetUpTestSuite() {
    if (xServer < 0 && startServer()) atexit(stopServer);
  }
  static void stopServer(void) {
    if (xServer > 0) {
      kill(xServer, SIGTERM);
      waitpid(xServer, nullptr, 0);
      xServer = -1;
    }
  }

  std::string window;

  // The game in level l with the window found and focused.
  void startFocused(int l) {
    ASSERT_GT(xServer, 0) << xError;
    bool ok = false;
    xdo("version", &ok);
    ASSERT_TRUE(ok) << "xdotool does not run (make deps installs it)";
    ASSERT_TRUE(startInLevel(l));
    // The window by the game's process, then the keyboard's focus on it.
    ASSERT_TRUE(until([&] {
      window = xdo("search --pid " + std::to_string(getpid()));
      window = window.substr(0, window.find('\n'));
      return !window.empty();
    })) << "no window of this process";
    // The focus away and back: the window may have had it before the
    // input devices came up, and their focus is what they hear of it.
    std::string root = xdo("search --maxdepth 0 --name ''");
    xdo("windowfocus " + root.substr(0, root.find('\n')));
    xdo("windowfocus " + window);
  }

  // One turn of the message loop: what the X server sent, then a frame.
  void turn(void) {
    hostMsg m;
    while (hostPeekMessage(&m, HOST_PM_REMOVE)) hostDispatchMessage(&m);
    frames(1);
  }

  // Turns until done, for at most ten seconds (or the seconds given):
  // events take their time to come through the server.
  bool until(const std::function<bool()>& done, int seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      turn();
    }
    return true;
  }

  // xdotool's commands, then a round trip through the server: its events
  // are then on their way to the game, which takes them at its next turn.
  void send(const std::string& args) {
    xdo(args);
    xdo("getmouselocation");
  }
};

class PointerX11 : public X11Game {
 protected:
  void SetUp() override {
    SampleRun::SetUp();
    if (HasFatalFailure()) return;
    startFocused(1);
    if (HasFatalFailure()) return;
    // What comes before the devices are taken is not theirs: a nudge of
    // the pointer until the game sees it move.
    int turns = 0;
    const float x0 = ztGetMouseX();
    ASSERT_TRUE(until([&] {
      if (turns++ % 20 == 0) send(x0 < 0.5f ? "mousemove_relative -- 1 1" : "mousemove_relative -- -1 1");
      return ztGetMouseX() != x0;
    })) << "the pointer's motion does not reach the game";
  }

  bool menuShown(void) { return number("gamecontrol.showmenu") == 1 && drelGetCurrentMenu(); }

  // Key by key, each in a frame of its own, a few frames apart.
  void pressKeys(std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      for (int i = 0; i < 3; i++) turn();
      send(std::string("key ") + key);
      keyArrived();
    }
    for (int i = 0; i < 3; i++) turn();
  }

  // The messages the server sent, with no frame, until a key press is
  // among them: the keyboard holds it for the next frame.
  bool keyArrived(void) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (bool pressed = false; !pressed;) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      hostMsg m;
      while (hostPeekMessage(&m, HOST_PM_REMOVE)) {
        pressed = pressed || m.message == WM_KEYDOWN;
        hostDispatchMessage(&m);
      }
    }
    return true;
  }

  bool openMenu(void) {
    if (!until([&] { return !menuShown(); })) return false;
    // A key seen down in the frame before would be held, not pressed.
    for (int i = 0; i < 3; i++) turn();
    send("key Escape");
    return until([&] { return menuShown(); });
  }

  // The relative motion that takes the pointer's tip to (x, y), in counts.
  static std::string towards(float x, float y) {
    return std::to_string((int)std::lround((x - ztGetMouseX()) * 1000)) + " " +
           std::to_string((int)std::lround((y - ztGetMouseY()) * 1000));
  }

  // The middle of an item's text row, a little right of its left end.
  static void aim(int index, float* x, float* y) {
    drelMenu* menu = drelGetCurrentMenu();
    drelMenuItem* item = drelMenuGetItem(menu, index);
    *x = menu->x + item->x + 0.02f;
    *y = menu->y + item->y + menu->scaleY / 2;
  }
};

// Opened with Esc, the menu puts the pointer on RESUME: a click there
// without a move resumes.
TEST_F(PointerX11, AClickWhereTheMenuPutsThePointerSelectsThatItem) {
  ASSERT_TRUE(openMenu());
  send("click 1");
  EXPECT_TRUE(until([&] { return !menuShown(); })) << "the click on RESUME did nothing";
}

// A move onto SAVE with the click in the same frame saves, and says so; a
// click on LOAD after a hover loads, and says so once the level is back.
TEST_F(PointerX11, ClicksOnSaveAndLoadSaveAndLoadAndSaySo) {
  ASSERT_FALSE(fs::exists("save/sample.sav"));
  ASSERT_TRUE(openMenu());
  float x, y;
  aim(1, &x, &y);
  send("mousemove_relative -- " + towards(x, y) + " click 1");
  EXPECT_TRUE(until([&] { return fs::exists("save/sample.sav") && toolTip() == "GAME SAVED."; }))
      << "saved: " << fs::exists("save/sample.sav") << ", tool-tip \"" << toolTip() << "\"";
  ASSERT_TRUE(until([&] { return toolTip().empty(); }));

  const std::string levels = text("samplelog");
  ASSERT_TRUE(openMenu());
  aim(2, &x, &y);
  send("mousemove_relative -- " + towards(x, y));
  EXPECT_TRUE(until([&] { return drelGetCurrentMenu() && drelGetCurrentMenu()->highlighted == 2; }))
      << "hovering on LOAD does not highlight it";
  send("click 1");
  EXPECT_TRUE(until([&] { return text("samplelog") == levels + "level 1;"; })) << "no load";
  EXPECT_TRUE(until([&] { return toolTip() == "GAME LOADED."; })) << "tool-tip \"" << toolTip() << "\"";
}

// A lethal blow that leaves hit points (a lava fall at a low difficulty)
// begins the death two steps later. Esc taken in the next frame stands the
// game behind the menu before the death has begun; there Down and Enter
// save nothing, the player's save stays as it was, and once the menu is
// closed the death runs and its restart loads that save: Kurt alive.
TEST_F(PointerX11, NoSaveBetweenALethalBlowAndTheDeath) {
  ASSERT_TRUE(openMenu());
  pressKeys({"Down", "Return"});
  ASSERT_TRUE(until([&] { return fs::exists("save/sample.sav") && toolTip() == "GAME SAVED."; }))
      << "saved: " << fs::exists("save/sample.sav") << ", tool-tip \"" << toolTip() << "\"";
  ASSERT_TRUE(until([&] { return toolTip().empty(); }));
  const std::string saved = fileText("save/sample.sav");

  for (int i = 0; i < 3; i++) turn();
  send("key Escape");
  ASSERT_TRUE(keyArrived());
  drelLuaDoString("drelDealDamage(lava, player, 50, DAMAGE_LAVAFALL, -1)");
  KLGOB* kurt = named("player");
  ASSERT_TRUE(kurt && drelKurtDataOf(kurt));
  ASSERT_GT(kurt->record->hitPoints, 0);
  ASSERT_EQ(drelKurtDataOf(kurt)->deathCountdown, 2);
  ASSERT_TRUE(until([&] { return menuShown(); }));
  EXPECT_EQ(drelDeathGetState(), 0) << "the menu came after the death had begun";
  EXPECT_GT(drelKurtDataOf(kurt)->deathCountdown, 0);
  pressKeys({"Down", "Return"});
  for (int i = 0; i < 30; i++) turn();
  EXPECT_TRUE(fileText("save/sample.sav") == saved) << "a save in the death countdown";
  EXPECT_NE(toolTip(), "GAME SAVED.");

  send("key Escape");
  ASSERT_TRUE(until([&] { return !menuShown(); }));
  const std::string levels = text("samplelog");
  ASSERT_TRUE(until([&] { return drelDeathGetState() != 0; })) << "no death";
  ASSERT_TRUE(until([&] { return drelDeathGetState() == 0 && text("samplelog") == levels + "level 1;"; }, 60))
      << "no restart";
  for (int i = 0; i < 60; i++) turn();
  kurt = named("player");
  ASSERT_TRUE(kurt && drelKurtDataOf(kurt));
  EXPECT_EQ(drelKurtDataOf(kurt)->dead, 0) << "the restart loaded a dying Kurt";
  EXPECT_EQ(drelDeathGetState(), 0);
}

// The SOUND slider follows the pointer while the button is held on it; the
// volume is what it shows, and the menu opened again shows it still.
TEST_F(PointerX11, TheSoundSliderIsDraggedAndKeepsTheVolume) {
  ASSERT_TRUE(openMenu());
  drelMenu* menu = drelGetCurrentMenu();
  drelMenuItem* sound = drelMenuGetItem(menu, 3);
  const float row = menu->y + sound->y + menu->scaleY / 2;
  send("mousemove_relative -- " + towards(menu->x + 0.15f, row));
  ASSERT_TRUE(until([&] { return menu->highlighted == 3; })) << "hovering on SOUND does not highlight it";
  send("mousedown 1");
  ASSERT_TRUE(until([&] { return std::fabs(drelMenuItemGetWidgitValue(sound) - 0.9f) < 1e-4f; }))
      << drelMenuItemGetWidgitValue(sound);
  // Left in steps, as a hand moves, to three tenths along.
  const float target = menu->x + 0.032f + 0.126f * 0.3f;
  for (int i = 0; i < 5; i++) {
    send("mousemove_relative -- " + towards(ztGetMouseX() + (target - ztGetMouseX()) / (float)(5 - i), row));
    turn();
  }
  EXPECT_TRUE(until([&] { return std::fabs(drelMenuItemGetWidgitValue(sound) - 0.3f) < 1e-4f; }))
      << drelMenuItemGetWidgitValue(sound);
  send("mouseup 1");
  EXPECT_TRUE(until([&] { return std::fabs(ztSndGetEffectsVolume() - 0.3f) < 1e-4f; })) << ztSndGetEffectsVolume();
  send("key Escape");
  ASSERT_TRUE(until([&] { return !menuShown(); }));
  ASSERT_TRUE(openMenu());
  EXPECT_NEAR(drelMenuItemGetWidgitValue(sound), 0.3f, 1e-4f);
}

// The attract demo: after ten seconds on the title it plays, and a key
// the player presses (Enter, to play) ends it and brings the title back
// at once, with the player's own options again.
class AttractX11 : public X11Game {
 protected:
  void SetUp() override {
    SampleRun::SetUp();
    if (HasFatalFailure()) return;
    startFocused(0);
  }
  bool demoPlaying(void) { return drelGetMainState()->demoPlaying == 1 && ztIsPlayingBack(); }
};

TEST_F(AttractX11, AKeyEndsTheDemoAndTheTitleComesBack) {
  for (const char* key : {"Return", "space", "a"}) {
    // Ten seconds without a key on the title (a frame is 1/30 s).
    ASSERT_TRUE(until([&] { return demoPlaying(); })) << "no attract demo";
    ASSERT_EQ(number("Level.number"), 1);
    for (int i = 0; i < 30; i++) turn();   // a second of it
    ASSERT_TRUE(demoPlaying());
    const std::string before = text("samplelog");
    // Held as a hand holds it, a few frames, then let go.
    send(std::string("keydown ") + key);
    for (int i = 0; i < 6; i++) turn();
    send(std::string("keyup ") + key);
    // The title within two seconds, its options those of the player.
    int turns = 0;
    EXPECT_TRUE(until([&] { return ++turns > 60 || (!demoPlaying() && number("Level.number") == 0); }) && turns <= 60)
        << key << ": the demo plays on";
    EXPECT_EQ(number("Level.number"), 0) << key;
    EXPECT_EQ(drelGetMainState()->attractTimer, 0.0f) << key;
    EXPECT_NE(text("samplelog").find("level 0;", before.size()), std::string::npos) << key;
  }
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
