/*
 * Runs the program. WinMain sets up the globals, window class, timer, loader thread, resources and
 * archives, and starts the game. It then loops, dispatching window messages and running one game
 * frame whenever the queue is empty, until a quit message ends the loop. The window procedure
 * turns size, key and close messages into state and input events. Around it sit the window and
 * client-size state, user messages and reports, and the language directory.
 */
#include "zent/ztmain.h"

#include <cstdarg>
#include <cstdio>

#include "host/hbox.h"
#include "host/hclock.h"
#include "host/hdebug.h"
#include "host/hheap.h"
#include "zent/ztgame.h"
#include "zent/ztfile.h"
#include "zent/ztinput.h"
#include "zent/ztio.h"
#include "zent/ztres.h"
#include "zent/zttime.h"
#include "zent/ztvideo.h"
#include "zent/ztwndproc.h"
#include "zent/ztwrite.h"

static struct {
  hostWnd window;      // 0 until the first video mode
  int clientWidth, clientHeight;
  int modeSwitching;   // the video mode is re-creating the window
  int english;         // language 0 is selected
} zm = {nullptr, 640, 480, 0, 1};

static const char* const languageDirs[] = {
    "override\\english\\", "override\\french\\", "override\\german\\",
    "override\\italian\\", "override\\spanish\\",
};
static int languageIndex;

// Back to the start-up state: no window, 640 by 480, English; the video settings keep everything
// but their size.
void ztInitGlobals(void) {
  zm = {nullptr, 640, 480, 0, 1};
  languageIndex = 0;
  ztVideoSettings video = *ztGetVideoSettings();
  video.width = 640;
  video.height = 480;
  ztSetVideoSettings(&video);
  ztInitTimeGlobals();
  ztResetRand();
  ztIoReset();
}

hostWnd ztGetWindow(void) { return zm.window; }
void ztSetWindow(hostWnd w) { zm.window = w; }
int ztGetClientWidth(void) { return zm.clientWidth; }
int ztGetClientHeight(void) { return zm.clientHeight; }
void ztSetWindowSize(int width, int height) {
  zm.clientWidth = width;
  zm.clientHeight = height;
}
void ztSetModeSwitching(int on) { zm.modeSwitching = on; }
int ztGetModeSwitching(void) { return zm.modeSwitching; }

hostLResult ztWndProc(hostWnd w, uint32_t msg, hostWParam wp, hostLParam lp) {
  switch (msg) {
    // While a mode switch re-creates the window, destroying the old one must not quit, and its
    // sizes are not the new client size.
    case WM_DESTROY:
      if (!zm.modeSwitching) ztQuit(0);
      return 0;
    case WM_SIZE:
      if (!zm.modeSwitching) ztSetWindowSize((int)HOST_LOWORD(lp), (int)HOST_HIWORD(lp));
      return 0;
    case WM_PAINT:
      if (hostGetUpdateRect(w)) hostValidateWindow(w);
      return 1;
    case WM_ERASEBKGND:
      return 1;
    case WM_KEYDOWN:
      // Bit 24 marks an extended key, which arrives as 256 plus the key's low byte, beside the
      // characters from WM_CHAR.
      if (lp & (1 << 24)) ztAddTextEvent(256 + (int)(wp & 255));
      return 0;
    case WM_CHAR:
      ztAddTextEvent((int)wp);
      return 0;
    case WM_SYSKEYDOWN:
      // Not passed to the default procedure; the scripts' OnF4 runs instead, except during
      // playback.
      if (wp == VK_F4 && !ztIsPlayingBack()) drelCallOnF4();
      return 0;
    case WM_CLOSE:
      // A close request of the window manager is what Alt+F4 becomes on
      // most desktops: the scripts decide, as they do for the key.
      drelCallOnF4();
      return 0;
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_HOTKEY:
      return 0;
    default:
      return hostDefWindowProc(w, msg, wp, lp);
  }
}

// Tears down the window, display mode and resource lists, then posts a quit message with 0, which
// ends ztMessageLoop.
void ztQuit(int code) {
  ztVideoDestroyWindow();
  ztRestoreDisplayMode();
  ztFreeResourceLists();
  hostPostQuitMessage(0);
}

void ztExitGame(void) { ztQuit(0); }

// Registered by WinMain through hostOnTerminate.
static void ztTerminate(void) { ztQuit(0); }

int ztCloseRequested(void) {
  hostMsg m;
  // Looks only at the next queued message and leaves it in the queue.
  return hostPeekMessage(&m, HOST_PM_NOREMOVE) && (m.message == WM_CLOSE || m.message == WM_QUIT);
}

int ztPumpMessages(void) {
  hostMsg msg;
  // Dispatches every pending message so that long work keeps the window responsive.
  while (hostPeekMessage(&msg, HOST_PM_NOREMOVE)) {
    if (!hostGetMessage(&msg)) {
      // The quit message belongs to the main loop: put it back so the loop
      // still ends after this long operation.
      hostPostQuitMessage((int)msg.wParam);
      break;
    }
    hostTranslateMessage(&msg);
    hostDispatchMessage(&msg);
  }
  return 0;
}

// A message for the user, cut at 1023 characters.
struct ztMessageText {
  char text[1024];
  ztMessageText(const char* format, va_list ap) { vsnprintf(text, sizeof text, format, ap); }
};

int ztUserMessage(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  ztMessageText m(format, ap);
  va_end(ap);
  return hostMessageBox(zm.window, m.text, "DREL", HOST_MB_ICONHAND | HOST_MB_OK);
}

void ztReport(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  ztMessageText m(format, ap);
  va_end(ap);
  char line[1040];
  // The 1040 bytes hold the prefix, up to 1023 characters, the newline and the zero; the console
  // gets the text without them.
  snprintf(line, sizeof line, "DREL: %s\n", m.text);
  hostDebugOutput(line);
  drelGamePrint(m.text);
}

void ztSleep(int ms) { hostSleep(ms); }

void ztSetLanguage(int n) {
  // Indexes languageDirs; anything outside 0..4 is ignored.
  if (n < 0 || n > 4) return;
  languageIndex = n;
  zm.english = n == 0;
}

int ztGetLanguageIsEnglish(void) { return zm.english; }
const char* ztGetLanguageDir(void) { return languageDirs[languageIndex]; }

static int ztMessageLoop(void) {
  hostMsg msg;
  for (;;) {
    if (hostPeekMessage(&msg, HOST_PM_NOREMOVE)) {
      // The quit message's wParam becomes WinMain's return value.
      if (!hostGetMessage(&msg)) return (int)msg.wParam;
      hostTranslateMessage(&msg);
      hostDispatchMessage(&msg);
    } else {
      drelGameFrame();
    }
  }
}

int WinMain(void* instance, void* prevInstance, const char* commandLine, int showCommand) {
  hostHeapKeepLean();
  ztInitGlobals();
  hostWndClass wc = {"drelclass", HOST_CS_DBLCLKS, ztWndProc};
  if (!hostRegisterClass(&wc)) return 0;
  ztInitTimer();
  ztStartIoThread();
  ztInitResources();
  ztOpenArchives();
  ztRemoveStaleWrites();
  hostOnTerminate(ztTerminate);
  drelGameInit();
  drelGameCommandLine(commandLine ? commandLine : "");
  int code = ztMessageLoop();
  // After the loop, the game shuts down before the archives close.
  drelGameShutdown();
  ztCloseArchives();
  return code;
}
