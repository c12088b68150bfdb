#include "testgame.h"

#include <cstdio>

#include "host/hwin.h"
#include "zent/ztgame.h"

TestGame testGame;

void resetTestGame(void) { testGame = TestGame(); }

void drainMessages(void) {
  hostMsg m;
  while (hostPeekMessage(&m, HOST_PM_REMOVE)) {
  }
}

void drelGameInit(void) {
  testGame.calls.push_back("init");
  if (testGame.onInit) testGame.onInit();
}

void drelGameCommandLine(const char* commandLine) {
  testGame.calls.push_back(std::string("cmdline:") + commandLine);
}

void drelGameFrame(void) {
  testGame.frames++;
  if (testGame.onFrame) testGame.onFrame();
}

void drelGameShutdown(void) { testGame.calls.push_back("shutdown"); }

void drelCallOnF4(void) { testGame.onF4++; }

void drelCallGetTexInfo(const char* resourceName, ztTexOptions* options) {
  if (testGame.onTexInfo) testGame.onTexInfo(resourceName, options);
}
void drelGamePrint(const char* text) { testGame.printed.push_back(text); }

// The mouse's names are the texts the platform asks for; every other
// numbered text reads "Text N", so tests can tell which text a box shows.
// Programs that link the game's own look-up take that one instead.
__attribute__((weak)) void drelStringGetA(int id, int max, char* out) {
  static const char* const mouseNames[] = {"Left Button", "Right Button", "Middle Button",
                                           "Button 4",    "Wheel Up",     "Wheel Down"};
  if (max <= 0) return;
  if (id >= 634 && id <= 639) snprintf(out, (size_t)max, "%s", mouseNames[id - 634]);
  else snprintf(out, (size_t)max, "Text %d", id);
}
