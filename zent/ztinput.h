// Input events: a flat list of input codes with values, filled once a frame
// from the mouse, the keyboard and the selected joystick, or, in text-entry
// mode, from the window's character messages. The list can be recorded to a
// file frame by frame and played back from memory (demos, benchmark).
#pragma once
#include <cstdint>

typedef int32_t ztInputCode;

struct ztInputEvent {
  ztInputCode code;
  float value;
};

enum { ZT_MAX_INPUT_EVENTS = 514 };
enum { ZT_INPUT_OFF = 0, ZT_INPUT_RECORDING = 1, ZT_INPUT_PLAYING = -1 };

// The codes: keyboard 0..255 (DirectInput key codes), text entry 1..511,
// mouse buttons 1000..1003, movement right/left/down/up 1004..1007, wheel
// forward/backward 1008/1009, joystick buttons 2000..2031, axes X, Y, Z
// 2100..2105 and rotations 2200..2205 (even positive, odd negative), hat
// up/down/right/left 2300..2303, sliders 2400..2403.
enum : ztInputCode {
  ZT_CODE_ESCAPE = 1,
  ZT_CODE_TEXT_EXTENDED = 256,
  ZT_CODE_MOUSE_BUTTON = 1000,
  ZT_CODE_MOUSE_RIGHT = 1004, ZT_CODE_MOUSE_LEFT = 1005,
  ZT_CODE_MOUSE_DOWN = 1006, ZT_CODE_MOUSE_UP = 1007,
  ZT_CODE_WHEEL_FORWARD = 1008, ZT_CODE_WHEEL_BACKWARD = 1009,
  ZT_CODE_JOY_BUTTON = 2000,
  ZT_CODE_JOY_AXIS = 2100,
  ZT_CODE_JOY_ROTATION = 2200,
  ZT_CODE_HAT_UP = 2300, ZT_CODE_HAT_DOWN = 2301, ZT_CODE_HAT_RIGHT = 2302, ZT_CODE_HAT_LEFT = 2303,
  ZT_CODE_SLIDER = 2400,
  ZT_CODE_MARKER = -1,   // end of a frame in recorded input
};

// This frame's events in the order they came, at most ZT_MAX_INPUT_EVENTS.
int  ztGetInputEventCount(void);
const ztInputEvent* ztGetInputEvents(void);
int  ztInTextInput(void);    // between ztBeginTextInput and ztEndTextInput
int  ztGetInputMode(void);   // ZT_INPUT_OFF, _RECORDING or _PLAYING

// Devices: created once the window exists (each video mode), released at
// mode switches and shutdown. 0 when a step fails; later devices are then
// missing and simply not read.
int   ztInputInit(void);
void  ztInputShutdown(void);
// Once a frame: empties the list (unless in text entry), steps the frame
// time and reads the devices, or plays the next recorded frame.
void  ztUpdateInput(void);

void  ztBeginTextInput(void);
void  ztEndTextInput(void);
void  ztAddTextEvent(int code);
int   ztHasInputEvents(void);
float ztGetInputValue(ztInputCode code);
ztInputCode ztTakeInputCode(void);

// Key binding: the first control found pressed (mouse, keyboard, joystick).
int   ztGetPressedCode(ztInputCode* code);
// The display name of a code, at most size - 1 characters and a zero;
// 1 when the code has a name.
int   ztGetInputName(char* dest, ztInputCode code, int size);

int   ztGetNumJoysticks(void);
const char* ztGetJoystickName(int i);   // "" for an index not found
int   ztGetCurrentJoystick(void);       // -1 none
void  ztSelectJoystick(int i);

float ztGetMouseX(void);   // the pointer, fractions 0..1 of the screen
float ztGetMouseY(void);
void  ztSetMouseXY(float x, float y);

// Recording writes to a file name relative to the game directory, once the
// recording ends (Escape, input shut down, a new recording or playback); 0
// when the name is refused (empty, too long, absolute, with "..", or not
// ending in ".klm").
int   ztRecordInput(const char* path);
// Plays back recorded input: size bytes at data, checked and copied before
// use; 0 when the data is refused. The caller vouches for size.
int   ztPlayBack(const void* data, int size);
int   ztIsPlayingBack(void);
void  ztStopPlayBack(void);   // a playback ends at once; a recording goes on

// The game's progress record, handed over when it is made; input
// initialisation forgets it.
void  ztRegisterGameData(void* data, int size);
void* ztGetGameData(int* size);
