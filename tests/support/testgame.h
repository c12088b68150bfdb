// A game that records what the platform calls, for the platform's tests.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct ztTexOptions;

struct TestGame {
  std::vector<std::string> calls;
  std::function<void()> onInit, onFrame;
  // The scripts' answer to a texture upload; none: the file's own options.
  std::function<void(const char* resourceName, ztTexOptions* options)> onTexInfo;
  int frames = 0;
  int onF4 = 0;
  std::vector<std::string> printed;   // lines for the console
};

extern TestGame testGame;
void resetTestGame(void);
void drainMessages(void);   // empties the host queue, the quit message included
