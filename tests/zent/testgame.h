// A game that records what the platform calls, for the platform's tests.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct TestGame {
  std::vector<std::string> calls;
  std::function<void()> onInit, onFrame;
  int frames = 0;
  int onF4 = 0;
  std::vector<std::string> printed;   // lines for the console
};

extern TestGame testGame;
void resetTestGame(void);
void drainMessages(void);   // empties the host queue, the quit message included
