// Input events: a flat list of input codes with values, filled once a frame
// from the devices, or, in text-entry mode, from the window's character
// messages. The record/playback mode tells whether recorded input drives
// the frames.
#pragma once
#include <cstdint>

typedef int32_t ztInputCode;

struct ztInputEvent {
  ztInputCode code;
  float value;
};

enum { ZT_MAX_INPUT_EVENTS = 514 };
enum { ZT_INPUT_OFF = 0, ZT_INPUT_RECORDING = 1, ZT_INPUT_PLAYING = -1 };

extern ztInputEvent ztInputEvents[ZT_MAX_INPUT_EVENTS];
extern int ztInputEventCount;
extern int ztInputTextMode;
extern int ztInputMode;   // ZT_INPUT_OFF, _RECORDING or _PLAYING

void  ztBeginTextInput(void);
void  ztEndTextInput(void);
void  ztAddTextEvent(int code);
int   ztHasInputEvents(void);
float ztGetInputValue(ztInputCode code);
ztInputCode ztTakeInputCode(void);
int   ztIsPlayingBack(void);
