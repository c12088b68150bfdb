// The sample game as tests play it: a copy of data/sample in a scratch
// directory, the game started through its own entry points on a driven
// clock (a frame is 1/30 s), loose fixture files beside the sample's own,
// recorded input, and the script state read back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gamerun.h"
#include "kelm/klgob.h"
#include "kelm/klvec.h"

class SampleRun : public ::testing::Test {
 public:
  static const uint64_t kFrameUs = 33333;   // 30 frames a second
  // The driven clock in microseconds; each read adds autoStep.
  static uint64_t ticks, autoStep;
  // The length of a frame that frames() steps, kFrameUs unless a test
  // plays at another rate (it is set back at each test's start).
  static uint64_t frameUs;
  // Called with each step the game traces (after the rig's own handling).
  static std::function<void(const char*)> onStep;

 protected:
  bool inited = false;

  void SetUp() override;
  void TearDown() override;

  void start(void);   // the platform, the game's start-up, an empty command line
  void frames(int n);
  // Past the logos straight into level l, a few frames in.
  bool startInLevel(int l);
  bool untilLevel(int l, int max);   // frames until the script's level is l; false after max
  // Plays recorded input from the next frame on; false when refused.
  bool play(const Recording& recording);
  // A loose file in the copy, at a path below it ("data/x.mod",
  // "scripts/x.lua"): what the game reads before its archives.
  bool addFile(const std::string& path, const std::vector<uint8_t>& bytes);
  bool addFile(const std::string& path, const std::string& text);
  // Recorded input: the keys held for n frames of dt each.
  static Recording held(std::initializer_list<int> keys, int n, float dt = kFrameUs / 1e6f);
  // One frame with the key held, played at once.
  void press(int key);
  // Level 1's second-hall walkers (the grunts and the Doganboy generator)
  // taken away, for legs that are not about them.
  static void removeHallWalkers();
  // n frames of dt with the keys held, played through.
  void hold(std::initializer_list<int> keys, int n, float dt = kFrameUs / 1e6f);
  // The player run forward by recorded input from waypoint to waypoint,
  // turned to face each; false when one takes longer than max frames.
  bool walk(const std::vector<fvector>& points, int max = 150);
  // Past level 1's item table, north along its east end (at x -0.5) from
  // the start, within reach of everything on it.
  static const std::vector<fvector> kPastTheTable;

  static std::vector<KLGOB*> ofType(int type);   // the live objects of a type, by handle
  static KLGOB* named(const char* name);          // the live object of that name, or null
  static double number(const char* expression);   // a script expression's value
  static std::string text(const char* global);    // a script global's string, "" otherwise
  static std::string scriptErrors(void);          // what the script host reported on the console
};
