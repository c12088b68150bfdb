// A small Win32-shaped window and message model on SDL2: window classes with
// a window procedure, a message queue with peek / get / translate / dispatch,
// and the quit message. Message ids, virtual keys and the wParam/lParam
// layouts are the Windows ones, so the game's window procedure reads them
// as it always did.
#pragma once
#include <cstdint>

typedef struct hostWindow* hostWnd;
typedef uintptr_t hostWParam;
typedef intptr_t hostLParam;
typedef intptr_t hostLResult;
typedef hostLResult (*hostWndProc)(hostWnd, uint32_t msg, hostWParam, hostLParam);

enum : uint32_t {
  WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
  WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008,
  WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014,
  WM_ACTIVATEAPP = 0x001C,
  WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106,
  WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208, WM_MOUSEWHEEL = 0x020A,
  WM_HOTKEY = 0x0312, WM_USER = 0x0400,
};

enum : uint32_t {
  VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
  VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
  VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25,
  VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D,
  VK_DELETE = 0x2E, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D,
  VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F4 = 0x73, VK_F10 = 0x79,
  VK_F12 = 0x7B, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
  VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
  VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB,
  VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2,
};

enum { HOST_CS_DBLCLKS = 0x0008 };
enum { HOST_PM_NOREMOVE = 0, HOST_PM_REMOVE = 1 };
enum {
  HOST_WINDOW_FULLSCREEN = 1,   // exclusive full screen at the window's size
  HOST_WINDOW_OPENGL = 2,       // the window carries an OpenGL surface
  HOST_WINDOW_HIDDEN = 4,
};

// lParam of a key message: repeat count, scan code, extended key, Alt held,
// previous state and transition, as Windows lays them out.
#define HOST_KEY_LPARAM(scan, ext, alt, repeat, up) \
  ((hostLParam)(uint32_t)(1u | ((uint32_t)(scan) << 16) | ((ext) ? 1u << 24 : 0) | \
                          ((alt) ? 1u << 29 : 0) | ((repeat) || (up) ? 1u << 30 : 0) | \
                          ((up) ? 1u << 31 : 0)))
#define HOST_LOWORD(l) ((uint32_t)(l) & 0xffff)
#define HOST_HIWORD(l) (((uint32_t)(l) >> 16) & 0xffff)

struct hostWndClass {
  const char* name;
  uint32_t style;
  hostWndProc proc;
};

struct hostMsg {
  hostWnd wnd;
  uint32_t message;
  hostWParam wParam;
  hostLParam lParam;
};

int     hostRegisterClass(const hostWndClass* wc);   // 0 when it fails or exists
void    hostUnregisterClass(const char* name);
hostWnd hostCreateWindow(const char* className, const char* title, int width, int height,
                         unsigned flags);            // null when it fails; sizes below 1 give 1
void    hostDestroyWindow(hostWnd w);                // sends WM_DESTROY to its procedure
void*   hostWindowNative(hostWnd w);                 // the SDL window, for the host's GL code
void    hostGetClientSize(hostWnd w, int* width, int* height);

int  hostPeekMessage(hostMsg* msg, int remove);      // 1 when a message is waiting
int  hostGetMessage(hostMsg* msg);                   // waits; 0 for the quit message
void hostTranslateMessage(const hostMsg* msg);       // key downs post their WM_CHAR
hostLResult hostDispatchMessage(const hostMsg* msg);
hostLResult hostSendMessage(hostWnd w, uint32_t msg, hostWParam wp, hostLParam lp);
void hostPostMessage(hostWnd w, uint32_t msg, hostWParam wp, hostLParam lp);
void hostPostQuitMessage(int code);                  // delivered once the queue is empty
hostLResult hostDefWindowProc(hostWnd w, uint32_t msg, hostWParam wp, hostLParam lp);

// Painting: an update region exists after the window was exposed.
int  hostGetUpdateRect(hostWnd w);
void hostValidateWindow(hostWnd w);                  // BeginPaint + EndPaint

// SIGTERM and SIGINT call this handler once, on the main thread, from the
// next peek or get; the program then quits in order.
void hostOnTerminate(void (*handler)(void));

// Keys: the PC keyboard as the game sees it. Each key has its DirectInput
// key code (scan-code numbering), its scan code and extended flag as key
// messages carry them, and its virtual key.
struct hostKeyInfo {
  uint8_t dik;       // DirectInput key code, 0 when the key has none
  uint8_t scan;      // scan code of the key message's lParam
  uint8_t extended;  // extended-key bit of the lParam
  uint8_t vk;        // virtual key
};
const hostKeyInfo* hostKeyFromSdlScancode(int sdlScancode);   // null for unknown keys

// Brings up SDL's video subsystem once (windows, GL, display modes); 0 when
// there is no display. Every host service that needs SDL video calls it.
int hostVideoInit(void);
