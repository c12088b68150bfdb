/*
 * Runs a Win32-style window and message loop on SDL2. Registered classes supply a window
 * procedure, and each call checks a handle against the list of live windows before it uses it. SDL
 * events are drained only when a message is peeked or awaited. They are turned into Windows-shaped
 * messages and appended to one FIFO queue. Translate pushes derived WM_CHARs to the front, and the
 * quit message surfaces only once the queue is empty. Signals only set a flag; the terminate
 * handler runs from the next pump, on the pumping thread.
 */
#include "host/hwin.h"

#include <SDL.h>
#include <csignal>
#include <deque>
#include <string>
#include <vector>

#include "host/hclock.h"
#include "host/hstr.h"

namespace {

// The name is copied into a string, so the caller's class name need not outlive registration.
struct ClassRec {
  std::string name;
  hostWndClass wc;
};

std::vector<ClassRec> classes;
std::deque<hostMsg> queue;
// Set by hostPostQuitMessage and cleared only when a removing peek hands out WM_QUIT; a second
// post before then only replaces the code.
bool quitPending;
int quitCode;
bool videoUp;
// Written only by the signal handler, hence sig_atomic_t; terminateDelivered keeps the handler to
// one call however many signals arrive.
volatile sig_atomic_t terminateRequested;
bool terminateDelivered;
void (*terminateHandler)(void);

}  // namespace

// needsPaint starts true, so a new window reports an update region before any expose, and it stays
// set until hostValidateWindow.
struct hostWindow {
  hostWndProc proc;
  SDL_Window* sdl;
  uint32_t sdlId;
  bool needsPaint;
};

static std::vector<hostWindow*> windows;

// A linear search over live windows: a destroyed or unknown handle makes the calls that test it do
// nothing.
static bool isWindow(hostWnd w) {
  for (hostWindow* x : windows)
    if (x == w) return true;
  return false;
}

// An SDL id that matches no window falls back to the oldest remaining window; the result is null
// only when no window exists.
static hostWnd windowFromSdl(uint32_t id) {
  for (hostWindow* x : windows)
    if (x->sdlId == id) return x;
  return windows.empty() ? nullptr : windows.front();
}

int hostVideoInit(void) {
  // Once video is up, later calls return 1 without touching SDL.
  if (videoUp) return 1;
  // The program handles SIGTERM and SIGINT itself (hostOnTerminate).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
  videoUp = true;
  return 1;
}

int hostRegisterClass(const hostWndClass* wc) {
  if (!wc || !wc->name || !wc->proc) return 0;
  // Names are unique regardless of ASCII case, so registering "Game" after "GAME" returns 0.
  for (const ClassRec& c : classes)
    if (hostCaseCompare(c.name.c_str(), wc->name) == 0) return 0;
  classes.push_back({wc->name, *wc});
  return 1;
}

void hostUnregisterClass(const char* name) {
  for (size_t i = 0; i < classes.size(); i++)
    if (name && hostCaseCompare(classes[i].name.c_str(), name) == 0)
      classes.erase(classes.begin() + (long)i);
}

hostWnd hostCreateWindow(const char* className, const char* title, int width, int height,
                         unsigned flags) {
  const ClassRec* cls = nullptr;
  for (const ClassRec& c : classes)
    if (className && hostCaseCompare(c.name.c_str(), className) == 0) cls = &c;
  if (!cls || !hostVideoInit()) return nullptr;
  Uint32 sdlFlags = SDL_WINDOW_ALLOW_HIGHDPI;
  if (flags & HOST_WINDOW_FULLSCREEN) sdlFlags |= SDL_WINDOW_FULLSCREEN;
  if (flags & HOST_WINDOW_OPENGL) sdlFlags |= SDL_WINDOW_OPENGL;
  sdlFlags |= (flags & HOST_WINDOW_HIDDEN) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  // A window has at least one pixel each way (a probe window asks for none).
  SDL_Window* sdl = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, width < 1 ? 1 : width,
                                     height < 1 ? 1 : height, sdlFlags);
  if (!sdl) return nullptr;
  hostWindow* w = new hostWindow{cls->wc.proc, sdl, SDL_GetWindowID(sdl), true};
  windows.push_back(w);
  // WM_CREATE is sent after the window is listed, so calls the procedure makes on the handle pass
  // isWindow.
  w->proc(w, WM_CREATE, 0, 0);
  return w;
}

void hostDestroyWindow(hostWnd w) {
  if (!isWindow(w)) return;
  w->proc(w, WM_DESTROY, 0, 0);
  for (size_t i = 0; i < windows.size(); i++)
    if (windows[i] == w) windows.erase(windows.begin() + (long)i);
  // Messages still queued for the window are dropped, so none is dispatched after it is gone.
  for (auto it = queue.begin(); it != queue.end();)
    it = it->wnd == w ? queue.erase(it) : it + 1;
  SDL_DestroyWindow(w->sdl);
  delete w;
}

void* hostWindowNative(hostWnd w) { return isWindow(w) ? w->sdl : nullptr; }

void hostGetClientSize(hostWnd w, int* width, int* height) {
  int cw = 0, ch = 0;
  if (isWindow(w)) SDL_GetWindowSize(w->sdl, &cw, &ch);
  if (width) *width = cw;
  if (height) *height = ch;
}

static void post(hostWnd w, uint32_t msg, hostWParam wp, hostLParam lp) {
  queue.push_back({w, msg, wp, lp});
}

static void postKey(const SDL_KeyboardEvent& k) {
  const hostKeyInfo* key = hostKeyFromSdlScancode(k.keysym.scancode);
  if (!key) return;
  hostWnd w = windowFromSdl(k.windowID);
  bool down = k.type == SDL_KEYDOWN;
  bool alt = (k.keysym.mod & KMOD_ALT) != 0;
  uint32_t vk = key->vk;
  // Letters and digits follow the keyboard layout, as virtual keys do.
  SDL_Keycode sym = k.keysym.sym;
  // For a key whose layout types 'q', vk becomes 'Q' (0x51) whatever the table says; digits come
  // from sym only when the table's own vk is a digit too.
  if (sym >= 'a' && sym <= 'z') vk = (uint32_t)(sym - 'a' + 'A');
  else if (sym >= '0' && sym <= '9' && key->vk >= '0' && key->vk <= '9') vk = (uint32_t)sym;
  // F10 posts WM_SYS* messages even without Alt.
  bool sys = alt || vk == VK_F10;
  uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // A release sets bits 30 and 31 of lParam, an autorepeat press sets only bit 30, and a first
  // press sets neither.
  post(w, msg, vk, HOST_KEY_LPARAM(key->scan, key->extended, alt, k.repeat, !down));
}

// Each character of typed text up to 255 is one WM_CHAR in the 8-bit code
// page the game's fonts use (Latin-1); others have no 8-bit form.
static void postText(const SDL_TextInputEvent& t) {
  // Text typed with Alt held posts no WM_CHAR.
  if (SDL_GetModState() & KMOD_ALT) return;
  hostWnd w = windowFromSdl(t.windowID);
  const unsigned char* s = (const unsigned char*)t.text;
  while (*s) {
    uint32_t cp = *s++;
    int more = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    if (more) cp &= 0x3Fu >> more;
    // UTF-8 decoding example: lead 0xC3 expects one continuation byte and keeps 0xC3 & 0x1F =
    // 0x03; with 0xA9 that gives (0x03 << 6) | 0x29 = 0xE9, posted as one WM_CHAR. A sequence cut
    // short keeps more above 0 and posts nothing, and four-byte characters decode above 255 and
    // are skipped.
    for (; more > 0 && (*s & 0xC0) == 0x80; more--) cp = (cp << 6) | (*s++ & 0x3F);
    if (more == 0 && cp < 256) post(w, WM_CHAR, cp, 1);
  }
}

static void postWindowEvent(const SDL_WindowEvent& e) {
  hostWnd w = windowFromSdl(e.windowID);
  if (!w) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // Height goes in the high word and width in the low word, so 800 by 600 gives 0x02580320.
      post(w, WM_SIZE, 0, (hostLParam)(((uint32_t)e.data2 << 16) | ((uint32_t)e.data1 & 0xffff)));
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // An expose while a paint is already pending posts no second WM_PAINT; only
      // hostValidateWindow clears the flag.
      if (!w->needsPaint) post(w, WM_PAINT, 0, 0);
      w->needsPaint = true;
      break;
    case SDL_WINDOWEVENT_CLOSE: post(w, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: post(w, WM_ACTIVATEAPP, 1, 0); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: post(w, WM_ACTIVATEAPP, 0, 0); break;
  }
}

static void postMouse(const SDL_Event& e) {
  if (e.type == SDL_MOUSEMOTION) {
    // Each coordinate is cut to 16 bits, so x = -1 becomes 0xFFFF in the low word.
    hostLParam lp = (hostLParam)(((uint32_t)e.motion.y << 16) | ((uint32_t)e.motion.x & 0xffff));
    post(windowFromSdl(e.motion.windowID), WM_MOUSEMOVE, 0, lp);
  } else if (e.type == SDL_MOUSEWHEEL) {
    // One notch is 120; the cast through int16_t puts a downward -120 in wParam's high word as
    // 0xFF88.
    uint32_t delta = (uint32_t)(int16_t)(e.wheel.y * 120);
    post(windowFromSdl(e.wheel.windowID), WM_MOUSEWHEEL, (hostWParam)(delta << 16), 0);
  } else {
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    uint32_t msg = 0;
    switch (e.button.button) {
      case SDL_BUTTON_LEFT: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
      case SDL_BUTTON_RIGHT: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
      case SDL_BUTTON_MIDDLE: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
      // Buttons other than left, right and middle post nothing.
      default: return;
    }
    hostLParam lp = (hostLParam)(((uint32_t)e.button.y << 16) | ((uint32_t)e.button.x & 0xffff));
    post(windowFromSdl(e.button.windowID), msg, 0, lp);
  }
}

static void pumpEvents(void) {
  // The signal only set a flag; the handler is called here at most once, before SDL events are
  // drained.
  if (terminateRequested && !terminateDelivered && terminateHandler) {
    terminateDelivered = true;
    terminateHandler();
  }
  // With no video there is nothing to poll, yet posted messages and the quit message still flow.
  if (!videoUp) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: postKey(e.key); break;
      case SDL_TEXTINPUT: postText(e.text); break;
      case SDL_WINDOWEVENT: postWindowEvent(e.window); break;
      case SDL_MOUSEMOTION:
      case SDL_MOUSEWHEEL:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: postMouse(e); break;
      default: break;
    }
  }
}

int hostPeekMessage(hostMsg* msg, int remove) {
  pumpEvents();
  if (!queue.empty()) {
    *msg = queue.front();
    if (remove) queue.pop_front();
    return 1;
  }
  // WM_QUIT comes only after every queued message, and a non-removing peek leaves it pending.
  if (quitPending) {
    *msg = {nullptr, WM_QUIT, (hostWParam)quitCode, 0};
    if (remove) quitPending = false;
    return 1;
  }
  return 0;
}

int hostGetMessage(hostMsg* msg) {
  while (!hostPeekMessage(msg, HOST_PM_REMOVE)) {
    // SDL's event wait lets input end the 10 ms sleep early; without video a short hostSleep
    // separates the polls.
    if (videoUp) SDL_WaitEventTimeout(nullptr, 10);
    else hostSleep(1);
  }
  // Returns 0 only for WM_QUIT, whose wParam carries the code.
  return msg->message != WM_QUIT;
}

void hostTranslateMessage(const hostMsg* msg) {
  if (msg->message != WM_KEYDOWN) return;
  uint32_t ch = 0;
  switch (msg->wParam) {
    case VK_BACK: case VK_TAB: case VK_RETURN: case VK_ESCAPE: ch = (uint32_t)msg->wParam; break;
    default:
      if (videoUp && (SDL_GetModState() & KMOD_CTRL) && msg->wParam >= 'A' && msg->wParam <= 'Z')
        ch = (uint32_t)msg->wParam - 'A' + 1;
  }
  // The WM_CHAR goes to the front of the queue, so it is the very next message retrieved.
  if (ch) queue.push_front({msg->wnd, WM_CHAR, ch, msg->lParam});
}

hostLResult hostDispatchMessage(const hostMsg* msg) {
  if (!isWindow(msg->wnd)) return 0;
  return msg->wnd->proc(msg->wnd, msg->message, msg->wParam, msg->lParam);
}

hostLResult hostSendMessage(hostWnd w, uint32_t msg, hostWParam wp, hostLParam lp) {
  return isWindow(w) ? w->proc(w, msg, wp, lp) : 0;
}

void hostPostMessage(hostWnd w, uint32_t msg, hostWParam wp, hostLParam lp) {
  post(w, msg, wp, lp);
}

void hostPostQuitMessage(int code) {
  quitPending = true;
  quitCode = code;
}

hostLResult hostDefWindowProc(hostWnd w, uint32_t msg, hostWParam, hostLParam) {
  // WM_CLOSE is the only message with a default action: it destroys the window, which sends
  // WM_DESTROY.
  if (msg == WM_CLOSE) hostDestroyWindow(w);
  return 0;
}

int hostGetUpdateRect(hostWnd w) { return isWindow(w) && w->needsPaint; }

void hostValidateWindow(hostWnd w) {
  if (isWindow(w)) w->needsPaint = false;
}

static void onSignal(int) { terminateRequested = 1; }

void hostOnTerminate(void (*handler)(void)) {
  terminateHandler = handler;
  // sa_flags stays 0, with no SA_RESTART, so a blocking call that one of these signals interrupts
  // may fail with EINTR.
  struct sigaction sa = {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}
