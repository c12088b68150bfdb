// A game that records the engine's calls into it, for the engine's tests:
// each hook appends "hook:name[:argument]" and then runs the test's
// reaction, which may create, delete or re-attach objects from inside it.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kelm/klgob.h"
#include "kelm/klscene.h"

struct klSaveStream;

struct HookRecorder {
  std::vector<std::string> log;
  std::function<void(const std::string& hook, KLGOB* gob)> react;
  fvector force = {0, 0, 0};  // what the force-field hook writes
  int paused = 0;
  KLSCENE* gameScene = nullptr;
  // The game's part of each object in a save, after the record is logged.
  std::function<void(KLGOB* gob, klSaveStream* stream)> saveGame, loadGame;
};

extern HookRecorder hooks;
void resetHooks(void);
