/*
 * Drives the engine's input layer from synthetic SDL events under a test clock. SetUp replaces the
 * host clock with testTicks, starts the timers, lets the fixture act in beforeInput, opens a
 * hidden window, starts input, gives it focus and runs one frame. frame advances the clock and
 * updates input. The push functions queue SDL events addressed to the window's id, and Recording
 * encodes events as little-endian bytes.
 */
#include "inputrig.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "host/hclock.h"
#include "testgame.h"
#include "zent/ztmain.h"
#include "zent/zttime.h"
#include "zent/ztwndproc.h"

static uint64_t testTicks;   // microseconds
static uint64_t readTestClock(void) { return testTicks; }

void InputTest::SetUp() {
  testTicks = 1000000;
  hostClockOverride(readTestClock, 1000000);
  ztInitGlobals();
  ztInitTimer();
  beforeInput();
  if (HasFatalFailure()) return;
  // Without an X display SDL falls back to its dummy video driver; the 0 leaves a driver that is
  // already set in place.
  if (!getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 0);
  hostWndClass wc = {"drelclass", HOST_CS_DBLCLKS, ztWndProc};
  hostRegisterClass(&wc);
  ztSetWindow(hostCreateWindow("drelclass", "input", 64, 48, HOST_WINDOW_HIDDEN));
  if (!ztGetWindow()) GTEST_SKIP() << "no window: " << SDL_GetError();
  ztInputInit();
  pushFocus(true);
  drainMessages();
  frame();   // acquires the devices
}

void InputTest::frame(double seconds) {
  // Seconds are rounded to whole microseconds, so the default 0.02 advances the clock by 20000.
  testTicks += (uint64_t)(seconds * 1e6 + 0.5);
  ztUpdateInput();
}

void InputTest::TearDown() {
  hostClockOverride(nullptr, 0);
  ztInputShutdown();
  if (ztGetWindow()) {
    ztSetModeSwitching(1);
    hostDestroyWindow(ztGetWindow());
    ztSetModeSwitching(0);
  }
  ztSetWindow(nullptr);
  drainMessages();
}

static uint32_t windowId(void) {
  return SDL_GetWindowID((SDL_Window*)hostWindowNative(ztGetWindow()));
}

void pushKey(int sdlScancode, bool down) {
  SDL_Event e = {};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = windowId();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = (SDL_Scancode)sdlScancode;
  e.key.keysym.sym = SDL_GetKeyFromScancode((SDL_Scancode)sdlScancode);
  SDL_PushEvent(&e);
}

void pushMotion(int dx, int dy) {
  SDL_Event e = {};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = windowId();
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  SDL_PushEvent(&e);
}

void pushWheel(int y) {
  SDL_Event e = {};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = windowId();
  e.wheel.y = y;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&e);
}

void pushButton(int sdlButton, bool down) {
  SDL_Event e = {};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = windowId();
  e.button.button = (uint8_t)sdlButton;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

void pushFocus(bool gained) {
  SDL_Event e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowId();
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
}

EventList inputEvents(void) {
  EventList list;
  for (int i = 0; i < ztGetInputEventCount(); i++)
    list.push_back({ztGetInputEvents()[i].code, ztGetInputEvents()[i].value});
  return list;
}

void Recording::event(int32_t code, float value) {
  uint32_t v;
  // The float's bits are copied unchanged, then each 32-bit word is written low byte first: code 5
  // with value 1.0f gives 05 00 00 00 00 00 80 3F.
  memcpy(&v, &value, 4);
  for (uint32_t word : {(uint32_t)code, v})
    for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)(word >> (8 * i)));
}

// Code -1 marks the end of a frame, and its value carries the frame's time step.
void Recording::marker(float delta) { event(-1, delta); }

void Recording::frame(const EventList& events, float delta) {
  for (const auto& e : events) event(e.first, e.second);
  marker(delta);
}
