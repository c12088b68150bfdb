#include "host/hbox.h"
#include "host/hwin.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int hostIsHeadless(void) {
  const char* h = getenv("DREL_HEADLESS");
  if (h && strcmp(h, "0") != 0 && *h) return 1;
  return !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY");
}

int hostBoxDefaultAnswer(unsigned flags) {
  bool second = (flags & 0xf00) == HOST_MB_DEFBUTTON2;
  if ((flags & 0x0f) == HOST_MB_YESNO) return second ? HOST_IDNO : HOST_IDYES;
  return (flags & 0x0f) == HOST_MB_OKCANCEL && second ? HOST_IDCANCEL : HOST_IDOK;
}

int hostMessageBox(void* owner, const char* text, const char* caption, unsigned flags) {
#ifdef HOST_QUIET_BOXES
  return HOST_IDOK;   // a fuzz run meets a rejected input on every turn
#endif
  if (!text) text = "";
  if (!caption) caption = "";
  if (hostIsHeadless()) {
    fprintf(stderr, "%s: %s\n", caption, text);
    return HOST_IDOK;
  }
  Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
  if ((flags & 0xf0) == HOST_MB_ICONHAND) kind = SDL_MESSAGEBOX_ERROR;
  else if ((flags & 0xf0) == HOST_MB_ICONEXCLAMATION) kind = SDL_MESSAGEBOX_WARNING;
  // SDL 2's X11 box counts a parent's place twice and would stand off to the
  // right and below; only a window at the screen's corner (full screen) is
  // kept as the parent, so that the box stays above it.
  SDL_Window* parent = (SDL_Window*)hostWindowNative((hostWnd)owner);
  int px = 0, py = 0;
  if (parent) SDL_GetWindowPosition(parent, &px, &py);
  if (px != 0 || py != 0) parent = nullptr;
  if (SDL_ShowSimpleMessageBox(kind, caption, text, parent) != 0)
    fprintf(stderr, "%s: %s\n", caption, text);
  return HOST_IDOK;
}
