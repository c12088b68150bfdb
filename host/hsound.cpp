// Sound device on OpenAL Soft. Each secondary buffer is one OpenAL source
// fed with a queue of short OpenAL buffers ("segments") copied from the
// buffer's own bytes as the play position nears them. Where the first queued
// segment starts plus the source's offset into the queue is the play cursor;
// the end of what is queued is the write cursor. Buffers without 3-D control
// go to OpenAL as 16-bit stereo on direct channels, which keeps their
// samples exact; pan is applied while copying. 3-D buffers are spatial
// sources under the exponent distance law, sending to the device's one
// reverb slot, the room environment.
#include "host/hsound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

// Sizes are in frames. A sound-card buffer keeps at least 2 × 1024 = 2048 frames queued ahead of
// its play cursor, about 46 ms at 44100 Hz, and the feeder tops it up every 5 ms. A loopback
// buffer keeps 512 frames ahead and is fed before each 64-frame render step, so its queue cannot
// drain within one step.
enum {
  LOOPBACK_SEGMENT = 256,  // frames per segment on a loopback device
  DEVICE_SEGMENT = 1024,   // on the sound card, fed every FEED_MS
  QUEUE_SEGMENTS = 2,      // what stays queued ahead of the play cursor
  RENDER_STEP = 64,        // loopback frames mixed between two feeds
  FEED_MS = 5,
};

// One queued OpenAL buffer, holding frames [start, start + frames) of the sound buffer. The start
// of the front segment anchors the play cursor.
struct Segment {
  ALuint name;
  uint32_t start, frames;
};

// Extension functions looked up by name; any of them is null where the OpenAL library lacks the
// extension.
struct AlcEntryPoints {
  LPALCLOOPBACKOPENDEVICESOFT loopbackOpen;
  LPALCISRENDERFORMATSUPPORTEDSOFT renderFormatSupported;
  LPALCRENDERSAMPLESSOFT renderSamples;
  PFNALCSETTHREADCONTEXTPROC setThreadContext;
  PFNALCGETTHREADCONTEXTPROC getThreadContext;
};

// A function-local static, so the lookups run once, on first use, and every later call shares the
// result.
const AlcEntryPoints &alcEntry() {
  static const AlcEntryPoints e = {
      (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"),
      (LPALCISRENDERFORMATSUPPORTEDSOFT)alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"),
      (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"),
      (PFNALCSETTHREADCONTEXTPROC)alcGetProcAddress(nullptr, "alcSetThreadContext"),
      (PFNALCGETTHREADCONTEXTPROC)alcGetProcAddress(nullptr, "alcGetThreadContext"),
  };
  return e;
}

// The EFX functions the room environment needs together. complete() is true only when all nine
// were found, and setUpSpace creates no effect or slot otherwise.
struct EfxEntryPoints {
  LPALGENEFFECTS genEffects;
  LPALDELETEEFFECTS deleteEffects;
  LPALEFFECTI effecti;
  LPALEFFECTF effectf;
  LPALEFFECTFV effectfv;
  LPALGENAUXILIARYEFFECTSLOTS genSlots;
  LPALDELETEAUXILIARYEFFECTSLOTS deleteSlots;
  LPALAUXILIARYEFFECTSLOTI sloti;
  LPALAUXILIARYEFFECTSLOTF slotf;
  bool complete() const {
    return genEffects && deleteEffects && effecti && effectf && effectfv && genSlots && deleteSlots &&
           sloti && slotf;
  }
};

const EfxEntryPoints &efxEntry() {
  static const EfxEntryPoints e = {
      (LPALGENEFFECTS)alGetProcAddress("alGenEffects"),
      (LPALDELETEEFFECTS)alGetProcAddress("alDeleteEffects"),
      (LPALEFFECTI)alGetProcAddress("alEffecti"),
      (LPALEFFECTF)alGetProcAddress("alEffectf"),
      (LPALEFFECTFV)alGetProcAddress("alEffectfv"),
      (LPALGENAUXILIARYEFFECTSLOTS)alGetProcAddress("alGenAuxiliaryEffectSlots"),
      (LPALDELETEAUXILIARYEFFECTSLOTS)alGetProcAddress("alDeleteAuxiliaryEffectSlots"),
      (LPALAUXILIARYEFFECTSLOTI)alGetProcAddress("alAuxiliaryEffectSloti"),
      (LPALAUXILIARYEFFECTSLOTF)alGetProcAddress("alAuxiliaryEffectSlotf"),
  };
  return e;
}

// The environments in their numbering, 0 .. 25.
const EFXEAXREVERBPROPERTIES kEnvironments[HSND_EAX_ENVIRONMENT_COUNT] = {
    EFX_REVERB_PRESET_GENERIC,        EFX_REVERB_PRESET_PADDEDCELL,   EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,       EFX_REVERB_PRESET_LIVINGROOM,   EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM,     EFX_REVERB_PRESET_CONCERTHALL,  EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,          EFX_REVERB_PRESET_HANGAR,       EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,        EFX_REVERB_PRESET_STONECORRIDOR, EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,         EFX_REVERB_PRESET_CITY,         EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,         EFX_REVERB_PRESET_PLAIN,        EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,      EFX_REVERB_PRESET_UNDERWATER,   EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,          EFX_REVERB_PRESET_PSYCHOTIC,
};

// Converts hundredths of a decibel to a linear amplitude, 10^(h / 2000). For example, -600 gives
// about 0.501, 0 gives 1, and HSND_VOLUME_MIN or lower gives exactly 0.
float dbGain(int32_t hundredths) {
  return hundredths <= HSND_VOLUME_MIN ? 0.0f : std::pow(10.0f, (float)hundredths / 2000.0f);
}

// The inverse of dbGain, rounded and held to HSND_VOLUME_MIN .. 0. For example, 0.5 gives -602,
// any gain above 1 gives 0, and 0 or less gives HSND_VOLUME_MIN.
int32_t gainDb(float gain) {
  if (gain <= 0.0f) return HSND_VOLUME_MIN;
  return std::clamp((int32_t)std::lrint(2000.0f * std::log10(gain)), (int32_t)HSND_VOLUME_MIN, (int32_t)0);
}

}  // namespace

// Shared by the API calls, the feeder thread and every buffer and listener record. lock guards all
// of it, and Current takes the lock for any call that touches OpenAL. The record is deleted only
// when refs reaches 0, so buffers and listeners released after the device still find it.
struct HSndDevice {
  ALCdevice *alc = nullptr;
  ALCcontext *ctx = nullptr;
  bool loopback = false;
  // Frames per segment: DEVICE_SEGMENT on a sound card, LOOPBACK_SEGMENT on a loopback device.
  uint32_t segment = 0;
  std::mutex lock;
  // Every live buffer, the primary included; feedAll, commitListener and closeDevice walk this
  // list.
  std::vector<HSndBuffer *> buffers;
  int refs = 1;  // the creator's, and one per buffer and listener
  bool closed = false;  // the creator has let go: OpenAL is shut
  // Runs only on a sound-card device; a loopback device is fed from hsndRender instead.
  std::thread feeder;
  std::condition_variable wake;
  bool quit = false;
  // Interleaved float stereo for one RENDER_STEP of loopback output; empty on a sound-card device.
  std::vector<float> mix;
  // The listener: what is in effect and what waits for the commit.
  float rolloff = 1.0f, distanceFactor = 1.0f;
  float pendingRolloff = 1.0f, pendingDistanceFactor = 1.0f;
  // The room environment; slot 0 when the device has no effects.
  ALuint effect = 0, slot = 0;
  // Index into kEnvironments of the preset loaded last.
  uint32_t environment = 0;
  // Room levels in hundredths of a dB, which applyRoom sends to the effect.
  int32_t room = HSND_VOLUME_MIN, roomHF = 0;
};

// Carries only a device reference. The listener's settings live on the device, so every listener
// of one device sees the same values.
struct HSndListener {
  HSndDevice *dev;
};

// A primary buffer has no source and no data and carries only flags and a format; a secondary
// buffer plays its data through source.
struct HSndBuffer {
  HSndDevice *dev = nullptr;
  uint32_t flags = 0;
  HSndWaveFormat format{};
  // Shared with duplicates, so a write through hsndBufferLock reaches every buffer made from the
  // same original.
  std::shared_ptr<std::vector<uint8_t>> data;
  // Whole frames in data; bytes after the last whole frame are never played.
  uint32_t frames = 0;
  // 0 for the primary buffer.
  ALuint source = 0;
  std::vector<ALuint> spare;  // segments not queued
  std::deque<Segment> queued;
  uint32_t playFrame = 0;  // the play cursor
  uint32_t nextFrame = 0;  // first frame not queued yet
  uint32_t ahead = 0;      // frames queued beyond the play cursor
  // atEnd marks a one-shot that has queued its last frame; it queues nothing more until it is
  // started again.
  bool playing = false, looping = false, atEnd = false;
  // Both are in hundredths of a dB: volume 0 is full level and pan 0 is centre.
  int32_t volume = 0, pan = 0;
  uint32_t frequency = 0;  // 0: the format's own rate
  HSnd3DParams spatial{HSND_3D_NORMAL, 1.0f, 1e9f, 0.0f, 0.0f, 0.0f};
  // Holds the converted 16-bit stereo for one segment and is reused from one upload to the next.
  std::vector<int16_t> scratch;
};

namespace {

// Holds the device and makes its context the calling thread's for OpenAL;
// a closed device has no context, and the caller must not touch OpenAL.
class Current {
 public:
  // The mutex is taken before the context is touched. Because it is the first member, it is
  // released last, after the destructor has restored the thread's previous context. Without
  // alcSetThreadContext, the context is made current for the whole process and stays that way.
  explicit Current(HSndDevice *dev) : guard_(dev->lock), closed_(dev->closed) {
    if (closed_) return;
    const AlcEntryPoints &e = alcEntry();
    prev_ = e.getThreadContext ? e.getThreadContext() : nullptr;
    if (e.setThreadContext) e.setThreadContext(dev->ctx);
    else alcMakeContextCurrent(dev->ctx);
  }
  ~Current() {
    if (!closed_ && alcEntry().setThreadContext) alcEntry().setThreadContext(prev_);
  }
  bool closed() const { return closed_; }

 private:
  std::lock_guard<std::mutex> guard_;
  bool closed_;
  ALCcontext *prev_ = nullptr;
};

bool isPrimary(const HSndBuffer *b) { return b->flags & HSND_BUFFER_PRIMARY; }
// A primary buffer's CTRL3D flag only grants the listener; the primary is never itself spatial.
bool is3D(const HSndBuffer *b) { return (b->flags & HSND_BUFFER_CTRL3D) && !isPrimary(b); }

// Beyond the maximum distance a buffer made to mute there is silent.
bool mutedByDistance(const HSndBuffer *b) {
  // Applies only to 3-D buffers in normal mode that carry the mute flag. The squared distance from
  // the origin is compared in double; for example, position (3, 4, 0) with maximum distance 4.9
  // gives 25 > 24.01, so the buffer is muted.
  const HSnd3DParams &p = b->spatial;
  if (!is3D(b) || !(b->flags & HSND_BUFFER_MUTE3DATMAXDISTANCE) || p.mode != HSND_3D_NORMAL) return false;
  return (double)p.x * p.x + (double)p.y * p.y + (double)p.z * p.z > (double)p.maxDistance * p.maxDistance;
}

// Sets the source's gain from volume, or 0 while the distance mute holds. It runs again after each
// volume or position change, so the mute follows the buffer.
void applyGain(HSndBuffer *b) {
  alSourcef(b->source, AL_GAIN, mutedByDistance(b) ? 0.0f : dbGain(b->volume));
}

// Places a 3-D buffer's source: OpenAL's frame is right-handed, so z turns.
void applySpatial(HSndBuffer *b) {
  // Disabled mode makes the source head-relative at the origin, so it is heard at the listener. A
  // position (1, 2, 3) goes to OpenAL as (1, 2, -3). Rolloff is the device's committed value, and
  // the gain is applied again because the position decides the distance mute.
  const HSnd3DParams &p = b->spatial;
  bool off = p.mode == HSND_3D_DISABLE;
  alSourcei(b->source, AL_SOURCE_RELATIVE, off ? AL_TRUE : AL_FALSE);
  if (off) alSource3f(b->source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  else alSource3f(b->source, AL_POSITION, p.x, p.y, -p.z);
  alSourcef(b->source, AL_REFERENCE_DISTANCE, p.minDistance);
  alSourcef(b->source, AL_MAX_DISTANCE, p.maxDistance);
  alSourcef(b->source, AL_ROLLOFF_FACTOR, b->dev->rolloff);
  applyGain(b);
}

// Copies the preset's reverb values into the effect, except its two gains, which become the room
// levels for applyRoom to send. The new values are heard only once applyRoom reattaches the
// effect. n must be below HSND_EAX_ENVIRONMENT_COUNT.
void loadEnvironment(HSndDevice *dev, uint32_t n) {
  const EfxEntryPoints &x = efxEntry();
  const EFXEAXREVERBPROPERTIES &p = kEnvironments[n];
  ALuint e = dev->effect;
  x.effectf(e, AL_EAXREVERB_DENSITY, p.flDensity);
  x.effectf(e, AL_EAXREVERB_DIFFUSION, p.flDiffusion);
  x.effectf(e, AL_EAXREVERB_GAINLF, p.flGainLF);
  x.effectf(e, AL_EAXREVERB_DECAY_TIME, p.flDecayTime);
  x.effectf(e, AL_EAXREVERB_DECAY_HFRATIO, p.flDecayHFRatio);
  x.effectf(e, AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio);
  x.effectf(e, AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
  x.effectf(e, AL_EAXREVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
  x.effectfv(e, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
  x.effectf(e, AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
  x.effectf(e, AL_EAXREVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
  x.effectfv(e, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
  x.effectf(e, AL_EAXREVERB_ECHO_TIME, p.flEchoTime);
  x.effectf(e, AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth);
  x.effectf(e, AL_EAXREVERB_MODULATION_TIME, p.flModulationTime);
  x.effectf(e, AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth);
  x.effectf(e, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
  x.effectf(e, AL_EAXREVERB_HFREFERENCE, p.flHFReference);
  x.effectf(e, AL_EAXREVERB_LFREFERENCE, p.flLFReference);
  x.effectf(e, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
  x.effecti(e, AL_EAXREVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
  dev->environment = n;
  dev->room = gainDb(p.flGain);
  dev->roomHF = gainDb(p.flGainHF);
}

// The room levels go to the effect, and the effect (copied at attachment)
// to the slot; room -10000 silences the slot.
void applyRoom(HSndDevice *dev) {
  const EfxEntryPoints &x = efxEntry();
  x.effectf(dev->effect, AL_EAXREVERB_GAIN, dbGain(dev->room));
  x.effectf(dev->effect, AL_EAXREVERB_GAINHF, dbGain(dev->roomHF));
  x.sloti(dev->slot, AL_EFFECTSLOT_EFFECT, (ALint)dev->effect);
  x.slotf(dev->slot, AL_EFFECTSLOT_GAIN, dev->room <= HSND_VOLUME_MIN ? 0.0f : 1.0f);
}

// The context's distance law, and the room when the device has effects.
void setUpSpace(HSndDevice *dev) {
  alDistanceModel(AL_EXPONENT_DISTANCE_CLAMPED);
  const EfxEntryPoints &x = efxEntry();
  if (!alcIsExtensionPresent(dev->alc, "ALC_EXT_EFX") || !x.complete()) return;
  // Clears any earlier error, so each check below sees only its own step. A failure at any of the
  // three steps deletes what was made and leaves slot 0, which everywhere else means the device
  // has no effects.
  alGetError();
  x.genEffects(1, &dev->effect);
  if (alGetError() == AL_NO_ERROR) x.effecti(dev->effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
  if (alGetError() == AL_NO_ERROR) x.genSlots(1, &dev->slot);
  if (alGetError() != AL_NO_ERROR) {
    if (dev->slot) x.deleteSlots(1, &dev->slot);
    if (dev->effect) x.deleteEffects(1, &dev->effect);
    dev->slot = dev->effect = 0;
    return;
  }
  loadEnvironment(dev, 0);
  // The room starts at HSND_VOLUME_MIN, so the reverb stays silent until an EAX property raises
  // it; roomHF keeps the generic preset's level.
  dev->room = HSND_VOLUME_MIN;
  applyRoom(dev);
}

// Used only for 3-D buffers, whose bytes go to OpenAL as stored; validFormat makes blockAlign the
// frame size OpenAL expects.
ALenum nativeFormat(const HSndWaveFormat &f) {
  if (f.channels == 1) return f.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return f.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// 8-bit samples are unsigned around 128, so 0 gives -32768 and 255 gives 32512; 16-bit samples are
// little-endian.
int16_t sampleAt(const uint8_t *p, int bits) {
  if (bits == 8) return (int16_t)((p[0] - 128) * 256);
  return (int16_t)(p[0] | p[1] << 8);
}

// A unity gain passes the sample through unchanged; any other gain is rounded and held to the
// 16-bit range.
int16_t scaled(int16_t v, float gain) {
  if (gain == 1.0f) return v;
  return (int16_t)std::clamp(std::lrint(v * gain), -32768L, 32767L);
}

// Copies frames [start, start + n) of the buffer into the OpenAL buffer.
void upload(HSndBuffer *b, ALuint name, uint32_t start, uint32_t n) {
  // 3-D buffers upload their bytes as stored. Other buffers become 16-bit stereo: a mono sample
  // feeds both channels, and pan lowers only the far side. For example, pan 1000 gives left
  // 10^(-0.5) ≈ 0.316 and right 1.
  const HSndWaveFormat &f = b->format;
  const uint8_t *src = b->data->data() + (size_t)start * f.blockAlign;
  if (b->flags & HSND_BUFFER_CTRL3D) {
    alBufferData(name, nativeFormat(f), src, (ALsizei)(n * f.blockAlign), (ALsizei)f.samplesPerSec);
    return;
  }
  float left = b->pan > 0 ? dbGain(-b->pan) : 1.0f;
  float right = b->pan < 0 ? dbGain(b->pan) : 1.0f;
  int step = f.bitsPerSample / 8;
  b->scratch.resize((size_t)n * 2);
  for (uint32_t i = 0; i < n; i++, src += f.blockAlign) {
    int16_t l = sampleAt(src, f.bitsPerSample);
    int16_t r = f.channels == 2 ? sampleAt(src + step, f.bitsPerSample) : l;
    b->scratch[2 * i] = scaled(l, left);
    b->scratch[2 * i + 1] = scaled(r, right);
  }
  alBufferData(name, AL_FORMAT_STEREO16, b->scratch.data(), (ALsizei)(n * 4), (ALsizei)f.samplesPerSec);
}

void queueSegment(HSndBuffer *b) {
  // A segment never crosses the buffer's end. With 1500 frames, segment 1024 and nextFrame 1024, n
  // is 476; nextFrame then reaches 1500 and either wraps to 0 when looping or sets atEnd.
  uint32_t n = std::min(b->dev->segment, b->frames - b->nextFrame);
  ALuint name = 0;
  if (b->spare.empty()) {
    alGenBuffers(1, &name);
  } else {
    name = b->spare.back();
    b->spare.pop_back();
  }
  upload(b, name, b->nextFrame, n);
  alSourceQueueBuffers(b->source, 1, &name);
  b->queued.push_back({name, b->nextFrame, n});
  b->ahead += n;
  b->nextFrame += n;
  if (b->nextFrame == b->frames) {
    if (b->looping) b->nextFrame = 0;
    else b->atEnd = true;
  }
}

void unqueueAll(HSndBuffer *b) {
  // Stopping first marks every queued buffer as processed, which lets AL_BUFFER 0 detach them all
  // at once. The cursors are left for the caller to set.
  alSourceStop(b->source);
  alSourcei(b->source, AL_BUFFER, 0);
  for (const Segment &s : b->queued) b->spare.push_back(s.name);
  b->queued.clear();
  b->ahead = 0;
}

// Brings a playing buffer up to date: drops the segments played, moves the
// play cursor, queues what comes next, and notices the end of a one-shot.
void feed(HSndBuffer *b) {
  if (!b->playing) return;
  ALint processed = 0, state = 0, offset = 0;
  // Segments that OpenAL has finished leave the front of the queue and become spare.
  alGetSourcei(b->source, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0 && !b->queued.empty(); processed--) {
    ALuint name = b->queued.front().name;
    alSourceUnqueueBuffers(b->source, 1, &name);
    b->spare.push_back(name);
    b->queued.pop_front();
  }
  alGetSourcei(b->source, AL_SOURCE_STATE, &state);
  alGetSourcei(b->source, AL_SAMPLE_OFFSET, &offset);
  if (state != AL_PLAYING) {  // not started yet, or it ran out: all queued has played
    if (state == AL_STOPPED) unqueueAll(b);
    offset = 0;
  }
  uint32_t queuedFrames = 0;
  for (const Segment &s : b->queued) queuedFrames += s.frames;
  // With nothing queued, the cursor sits where queuing will resume, and the modulo turns nextFrame
  // == frames into 0. Otherwise, a front segment at 1024 with offset 300 in 1500 frames gives
  // 1324. frames is at least 1 for every secondary buffer, because hsndCreateBuffer requires
  // bufferBytes ≥ blockAlign.
  if (b->queued.empty()) b->playFrame = b->nextFrame % b->frames;
  else b->playFrame = (b->queued.front().start + (uint32_t)offset) % b->frames;
  // ahead is what stays queued beyond the cursor. The loop then queues segments until at least two
  // segments' worth lie ahead, or until a one-shot has queued its last frame.
  b->ahead = queuedFrames - std::min(queuedFrames, (uint32_t)offset);
  while (!b->atEnd && b->ahead < b->dev->segment * QUEUE_SEGMENTS) queueSegment(b);
  if (b->queued.empty()) {  // a one-shot that has played to its end
    b->playing = false;
    b->atEnd = false;
    b->playFrame = b->nextFrame = 0;
    return;
  }
  // Starts a source that had not begun, and restarts one that ran dry and was unqueued above.
  if (state != AL_PLAYING) alSourcePlay(b->source);
}

// Callers hold the device lock: the feeder through its unique_lock, and hsndRender through
// Current.
void feedAll(HSndDevice *dev) {
  for (HSndBuffer *b : dev->buffers) feed(b);
}

// A buffer's source and segments go back to OpenAL, stopped first.
void freeOpenAl(HSndBuffer *b) {
  // unqueueAll moves every queued name to spare, so one alDeleteBuffers call frees all of the
  // buffer's segments.
  if (b->source) {
    unqueueAll(b);
    alDeleteSources(1, &b->source);
    b->source = 0;
  }
  if (!b->spare.empty()) alDeleteBuffers((ALsizei)b->spare.size(), b->spare.data());
  b->spare.clear();
  b->playing = false;
}

// The feeder ends first; then every buffer's OpenAL objects, whatever they
// play, the room, the context and the device. The records stay for the
// references still held.
void closeDevice(HSndDevice *dev) {
  // quit is set under the lock, and the feeder is joined before this function takes the lock
  // itself, because feederLoop holds the lock while it feeds.
  if (dev->feeder.joinable()) {
    {
      std::lock_guard<std::mutex> g(dev->lock);
      dev->quit = true;
    }
    dev->wake.notify_all();
    dev->feeder.join();
  }
  const AlcEntryPoints &e = alcEntry();
  if (dev->ctx) {
    Current cur(dev);
    for (HSndBuffer *b : dev->buffers) freeOpenAl(b);
    if (dev->slot) {
      efxEntry().deleteSlots(1, &dev->slot);
      efxEntry().deleteEffects(1, &dev->effect);
      dev->slot = dev->effect = 0;
    }
  }
  std::lock_guard<std::mutex> g(dev->lock);
  // The context is released wherever it is current, for this thread or for the process, before it
  // is destroyed. closed then makes every later Current stay away from OpenAL.
  if (e.getThreadContext && e.getThreadContext() == dev->ctx) e.setThreadContext(nullptr);
  if (dev->ctx && alcGetCurrentContext() == dev->ctx) alcMakeContextCurrent(nullptr);
  if (dev->ctx) alcDestroyContext(dev->ctx);
  if (dev->alc) alcCloseDevice(dev->alc);
  dev->ctx = nullptr;
  dev->alc = nullptr;
  dev->closed = true;
}

// Closes OpenAL if that has not happened yet, then frees the record; reached when creation fails
// and when the last reference goes.
void destroyDevice(HSndDevice *dev) {
  if (!dev->closed) closeDevice(dev);
  delete dev;
}

// Drops one reference; the last one closes the device.
void unref(HSndDevice *dev) {
  // The count changes under the lock, but destroyDevice runs after the lock is dropped, because
  // closeDevice takes the same non-recursive mutex.
  bool last;
  {
    std::lock_guard<std::mutex> g(dev->lock);
    last = --dev->refs == 0;
  }
  if (last) destroyDevice(dev);
}

void feederLoop(HSndDevice *dev) {
  // Makes the context this thread's once, for the life of the thread.
  if (alcEntry().setThreadContext) alcEntry().setThreadContext(dev->ctx);
  // wait_for returns false at each 5 ms timeout while quit is unset, and each such return runs one
  // feed. The lock is held while feeding and released while waiting.
  std::unique_lock<std::mutex> l(dev->lock);
  while (!dev->wake.wait_for(l, std::chrono::milliseconds(FEED_MS), [dev] { return dev->quit; }))
    feedAll(dev);
  if (alcEntry().setThreadContext) alcEntry().setThreadContext(nullptr);
}

// attrs arrives by value, so the additions stay local. With EFX, each source gets one auxiliary
// send, and the trailing 0 ends the list.
int openContext(HSndDevice *dev, std::vector<ALCint> attrs) {
  if (alcIsExtensionPresent(dev->alc, "ALC_EXT_EFX")) {
    attrs.push_back(ALC_MAX_AUXILIARY_SENDS);
    attrs.push_back(1);  // the room environment's reverb
  }
  attrs.push_back(0);
  dev->ctx = alcCreateContext(dev->alc, attrs.data());
  return dev->ctx ? HSND_OK : HSND_ERR_NODRIVER;
}

// Accepts PCM only, with 1 or 2 channels of 8 or 16 bits. blockAlign must equal channels × bytes
// per sample (4 for 16-bit stereo), and the rate must lie in the allowed range.
bool validFormat(const HSndWaveFormat *f) {
  return f && f->formatTag == HSND_FORMAT_PCM && (f->channels == 1 || f->channels == 2) &&
         (f->bitsPerSample == 8 || f->bitsPerSample == 16) &&
         f->blockAlign == f->channels * f->bitsPerSample / 8 &&
         f->samplesPerSec >= HSND_FREQUENCY_MIN && f->samplesPerSec <= HSND_FREQUENCY_MAX;
}

// The caller holds Current. A primary buffer gets no source. A plain source is head-relative at
// the origin with no rolloff and direct channels; a 3-D source sends to the room slot when one
// exists and receives its spatial values. Each buffer is listed on the device and holds one device
// reference.
HSndBuffer *newBuffer(HSndDevice *dev, uint32_t flags, const HSndWaveFormat &format) {
  HSndBuffer *b = new (std::nothrow) HSndBuffer();
  if (!b) return nullptr;
  b->dev = dev;
  b->flags = flags;
  b->format = format;
  if (!isPrimary(b)) {
    alGetError();
    alGenSources(1, &b->source);
    if (alGetError() != AL_NO_ERROR) {
      delete b;
      return nullptr;
    }
    bool spatial = is3D(b);
    alSourcei(b->source, AL_SOURCE_SPATIALIZE_SOFT, spatial ? AL_TRUE : AL_FALSE);
    if (!spatial) {
      alSourcei(b->source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(b->source, AL_POSITION, 0.0f, 0.0f, 0.0f);
      alSourcef(b->source, AL_ROLLOFF_FACTOR, 0.0f);
      alSourcei(b->source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    } else {
      if (dev->slot) alSource3i(b->source, AL_AUXILIARY_SEND_FILTER, (ALint)dev->slot, 0, AL_FILTER_NULL);
      applySpatial(b);
    }
  }
  dev->buffers.push_back(b);
  dev->refs++;
  return b;
}

}  // namespace

// -- devices -------------------------------------------------------------

int hsndCreate(HSndDevice **out) {
  // Opens OpenAL's default device, makes its context and sets up the room, then starts the feeder.
  // A failure before the feeder starts is undone by destroyDevice.
  if (!out) return HSND_ERR_INVALIDPARAM;
  *out = nullptr;
  HSndDevice *dev = new (std::nothrow) HSndDevice();
  if (!dev) return HSND_ERR_OUTOFMEMORY;
  dev->alc = alcOpenDevice(nullptr);
  if (!dev->alc || openContext(dev, {}) != HSND_OK) {
    destroyDevice(dev);
    return HSND_ERR_NODRIVER;
  }
  // segment is set before the feeder exists, because the feeder reads it through queueSegment.
  dev->segment = DEVICE_SEGMENT;
  {
    Current cur(dev);
    setUpSpace(dev);
  }
  dev->feeder = std::thread(feederLoop, dev);
  *out = dev;
  return HSND_OK;
}

// Makes a device that hsndRender renders on demand, mixing float stereo at rate; no feeder is
// started. The output limiter and HRTF are turned off in the context.
int hsndCreateLoopback(uint32_t rate, HSndDevice **out) {
  if (!out) return HSND_ERR_INVALIDPARAM;
  *out = nullptr;
  const AlcEntryPoints &e = alcEntry();
  if (!e.loopbackOpen || !e.renderSamples) return HSND_ERR_NODRIVER;
  HSndDevice *dev = new (std::nothrow) HSndDevice();
  if (!dev) return HSND_ERR_OUTOFMEMORY;
  dev->loopback = true;
  dev->segment = LOOPBACK_SEGMENT;
  dev->alc = e.loopbackOpen(nullptr);
  bool ok = dev->alc &&
            e.renderFormatSupported(dev->alc, (ALCsizei)rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT) &&
            openContext(dev, {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                              ALC_FLOAT_SOFT, ALC_FREQUENCY, (ALCint)rate,
                              ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, ALC_HRTF_SOFT, ALC_FALSE}) == HSND_OK;
  if (!ok) {
    destroyDevice(dev);
    return HSND_ERR_NODRIVER;
  }
  dev->mix.resize(RENDER_STEP * 2);
  {
    Current cur(dev);
    setUpSpace(dev);
  }
  *out = dev;
  return HSND_OK;
}

// Shuts OpenAL down at once, even while buffers or listeners remain. Their records survive through
// their device references, and calls through them that need OpenAL then return
// HSND_ERR_INVALIDCALL.
void hsndRelease(HSndDevice *dev) {
  if (!dev) return;
  if (!dev->closed) closeDevice(dev);
  unref(dev);
}

int hsndSetCooperativeLevel(HSndDevice *dev, void *, int level) {
  if (!dev || level < HSND_COOP_NORMAL || level > HSND_COOP_EXCLUSIVE) return HSND_ERR_INVALIDPARAM;
  return HSND_OK;  // OpenAL shares the output with other programs whatever is asked
}

// Every device reports the same flags.
int hsndGetCaps(HSndDevice *dev, HSndCaps *caps) {
  if (!dev || !caps) return HSND_ERR_INVALIDPARAM;
  caps->flags = HSND_CAPS_PRIMARYMONO | HSND_CAPS_PRIMARYSTEREO | HSND_CAPS_PRIMARY8BIT |
                HSND_CAPS_PRIMARY16BIT;
  return HSND_OK;
}

int hsndCreateBuffer(HSndDevice *dev, const HSndBufferDesc *desc, HSndBuffer **out) {
  if (!out) return HSND_ERR_INVALIDPARAM;
  *out = nullptr;
  if (!dev || !desc) return HSND_ERR_INVALIDPARAM;
  // A primary buffer carries this default format and no data. Only a secondary buffer allocates
  // bufferBytes, and it does so before the lock is taken.
  HSndWaveFormat format{HSND_FORMAT_PCM, 2, 22050, 88200, 4, 16};
  std::shared_ptr<std::vector<uint8_t>> data;
  if (!(desc->flags & HSND_BUFFER_PRIMARY)) {
    if (!validFormat(desc->format) || desc->bufferBytes < desc->format->blockAlign)
      return HSND_ERR_INVALIDPARAM;
    format = *desc->format;
    try {
      data = std::make_shared<std::vector<uint8_t>>(desc->bufferBytes);
    } catch (const std::bad_alloc &) {
      return HSND_ERR_OUTOFMEMORY;
    }
  }
  Current cur(dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  HSndBuffer *b = newBuffer(dev, desc->flags, format);
  if (!b) return HSND_ERR_GENERIC;
  if (data) {
    b->data = std::move(data);
    // Frames round down: 1001 bytes at blockAlign 4 make 250 frames, and the last byte can be
    // locked but is never played.
    b->frames = desc->bufferBytes / format.blockAlign;
  }
  *out = b;
  return HSND_OK;
}

// The copy shares the original's bytes and takes its flags, format, volume, pan, frequency and 3-D
// values, but it starts stopped at frame 0 with looping off.
int hsndDuplicateBuffer(HSndDevice *dev, HSndBuffer *original, HSndBuffer **out) {
  if (!out) return HSND_ERR_INVALIDPARAM;
  *out = nullptr;
  if (!dev || !original || original->dev != dev || isPrimary(original)) return HSND_ERR_INVALIDPARAM;
  Current cur(dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  HSndBuffer *b = newBuffer(dev, original->flags, original->format);
  if (!b) return HSND_ERR_GENERIC;
  b->data = original->data;
  b->frames = original->frames;
  b->volume = original->volume;
  b->pan = original->pan;
  b->frequency = original->frequency;
  b->spatial = original->spatial;
  if (is3D(b)) applySpatial(b);
  applyGain(b);
  // Pitch is the chosen rate divided by the format's rate, so 44100 on a 22050 Hz buffer plays at
  // 2.0.
  alSourcef(b->source, AL_PITCH, b->frequency ? (float)b->frequency / b->format.samplesPerSec : 1.0f);
  *out = b;
  return HSND_OK;
}

// Works on loopback devices only. Each step of up to 64 frames feeds every buffer first and then
// mixes; with a null out, the frames are mixed and dropped.
int hsndRender(HSndDevice *dev, int16_t *out, uint32_t frames) {
  if (!dev || !dev->loopback) return HSND_ERR_INVALIDCALL;
  Current cur(dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  while (frames > 0) {
    feedAll(dev);
    uint32_t n = std::min<uint32_t>(frames, RENDER_STEP);
    alcEntry().renderSamples(dev->alc, dev->mix.data(), (ALCsizei)n);
    if (out) {
      // Float samples are scaled by 32768 and held to the 16-bit range, so 1.0 becomes 32767 and
      // -1.0 becomes -32768.
      for (uint32_t i = 0; i < 2 * n; i++)
        *out++ = (int16_t)std::clamp(std::lrint(dev->mix[i] * 32768.0f), -32768L, 32767L);
    }
    frames -= n;
  }
  return HSND_OK;
}

// -- buffers -------------------------------------------------------------

void hsndBufferRelease(HSndBuffer *b) {
  // The record leaves the device list under the lock, but unref comes after the lock is dropped,
  // because it may close and delete the device.
  if (!b) return;
  HSndDevice *dev = b->dev;
  {
    Current cur(dev);
    if (!cur.closed()) freeOpenAl(b);
    dev->buffers.erase(std::find(dev->buffers.begin(), dev->buffers.end(), b));
    delete b;
  }
  unref(dev);
}

// Reads without the lock; bufferBytes is 0 for a primary buffer.
int hsndBufferGetCaps(HSndBuffer *b, uint32_t *flags, uint32_t *bufferBytes) {
  if (!b) return HSND_ERR_INVALIDPARAM;
  if (flags) *flags = b->flags;
  if (bufferBytes) *bufferBytes = b->data ? (uint32_t)b->data->size() : 0;
  return HSND_OK;
}

int hsndBufferGetFormat(HSndBuffer *b, HSndWaveFormat *format) {
  if (!b || !format) return HSND_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(b->dev->lock);
  *format = b->format;
  return HSND_OK;
}

int hsndBufferSetFormat(HSndBuffer *b, const HSndWaveFormat *format) {
  if (!b || !validFormat(format)) return HSND_ERR_INVALIDPARAM;
  if (!isPrimary(b)) return HSND_ERR_INVALIDCALL;
  std::lock_guard<std::mutex> g(b->dev->lock);
  b->format = *format;  // OpenAL mixes at the device's rate whatever the primary says
  return HSND_OK;
}

// Feeds first, so the cursors reflect what OpenAL has actually played.
int hsndBufferGetCurrentPosition(HSndBuffer *b, uint32_t *play, uint32_t *write) {
  if (!b) return HSND_ERR_INVALIDPARAM;
  if (isPrimary(b)) return HSND_ERR_INVALIDCALL;
  Current cur(b->dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  feed(b);
  // The write cursor is the play cursor plus what is queued ahead, wrapping at the end; 1000
  // frames with play 900 and 300 ahead give 200. A stopped buffer reports both cursors equal. Both
  // are returned in bytes, frames × blockAlign.
  uint32_t writeFrame = b->playing ? (b->playFrame + b->ahead) % b->frames : b->playFrame;
  if (play) *play = b->playFrame * b->format.blockAlign;
  if (write) *write = writeFrame * b->format.blockAlign;
  return HSND_OK;
}

int hsndBufferSetCurrentPosition(HSndBuffer *b, uint32_t play) {
  if (!b) return HSND_ERR_INVALIDPARAM;
  if (isPrimary(b)) return HSND_ERR_INVALIDCALL;
  // The byte offset rounds down to its frame. A playing buffer drops its queue and refills from
  // there; a stopped one resumes from there at its next play.
  uint32_t frame = play / b->format.blockAlign;
  if (frame >= b->frames) return HSND_ERR_INVALIDPARAM;
  Current cur(b->dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  if (b->playing) unqueueAll(b);
  b->playFrame = b->nextFrame = frame;
  b->atEnd = false;
  feed(b);
  return HSND_OK;
}

// Hands out the buffer's own bytes as one span, or as two when the range wraps; 1000 bytes with
// offset 800 and 300 bytes give 200 at 800 and 100 at 0. Segments already queued hold copies, so a
// write is heard only from the next upload of those frames.
int hsndBufferLock(HSndBuffer *b, uint32_t offset, uint32_t bytes, void **p1, uint32_t *n1,
                   void **p2, uint32_t *n2, uint32_t flags) {
  if (!b || !p1 || !n1) return HSND_ERR_INVALIDPARAM;
  if (isPrimary(b)) return HSND_ERR_INVALIDCALL;
  uint32_t size = (uint32_t)b->data->size();
  // The write cursor, in bytes, replaces the offset that was passed in.
  if (flags & HSND_LOCK_FROMWRITECURSOR) {
    uint32_t play;
    hsndBufferGetCurrentPosition(b, &play, &offset);
  }
  if (flags & HSND_LOCK_ENTIREBUFFER) bytes = size;
  if (offset >= size || bytes == 0 || bytes > size) return HSND_ERR_INVALIDPARAM;
  uint32_t first = std::min(bytes, size - offset);
  *p1 = b->data->data() + offset;
  *n1 = first;
  if (p2) *p2 = bytes > first ? b->data->data() : nullptr;
  if (n2) *n2 = bytes - first;
  return HSND_OK;
}

int hsndBufferUnlock(HSndBuffer *b, void *, uint32_t, void *, uint32_t) {
  if (!b) return HSND_ERR_INVALIDPARAM;
  return isPrimary(b) ? HSND_ERR_INVALIDCALL : HSND_OK;  // the bytes are read where they lie
}

// A buffer here cannot lose its data, so every buffer reports itself restored.
int hsndBufferRestore(HSndBuffer *b) {
  return b ? HSND_OK : HSND_ERR_INVALIDPARAM;
}

int hsndBufferPlay(HSndBuffer *b, uint32_t flags) {
  if (!b) return HSND_ERR_INVALIDPARAM;
  if (isPrimary(b)) return HSND_OK;  // the primary buffer always plays
  Current cur(b->dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  b->looping = flags & HSND_PLAY_LOOPING;
  // A stopped buffer resumes at its play cursor. On a playing buffer only the looping mode
  // changes, except that a one-shot that has queued its last frame and is now asked to loop
  // resumes queuing at frame 0.
  if (!b->playing) {
    b->playing = true;
    b->nextFrame = b->playFrame;
    b->atEnd = false;
  } else if (b->looping && b->atEnd) {
    b->atEnd = false;
    b->nextFrame = 0;
  }
  feed(b);
  return HSND_OK;
}

int hsndBufferStop(HSndBuffer *b) {
  if (!b) return HSND_ERR_INVALIDPARAM;
  if (isPrimary(b)) return HSND_OK;
  Current cur(b->dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  // Feeding first leaves playFrame where the sound actually was, so the next play resumes there.
  feed(b);
  if (b->playing) {
    unqueueAll(b);
    b->playing = false;
  }
  return HSND_OK;
}

int hsndBufferGetStatus(HSndBuffer *b, uint32_t *status) {
  if (!b || !status) return HSND_ERR_INVALIDPARAM;
  if (isPrimary(b)) {
    *status = HSND_STATUS_PLAYING | HSND_STATUS_LOOPING;
    return HSND_OK;
  }
  Current cur(b->dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  // Feeding first makes a one-shot that has run out read as stopped.
  feed(b);
  *status = b->playing ? HSND_STATUS_PLAYING | (b->looping ? (uint32_t)HSND_STATUS_LOOPING : 0u) : 0;
  return HSND_OK;
}

int hsndBufferSetVolume(HSndBuffer *b, int32_t volume) {
  if (!b || volume < HSND_VOLUME_MIN || volume > HSND_VOLUME_MAX) return HSND_ERR_INVALIDPARAM;
  // The primary buffer has no source to take a volume.
  if (!(b->flags & HSND_BUFFER_CTRLVOLUME) || isPrimary(b)) return HSND_ERR_CONTROLUNAVAIL;
  Current cur(b->dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  b->volume = volume;
  applyGain(b);
  return HSND_OK;
}

int hsndBufferGetVolume(HSndBuffer *b, int32_t *volume) {
  if (!b || !volume) return HSND_ERR_INVALIDPARAM;
  if (!(b->flags & HSND_BUFFER_CTRLVOLUME)) return HSND_ERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> g(b->dev->lock);
  *volume = b->volume;
  return HSND_OK;
}

int hsndBufferSetPan(HSndBuffer *b, int32_t pan) {
  if (!b || pan < HSND_PAN_LEFT || pan > HSND_PAN_RIGHT) return HSND_ERR_INVALIDPARAM;
  if (!(b->flags & HSND_BUFFER_CTRLPAN) || (b->flags & HSND_BUFFER_CTRL3D)) return HSND_ERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> g(b->dev->lock);
  b->pan = pan;  // heard from the next segment on
  return HSND_OK;
}

int hsndBufferSetFrequency(HSndBuffer *b, uint32_t hz) {
  if (!b) return HSND_ERR_INVALIDPARAM;
  if (!(b->flags & HSND_BUFFER_CTRLFREQUENCY) || isPrimary(b)) return HSND_ERR_CONTROLUNAVAIL;
  if (hz != HSND_FREQUENCY_ORIGINAL && (hz < HSND_FREQUENCY_MIN || hz > HSND_FREQUENCY_MAX))
    return HSND_ERR_INVALIDPARAM;
  Current cur(b->dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  b->frequency = hz;
  alSourcef(b->source, AL_PITCH, hz ? (float)hz / b->format.samplesPerSec : 1.0f);
  return HSND_OK;
}

int hsndBufferGetFrequency(HSndBuffer *b, uint32_t *hz) {
  if (!b || !hz) return HSND_ERR_INVALIDPARAM;
  if (!(b->flags & HSND_BUFFER_CTRLFREQUENCY)) return HSND_ERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> g(b->dev->lock);
  *hz = b->frequency ? b->frequency : b->format.samplesPerSec;
  return HSND_OK;
}

// -- 3-D buffers, the listener and the room environment --------------------

namespace {

// Checks the value before the buffer's kind, then changes the values and applies all spatial
// settings again under the lock, so each setter also rechecks the distance mute.
template <class F>
int change3D(HSndBuffer *b, bool valid, F change) {
  if (!b || !valid) return HSND_ERR_INVALIDPARAM;
  if (!is3D(b)) return HSND_ERR_CONTROLUNAVAIL;
  Current cur(b->dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  change(b->spatial);
  applySpatial(b);
  return HSND_OK;
}

// Rejects 0, negative values, infinity and NaN.
bool validDistance(float d) { return d > 0.0f && std::isfinite(d); }

}  // namespace

int hsndBuffer3DSetMode(HSndBuffer *b, int mode) {
  return change3D(b, mode == HSND_3D_NORMAL || mode == HSND_3D_DISABLE, [mode](HSnd3DParams &p) { p.mode = mode; });
}

int hsndBuffer3DSetMinDistance(HSndBuffer *b, float distance) {
  return change3D(b, validDistance(distance), [distance](HSnd3DParams &p) { p.minDistance = distance; });
}

int hsndBuffer3DSetMaxDistance(HSndBuffer *b, float distance) {
  return change3D(b, validDistance(distance), [distance](HSnd3DParams &p) { p.maxDistance = distance; });
}

int hsndBuffer3DSetPosition(HSndBuffer *b, float x, float y, float z) {
  bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
  return change3D(b, finite, [=](HSnd3DParams &p) {
    p.x = x;
    p.y = y;
    p.z = z;
  });
}

int hsndBuffer3DGetParameters(HSndBuffer *b, HSnd3DParams *out) {
  if (!b || !out) return HSND_ERR_INVALIDPARAM;
  if (!is3D(b)) return HSND_ERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> g(b->dev->lock);
  *out = b->spatial;
  return HSND_OK;
}

// Only a primary buffer with CTRL3D yields a listener. The listener holds its own device
// reference, so it can outlive that buffer.
int hsndGetListener(HSndBuffer *primary, HSndListener **out) {
  if (!out) return HSND_ERR_INVALIDPARAM;
  *out = nullptr;
  if (!primary) return HSND_ERR_INVALIDPARAM;
  if (!isPrimary(primary) || !(primary->flags & HSND_BUFFER_CTRL3D)) return HSND_ERR_CONTROLUNAVAIL;
  HSndListener *l = new (std::nothrow) HSndListener{primary->dev};
  if (!l) return HSND_ERR_OUTOFMEMORY;
  std::lock_guard<std::mutex> g(l->dev->lock);
  l->dev->refs++;
  *out = l;
  return HSND_OK;
}

void hsndListenerRelease(HSndListener *l) {
  if (!l) return;
  HSndDevice *dev = l->dev;
  delete l;
  unref(dev);
}

namespace {

// The pending values become the committed ones. The distance factor goes to OpenAL as
// AL_METERS_PER_UNIT only when the device has an effect slot. Rolloff goes to every 3-D source
// now, and to later ones through applySpatial.
void commitListener(HSndDevice *dev) {
  dev->rolloff = dev->pendingRolloff;
  dev->distanceFactor = dev->pendingDistanceFactor;
  if (dev->slot) alListenerf(AL_METERS_PER_UNIT, dev->distanceFactor);
  for (HSndBuffer *b : dev->buffers)
    if (is3D(b)) alSourcef(b->source, AL_ROLLOFF_FACTOR, dev->rolloff);
}

}  // namespace

int hsndListenerSetDistanceFactor(HSndListener *l, float factor, uint32_t apply) {
  if (!l || !(factor > 0.0f) || !std::isfinite(factor)) return HSND_ERR_INVALIDPARAM;
  Current cur(l->dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  l->dev->pendingDistanceFactor = factor;
  // A deferred value waits as pending until a commit or the next immediate set, which commits both
  // pending values together.
  if (!(apply & HSND_3D_DEFERRED)) commitListener(l->dev);
  return HSND_OK;
}

int hsndListenerSetRolloffFactor(HSndListener *l, float factor, uint32_t apply) {
  // The negated range test also rejects NaN.
  if (!l || !(factor >= 0.0f && factor <= 10.0f)) return HSND_ERR_INVALIDPARAM;
  Current cur(l->dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  l->dev->pendingRolloff = factor;
  if (!(apply & HSND_3D_DEFERRED)) commitListener(l->dev);
  return HSND_OK;
}

int hsndListenerCommitDeferredSettings(HSndListener *l) {
  if (!l) return HSND_ERR_INVALIDPARAM;
  Current cur(l->dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  commitListener(l->dev);
  return HSND_OK;
}

namespace {

// The voice manager mode is known on every device; the four EAX listener properties are known only
// where the room slot exists.
bool knownProperty(HSndDevice *dev, int set, uint32_t id) {
  if (set == HSND_PROPSET_VOICEMANAGER) return id == HSND_VOICEMANAGER_MODE;
  if (set != HSND_PROPSET_EAX_LISTENER || !dev->slot) return false;
  return id == HSND_EAX_ALLPARAMETERS || id == HSND_EAX_ROOM || id == HSND_EAX_ROOMHF ||
         id == HSND_EAX_ENVIRONMENT;
}

// All parameters take a whole HSndEaxListener; every other property takes one 32-bit value.
uint32_t propertySize(int set, uint32_t id) {
  if (set == HSND_PROPSET_VOICEMANAGER) return sizeof(uint32_t);
  return id == HSND_EAX_ALLPARAMETERS ? sizeof(HSndEaxListener) : sizeof(uint32_t);
}

bool validLevel(int32_t level) { return level >= HSND_VOLUME_MIN && level <= HSND_VOLUME_MAX; }

}  // namespace

int hsndPropertyQuerySupport(HSndDevice *dev, int set, uint32_t id, uint32_t *support) {
  if (!dev || !support) return HSND_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(dev->lock);
  bool known = knownProperty(dev, set, id);
  *support = known ? HSND_PROPERTY_GET | HSND_PROPERTY_SET : 0;
  return known ? HSND_OK : HSND_ERR_CONTROLUNAVAIL;
}

int hsndPropertySet(HSndDevice *dev, int set, uint32_t id, const void *data, uint32_t bytes) {
  if (!dev || !data) return HSND_ERR_INVALIDPARAM;
  Current cur(dev);
  if (cur.closed()) return HSND_ERR_INVALIDCALL;
  if (!knownProperty(dev, set, id)) return HSND_ERR_CONTROLUNAVAIL;
  if (bytes < propertySize(set, id)) return HSND_ERR_INVALIDPARAM;
  if (set == HSND_PROPSET_VOICEMANAGER) return HSND_OK;  // OpenAL manages its own voices
  // Starts from the current levels and environment and overlays the bytes given, so every value is
  // checked before anything changes.
  HSndEaxListener v{dev->room, dev->roomHF, dev->environment};
  if (id == HSND_EAX_ALLPARAMETERS) memcpy(&v, data, sizeof v);
  else if (id == HSND_EAX_ROOM) memcpy(&v.room, data, sizeof v.room);
  else if (id == HSND_EAX_ROOMHF) memcpy(&v.roomHF, data, sizeof v.roomHF);
  else memcpy(&v.environment, data, sizeof v.environment);
  if (v.environment >= HSND_EAX_ENVIRONMENT_COUNT || !validLevel(v.room) || !validLevel(v.roomHF))
    return HSND_ERR_INVALIDPARAM;
  // A new environment brings its own room levels, unless they are set too.
  if (id == HSND_EAX_ENVIRONMENT || v.environment != dev->environment) loadEnvironment(dev, v.environment);
  // Explicit levels override the preset's. For example, all parameters with a new environment and
  // room -1000 load the preset, then set room to -1000 and roomHF as given. Setting the current
  // environment again reloads it, which resets both levels.
  if (id == HSND_EAX_ALLPARAMETERS || id == HSND_EAX_ROOM) dev->room = v.room;
  if (id == HSND_EAX_ALLPARAMETERS || id == HSND_EAX_ROOMHF) dev->roomHF = v.roomHF;
  // applyRoom runs on every set, reattaching the effect with its new values.
  applyRoom(dev);
  return HSND_OK;
}

int hsndPropertyGet(HSndDevice *dev, int set, uint32_t id, void *data, uint32_t bytes) {
  if (!dev || !data) return HSND_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(dev->lock);
  if (!knownProperty(dev, set, id)) return HSND_ERR_CONTROLUNAVAIL;
  if (bytes < propertySize(set, id)) return HSND_ERR_INVALIDPARAM;
  HSndEaxListener v{dev->room, dev->roomHF, dev->environment};
  // The voice manager mode always reads back 0.
  uint32_t mode = 0;
  if (set == HSND_PROPSET_VOICEMANAGER) memcpy(data, &mode, sizeof mode);
  else if (id == HSND_EAX_ALLPARAMETERS) memcpy(data, &v, sizeof v);
  else if (id == HSND_EAX_ROOM) memcpy(data, &v.room, sizeof v.room);
  else if (id == HSND_EAX_ROOMHF) memcpy(data, &v.roomHF, sizeof v.roomHF);
  else memcpy(data, &v.environment, sizeof v.environment);
  return HSND_OK;
}
