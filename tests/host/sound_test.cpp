// The host sound device on a loopback device: cursors move with what is
// rendered, samples come out exact, and the controls act as specified.
#include "host/hsound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

const uint32_t kRate = 22050;
const uint32_t kAll = HSND_BUFFER_CTRLVOLUME | HSND_BUFFER_CTRLPAN | HSND_BUFFER_CTRLFREQUENCY |
                      HSND_BUFFER_GETCURRENTPOSITION2;

class HSound : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_EQ(hsndCreateLoopback(kRate, &dev), HSND_OK); }
  void TearDown() override {
    for (HSndBuffer *b : buffers) hsndBufferRelease(b);
    hsndRelease(dev);
  }

  HSndBuffer *make(int channels, int bits, uint32_t frames, uint32_t flags = kAll) {
    HSndWaveFormat f{HSND_FORMAT_PCM, (uint16_t)channels, kRate, 0, (uint16_t)(channels * bits / 8),
                     (uint16_t)bits};
    f.avgBytesPerSec = kRate * f.blockAlign;
    HSndBufferDesc d{sizeof d, flags, frames * f.blockAlign, 0, &f};
    HSndBuffer *b = nullptr;
    EXPECT_EQ(hsndCreateBuffer(dev, &d, &b), HSND_OK);
    buffers.push_back(b);
    return b;
  }

  // A stereo 16-bit buffer whose frame i holds (i % 20000, -(i % 20000)).
  HSndBuffer *ramp(uint32_t frames) {
    HSndBuffer *b = make(2, 16, frames);
    fill(b, 0, frames, [](uint32_t i, int ch) { return (int16_t)(ch ? -(int)(i % 20000) : i % 20000); });
    return b;
  }

  template <typename F>
  void fill(HSndBuffer *b, uint32_t fromFrame, uint32_t frames, F value) {
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(hsndBufferLock(b, fromFrame * 4, frames * 4, &p1, &n1, &p2, &n2, 0), HSND_OK);
    for (uint32_t i = 0; i < frames; i++)
      for (int ch = 0; ch < 2; ch++) {
        uint32_t at = (i * 2 + ch) * 2;
        int16_t v = value(fromFrame + i, ch);
        memcpy(at < n1 ? (uint8_t *)p1 + at : (uint8_t *)p2 + (at - n1), &v, 2);
      }
    EXPECT_EQ(hsndBufferUnlock(b, p1, n1, p2, n2), HSND_OK);
  }

  std::vector<int16_t> render(uint32_t frames) {
    std::vector<int16_t> out(frames * 2);
    EXPECT_EQ(hsndRender(dev, out.data(), frames), HSND_OK);
    return out;
  }

  uint32_t playFrame(HSndBuffer *b) {
    uint32_t play = 0, write = 0;
    EXPECT_EQ(hsndBufferGetCurrentPosition(b, &play, &write), HSND_OK);
    return play / 4;
  }

  HSndDevice *dev = nullptr;
  std::vector<HSndBuffer *> buffers;
};

// The play cursor is exactly the frames rendered; the write cursor runs a
// short, bounded way ahead; the samples come out as stored.
TEST_F(HSound, CursorsFollowTheRenderedFrames) {
  HSndBuffer *b = ramp(8192);
  ASSERT_EQ(hsndBufferPlay(b, 0), HSND_OK);
  std::vector<int16_t> out = render(1000);
  uint32_t play, write;
  ASSERT_EQ(hsndBufferGetCurrentPosition(b, &play, &write), HSND_OK);
  EXPECT_EQ(play, 1000u * 4);
  EXPECT_GT(write, play);
  EXPECT_LE(write - play, 1024u * 4);
  for (uint32_t i = 0; i < 1000; i++) {
    ASSERT_EQ(out[2 * i], (int16_t)i) << i;
    ASSERT_EQ(out[2 * i + 1], (int16_t)-(int)i) << i;
  }
  uint32_t status;
  ASSERT_EQ(hsndBufferGetStatus(b, &status), HSND_OK);
  EXPECT_EQ(status, HSND_STATUS_PLAYING);
}

// A one-shot stops at its end with the cursor back at 0; a looping buffer
// wraps around; stop keeps the cursor and play goes on from it.
TEST_F(HSound, OneShotLoopingAndStop) {
  HSndBuffer *once = ramp(1000);
  hsndBufferPlay(once, 0);
  std::vector<int16_t> out = render(1500);
  EXPECT_EQ(out[2 * 999], 999);
  EXPECT_EQ(out[2 * 1000], 0);
  EXPECT_EQ(out[2 * 1499], 0);
  uint32_t status = 1;
  hsndBufferGetStatus(once, &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(playFrame(once), 0u);

  HSndBuffer *loop = ramp(1000);
  hsndBufferPlay(loop, HSND_PLAY_LOOPING);
  out = render(2500);
  for (uint32_t i = 0; i < 2500; i++) ASSERT_EQ(out[2 * i], (int16_t)(i % 1000)) << i;
  EXPECT_EQ(playFrame(loop), 500u);
  hsndBufferGetStatus(loop, &status);
  EXPECT_EQ(status, HSND_STATUS_PLAYING | HSND_STATUS_LOOPING);

  ASSERT_EQ(hsndBufferStop(loop), HSND_OK);
  render(300);
  EXPECT_EQ(playFrame(loop), 500u);
  hsndBufferPlay(loop, HSND_PLAY_LOOPING);
  out = render(10);
  EXPECT_EQ(out[0], 500);

  ASSERT_EQ(hsndBufferSetCurrentPosition(loop, 200 * 4), HSND_OK);
  out = render(10);
  EXPECT_EQ(out[0], 200);
  EXPECT_EQ(playFrame(loop), 210u);
}

// Bytes between the play and write cursors are already with the device:
// rewriting them is not heard, rewriting beyond the write cursor is.
TEST_F(HSound, OnlyBytesBeyondTheWriteCursorCanChange) {
  HSndBuffer *b = make(2, 16, 4096);
  hsndBufferPlay(b, HSND_PLAY_LOOPING);
  render(100);
  uint32_t play, write;
  hsndBufferGetCurrentPosition(b, &play, &write);
  uint32_t committed = (write - play) / 4;
  fill(b, play / 4, committed, [](uint32_t, int) { return (int16_t)9; });
  fill(b, write / 4, 2000, [](uint32_t, int) { return (int16_t)7; });
  std::vector<int16_t> out = render(committed + 2000);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2 * (committed - 1)], 0);
  EXPECT_EQ(out[2 * committed], 7);
  EXPECT_EQ(out[2 * (committed + 1999)], 7);
}

TEST_F(HSound, LockGivesTwoRegionsAroundTheEnd) {
  HSndBuffer *b = make(2, 16, 1000);
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(hsndBufferLock(b, 3600, 800, &p1, &n1, &p2, &n2, 0), HSND_OK);
  EXPECT_EQ(n1, 400u);
  EXPECT_EQ(n2, 400u);
  EXPECT_EQ((uint8_t *)p1 - (uint8_t *)p2, 3600);
  hsndBufferUnlock(b, p1, n1, p2, n2);
  ASSERT_EQ(hsndBufferLock(b, 0, 0, &p1, &n1, &p2, &n2, HSND_LOCK_ENTIREBUFFER), HSND_OK);
  EXPECT_EQ(n1, 4000u);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(hsndBufferLock(b, 4000, 4, &p1, &n1, &p2, &n2, 0), HSND_ERR_INVALIDPARAM);
  EXPECT_EQ(hsndBufferLock(b, 0, 4004, &p1, &n1, &p2, &n2, 0), HSND_ERR_INVALIDPARAM);
}

// 8-bit mono reaches both channels as 16-bit; pan attenuates one side;
// volume follows hundredths of a decibel, -10000 being silence.
TEST_F(HSound, FormatsPanAndVolume) {
  HSndBuffer *b = make(1, 8, 2000);
  void *p1, *p2;
  uint32_t n1, n2;
  hsndBufferLock(b, 0, 2000, &p1, &n1, &p2, &n2, 0);
  memset(p1, 0x80 + 10, n1);
  hsndBufferUnlock(b, p1, n1, p2, n2);
  hsndBufferPlay(b, HSND_PLAY_LOOPING);
  std::vector<int16_t> out = render(100);
  EXPECT_EQ(out[0], 10 * 256);
  EXPECT_EQ(out[1], 10 * 256);

  ASSERT_EQ(hsndBufferSetPan(b, HSND_PAN_LEFT), HSND_OK);
  out = render(2000);  // the pan is heard from the next segment on
  EXPECT_EQ(out[2 * 1999], 10 * 256);
  EXPECT_EQ(out[2 * 1999 + 1], 0);
  hsndBufferSetPan(b, 0);

  struct {
    int32_t volume;
    double gain;
  } cases[] = {{0, 1.0}, {-600, 0.501}, {-2000, 0.1}, {-10000, 0.0}};
  for (const auto &c : cases) {
    ASSERT_EQ(hsndBufferSetVolume(b, c.volume), HSND_OK);
    out = render(2000);
    EXPECT_NEAR(out[2 * 1999] / 2560.0, c.gain, 0.01) << c.volume;
    int32_t v;
    hsndBufferGetVolume(b, &v);
    EXPECT_EQ(v, c.volume);
  }
  EXPECT_EQ(hsndBufferSetVolume(b, 1), HSND_ERR_INVALIDPARAM);
  EXPECT_EQ(hsndBufferSetVolume(b, -10001), HSND_ERR_INVALIDPARAM);
  HSndBuffer *plain = make(1, 16, 100, HSND_BUFFER_GETCURRENTPOSITION2);
  EXPECT_EQ(hsndBufferSetVolume(plain, -100), HSND_ERR_CONTROLUNAVAIL);
  EXPECT_EQ(hsndBufferSetFrequency(plain, 11025), HSND_ERR_CONTROLUNAVAIL);
}

// The frequency sets how fast the cursor moves through the bytes.
TEST_F(HSound, FrequencyScalesTheCursor) {
  HSndBuffer *b = ramp(20000);
  ASSERT_EQ(hsndBufferSetFrequency(b, 2 * kRate), HSND_OK);
  hsndBufferPlay(b, 0);
  render(1024);
  EXPECT_EQ(playFrame(b), 2048u);
  uint32_t hz;
  hsndBufferGetFrequency(b, &hz);
  EXPECT_EQ(hz, 2 * kRate);
  hsndBufferSetFrequency(b, HSND_FREQUENCY_ORIGINAL);
  hsndBufferGetFrequency(b, &hz);
  EXPECT_EQ(hz, kRate);
  EXPECT_EQ(hsndBufferSetFrequency(b, 50), HSND_ERR_INVALIDPARAM);
}

// A duplicate plays the same bytes with a cursor of its own; two buffers
// playing at once are mixed.
TEST_F(HSound, DuplicatesShareBytesAndMix) {
  HSndBuffer *b = ramp(4000);
  HSndBuffer *copy = nullptr;
  ASSERT_EQ(hsndDuplicateBuffer(dev, b, &copy), HSND_OK);
  buffers.push_back(copy);
  hsndBufferSetCurrentPosition(copy, 1000 * 4);
  hsndBufferPlay(b, 0);
  hsndBufferPlay(copy, 0);
  std::vector<int16_t> out = render(100);
  EXPECT_EQ(out[2 * 10], 10 + 1010);
  EXPECT_EQ(playFrame(b), 100u);
  EXPECT_EQ(playFrame(copy), 1100u);
}

TEST_F(HSound, RefusesBadBuffers) {
  HSndWaveFormat f{HSND_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16};
  HSndBufferDesc d{sizeof d, kAll, 4000, 0, &f};
  HSndBuffer *b = nullptr;
  struct {
    const char *what;
    void (*change)(HSndWaveFormat &, HSndBufferDesc &);
  } cases[] = {
      {"no bytes", [](HSndWaveFormat &, HSndBufferDesc &d) { d.bufferBytes = 0; }},
      {"no format", [](HSndWaveFormat &, HSndBufferDesc &d) { d.format = nullptr; }},
      {"three channels", [](HSndWaveFormat &f, HSndBufferDesc &) { f.channels = 3; f.blockAlign = 6; }},
      {"12 bits", [](HSndWaveFormat &f, HSndBufferDesc &) { f.bitsPerSample = 12; }},
      {"block align", [](HSndWaveFormat &f, HSndBufferDesc &) { f.blockAlign = 2; }},
      {"not PCM", [](HSndWaveFormat &f, HSndBufferDesc &) { f.formatTag = 2; }},
  };
  for (const auto &c : cases) {
    HSndWaveFormat f2 = f;
    HSndBufferDesc d2 = d;
    d2.format = &f2;
    c.change(f2, d2);
    EXPECT_EQ(hsndCreateBuffer(dev, &d2, &b), HSND_ERR_INVALIDPARAM) << c.what;
    EXPECT_EQ(b, nullptr);
  }
  EXPECT_EQ(hsndRender(nullptr, nullptr, 10), HSND_ERR_INVALIDCALL);
}

// The primary buffer takes a format and plays always; it has no cursors.
TEST_F(HSound, PrimaryBuffer) {
  HSndBufferDesc d{sizeof d, HSND_BUFFER_PRIMARY, 0, 0, nullptr};
  HSndBuffer *p = nullptr;
  ASSERT_EQ(hsndCreateBuffer(dev, &d, &p), HSND_OK);
  buffers.push_back(p);
  HSndWaveFormat f{HSND_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16}, back{};
  EXPECT_EQ(hsndBufferSetFormat(p, &f), HSND_OK);
  hsndBufferGetFormat(p, &back);
  EXPECT_EQ(back.samplesPerSec, 44100u);
  uint32_t play, write;
  EXPECT_EQ(hsndBufferGetCurrentPosition(p, &play, &write), HSND_ERR_INVALIDCALL);
  HSndCaps caps;
  hsndGetCaps(dev, &caps);
  EXPECT_TRUE(caps.flags & HSND_CAPS_PRIMARYSTEREO);
  EXPECT_TRUE(caps.flags & HSND_CAPS_PRIMARY16BIT);
}

// -- 3-D buffers, listener and room ------------------------------------------

const uint32_t k3D = HSND_BUFFER_CTRL3D | HSND_BUFFER_CTRLVOLUME | HSND_BUFFER_MUTE3DATMAXDISTANCE;

// A looping mono tone; with 3-D control unless flags say otherwise.
HSndBuffer *tone(HSound &t, uint32_t flags) {
  HSndBuffer *b = t.make(1, 16, 4410, flags);
  void *p1, *p2;
  uint32_t n1, n2;
  hsndBufferLock(b, 0, 0, &p1, &n1, &p2, &n2, HSND_LOCK_ENTIREBUFFER);
  for (uint32_t i = 0; i < n1 / 2; i++) ((int16_t *)p1)[i] = (int16_t)(20000 * std::sin(i * 0.2));
  hsndBufferUnlock(b, p1, n1, p2, n2);
  return b;
}

double level(HSound &t, int frames = 4096) {
  t.render(2048);
  std::vector<int16_t> out = t.render(frames);
  double sum = 0;
  for (int16_t v : out) sum += (double)v * v;
  return std::sqrt(sum / out.size());
}

TEST_F(HSound, ListenerSettingsWaitForTheCommit) {
  HSndBufferDesc d{sizeof d, HSND_BUFFER_PRIMARY | HSND_BUFFER_CTRL3D, 0, 0, nullptr};
  HSndBuffer *primary = nullptr;
  ASSERT_EQ(hsndCreateBuffer(dev, &d, &primary), HSND_OK);
  buffers.push_back(primary);
  HSndListener *l = nullptr;
  ASSERT_EQ(hsndGetListener(primary, &l), HSND_OK);
  HSndBuffer *b = tone(*this, k3D);
  ASSERT_EQ(hsndBufferPlay(b, HSND_PLAY_LOOPING), HSND_OK);
  double full = level(*this);
  ASSERT_EQ(hsndBuffer3DSetMinDistance(b, 5), HSND_OK);
  ASSERT_EQ(hsndBuffer3DSetPosition(b, 0, 0, 20), HSND_OK);
  EXPECT_NEAR(level(*this) / full, 0.25, 0.01);  // (5 / 20) ^ 1
  EXPECT_EQ(hsndListenerSetRolloffFactor(l, 0.5f, HSND_3D_DEFERRED), HSND_OK);
  EXPECT_NEAR(level(*this) / full, 0.25, 0.01);
  EXPECT_EQ(hsndListenerCommitDeferredSettings(l), HSND_OK);
  EXPECT_NEAR(level(*this) / full, 0.5, 0.01);
  EXPECT_EQ(hsndListenerSetRolloffFactor(l, 0.0f, HSND_3D_IMMEDIATE), HSND_OK);
  EXPECT_NEAR(level(*this) / full, 1.0, 0.01);
  // A duplicate keeps the settings; the maximum mutes beyond it.
  HSndBuffer *copy = nullptr;
  ASSERT_EQ(hsndDuplicateBuffer(dev, b, &copy), HSND_OK);
  buffers.push_back(copy);
  HSnd3DParams p{};
  ASSERT_EQ(hsndBuffer3DGetParameters(copy, &p), HSND_OK);
  EXPECT_EQ(p.minDistance, 5.0f);
  EXPECT_EQ(p.z, 20.0f);
  EXPECT_EQ(hsndBuffer3DSetMaxDistance(b, 19.5f), HSND_OK);
  EXPECT_EQ(level(*this), 0);
  EXPECT_EQ(hsndListenerSetRolloffFactor(l, 11.0f, 0), HSND_ERR_INVALIDPARAM);
  EXPECT_EQ(hsndListenerSetDistanceFactor(l, 0.0f, 0), HSND_ERR_INVALIDPARAM);
  hsndListenerRelease(l);
  HSndBufferDesc plain{sizeof plain, HSND_BUFFER_PRIMARY, 0, 0, nullptr};
  HSndBuffer *flat = nullptr;
  ASSERT_EQ(hsndCreateBuffer(dev, &plain, &flat), HSND_OK);
  buffers.push_back(flat);
  EXPECT_EQ(hsndGetListener(flat, &l), HSND_ERR_CONTROLUNAVAIL);
}

TEST_F(HSound, ThreeDControlsCheckTheirBufferAndValues) {
  HSndBuffer *flat = make(1, 16, 100);
  HSndBuffer *b = tone(*this, k3D);
  EXPECT_EQ(hsndBuffer3DSetPosition(flat, 1, 2, 3), HSND_ERR_CONTROLUNAVAIL);
  EXPECT_EQ(hsndBuffer3DSetMode(b, 1), HSND_ERR_INVALIDPARAM);  // head-relative is not offered
  EXPECT_EQ(hsndBuffer3DSetMinDistance(b, 0), HSND_ERR_INVALIDPARAM);
  EXPECT_EQ(hsndBuffer3DSetMaxDistance(b, -1), HSND_ERR_INVALIDPARAM);
  EXPECT_EQ(hsndBuffer3DSetPosition(b, NAN, 0, 0), HSND_ERR_INVALIDPARAM);
  HSnd3DParams p{};
  ASSERT_EQ(hsndBuffer3DGetParameters(b, &p), HSND_OK);
  EXPECT_EQ(p.mode, HSND_3D_NORMAL);
  EXPECT_EQ(p.minDistance, 1.0f);
  EXPECT_EQ(p.maxDistance, 1e9f);
}

// The environment is one reverb that 3-D buffers feed and 2-D ones do not.
TEST_F(HSound, RoomProperties) {
  uint32_t support = 0, env = 0, mode = 1;
  ASSERT_EQ(hsndPropertyQuerySupport(dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ALLPARAMETERS, &support), HSND_OK);
  EXPECT_EQ(support, HSND_PROPERTY_GET | HSND_PROPERTY_SET);
  EXPECT_EQ(hsndPropertySet(dev, HSND_PROPSET_VOICEMANAGER, HSND_VOICEMANAGER_MODE, &mode, 4), HSND_OK);
  EXPECT_EQ(hsndPropertyQuerySupport(dev, HSND_PROPSET_EAX_LISTENER, 7, &support), HSND_ERR_CONTROLUNAVAIL);
  EXPECT_EQ(support, 0u);
  int32_t room = 0;
  ASSERT_EQ(hsndPropertyGet(dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ROOM, &room, 4), HSND_OK);
  EXPECT_EQ(room, -10000);  // a new device is dry
  env = 26;
  EXPECT_EQ(hsndPropertySet(dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ENVIRONMENT, &env, 4), HSND_ERR_INVALIDPARAM);
  room = 1;
  EXPECT_EQ(hsndPropertySet(dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ROOM, &room, 4), HSND_ERR_INVALIDPARAM);
  EXPECT_EQ(hsndPropertySet(dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ROOM, &room, 2), HSND_ERR_INVALIDPARAM);
  env = 10;
  ASSERT_EQ(hsndPropertySet(dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ENVIRONMENT, &env, 4), HSND_OK);
  HSndEaxListener all{};
  ASSERT_EQ(hsndPropertyGet(dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ALLPARAMETERS, &all, sizeof all), HSND_OK);
  EXPECT_EQ(all.environment, 10u);
  EXPECT_GT(all.room, -10000);  // the preset's own level

  auto tail = [&](uint32_t flags) {
    HSndBuffer *b = tone(*this, flags);
    hsndBufferPlay(b, 0);
    render(4410 + 512);
    std::vector<int16_t> out = render(8192);
    double sum = 0;
    for (int16_t v : out) sum += (double)v * v;
    return sum;
  };
  EXPECT_EQ(tail(HSND_BUFFER_CTRLVOLUME), 0);
  EXPECT_GT(tail(k3D), 0);
}

// Releasing the device closes it there and then, whatever plays: the thread
// that feeds the output ends, OpenAL lets the device go (a device left open
// makes the library abort at exit), and the buffer and listener still held
// refuse to play or change until they are released. On OpenAL's null
// output, a device with threads of its own, in a process of its own whose
// exit code tells the step that failed.
int releaseWhilePlaying() {
  HSndDevice *dev = nullptr;
  if (hsndCreate(&dev) != HSND_OK) return 2;
  HSndWaveFormat f{HSND_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16};
  HSndBufferDesc d{sizeof d, kAll, 22050 * 2, 0, &f};
  HSndBufferDesc p{sizeof p, HSND_BUFFER_PRIMARY | HSND_BUFFER_CTRL3D, 0, 0, nullptr};
  HSndBuffer *b = nullptr, *primary = nullptr;
  HSndListener *l = nullptr;
  if (hsndCreateBuffer(dev, &d, &b) != HSND_OK || hsndCreateBuffer(dev, &p, &primary) != HSND_OK ||
      hsndGetListener(primary, &l) != HSND_OK || hsndBufferPlay(b, HSND_PLAY_LOOPING) != HSND_OK)
    return 3;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  hsndRelease(dev);
  uint32_t status = 0;
  if (hsndBufferPlay(b, HSND_PLAY_LOOPING) != HSND_ERR_INVALIDCALL ||
      hsndBufferGetStatus(b, &status) != HSND_ERR_INVALIDCALL ||
      hsndBufferSetVolume(b, -100) != HSND_ERR_INVALIDCALL ||
      hsndListenerSetRolloffFactor(l, 2.0f, HSND_3D_IMMEDIATE) != HSND_ERR_INVALIDCALL)
    return 4;
  hsndListenerRelease(l);
  hsndBufferRelease(primary);
  return 0;  // b is still held at exit, as a loaded sound is at the game's
}

TEST(HSoundDevice, ReleaseClosesTheDeviceWhateverPlays) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(releaseWhilePlaying()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
