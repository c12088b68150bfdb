// Input commands and axes: the engine's table of commands, each bound to up
// to two input codes and stepped once a frame through press, auto-repeat and
// release, firing the game's command hook by its flags; axes combine two
// commands into a signed value. Only a command whose first code is bound is
// stepped. Indices outside the tables are ignored (getters answer -1 or 0).
#pragma once
#include <cstdint>

enum {
  KL_COMMAND_REPEAT = 1,    // fire on press and on every repeat
  KL_COMMAND_RELEASE = 2,   // fire on release
  KL_COMMAND_PRESS = 4,     // fire on press only
};
enum { KL_STATE_IDLE = 0, KL_STATE_HELD = 1, KL_STATE_RELEASED = 2, KL_STATE_PRESSED = 4 };

struct klCommand {
  int32_t key1;         // input code, -1 none
  int32_t key2;
  uint32_t flags;
  uint32_t state;
  float delay;          // press to first repeat, seconds
  float rate;           // between repeats
  float prevValue;      // the value the state machine last accepted
  float value;          // this frame's input value
  float time;           // global time of the last transition or repeat
  uint32_t fired;       // 1 when the command fired this frame
};

struct klAxis {
  klCommand* negative;
  klCommand* positive;
  uint32_t mode;        // 0 analog, else digital accumulate
  float step;
  float value;
  float prevValue;
  float deadZone;
  float scale;
  float exponent;
};

void  klInitControl(int commands, int axes);
void  klFreeControl(void);
void  klMakeCommand(int index, const char* name, int flags, float delay, float rate);
void  klBindCommandI(int index, int code);
void  klBindCommandI2(int index, int code);
int   klGetCommandBinding(int index);
int   klGetCommandBinding2(int index);
void  klUnbindAllCommands(void);
float klGetCommandValue(int index);   // 0 unless fired this frame
const char* klGetCommandKeyName(int index);    // static buffer, one per key
const char* klGetCommandKeyName2(int index);
void  klEnableControl(void);
void  klDisableControl(void);
void  klResyncCommands(void);
void  klUpdateControl(void);          // once a frame
void  klUpdateCommand(int index);
int   klGetKeyPress(void);            // key capture: a code once, else -1

void  klMakeAxis(int index, int positive, int negative, int mode, float step, float scale,
                 float exponent);
void  klConfigureAxis(int index, float scale, float exponent, float deadZone);
float klGetAxisValue(int index);      // stepped at most once a frame
void  klUpdateAxis(klAxis* axis);

klCommand* klGetCommand(int index);   // null outside the table
const klAxis* klGetAxis(int index);   // null outside the table
int   klIsControlEnabled(void);
