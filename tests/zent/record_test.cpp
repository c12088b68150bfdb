/*
 * Records a short input session to a file and plays it back, then checks how playback treats a
 * live Escape, too many events and damaged data, and where recordings may be written. A recording
 * is a run of 8-byte pairs: a frame's input events followed by a marker pair, code -1, carrying
 * its time step, built here with Recording. The InputTest fixture supplies frame, pushKey and the
 * event readers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "inputrig.h"
#include "testgame.h"
#include "zent/ztinput.h"
#include "zent/ztmain.h"
#include "zent/zttime.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;


static std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class ZentRecord : public InputTest {
 protected:
  // Hands the recording's bytes to ztPlayBack and returns whether they were accepted.
  int play(const Recording& r) { return ztPlayBack(r.bytes.data(), (int)r.bytes.size()); }
};

TEST_F(ZentRecord, RecordedSessionPlaysBackFrameByFrame) {
  const char* path = "roundtrip.klm";
  unlink(path);
  ASSERT_TRUE(ztRecordInput(path));
  EXPECT_EQ(ztGetInputMode(), ZT_INPUT_RECORDING);
  std::vector<EventList> seen;
  std::vector<float> deltas;
  auto recordFrame = [&](double seconds) {
    frame(seconds);
    EventList events;
    for (const auto& e : inputEvents())
      if (e.first != 1) events.push_back(e);
    seen.push_back(events);
    deltas.push_back(ztGetRealDeltaT());
  };
  pushKey(SDL_SCANCODE_A, true);
  pushKey(SDL_SCANCODE_W, true);
  recordFrame(0.02);
  pushKey(SDL_SCANCODE_A, false);
  pushKey(SDL_SCANCODE_W, false);
  pushMotion(120, 0);
  pushWheel(1);
  recordFrame(0.03);
  recordFrame(0.05);
  pushKey(SDL_SCANCODE_ESCAPE, true);
  pushKey(SDL_SCANCODE_D, true);
  recordFrame(0.04);   // written without the Escape, then the file is closed
  EXPECT_EQ(ztGetInputMode(), ZT_INPUT_OFF);
  frame();   // not recorded
  pushKey(SDL_SCANCODE_ESCAPE, false);
  pushKey(SDL_SCANCODE_D, false);

  std::vector<uint8_t> bytes = readFile(path);
  Recording first;
  first.frame({{17, 1.0f}, {30, 1.0f}}, 0.02f);
  // Nine pairs: two keys and a marker, the motion, the wheel and a marker, a lone marker, then D
  // and a marker; the releases add none.
  ASSERT_EQ(bytes.size(), 9u * 8);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 24), first.bytes);
  // A motion of 120 is stored as code 1004 with value 1.2, and one wheel step as 1008 with 1.
  EXPECT_THAT(seen[1], ElementsAre(Pair(1004, testing::FloatEq(1.2f)), Pair(1008, 1.0f)));

  frame();   // lets the keys go
  ztSetTimePaused(1);
  ASSERT_TRUE(ztPlayBack(bytes.data(), (int)bytes.size()));
  EXPECT_TRUE(ztIsPlayingBack());
  for (size_t i = 0; i < seen.size(); i++) {
    SCOPED_TRACE(i);
    float clock = ztGetGlobalTime();
    frame(0.5);   // real time passes at its own pace
    EXPECT_EQ(inputEvents(), seen[i]);
    EXPECT_EQ(ztGetRealDeltaT(), deltas[i]);
    EXPECT_NEAR(ztGetGlobalTime() - clock, deltas[i], 1e-5);   // even while paused
  }
  frame(0.5);   // the end of the data ends playback
  EXPECT_FALSE(ztIsPlayingBack());
  EXPECT_THAT(inputEvents(), IsEmpty());
  ztSetTimePaused(0);
  frame(0.5);
  // The time step stood still during playback: this delta spans all of it.
  EXPECT_NEAR(ztGetRealDeltaT(), 3.0f, 1e-4);
  // Counted from the start of playback: four played frames, the ending one and this one, six of
  // 0.5 s, give 3.0 s, while the game step reads 0.1 s.
  EXPECT_FLOAT_EQ(ztGetDeltaT(), 0.1f);
  unlink(path);
}

TEST_F(ZentRecord, RealEscapeEndsPlayback) {
  Recording r;
  for (int i = 0; i < 10; i++) r.frame({{0x11, 1.0f}}, 0.02f);
  ASSERT_TRUE(play(r));
  frame();
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(0x11, 1.0f)));
  pushKey(SDL_SCANCODE_ESCAPE, true);
  frame();   // this frame is still played, then playback stops
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(0x11, 1.0f)));
  EXPECT_FALSE(ztIsPlayingBack());
  frame();
  // Once playback has stopped, the live Escape, code 1, comes through.
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(1, 1.0f)));
}

TEST_F(ZentRecord, PlaybackKeepsAtMostTheEventLimit) {
  Recording r;
  for (int i = 0; i < 600; i++) r.event(2000 + i % 32, 1.0f);
  r.marker(0.02f);
  r.frame({{5, 1.0f}}, 0.03f);
  ASSERT_TRUE(play(r));
  frame();
  // 600 events in one frame are cut to ZT_MAX_INPUT_EVENTS, and the rest are dropped, not carried
  // into the next frame.
  EXPECT_EQ(ztGetInputEventCount(), ZT_MAX_INPUT_EVENTS);
  EXPECT_FLOAT_EQ(ztGetRealDeltaT(), 0.02f);
  frame();
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(5, 1.0f)));
  EXPECT_FLOAT_EQ(ztGetRealDeltaT(), 0.03f);
}

TEST_F(ZentRecord, DamagedRecordingsAreRefused) {
  struct Case {
    const char* what;
    int32_t code;
    float value;
  } refused[] = {
      {"value not a number", 17, NAN},   {"infinite value", 2100, INFINITY},
      {"negative value", 17, -1.0f},     {"unknown code", 999, 1.0f},
      {"negative code", -2, 1.0f},       {"code past the sliders", 2404, 1.0f},
      {"marker of days", -1, 200000.0f}, {"marker not a number", -1, NAN},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    Recording r;
    r.frame({{30, 1.0f}}, 0.02f);
    // One bad pair after a good frame refuses the whole recording; for a marker the value is a
    // time step, and NaN or 200000 s is refused.
    r.event(c.code, c.value);
    r.marker(0.02f);
    EXPECT_FALSE(play(r));
    EXPECT_FALSE(ztIsPlayingBack());
  }
  uint8_t byte = 0;
  // Null data with a nonzero size, and a negative size, are refused.
  EXPECT_FALSE(ztPlayBack(nullptr, 8));
  EXPECT_FALSE(ztPlayBack(&byte, -1));

  // A piece shorter than a pair at the end is never read.
  Recording r;
  r.frame({{30, 1.0f}}, 0.02f);
  // Five trailing bytes, less than one 8-byte pair.
  r.bytes.insert(r.bytes.end(), {0x11, 0, 0, 0, 0});
  ASSERT_TRUE(play(r));
  frame();
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(30, 1.0f)));
  frame();
  EXPECT_FALSE(ztIsPlayingBack());
  EXPECT_TRUE(ztPlayBack(nullptr, 0));   // nothing to play: stops at the next frame
  frame();
  EXPECT_FALSE(ztIsPlayingBack());
}

TEST_F(ZentRecord, RecordingStaysInTheGameDirectoryAndWritesOnlyRecordings) {
  const std::string tooLong = std::string(252, 'a') + ".klm";
  // Refused: empty, absolute or drive paths, any way up through .., a trailing or doubled
  // separator, a 256-character name, and names that do not end in .klm or that use .klm as a
  // directory.
  const char* refused[] = {"",         "/tmp/x.klm",      "\\x.klm",       "C:\\x.klm", "..\\x.klm",
                           "save\\..\\..\\x.klm", "a/../b.klm", "save\\",       "a//b.klm",  tooLong.c_str(),
                           "save\\config.lua", "save/demo.klm.lua", ".klm/x",     "klm"};
  for (const char* path : refused) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(ztRecordInput(path));
    EXPECT_EQ(ztGetInputMode(), ZT_INPUT_OFF);
  }
  EXPECT_FALSE(ztRecordInput(nullptr));

  // The file is written when the recording ends, into a directory that may
  // appear meanwhile.
  std::filesystem::remove_all("recdir");
  // Accepted: a name may begin with two dots, and the extension matches in any case.
  ASSERT_TRUE(ztRecordInput("recdir\\..demo.KLM"));
  frame();
  frame();
  EXPECT_EQ(ztGetInputMode(), ZT_INPUT_RECORDING);
  // Made only now and in other case; the writer still finds it and writes the path with forward
  // slashes.
  std::filesystem::create_directory("RecDir");
  pushKey(SDL_SCANCODE_Q, true);
  frame();
  ztInputShutdown();   // ends the recording and writes it
  EXPECT_EQ(ztGetInputMode(), ZT_INPUT_OFF);
  Recording expected;
  expected.marker(0.02f);
  expected.marker(0.02f);
  // Each empty frame gives one marker, then Q is code 0x10 with its marker.
  expected.frame({{0x10, 1.0f}}, 0.02f);
  EXPECT_EQ(readFile("RecDir/..demo.KLM"), expected.bytes);
  std::filesystem::remove_all("RecDir");
}

TEST_F(ZentRecord, AnOldRecordingStaysUntilTheNewOneIsWritten) {
  std::ofstream("old.klm", std::ios::binary) << "OLD";
  ASSERT_TRUE(ztRecordInput("old.klm"));
  frame();
  frame();
  // Two frames in, the old file is still untouched.
  EXPECT_EQ(readFile("old.klm"), std::vector<uint8_t>({'O', 'L', 'D'}));
  pushKey(SDL_SCANCODE_ESCAPE, true);
  frame();
  Recording expected;
  expected.marker(0.02f);
  expected.marker(0.02f);
  expected.marker(0.02f);
  // Escape ends the recording and writes three markers, Escape itself left out, over the old
  // contents.
  EXPECT_EQ(readFile("old.klm"), expected.bytes);

  pushKey(SDL_SCANCODE_ESCAPE, false);
  frame();

  // Nowhere to write it (a file where its directory would go): said on
  // stderr and the console.
  resetTestGame();
  std::ofstream("nodir") << "in the way";
  ASSERT_TRUE(ztRecordInput("nodir\\lost.klm"));
  frame();
  testing::internal::CaptureStderr();
  ztInputShutdown();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot write the recording nodir/lost.klm"),
            std::string::npos);
  EXPECT_THAT(testGame.printed, ElementsAre("Cannot write the recording nodir/lost.klm"));
}
