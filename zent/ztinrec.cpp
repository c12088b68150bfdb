// Recording and playback of input. A recording is a sequence of frames,
// each the pairs {code, value} of that frame's events followed by the
// marker {-1, measured delta}; 4-byte little-endian fields, no header.
// The frames are kept until the recording ends and then written as one
// file, so a failed write never leaves half a recording or half of some
// other file.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "zent/ztinpriv.h"
#include "zent/ztmain.h"
#include "zent/ztstr.h"
#include "zent/zttime.h"
#include "zent/ztwrite.h"

enum { MAX_RECORD_PATH = 255, PAIR_SIZE = 8 };

static char recordPath[MAX_RECORD_PATH + 1];
static std::vector<uint8_t> recorded;   // the frames so far
static std::vector<uint8_t> playData;   // a checked copy of the caller's bytes
static size_t playPos;

static void putPair(uint8_t out[PAIR_SIZE], int32_t code, float value) {
  uint32_t v;
  memcpy(&v, &value, 4);
  for (int i = 0; i < 4; i++) {
    out[i] = (uint8_t)((uint32_t)code >> (8 * i));
    out[4 + i] = (uint8_t)(v >> (8 * i));
  }
}

static void getPair(const uint8_t in[PAIR_SIZE], int32_t* code, float* value) {
  uint32_t c = 0, v = 0;
  for (int i = 0; i < 4; i++) {
    c |= (uint32_t)in[i] << (8 * i);
    v |= (uint32_t)in[4 + i] << (8 * i);
  }
  *code = (int32_t)c;
  memcpy(value, &v, 4);
}

static void writeRecording(void) {
  if (!ztWriteWholeFile(recordPath, recorded.data(), recorded.size()))
    ztReport("Cannot write the recording %s", recordPath);
}

void ztInputStopRecording(void) {
  if (ztGetInputMode() == ZT_INPUT_RECORDING) writeRecording();
  recorded.clear();
  recorded.shrink_to_fit();
  recordPath[0] = 0;
  playData.clear();
  playData.shrink_to_fit();
  playPos = 0;
  ztInputSetMode(ZT_INPUT_OFF);
}

static int endsInKlm(const char* path, size_t n) { return n >= 4 && ztStrCaseCmp(path + n - 4, ".klm") == 0; }

// Recording stays inside the game directory, a relative name without "..",
// with either slash, and writes only recordings: the name ends in ".klm".
static int recordPathAllowed(const char* path, char out[MAX_RECORD_PATH + 1]) {
  size_t n = path ? strlen(path) : 0;
  if (n == 0 || n > MAX_RECORD_PATH || !endsInKlm(path, n)) return 0;
  for (size_t i = 0; i <= n; i++) out[i] = path[i] == '\\' ? '/' : path[i];
  if (out[0] == '/' || out[n - 1] == '/' || strchr(out, ':')) return 0;
  for (const char* part = out; *part;) {
    size_t len = strcspn(part, "/");
    if (len == 0 || (len == 2 && part[0] == '.' && part[1] == '.')) return 0;
    part += len;
    if (*part) part++;
  }
  return 1;
}

int ztRecordInput(const char* path) {
  char checked[MAX_RECORD_PATH + 1];
  if (!recordPathAllowed(path, checked)) return 0;
  ztInputStopRecording();
  memcpy(recordPath, checked, sizeof recordPath);
  ztInputSetMode(ZT_INPUT_RECORDING);
  return 1;
}

static void recordPair(int32_t code, float value) {
  uint8_t pair[PAIR_SIZE];
  putPair(pair, code, value);
  recorded.insert(recorded.end(), pair, pair + PAIR_SIZE);
}

void ztInputRecordFrame(void) {
  int escape = 0;
  size_t frameStart = recorded.size();
  try {
    const ztInputEvent* events = ztGetInputEvents();
    for (int i = 0; i < ztGetInputEventCount(); i++) {
      if (events[i].code == ZT_CODE_ESCAPE) {
        escape = 1;
        continue;
      }
      recordPair(events[i].code, events[i].value);
    }
    recordPair(ZT_CODE_MARKER, ztGetRealDeltaT());
  } catch (const std::bad_alloc&) {
    // Out of memory: the frames before this one are written and recording
    // ends.
    recorded.resize(frameStart);
    ztReport("Out of memory: the recording %s ends here", recordPath);
    escape = 1;
  }
  if (escape) ztInputStopRecording();
}

static int isInputCode(int32_t code) {
  static const int32_t ranges[][2] = {
      {0, 511}, {1000, 1009}, {2000, 2031}, {2100, 2105}, {2200, 2205}, {2300, 2303}, {2400, 2403},
  };
  for (const auto& r : ranges)
    if (code >= r[0] && code <= r[1]) return 1;
  return 0;
}

// Every pair must be an input code with a finite value that is not
// negative, or a marker with a delta of at most one day. A trailing piece
// shorter than a pair is never read.
static int recordingValid(const uint8_t* data, size_t size) {
  for (size_t pos = 0; pos + PAIR_SIZE <= size; pos += PAIR_SIZE) {
    int32_t code;
    float value;
    getPair(data + pos, &code, &value);
    if (!std::isfinite(value) || value < 0.0f) return 0;
    if (code == ZT_CODE_MARKER ? value > 86400.0f : !isInputCode(code)) return 0;
  }
  return 1;
}

int ztPlayBack(const void* data, int size) {
  if (size < 0 || (size > 0 && !data)) return 0;
  const uint8_t* bytes = (const uint8_t*)data;
  if (!recordingValid(bytes, (size_t)size)) return 0;
  ztInputStopRecording();
  playData.assign(bytes, bytes + (size_t)size - (size_t)size % PAIR_SIZE);
  ztInputSetMode(ZT_INPUT_PLAYING);
  return 1;
}

void ztStopPlayBack(void) {
  if (ztGetInputMode() == ZT_INPUT_PLAYING) ztInputStopRecording();
}

void ztInputPlayFrame(void) {
  if (playPos >= playData.size()) {
    ztInputStopRecording();
    return;
  }
  while (playPos + PAIR_SIZE <= playData.size()) {
    int32_t code;
    float value;
    getPair(&playData[playPos], &code, &value);
    playPos += PAIR_SIZE;
    if (code == ZT_CODE_MARKER) {
      // Game time advances by the recorded delta even while paused.
      ztApplyPlaybackDelta(value);
      break;
    }
    ztInputAddEvent(code, value);
  }
  if (ztInputFirstKeyDown() == ZT_CODE_ESCAPE) ztInputStopRecording();
}
