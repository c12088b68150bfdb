// Streamed sounds: priming, the refill of a stream's ring behind the play
// cursor, the service step, and the volume law.
#include "audio/sound.h"

#include "host/hwinfile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

// SOUND_OPEN_BINARY is the flags argument soundOpen hands to the open callback. SOUND_MAX_VOLUME
// is the top of both the per-sound and the master volume scale, and the level that
// soundAttenuation maps to 0 dB.
enum { SOUND_OPEN_BINARY = 0x8000, SOUND_MAX_VOLUME = 32767 };

// Library-wide state. soundList heads a doubly linked list of every created sound, newest first,
// which shutdown, the master volume and soundServiceAll walk. soundDefaultIo is copied into each
// sound by soundCreate.
static struct {
  bool soundInitialised;
  HSndDevice *soundDevice;
  HSndBuffer *soundPrimary;
  // When the caller passed its own device to soundInit, soundCloseDevice releases the primary
  // buffer but never the device itself.
  bool soundCallerOwnsDevice;
  int soundRate, soundBlockCount, soundBlockSize;
  uint32_t soundMasterVolume = SOUND_MAX_VOLUME;
  int soundLastError;
  soundStream *soundList;
  soundIoCallbacks soundDefaultIo = {hwfOpen, hwfClose, hwfRead, hwfWrite,
                                            hwfSeek, hwfTell, hwfLength, -1};
} so;

// Indexed by error code. For example, 21 gives "sound: not initialized" and 32 gives "sound:
// unknown error". The enum values in sound.h must stay in step with these positions.
static const char *const soundErrorTexts[] = {
    "sound: No error",
    "sound: SOS driver not loaded",
    "sound: SOS invalid pointer",
    "sound: SOS detect initialized",
    "sound: SOS fail on file open",
    "sound: SOS memory fail",
    "sound: SOS invalid driver ID",
    "sound: SOS no driver found",
    "sound: SOS detection failure",
    "sound: SOS driver loaded",
    "sound: SOS invalid handle",
    "sound: SOS no handles",
    "sound: SOS paused",
    "sound: SOS not paused",
    "sound: SOS invalid data",
    "sound: SOS drv file fail",
    "sound: SOS invalid port",
    "sound: SOS invalid IRQ",
    "sound: SOS invalid DMA",
    "sound: SOS invalid DMA IRQ",
    "sound: no device",
    "sound: not initialized",
    "sound: no sound",
    "sound: function not supported",
    "sound: no buffers available",
    "sound: file not found",
    "sound: already playing",
    "sound: not playing",
    "sound: already paused",
    "sound: not paused",
    "sound: invalid handle",
    "sound: no memory available",
    "sound: unknown error",
};

// Every public operation returns through here, which is what lets soundErrorText(-1) report the
// most recent code.
static int soundResult(int code) {
  so.soundLastError = code;
  return code;
}

// The checks every operation on a sound starts with: 0, 21 or 22.
static int soundCheck(const soundStream *s, bool needBuffer) {
  if (!so.soundInitialised) return soundResult(SOUND_ERR_NOT_INITIALIZED);
  if (!s || (needBuffer && !s->buffer)) return soundResult(SOUND_ERR_NO_SOUND);
  return SOUND_OK;
}

// A stream that did not ask to loop gets LOOPING plus RING_ONLY in soundPrime. Its device buffer
// then wraps as a ring, but its source is not read again from the start.
static bool soundLoopsForReal(const soundStream *s) {
  return (s->formatFlags & SOUND_FMT_LOOPING) && !(s->formatFlags & SOUND_FMT_RING_ONLY);
}

// 8-bit PCM is unsigned, so its silence is 0x80. 16-bit PCM is signed, so its silence is 0.
static void soundSilence(const soundStream *s, unsigned char *p, uint32_t n) {
  memset(p, s->format.bitsPerSample == 8 ? 0x80 : 0, n);
}

static int soundRead(soundStream *s, void *buf, uint32_t n) {
  int got = s->io.read ? s->io.read(s->io.handle, buf, n) : 0;
  // Clamping to 0..n makes a negative result count as nothing read. It also keeps an overlong
  // count from pushing the caller's offsets past its buffer.
  return std::clamp(got, 0, (int)n);
}

// Reads n bytes of the source. A source that loops for real starts again
// from its first byte when it comes up short; what is missing otherwise is
// left to the caller. Returns the bytes read.
static uint32_t soundReadLooping(soundStream *s, unsigned char *buf, uint32_t n) {
  uint32_t got = (uint32_t)soundRead(s, buf, n);
  // For example, with n = 4096 and 1000 bytes left in a looping source: the first read gets 1000,
  // then the source is rewound, LOOPED fires, and the next read asks for 3096. A source shorter
  // than n loops several times.
  while (got < n && soundLoopsForReal(s)) {
    if (s->io.seek) s->io.seek(s->io.handle, 0, 0);
    if (s->event) s->event(s, SOUND_EVENT_LOOPED, s->eventArg);
    uint32_t more = (uint32_t)soundRead(s, buf + got, n - got);
    if (more == 0) break;  // an empty source never fills anything
    got += more;
  }
  return got;
}

// Locks a region, restoring a lost buffer and trying once more.
static int soundLock(soundStream *s, uint32_t offset, uint32_t bytes, void **p1, uint32_t *n1,
                     void **p2, uint32_t *n2, uint32_t flags) {
  // After a lost buffer is restored, the lock is retried once. The contents are not refilled here;
  // priming or the next refill writes them.
  int r = hsndBufferLock(s->buffer, offset, bytes, p1, n1, p2, n2, flags);
  if (r == HSND_ERR_BUFFERLOST) {
    hsndBufferRestore(s->buffer);
    r = hsndBufferLock(s->buffer, offset, bytes, p1, n1, p2, n2, flags);
  }
  return r;
}

// Distance from a to b going forward around a ring.
static uint32_t soundRingDistance(uint32_t a, uint32_t b, uint32_t ring) {
  // For example, ring 8192, a = 8000, b = 100 gives (100 + 8192 − 8000) % 8192 = 292. When a
  // equals b the result is 0, so a full lap reads as no movement.
  return (b + ring - a) % ring;
}

// -- priming --------------------------------------------------------------

static int soundPrime(soundStream *s) {
  // Without a length callback the length is 0. For a static sound that makes fill 0, which fails
  // at the check below.
  long length = s->io.length ? s->io.length(s->io.handle) : 0;
  s->length = (uint32_t)std::clamp<long>(length, 0, UINT32_MAX);
  uint32_t fill;
  // Any sound not marked as a stream becomes static, and its whole source goes into one device
  // buffer of exactly its length.
  if (!(s->type & SOUND_STREAM)) {
    s->type |= SOUND_STATIC;
    fill = s->length;
  } else {
    if (!(s->formatFlags & SOUND_FMT_LOOPING)) s->formatFlags |= SOUND_FMT_LOOPING | SOUND_FMT_RING_ONLY;
    // A source no longer than the ring makes the ring its own size in
    // whole blocks, so that the ring and the device buffer stay one size.
    if (!s->buffer && s->length <= s->blockCount * s->blockSize)
      s->blockCount = std::max<uint32_t>(1, (s->length + s->blockSize - 1) / s->blockSize);
    // On first priming, a short source shrinks the ring. For example, blockSize 4096, blockCount 8
    // and a 10000-byte source give blockCount 3 and a 12288-byte ring. On a rewind the buffer
    // already exists, so the block count stays unchanged.
    s->ringSize = s->blockCount * s->blockSize;
    fill = s->ringSize;
  }
  if (fill == 0) return soundResult(SOUND_ERR_UNKNOWN);
  // The whole fill is staged and padded here first, because the locked region may come back in two
  // pieces.
  unsigned char *temp = (unsigned char *)malloc(fill);
  if (!temp) return soundResult(SOUND_ERR_UNKNOWN);
  uint32_t got = soundReadLooping(s, temp, fill);
  // Playback starts at offset 0, so a stream that comes up short has exactly got bytes left to be
  // heard. Marking it DRY now makes every refill write silence without reading again.
  if (got < fill) {
    soundSilence(s, temp + got, fill - got);
    if (s->type & SOUND_STREAM) {  // the ring already holds all there is
      s->formatFlags |= SOUND_FMT_DRY;
      s->dryLeft = got;
    }
  }
  int r = SOUND_OK;
  // The device buffer is created only on first priming, sized to fill. soundRewind reprimes into
  // the existing buffer.
  if (!s->buffer) {
    s->desc.bufferBytes = fill;
    if (hsndCreateBuffer(so.soundDevice, &s->desc, &s->buffer) != HSND_OK) r = SOUND_ERR_UNKNOWN;
  }
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // The locked bytes may come back split into p1/n1 and p2/n2; the staged data is copied across
  // both pieces in order.
  if (r == SOUND_OK && soundLock(s, 0, fill, &p1, &n1, &p2, &n2, HSND_LOCK_FROMWRITECURSOR) == HSND_OK) {
    memcpy(p1, temp, n1);
    if (p2) memcpy(p2, temp + n1, n2);
    if (hsndBufferUnlock(s->buffer, p1, n1, p2, n2) != HSND_OK) r = SOUND_ERR_UNKNOWN;
  } else {
    r = SOUND_ERR_UNKNOWN;
  }
  free(temp);
  if (r != SOUND_OK) return soundResult(r);
  // A static sound's data is all in the buffer, so its source is closed now. Setting the handle to
  // -1 stops soundDestroy from closing it a second time. A stream keeps its handle and gets a
  // one-block scratch area, allocated once and kept across rewinds.
  if (s->type & SOUND_STATIC) {
    if (s->io.close) s->io.close(s->io.handle);
    s->io.handle = -1;
  } else if (!s->block) {
    s->block = (unsigned char *)malloc(s->blockSize);
    if (!s->block) return soundResult(SOUND_ERR_UNKNOWN);
  }
  return soundResult(SOUND_OK);
}

// -- refilling a stream -----------------------------------------------------

// Fills one block of the ring; a source that comes up short leaves silence
// and runs dry, and the ring remembers how much of it is still to be heard.
static void soundFillBlock(soundStream *s, uint32_t blockIndex, uint32_t play) {
  // Once the source is dry, every later block is silence and the source is not touched.
  if (s->formatFlags & SOUND_FMT_DRY) {
    soundSilence(s, s->block, s->blockSize);
    return;
  }
  uint32_t got = soundReadLooping(s, s->block, s->blockSize);
  if (got == s->blockSize) return;
  soundSilence(s, s->block + got, s->blockSize - got);
  s->formatFlags |= SOUND_FMT_DRY;
  // dryLeft is the forward distance from the play cursor to the end of the real data in this
  // block. For example, blockSize 1024, block 3, got 200, play 1500 and ring 4096 give 3272 − 1500
  // = 1772.
  s->dryLeft = soundRingDistance(play, blockIndex * s->blockSize + got, s->ringSize);
}

static void soundRefill(soundStream *s) {
  uint32_t play, write;
  // Once the feed has ended nothing more is written. soundService then treats the sound as
  // finished.
  if (s->formatFlags & SOUND_FMT_FEED_ENDED) return;
  if (hsndBufferGetCurrentPosition(s->buffer, &play, &write) != HSND_OK) return;
  // A whole lap of the ring between two refills shows up as 0 bytes moved, so this needs to run
  // more often than once per lap for played and dryLeft to stay right.
  uint32_t moved = soundRingDistance(s->lastPlay, play, s->ringSize);
  s->played += moved;
  if (s->formatFlags & SOUND_FMT_RING_ONLY) {
    // An END_WHEN_DRY stream ends when dryLeft has counted down to 0, meaning its last real byte
    // was heard. Any other ring-only stream ends once played reaches the source length.
    if (s->type & SOUND_END_WHEN_DRY) {
      // The feed ends once the last byte of the source has been heard.
      if (s->formatFlags & SOUND_FMT_DRY) {
        s->dryLeft -= std::min(moved, s->dryLeft);
        if (s->dryLeft == 0) s->formatFlags |= SOUND_FMT_FEED_ENDED;
      }
    } else if (s->played >= s->length) {
      s->formatFlags |= SOUND_FMT_DRY | SOUND_FMT_FEED_ENDED;
    }
  }
  s->lastPlay = play;
  // Keeps played in 1..length for a source that loops for real. For example, length 1000 and
  // played 2500 gives 500, while played 2000 gives 1000 rather than 0.
  if (s->length > 0 && s->played > s->length) s->played = (s->played - 1) % s->length + 1;

  uint32_t current = play / s->blockSize;
  if (current == s->nextBlock) return;
  // The blocks from nextBlock up to, but not including, the play cursor's block have been heard
  // and can be rewritten. For example, 8 blocks, nextBlock 6 and current 1 give n = 3, covering
  // blocks 6, 7 and 0.
  uint32_t n = (current + s->blockCount - s->nextBlock) % s->blockCount;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (soundLock(s, s->nextBlock * s->blockSize, n * s->blockSize, &p1, &n1, &p2, &n2, 0) != HSND_OK)
    return;
  // Only whole blocks that fit in the bytes actually locked are filled.
  n = std::min(n, (n1 + n2) / s->blockSize);
  for (uint32_t i = 0; i < n; i++) {
    soundFillBlock(s, (s->nextBlock + i) % s->blockCount, play);
    uint32_t at = i * s->blockSize;  // where the block goes in the locked bytes
    // A region that wraps past the end of the ring comes back in two pieces, so the copy switches
    // from p1 to p2 at n1.
    for (uint32_t k = 0; k < s->blockSize; k++, at++) {
      if (at < n1) ((unsigned char *)p1)[at] = s->block[k];
      else ((unsigned char *)p2)[at - n1] = s->block[k];
    }
  }
  hsndBufferUnlock(s->buffer, p1, n1, p2, n2);
  // When n is 0, nextBlock stays where it is and the same blocks are tried again on the next
  // service.
  if (n > 0) s->nextBlock = (s->nextBlock + n) % s->blockCount;
}

// -- the library ------------------------------------------------------------

static int soundOpenDevice(void *window) {
  // Creates the device, takes exclusive cooperative level on the window, makes the primary buffer
  // and sets its format. For example, stereo 16-bit at 22050 gives blockAlign 4 and 88200 bytes
  // per second. If the caps query fails, the primary format is left as it is and the call still
  // succeeds.
  if (hsndCreate(&so.soundDevice) != HSND_OK) return SOUND_ERR_DETECTION;
  if (hsndSetCooperativeLevel(so.soundDevice, window, HSND_COOP_EXCLUSIVE) != HSND_OK) return SOUND_ERR_UNKNOWN;
  HSndBufferDesc primary = {sizeof(HSndBufferDesc), HSND_BUFFER_PRIMARY, 0, 0, nullptr};
  if (hsndCreateBuffer(so.soundDevice, &primary, &so.soundPrimary) != HSND_OK) return SOUND_ERR_UNKNOWN;
  HSndCaps caps;
  if (hsndGetCaps(so.soundDevice, &caps) == HSND_OK) {
    HSndWaveFormat f{};
    f.formatTag = HSND_FORMAT_PCM;
    f.channels = (caps.flags & HSND_CAPS_PRIMARYSTEREO) ? 2 : 1;
    f.bitsPerSample = (caps.flags & HSND_CAPS_PRIMARY16BIT) ? 16 : 8;
    f.samplesPerSec = (uint32_t)so.soundRate;
    f.blockAlign = (uint16_t)(f.channels * f.bitsPerSample / 8);
    f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
    if (hsndBufferSetFormat(so.soundPrimary, &f) != HSND_OK) return SOUND_ERR_UNKNOWN;
  }
  return SOUND_OK;
}

// Both pointers are nulled, so calling this again, or after a failed open, is harmless.
static void soundCloseDevice() {
  if (so.soundPrimary) hsndBufferRelease(so.soundPrimary);
  if (so.soundDevice && !so.soundCallerOwnsDevice) hsndRelease(so.soundDevice);
  so.soundPrimary = nullptr;
  so.soundDevice = nullptr;
}

int soundInit(void *window, HSndDevice *device, int blockCount, int blockSize, int rate) {
  // Rejects rates outside the host's range and any block shape whose ring would not fit in int32.
  // Initialising again first shuts down, which destroys every sound.
  if (blockCount < 1 || blockSize < 1 || rate < HSND_FREQUENCY_MIN || rate > HSND_FREQUENCY_MAX ||
      (int64_t)blockCount * blockSize > INT32_MAX)
    return soundResult(SOUND_ERR_UNKNOWN);
  if (so.soundInitialised) soundShutdown();
  so.soundBlockCount = blockCount;
  so.soundBlockSize = blockSize;
  so.soundRate = rate;
  // A caller-supplied device skips soundOpenDevice, so no primary buffer is made.
  so.soundCallerOwnsDevice = device != nullptr;
  so.soundDevice = device;
  if (!device) {
    int r = soundOpenDevice(window);
    if (r != SOUND_OK) {
      soundCloseDevice();
      return soundResult(r);
    }
  }
  so.soundInitialised = true;
  // Every successful init resets the master volume to full.
  so.soundMasterVolume = SOUND_MAX_VOLUME;
  return soundResult(SOUND_OK);
}

void soundShutdown() {
  // soundDestroy unlinks the list head each time, so draining the list this way ends. Each sound
  // with a callback gets its FINISHED event.
  if (!so.soundInitialised) return;
  while (so.soundList) soundDestroy(so.soundList);
  soundCloseDevice();
  so.soundInitialised = false;
}

soundStream *soundCreate(uint32_t type, uint32_t formatFlags) {
  if (!so.soundInitialised) {
    soundResult(SOUND_ERR_NOT_INITIALIZED);
    return nullptr;
  }
  // An allocation failure returns null without recording a last error.
  soundStream *s = new (std::nothrow) soundStream();
  if (!s) return nullptr;
  // The sound copies the current defaults with no handle. It starts mono at the library rate and
  // takes the library's block shape.
  s->io = so.soundDefaultIo;
  s->io.handle = -1;
  s->type = type;
  s->formatFlags = formatFlags | SOUND_FMT_VOLUME;
  s->format.formatTag = HSND_FORMAT_PCM;
  s->format.channels = 1;
  s->format.samplesPerSec = (uint32_t)so.soundRate;
  s->format.bitsPerSample = (formatFlags & SOUND_FMT_16BIT) ? 16 : 8;
  s->format.blockAlign = (uint16_t)(s->format.channels * s->format.bitsPerSample / 8);
  s->format.avgBytesPerSec = s->format.samplesPerSec * s->format.blockAlign;
  s->desc.size = sizeof(HSndBufferDesc);
  // Volume control is always requested because soundSetVolume always uses it; pan and frequency
  // control are added only when asked for.
  s->desc.flags = HSND_BUFFER_GETCURRENTPOSITION2 | HSND_BUFFER_CTRLVOLUME |
                  ((formatFlags & SOUND_FMT_PAN) ? HSND_BUFFER_CTRLPAN : 0) |
                  ((formatFlags & SOUND_FMT_FREQUENCY) ? HSND_BUFFER_CTRLFREQUENCY : 0);
  s->desc.format = &s->format;
  s->blockCount = (uint32_t)so.soundBlockCount;
  s->blockSize = (uint32_t)so.soundBlockSize;
  if (type & SOUND_LOOP) {
    s->loops = -1;
    s->formatFlags |= SOUND_FMT_LOOPING;
  }
  s->volume = SOUND_MAX_VOLUME;
  s->next = so.soundList;
  if (so.soundList) so.soundList->prev = s;
  so.soundList = s;
  return s;
}

int soundSetBlocks(soundStream *s, int blockCount, int blockSize) {
  if (int r = soundCheck(s, false)) return r;
  // Once primed, the buffer and ring size are fixed, so the block shape can no longer change.
  if (blockCount < 1 || blockSize < 1 || (int64_t)blockCount * blockSize > INT32_MAX || s->buffer)
    return soundResult(SOUND_ERR_UNKNOWN);  // the ring of a primed sound stays as it is
  s->blockCount = (uint32_t)blockCount;
  s->blockSize = (uint32_t)blockSize;
  return soundResult(SOUND_OK);
}

int soundSetFormat(soundStream *s, int mode) {
  if (int r = soundCheck(s, false)) return r;
  // Only mode 3 on an unprimed sound changes anything. Any other case returns OK with the format
  // untouched.
  if (mode == 3 && !s->buffer) {
    s->format.channels = 2;
    s->format.blockAlign = (uint16_t)(2 * s->format.bitsPerSample / 8);
    s->format.avgBytesPerSec = s->format.samplesPerSec * s->format.blockAlign;
  }
  return soundResult(SOUND_OK);
}

static void soundReplaceIo(soundIoCallbacks *io, soundOpenFn open, soundCloseFn close,
                           soundReadFn read, soundWriteFn write, soundSeekFn seek,
                           soundTellFn tell, soundLengthFn length) {
  // A null argument keeps the current callback, so a caller can replace only the read callback,
  // for example.
  if (open) io->open = open;
  if (close) io->close = close;
  if (read) io->read = read;
  if (write) io->write = write;
  if (seek) io->seek = seek;
  if (tell) io->tell = tell;
  if (length) io->length = length;
}

int soundSetIoCallbacks(soundStream *s, soundOpenFn open, soundCloseFn close, soundReadFn read,
                        soundWriteFn write, soundSeekFn seek, soundTellFn tell,
                        soundLengthFn length) {
  if (int r = soundCheck(s, false)) return r;
  soundReplaceIo(&s->io, open, close, read, write, seek, tell, length);
  return soundResult(SOUND_OK);
}

void soundSetDefaultIoCallbacks(soundOpenFn open, soundCloseFn close, soundReadFn read,
                                soundWriteFn write, soundSeekFn seek, soundTellFn tell,
                                soundLengthFn length) {
  // Only sounds created afterwards see these, since soundCreate copies the defaults.
  soundReplaceIo(&so.soundDefaultIo, open, close, read, write, seek, tell, length);
}

int soundSetEventCallback(soundStream *s, soundEventFn event, void *arg) {
  if (int r = soundCheck(s, false)) return r;
  s->event = event;
  s->eventArg = arg;
  return soundResult(SOUND_OK);
}

int soundOpen(soundStream *s, const char *name) {
  if (int r = soundCheck(s, false)) return r;
  int handle = s->io.open ? s->io.open(name, SOUND_OPEN_BINARY) : -1;
  // A negative handle from the open callback is reported as file not found. On success the sound
  // is primed at once and can be played when this returns OK.
  if (handle < 0) return soundResult(SOUND_ERR_FILE_NOT_FOUND);
  s->io.handle = handle;
  return soundPrime(s);
}

// -- playing ----------------------------------------------------------------

// Hundredths of a decibel for a sound's volume under the master volume.
static int32_t soundAttenuation(uint32_t volume, uint32_t master) {
  // For example, volume 32767 with master 16383 gives v = 16383 and about −1000, i.e. −10 dB. Full
  // volume gives 0, and v = 0 gives the host minimum.
  uint32_t v = std::min<uint32_t>(volume, SOUND_MAX_VOLUME) * master / SOUND_MAX_VOLUME;
  if (v == 0) return HSND_VOLUME_MIN;
  double db = -1000.0 * std::log2((double)SOUND_MAX_VOLUME / v);
  return std::clamp((int32_t)db, (int32_t)HSND_VOLUME_MIN, (int32_t)HSND_VOLUME_MAX);
}

int soundSetVolume(soundStream *s, uint32_t volume) {
  if (int r = soundCheck(s, false)) return r;
  s->volume = std::min<uint32_t>(volume, SOUND_MAX_VOLUME);
  // Before priming there is no buffer, so the clamped volume is only stored; soundPlay applies it.
  if (s->buffer && hsndBufferSetVolume(s->buffer, soundAttenuation(s->volume, so.soundMasterVolume)) != HSND_OK)
    return soundResult(SOUND_ERR_UNKNOWN);
  return soundResult(SOUND_OK);
}

int soundSetMasterVolume(int volume) {
  if (!so.soundInitialised) return soundResult(SOUND_ERR_NOT_INITIALIZED);
  if (volume < 0 || volume > SOUND_MAX_VOLUME) return soundResult(SOUND_ERR_UNKNOWN);
  so.soundMasterVolume = (uint32_t)volume;
  // Reapplies each sound's own volume under the new master; a failure on one sound does not stop
  // the rest.
  for (soundStream *s = so.soundList; s; s = s->next) soundSetVolume(s, s->volume);
  return soundResult(SOUND_OK);
}

int soundPlay(soundStream *s) {
  if (int r = soundCheck(s, true)) return r;
  if (s->state & SOUND_FINISHED) {
    // A finished sound is rewound first, so playing it again starts from its beginning.
    if (int r = soundRewind(s)) return r;
  }
  soundSetVolume(s, s->volume);
  uint32_t play = 0;
  if (hsndBufferPlay(s->buffer, (s->formatFlags & SOUND_FMT_LOOPING) ? HSND_PLAY_LOOPING : 0) != HSND_OK ||
      hsndBufferGetCurrentPosition(s->buffer, &play, nullptr) != HSND_OK)
    return soundResult(SOUND_ERR_UNKNOWN);
  s->state |= SOUND_PLAYING;
  // Starting nextBlock at the play cursor's block means the blocks ahead, filled by priming, count
  // as fresh. The first refill waits until the cursor leaves this block.
  if (s->type & SOUND_STREAM) s->nextBlock = play / s->blockSize;
  return soundResult(SOUND_OK);
}

int soundStop(soundStream *s) {
  if (int r = soundCheck(s, true)) return r;
  if (!(s->state & SOUND_PLAYING)) return soundResult(SOUND_ERR_NOT_PLAYING);
  if (hsndBufferStop(s->buffer) != HSND_OK) return soundResult(SOUND_ERR_UNKNOWN);
  // Stopping keeps the buffer position and FINISHED unchanged, so soundPlay resumes from where it
  // stopped.
  s->state &= ~SOUND_PLAYING;
  return soundResult(SOUND_OK);
}

int soundRewind(soundStream *s) {
  if (int r = soundCheck(s, true)) return r;
  // A static sound only needs repositioning. A stream goes back to the start of its source, resets
  // its counters and dry state, and is reprimed into the same buffer.
  if (s->type & SOUND_STATIC) {
    if (hsndBufferSetCurrentPosition(s->buffer, 0) != HSND_OK) return soundResult(SOUND_ERR_UNKNOWN);
    s->state &= ~SOUND_FINISHED;
    return soundResult(SOUND_OK);
  }
  if (s->io.seek) s->io.seek(s->io.handle, 0, 0);
  s->nextBlock = s->lastPlay = s->played = 0;
  s->dryLeft = 0;
  s->formatFlags &= ~(SOUND_FMT_FEED_ENDED | SOUND_FMT_DRY);
  if (hsndBufferSetCurrentPosition(s->buffer, 0) != HSND_OK) return soundResult(SOUND_ERR_UNKNOWN);
  int r = soundPrime(s);
  if (r == SOUND_OK) s->state &= ~SOUND_FINISHED;
  return r;
}

int soundDestroy(soundStream *s) {
  if (int r = soundCheck(s, false)) return r;
  if (s->io.handle != -1 && s->io.close) s->io.close(s->io.handle);
  s->io.handle = -1;
  if (s->buffer && (s->state & SOUND_PLAYING)) hsndBufferStop(s->buffer);
  // The callback is cleared before it is called, so it fires at most once even if it re-enters
  // this library.
  if (soundEventFn event = s->event) {
    s->event = nullptr;
    event(s, SOUND_EVENT_FINISHED, s->eventArg);
  }
  if (s->buffer) hsndBufferRelease(s->buffer);
  free(s->block);
  // Unlinks the sound from the list; the pointer must not be used after this returns.
  if (s->prev) s->prev->next = s->next;
  else so.soundList = s->next;
  if (s->next) s->next->prev = s->prev;
  delete s;
  return soundResult(SOUND_OK);
}

int soundService(soundStream *s) {
  if (int r = soundCheck(s, true)) return r;
  if (!(s->state & SOUND_PLAYING)) return soundResult(SOUND_ERR_NOT_PLAYING);
  uint32_t status = 0;
  if (hsndBufferGetStatus(s->buffer, &status) != HSND_OK) return soundResult(SOUND_ERR_UNKNOWN);
  // While the feed has not ended and the device still reports playing, a stream is refilled.
  // Otherwise the sound has finished: its event fires once, then it is destroyed or marked
  // finished and stopped.
  if (!(s->formatFlags & SOUND_FMT_FEED_ENDED) && (status & (HSND_STATUS_PLAYING | HSND_STATUS_LOOPING))) {
    if (s->type & SOUND_STREAM) soundRefill(s);
    return soundResult(SOUND_OK);
  }
  if (soundEventFn event = s->event) {
    s->event = nullptr;
    event(s, SOUND_EVENT_FINISHED, s->eventArg);
  }
  if (s->type & SOUND_AUTODESTROY) return soundDestroy(s);
  s->state = (s->state | SOUND_FINISHED) & ~SOUND_PLAYING;
  hsndBufferStop(s->buffer);
  return soundResult(SOUND_OK);
}

void soundServiceAll() {
  for (soundStream *s = so.soundList, *next; s; s = next) {
    // next is read before servicing because an autodestroy sound is freed inside soundService.
    next = s->next;
    if (s->state & SOUND_PLAYING) soundService(s);
  }
}

// The new source replaces what the ring holds beyond the write cursor: the
// rest of the write cursor's block at once, the blocks after it by a refill.
int soundRestartAtWriteCursor(soundStream *s) {
  if (int r = soundCheck(s, true)) return r;
  if (!(s->type & SOUND_STREAM)) return soundResult(SOUND_ERR_UNKNOWN);
  uint32_t play, write;
  if (hsndBufferGetCurrentPosition(s->buffer, &play, &write) != HSND_OK) return soundResult(SOUND_ERR_UNKNOWN);
  uint32_t block = write / s->blockSize;
  // For example, blockSize 1024 and write 2600 give block 2 and 472 bytes, from the write cursor
  // to the end of that block.
  uint32_t bytes = (block + 1) * s->blockSize - write;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (soundLock(s, write, bytes, &p1, &n1, &p2, &n2, 0) != HSND_OK) return soundResult(SOUND_ERR_UNKNOWN);
  // The region is already locked, so it has to be unlocked before the error is returned.
  if (s->io.handle == -1) {
    hsndBufferUnlock(s->buffer, p1, n1, p2, n2);
    return soundResult(SOUND_ERR_UNKNOWN);
  }
  // The source has something to give again, so the feed goes on.
  s->formatFlags &= ~(SOUND_FMT_DRY | SOUND_FMT_FEED_ENDED);
  s->dryLeft = 0;
  // These reads do not loop; whatever the new source cannot supply is filled with silence.
  uint32_t got = (uint32_t)soundRead(s, p1, n1);
  soundSilence(s, (unsigned char *)p1 + got, n1 - got);
  if (p2) {
    got = (uint32_t)soundRead(s, p2, n2);
    soundSilence(s, (unsigned char *)p2 + got, n2 - got);
  }
  hsndBufferUnlock(s->buffer, p1, n1, p2, n2);
  // The blocks after the write cursor's block are filled by the refill that follows, up to the
  // play cursor's block.
  s->nextBlock = (block + 1) % s->blockCount;
  soundRefill(s);
  return soundResult(SOUND_OK);
}

int soundIsPlaying(soundStream *s) {
  // A missing sound or an uninitialised library reads as 0, not as an error code; soundCheck still
  // records the code as the last error.
  if (soundCheck(s, true)) return 0;
  return (s->state & SOUND_PLAYING) ? 1 : 0;
}

int soundIsFinished(soundStream *s) {
  if (soundCheck(s, true)) return 0;
  return (s->state & SOUND_FINISHED) ? 1 : 0;
}

const char *soundErrorText(int code) {
  // -1 asks for the last recorded code. Codes outside the table give the unknown-error text.
  if (code == -1) code = so.soundLastError;
  if (code < 0 || code >= (int)(sizeof soundErrorTexts / sizeof *soundErrorTexts)) return "sound: unknown error";
  return soundErrorTexts[code];
}
