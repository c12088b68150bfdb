/*
 * Answers display questions through SDL's first display (index 0) and starts the video subsystem
 * through hostVideoInit on each call that needs it. The mode list is rebuilt on every call from
 * SDL's modes, with repeated sizes dropped. A count and an index taken in separate calls therefore
 * match only while the display's modes stay the same. Mode changes act on the SDL window behind a
 * given window. The probe walks its steps in the order of its enum and returns the first one that
 * fails.
 */
#include "host/hdisplay.h"

#include <SDL2/SDL.h>

#include <utility>
#include <vector>

// Keeps the first pair of each width and height in SDL's order, so modes that differ only in depth
// or refresh rate give one entry: 1024x768 at 60 and at 75 Hz yields one pair. The list is empty
// when video cannot start.
static std::vector<std::pair<int, int>> modeSizes(void) {
  std::vector<std::pair<int, int>> sizes;
  if (!hostVideoInit()) return sizes;
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; i++) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
    std::pair<int, int> s{m.w, m.h};
    bool seen = false;
    for (const auto& x : sizes) seen = seen || x == s;
    if (!seen) sizes.push_back(s);
  }
  return sizes;
}

int hostDisplayModeCount(void) { return (int)modeSizes().size(); }

int hostDisplayModeGet(int i, int* width, int* height) {
  std::vector<std::pair<int, int>> sizes = modeSizes();
  if (i < 0 || i >= (int)sizes.size()) return 0;
  if (width) *width = sizes[(size_t)i].first;
  if (height) *height = sizes[(size_t)i].second;
  return 1;
}

int hostDisplayScreenSize(int* width, int* height) {
  SDL_DisplayMode m;
  if (!hostVideoInit() || SDL_GetDesktopDisplayMode(0, &m) != 0) return 0;
  if (width) *width = m.w;
  if (height) *height = m.h;
  return 1;
}

int hostDisplayChangeMode(hostWnd w, int width, int height, int bits) {
  // bits is only checked against 16 and 32 and is never passed on to SDL.
  if (bits != 16 && bits != 32) return HOST_DISP_CHANGE_BADMODE;
  bool offered = false;
  for (const auto& s : modeSizes()) offered = offered || (s.first == width && s.second == height);
  if (!offered) return HOST_DISP_CHANGE_BADMODE;
  SDL_Window* sdl = static_cast<SDL_Window*>(hostWindowNative(w));
  if (!sdl) return HOST_DISP_CHANGE_SUCCESSFUL;   // the full-screen window takes it
  SDL_DisplayMode want{}, got;
  want.w = width;
  want.h = height;
  if (!SDL_GetClosestDisplayMode(0, &want, &got) || SDL_SetWindowDisplayMode(sdl, &got) != 0 ||
      SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN) != 0)
    return HOST_DISP_CHANGE_FAILED;
  return HOST_DISP_CHANGE_SUCCESSFUL;
}

int hostDisplayRestore(hostWnd w) {
  SDL_Window* sdl = static_cast<SDL_Window*>(hostWindowNative(w));
  if (!sdl || !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN)) return 1;
  return SDL_SetWindowFullscreen(sdl, 0) == 0;
}

void hostWindowFrameMetrics(int* sizingFrame, int* caption) {
  if (sizingFrame) *sizingFrame = 0;
  if (caption) *caption = 0;
}

void hostShowCursor(int show) {
  if (hostVideoInit()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// Any negative value lets the probe ask the host; 0 or above is returned unchanged.
static int probeOverride = -1;

static bool joysticksUp;  // the probe's own start of the joystick subsystem

void hostDisplayProbeOverride(int reached) { probeOverride = reached; }

int hostDisplayProbe(void) {
  if (probeOverride >= 0) return probeOverride;
  if (joysticksUp) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);  // a probe again: its own count
  joysticksUp = false;
  if (!hostVideoInit()) return HOST_PROBE_NO_VIDEO;
  if (SDL_GetNumVideoDisplays() < 1) return HOST_PROBE_NO_DISPLAY;
  if (SDL_GetNumDisplayModes(0) < 1) return HOST_PROBE_NO_MODES;
  // Joysticks stay up for the input devices, which start them next: a
  // second start would scan the devices again.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return HOST_PROBE_NO_INPUT;
  joysticksUp = true;
  SDL_DisplayMode m;
  if (SDL_GetDesktopDisplayMode(0, &m) != 0) return HOST_PROBE_NO_DESKTOP;
  return HOST_PROBE_COMPLETE;
}
