/*
 * Keeps the frame's input events in one module-wide record, zi. ztUpdateInput empties the list and
 * refills it from the mouse, keyboard and selected joystick, or from the playback, and hands each
 * frame to the recorder while recording. Text entry stops the device reads and lets the window's
 * character messages build up instead. ztInputInit makes the devices once the window exists, and
 * they are released on re-initialisation and at shutdown. ztGetPressedCode reads the devices
 * directly for key binding, apart from the list.
 */
#include "zent/ztinput.h"

#include <cmath>

#include "zent/ztinpriv.h"
#include "zent/ztmain.h"
#include "zent/zttime.h"

enum { MAX_JOYSTICKS = 4 };

static struct {
  ztInputEvent events[ZT_MAX_INPUT_EVENTS];
  int eventCount;
  int textMode;   // text entry: the list is not emptied each frame
  int mode;       // ZT_INPUT_OFF, _RECORDING or _PLAYING
  void* gameData;   // what the game handed over at start-up
  int gameDataSize;
  // Null when missing or refused; acquire skips every read of a null device.
  hostInputDevice* mouse;
  hostInputDevice* keyboard;
  hostInputDevice* joystick;
  // Filled by enumeration in ztInputInit, with at most MAX_JOYSTICKS entries counted.
  hostJoystickInfo joysticks[MAX_JOYSTICKS];
  int joystickCount;
  int joystickSelected = -1;   // kept across re-initialisation
  // The pointer position, kept within 0..1 by clamp01.
  float mouseX, mouseY;
  // Pressed-control detection compares joystick axes with a base state.
  hostJoyState joyBase;
  // Set after ztGetPressedCode reports a joystick control; the next joystick pass then only
  // reloads joyBase.
  int joyBaseStale;
} zi;

// Events past ZT_MAX_INPUT_EVENTS are lost silently, so the count never exceeds the array.
void ztInputAddEvent(ztInputCode code, float value) {
  if (zi.eventCount < ZT_MAX_INPUT_EVENTS) zi.events[zi.eventCount++] = {code, value};
}

void ztBeginTextInput(void) {
  zi.textMode = 1;
  // Emptying here keeps this frame's device events out of the typed text.
  zi.eventCount = 0;
}

void ztEndTextInput(void) {
  zi.textMode = 0;
  zi.eventCount = 0;
}

void ztAddTextEvent(int code) {
  // Only in text entry: character values, or 256 plus the key for extended keys sent by ztWndProc.
  if (zi.textMode && code > 0) ztInputAddEvent(code, 1.0f);
}

int ztHasInputEvents(void) { return zi.eventCount > 0; }

float ztGetInputValue(ztInputCode code) {
  // Sums every event with the code: a mouse move of 30 counts to the right gives 0.3 at 1004.
  float sum = 0.0f;
  for (int i = 0; i < zi.eventCount; i++)
    if (zi.events[i].code == code) sum += zi.events[i].value;
  return sum;
}

ztInputCode ztTakeInputCode(void) {
  // The first event's code, or 0 for an empty list; the whole list is consumed either way.
  ztInputCode code = zi.eventCount > 0 ? zi.events[0].code : 0;
  zi.eventCount = 0;
  return code;
}

int ztIsPlayingBack(void) { return zi.mode == ZT_INPUT_PLAYING; }

int ztGetInputEventCount(void) { return zi.eventCount; }
const ztInputEvent* ztGetInputEvents(void) { return zi.events; }
int ztInTextInput(void) { return zi.textMode; }
int ztGetInputMode(void) { return zi.mode; }
void ztInputSetMode(int mode) { zi.mode = mode; }

void ztRegisterGameData(void* data, int size) {
  zi.gameData = data;
  zi.gameDataSize = size;
}

void* ztGetGameData(int* size) {
  if (size) *size = zi.gameDataSize;
  return zi.gameData;
}

// A device lost to another application is skipped this frame; any other
// acquisition failure is ignored and the read is attempted.
static int acquire(hostInputDevice* d) {
  if (!d || hostInputAcquire(d) == HOST_DI_OTHERAPP) return 0;
  hostInputPoll(d);
  return 1;
}

static int readMouse(hostMouseState* s) { return acquire(zi.mouse) && hostInputGetMouseState(zi.mouse, s); }
static int readKeyboard(uint8_t keys[256]) {
  return acquire(zi.keyboard) && hostInputGetKeyboardState(zi.keyboard, keys);
}
static int readJoystick(hostJoyState* s) {
  return acquire(zi.joystick) && hostInputGetJoystickState(zi.joystick, s);
}

static float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// A positive v goes to positive and a negative v to positive + 1, the odd code, with the magnitude
// scaled; zero adds nothing. Example: y = -30 with scale 0.01 adds 1007 with value 0.3.
static void addSigned(int32_t v, ztInputCode positive, float scale) {
  if (v > 0) ztInputAddEvent(positive, (float)v * scale);
  else if (v < 0) ztInputAddEvent(positive + 1, (float)-v * scale);
}

static void mouseEvents(void) {
  hostMouseState s;
  if (!readMouse(&s)) return;
  // The pointer moves 0.001 of the screen per count, so 50 counts to the right move it by 0.05
  // before clamping.
  zi.mouseX = clamp01(zi.mouseX + (float)s.x * 0.001f);
  zi.mouseY = clamp01(zi.mouseY + (float)s.y * 0.001f);
  addSigned(s.x, ZT_CODE_MOUSE_RIGHT, 0.01f);
  addSigned(s.y, ZT_CODE_MOUSE_DOWN, 0.01f);
  if (s.z > 0) ztInputAddEvent(ZT_CODE_WHEEL_FORWARD, 1.0f);
  else if (s.z < 0) ztInputAddEvent(ZT_CODE_WHEEL_BACKWARD, 1.0f);
  // The high bit of each button byte means down.
  for (int i = 0; i < 4; i++)
    if (s.buttons[i] & 0x80) ztInputAddEvent(ZT_CODE_MOUSE_BUTTON + i, 1.0f);
}

static void keyboardEvents(void) {
  uint8_t keys[256];
  if (!readKeyboard(keys)) return;
  for (int k = 0; k < 256; k++)
    if (keys[k] & 0x80) ztInputAddEvent(k, 1.0f);
}

// The positive code of each axis in joystickAxes order; the negative code is one above it.
static const ztInputCode axisCodes[6] = {2100, 2102, 2104, 2200, 2202, 2204};

// One order is shared by the events and by press detection, so each index matches axisCodes.
static void joystickAxes(const hostJoyState& s, int32_t out[6]) {
  const int32_t axes[6] = {s.x, s.y, s.z, s.rx, s.ry, s.rz};
  for (int i = 0; i < 6; i++) out[i] = axes[i];
}

static void joystickEvents(void) {
  hostJoyState s;
  if (!readJoystick(&s)) return;
  int32_t axes[6];
  joystickAxes(s, axes);
  // With the -1000..1000 range set in ztSelectJoystick, a full deflection adds 1.0.
  for (int i = 0; i < 6; i++) addSigned(axes[i], axisCodes[i], 0.001f);
  uint32_t pov = s.pov[0];   // the centred value lies above every range
  // The hat is read in hundredths of a degree. Up and right meet at 4500, right and down at 13500,
  // and down and left at 22500, so such a diagonal adds two events; 9000 adds only right.
  if (pov < 4501 || (pov >= 31500 && pov <= 36000)) ztInputAddEvent(ZT_CODE_HAT_UP, 1.0f);
  else if (pov >= 13500 && pov <= 22500) ztInputAddEvent(ZT_CODE_HAT_DOWN, 1.0f);
  if (pov >= 4500 && pov <= 13500) ztInputAddEvent(ZT_CODE_HAT_RIGHT, 1.0f);
  else if (pov >= 22500 && pov <= 31500) ztInputAddEvent(ZT_CODE_HAT_LEFT, 1.0f);
  for (int i = 0; i < 2; i++) {
    // A slider adds 1.0 on its side of zero, whatever its travel.
    if (s.slider[i] >= 1) ztInputAddEvent(ZT_CODE_SLIDER + 2 * i, 1.0f);
    else if (s.slider[i] < 0) ztInputAddEvent(ZT_CODE_SLIDER + 2 * i + 1, 1.0f);
  }
  for (int i = 0; i < 32; i++)
    if (s.buttons[i] & 0x80) ztInputAddEvent(ZT_CODE_JOY_BUTTON + i, 1.0f);
}

void ztUpdateInput(void) {
  // In text entry the list keeps collecting character events across frames.
  if (!zi.textMode) zi.eventCount = 0;
  // Playback replaces both the device reads and ztUpdateTime; the recorded delta steps time
  // instead.
  if (zi.mode == ZT_INPUT_PLAYING) {
    ztInputPlayFrame();
    return;
  }
  ztUpdateTime();
  if (!zi.textMode) {
    mouseEvents();
    keyboardEvents();
    joystickEvents();
  }
  // Recorded after the reads, so the frame stored is exactly what the game sees.
  if (zi.mode == ZT_INPUT_RECORDING) ztInputRecordFrame();
}

int ztInputFirstKeyDown(void) {
  uint8_t keys[256];
  if (!readKeyboard(keys)) return -1;
  for (int k = 0; k < 256; k++)
    if (keys[k] & 0x80) return k;
  return -1;
}

// The joystick's first control away from the base state; the hat counts
// as it stands.
static ztInputCode joystickPressed(const hostJoyState& s) {
  // Buttons win over axes, axes over the hat, and the hat over the sliders.
  for (int i = 0; i < 32; i++)
    if (s.buttons[i] & 0x80) return ZT_CODE_JOY_BUTTON + i;
  int32_t now[6], base[6];
  joystickAxes(s, now);
  joystickAxes(zi.joyBase, base);
  for (int i = 0; i < 6; i++) {
    // A move of more than 250, out of the -1000..1000 travel set in ztSelectJoystick, counts as a
    // press.
    if (now[i] - base[i] > 250) return axisCodes[i];
    if (base[i] - now[i] > 250) return axisCodes[i] + 1;
  }
  uint32_t pov = s.pov[0];
  // Unlike joystickEvents, each hat position gives a single code: 4500 is up, 13500 is down, 22501
  // to 31499 is left, and the centred value falls through to the sliders.
  if (pov < 4501 || (pov >= 31500 && pov <= 36000)) return ZT_CODE_HAT_UP;
  if (pov < 13500) return ZT_CODE_HAT_RIGHT;
  if (pov < 22501) return ZT_CODE_HAT_DOWN;
  if (pov <= 31500) return ZT_CODE_HAT_LEFT;
  for (int i = 0; i < 2; i++) {
    if (s.slider[i] - zi.joyBase.slider[i] >= 251) return ZT_CODE_SLIDER + 2 * i;
    if (zi.joyBase.slider[i] - s.slider[i] > 250) return ZT_CODE_SLIDER + 2 * i + 1;
  }
  return -1;
}

// Stores the code and returns 1, so each find ends in one return.
static int pressed(ztInputCode* out, ztInputCode code) {
  *out = code;
  return 1;
}

// Checks mouse buttons, then the wheel, then the lowest key down, then the joystick, and returns 1
// with the first hit. Mouse movement and text are never reported.
int ztGetPressedCode(ztInputCode* code) {
  if (!code) return 0;
  hostMouseState m;
  if (readMouse(&m)) {
    for (int i = 0; i < 4; i++)
      if (m.buttons[i] & 0x80) return pressed(code, ZT_CODE_MOUSE_BUTTON + i);
    if (m.z > 0) return pressed(code, ZT_CODE_WHEEL_FORWARD);
    if (m.z < 0) return pressed(code, ZT_CODE_WHEEL_BACKWARD);
  }
  int key = ztInputFirstKeyDown();
  if (key >= 0) return pressed(code, key);
  hostJoyState s;
  if (!readJoystick(&s)) return 0;
  // After a find, the next pass only takes the current state as the base,
  // so a stick left deflected is not reported again.
  if (zi.joyBaseStale) {
    zi.joyBase = s;
    zi.joyBaseStale = 0;
    return 0;
  }
  ztInputCode found = joystickPressed(s);
  if (found < 0) return 0;
  zi.joyBaseStale = 1;
  return pressed(code, found);
}

int ztGetNumJoysticks(void) { return zi.joystickCount; }

const char* ztGetJoystickName(int i) {
  return i >= 0 && i < zi.joystickCount ? zi.joysticks[i].name : "";
}

int ztGetCurrentJoystick(void) { return zi.joystickSelected; }
hostInputDevice* ztInputJoystick(void) { return zi.joystick; }

// Unacquires before releasing; the pointer is nulled, so a second call does nothing.
static void releaseDevice(hostInputDevice** d) {
  if (!*d) return;
  hostInputUnacquire(*d);
  hostInputReleaseDevice(*d);
  *d = nullptr;
}

void ztSelectJoystick(int i) {
  // The old device goes first, so a failed selection leaves no joystick.
  releaseDevice(&zi.joystick);
  if (i < 0 || i >= zi.joystickCount) {
    zi.joystickSelected = -1;
    return;
  }
  // The index stays selected even when the device cannot be made, so ztInputInit tries it again.
  zi.joystickSelected = i;
  zi.joystick = hostInputCreateDevice(HOST_DI_JOYSTICK, zi.joysticks[i].instance);
  if (!zi.joystick) return;
  if (!hostInputSetCooperation(zi.joystick, ztGetWindow(), HOST_DI_EXCLUSIVE | HOST_DI_FOREGROUND)) {
    releaseDevice(&zi.joystick);
    return;
  }
  // A device without some of the axes refuses their range; that is fine.
  for (int axis = 0; axis < HOST_DI_AXES; axis++)
    hostInputSetAxisRange(zi.joystick, axis, -1000, 1000, 1500);
}

// Device 0 of the kind; if the cooperation level is refused, the device is released and null is
// returned.
static hostInputDevice* createDevice(int kind, unsigned coop) {
  hostInputDevice* d = hostInputCreateDevice(kind, 0);
  if (d && !hostInputSetCooperation(d, ztGetWindow(), coop)) releaseDevice(&d);
  return d;
}

static void releaseDevices(void) {
  releaseDevice(&zi.joystick);
  releaseDevice(&zi.keyboard);
  releaseDevice(&zi.mouse);
  zi.joystickCount = 0;
}

int ztInputInit(void) {
  releaseDevices();
  zi.eventCount = 0;
  zi.textMode = 0;
  ztRegisterGameData(nullptr, 0);
  // Ends any recording, writing its file, and any playback.
  ztInputStopRecording();
  if (!hostInputCreate()) return 0;
  if (!(zi.mouse = createDevice(HOST_DI_MOUSE, HOST_DI_EXCLUSIVE | HOST_DI_FOREGROUND))) return 0;
  // The keyboard is asked only for foreground use, while the mouse is exclusive.
  if (!(zi.keyboard = createDevice(HOST_DI_KEYBOARD, HOST_DI_FOREGROUND))) return 0;
  ztInputInitKeyNames();
  zi.joystickCount = hostInputEnumJoysticks(zi.joysticks, MAX_JOYSTICKS);
  if (zi.joystickCount > MAX_JOYSTICKS) zi.joystickCount = MAX_JOYSTICKS;
  // Reselects the kept index; an index beyond the new count becomes -1.
  if (zi.joystickSelected >= 0) ztSelectJoystick(zi.joystickSelected);
  return 1;
}

void ztInputShutdown(void) {
  // A running recording is written before the devices and the input system go.
  ztInputStopRecording();
  releaseDevices();
  hostInputRelease();
}

float ztGetMouseX(void) { return zi.mouseX; }
float ztGetMouseY(void) { return zi.mouseY; }

void ztSetMouseXY(float x, float y) {
  // Each coordinate is handled separately: NaN or infinity leaves that one unchanged, and any
  // other value is clamped to 0..1.
  if (std::isfinite(x)) zi.mouseX = clamp01(x);
  if (std::isfinite(y)) zi.mouseY = clamp01(y);
}
