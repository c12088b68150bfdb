// Inside the input module: what its files share.
#pragma once
#include "host/hinput.h"
#include "zent/ztinput.h"

void ztInputAddEvent(ztInputCode code, float value);   // dropped when the list is full
int  ztInputFirstKeyDown(void);                        // lowest key code down, -1 none
hostInputDevice* ztInputJoystick(void);                // the selected device, or null
void ztInputInitKeyNames(void);
const char* ztInputKeyName(int n);                    // entry 0..511 of the key-name table

void ztInputSetMode(int mode);   // ZT_INPUT_OFF, _RECORDING or _PLAYING

void ztInputRecordFrame(void);
void ztInputPlayFrame(void);
void ztInputStopRecording(void);   // writes a recording's file, drops playback, mode off
