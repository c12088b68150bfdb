// A game window with input focus and synthetic SDL input, for the tests of
// the input devices, events and commands.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "zent/ztinput.h"

bool inputRigStart(void);   // window, input and focus; false without a display
void inputRigStop(void);

void pushKey(int sdlScancode, bool down);
void pushMotion(int dx, int dy);
void pushWheel(int y);
void pushButton(int sdlButton, bool down);
void pushFocus(bool gained);

typedef std::vector<std::pair<ztInputCode, float>> EventList;
EventList inputEvents(void);   // the event list as it stands

// Recorded input built in memory: each frame its events, then the marker.
struct Recording {
  std::vector<uint8_t> bytes;
  void event(int32_t code, float value);
  void marker(float delta);
  void frame(const EventList& events, float delta);
};
