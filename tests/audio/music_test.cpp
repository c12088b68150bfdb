// The music sequencer on a loopback device. Section files hold stereo
// frames (id x 500, index in the file), so the rendered output says which
// section was heard, from where, and for how long.
#include "audio/music.h"
#include "audio/sound.h"
#include "tests/audio/audiotest.h"
#include "tools/acmwrite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int kRate = 22050;
const int kSection = 6000;  // frames in every section file
const acmCompressionHook gDefaultHook = acmGetStreamFunctions()->isCompressed;
std::vector<std::string> gLog;

void logLine(const char *text) { gLog.push_back(text); }
int compressed(char *) { return 1; }

void writeText(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  fputs(text.c_str(), f);
  fclose(f);
}

std::vector<uint8_t> sectionPcm(int id) {
  std::vector<uint8_t> b(kSection * 4);
  for (int i = 0; i < kSection; i++) {
    int16_t v[2] = {(int16_t)(id * 500), (int16_t)i};
    memcpy(&b[i * 4], v, 4);
  }
  return b;
}

// The same frames as a compressed stream: L = 0, and each value coded with
// id 16 over the whole table (A[k] = k) in blocks of 1000 frames.
std::vector<uint8_t> sectionAcm(int id) {
  const int rows = 2000;
  AcmBitWriter w;
  acmwHeader(w, 2 * kSection, 2, kRate, 0, rows);
  for (int block = 0; block < kSection * 2 / rows; block++) {
    w.put(15, 4);
    w.put(1, 16);
    w.put(16, 5);
    for (int r = 0; r < rows; r++) {
      int frame = block * rows / 2 + r / 2;
      int value = r % 2 ? frame : id * 500;
      w.put((uint32_t)(value + 32768), 16);
    }
  }
  w.flush();
  return w.bytes;
}

struct Song {
  const char *file, *text;
  std::vector<std::pair<const char *, int>> sections;  // file part and id
};

const Song kSongs[] = {
    // b's own pair names "none" and its tag is outro: outro, then a again.
    {"alpha.mus", "alpha\n# comment\n3\na\n  b   alpha none   @tag outro\nc\n",
     {{"a", 11}, {"b", 12}, {"c", 13}, {"outro", 19}}},
    {"beta.mus", "beta\n1\nx\n", {{"x", 21}}},
    {"gamma.mus", "gamma\r\n2\r\ng1\r\ng2 @TAG end\r\n", {{"g1", 31}, {"g2", 32}}},
    {"delta.mus", "delta\n3\nd1 delta d3 zeta q\nd2\nd3 delta nosuch @other x lone\n",
     {{"d1", 41}, {"d2", 42}, {"d3", 43}}},
};
const char *const kLists[] = {"mus\\alpha.mus", "mus\\beta.mus", "mus\\gamma.mus", "mus\\delta.mus"};

class Music : public ::testing::Test {
 protected:
  void SetUp() override { start(gDefaultHook, false); }
  void TearDown() override { stop(); }

  void start(acmCompressionHook hook, bool packed) {
    mkdir("mus", 0755);
    for (const Song &s : kSongs) {
      writeText(std::string("mus/") + s.file, s.text);
      std::string name(s.text, strcspn(s.text, "\r\n"));
      mkdir(("mus/" + name).c_str(), 0755);
      for (const auto &[part, id] : s.sections) {
        std::string base = "mus/" + name + "/" + name + part;
        if (packed) writeFile(base + ".acm", sectionAcm(id));
        else writeFile(base + ".raw", sectionPcm(id));
      }
    }
    gLog.clear();
    ASSERT_EQ(hsndCreateLoopback(kRate, &dev), HSND_OK);
    ASSERT_EQ(soundInit(nullptr, dev, 16, 8192, kRate), SOUND_OK);
    ASSERT_EQ(musicInit(hook), MUSIC_OK);
    musicSetLogHook(logLine);
    musicSetDirectory("mus", "acm");
    musicSetVolume(32767);  // the volume outlives shutdown, as module state does
    ASSERT_EQ(musicLoadSongs(kLists, 4), MUSIC_OK);
  }

  void stop() {
    musicShutdown();
    soundShutdown();
    hsndRelease(dev);
    out.clear();
  }

  void run(int frames) {
    std::vector<int16_t> buf(1024 * 2);
    for (int done = 0; done < frames; done += 1024) {
      hsndRender(dev, buf.data(), 1024);
      out.insert(out.end(), buf.begin(), buf.end());
      soundServiceAll();
      musicUpdate();
    }
  }

  // Each section heard from its first frame: its id and where it began.
  std::vector<int> heard(std::vector<size_t> *at = nullptr) {
    std::vector<int> ids;
    for (size_t i = 0; i < out.size() / 2; i++) {
      if (out[2 * i + 1] == 0 && out[2 * i] != 0) {
        ids.push_back(out[2 * i] / 500);
        if (at) at->push_back(i);
      }
    }
    return ids;
  }

  bool logged(const std::string &line) {
    return std::find(gLog.begin(), gLog.end(), line) != gLog.end();
  }

  HSndDevice *dev = nullptr;
  std::vector<int16_t> out;
};

// Sections follow each other whole, by their own entries, with the tag
// file between b and the start again.
TEST_F(Music, SectionsFollowJumpListsAndTags) {
  ASSERT_EQ(musicPlay(0), MUSIC_OK);
  run(8 * kSection);
  std::vector<size_t> at;
  std::vector<int> ids = heard(&at);
  ids.resize(7);
  EXPECT_EQ(ids, (std::vector<int>{11, 12, 19, 11, 12, 19, 11}));
  for (size_t i = 0; i < 7; i++) EXPECT_EQ(at[i], i * kSection);
}

TEST_F(Music, OneSectionSongLoopsForever) {
  musicPlay(1);
  run(5 * kSection);
  std::vector<int> ids = heard();
  ASSERT_GE(ids.size(), 5u);
  for (int id : ids) EXPECT_EQ(id, 21);
}

// An "end" tag plays its section to the last frame, then the stream runs
// dry and goes by itself.
TEST_F(Music, EndTagPlaysTheSectionOutAndStops) {
  musicPlay(2);
  run(2 * kSection + 70000);
  EXPECT_EQ(heard(), (std::vector<int>{31, 32}));
  size_t g2 = 0;
  for (size_t i = 0; i < out.size() / 2; i++) g2 += out[2 * i] == 32 * 500;
  EXPECT_EQ(g2, (size_t)kSection);
  EXPECT_TRUE(logged("Ending song\n"));
  EXPECT_EQ(musicStop(), MUSIC_ERR_NOT_PLAYING);
  EXPECT_EQ(musicPlay(2), MUSIC_OK);  // and it can play again
}

// A pair naming a section of the own song jumps there; unknown songs and
// sections are logged and jump nowhere; a section without a next one ends
// the song.
TEST_F(Music, NamedJumpsAndUnknownTargets) {
  musicPlay(3);
  run(3 * kSection + 70000);
  EXPECT_EQ(heard(), (std::vector<int>{41, 43}));
  EXPECT_TRUE(logged("Couldn't find list 'zeta'\n"));
  EXPECT_TRUE(logged("Warning, didn't find section nosuch in song delta\n"));
  EXPECT_TRUE(logged("current song delta\n"));
}

// Another play replaces what the ring holds beyond the write cursor: the
// old section is cut a short way after the call, the new one starts whole.
TEST_F(Music, PlaySwitchesSongsAtTheWriteCursor) {
  musicPlay(0);
  run(3072);
  ASSERT_EQ(musicPlay(1), MUSIC_OK);
  run(3 * kSection);
  std::vector<size_t> at;
  std::vector<int> ids = heard(&at);
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(ids[0], 11);
  EXPECT_EQ(ids[1], 21);
  EXPECT_EQ(ids[2], 21);
  EXPECT_GT(at[1], 3072u);
  EXPECT_LT(at[1], 3072u + 1024);
  EXPECT_EQ(at[2] - at[1], (size_t)kSection);
}

TEST_F(Music, PlaySectionStartsThereAndGoesOn) {
  ASSERT_EQ(musicPlaySection(0, 2), MUSIC_OK);
  run(4 * kSection);
  std::vector<int> ids = heard();
  ids.resize(4);
  EXPECT_EQ(ids, (std::vector<int>{13, 11, 12, 19}));
}

TEST_F(Music, ResultCodes) {
  EXPECT_EQ(musicStop(), MUSIC_ERR_NOT_PLAYING);
  EXPECT_EQ(musicPlay(4), MUSIC_ERR_CANNOT_PLAY);
  EXPECT_EQ(musicPlay(-1), MUSIC_ERR_CANNOT_PLAY);
  EXPECT_EQ(musicPlaySection(0, 3), MUSIC_ERR_CANNOT_PLAY);
  remove("mus/beta/betax.raw");
  EXPECT_EQ(musicPlay(1), MUSIC_ERR_CANNOT_PLAY);  // nothing plays: no stream was made
  EXPECT_TRUE(logged("Couldn't find file mus/beta/betax.acm\n"));
  EXPECT_EQ(musicStop(), MUSIC_ERR_NOT_PLAYING);
  ASSERT_EQ(musicPlay(0), MUSIC_OK);
  EXPECT_EQ(musicPlay(1), MUSIC_ERR_CANNOT_PLAY);  // switched, and silent until a play succeeds
  run(2048);
  EXPECT_EQ(musicPlay(0), MUSIC_OK);
  musicEnable(0);
  EXPECT_EQ(musicStop(), MUSIC_ERR_NOT_PLAYING);
  EXPECT_EQ(musicPlay(0), MUSIC_ERR_CANNOT_PLAY);
  musicEnable(1);
  EXPECT_EQ(musicPlay(0), MUSIC_OK);
  EXPECT_EQ(musicStop(), MUSIC_OK);

  EXPECT_EQ(musicLoadSongs(nullptr, 0), MUSIC_OK);
  EXPECT_TRUE(logged("music: No jump lists found\n"));
  EXPECT_EQ(musicPlay(0), MUSIC_ERR_NO_SONGS);
  musicShutdown();
  EXPECT_EQ(musicPlay(0), MUSIC_ERR_NOT_INITIALIZED);
  EXPECT_EQ(musicStop(), MUSIC_ERR_NOT_INITIALIZED);
  EXPECT_EQ(musicLoadSongs(kLists, 4), MUSIC_ERR_NOT_INITIALIZED);
}

// Missing, short and unsafe lists leave their songs without sections; the
// other songs load.
TEST_F(Music, BadSongListsAreRefused) {
  std::string many = "many\n256\n";
  for (int i = 0; i < 256; i++) many += 's' + std::to_string(i) + '\n';
  struct {
    const char *file, *text, *log;
  } cases[] = {
      {"short.mus", "short\n3\na\n", "Not enough info in jumpList mus/short.mus\n"},
      {"blank.mus", "blank\n2\na\n\nb\n", "Not enough info in jumpList mus/blank.mus\n"},
      {"up.mus", "..\n1\na\n", "music: bad song name '..' in jumpList mus/up.mus\n"},
      {"sep.mus", "sep\n1\n../a\n", "music: bad section name '../a' in jumpList mus/sep.mus\n"},
      {"many.mus", many.c_str(), "music: jumpList mus/many.mus has 256 sections, at most 255 can be played\n"},
  };
  std::vector<const char *> files;
  std::vector<std::string> names;
  for (const auto &c : cases) {
    writeText(std::string("mus/") + c.file, c.text);
    names.push_back(std::string("mus/") + c.file);
  }
  names.push_back("mus/missing.mus");
  names.push_back("mus/beta.mus");
  for (const std::string &n : names) files.push_back(n.c_str());
  ASSERT_EQ(musicLoadSongs(files.data(), (int)files.size()), MUSIC_OK);
  for (const auto &c : cases) EXPECT_TRUE(logged(c.log)) << c.log;
  EXPECT_TRUE(logged("musicLoadSongs: couldn't load jump list mus/missing.mus\n"));
  for (int i = 0; i < 6; i++) EXPECT_EQ(musicPlay(i), MUSIC_ERR_CANNOT_PLAY) << i;
  EXPECT_EQ(musicPlay(6), MUSIC_OK);
}

// Paths are built with bounded formatting: one too long opens nothing.
TEST_F(Music, OverlongPathsAreRefused) {
  std::string dir(250, 'd');
  musicSetDirectory(dir.c_str(), "acm");
  EXPECT_EQ(musicPlay(0), MUSIC_ERR_CANNOT_PLAY);
  EXPECT_TRUE(logged("music: path of alphaa too long\n"));
  musicSetDirectory((dir + "dddddd").c_str(), "acm");  // 256 with its "/": refused, kept as it was
  EXPECT_TRUE(logged("music: directory or extension too long\n"));
  musicSetDirectory("mus\\", "acm");
  EXPECT_EQ(musicPlay(0), MUSIC_OK);
}

TEST_F(Music, VolumeScalesTheStream) {
  musicPlay(1);
  run(2048);
  EXPECT_EQ(out[2 * 2000], 21 * 500);
  musicSetVolume(16384);  // -999 hundredths of a decibel: a gain of 0.316
  run(4096);
  EXPECT_NEAR(out[out.size() - 2], 21 * 500 * 0.3165, 30);
  musicSetVolume(0);
  run(4096);
  EXPECT_EQ(out[out.size() - 2], 0);
}

// Section files in the compressed format play the same way.
TEST_F(Music, CompressedSections) {
  stop();
  start(compressed, true);
  ASSERT_EQ(musicPlay(0), MUSIC_OK);
  run(5 * kSection);
  std::vector<int> ids = heard();
  ids.resize(5);
  EXPECT_EQ(ids, (std::vector<int>{11, 12, 19, 11, 12}));
}

}  // namespace
