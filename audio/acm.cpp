// Compressed-audio decoder: bit reader, column unpackers, amplitude table
// and the inverse filter that turns a block of coded values into PCM.
#include "audio/acm.h"

#include <algorithm>
#include <cstring>
#include <new>

enum { ACM_CHUNK = 512, ACM_SIGNATURE = 0x032897, ACM_HEADER_BYTES = 14 };

struct acmDecoder {
  acmReadFn read;
  void *handle;
  unsigned char chunk[ACM_CHUNK];
  int chunkSize, cursor, left;    // input chunk and what is left of it
  uint32_t bitBuf;
  int bitCount;
  int levels, cols, rows;         // L, K = 2^L, R
  int blockSize;                  // R x K
  int storeRows;                  // rows kept: fewer than R when the stream is shorter
  int16_t *state16;               // first filter level: K/2 pairs, kept to 16 bits
  int32_t *state32;               // the other levels: K - 2 words
  int32_t *block;
  int bandRows, bandSize;         // B and B x K
  int channels, rate;
  uint32_t samples;
  int64_t toDecode;               // values of the stream not yet decoded
  int outCursor, blockLeft;
};

// Amplitude table, indexed -32768..32767, shared by every open decoder.
static int16_t *acmAmpTable;
static int acmOpenCount;

static inline int32_t acmAmp(int index) { return acmAmpTable[32768 + index]; }

// Digits of the three- and two-row codes (values past the last full code
// decode as all-zero digits, the lowest amplitude).
static uint8_t acmBase3[32][3], acmBase5[128][3], acmBase11[128][2];
static bool acmDigitsBuilt;

static void acmBuildDigits() {
  for (int v = 0; v < 27; v++) {
    acmBase3[v][0] = v % 3;
    acmBase3[v][1] = v / 3 % 3;
    acmBase3[v][2] = v / 9;
  }
  for (int v = 0; v < 125; v++) {
    acmBase5[v][0] = v % 5;
    acmBase5[v][1] = v / 5 % 5;
    acmBase5[v][2] = v / 25;
  }
  for (int v = 0; v < 121; v++) {
    acmBase11[v][0] = v % 11;
    acmBase11[v][1] = v / 11;
  }
  acmDigitsBuilt = true;
}

// -- bit reader ---------------------------------------------------------

static int acmByte(acmDecoder *d) {
  if (d->left == 0) {
    int n = d->read(d->handle, d->chunk, ACM_CHUNK);
    if (n <= 0) {  // a source that runs dry reads as zeros
      memset(d->chunk, 0, ACM_CHUNK);
      n = ACM_CHUNK;
    }
    d->chunkSize = std::min(n, (int)ACM_CHUNK);
    d->cursor = 0;
    d->left = d->chunkSize;
  }
  d->left--;
  return d->chunk[d->cursor++];
}

static inline uint32_t acmBits(acmDecoder *d, int n) {
  while (d->bitCount < n) {
    d->bitBuf |= (uint32_t)acmByte(d) << d->bitCount;
    d->bitCount += 8;
  }
  uint32_t v = d->bitBuf & ((1u << n) - 1);
  d->bitBuf >>= n;
  d->bitCount -= n;
  return v;
}

// -- unpackers: each fills the R rows of one column -----------------------

static inline void acmPut(acmDecoder *d, int row, int col, int32_t v) {
  if (row < d->storeRows) d->block[row * d->cols + col] = v;
}

static inline int acmZeroPair(acmDecoder *d, int row, int col) {
  acmPut(d, row++, col, 0);
  if (row < d->rows) acmPut(d, row++, col, 0);
  return row;
}

static const int acmTab4[4] = {-3, -2, 2, 3};
static const int acmTab8[8] = {-4, -3, -2, -1, 1, 2, 3, 4};

static bool acmUnpackFail(acmDecoder *, int, int) { return false; }

static bool acmUnpackZero(acmDecoder *d, int, int col) {
  for (int r = 0; r < d->rows; r++) acmPut(d, r, col, 0);
  return true;
}

static bool acmUnpackLinear(acmDecoder *d, int id, int col) {
  int base = 1 << (id - 1);
  for (int r = 0; r < d->rows; r++) acmPut(d, r, col, acmAmp((int)acmBits(d, id) - base));
  return true;
}

// The codes of ids 17 to 27 differ only in the value that follows their
// leading one bits: +-1, +-1..2, +-1..3 or +-1..4.
static inline int32_t acmValue1(acmDecoder *d) { return acmAmp(acmBits(d, 1) ? 1 : -1); }

static inline int32_t acmValue2(acmDecoder *d) {  // the second bit says the sign
  uint32_t low = acmBits(d, 1);
  if (acmBits(d, 1)) return acmAmp(low ? 2 : 1);
  return acmAmp(low ? -1 : -2);
}

static inline int32_t acmValue3(acmDecoder *d) {  // +-1 by one bit, else +-2, +-3 by two
  if (!acmBits(d, 1)) return acmValue1(d);
  return acmAmp(acmTab4[acmBits(d, 2)]);
}

static inline int32_t acmValue4(acmDecoder *d) { return acmAmp(acmTab8[acmBits(d, 3)]); }

// 17, 20, 23, 26: "0" a zero pair, "10" one zero, "11" and a value.
template <int32_t (*value)(acmDecoder *)>
static bool acmUnpackPairs(acmDecoder *d, int, int col) {
  for (int r = 0; r < d->rows;) {
    if (!acmBits(d, 1)) r = acmZeroPair(d, r, col);
    else if (!acmBits(d, 1)) acmPut(d, r++, col, 0);
    else acmPut(d, r++, col, value(d));
  }
  return true;
}

// 18, 21, 24, 27: "0" one zero, "1" and a value.
template <int32_t (*value)(acmDecoder *)>
static bool acmUnpackSingles(acmDecoder *d, int, int col) {
  for (int r = 0; r < d->rows; r++) acmPut(d, r, col, acmBits(d, 1) ? value(d) : 0);
  return true;
}

// 19, 22, 29: a code of `width` bits whose digits in base `base` fill
// `count` rows, each digit less base / 2.
template <int width, int base, int count, uint8_t (*digits)[count]>
static bool acmUnpackDigits(acmDecoder *d, int, int col) {
  for (int r = 0; r < d->rows;) {
    const uint8_t *digit = digits[acmBits(d, width)];
    for (int i = 0; i < count && r < d->rows; i++) acmPut(d, r++, col, acmAmp(digit[i] - base / 2));
  }
  return true;
}

typedef bool (*acmUnpacker)(acmDecoder *d, int id, int col);

#define LIN acmUnpackLinear
#define FAIL acmUnpackFail
static const acmUnpacker acmUnpackers[32] = {
    acmUnpackZero, FAIL, FAIL, LIN, LIN, LIN, LIN, LIN, LIN, LIN, LIN, LIN, LIN, LIN, LIN, LIN,
    LIN,                                 // 16
    acmUnpackPairs<acmValue1>,           // 17
    acmUnpackSingles<acmValue1>,         // 18
    acmUnpackDigits<5, 3, 3, acmBase3>,  // 19
    acmUnpackPairs<acmValue2>,           // 20
    acmUnpackSingles<acmValue2>,         // 21
    acmUnpackDigits<7, 5, 3, acmBase5>,  // 22
    acmUnpackPairs<acmValue3>,           // 23
    acmUnpackSingles<acmValue3>,         // 24
    FAIL,                                // 25
    acmUnpackPairs<acmValue4>,           // 26
    acmUnpackSingles<acmValue4>,         // 27
    FAIL,                                // 28
    acmUnpackDigits<7, 11, 2, acmBase11>,  // 29
    FAIL, FAIL,                          // 30, 31
};
#undef LIN
#undef FAIL

// -- inverse filter -------------------------------------------------------

// Values wrap at 32 bits while decoding, as the format defines them.
static inline int32_t acmWrap(uint32_t v) { return (int32_t)v; }

template <typename State>
static void acmPairs(int32_t *x, int len, int count, State *state) {
  for (int c = 0; c < len; c++) {
    int32_t r0 = state[2 * c], r1 = state[2 * c + 1];
    int32_t *p = x + c;
    for (int k = 0; k < count / 2; k++, p += 2 * len) {
      int32_t a = p[0], b = p[len];
      p[0] = acmWrap((uint32_t)r0 + 2u * (uint32_t)r1 + (uint32_t)a);
      p[len] = acmWrap(2u * (uint32_t)a - (uint32_t)r1 - (uint32_t)b);
      r0 = a;
      r1 = b;
    }
    state[2 * c] = (State)r0;
    state[2 * c + 1] = (State)r1;
  }
}

static void acmFilter(acmDecoder *d) {
  int half = d->cols / 2;
  int32_t *x = d->block;
  for (int rowsLeft = d->storeRows; rowsLeft > 0; rowsLeft -= d->bandRows) {
    int n = std::min(d->bandRows, rowsLeft);
    acmPairs(x, half, 2 * n, d->state16);
    for (int j = 0; j < 2 * n; j++) x[j * half] = acmWrap((uint32_t)x[j * half] + 1u);
    int32_t *state = d->state32;
    int count = 4 * n;
    for (int len = d->cols / 4; len >= 1; len /= 2, count *= 2) {
      acmPairs(x, len, count, state);
      state += 2 * len;
    }
    x += d->bandSize;
  }
}

// -- blocks and the stream ------------------------------------------------

static bool acmDecodeBlock(acmDecoder *d) {
  int range = (int)acmBits(d, 4);
  int32_t scale = (int16_t)acmBits(d, 16);
  for (int k = 0; k < (1 << range); k++) acmAmpTable[32768 + k] = (int16_t)(k * scale);
  for (int k = 1; k <= (1 << range); k++) acmAmpTable[32768 - k] = (int16_t)(-k * scale);
  if (!acmDigitsBuilt) acmBuildDigits();
  for (int c = 0; c < d->cols; c++) {
    int id = (int)acmBits(d, 5);
    if (!acmUnpackers[id](d, id, c)) return false;
  }
  if (d->levels > 0) acmFilter(d);
  d->outCursor = 0;
  d->blockLeft = (int)std::min<int64_t>(d->blockSize, d->toDecode);
  d->toDecode -= d->blockSize;
  return true;
}

static bool acmReadHeader(acmDecoder *d, uint64_t inputBytes) {
  if (acmBits(d, 24) != ACM_SIGNATURE || acmBits(d, 8) != 1) return false;
  d->samples = acmBits(d, 16);
  d->samples |= acmBits(d, 16) << 16;
  d->channels = (int)acmBits(d, 16);
  d->rate = (int)acmBits(d, 16);
  d->levels = (int)acmBits(d, 4);
  d->rows = (int)acmBits(d, 12);
  if (d->rows == 0) return false;  // a block of no values never ends the stream
  d->cols = 1 << d->levels;
  d->blockSize = d->rows * d->cols;
  if (inputBytes > 0 && d->samples > 0) {
    // Cheapest block: 20 bits of range and scale, 5 bits of id per column.
    uint64_t bits = inputBytes > ACM_HEADER_BYTES ? (inputBytes - ACM_HEADER_BYTES) * 8 : 0;
    uint64_t minBlockBits = 20 + 5 * (uint64_t)d->cols;
    uint64_t blocks = (bits + minBlockBits - 1) / minBlockBits;
    uint64_t claimed = ((uint64_t)d->samples + d->blockSize - 1) / d->blockSize;
    if (bits < minBlockBits || claimed > blocks) return false;
  }
  return true;
}

static bool acmAllocate(acmDecoder *d) {
  // A stream shorter than one block needs only the rows it outputs; the
  // filter is causal, so those rows come out the same.
  uint64_t needRows = ((uint64_t)d->samples + d->cols - 1) / d->cols;
  d->storeRows = (int)std::min<uint64_t>(d->rows, std::max<uint64_t>(needRows, 1));
  d->block = new (std::nothrow) int32_t[(size_t)d->storeRows * d->cols]();
  if (!d->block) return false;
  if (d->levels > 0) {
    d->state16 = new (std::nothrow) int16_t[d->cols]();
    d->state32 = new (std::nothrow) int32_t[std::max(d->cols - 2, 1)]();
    if (!d->state16 || !d->state32) return false;
  }
  d->bandRows = std::max(1, 2048 / d->cols - 2);
  d->bandSize = d->bandRows * d->cols;
  if (!acmAmpTable) acmAmpTable = new (std::nothrow) int16_t[65536]();
  return acmAmpTable != nullptr;
}

acmDecoder *acmOpenSized(acmReadFn read, void *handle, uint64_t inputBytes, int *channels,
                         int *rate, uint32_t *samples) {
  acmDecoder *d = new (std::nothrow) acmDecoder();
  if (!d) return nullptr;
  acmOpenCount++;
  d->read = read;
  d->handle = handle;
  if (!read || !acmReadHeader(d, inputBytes) || !acmAllocate(d)) {
    acmClose(d);
    if (channels) *channels = 0;
    if (rate) *rate = 0;
    if (samples) *samples = 0;
    return nullptr;
  }
  d->toDecode = d->samples;
  if (channels) *channels = d->channels;
  if (rate) *rate = d->rate;
  if (samples) *samples = d->samples;
  return d;
}

acmDecoder *acmOpen(acmReadFn read, void *handle, int *channels, int *rate, uint32_t *samples) {
  return acmOpenSized(read, handle, 0, channels, rate, samples);
}

int acmRead(acmDecoder *d, void *buf, int count) {
  if (!d || !buf) return 0;
  unsigned char *out = (unsigned char *)buf;
  int written = 0;
  while (count - written >= 2) {
    if (d->blockLeft == 0 && (d->toDecode <= 0 || !acmDecodeBlock(d))) break;
    uint16_t s = (uint16_t)(int16_t)(d->block[d->outCursor++] >> d->levels);
    d->blockLeft--;
    out[written++] = (unsigned char)(s & 0xFF);
    out[written++] = (unsigned char)(s >> 8);
  }
  return written;
}

void acmClose(acmDecoder *d) {
  if (!d) return;
  delete[] d->block;
  delete[] d->state16;
  delete[] d->state32;
  delete d;
  if (--acmOpenCount == 0) {
    delete[] acmAmpTable;
    acmAmpTable = nullptr;
  }
}
