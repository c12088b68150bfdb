/*
 * Runs the game's sound: the host device, the primary buffer and 3-D listener, the music
 * sequencer, waves loaded as resources, the instances that play them, and the class volumes and
 * pause. ztSndInit registers the wave handlers with the resource table, so a loaded .wav becomes a
 * master ztSoundInstance holding a host buffer. ztSndCreateInstance duplicates that buffer for
 * each voice that plays. Instances that play are kept in S.playing, which the volume setters, the
 * pause and the resume walk. Music stops while resources load, and ztSndUpdate brings it back when
 * loading ends unless it was stopped for good.
 */
#include "zent/ztsnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/acm.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "host/hrand.h"
#include "host/hsound.h"
#include "zent/kllist.h"
#include "zent/ztbytes.h"
#include "zent/ztconfig.h"
#include "zent/ztgame.h"
#include "zent/ztmain.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"

namespace {

// The flags of every master buffer; setSoftwareMixing adds the software location to them.
constexpr uint32_t kEffectFlags = HSND_BUFFER_CTRL3D | HSND_BUFFER_CTRLFREQUENCY | HSND_BUFFER_CTRLVOLUME |
                                  HSND_BUFFER_MUTE3DATMAXDISTANCE;
constexpr int kStartEnvironment = 3;
constexpr int kMaxDistance = 500, kMinDistance = 5;
// Longer than any sound effect (about 25 minutes of 22 kHz stereo): a
// compressed header may claim far more than its few bytes should make.
constexpr uint32_t kMaxWaveBytes = 1u << 27;
// decodeWavc reads two-byte fields up to offset 24, so the header spans 26 bytes.
constexpr int kWavcHeader = 26;

// All of the module's state. ztSndInit resets the volumes, music and pause fields, but keeps the
// software mixing that a script set before it.
struct SoundState {
  HSndDevice* dev = nullptr;
  HSndDevice* second = nullptr;  // the same host device: one listener for every buffer
  HSndBuffer* primary = nullptr;
  HSndListener* listener = nullptr;
  bool eax = false, reverb = false;
  int environment = kStartEnvironment;
  uint32_t effectFlags = kEffectFlags;
  bool softwareSetByScript = false;
  int softwareMixing = 0;   // the flag ztSndForceSoftwareMode sets
  float voice = 1.0f, effects = 1.0f, music = 0.8f;
  // The levels from before a pause, which ztSndResumeAll restores; while paused, the setters write
  // these instead.
  float savedVoice = 1.0f, savedEffects = 1.0f, savedMusic = 0.8f;
  bool paused = false;
  klList playing;  // of ztSoundInstance*
  // -2 before any switch and -1 after a stop for good; otherwise the last track that
  // ztSndSwitchMusic asked for.
  int track = -2;
  // stoppedForGood keeps ztSndUpdate from restarting the music after a load. It starts true, so
  // nothing plays until a track is asked for.
  bool musicPlaying = false, stoppedForGood = true;
  // wasLoading is the loading state at the previous update; syncLoaded marks a load done at once
  // since then.
  bool wasLoading = false, syncLoaded = false;
  bool soundStarted = false, musicStarted = false;
};

SoundState S;
// Set by ztSndUseDevice for one ztSndInit, which takes this device instead of creating one and
// then clears both.
bool useTestDevice;
HSndDevice* testDevice;

const char* const kSongFiles[] = {
    "music\\Track01.mus", "music\\Track02.mus", "music\\Track03.mus", "music\\Track04.mus",
    "music\\Track05.mus", "music\\Track06.mus", "music\\Track07.mus", "music\\Track08.mus",
    "music\\Track09.mus", "music\\Track10.mus", "music\\Track11.mus", "music\\Track12.mus",
    "music\\Track13.mus", "music\\Track14.mus", "music\\Track15.mus", "music\\Track16.mus",
    "music\\Track17.mus", "music\\Track18.mus", "music\\Track19.mus", "music\\Track20.mus",
    "music\\Track21.mus", "music\\Track22.mus", "music\\Track23.mus", "music\\Track24.mus",
    "music\\Track25.mus", "music\\Track26.mus", "music\\Track27.mus",
};

void discardLog(const char*) {}

void showStartupFailure() {
  char text[1024];
  text[0] = 0;
  // Text 701 of the game's strings; the buffer starts empty, so a game with no text shows an empty
  // message.
  drelStringGetA(701, sizeof text, text);
  ztUserMessage("%s", text);
}

// Shows the failure and returns the start-up step that failed, which becomes ztSndInit's result.
int failStartup(int step) {
  showStartupFailure();
  return step;
}

void setSoftwareMixing(int flag) {
  S.softwareMixing = flag;
  S.effectFlags = kEffectFlags | (flag ? HSND_BUFFER_LOCSOFTWARE : 0);
}

float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN gives 0

// Maps 0..1 to the sequencer's 0..32767 in whole percents: 0.8 gives 80 * 32767 / 100 = 26213.
int musicLevel(float v) { return (int)(v * 100) * 32767 / 100; }

// An instance's own percent: its volume came from a whole percent, so it
// is rounded back rather than truncated.
int percentOf(const ztSoundInstance* s) { return (int)std::lround(s->volume * 100.0f); }

// A zeroed instance at full volume with no buffer; the name is cut to fit s->name.
ztSoundInstance* newInstance(const char* name, int baseRate) {
  auto* s = (ztSoundInstance*)ZT_ALLOC(sizeof(ztSoundInstance), "sound");
  if (!s) return nullptr;
  memset(s, 0, sizeof *s);
  s->volume = 1.0f;
  s->baseRate = baseRate;
  snprintf(s->name, sizeof s->name, "%s", name);
  return s;
}

void setDistances(HSndBuffer* b) {
  hsndBuffer3DSetMaxDistance(b, (float)kMaxDistance);
  hsndBuffer3DSetMinDistance(b, (float)kMinDistance);
}

template <class F>
void forEachPlaying(F f) {
  // The list is indexed directly, so a callback must not add to S.playing or remove from it.
  for (int i = 0; i < S.playing.count; i++) f((ztSoundInstance*)S.playing.items[i]);
}

// voiceOnly limits the walk to voice instances, for a change of the voice volume. Each instance
// keeps its own percent and takes on the new class level.
void reapplyVolumes(bool voiceOnly) {
  forEachPlaying([voiceOnly](ztSoundInstance* s) {
    if (!voiceOnly || s->voice) ztSndSetVolume(s, percentOf(s));
  });
}

// -- waves -------------------------------------------------------------------

struct Wave {
  HSndWaveFormat format;
  const uint8_t* pcm;
  uint32_t bytes;
};

bool isTag(const uint8_t* p, const char* tag) { return memcmp(p, tag, 4) == 0; }

// The format's own block sizes are recomputed; what the rest of the engine
// cannot play is refused here, with the reason.
const char* checkFormat(HSndWaveFormat* f, uint32_t bytes) {
  if (f->formatTag != HSND_FORMAT_PCM) return "not PCM";
  if (f->bitsPerSample != 8 && f->bitsPerSample != 16) return "bits per sample not 8 or 16";
  if (f->channels != 1 && f->channels != 2) return "not mono or stereo";
  if (f->samplesPerSec < HSND_FREQUENCY_MIN || f->samplesPerSec > HSND_FREQUENCY_MAX)
    return "sample rate out of range";
  // For example, 16-bit stereo at 22050 Hz gives blockAlign 4 and avgBytesPerSec 88200.
  f->blockAlign = (uint16_t)(f->channels * f->bitsPerSample / 8);
  f->avgBytesPerSec = f->samplesPerSec * f->blockAlign;
  // Fewer bytes than one sample frame leave nothing to play.
  if (bytes < f->blockAlign) return "no samples";
  if (bytes > kMaxWaveBytes) return "longer than a sound effect can be";
  return nullptr;
}

const char* parseRiff(const uint8_t* p, uint32_t size, Wave* w) {
  if (size < 12) return "shorter than its header";
  // The RIFF size counts from byte 8; a size that claims more than the file holds is cut to the
  // file.
  uint64_t end = std::min<uint64_t>(size, 8 + (uint64_t)ztReadU32(p + 4));
  const uint8_t *fmt = nullptr, *data = nullptr;
  uint32_t fmtSize = 0, dataSize = 0;
  // Only the first fmt and the first data chunk count, and only those two must lie within the
  // file; any other chunk may run short.
  for (uint64_t at = 12; at + 8 <= end;) {
    uint32_t n = ztReadU32(p + at + 4);
    uint64_t body = at + 8;
    bool wanted = (!fmt && isTag(p + at, "fmt ")) || (!data && isTag(p + at, "data"));
    if (wanted && body + n > size) return "chunk runs past the end of the file";
    if (!fmt && isTag(p + at, "fmt ")) {
      fmt = p + body;
      fmtSize = n;
    } else if (!data && isTag(p + at, "data")) {
      data = p + body;
      dataSize = n;
    }
    // Chunks are padded to an even length: a 7-byte chunk at 12 moves the walk to 12 + 8 + 7 + 1 =
    // 28.
    at = body + n + (n & 1);
  }
  if (!fmt) return "no fmt chunk";
  if (fmtSize < 16) return "fmt chunk shorter than 16 bytes";
  if (!data) return "no data chunk";
  // The 16-byte format in file order: tag, channels, rate, bytes per second, block align, bits per
  // sample.
  w->format = {ztReadU16(fmt), ztReadU16(fmt + 2), ztReadU32(fmt + 4), ztReadU32(fmt + 8),
               ztReadU16(fmt + 12), ztReadU16(fmt + 14)};
  w->pcm = data;
  w->bytes = dataSize;
  return checkFormat(&w->format, dataSize);
}

// Decodes a compressed wave into pcm (allocated here, zeroed, so a stream
// that decodes short leaves silence at its end).
const char* decodeWavc(const uint8_t* p, uint32_t size, Wave* w, uint8_t** pcm) {
  if (size < kWavcHeader) return "shorter than its header";
  // The header gives the size of the decoded PCM, the size of the packed stream and the offset
  // where that stream begins.
  uint32_t decoded = ztReadU32(p + 8), packed = ztReadU32(p + 12), offset = ztReadU32(p + 16);
  // Comparing packed with size - offset keeps the sum of the two from overflowing.
  if (offset > size || packed > size - offset) return "compressed data outside the file";
  // Channels come from offset 20, the rate from 24 and the bits from 22; checkFormat fills in the
  // two zeroed block sizes.
  w->format = {HSND_FORMAT_PCM, ztReadU16(p + 20), ztReadU16(p + 24), 0, 0, ztReadU16(p + 22)};
  if (w->format.bitsPerSample != 16) return "bits per sample not 16";
  if (const char* why = checkFormat(&w->format, decoded)) return why;
  ztSndMemorySource src{p + offset, 0, packed};
  uint32_t samples = 0;
  acmDecoder* d = acmOpenSized(ztSndReadMemory, &src, packed, nullptr, nullptr, &samples);
  if (!d) return "compressed data does not decode";
  // The stream yields at most samples 16-bit values of two bytes each, so a larger decoded size is
  // refused.
  if (decoded > (uint64_t)samples * 2) {
    acmClose(d);
    return "decoded size larger than its stream";
  }
  *pcm = (uint8_t*)ZT_ALLOC(decoded, "wave");
  if (!*pcm) {
    acmClose(d);
    return "out of memory";
  }
  memset(*pcm, 0, decoded);
  for (uint32_t got = 0; got < decoded;) {
    // Reads at most 64 KiB at a time; a read that ends early or fails stops the loop and leaves
    // the zeros.
    int n = acmRead(d, *pcm + got, (int)std::min<uint32_t>(decoded - got, 1u << 16));
    if (n <= 0) break;
    got += (uint32_t)n;
  }
  acmClose(d);
  w->pcm = *pcm;
  w->bytes = decoded;
  return nullptr;
}

// Copies the PCM into a buffer that may have played: silenced, stopped and
// rewound first.
void fillBuffer(HSndBuffer* b, const uint8_t* pcm, uint32_t bytes) {
  // The buffer's own volume is kept and set again once the buffer has stopped and rewound.
  int32_t volume = 0;
  hsndBufferGetVolume(b, &volume);
  hsndBufferSetVolume(b, HSND_VOLUME_MIN);
  hsndBufferStop(b);
  hsndBufferSetCurrentPosition(b, 0);
  hsndBufferSetVolume(b, volume);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // The whole buffer is locked, but only the first region is filled, with the smaller of its size
  // and the PCM's.
  if (hsndBufferLock(b, 0, 0, &p1, &n1, &p2, &n2, HSND_LOCK_ENTIREBUFFER) != HSND_OK) return;
  memcpy(p1, pcm, std::min(n1, bytes));
  hsndBufferUnlock(b, p1, n1, p2, n2);
}

HSndBuffer* makeMasterBuffer(const Wave& w) {
  // The buffer is exactly the PCM's size and takes the current effect flags, so a change of
  // software mixing applies to waves loaded after it.
  HSndBufferDesc desc{sizeof desc, S.effectFlags, w.bytes, 0, &w.format};
  HSndBuffer* b = nullptr;
  if (hsndCreateBuffer(S.dev, &desc, &b) != HSND_OK) return nullptr;
  // A buffer that refuses its 3-D distances is released, and the wave is refused.
  if (hsndBuffer3DSetMaxDistance(b, (float)kMaxDistance) != HSND_OK ||
      hsndBuffer3DSetMinDistance(b, (float)kMinDistance) != HSND_OK) {
    hsndBufferRelease(b);
    return nullptr;
  }
  fillBuffer(b, w.pcm, w.bytes);
  return b;
}

void setEnvironmentProperty(int n) {
  uint32_t v = (uint32_t)n;
  hsndPropertySet(S.dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ENVIRONMENT, &v, sizeof v);
}

// Step 10 of the start-up: a small 3-D buffer asks for the voice manager
// and the environment.
void probeEnvironment() {
  // 16-bit mono at 22050 Hz in 64 bytes; only the buffer's creation matters.
  HSndWaveFormat f{HSND_FORMAT_PCM, 1, 22050, 44100, 2, 16};
  HSndBufferDesc desc{sizeof desc, HSND_BUFFER_STATIC | HSND_BUFFER_CTRL3D, 64, 0, &f};
  HSndBuffer* probe = nullptr;
  if (hsndCreateBuffer(S.dev, &desc, &probe) != HSND_OK) return;
  uint32_t support = 0, mode = 1;
  if (hsndPropertyQuerySupport(S.dev, HSND_PROPSET_VOICEMANAGER, HSND_VOICEMANAGER_MODE, &support) == HSND_OK &&
      (support & HSND_PROPERTY_SET))
    hsndPropertySet(S.dev, HSND_PROPSET_VOICEMANAGER, HSND_VOICEMANAGER_MODE, &mode, sizeof mode);
  support = 0;
  hsndPropertyQuerySupport(S.dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ALLPARAMETERS, &support);
  uint32_t both = HSND_PROPERTY_GET | HSND_PROPERTY_SET;
  // EAX counts only if its listener parameters can be both read and set; then the start
  // environment is set and reverb is on.
  S.eax = (support & both) == both;
  if (S.eax) {
    S.environment = kStartEnvironment;
    setEnvironmentProperty(S.environment);
    S.reverb = true;
  }
  hsndBufferRelease(probe);
}

}  // namespace

// -- start-up and shutdown -------------------------------------------------

void ztSndUseDevice(HSndDevice* dev) {
  useTestDevice = true;
  testDevice = dev;
}

HSndDevice* ztSndGetDevice(void) { return S.dev; }

void ztSndForceSoftwareMode(int flag) {
  setSoftwareMixing(flag);
  S.softwareSetByScript = true;
}

int ztSndGetSoftwareMixing(void) { return S.softwareMixing; }

// Returns 0 on success, otherwise the step that failed: 1 no device, 2 or 4 the cooperative level,
// 5 no primary buffer, 6 no listener. If the sound or music library fails to start, the start-up
// still goes on.
int ztSndInit(void) {
  S.eax = S.reverb = false;
  S.environment = kStartEnvironment;
  S.voice = S.savedVoice = 1.0f;
  S.effects = S.savedEffects = 1.0f;
  S.music = S.savedMusic = 0.8f;
  S.paused = false;
  S.track = -2;
  S.musicPlaying = false;
  S.stoppedForGood = true;
  S.wasLoading = S.syncLoaded = false;
  // A choice that a script made before the start-up survives it.
  if (!S.softwareSetByScript) setSoftwareMixing(0);
  // Registered before the device opens, so waves still load when the start-up fails; with no
  // device a master gets no buffer.
  ztSetResourceHandlers(ZT_RES_WAVE, ztSndLoadWave, ztSndUnloadWave);

  // No COM on this host: the device is opened directly.
  HSndDevice* dev = nullptr;
  int r;
  if (useTestDevice) {
    dev = testDevice;
    r = dev ? HSND_OK : HSND_ERR_NODRIVER;
    useTestDevice = false;
    testDevice = nullptr;
  } else {
    r = hsndCreate(&dev);
  }
  // S.dev stays unset when no device could be had.
  if (r != HSND_OK) return failStartup(1);
  S.dev = dev;
  if (hsndSetCooperativeLevel(dev, ztGetWindow(), HSND_COOP_EXCLUSIVE) != HSND_OK) return failStartup(2);

  if (soundInit(ztGetWindow(), dev, 16, 8192, 22050) == SOUND_OK) {
    S.soundStarted = true;
    if (musicInit(ztMusicIsCompressed) == MUSIC_OK) {
      S.musicStarted = true;
      musicSetLogHook(discardLog);
      musicSetDirectory("music", "acm");
      musicLoadSongs(kSongFiles, (int)(sizeof kSongFiles / sizeof kSongFiles[0]));
    }
  }

  // The same device takes the cooperative level a second time under this handle.
  S.second = dev;
  if (hsndSetCooperativeLevel(S.second, ztGetWindow(), HSND_COOP_EXCLUSIVE) != HSND_OK) return failStartup(4);

  HSndBufferDesc desc{sizeof desc, HSND_BUFFER_PRIMARY | HSND_BUFFER_CTRL3D, 0, 0, nullptr};
  if (hsndCreateBuffer(S.second, &desc, &S.primary) != HSND_OK) return failStartup(5);
  HSndWaveFormat format{};
  // An invalid-parameter answer shows the failure box, but the start-up goes on.
  if (hsndBufferGetFormat(S.primary, &format) == HSND_ERR_INVALIDPARAM) showStartupFailure();
  // 16-bit stereo at 22050 Hz: block 4, 88200 bytes a second.
  format = {HSND_FORMAT_PCM, 2, 22050, 88200, 4, 16};
  hsndBufferSetFormat(S.primary, &format);

  if (hsndGetListener(S.primary, &S.listener) != HSND_OK) return failStartup(6);
  // Deferred settings take effect together at the commit.
  hsndListenerSetDistanceFactor(S.listener, 1.0f, HSND_3D_DEFERRED);
  hsndListenerSetRolloffFactor(S.listener, 0.4f, HSND_3D_DEFERRED);
  hsndListenerCommitDeferredSettings(S.listener);

  klListClear(&S.playing, ZT_HERE);
  probeEnvironment();
  return 0;
}

void ztSndShutdown(void) {
  // The music is silenced and stopped first; each library shuts down only if it started.
  musicSetVolume(0);
  musicStop();
  if (S.musicStarted) musicShutdown();
  if (S.soundStarted) soundShutdown();
  S.musicStarted = S.soundStarted = false;
  S.musicPlaying = false;
  hsndListenerRelease(S.listener);
  hsndBufferRelease(S.primary);
  hsndRelease(S.dev);  // the second object is this one
  S.listener = nullptr;
  S.primary = nullptr;
  S.dev = S.second = nullptr;
  S.eax = S.reverb = false;
  S.paused = false;
  klListFree(&S.playing, ZT_HERE);
}

// -- waves -------------------------------------------------------------------

int ztSndReadMemory(void* source, void* buf, int count) {
  // Copies up to count bytes from the source's position and advances it. At the end, or with bad
  // arguments, it returns 0; size 100, position 90, count 64 gives 10.
  auto* m = (ztSndMemorySource*)source;
  if (!m || !buf || count <= 0 || m->position >= m->size) return 0;
  uint32_t n = std::min<uint32_t>((uint32_t)count, m->size - m->position);
  memcpy(buf, m->start + m->position, n);
  m->position += n;
  return (int)n;
}

int ztMusicIsCompressed(char*) { return 1; }

// The post-load handler for waves. The file bytes become a master instance with its own buffer and
// are then freed; any failure rejects the record quietly, so it ends with neither bytes nor
// object.
void ztSndLoadWave(ztResourceRecord* r) {
  if (!r) return;
  r->object = nullptr;
  const uint8_t* p = (const uint8_t*)r->data;
  // The first four bytes pick the parser.
  if (!p || r->size < 4 || (!isTag(p, "RIFF") && !isTag(p, "WAVC")))
    return ztRejectResourceQuietly(r, ".wav", "not a RIFF or WAVC wave");
  Wave w{};
  uint8_t* decoded = nullptr;
  const char* why = isTag(p, "RIFF") ? parseRiff(p, r->size, &w) : decodeWavc(p, r->size, &w, &decoded);
  // The master is named after the record and keeps the wave's rate as its base for pitch.
  ztSoundInstance* master = why ? nullptr : newInstance(r->name, (int)w.format.samplesPerSec);
  if (!why && !master) why = "out of memory";
  if (!why && S.dev) {
    master->buffer = makeMasterBuffer(w);
    if (!master->buffer) why = "no sound buffer for its format";
  }
  // Decoded PCM has either been copied into the buffer already or is no longer needed, so it is
  // freed in every case.
  ZT_FREE(decoded);
  if (why) {
    ZT_FREE(master);
    return ztRejectResourceQuietly(r, ".wav", why);
  }
  // From here on only the master's buffer holds the sound.
  ztFreeData(r->data, ZT_HERE);
  r->data = nullptr;
  r->object = master;
}

// Frees the master's buffer and the master; instances duplicated from it are separate and are not
// touched here.
void ztSndUnloadWave(ztResourceRecord* r) {
  if (!r) return;
  auto* master = (ztSoundInstance*)r->object;
  if (master) hsndBufferRelease(master->buffer);
  ZT_FREE(master);
  ztFreeData(r->data, ZT_HERE);
  r->data = nullptr;
  r->object = nullptr;
}

// -- instances -----------------------------------------------------------------

ztSoundInstance* ztSndCreateInstance(ztSoundInstance* master) {
  if (!master) return nullptr;
  ztSoundInstance* s = newInstance(master->name, master->baseRate);
  if (!s || !S.dev || !master->buffer) return s;
  if (hsndDuplicateBuffer(S.dev, master->buffer, &s->buffer) == HSND_OK) setDistances(s->buffer);
  else s->buffer = nullptr;
  return s;
}

void ztSndFree(ztSoundInstance* s) {
  if (!s) return;
  if (s->playing) ztSndStop(s);
  klListRemove(&S.playing, (klListItem)s, ZT_HERE);
  hsndBufferRelease(s->buffer);
  ZT_FREE(s);
}

void ztSndPlay(ztSoundInstance* s, int loop, int restart, float pitch) {
  if (!s || !s->buffer) return;
  // A restart rewinds; otherwise the buffer plays on from where it stopped.
  if (restart) {
    hsndBufferStop(s->buffer);
    hsndBufferSetCurrentPosition(s->buffer, 0);
  }
  // Volume and pitch are applied at every play, so changes to the class levels take effect; a
  // pitch equal to the last one set is skipped by ztSndSetFrequency.
  ztSndSetVolume(s, percentOf(s));
  ztSndSetFrequency(s, pitch);
  hsndBufferPlay(s->buffer, loop ? HSND_PLAY_LOOPING : 0);
  s->looping = loop != 0;
  s->held = 0;
  s->playing = 1;
  klListAppendUnique(&S.playing, (klListItem)s, ZT_HERE);
}

void ztSndStop(ztSoundInstance* s) {
  if (!s || !s->buffer) return;
  hsndBufferStop(s->buffer);
  hsndBufferSetCurrentPosition(s->buffer, 0);
  s->playing = 0;
  s->held = 0;
  klListRemove(&S.playing, (klListItem)s, ZT_HERE);
}

void ztSndStopAll(void) {
  while (S.playing.count > 0) {
    // Works from the end, so each removal leaves the indices of the rest as they were.
    auto* s = (ztSoundInstance*)S.playing.items[S.playing.count - 1];
    ztSndStop(s);
    klListRemove(&S.playing, (klListItem)s, ZT_HERE);  // also one whose buffer has gone
  }
}

int ztSndIsPlaying(ztSoundInstance* s) {
  if (!s || !s->buffer) return 0;
  uint32_t status = 0;
  if (hsndBufferGetStatus(s->buffer, &status) == HSND_OK && (status & HSND_STATUS_PLAYING)) return 1;
  // A voice held by the pause is stopped in the host yet counts as playing while the pause lasts.
  return s->playing && S.paused;
}

void ztSndSetVolume(ztSoundInstance* s, int percent) {
  if (!s || !s->buffer) return;
  // The class level: voice instances use the voice volume, and effects that ignore the pause use
  // the saved effects level while paused, since S.effects is 0 then.
  float cls = s->voice ? S.voice : (s->ignorePause && S.paused ? S.savedEffects : S.effects);
  s->volume = (float)percent * 0.01f;
  // The level rises from the host minimum by percent x class x 100, so 100 percent at class 1.0
  // gives HSND_VOLUME_MIN + 10000, clamped to the host's range.
  double level = (double)HSND_VOLUME_MIN + std::trunc((double)percent * cls * 100.0);
  hsndBufferSetVolume(s->buffer, (int32_t)std::clamp(level, (double)HSND_VOLUME_MIN, (double)HSND_VOLUME_MAX));
}

void ztSndSetFrequency(ztSoundInstance* s, float pitch) {
  if (!s || !s->buffer || !std::isfinite(pitch) || pitch == s->pitch) return;
  // With random pitch, each set picks a value between -|pitch| and +|pitch|.
  if (s->randomPitch) pitch = (2.0f * (float)hostRand() / HOST_RAND_MAX - 1.0f) * std::fabs(pitch);
  s->pitch = pitch;
  float f = std::clamp(pitch, -1.0f, 1.0f);
  int64_t base = s->baseRate;
  // A positive pitch raises the rate toward double and a negative one lowers it toward half. At
  // base 22050, pitch 1 gives 44100, 0.5 gives 33075 and -1 gives 22050 - 11025 = 11025.
  int64_t hz = f >= 0 ? base + (int64_t)((float)base * f) : base + (int64_t)((float)(base / 2) * f);
  hsndBufferSetFrequency(s->buffer, (uint32_t)std::clamp<int64_t>(hz, HSND_FREQUENCY_MIN, HSND_FREQUENCY_MAX));
}

void ztSndSetRandomPitch(ztSoundInstance* s, int flag) {
  if (s && s->buffer) s->randomPitch = flag;
}

void ztSndSet3DEnabled(ztSoundInstance* s, int flag) {
  if (s && s->buffer) hsndBuffer3DSetMode(s->buffer, flag ? HSND_3D_NORMAL : HSND_3D_DISABLE);
}

void ztSndSetMaxDistance(ztSoundInstance* s, int distance) {
  if (s && s->buffer) hsndBuffer3DSetMaxDistance(s->buffer, (float)distance);
}

void ztSndSetMinDistance(ztSoundInstance* s, int distance) {
  if (s && s->buffer) hsndBuffer3DSetMinDistance(s->buffer, (float)distance);
}

void ztSndSetPosition(ztSoundInstance* s, float x, float y, float z) {
  if (s && s->buffer) hsndBuffer3DSetPosition(s->buffer, x, y, z);
}

void ztSndSetIgnorePause(ztSoundInstance* s, int flag) {
  if (s && s->buffer) s->ignorePause = flag;
}

// -- volumes and the pause ----------------------------------------------------

void ztSndSetVoiceVolume(float v) {
  (S.paused ? S.savedVoice : S.voice) = clamp01(v);
  // While paused the new level goes to the saved one, which the resume applies; the walk still
  // runs with the silenced class levels.
  reapplyVolumes(true);
}

void ztSndSetEffectsVolume(float v) {
  (S.paused ? S.savedEffects : S.effects) = clamp01(v);
  reapplyVolumes(false);
}

void ztSndMusicVolume(float v) {
  v = clamp01(v);
  if (S.paused) {
    S.savedMusic = v;
    return;
  }
  S.music = v;
  musicSetVolume(musicLevel(v));
}

float ztSndGetVoiceVolume(void) { return S.paused ? S.savedVoice : S.voice; }
float ztSndGetEffectsVolume(void) { return S.paused ? S.savedEffects : S.effects; }
float ztSndGetCdVolume(void) { return S.paused ? S.savedMusic : S.music; }

// A second pause would save the silenced volumes: it does nothing. Voices
// that are heard at the pause are held, and go on at the resume as they
// were played (looping or not); a voice that had finished stays finished.
void ztSndPauseAll(void) {
  if (S.paused) return;
  S.savedVoice = S.voice;
  S.savedEffects = S.effects;
  S.savedMusic = S.music;
  // With the class levels at 0, reapplyVolumes mutes every instance except effects that ignore the
  // pause.
  S.voice = S.effects = S.music = 0.0f;
  musicSetVolume(0);
  S.paused = true;
  reapplyVolumes(false);
  forEachPlaying([](ztSoundInstance* s) {
    uint32_t status = 0;
    if (!s->voice || !s->buffer || hsndBufferGetStatus(s->buffer, &status) != HSND_OK ||
        !(status & HSND_STATUS_PLAYING))
      return;
    hsndBufferStop(s->buffer);
    s->held = 1;
  });
}

void ztSndResumeAll(void) {
  if (!S.paused) return;
  S.voice = S.savedVoice;
  S.effects = S.savedEffects;
  S.music = S.savedMusic;
  musicSetVolume(musicLevel(S.music));
  S.paused = false;
  reapplyVolumes(false);
  forEachPlaying([](ztSoundInstance* s) {
    if (!s->held) return;
    hsndBufferPlay(s->buffer, s->looping ? HSND_PLAY_LOOPING : 0);
    s->held = 0;
  });
}

// -- environments ----------------------------------------------------------------

void ztSndSetEnvironment(int n) {
  // Ignored while reverb is off; ztSndSetEnvEnabled sets the stored number again when it turns
  // reverb on.
  if (!S.reverb) return;
  // Numbers out of range wrap: any negative number gives the last environment, and the count or
  // more gives 0.
  if (n < 0) n = HSND_EAX_ENVIRONMENT_COUNT - 1;
  if (n >= HSND_EAX_ENVIRONMENT_COUNT) n = 0;
  if (S.eax) setEnvironmentProperty(n);
  S.environment = n;
}

int ztSndGetEnvironment(void) { return S.environment; }

void ztSndSetEnvEnabled(int flag) {
  if (!S.eax) return;
  if (flag) {
    S.reverb = true;
    setEnvironmentProperty(S.environment);
    return;
  }
  // Turning the environment off sets both room levels to the minimum and keeps the environment
  // number.
  int32_t silent = HSND_VOLUME_MIN;
  hsndPropertySet(S.dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ROOM, &silent, sizeof silent);
  hsndPropertySet(S.dev, HSND_PROPSET_EAX_LISTENER, HSND_EAX_ROOMHF, &silent, sizeof silent);
  S.reverb = false;
}

int ztSndGetEnvEnabled(void) { return S.reverb; }
int ztSndGetEAXIsSupported(void) { return S.eax; }

// -- music -------------------------------------------------------------------------

// Track n is song n - 1 of the sequencer; 0 and below name no song.
void ztSndPlayTrack(int n) {
  if (n < 1) return;
  S.musicPlaying = true;
  S.stoppedForGood = false;
  musicSetVolume(musicLevel(S.music));
  musicPlay(n - 1);
}

void ztSndStopMusic(int n) {
  // Only -1 is a stop for good; any other stop lets the music come back after loading.
  S.stoppedForGood = n == -1;
  if (!S.musicPlaying) return;
  S.musicPlaying = false;
  musicSetVolume(0);
  musicStop();
}

void ztSndSwitchMusic(int n) {
  if (n == -1) {
    ztSndStopMusic(-1);
    S.track = -1;
    return;
  }
  // The same track is not restarted while it plays.
  if (n == S.track && S.musicPlaying) return;
  // 0 restarts the last track if nothing plays; with the track still at -2 or -1, ztSndPlayTrack
  // ignores it.
  if (n == 0) {
    if (!S.musicPlaying) ztSndPlayTrack(S.track);
    return;
  }
  S.track = n;
  ztSndPlayTrack(n);
}

int ztSndGetMusicTrack(void) { return S.track; }

int ztSndMusicIsPlaying(void) { return S.musicPlaying ? 1 : 0; }

// Stops the music as a load that starts does, so it leaves a stop for good
// as it was.
void ztSndSyncLoad(void) {
  if (S.musicPlaying) ztSndStopMusic(0);
  S.syncLoaded = true;
}

void ztSndUpdate(void) {
  soundServiceAll();
  musicUpdate();
  bool loading = ztIsLoadingResources() != 0;
  // Music stops when a load begins, and comes back with the last track when loading ends or after
  // a load done at once, unless it was stopped for good.
  if (loading && !S.wasLoading && S.musicPlaying) ztSndStopMusic(0);
  if (!loading && (S.wasLoading || S.syncLoaded) && !S.musicPlaying && !S.stoppedForGood) ztSndSwitchMusic(0);
  S.wasLoading = loading;
  S.syncLoaded = false;
}
