// Commands and axes driven by recorded input played back frame by frame
// (exact frame times of 1/64 s), and key capture from the real devices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "inputrig.h"
#include "keycodes.h"
#include "testgame.h"
#include "kelm/klcommand.h"
#include "zent/ztinput.h"
#include "zent/zttime.h"

using testing::ElementsAre;
using testing::IsEmpty;

static int frameNo;
static std::vector<std::pair<int, int>> fires;   // frame, command

void drelHookCommand(int command) { fires.push_back({frameNo, command}); }

// A power of two, so each frame adds exactly 1/64 to the clock; a delay of 0.5 is exactly 32
// frames.
static const float frameTime = 1.0f / 64;
enum { kRepeat = KL_COMMAND_REPEAT, kRelease = KL_COMMAND_RELEASE, kPress = KL_COMMAND_PRESS };
// The joystick's X axis, one code for each way.
enum { kStickXPlus = ZT_CODE_JOY_AXIS, kStickXMinus = ZT_CODE_JOY_AXIS + 1 };

class KelmCommand : public InputTest {
 protected:
  // Sizes the tables at 150 commands (0 to 149) and 10 axes, the bounds that
  // IndicesOutsideTheTablesAreIgnored probes.
  void SetUp() override {
    InputTest::SetUp();
    if (IsSkipped()) return;
    klInitControl(150, 10);
    fires.clear();
  }
  // Frees control before the base teardown, the reverse of SetUp's order.
  void TearDown() override {
    klFreeControl();
    InputTest::TearDown();
  }
  // Plays the frames (each a map of code to value) through the command
  // update; returns the frames in which command fired.
  std::vector<int> run(const std::vector<std::map<int, float>>& frames, int command,
                       std::vector<float>* values = nullptr) {
    // Each frame's events are followed by a marker of one frame time, so each klUpdateControl in
    // the loop below reads one frame of input.
    Recording r;
    for (const auto& f : frames) {
      for (const auto& [code, value] : f) r.event(code, value);
      r.marker(frameTime);
    }
    r.marker(frameTime);   // one more, so playback outlasts the frames
    EXPECT_TRUE(ztPlayBack(r.bytes.data(), (int)r.bytes.size()));
    // Restarts the clock at zero so delays and rates count from the first played frame.
    ztSetGlobalTime(0.0f);
    fires.clear();
    std::vector<int> fired;
    // frameNo is the global the hook reads, so each fire it logs carries the frame it happened in.
    for (frameNo = 0; frameNo < (int)frames.size(); frameNo++) {
      klUpdateControl();
      if (values) values->push_back(klGetCommandValue(command));
      if (klGetCommand(command)->fired) fired.push_back(frameNo);
    }
    std::vector<int> hooked;
    for (const auto& [frame, c] : fires)
      if (c == command) hooked.push_back(frame);
    // The hook must report a command in exactly the frames where its fired flag is set, no more
    // and no fewer.
    EXPECT_EQ(hooked, fired);
    return fired;
  }
  // Frames in which code is held over [from, to).
  static std::vector<std::map<int, float>> held(int frames, std::vector<std::pair<int, int>> spans,
                                                int code = kKeyW, float value = 1.0f) {
    // A code left out of a frame's map has no event in that frame and reads as released, which is
    // what the release cases rely on.
    std::vector<std::map<int, float>> out((size_t)frames);
    for (const auto& [from, to] : spans)
      for (int f = from; f < to; f++) out[(size_t)f][code] = value;
    return out;
  }
};

// With a 0.1 s rate, held repeats come 7 frames apart, the 6.4 frames of the rate rounded up to
// whole frames (42, 49, 56, 63).
TEST_F(KelmCommand, FiresByFlagsDelayAndRate) {
  struct Case {
    int flags;
    float delay, rate;
    std::vector<std::pair<int, int>> spans;
    int frames;
    std::vector<int> fired;
  } cases[] = {
      // Held a second: the press, then repeats from delay + rate on.
      {kRepeat, 0.5f, 0.1f, {{2, 66}}, 70, {2, 42, 49, 56, 63}},
      {kPress, 0.5f, 0.1f, {{2, 66}}, 70, {2}},
      {kRelease, 0.5f, 0.1f, {{2, 66}}, 70, {66}},
      {kRepeat | kRelease, 0.5f, 0.1f, {{2, 66}}, 70, {2, 42, 49, 56, 63, 66}},
      // Shorter than the delay: once, and once more on release with kRelease.
      {kRepeat, 0.5f, 0.1f, {{2, 10}}, 14, {2}},
      {kPress, 0.5f, 0.1f, {{2, 10}}, 14, {2}},
      {kRepeat | kRelease, 0.5f, 0.1f, {{2, 10}}, 14, {2, 10}},
      {kRelease, 0.5f, 0.1f, {{2, 10}}, 14, {10}},
      {kRepeat, 0.0f, 0.1f, {{2, 20}}, 22, {2, 10, 17}},
      {kRelease, 0.0f, 0.0f, {{1, 2}, {4, 5}}, 8, {2, 5}},
      {kRepeat | kPress, 0.5f, 0.1f, {{2, 5}, {8, 12}}, 14, {2, 8}},
      {0, 0.0f, 0.0f, {{2, 20}}, 22, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " delay " << c.delay << " frames "
                                    << c.spans[0].first << ".." << c.spans[0].second);
    // Command 7 is remade and rebound for each case, so every case starts from the same index with
    // new flags.
    klMakeCommand(7, "test", c.flags, c.delay, c.rate);
    klBindCommandI(7, kKeyW);
    EXPECT_EQ(run(held(c.frames, c.spans), 7), c.fired);
  }
}

// A command with flags 1 reports the analog value (0.5), while one with flags 2 reports 1.0 in the
// frame after release; with two codes the values add and are capped at 1, so 0.25 + 0.5 gives
// 0.75.
TEST_F(KelmCommand, ValuesAndTheTwoCodes) {
  klMakeCommand(1, "analog", 1, 0.5f, 0.1f);
  klBindCommandI(1, kStickXPlus);
  std::vector<float> values;
  run(held(4, {{1, 4}}, kStickXPlus, 0.5f), 1, &values);
  EXPECT_THAT(values, ElementsAre(0.0f, 0.5f, 0.0f, 0.0f));

  klMakeCommand(2, "release", 2, 0.0f, 0.0f);
  klBindCommandI(2, kStickXPlus);
  values.clear();
  run(held(4, {{1, 2}}, kStickXPlus, 0.5f), 2, &values);
  EXPECT_THAT(values, ElementsAre(0.0f, 0.0f, 1.0f, 0.0f));

  // Both codes add up to at most 1.0.
  klMakeCommand(3, "two", 1, 0.5f, 0.1f);
  klBindCommandI(3, kKeyW);
  klBindCommandI2(3, kKeyA);
  struct {
    float a, b, value;
  } sums[] = {{1.0f, 1.0f, 1.0f}, {0.75f, 0.5f, 1.0f}, {0.25f, 0.5f, 0.75f}};
  for (const auto& s : sums) {
    values.clear();
    run({{}, {{kKeyW, s.a}, {kKeyA, s.b}}, {}}, 3, &values);
    EXPECT_THAT(values, ElementsAre(0.0f, s.value, 0.0f));
  }
  values.clear();
  run({{}, {{kKeyA, 1.0f}}, {}}, 3, &values);   // the second code alone
  EXPECT_THAT(values, ElementsAre(0.0f, 1.0f, 0.0f));
}

// Only a command with a first code is stepped: with W on the second code alone, nothing fires;
// once B takes the first code, W fires the command in frame 1 although B is never pressed.
TEST_F(KelmCommand, OnlyACommandWithAFirstCodeIsStepped) {
  klMakeCommand(4, "second only", 4, 0.0f, 0.0f);
  klBindCommandI2(4, kKeyW);
  EXPECT_THAT(run(held(6, {{1, 4}}), 4), IsEmpty());
  klBindCommandI(4, kKeyB);
  EXPECT_THAT(run(held(6, {{1, 4}}), 4), ElementsAre(1));
  // Clears both codes, and afterwards W fires nothing.
  klUnbindAllCommands();
  EXPECT_EQ(klGetCommandBinding(4), -1);
  EXPECT_EQ(klGetCommandBinding2(4), -1);
  EXPECT_THAT(run(held(6, {{1, 4}}), 4), IsEmpty());
}

TEST_F(KelmCommand, KeyHeldWhileDisabledFiresOnlyItsRelease) {
  klMakeCommand(9, "pause", 3, 0.5f, 0.1f);
  klBindCommandI(9, kKeyP);
  Recording r;
  for (int f = 0; f < 8; f++) r.frame(f < 5 ? EventList{{kKeyP, 1.0f}} : EventList{}, frameTime);
  ASSERT_TRUE(ztPlayBack(r.bytes.data(), (int)r.bytes.size()));
  // While control is disabled, klUpdateControl neither polls nor advances the clock, and text
  // input is on.
  klDisableControl();
  float clock = ztGetGlobalTime();
  for (int f = 0; f < 3; f++) klUpdateControl();   // nothing is polled, time stands
  EXPECT_EQ(ztGetGlobalTime(), clock);
  EXPECT_EQ(ztInTextInput(), 1);
  // Enabling takes frame 0 with P already held, so that press is never reported as one; only the
  // release in frame 5 shows.
  klEnableControl();   // takes the first frame: the key is held
  EXPECT_EQ(ztInTextInput(), 0);
  std::vector<int> fired;
  for (frameNo = 1; frameNo < 8; frameNo++) {
    klUpdateControl();
    // Reads the value rather than the fired flag, which is positive only in the frame of the
    // release.
    if (klGetCommandValue(9) > 0) fired.push_back(frameNo);
  }
  EXPECT_THAT(fired, ElementsAre(5));
}

TEST_F(KelmCommand, AnalogAndDigitalAxes) {
  klMakeCommand(10, "right", 1, 0.0f, 0.0f);
  klBindCommandI(10, kStickXPlus);
  klMakeCommand(11, "left", 1, 0.0f, 0.0f);
  klBindCommandI(11, kStickXMinus);
  // Axis 0 is analog; in this frame data a stick value of 0.5 reads as -0.25, its square, and a
  // square under the 0.1 dead zone reads as 0.
  klMakeAxis(0, 10, 11, 0, 0.0f, 1.0f, 1.0f);
  klConfigureAxis(0, 1.0f, 2.0f, 0.1f);
  klMakeAxis(1, 10, 11, 1, 0.1f, 1.0f, 1.0f);
  // The axis names command 400, which is outside the table, so it always reads 0.
  klMakeAxis(2, 10, 400, 0, 0.0f, 1.0f, 1.0f);   // a command outside the table
  std::vector<std::map<int, float>> frames = {
      {{kStickXPlus, 0.3f}}, {{kStickXMinus, 0.5f}}, {{kStickXPlus, 1.0f}}, {{kStickXPlus, 1.0f}},
      {{kStickXPlus, 1.0f}, {kStickXMinus, 1.0f}}, {{kStickXMinus, 1.0f}}, {{kStickXMinus, 1.0f}}, {},
      {{kStickXMinus, 1.0f}},
  };
  Recording r;
  for (const auto& f : frames) {
    for (const auto& [code, value] : f) r.event(code, value);
    r.marker(frameTime);
  }
  ASSERT_TRUE(ztPlayBack(r.bytes.data(), (int)r.bytes.size()));
  std::vector<float> analog, digital;
  for (size_t f = 0; f < frames.size(); f++) {
    klUpdateControl();
    analog.push_back(klGetAxisValue(0));
    digital.push_back(klGetAxisValue(1));
    EXPECT_EQ(klGetAxisValue(1), digital.back());   // a second read does not step it
    EXPECT_EQ(klGetAxisValue(2), 0.0f);
  }
  // 0.3 squared lies inside the dead zone.
  EXPECT_THAT(analog, ElementsAre(0.0f, -0.25f, 1.0f, 1.0f, 0.0f, -1.0f, -1.0f, 0.0f, -1.0f));
  // Axis 1 steps 0.1 a frame toward the held side; 0.3 still counts as a full step, holding both
  // sides keeps 0.2, and minus walks it back through 0 to -0.1.
  const float steps[] = {0.1f, 0.0f, 0.1f, 0.2f, 0.2f, 0.1f, 0.0f, 0.0f, -0.1f};
  ASSERT_EQ(digital.size(), std::size(steps));
  for (size_t f = 0; f < digital.size(); f++) EXPECT_NEAR(digital[f], steps[f], 1e-6) << f;
  EXPECT_EQ(digital[7], 0.0f);   // both released
  // A disabled control reads 0 for the axis even though it held a value.
  klDisableControl();
  EXPECT_EQ(klGetAxisValue(1), 0.0f);
  klEnableControl();
}

// Indices outside the tables make no command or axis and read as unbound, 0 or an empty name.
TEST_F(KelmCommand, IndicesOutsideTheTablesAreIgnored) {
  for (int i : {-1, 150, 100000}) {
    klMakeCommand(i, "x", 1, 0.0f, 0.0f);
    klBindCommandI(i, kKeyW);
    klBindCommandI2(i, kKeyW);
    klUpdateCommand(i);
    EXPECT_EQ(klGetCommandBinding(i), -1);
    EXPECT_EQ(klGetCommandBinding2(i), -1);
    EXPECT_EQ(klGetCommandValue(i), 0.0f);
    EXPECT_STREQ(klGetCommandKeyName(i), "");
  }
  for (int i : {-1, 10, 1 << 30}) {
    klMakeAxis(i, 0, 1, 0, 0.1f, 1.0f, 1.0f);
    klConfigureAxis(i, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(klGetAxisValue(i), 0.0f);
  }
  EXPECT_EQ(klGetCommandBinding(149), -1);   // the last one is there, unbound
}

TEST_F(KelmCommand, KeyNames) {
  klBindCommandI(5, kKeyUp);
  klBindCommandI2(5, 1000);
  const char* first = klGetCommandKeyName(5);
  EXPECT_STREQ(klGetCommandKeyName2(5), "Left Button");
  // The first name still reads Up after the second lookup, so each key's name has its own buffer.
  EXPECT_STREQ(first, "Up");   // a buffer for each key
  EXPECT_STREQ(klGetCommandKeyName(6), "");
}

// klGetKeyPress switches control off while it captures a key; a key already held must be released
// first, the next press is taken, and only its release returns the code and switches control back
// on.
TEST_F(KelmCommand, KeyCaptureTakesTheNextControl) {
  klMakeCommand(12, "jump", 2, 0.0f, 0.0f);
  klBindCommandI(12, kKeyW);
  pushKey(SDL_SCANCODE_A, true);   // held from before: waited out first
  EXPECT_EQ(klGetKeyPress(), -1);
  EXPECT_FALSE(klIsControlEnabled());
  EXPECT_EQ(ztInTextInput(), 0);
  EXPECT_EQ(klGetKeyPress(), -1);
  pushKey(SDL_SCANCODE_A, false);
  EXPECT_EQ(klGetKeyPress(), -1);   // nothing pressed: now waiting
  EXPECT_EQ(klGetKeyPress(), -1);
  pushKey(SDL_SCANCODE_W, true);
  EXPECT_EQ(klGetKeyPress(), -1);   // taken, waiting for the release
  float clock = ztGetGlobalTime();
  // During capture, a control update does not advance the clock.
  klUpdateControl();
  EXPECT_EQ(ztGetGlobalTime(), clock);
  EXPECT_EQ(klGetKeyPress(), -1);
  pushKey(SDL_SCANCODE_W, false);
  EXPECT_EQ(klGetKeyPress(), kKeyW);
  EXPECT_TRUE(klIsControlEnabled());
  // The code is returned only once; the next call starts a new capture and turns control off
  // again.
  EXPECT_EQ(klGetKeyPress(), -1);   // once
  EXPECT_FALSE(klIsControlEnabled());
  klEnableControl();
  frame();
  klUpdateControl();
  // The captured W press never reaches command 12, so its release fires nothing after control is
  // enabled again.
  EXPECT_THAT(fires, IsEmpty());
  drainMessages();
}
