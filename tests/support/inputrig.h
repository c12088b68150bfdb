// A game window with input focus and synthetic SDL input, for the tests of
// the input devices, events and commands.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "zent/ztinput.h"

// Window, input devices with focus and a test clock; frame() runs one
// input update that far ahead. beforeInput() runs before the devices exist.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual void beforeInput() {}
  void frame(double seconds = 0.02);
};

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
