// The stream: a literal-mode byte (0 binary, 1 coded), a dictionary byte
// (4, 5 or 6: 1024, 2048 or 4096 bytes), then tokens read least significant
// bit first. A token is a 0 bit and a literal, or a 1 bit, a length and a
// distance; the length 519 ends the stream. The three prefix codes are fixed
// by the format and given here as code lengths per symbol; their codes are
// canonical, sent most significant bit first with every bit inverted.
#include "host/hexplode.h"

#include <array>
#include <cstring>
#include <memory>

namespace {

constexpr uint8_t kLiteralLengths[256] = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12,
    4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11,
    12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,
    7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,
    6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
};
constexpr uint8_t kLengthLengths[16] = {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
constexpr uint8_t kDistanceLengths[64] = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};
constexpr uint16_t kLengthBase[16] = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
constexpr uint8_t kLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kEndLength = 519;
// The longest match, 518 bytes, in its fewest bits: the flag, the last
// length code with its extra bits, the shortest distance code and the low
// bits of the smallest dictionary (4).
constexpr uint64_t kLongestMatch = kEndLength - 1;
constexpr uint64_t kLongestMatchBits = 1 + kLengthLengths[15] + kLengthExtra[15] + kDistanceLengths[0] + 4;

constexpr int kLiteralBits = 13;
constexpr int kLengthBits = 7;
constexpr int kDistanceBits = 8;

// A look-up table indexed by the next `Bits` stream bits; each entry is
// symbol << 4 | code length. The codes are complete, so every entry is set.
template <int Bits, size_t N>
constexpr std::array<uint16_t, 1u << Bits> makeTable(const uint8_t (&lengths)[N]) {
  std::array<uint16_t, 1u << Bits> table{};
  int count[Bits + 1] = {};
  for (size_t s = 0; s < N; s++) count[lengths[s]]++;
  unsigned next[Bits + 2] = {};
  unsigned code = 0;
  for (int len = 1; len <= Bits; len++) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (size_t s = 0; s < N; s++) {
    int len = lengths[s];
    unsigned c = next[len]++;
    unsigned pattern = 0;
    for (int i = 0; i < len; i++) pattern |= (((c >> (len - 1 - i)) & 1u) ^ 1u) << i;
    for (unsigned k = pattern; k < (1u << Bits); k += 1u << len)
      table[k] = static_cast<uint16_t>(s << 4 | len);
  }
  return table;
}

constexpr auto kLiteralTable = makeTable<kLiteralBits>(kLiteralLengths);
constexpr auto kLengthTable = makeTable<kLengthBits>(kLengthLengths);
constexpr auto kDistanceTable = makeTable<kDistanceBits>(kDistanceLengths);

constexpr size_t kWindow = 4096;          // the largest dictionary
constexpr size_t kOutSize = kWindow + 65536;
constexpr size_t kInSize = 4096;

struct Explode {
  hostExplodeRead read = nullptr;
  hostExplodeWrite write = nullptr;
  void* user = nullptr;
  uint8_t in[kInSize];
  size_t inPos = 0, inLen = 0;
  bool inEnd = false;
  uint64_t bitBuf = 0;
  int bitCount = 0;
  uint8_t out[kOutSize];
  size_t outPos = 0;      // fill of out
  size_t outFlushed = 0;  // bytes of out already handed to the writer
  uint64_t total = 0;     // bytes produced so far

  // Tries to have n bits buffered; false when the input ends first.
  bool fill(int n) {
    while (bitCount < n) {
      if (inPos == inLen) {
        if (inEnd) return false;
        inLen = read(user, in, kInSize);
        inPos = 0;
        if (inLen == 0) {
          inEnd = true;
          return false;
        }
      }
      bitBuf |= static_cast<uint64_t>(in[inPos++]) << bitCount;
      bitCount += 8;
    }
    return true;
  }
  bool bits(int n, unsigned* v) {
    if (!fill(n)) return false;
    *v = static_cast<unsigned>(bitBuf & ((1u << n) - 1));
    bitBuf >>= n;
    bitCount -= n;
    return true;
  }
  // Near the end fewer bits than the longest code may remain; the missing
  // ones read as zero and the code found must fit in what is there.
  template <size_t Size>
  bool decode(const std::array<uint16_t, Size>& table, unsigned* sym) {
    fill(__builtin_ctz(Size));
    uint16_t e = table[bitBuf & (Size - 1)];
    int len = e & 15;
    if (len > bitCount) return false;
    bitBuf >>= len;
    bitCount -= len;
    *sym = e >> 4;
    return true;
  }
  bool flush() {
    size_t n = outPos - outFlushed;
    if (n > 0 && write(user, out + outFlushed, n) != n) return false;
    outFlushed = outPos;
    return true;
  }
  // Keeps room for the longest match, and the window behind it.
  bool makeRoom() {
    if (outPos + kEndLength <= kOutSize) return true;
    if (!flush()) return false;
    std::memmove(out, out + outPos - kWindow, kWindow);
    outPos = outFlushed = kWindow;
    return true;
  }
  int run();
};

int Explode::run() {
  unsigned mode, dict;
  if (!bits(8, &mode) || !bits(8, &dict)) return HOST_EXPLODE_TRUNCATED;
  if (mode > 1 || dict < 4 || dict > 6) return HOST_EXPLODE_BAD_HEADER;
  for (;;) {
    unsigned flag, v;
    if (!bits(1, &flag)) return HOST_EXPLODE_TRUNCATED;
    if (!makeRoom()) return HOST_EXPLODE_OUTPUT_FULL;
    if (flag == 0) {
      bool ok = mode ? decode(kLiteralTable, &v) : bits(8, &v);
      if (!ok) return HOST_EXPLODE_TRUNCATED;
      out[outPos++] = static_cast<uint8_t>(v);
      total++;
      continue;
    }
    unsigned sym, extra;
    if (!decode(kLengthTable, &sym) || !bits(kLengthExtra[sym], &extra))
      return HOST_EXPLODE_TRUNCATED;
    unsigned len = kLengthBase[sym] + extra;
    if (len == kEndLength) break;
    int low = len == 2 ? 2 : static_cast<int>(dict);
    if (!decode(kDistanceTable, &sym) || !bits(low, &extra)) return HOST_EXPLODE_TRUNCATED;
    size_t dist = (static_cast<size_t>(sym) << low) + extra + 1;
    if (dist > total) return HOST_EXPLODE_BAD_DISTANCE;
    const uint8_t* src = out + outPos - dist;
    uint8_t* dst = out + outPos;
    if (dist >= len) {
      std::memcpy(dst, src, len);
    } else {
      for (unsigned i = 0; i < len; i++) dst[i] = src[i];  // overlapping repeat
    }
    outPos += len;
    total += len;
  }
  return flush() ? HOST_EXPLODE_OK : HOST_EXPLODE_OUTPUT_FULL;
}

}  // namespace

uint64_t hostExplodeMaxOutput(uint64_t streamSize) {
  return (streamSize * 8 / kLongestMatchBits + 1) * kLongestMatch;
}

int hostExplode(hostExplodeRead read, hostExplodeWrite write, void* user) {
  // 70 KB of buffers: kept off the stack of the loader thread.
  auto e = std::make_unique<Explode>();
  e->read = read;
  e->write = write;
  e->user = user;
  return e->run();
}

const char* hostExplodeMessage(int result) {
  static const char* const kMessages[] = {
      "ok",
      "stream truncated before its end code",
      "bad stream header",
      "match distance before the start of the data",
      "stream holds more data than expected",
  };
  if (result < 0 || result > HOST_EXPLODE_OUTPUT_FULL) return "unknown explode error";
  return kMessages[result];
}
