// Streamed sounds on the host sound device. A sound reads its source
// through seven I/O callbacks: a static sound holds all of it in one buffer,
// a stream keeps a ring of blocks that the service refills behind the play
// cursor. No threads and no timers: the work happens inside the calls, and
// every sound is serviced once a frame (soundServiceAll).
//
// Operations that return a code also keep it as the last error
// (soundErrorText(-1)).
#pragma once

#include "host/hsound.h"

#include <cstdint>

typedef int (*soundOpenFn)(const char *name, int flags);
typedef int (*soundCloseFn)(int handle);
typedef int (*soundReadFn)(int handle, void *buf, unsigned count);
typedef int (*soundWriteFn)(int handle, const void *buf, unsigned count);
typedef long (*soundSeekFn)(int handle, long offset, int whence);
typedef long (*soundTellFn)(int handle);
typedef long (*soundLengthFn)(int handle);

struct soundIoCallbacks {
  soundOpenFn open;
  soundCloseFn close;
  soundReadFn read;
  soundWriteFn write;
  soundSeekFn seek;
  soundTellFn tell;
  soundLengthFn length;
  int handle;  // what open returned, -1 when none
};

struct soundStream;
typedef void (*soundEventFn)(soundStream *s, unsigned event, void *arg);

constexpr uint32_t SOUND_EVENT_FINISHED = 0x01;  // the sound finished, or is being destroyed
constexpr uint32_t SOUND_EVENT_LOOPED = 0x400;   // a looping sound started its source again

// Format flags.
constexpr uint32_t SOUND_FMT_VOLUME = 0x02;     // always set
constexpr uint32_t SOUND_FMT_PAN = 0x04;
constexpr uint32_t SOUND_FMT_16BIT = 0x08;
constexpr uint32_t SOUND_FMT_LOOPING = 0x20;    // the device buffer plays looping
constexpr uint32_t SOUND_FMT_FREQUENCY = 0x40;
constexpr uint32_t SOUND_FMT_FEED_ENDED = 0x80;
constexpr uint32_t SOUND_FMT_RING_ONLY = 0x100; // the looping serves the ring; the data does not repeat
constexpr uint32_t SOUND_FMT_DRY = 0x200;       // the source ran dry: blocks are filled with silence

// Type flags.
constexpr uint32_t SOUND_STATIC = 0x01;
constexpr uint32_t SOUND_STREAM = 0x02;
constexpr uint32_t SOUND_AUTODESTROY = 0x04;    // destroyed when it finishes
constexpr uint32_t SOUND_LOOP = 0x10;           // loops forever
constexpr uint32_t SOUND_END_WHEN_DRY = 0x20;   // a stream ends when its source runs dry

// State.
constexpr uint32_t SOUND_FINISHED = 0x01;
constexpr uint32_t SOUND_PLAYING = 0x02;

enum {
  SOUND_OK = 0,
  SOUND_ERR_DETECTION = 8,
  SOUND_ERR_NOT_INITIALIZED = 21,
  SOUND_ERR_NO_SOUND = 22,
  SOUND_ERR_FILE_NOT_FOUND = 25,
  SOUND_ERR_NOT_PLAYING = 27,
  SOUND_ERR_UNKNOWN = 32,
};

struct soundStream {
  soundIoCallbacks io;
  unsigned char *block;      // one block, streams only
  HSndBuffer *buffer;        // null until primed
  HSndBufferDesc desc;
  HSndWaveFormat format;
  uint32_t formatFlags;
  uint32_t state;
  uint32_t type;
  uint32_t volume;           // 0..32767
  int32_t loops;             // -1 loops forever
  uint32_t length;           // of the source, in bytes
  uint32_t played;           // bytes played
  uint32_t ringSize;         // block count x block size
  uint32_t nextBlock;        // next block to refill
  uint32_t lastPlay;         // play cursor at the last refill
  uint32_t blockCount, blockSize;
  uint32_t dryLeft;          // bytes of the source still to be heard once it ran dry
  soundEventFn event;
  void *eventArg;
  soundStream *prev, *next;
};

int soundInit(void *window, HSndDevice *device, int blockCount, int blockSize, int rate);
void soundShutdown();

soundStream *soundCreate(uint32_t type, uint32_t formatFlags);
int soundSetBlocks(soundStream *s, int blockCount, int blockSize);
int soundSetFormat(soundStream *s, int mode);  // 3: stereo; others change nothing
int soundSetIoCallbacks(soundStream *s, soundOpenFn open, soundCloseFn close, soundReadFn read,
                        soundWriteFn write, soundSeekFn seek, soundTellFn tell,
                        soundLengthFn length);
void soundSetDefaultIoCallbacks(soundOpenFn open, soundCloseFn close, soundReadFn read,
                                soundWriteFn write, soundSeekFn seek, soundTellFn tell,
                                soundLengthFn length);
int soundSetEventCallback(soundStream *s, soundEventFn event, void *arg);

int soundOpen(soundStream *s, const char *name);
int soundPlay(soundStream *s);
int soundStop(soundStream *s);
int soundRewind(soundStream *s);
int soundDestroy(soundStream *s);
int soundService(soundStream *s);
void soundServiceAll();
int soundRestartAtWriteCursor(soundStream *s);

int soundSetVolume(soundStream *s, uint32_t volume);
int soundSetMasterVolume(int volume);
int soundIsPlaying(soundStream *s);
int soundIsFinished(soundStream *s);

const char *soundErrorText(int code);
