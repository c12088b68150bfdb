// The sound device: DirectSound-shaped sound buffers on OpenAL Soft.
//
// A device plays secondary buffers of 8- or 16-bit PCM, mono or stereo,
// static or circular. A buffer keeps its bytes in memory; the device copies
// them to OpenAL in short segments just ahead of the play position. So each
// buffer has a play cursor that advances as the device plays and a write
// cursor a little ahead of it: the bytes between the two are already with
// the device, every other byte may be rewritten through lock and unlock.
//
// The default device plays on the sound card, fed by a thread of its own. A
// loopback device renders into memory when asked and nothing moves between
// renders: the tests' clock, with deterministic cursors and samples.
//
// Volumes are hundredths of a decibel (-10000 mutes, 0 full), pans likewise
// (negative attenuates the right channel), frequencies in Hz. Results are
// HSND_OK or a negative HSND_ERR_ code. Every call is thread-safe.
#pragma once

#include <cstdint>

struct HSndDevice;
struct HSndBuffer;

enum {
  HSND_OK = 0,
  HSND_ERR_GENERIC = -1,
  HSND_ERR_INVALIDPARAM = -2,
  HSND_ERR_INVALIDCALL = -3,
  HSND_ERR_OUTOFMEMORY = -4,
  HSND_ERR_NODRIVER = -5,
  HSND_ERR_CONTROLUNAVAIL = -6,
  HSND_ERR_BUFFERLOST = -7,  // never returned here; callers may restore and retry
};

// Buffer creation flags, as DirectSound numbers them.
constexpr uint32_t HSND_BUFFER_PRIMARY = 0x1;
constexpr uint32_t HSND_BUFFER_STATIC = 0x2;
constexpr uint32_t HSND_BUFFER_LOCSOFTWARE = 0x8;
constexpr uint32_t HSND_BUFFER_CTRL3D = 0x10;
constexpr uint32_t HSND_BUFFER_CTRLFREQUENCY = 0x20;
constexpr uint32_t HSND_BUFFER_CTRLPAN = 0x40;
constexpr uint32_t HSND_BUFFER_CTRLVOLUME = 0x80;
constexpr uint32_t HSND_BUFFER_GETCURRENTPOSITION2 = 0x10000;
constexpr uint32_t HSND_BUFFER_MUTE3DATMAXDISTANCE = 0x20000;

constexpr uint32_t HSND_PLAY_LOOPING = 0x1;

constexpr uint32_t HSND_STATUS_PLAYING = 0x1;
constexpr uint32_t HSND_STATUS_BUFFERLOST = 0x2;
constexpr uint32_t HSND_STATUS_LOOPING = 0x4;

constexpr uint32_t HSND_LOCK_FROMWRITECURSOR = 0x1;
constexpr uint32_t HSND_LOCK_ENTIREBUFFER = 0x2;

constexpr uint32_t HSND_CAPS_PRIMARYMONO = 0x1;
constexpr uint32_t HSND_CAPS_PRIMARYSTEREO = 0x2;
constexpr uint32_t HSND_CAPS_PRIMARY8BIT = 0x4;
constexpr uint32_t HSND_CAPS_PRIMARY16BIT = 0x8;

enum { HSND_COOP_NORMAL = 1, HSND_COOP_PRIORITY = 2, HSND_COOP_EXCLUSIVE = 3 };

enum {
  HSND_FORMAT_PCM = 1,
  HSND_VOLUME_MIN = -10000,
  HSND_VOLUME_MAX = 0,
  HSND_PAN_LEFT = -10000,
  HSND_PAN_RIGHT = 10000,
  HSND_FREQUENCY_ORIGINAL = 0,
  HSND_FREQUENCY_MIN = 100,
  HSND_FREQUENCY_MAX = 200000,
};

struct HSndWaveFormat {
  uint16_t formatTag;  // HSND_FORMAT_PCM
  uint16_t channels;   // 1 or 2
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;  // channels x bits / 8
  uint16_t bitsPerSample;  // 8 (unsigned) or 16 (signed)
};

struct HSndBufferDesc {
  uint32_t size;  // of this description
  uint32_t flags;
  uint32_t bufferBytes;  // 0 for the primary buffer
  uint32_t reserved;
  const HSndWaveFormat *format;  // null for the primary buffer
};

struct HSndCaps {
  uint32_t flags;
};

// -- devices -------------------------------------------------------------

int hsndCreate(HSndDevice **out);  // the default output device
int hsndCreateLoopback(uint32_t rate, HSndDevice **out);  // stereo, renders on demand
// Drops the creator's reference and closes the device at once, whatever
// plays: its thread ends, then OpenAL lets it go. Buffers and listeners
// still held stay to be released; their calls that play or set anything
// then fail with HSND_ERR_INVALIDCALL.
void hsndRelease(HSndDevice *dev);
int hsndSetCooperativeLevel(HSndDevice *dev, void *window, int level);
int hsndGetCaps(HSndDevice *dev, HSndCaps *caps);
int hsndCreateBuffer(HSndDevice *dev, const HSndBufferDesc *desc, HSndBuffer **out);
// A second buffer on the same bytes, with its own cursors, stopped at 0.
int hsndDuplicateBuffer(HSndDevice *dev, HSndBuffer *original, HSndBuffer **out);

// Loopback only: mixes the next frames into out (interleaved stereo; null
// discards them). This is what moves the play cursors of a loopback device.
int hsndRender(HSndDevice *dev, int16_t *out, uint32_t frames);

// -- buffers -------------------------------------------------------------

void hsndBufferRelease(HSndBuffer *b);
int hsndBufferGetCaps(HSndBuffer *b, uint32_t *flags, uint32_t *bufferBytes);
int hsndBufferGetFormat(HSndBuffer *b, HSndWaveFormat *format);
int hsndBufferSetFormat(HSndBuffer *primary, const HSndWaveFormat *format);  // primary only
int hsndBufferGetCurrentPosition(HSndBuffer *b, uint32_t *play, uint32_t *write);
int hsndBufferSetCurrentPosition(HSndBuffer *b, uint32_t play);
// Up to two regions: from offset (or the write cursor) to the end of the
// buffer, then from its start. The pointers stay valid until the buffer goes.
int hsndBufferLock(HSndBuffer *b, uint32_t offset, uint32_t bytes, void **p1, uint32_t *n1,
                   void **p2, uint32_t *n2, uint32_t flags);
int hsndBufferUnlock(HSndBuffer *b, void *p1, uint32_t n1, void *p2, uint32_t n2);
int hsndBufferRestore(HSndBuffer *b);
int hsndBufferPlay(HSndBuffer *b, uint32_t flags);  // from the play cursor
int hsndBufferStop(HSndBuffer *b);  // keeps the play cursor
int hsndBufferGetStatus(HSndBuffer *b, uint32_t *status);
int hsndBufferSetVolume(HSndBuffer *b, int32_t volume);
int hsndBufferGetVolume(HSndBuffer *b, int32_t *volume);
int hsndBufferSetPan(HSndBuffer *b, int32_t pan);
int hsndBufferSetFrequency(HSndBuffer *b, uint32_t hz);  // 0: the format's own rate
int hsndBufferGetFrequency(HSndBuffer *b, uint32_t *hz);

// -- 3-D buffers, the listener and the room environment --------------------
//
// A buffer made with HSND_BUFFER_CTRL3D is placed in space. Positions are in
// DirectSound's left-handed frame (x right, y up, z ahead of the listener,
// who stands at the origin); distances are world units. The gain falls as
// (minimum / distance) ^ rolloff beyond the minimum distance and holds at the
// maximum; with HSND_BUFFER_MUTE3DATMAXDISTANCE it is 0 beyond the maximum.
// Buffer settings act at once; listener settings act at once or wait for
// the commit. Only 3-D buffers feed the room's reverb.

enum { HSND_3D_NORMAL = 0, HSND_3D_DISABLE = 2 };  // disabled: heard at the listener
constexpr uint32_t HSND_3D_IMMEDIATE = 0;
constexpr uint32_t HSND_3D_DEFERRED = 1;

struct HSnd3DParams {
  int mode;
  float minDistance, maxDistance;  // defaults 1 and 1e9
  float x, y, z;
};

int hsndBuffer3DSetMode(HSndBuffer *b, int mode);
int hsndBuffer3DSetMinDistance(HSndBuffer *b, float distance);
int hsndBuffer3DSetMaxDistance(HSndBuffer *b, float distance);
int hsndBuffer3DSetPosition(HSndBuffer *b, float x, float y, float z);
int hsndBuffer3DGetParameters(HSndBuffer *b, HSnd3DParams *out);

// The listener of a device, reached through its primary buffer made with
// HSND_BUFFER_CTRL3D. Distance factor: metres per unit (default 1); rolloff
// factor 0..10 (default 1), for every 3-D buffer of the device.
struct HSndListener;
int hsndGetListener(HSndBuffer *primary, HSndListener **out);
void hsndListenerRelease(HSndListener *l);
int hsndListenerSetDistanceFactor(HSndListener *l, float factor, uint32_t apply);
int hsndListenerSetRolloffFactor(HSndListener *l, float factor, uint32_t apply);
int hsndListenerCommitDeferredSettings(HSndListener *l);

// Property sets of a device. The voice manager's mode is accepted and has no
// effect. The room environment (EAX 2.0 listener) is one reverb, there when
// the device has OpenAL's effects extension: environment 0..25 loads a
// reverb preset and its room level; room and room HF are hundredths of a
// decibel, -10000..0, room -10000 silencing the reverb. A new device's room
// is -10000, until an environment is set.
enum { HSND_PROPSET_VOICEMANAGER = 1, HSND_PROPSET_EAX_LISTENER = 2 };
enum { HSND_VOICEMANAGER_MODE = 0 };
enum {
  HSND_EAX_ALLPARAMETERS = 1,  // HSndEaxListener
  HSND_EAX_ROOM = 2,           // int32_t
  HSND_EAX_ROOMHF = 3,         // int32_t
  HSND_EAX_ENVIRONMENT = 11,   // uint32_t
};
enum { HSND_EAX_ENVIRONMENT_COUNT = 26 };
constexpr uint32_t HSND_PROPERTY_GET = 0x1;
constexpr uint32_t HSND_PROPERTY_SET = 0x2;

struct HSndEaxListener {
  int32_t room, roomHF;
  uint32_t environment;
};

int hsndPropertyQuerySupport(HSndDevice *dev, int set, uint32_t id, uint32_t *support);
int hsndPropertySet(HSndDevice *dev, int set, uint32_t id, const void *data, uint32_t bytes);
int hsndPropertyGet(HSndDevice *dev, int set, uint32_t id, void *data, uint32_t bytes);
