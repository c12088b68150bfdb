// The music hooks on the real sequencer: two songs of one compressed section
// each, told apart (and where they are) by what the loopback renders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "host/hsound.h"
#include "sndrig.h"
#include "tests/audio/audiotest.h"
#include "tests/support/scratch.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"

namespace {

struct Heard {
  int song;      // 0 silence, -1 nothing known
  size_t where;  // values of the song played up to the end of the render
};

class SndMusic : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DREL_HEADLESS", "1", 1);
    ASSERT_TRUE(enterScratchDir("music"));
    for (const char* d : {"music", "music/one", "music/two", "data"}) mkdir(d, 0755);
    song("Track01.mus", "one", "l10_mono_long");
    song("Track02.mus", "two", "l3_mono_bands");
    writeFile("data/pic.sta", {1, 2, 3});
    writeFile("data/other.sta", {4, 5, 6});
    ztSetLanguage(0);
    ztStartIoThread();
    ztInitResources();
    ASSERT_EQ(hsndCreateLoopback(22050, &dev), HSND_OK);
    ztSndUseDevice(dev);
    ASSERT_EQ(ztSndInit(), 0);
    ztSndMusicVolume(1.0f);  // full scale: the samples come out as decoded
  }
  void TearDown() override {
    ztSndShutdown();
    ztInitResources();
    ztStopIoThread();
    leaveScratchDir();
  }

  void song(const char* list, const char* name, const char* fixture) {
    std::string text = std::string(name) + "\n1\na\n";
    writeFile(std::string("music/") + list, std::vector<uint8_t>(text.begin(), text.end()));
    writeFile(std::string("music/") + name + "/" + name + "a.acm", readFile(fixturePath(fixture, ".acm")));
    std::vector<uint8_t> pcm = readFile(fixturePath(fixture, ".pcm"));
    std::vector<int16_t>& v = songs.emplace_back();
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) v.push_back((int16_t)(pcm[i] | pcm[i + 1] << 8));
  }

  // Frames go by as in the game: a render, then the sound update.
  Heard listen(int frames = 2048) {
    std::vector<int16_t> out;
    for (int done = 0; done < frames; done += 512) {
      std::vector<int16_t> part = render(dev, 512);
      out.insert(out.end(), part.begin(), part.end());
      ztSndUpdate();
    }
    return identify(out);
  }
  Heard identify(const std::vector<int16_t>& out) {
    const size_t window = 64;
    std::vector<int16_t> tail(out.end() - window, out.end());
    if (std::all_of(tail.begin(), tail.end(), [](int16_t v) { return v == 0; })) return {0, 0};
    for (size_t s = 0; s < songs.size(); s++) {
      std::vector<int16_t> looped = songs[s];
      looped.insert(looped.end(), songs[s].begin(), songs[s].begin() + window);
      auto at = std::search(looped.begin(), looped.end(), tail.begin(), tail.end());
      if (at != looped.end()) return {(int)s + 1, (size_t)(at - looped.begin()) + window};
    }
    return {-1, 0};
  }

  HSndDevice* dev = nullptr;
  std::vector<std::vector<int16_t>> songs;
};

// Each step acts, then 2048 frames play: the song heard and whether it
// started over at the step (else it went on from where it was).
TEST_F(SndMusic, SwitchAndStopRules) {
  enum { ON, START };
  struct Step {
    const char* what;
    std::function<void()> act;
    int track, song, how;
  } steps[] = {
      {"switch 1", [] { ztSndSwitchMusic(1); }, 1, 1, START},
      {"switch to the playing track", [] { ztSndSwitchMusic(1); }, 1, 1, ON},
      {"switch 0 while playing", [] { ztSndSwitchMusic(0); }, 1, 1, ON},
      {"switch 2", [] { ztSndSwitchMusic(2); }, 2, 2, START},
      {"stop", [] { ztSndStopMusic(0); }, 2, 0, ON},
      {"switch 0 resumes the last", [] { ztSndSwitchMusic(0); }, 2, 2, START},
      {"switch -1 stops for good", [] { ztSndSwitchMusic(-1); }, -1, 0, ON},
      {"switch 0 after -1", [] { ztSndSwitchMusic(0); }, -1, 0, ON},
      {"play track 0", [] { ztSndPlayTrack(0); }, -1, 0, ON},
      {"switch 1 again", [] { ztSndSwitchMusic(1); }, 1, 1, START},
      {"stop -1 keeps the track", [] { ztSndStopMusic(-1); }, 1, 0, ON},
      {"switch 0 plays it", [] { ztSndSwitchMusic(0); }, 1, 1, START},
  };
  Heard before = listen();
  EXPECT_EQ(before.song, 0);  // nothing before the first switch
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    Heard now = listen();
    EXPECT_EQ(ztSndGetMusicTrack(), s.track);
    ASSERT_EQ(now.song, s.song);
    if (s.song && s.how == START) {
      EXPECT_LE(now.where, 2u * (2048 + 1024));
    }
    if (s.song && s.how == ON) {
      EXPECT_GE(now.where, before.where + 2 * 2048);
    }
    before = now;
  }
}

TEST_F(SndMusic, LoadsHoldTheMusicAndTheirEndResumesIt) {
  ztSndSwitchMusic(1);
  ASSERT_EQ(listen().song, 1);

  // A load in the background: stopped at its start, resumed at its end.
  ztResourceRecord* pic = ztFindResource("pic", ".sta");
  ASSERT_NE(pic, nullptr);
  ztDemandResource(pic);
  ztSndUpdate();
  EXPECT_EQ(listen(512).song, 0);
  for (int i = 0; i < 1000 && ztIsLoadingResources(); i++) ztUpdateResources();
  Heard h = listen();
  EXPECT_EQ(h.song, 1);
  EXPECT_LE(h.where, 2u * (2048 + 1024));

  // A synchronous load stops it at once; the next update resumes it.
  ztResourceRecord* other = ztFindResource("other", ".sta");
  ztGetResource(other);
  ASSERT_EQ(other->state, ZT_RES_LOADED);
  EXPECT_EQ(identify(render(dev, 1024)).song, 0);
  EXPECT_EQ(listen().song, 1);

  // Loaded already: nothing is read and nothing stops.
  size_t where = listen().where;
  ztLoadResourceNow(other);
  EXPECT_GE(listen().where, where + 2 * 2048);

  // A stop for good outlasts loads of both kinds.
  ztSndStopMusic(-1);
  ztReleaseResource(other);
  ztGetResource(other);
  EXPECT_EQ(listen().song, 0);
  ztReleaseResource(pic);
  ztDemandResource(pic);
  for (int i = 0; i < 1000 && ztIsLoadingResources(); i++) ztUpdateResources();
  EXPECT_EQ(listen().song, 0);
  EXPECT_EQ(ztSndGetMusicTrack(), 1);
}

// A record that keeps failing, asked for every frame as a texture bind asks
// for its texture, then mended. Each frame renders 512 frames and is told
// from the song heard: silence is a stop, a song that does not go on from
// where it was last heard a restart.
TEST_F(SndMusic, ARecordAskedForEveryFrameStopsTheMusicOnlyForItsRead) {
  writeFile("data/font.tex", {});
  ztResourceRecord* font = ztFindResource("font", ".tex");
  ASSERT_NE(font, nullptr);
  ztSndSwitchMusic(1);
  Heard last = listen();
  ASSERT_EQ(last.song, 1);
  const size_t length = songs[0].size(), step = 2 * 512;
  struct Count {
    int stops = 0, restarts = 0;
  };
  auto frames = [&](int n) {
    Count c;
    for (int frame = 0; frame < n; frame++) {
      ztUpdateResources();   // a frame: the load pump, the draw that asks, the sound update
      ztGetResource(font);
      Heard now = identify(render(dev, 512));
      ztSndUpdate();
      if (now.song != 1) {
        c.stops++;
        continue;
      }
      if (now.where != (last.where + step) % length) c.restarts++;
      last = now;
    }
    return c;
  };

  Count broken = frames(300);
  EXPECT_EQ(font->state, ZT_RES_NOT_LOADED);
  EXPECT_EQ(broken.stops, 0);
  EXPECT_EQ(broken.restarts, 0);

  // Mended: the one read that is posted holds the music, which then
  // resumes from the start and goes on.
  writeFile("data/font.tex", {1, 2, 3, 4});
  Count mended = frames(30);
  EXPECT_EQ(font->state, ZT_RES_LOADED);
  EXPECT_EQ(mended.stops, 1);
  EXPECT_EQ(mended.restarts, 1);
}

}  // namespace
