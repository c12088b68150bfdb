// Sound effects on a loopback device: start-up, wave loading (plain and
// compressed, good and bad), what is heard for each volume, pitch, distance
// and position, the room's reverb, the pause, and the no-device path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "host/hrand.h"
#include "host/hsound.h"
#include "sndrig.h"
#include "testgame.h"
#include "tests/audio/audiotest.h"
#include "tools/acmwrite.h"
#include "zent/ztsnd.h"

namespace {

const uint32_t kOut = 44100;  // the loopback's rate: a 22050 Hz wave at pitch 1.0 plays one to one

// Each test gets a fresh loopback device that ztSnd is pointed at before ztSndInit. TearDown frees
// every tracked instance before the wave records that made them are destroyed, and only then shuts
// the sound down.
class Snd : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DREL_HEADLESS", "1", 1);
    ASSERT_EQ(hsndCreateLoopback(kOut, &dev), HSND_OK);
    ztSndUseDevice(dev);
    ASSERT_EQ(ztSndInit(), 0);
  }
  void TearDown() override {
    for (ztSoundInstance* s : instances) ztSndFree(s);
    waves.clear();
    ztSndShutdown();
  }

  // A 3-D effect playing looping a 22050 Hz sine of period 50.
  ztSoundInstance* sine(int amplitude = 30000, int samples = 22050) {
    // The default 22050 samples is one second at the wave's own rate; at pitch 0 each sample spans
    // two output frames.
    ztSoundInstance* s = instanceOf(riffWave(1, 22050, 16, sinePcm(samples, 50, amplitude)));
    return s;
  }
  // The WaveRecord is kept alive in waves because the instance is made from its master; a null
  // instance is not tracked.
  ztSoundInstance* instanceOf(const std::vector<uint8_t>& file) {
    waves.push_back(std::make_unique<WaveRecord>(file));
    ztSoundInstance* s = ztSndCreateInstance(waves.back()->master());
    if (s) instances.push_back(s);
    return s;
  }
  // Turning reverb off leaves only the direct sound in the measured levels.
  void dry() { ztSndSetEnvEnabled(0); }
  // The steady RMS of what plays: a warm-up, then the measure.
  double heard(int channel = -1) {
    // The first 4096 frames are thrown away so the measured level has settled; channel -1 measures
    // all channels.
    render(dev, 4096);
    return rms(render(dev, 8192), channel);
  }
  // Reads back the device's attenuation in hundredths of a decibel (0 is full, -10000 silent); v
  // starts at 1, so a failed read cannot pass for full volume.
  int32_t attenuation(ztSoundInstance* s) {
    int32_t v = 1;
    EXPECT_EQ(hsndBufferGetVolume(s->buffer, &v), HSND_OK);
    return v;
  }

  HSndDevice* dev = nullptr;
  std::vector<std::unique_ptr<WaveRecord>> waves;
  std::vector<ztSoundInstance*> instances;
};

// Init on the loopback reports reverb support and enables it with environment 3, written to the
// device's listener property. The CD volume starts at 0.8, effects and voice at 1.0, and the music
// track at -2.
TEST_F(Snd, StartUpSetsTheRoomAndTheVolumes) {
  EXPECT_EQ(ztSndGetEAXIsSupported(), 1);
  EXPECT_EQ(ztSndGetEnvEnabled(), 1);
  EXPECT_EQ(ztSndGetEnvironment(), 3);
  uint32_t env = 0;
  ASSERT_EQ(hsndPropertyGet(dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ENVIRONMENT, &env, sizeof env), HSND_OK);
  EXPECT_EQ(env, 3u);
  EXPECT_FLOAT_EQ(ztSndGetCdVolume(), 0.8f);
  EXPECT_FLOAT_EQ(ztSndGetEffectsVolume(), 1.0f);
  EXPECT_FLOAT_EQ(ztSndGetVoiceVolume(), 1.0f);
  EXPECT_EQ(ztSndGetMusicTrack(), -2);
}

// -- waves ---------------------------------------------------------------------

std::vector<uint8_t> bufferBytes(ztSoundInstance* s) {
  // Locks the entire buffer and copies only the first region; a failed lock gives an empty vector.
  void *p1, *p2;
  uint32_t n1, n2;
  if (hsndBufferLock(s->buffer, 0, 0, &p1, &n1, &p2, &n2, HSND_LOCK_ENTIREBUFFER) != HSND_OK) return {};
  std::vector<uint8_t> out((uint8_t*)p1, (uint8_t*)p1 + n1);
  hsndBufferUnlock(s->buffer, p1, n1, p2, n2);
  return out;
}

TEST_F(Snd, PlainWavesOfEveryShapeLoad) {
  // Chunks may come before fmt, unknown and odd-sized chunks are passed over, and only the first
  // data chunk counts (the third case yields the three odd bytes). An fmt chunk longer than 16
  // bytes is accepted.
  std::vector<uint8_t> pcm = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<uint8_t> odd = {9, 8, 7};
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int channels, bits, rate;
    std::vector<uint8_t> data;
  } cases[] = {
      {"mono 8", riffWave(1, 11025, 8, pcm), 1, 8, 11025, pcm},
      {"stereo 16", riffWave(2, 44100, 16, pcm), 2, 16, 44100, pcm},
      {"chunks before fmt, odd chunks, a second data",
       riffFile({{"LIST", odd}, {"junk", {}}, {"fmt ", fmtBody(1, 1, 22050, 8)}, {"cue ", odd},
                 {"data", odd}, {"data", pcm}}),
       1, 8, 22050, odd},
      {"fmt with extra bytes", riffFile({{"fmt ", [] {
                                            auto b = fmtBody(1, 2, 22050, 8);
                                            b.insert(b.end(), {0, 0});
                                            return b;
                                          }()},
                                         {"data", pcm}}),
       2, 8, 22050, pcm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaveRecord w(c.file, "plain");
    ztSoundInstance* m = w.master();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(w.r.data, nullptr);  // the file's bytes are freed
    EXPECT_STREQ(m->name, "plain");
    EXPECT_EQ(m->baseRate, c.rate);
    HSndWaveFormat f{};
    ASSERT_EQ(hsndBufferGetFormat(m->buffer, &f), HSND_OK);
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(f.bitsPerSample, c.bits);
    // Only whole frames reach the buffer: 12 bytes of 16-bit stereo (blockAlign 4) stay 12, and 3
    // bytes of 8-bit mono (blockAlign 1) stay 3.
    std::vector<uint8_t> whole(c.data.begin(), c.data.begin() + c.data.size() / f.blockAlign * f.blockAlign);
    EXPECT_EQ(bufferBytes(m), whole);
    HSnd3DParams p{};
    ASSERT_EQ(hsndBuffer3DGetParameters(m->buffer, &p), HSND_OK);
    // Every master gets minimum distance 5 and maximum 500, the range
    // DistanceRollsOffAndMutesBeyondTheMaximum measures.
    EXPECT_EQ(p.minDistance, 5.0f);
    EXPECT_EQ(p.maxDistance, 500.0f);
  }
}

std::vector<uint8_t> fixture(const char* name, const char* ext) { return readFile(fixturePath(name, ext)); }

TEST_F(Snd, CompressedWavesDecodeToTheirPcm) {
  struct Case {
    const char* name;
    int channels, rate;
  } cases[] = {{"l1_mono", 1, 22050}, {"l2_stereo_ids", 2, 44100}, {"l5_mono_r1", 1, 8000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pcm = fixture(c.name, ".pcm");
    WaveRecord w(wavcFile((uint32_t)pcm.size(), c.channels, 16, c.rate, fixture(c.name, ".acm")));
    ASSERT_NE(w.master(), nullptr);
    EXPECT_EQ(w.master()->baseRate, c.rate);
    EXPECT_EQ(bufferBytes(w.master()), pcm);
    // An instance plays the same bytes.
    ztSoundInstance* s = ztSndCreateInstance(w.master());
    EXPECT_EQ(bufferBytes(s), pcm);
    ztSndFree(s);
  }
}

// A stream whose second block does not decode: the first block's values,
// then silence to the header's size.
TEST_F(Snd, AShortDecodeLeavesSilence) {
  const int rows = 100;
  AcmBitWriter w;
  acmwHeader(w, 2 * rows, 1, 22050, 0, rows);
  w.put(15, 4);
  w.put(1, 16);
  w.put(16, 5);
  // Each value is written 32768 above the sample expected back, as the check below shows.
  for (int r = 0; r < rows; r++) w.put((uint32_t)(1000 + r + 32768), 16);
  w.put(0, 4);
  w.put(0, 16);
  w.put(1, 5);  // a failing id
  w.flush();
  WaveRecord wave(wavcFile(4 * rows, 1, 16, 22050, w.bytes));
  ASSERT_NE(wave.master(), nullptr);
  std::vector<uint8_t> got = bufferBytes(wave.master());
  // The buffer is the header's 4·rows bytes (400 for 100 rows): the first 200 hold the decoded
  // block and the last 200 stay zero.
  ASSERT_EQ(got.size(), 4u * rows);
  for (int r = 0; r < rows; r++) EXPECT_EQ((int16_t)(got[2 * r] | got[2 * r + 1] << 8), 1000 + r);
  for (int i = 2 * rows; i < 4 * rows; i++) ASSERT_EQ(got[i], 0) << i;
}

// A refused wave says why on the console and raises no box: the game goes on
// without that sound.
TEST_F(Snd, BadWavesAreRefusedWithTheirReasonAndNoBox) {
  std::vector<uint8_t> pcm(64, 0x40);
  std::vector<uint8_t> acm = fixture("l1_mono", ".acm");
  auto wavc = [&](uint32_t decoded, int channels, int bits, int rate) {
    return wavcFile(decoded, channels, bits, rate, acm);
  };
  // Overwrites the little-endian 32-bit field at byte offset at; in riffWave's layout, offset 40
  // is the data chunk size and 16 the fmt chunk size.
  auto patched = [](std::vector<uint8_t> f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) f[at + i] = (uint8_t)(v >> (8 * i));
    return f;
  };
  // A decoded size of 4954 is accepted for this stream, while 4956 is refused as larger than it.
  std::vector<uint8_t> good = wavc(4954, 1, 16, 22050);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* reason;
  } cases[] = {
      {"neither", {'W', 'A', 'V', 'E', 0, 0, 0, 0}, "not a RIFF or WAVC wave"},
      {"three bytes", {'R', 'I', 'F'}, "not a RIFF or WAVC wave"},
      {"riff header only", {'R', 'I', 'F', 'F', 4, 0, 0, 0}, "shorter than its header"},
      {"short fmt", riffFile({{"fmt ", std::vector<uint8_t>(14, 1)}, {"data", pcm}}), "fmt chunk shorter"},
      {"no fmt", riffFile({{"data", pcm}}), "no fmt chunk"},
      {"no data", riffFile({{"fmt ", fmtBody(1, 1, 22050, 16)}}), "no data chunk"},
      {"empty data", riffWave(2, 22050, 16, {1, 2}), "no samples"},
      {"not pcm", riffFile({{"fmt ", fmtBody(2, 1, 22050, 16)}, {"data", pcm}}), "not PCM"},
      {"12 bits", riffWave(1, 22050, 12, pcm), "bits per sample"},
      {"three channels", riffWave(3, 22050, 16, pcm), "not mono or stereo"},
      {"no channels", riffWave(0, 22050, 16, pcm), "not mono or stereo"},
      {"rate 50", riffWave(1, 50, 16, pcm), "sample rate"},
      {"data past the end", patched(riffWave(1, 22050, 16, pcm), 40, 65), "past the end"},
      {"data size 4 GB", patched(riffWave(1, 22050, 16, pcm), 40, 0xFFFFFFFF), "past the end"},
      {"fmt size 4 GB", patched(riffWave(1, 22050, 16, pcm), 16, 0xFFFFFFF0), "past the end"},
      {"wavc header cut", std::vector<uint8_t>(good.begin(), good.begin() + 20), "shorter than its header"},
      {"wavc data past the end", patched(good, 12, (uint32_t)acm.size() + 1), "outside the file"},
      {"wavc offset past the end", patched(good, 16, (uint32_t)good.size() + 1), "outside the file"},
      {"wavc offset wraps", patched(patched(good, 16, 0xFFFFFFF0), 12, 0x20), "outside the file"},
      {"wavc 8 bits", wavc(4954, 1, 8, 22050), "not 16"},
      {"wavc three channels", wavc(4954, 3, 16, 22050), "not mono or stereo"},
      {"wavc rate 0", wavc(4954, 1, 16, 0), "sample rate"},
      {"wavc nothing decoded", wavc(0, 1, 16, 22050), "no samples"},
      {"wavc larger than its stream", wavc(4956, 1, 16, 22050), "larger than its stream"},
      {"wavc 4 GB", wavc(0xFFFFFFFE, 1, 16, 22050), "longer than a sound effect"},
      {"wavc not compressed audio", wavcFile(64, 1, 16, 22050, pcm), "does not decode"},
      {"wavc stream cut to its header", patched(good, 12, 14), "does not decode"},
  };
  // For each case, stderr must carry "Bad Resource 'bad.wav'" and the case's reason with no box
  // caption; there is no master, the file's bytes are freed, and the console gets exactly one
  // line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testGame.printed.clear();
    testing::internal::CaptureStderr();
    WaveRecord w(c.file, "bad");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(w.master(), nullptr);
    EXPECT_EQ(w.r.data, nullptr);
    EXPECT_NE(err.find("Bad Resource 'bad.wav'"), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(err.find("Kelm: "), std::string::npos) << err;  // a headless box's caption
    ASSERT_EQ(testGame.printed.size(), 1u);
    EXPECT_NE(testGame.printed[0].find("Bad Resource 'bad.wav'"), std::string::npos);
  }
}

// -- what is heard ---------------------------------------------------------------

TEST_F(Snd, VolumeIsLinearInDecibels) {
  // The level is (class volume × percent − 100) × 100, clamped to −10000..0, with the class volume
  // clamped to 0..1. For example, 0.5 × 80 gives −6000, 0.001 in amplitude; 1.0 × 150 gives 0; and
  // 7.0 is clamped to 1.0, giving 0.
  dry();
  ztSoundInstance* s = sine();
  ztSndPlay(s, 1, 0, 0);
  double full = heard();
  ASSERT_GT(full, 5000);
  struct Case {
    float effects;
    int percent, voice;
    int32_t level;
    double ratio;
  } cases[] = {
      {1.0f, 100, 0, 0, 1.0},        {0.5f, 80, 0, -6000, 0.001},  {1.0f, 50, 0, -5000, 0.0031623},
      {0.25f, 100, 0, -7500, 1.778e-4}, {1.0f, 0, 0, -10000, 0},      {1.0f, 150, 0, 0, 1.0},
      {1.0f, -20, 0, -10000, 0},     {0.0f, 100, 1, 0, 1.0},  // a voice ignores the effects volume
      {7.0f, 100, 0, 0, 1.0},        {-3.0f, 100, 0, -10000, 0},  // the class volume is clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.effects << " " << c.percent << " voice " << c.voice);
    s->voice = c.voice;
    ztSndSetEffectsVolume(c.effects);
    ztSndSetVolume(s, c.percent);
    EXPECT_EQ(attenuation(s), c.level);
    // The tolerance is 3 % plus a tiny absolute term, so the zero ratios compare too.
    EXPECT_NEAR(heard() / full, c.ratio, c.ratio * 0.03 + 1e-6);
  }
}

// The period of what is rendered gives the rate the wave plays at.
TEST_F(Snd, PitchSetsTheRate) {
  // Pitch is clamped to ±1; the rate is base × (1 + p) for p ≥ 0 and base × (1 + p/2) below, so
  // 0.5 gives 33075 and −0.5 gives 16537.5, rounded to 16538.
  struct Case {
    float pitch;
    uint32_t hz;
  } cases[] = {{0.0f, 22050}, {1.0f, 44100}, {-1.0f, 11025}, {2.0f, 44100}, {0.5f, 33075}, {-0.5f, 16538}};
  dry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    ztSoundInstance* s = sine();
    ztSndPlay(s, 1, 0, c.pitch);
    uint32_t hz = 0;
    ASSERT_EQ(hsndBufferGetFrequency(s->buffer, &hz), HSND_OK);
    EXPECT_EQ(hz, c.hz);
    render(dev, 2048);
    std::vector<int16_t> out = render(dev, 44100);
    // A sine crosses zero twice per period, so the period in frames is 2·44100 over the crossings;
    // period 50 at 22050 Hz gives 100 output frames.
    double period = 2.0 * 44100 / zeroCrossings(out);
    EXPECT_NEAR(period, 50.0 * kOut / c.hz, 0.5);
    ztSndStop(s);
  }
}

// Random pitch spreads over both sides of the base rate (a 31-bit
// generator read as 15-bit would pin it at double).
TEST_F(Snd, RandomPitchUsesTheFifteenBitGenerator) {
  // A fixed seed keeps the sequence repeatable.
  hostSrand(7);
  ztSoundInstance* s = sine();
  ztSndSetRandomPitch(s, 1);
  int below = 0, above = 0;
  for (int i = 0; i < 40; i++) {
    // With random pitch on, whatever pitch is passed, the stored pitch stays within ±1 and the
    // rate within 11025..44100, and both sides of 22050 are hit.
    ztSndSetFrequency(s, i % 2 ? 1.0f : -1.0f);
    EXPECT_LE(std::fabs(s->pitch), 1.0f);
    uint32_t hz = 0;
    hsndBufferGetFrequency(s->buffer, &hz);
    EXPECT_GE(hz, 11025u);
    EXPECT_LE(hz, 44100u);
    (hz < 22050 ? below : above)++;
  }
  EXPECT_GT(below, 5);
  EXPECT_GT(above, 5);
}

TEST_F(Snd, DistanceRollsOffAndMutesBeyondTheMaximum) {
  dry();
  ztSoundInstance* s = sine();
  ztSndPlay(s, 1, 0, 0);
  ztSndSetPosition(s, 0, 0, 2);  // inside the minimum distance: full gain
  double near = heard();
  struct Case {
    float distance;
    double gain;
  } cases[] = {{5, 1.0}, {10, 0.758}, {40, 0.435}, {500, 0.158}, {501, 0}, {2000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    ztSndSetPosition(s, 0, 0, c.distance);
    EXPECT_NEAR(heard() / near, c.gain, 0.01 * c.gain + 1e-6);
  }
  // Switched off, the sound is heard as at the listener wherever it is.
  ztSndSet3DEnabled(s, 0);
  EXPECT_NEAR(heard() / near, 1.0, 0.01);
  ztSndSet3DEnabled(s, 1);
  // Turning 3-D back on at distance 2000 mutes the sound again.
  EXPECT_EQ(heard(), 0);
}

TEST_F(Snd, ASoundOnTheRightIsHeardOnTheRight) {
  dry();
  ztSoundInstance* s = sine();
  ztSndPlay(s, 1, 0, 0);
  ztSndSetPosition(s, 8, 0, 0);
  // Channel 0 is left and 1 is right; at x = 8 the right must be over four times the left, and
  // mirrored at x = −8.
  double left = heard(0), right = heard(1);
  EXPECT_GT(right, 4 * left);
  ztSndSetPosition(s, -8, 0, 0);
  EXPECT_GT(heard(0), 4 * heard(1));
}

// A short burst: the room goes on sounding after it; with room -10000 the
// output stops with the burst.
TEST_F(Snd, TheRoomLeavesATail) {
  // A 2205-sample one-shot at distance 3: once the burst plus 1024 frames are rendered, the next
  // 8192 frames hold only the room's sound.
  auto tail = [&] {
    ztSoundInstance* s = sine(30000, 2205);
    ztSndSetPosition(s, 0, 0, 3);
    ztSndPlay(s, 0, 0, 0);
    render(dev, 2205 * 2 + 1024);  // the burst, at pitch 0 two output frames a sample
    double t = rms(render(dev, 8192), -1);
    ztSndStop(s);
    return t;
  };
  ztSndSetEnvironment(8);
  EXPECT_GT(tail(), 50);
  ztSndSetEnvEnabled(0);
  // With reverb off the tail is exactly zero, and turning reverb on again brings it back.
  EXPECT_EQ(tail(), 0);
  ztSndSetEnvEnabled(1);
  EXPECT_GT(tail(), 50);
}

TEST_F(Snd, EnvironmentsWrapAndHoldWhileReverbIsOff) {
  auto property = [&] {
    uint32_t env = 99;
    hsndPropertyGet(dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ENVIRONMENT, &env, sizeof env);
    return (int)env;
  };
  struct Case {
    int set, remembered;
  } cases[] = {{5, 5}, {-1, 25}, {26, 0}, {-40, 25}, {1000, 0}, {25, 25}, {0, 0}};
  for (const Case& c : cases) {
    ztSndSetEnvironment(c.set);
    EXPECT_EQ(ztSndGetEnvironment(), c.remembered) << c.set;
    EXPECT_EQ(property(), c.remembered) << c.set;
  }
  ztSndSetEnvironment(9);
  ztSndSetEnvEnabled(0);
  EXPECT_EQ(ztSndGetEnvEnabled(), 0);
  int32_t room = 0;
  hsndPropertyGet(dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ROOM, &room, sizeof room);
  // Turning reverb off sets the room to −10000, its silent value.
  EXPECT_EQ(room, -10000);
  ztSndSetEnvironment(4);  // reverb off: nothing changes, not even the number
  EXPECT_EQ(ztSndGetEnvironment(), 9);
  EXPECT_EQ(property(), 9);
  // Turning reverb on again restores the kept environment 9 and a room above −10000.
  ztSndSetEnvEnabled(1);
  EXPECT_EQ(property(), 9);
  hsndPropertyGet(dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ROOM, &room, sizeof room);
  EXPECT_GT(room, -10000);
}

uint32_t playCursor(ztSoundInstance* s) {
  uint32_t play = 0, write = 0;
  hsndBufferGetCurrentPosition(s->buffer, &play, &write);
  return play;
}

TEST_F(Snd, PauseHoldsVoicesAndKeepsTheSavedVolumes) {
  // Three looping sines with different pause treatment: a voice, an effect exempt from the pause,
  // and a plain effect.
  ztSoundInstance* voice = sine();
  voice->voice = 1;
  ztSoundInstance* exempt = sine();
  ztSndSetIgnorePause(exempt, 1);
  ztSoundInstance* effect = sine();
  ztSndSetEffectsVolume(0.5f);
  ztSndSetVoiceVolume(0.75f);
  ztSndMusicVolume(0.6f);
  ztSndPlay(voice, 1, 0, 0);
  ztSndPlay(exempt, 1, 0, 0);
  ztSndPlay(effect, 1, 0, 0);
  render(dev, 1000);

  ztSndPauseAll();
  ztSndPauseAll();  // a second pause changes nothing
  EXPECT_FLOAT_EQ(ztSndGetEffectsVolume(), 0.5f);
  EXPECT_FLOAT_EQ(ztSndGetVoiceVolume(), 0.75f);
  EXPECT_FLOAT_EQ(ztSndGetCdVolume(), 0.6f);
  // During the pause the getters still return the saved volumes. The exempt effect keeps 0.5 × 100
  // = −5000 and the plain effect is muted to −10000.
  EXPECT_EQ(attenuation(exempt), -5000);
  EXPECT_EQ(attenuation(effect), -10000);
  uint32_t status = 0;
  hsndBufferGetStatus(voice->buffer, &status);
  EXPECT_EQ(status & HSND_STATUS_PLAYING, 0u);
  EXPECT_TRUE(ztSndIsPlaying(voice));  // held by the pause
  // The voice is stopped, with its play cursor held across 3000 rendered frames.
  uint32_t held = playCursor(voice);
  render(dev, 3000);
  EXPECT_EQ(playCursor(voice), held);

  ztSndSetEffectsVolume(0.25f);  // only the saved value, and the exempt sound
  EXPECT_FLOAT_EQ(ztSndGetEffectsVolume(), 0.25f);
  EXPECT_EQ(attenuation(exempt), -7500);
  EXPECT_EQ(attenuation(effect), -10000);

  ztSndResumeAll();
  EXPECT_FLOAT_EQ(ztSndGetEffectsVolume(), 0.25f);
  // Resuming applies the saved volumes: the effect gets 0.25 → −7500, the voice 0.75 → −2500, and
  // the voice continues from its held cursor.
  EXPECT_EQ(attenuation(effect), -7500);
  EXPECT_EQ(attenuation(voice), -2500);
  EXPECT_EQ(playCursor(voice), held);
  hsndBufferGetStatus(voice->buffer, &status);
  EXPECT_EQ(status, HSND_STATUS_PLAYING | HSND_STATUS_LOOPING);  // it goes on looping
  render(dev, 22050);                                           // past the wave's end (22050 samples, pitch 0)
  EXPECT_TRUE(ztSndIsPlaying(voice));
}

TEST_F(Snd, StopAndStopAllEndWhatPlays) {
  dry();
  ztSoundInstance* a = sine();
  ztSoundInstance* b = sine();
  ztSndPlay(a, 1, 0, 0);
  ztSndPlay(b, 0, 0, 0);
  // The one-shot b is played twice in a row.
  ztSndPlay(b, 0, 0, 0);
  render(dev, 500);
  EXPECT_TRUE(ztSndIsPlaying(a));
  ztSndStop(a);
  EXPECT_FALSE(ztSndIsPlaying(a));
  // Stop rewinds the play cursor to 0 and leaves the other sound playing.
  EXPECT_EQ(playCursor(a), 0u);
  EXPECT_TRUE(ztSndIsPlaying(b));
  ztSndStopAll();
  EXPECT_FALSE(ztSndIsPlaying(b));
  // StopAll ends b, clears its playing flag, and the output is silent afterwards.
  EXPECT_EQ(b->playing, 0);
  EXPECT_EQ(rms(render(dev, 2048), -1), 0);
  // A one-shot that ran out is not playing, though marked so until stopped.
  ztSoundInstance* c = sine(30000, 100);
  ztSndPlay(c, 0, 0, 0);
  render(dev, 1000);
  EXPECT_FALSE(ztSndIsPlaying(c));
}

// -- no device -------------------------------------------------------------------

TEST(SndNoDevice, TextSevenHundredOneAndSilentCalls) {
  // Without a device, init returns 1 and prints "Text 701". Waves still load into masters and
  // instances whose buffers are null, and every call below is accepted without effect.
  setenv("DREL_HEADLESS", "1", 1);
  ztSndUseDevice(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ztSndInit(), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Text 701"), std::string::npos);
  EXPECT_EQ(ztSndGetEAXIsSupported(), 0);
  {
    WaveRecord w(riffWave(1, 22050, 16, sinePcm(100, 50, 1000)));
    ASSERT_NE(w.master(), nullptr);
    EXPECT_EQ(w.master()->buffer, nullptr);
    ztSoundInstance* s = ztSndCreateInstance(w.master());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->buffer, nullptr);
    ztSndPlay(s, 1, 1, 0.5f);
    ztSndSetVolume(s, 50);
    ztSndSetPosition(s, 1, 2, 3);
    ztSndSet3DEnabled(s, 0);
    EXPECT_EQ(ztSndIsPlaying(s), 0);
    EXPECT_EQ(s->playing, 0);
    ztSndSetEnvironment(4);
    ztSndSetEnvEnabled(1);
    // With no device, enabling reverb has no effect: it stays off.
    EXPECT_EQ(ztSndGetEnvEnabled(), 0);
    ztSndSwitchMusic(3);
    ztSndPauseAll();
    ztSndResumeAll();
    ztSndUpdate();
    ztSndStopAll();
    ztSndFree(s);
  }
  ztSndShutdown();
  // After shutdown, a null master gives no instance.
  EXPECT_EQ(ztSndCreateInstance(nullptr), nullptr);
}

}  // namespace
