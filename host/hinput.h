// Input devices shaped as DirectInput 5 uses them, on SDL2: the system
// keyboard as 256 key states under DirectInput key codes, the system mouse
// with relative axes, wheel and four buttons, and joysticks with six axes,
// two sliders, four point-of-view hats and 32 buttons. Devices are acquired
// and their immediate state is read on demand. Keyboard and mouse state is
// fed by an SDL event watch, so it follows the real devices and events that
// tests push alike. A key or button pressed and let go between two reads
// of a device reads as down once, as a device that buffers its presses
// would report it.
#pragma once
#include <cstdint>

#include "host/hwin.h"

enum { HOST_DI_MOUSE, HOST_DI_KEYBOARD, HOST_DI_JOYSTICK };
enum { HOST_DI_EXCLUSIVE = 1, HOST_DI_FOREGROUND = 2 };   // cooperation
// Acquire results. A foreground device of a window without input focus
// answers "other application has priority".
enum { HOST_DI_OK = 0, HOST_DI_OTHERAPP = 1, HOST_DI_FAILED = 2 };
enum : uint32_t { HOST_DI_POV_CENTRED = 0xFFFFFFFFu };
enum { HOST_DI_AXES = 8 };   // X, Y, Z, X rotation, Y rotation, Z rotation, slider 0, 1

struct hostMouseState {   // relative counts since the last read
  int32_t x, y, z;        // z: the wheel, 120 a notch, positive forward
  uint8_t buttons[4];     // high bit set while down
};

struct hostJoyState {     // the standard joystick format, 80 bytes
  int32_t x, y, z, rx, ry, rz;
  int32_t slider[2];
  uint32_t pov[4];        // hundredths of degrees clockwise from up, or centred
  uint8_t buttons[32];
};

struct hostJoystickInfo {
  int32_t instance;       // identifies the device while it stays attached
  char name[32];          // product name, cut to 31 characters
};

typedef struct hostInputDevice hostInputDevice;

int  hostInputCreate(void);    // 0 when the input system cannot start
void hostInputRelease(void);   // releases every device as well
// Installed joysticks, at most max of them written; returns how many.
int  hostInputEnumJoysticks(hostJoystickInfo* out, int max);

hostInputDevice* hostInputCreateDevice(int kind, int32_t joystickInstance);   // null on failure
void hostInputReleaseDevice(hostInputDevice* d);
int  hostInputSetCooperation(hostInputDevice* d, hostWnd window, unsigned flags);
// Range and dead zone (1/10000 of the deflection) of joystick axis 0..7.
int  hostInputSetAxisRange(hostInputDevice* d, int axis, int min, int max, int deadZone);
int  hostInputAcquire(hostInputDevice* d);
void hostInputUnacquire(hostInputDevice* d);
int  hostInputPoll(hostInputDevice* d);   // 1 when done
int  hostInputGetMouseState(hostInputDevice* d, hostMouseState* s);   // 1 when read
int  hostInputGetKeyboardState(hostInputDevice* d, uint8_t keys[256]);
int  hostInputGetJoystickState(hostInputDevice* d, hostJoyState* s);
// Name of the joystick object at a byte offset of hostJoyState; 0 when the
// device has no such object.
int  hostInputObjectName(hostInputDevice* d, int offset, char* name, int size);

// The English name of a PC keyboard key: scan code in bits 16..23 of
// lParam, extended key in bit 24. Returns the length, 0 for no name.
int  hostGetKeyNameText(hostLParam lParam, char* name, int size);
// The key behind a DirectInput key code (scan code and extended bit of its
// key messages); null for codes no PC key has.
const hostKeyInfo* hostKeyFromDik(int dik);
