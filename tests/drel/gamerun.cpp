/*
 * Starts and stops the platform and the game in a fixed order. gameRunStartPlatform brings up
 * globals, the timer, language 0, the IO thread, resources and archives, and gameRunInit adds the
 * window class and the game's start-up. gameRunEnd undoes them, with the game's shutdown, scenes,
 * window and script state only when it was started.
 */
#include "gamerun.h"

#include "drel/drelframe.h"
#include "host/hclock.h"
#include "host/hwin.h"
#include "kelm/klscene.h"
#include "lua/lua.h"
#include "zent/ztfile.h"
#include "zent/ztgame.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/zttime.h"
#include "zent/ztvideo.h"
#include "zent/ztwndproc.h"

void gameRunStartPlatform(void) {
  ztInitGlobals();
  ztInitTimer();
  ztSetLanguage(0);
  ztStartIoThread();
  ztInitResources();
  ztOpenArchives();
}

void gameRunInit(void) {
  gameRunStartPlatform();
  hostWndClass wc = {"drelclass", HOST_CS_DBLCLKS, ztWndProc};
  hostRegisterClass(&wc);
  drelGameInit();
}

bool gameRunQuitPosted(void) {
  hostMsg m;
  bool quit = false;
  while (hostPeekMessage(&m, HOST_PM_REMOVE))
    if (m.message == WM_QUIT) quit = true;
  return quit;
}

void gameRunEnd(bool started) {
  drelSetGameTrace(nullptr);
  if (started) {
    drelGameShutdown();
    if (drelMainGameScene()) klSceneReset(drelMainGameScene());
    if (drelMainGuiScene()) klSceneReset(drelMainGuiScene());
    ztVideoDestroyWindow();
    lua_close();
  }
  ztInitResources();
  ztCloseArchives();
  ztStopIoThread();
  // Drains messages left by the run, so a stale quit can't reach the next test.
  gameRunQuitPosted();
  hostUnregisterClass("drelclass");
  hostClockOverride(nullptr, 0);
}
