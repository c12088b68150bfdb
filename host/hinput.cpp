#include "host/hinput.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <vector>

struct hostInputDevice {
  int kind;
  SDL_Joystick* joy;
  unsigned coop;
  bool acquired;
  bool grabbed;   // the pointer is held in relative mode for this device
  // Keys and buttons pressed since this device was last read: a tap that
  // goes down and up between two reads still reads as down once.
  uint8_t tapped[256];
  struct {
    int min, max, deadZone;
  } range[HOST_DI_AXES];
};

namespace {

// What the event watch keeps between reads.
struct InputState {
  bool up;
  bool joysticksUp;
  uint8_t keys[256];
  int32_t dx, dy, dz;
  uint8_t buttons[4];
  uint32_t focusWindow;   // SDL id of the cooperation window
  bool focused;
  bool releaseGrab;       // the pointer is to be let go
};

InputState state;
std::vector<hostInputDevice*> devices;

// DirectInput's button order is left, right, middle, then the fourth.
int mouseButtonIndex(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
  }
}

// Letting the pointer go is left for the next call from the program when it
// happens inside the event watch, where SDL is in the middle of an event.
void unacquire(hostInputDevice* d, bool fromWatch = false) {
  if (d->grabbed) {
    if (fromWatch) state.releaseGrab = true;
    else SDL_SetRelativeMouseMode(SDL_FALSE);
  }
  d->grabbed = false;
  d->acquired = false;
  memset(d->tapped, 0, sizeof d->tapped);
}

void settleGrab(void) {
  if (state.releaseGrab) SDL_SetRelativeMouseMode(SDL_FALSE);
  state.releaseGrab = false;
}

void markTapped(int kind, int index) {
  for (hostInputDevice* d : devices)
    if (d->kind == kind && d->acquired) d->tapped[index] = 0x80;
}

// A foreground device loses its acquisition with the focus; what was held
// is forgotten, as nothing tells when it is let go.
void loseFocus(void) {
  state.focused = false;
  memset(state.keys, 0, sizeof state.keys);
  memset(state.buttons, 0, sizeof state.buttons);
  for (hostInputDevice* d : devices)
    if (d->coop & HOST_DI_FOREGROUND) unacquire(d, true);
}

// Presses reach only the window with the focus; while it is elsewhere they
// are not this program's.
int SDLCALL watchEvent(void*, SDL_Event* e) {
  bool down = e->type == SDL_KEYDOWN || e->type == SDL_MOUSEBUTTONDOWN;
  if (down && !state.focused) return 0;
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const hostKeyInfo* k = hostKeyFromSdlScancode(e->key.keysym.scancode);
      if (k && k->dik) {
        state.keys[k->dik] = e->type == SDL_KEYDOWN ? 0x80 : 0;
        if (e->type == SDL_KEYDOWN) markTapped(HOST_DI_KEYBOARD, k->dik);
      }
      break;
    }
    case SDL_MOUSEMOTION:
      state.dx += e->motion.xrel;
      state.dy += e->motion.yrel;
      break;
    case SDL_MOUSEWHEEL: {
      int y = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
      state.dz += y * 120;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int i = mouseButtonIndex(e->button.button);
      if (i >= 0) {
        state.buttons[i] = e->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
        if (e->type == SDL_MOUSEBUTTONDOWN) markTapped(HOST_DI_MOUSE, i);
      }
      break;
    }
    case SDL_WINDOWEVENT:
      if (e->window.windowID != state.focusWindow) break;
      if (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) state.focused = true;
      else if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) loseFocus();
      break;
  }
  return 0;
}

int findJoystick(int32_t instance) {
  for (int i = 0; i < SDL_NumJoysticks(); i++)
    if (SDL_JoystickGetDeviceInstanceID(i) == instance) return i;
  return -1;
}

// SDL's -32768..32767 to the device range, with the dead zone cut out of
// the middle and the rest stretched over the whole range.
int32_t scaleAxis(const hostInputDevice* d, int axis, int16_t raw) {
  double v = raw >= 0 ? raw / 32767.0 : raw / 32768.0;
  double dead = d->range[axis].deadZone / 10000.0;
  double a = std::fabs(v);
  a = a <= dead ? 0.0 : (a - dead) / (1.0 - dead);
  if (a > 1.0) a = 1.0;
  double centre = (d->range[axis].min + d->range[axis].max) / 2.0;
  double half = (d->range[axis].max - d->range[axis].min) / 2.0;
  return (int32_t)std::lround(centre + (v < 0 ? -a : a) * half);
}

uint32_t povFromHat(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return HOST_DI_POV_CENTRED;
  }
}

const char* const axisNames[HOST_DI_AXES] = {
    "X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation", "Slider", "Dial",
};

}  // namespace

int hostInputCreate(void) {
  if (state.up) return 1;
  // The program handles SIGTERM and SIGINT itself (hostOnTerminate).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Whether the game is in the foreground is the devices' cooperation to
  // decide; SDL is not to drop joystick input on its own.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return 0;
  state = InputState();
  state.up = true;
  state.joysticksUp = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  SDL_AddEventWatch(watchEvent, nullptr);
  return 1;
}

void hostInputRelease(void) {
  if (!state.up) return;
  while (!devices.empty()) hostInputReleaseDevice(devices.back());
  settleGrab();
  SDL_DelEventWatch(watchEvent, nullptr);
  if (state.joysticksUp) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  state = InputState();
}

int hostInputEnumJoysticks(hostJoystickInfo* out, int max) {
  if (!state.joysticksUp) return 0;
  int n = SDL_NumJoysticks();
  if (n < 0) return 0;
  for (int i = 0; i < n && i < max; i++) {
    out[i].instance = SDL_JoystickGetDeviceInstanceID(i);
    const char* name = SDL_JoystickNameForIndex(i);
    SDL_strlcpy(out[i].name, name ? name : "", sizeof out[i].name);
  }
  return n;
}

hostInputDevice* hostInputCreateDevice(int kind, int32_t joystickInstance) {
  if (!state.up) return nullptr;
  SDL_Joystick* joy = nullptr;
  if (kind == HOST_DI_JOYSTICK) {
    int index = state.joysticksUp ? findJoystick(joystickInstance) : -1;
    if (index < 0 || !(joy = SDL_JoystickOpen(index))) return nullptr;
  } else if (kind == HOST_DI_MOUSE || kind == HOST_DI_KEYBOARD) {
    if (!hostVideoInit()) return nullptr;
  } else {
    return nullptr;
  }
  hostInputDevice* d = new hostInputDevice();
  d->kind = kind;
  d->joy = joy;
  for (auto& r : d->range) r = {-32768, 32767, 0};
  devices.push_back(d);
  return d;
}

void hostInputReleaseDevice(hostInputDevice* d) {
  if (!d) return;
  unacquire(d);
  if (d->joy) SDL_JoystickClose(d->joy);
  for (size_t i = 0; i < devices.size(); i++)
    if (devices[i] == d) devices.erase(devices.begin() + (long)i);
  delete d;
}

int hostInputSetCooperation(hostInputDevice* d, hostWnd window, unsigned flags) {
  SDL_Window* sdl = (SDL_Window*)hostWindowNative(window);
  if (!d || !sdl) return 0;
  d->coop = flags;
  uint32_t id = SDL_GetWindowID(sdl);
  if (id != state.focusWindow) {
    state.focusWindow = id;
    state.focused = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
  }
  return 1;
}

int hostInputSetAxisRange(hostInputDevice* d, int axis, int min, int max, int deadZone) {
  if (!d || d->kind != HOST_DI_JOYSTICK || axis < 0 || axis >= HOST_DI_AXES || min >= max)
    return 0;
  if (deadZone < 0) deadZone = 0;
  if (deadZone > 10000) deadZone = 10000;
  d->range[axis] = {min, max, deadZone};
  return 1;
}

int hostInputAcquire(hostInputDevice* d) {
  settleGrab();
  if (!d) return HOST_DI_FAILED;
  if ((d->coop & HOST_DI_FOREGROUND) && !state.focused) return HOST_DI_OTHERAPP;
  if (d->joy && !SDL_JoystickGetAttached(d->joy)) return HOST_DI_FAILED;
  if (d->acquired) return HOST_DI_OK;
  d->acquired = true;
  if (d->kind == HOST_DI_MOUSE) {
    // Movement counts from the moment of acquisition.
    state.dx = state.dy = state.dz = 0;
    if (d->coop & HOST_DI_EXCLUSIVE) d->grabbed = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
  }
  return HOST_DI_OK;
}

void hostInputUnacquire(hostInputDevice* d) {
  if (d) unacquire(d);
}

int hostInputPoll(hostInputDevice* d) {
  if (!d || !d->acquired) return 0;
  if (d->joy) SDL_JoystickUpdate();
  return 1;
}

int hostInputGetMouseState(hostInputDevice* d, hostMouseState* s) {
  if (!d || d->kind != HOST_DI_MOUSE || !d->acquired || !s) return 0;
  s->x = state.dx;
  s->y = state.dy;
  s->z = state.dz;
  for (int i = 0; i < 4; i++) s->buttons[i] = state.buttons[i] | d->tapped[i];
  memset(d->tapped, 0, 4);
  state.dx = state.dy = state.dz = 0;
  return 1;
}

int hostInputGetKeyboardState(hostInputDevice* d, uint8_t keys[256]) {
  if (!d || d->kind != HOST_DI_KEYBOARD || !d->acquired || !keys) return 0;
  for (int i = 0; i < 256; i++) keys[i] = state.keys[i] | d->tapped[i];
  memset(d->tapped, 0, sizeof d->tapped);
  return 1;
}

int hostInputGetJoystickState(hostInputDevice* d, hostJoyState* s) {
  if (!d || !d->joy || !d->acquired || !s || !SDL_JoystickGetAttached(d->joy)) return 0;
  int32_t axes[HOST_DI_AXES] = {};
  int na = SDL_JoystickNumAxes(d->joy);
  for (int i = 0; i < HOST_DI_AXES && i < na; i++)
    axes[i] = scaleAxis(d, i, SDL_JoystickGetAxis(d->joy, i));
  int32_t* fields[HOST_DI_AXES] = {&s->x, &s->y, &s->z, &s->rx, &s->ry, &s->rz,
                                   &s->slider[0], &s->slider[1]};
  for (int i = 0; i < HOST_DI_AXES; i++) *fields[i] = axes[i];
  int nh = SDL_JoystickNumHats(d->joy);
  for (int i = 0; i < 4; i++)
    s->pov[i] = i < nh ? povFromHat(SDL_JoystickGetHat(d->joy, i)) : HOST_DI_POV_CENTRED;
  int nb = SDL_JoystickNumButtons(d->joy);
  for (int i = 0; i < 32; i++)
    s->buttons[i] = i < nb && SDL_JoystickGetButton(d->joy, i) ? 0x80 : 0;
  return 1;
}

int hostInputObjectName(hostInputDevice* d, int offset, char* name, int size) {
  if (!d || !d->joy || !name || size <= 0 || offset < 0) return 0;
  char text[32];
  if (offset < 32 && offset % 4 == 0) {
    int axis = offset / 4;
    if (axis >= SDL_JoystickNumAxes(d->joy)) return 0;
    SDL_strlcpy(text, axisNames[axis], sizeof text);
  } else if (offset < 48 && offset % 4 == 0) {
    int pov = (offset - 32) / 4;
    if (pov >= SDL_JoystickNumHats(d->joy)) return 0;
    SDL_snprintf(text, sizeof text, pov ? "Hat Switch %d" : "Hat Switch", pov + 1);
  } else if (offset >= 48 && offset < 80) {
    int button = offset - 48;
    if (button >= SDL_JoystickNumButtons(d->joy)) return 0;
    SDL_snprintf(text, sizeof text, "Button %d", button + 1);
  } else {
    return 0;
  }
  SDL_strlcpy(name, text, (size_t)size);
  return 1;
}
