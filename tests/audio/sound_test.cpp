// Streamed sounds on a loopback device: priming, refills behind the play
// cursor, looping, the end of a dry stream, events, the volume law and the
// error codes. Sources are in-memory files behind the seven I/O callbacks.
#include "audio/sound.h"
#include "host/hwinfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const int kRate = 22050;
const int kBlocks = 4, kBlockSize = 4096;  // a ring of 4096 stereo frames
const uint32_t kRing = kBlocks * kBlockSize;
const int kStep = 512;                     // frames rendered between services

struct VFile {
  const std::vector<uint8_t> *bytes;  // null: a tone of gTone
  size_t pos;
};
std::map<std::string, std::vector<uint8_t>> gSources;
std::vector<VFile> gOpen;
std::vector<unsigned> gReads;
int gCloses;
int16_t gTone;

int vOpen(const char *name, int) {
  if (std::string(name) == "tone") {
    gOpen.push_back({nullptr, 0});
    return (int)gOpen.size() - 1;
  }
  auto it = gSources.find(name);
  if (it == gSources.end()) return -1;
  gOpen.push_back({&it->second, 0});
  return (int)gOpen.size() - 1;
}
int vClose(int) { return ++gCloses, 0; }
int vRead(int h, void *buf, unsigned n) {
  gReads.push_back(n);
  VFile &f = gOpen[h];
  if (!f.bytes) {
    for (unsigned i = 0; i + 1 < n; i += 2) memcpy((uint8_t *)buf + i, &gTone, 2);
    return (int)n;
  }
  size_t k = std::min<size_t>(n, f.bytes->size() - f.pos);
  memcpy(buf, f.bytes->data() + f.pos, k);
  f.pos += k;
  return (int)k;
}
long vSeek(int h, long offset, int whence) {
  VFile &f = gOpen[h];
  long base = whence == 0 ? 0 : whence == 1 ? (long)f.pos : f.bytes ? (long)f.bytes->size() : 0;
  f.pos = (size_t)(base + offset);
  return (long)f.pos;
}
long vTell(int h) { return (long)gOpen[h].pos; }
long vLength(int h) { return gOpen[h].bytes ? (long)gOpen[h].bytes->size() : 0x7FFFFFFF; }

// Stereo frame i of a source: (i % 30000 + 1, i / 30000), never silence.
std::vector<uint8_t> source(uint32_t frames) {
  std::vector<uint8_t> b(frames * 4);
  for (uint32_t i = 0; i < frames; i++) {
    int16_t v[2] = {(int16_t)(i % 30000 + 1), (int16_t)(i / 30000)};
    memcpy(&b[i * 4], v, 4);
  }
  return b;
}

struct Events {
  int finished = 0, looped = 0;
};
void onEvent(soundStream *, unsigned event, void *arg) {
  Events *e = (Events *)arg;
  if (event == SOUND_EVENT_FINISHED) e->finished++;
  if (event == SOUND_EVENT_LOOPED) e->looped++;
}

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    gSources.clear();
    gOpen.clear();
    gReads.clear();
    gCloses = 0;
    ASSERT_EQ(hsndCreateLoopback(kRate, &dev), HSND_OK);
    ASSERT_EQ(soundInit(nullptr, dev, kBlocks, kBlockSize, kRate), SOUND_OK);
    soundSetDefaultIoCallbacks(vOpen, vClose, vRead, nullptr, vSeek, vTell, vLength);
  }
  void TearDown() override {
    soundShutdown();
    hsndRelease(dev);
  }

  soundStream *open(uint32_t type, const char *name, Events *events = nullptr) {
    soundStream *s = soundCreate(type, SOUND_FMT_16BIT);
    EXPECT_NE(s, nullptr);
    soundSetFormat(s, 3);
    if (events) soundSetEventCallback(s, onEvent, events);
    EXPECT_EQ(soundOpen(s, name), SOUND_OK);
    return s;
  }

  // Renders frames, servicing every sound each kStep frames as the game's
  // frame would; appends the left channel to `left`.
  void run(uint32_t frames) {
    std::vector<int16_t> out(kStep * 2);
    for (uint32_t done = 0; done < frames; done += kStep) {
      hsndRender(dev, out.data(), kStep);
      for (int i = 0; i < kStep; i++) left.push_back(out[2 * i]);
      soundServiceAll();
    }
  }

  // Frames of `left` from `from` on that hold frame `first` onwards of a
  // source(), until the first that does not.
  uint32_t matching(uint32_t from, uint32_t first) {
    uint32_t n = 0;
    while (from + n < left.size() && left[from + n] == (int16_t)((first + n) % 30000 + 1)) n++;
    return n;
  }

  HSndDevice *dev = nullptr;
  std::vector<int16_t> left;
};

// A stream that ends when its source runs dry plays every byte of it, then
// finishes with event 1 and is destroyed; the refills read one block at a
// time after the first fill of the whole ring.
TEST_F(Sound, DryStreamPlaysToItsLastByteThenGoes) {
  gSources["a"] = source(20000);
  Events ev;
  soundStream *s = open(SOUND_STREAM | SOUND_AUTODESTROY | SOUND_END_WHEN_DRY, "a", &ev);
  ASSERT_EQ(soundPlay(s), SOUND_OK);
  run(20000);
  EXPECT_EQ(ev.finished, 0);
  run(kRing / 4 + 2 * kStep);
  EXPECT_EQ(ev.finished, 1);
  EXPECT_EQ(matching(0, 0), 20000u);
  EXPECT_EQ(left[20000], 0);
  EXPECT_EQ(left.back(), 0);
  ASSERT_GE(gReads.size(), 2u);
  EXPECT_EQ(gReads[0], kRing);
  for (size_t i = 1; i < gReads.size(); i++) EXPECT_EQ(gReads[i], (unsigned)kBlockSize);
}

// A source shorter than the ring: the ring shrinks to the source rounded
// up to whole blocks, silence after it.
TEST_F(Sound, ShortSourceIsPrimedInWholeBlocks) {
  gSources["a"] = source(1500);  // 6000 bytes: two blocks
  Events ev;
  soundStream *s = open(SOUND_STREAM | SOUND_AUTODESTROY | SOUND_END_WHEN_DRY, "a", &ev);
  uint32_t bytes = 0;
  hsndBufferGetCaps(s->buffer, nullptr, &bytes);
  EXPECT_EQ(bytes, 2u * kBlockSize);
  soundPlay(s);
  run(4 * kStep);
  EXPECT_EQ(matching(0, 0), 1500u);
  EXPECT_EQ(left[1500], 0);
  run(4 * kStep);
  EXPECT_EQ(ev.finished, 1);
}

// Without the dry rule a stream ends when the bytes played reach its
// length; it is then finished (not destroyed), and playing it again
// rewinds it to the start.
TEST_F(Sound, LengthEndedStreamFinishesAndReplays) {
  gSources["a"] = source(10000);
  Events ev;
  soundStream *s = open(SOUND_STREAM, "a", &ev);
  soundPlay(s);
  run(10000 + 2 * kStep);
  EXPECT_EQ(matching(0, 0), 10000u);
  EXPECT_EQ(ev.finished, 1);
  EXPECT_EQ(soundIsFinished(s), 1);
  EXPECT_EQ(soundIsPlaying(s), 0);
  EXPECT_EQ(soundService(s), SOUND_ERR_NOT_PLAYING);

  ASSERT_EQ(soundPlay(s), SOUND_OK);
  EXPECT_EQ(soundIsFinished(s), 0);
  size_t from = left.size();
  run(4 * kStep);
  EXPECT_EQ(matching(from, 0), 4u * kStep);
}

// A stream of type 0x10 repeats its source seamlessly, reporting each start
// again with event 0x400.
TEST_F(Sound, LoopingStreamRepeatsItsSource) {
  gSources["a"] = source(3000);  // shorter than the ring
  Events ev;
  soundStream *s = open(SOUND_STREAM | SOUND_LOOP, "a", &ev);
  soundPlay(s);
  run(10 * 3000);
  for (uint32_t i = 0; i < left.size(); i++) ASSERT_EQ(left[i], (int16_t)(i % 3000 + 1)) << i;
  EXPECT_GE(ev.looped, 9);
  EXPECT_EQ(ev.finished, 0);
}

// A static sound holds all of its source and closes it at priming; it
// plays once, then is finished; playing it again starts it over.
TEST_F(Sound, StaticSoundPlaysOnceAndAgain) {
  gSources["a"] = source(2000);
  Events ev;
  soundStream *s = open(0, "a", &ev);
  EXPECT_EQ(s->type & SOUND_STATIC, SOUND_STATIC);
  EXPECT_EQ(gCloses, 1);
  EXPECT_EQ(s->io.handle, -1);
  soundPlay(s);
  run(2000 + kStep);
  EXPECT_EQ(matching(0, 0), 2000u);
  EXPECT_EQ(ev.finished, 1);
  EXPECT_EQ(soundIsFinished(s), 1);
  soundPlay(s);
  size_t from = left.size();
  run(kStep);
  EXPECT_EQ(matching(from, 0), (uint32_t)kStep);
  EXPECT_EQ(soundDestroy(s), SOUND_OK);
}

// Switching a stream's source: what the ring holds beyond the write cursor
// is replaced at once, what lies before it still plays.
TEST_F(Sound, RestartAtWriteCursorReplacesTheRingAhead) {
  gTone = 100;
  soundStream *s = open(SOUND_STREAM | SOUND_END_WHEN_DRY, "tone");
  soundPlay(s);
  run(3 * kStep);
  gTone = 200;
  uint32_t play, write;
  hsndBufferGetCurrentPosition(s->buffer, &play, &write);
  ASSERT_EQ(soundRestartAtWriteCursor(s), SOUND_OK);
  size_t from = left.size();
  run(kRing / 4 + 4 * kStep);
  size_t lead = (write - play) / 4;
  EXPECT_EQ(left[from + lead - 1], 100);
  EXPECT_EQ(left[from + lead], 200);
  for (size_t i = from + lead; i < left.size(); i++) ASSERT_EQ(left[i], 200) << i;
}

// v = volume x master / 32767; -1000 x log2(32767 / v) hundredths of a
// decibel, truncated, at least -10000; v = 0 mutes.
TEST_F(Sound, VolumeLaw) {
  gSources["a"] = source(100);
  soundStream *s = open(0, "a");
  struct {
    int volume, master, hundredths;
  } cases[] = {
      {32767, 32767, 0},     {16384, 32767, -999},  {8192, 32767, -1999}, {0, 32767, -10000},
      {32767, 0, -10000},    {16384, 16384, -1999}, {1, 32767, -10000},   {40000, 32767, 0},
      {23170, 32767, -499},  {3277, 32767, -3321},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(soundSetMasterVolume(c.master), SOUND_OK);
    ASSERT_EQ(soundSetVolume(s, (uint32_t)c.volume), SOUND_OK);
    int32_t v = 1;
    hsndBufferGetVolume(s->buffer, &v);
    EXPECT_EQ(v, c.hundredths) << c.volume << " at master " << c.master;
  }
  soundSetMasterVolume(32767);
  soundSetVolume(s, 16384);
  EXPECT_EQ(soundSetMasterVolume(40000), SOUND_ERR_UNKNOWN);
  int32_t v = 0;
  hsndBufferGetVolume(s->buffer, &v);
  EXPECT_EQ(v, -999);
  EXPECT_STREQ(soundErrorText(-1), "sound: unknown error");
  soundSetMasterVolume(0);
  hsndBufferGetVolume(s->buffer, &v);
  EXPECT_EQ(v, -10000);
}

TEST_F(Sound, ErrorCodesAndTexts) {
  soundStream *s = soundCreate(SOUND_STREAM, SOUND_FMT_16BIT);
  EXPECT_EQ(soundOpen(s, "missing"), SOUND_ERR_FILE_NOT_FOUND);
  EXPECT_STREQ(soundErrorText(-1), "sound: file not found");
  EXPECT_EQ(s->io.handle, -1);
  EXPECT_EQ(soundPlay(s), SOUND_ERR_NO_SOUND);  // no buffer yet
  EXPECT_EQ(soundIsPlaying(nullptr), 0);
  EXPECT_STREQ(soundErrorText(-1), "sound: no sound");
  gSources["a"] = source(100);
  ASSERT_EQ(soundOpen(s, "a"), SOUND_OK);
  EXPECT_EQ(soundStop(s), SOUND_ERR_NOT_PLAYING);
  EXPECT_EQ(soundService(s), SOUND_ERR_NOT_PLAYING);
  EXPECT_STREQ(soundErrorText(0), "sound: No error");
  EXPECT_STREQ(soundErrorText(8), "sound: SOS detection failure");
  EXPECT_STREQ(soundErrorText(31), "sound: no memory available");
  EXPECT_STREQ(soundErrorText(33), "sound: unknown error");
  EXPECT_STREQ(soundErrorText(-7), "sound: unknown error");

  soundShutdown();
  EXPECT_EQ(soundCreate(0, 0), nullptr);
  EXPECT_STREQ(soundErrorText(-1), "sound: not initialized");
  EXPECT_EQ(soundPlay(nullptr), SOUND_ERR_NOT_INITIALIZED);
  EXPECT_EQ(soundSetMasterVolume(100), SOUND_ERR_NOT_INITIALIZED);
}

// Destroying a sound reports event 1 to a callback still set, and closes
// its source.
TEST_F(Sound, DestroyReportsAndCloses) {
  gSources["a"] = source(20000);
  Events ev;
  soundStream *s = open(SOUND_STREAM, "a", &ev);
  soundPlay(s);
  run(kStep);
  EXPECT_EQ(soundDestroy(s), SOUND_OK);
  EXPECT_EQ(ev.finished, 1);
  EXPECT_EQ(gCloses, 1);
}

// The run-time library's file calls, the defaults at start, find files
// by Windows-style names.
TEST_F(Sound, LowLevelFileCallbacks) {
  soundSetDefaultIoCallbacks(hwfOpen, hwfClose, hwfRead, hwfWrite, hwfSeek, hwfTell, hwfLength);
  mkdir("snd", 0755);
  std::vector<uint8_t> bytes = source(1000);
  FILE *f = fopen("snd/tone.raw", "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  soundStream *s = open(0, "SND\\Tone.RAW");
  ASSERT_NE(s->buffer, nullptr);
  soundPlay(s);
  run(kStep * 2);
  EXPECT_EQ(matching(0, 0), 1000u);
}

}  // namespace
