// Zent, the game's platform: program entry, the window class and procedure,
// the message loop, the exit path, the user message box and the language.
#pragma once

// The host's window, opaque above the platform.
typedef struct hostWindow* hostWnd;

// The game window (0 until the first video mode) and its client area in
// pixels, which WM_SIZE, the video mode and the game's thumbnail set.
hostWnd ztGetWindow(void);
void ztSetWindow(hostWnd w);
int  ztGetClientWidth(void);
int  ztGetClientHeight(void);
void ztSetWindowSize(int width, int height);
// 1 while the video mode re-creates the window: its destruction then quits
// nothing and its sizes are not the client area's.
void ztSetModeSwitching(int on);
int  ztGetModeSwitching(void);

int  WinMain(void* instance, void* prevInstance, const char* commandLine, int showCommand);
void ztInitGlobals(void);

void ztQuit(int code);
void ztExitGame(void);
int  ztPumpMessages(void);
// 1 while a close request or the quit message waits at the head of the
// message queue; it stays there for the message loop.
int  ztCloseRequested(void);
int  ztUserMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A failure the player should know of that needs no box (a file that could
// not be written): one line on stderr and on the game's console.
void ztReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ztSleep(int ms);

void ztSetLanguage(int n);
int  ztGetLanguageIsEnglish(void);
const char* ztGetLanguageDir(void);   // "override\english\" and the like
