// The game's own entry points as tests drive them: the platform's start,
// the game's start-up with its window class, and the teardown of both.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

void gameRunStartPlatform(void);
// The platform, the window class and drelGameInit.
void gameRunInit(void);
// After a run: the game's shutdown when it was started, its scenes, window
// and scripts, then the platform, the window class and the driven clock.
void gameRunEnd(bool started);
bool gameRunQuitPosted(void);   // takes the waiting messages; true when one was the quit

// Recorded input: each frame's events, then the frame's marker.
struct Recording {
  std::vector<uint8_t> bytes;
  void word(uint32_t w) {
    for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)(w >> (8 * i)));
  }
  void event(int32_t code, float value) {
    uint32_t v;
    memcpy(&v, &value, 4);
    word((uint32_t)code);
    word(v);
  }
  void frame(float delta, int32_t code = -2) {
    if (code != -2) event(code, 1.0f);
    event(-1, delta);
  }
};
