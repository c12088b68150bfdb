// Fuzz target: the compressed-audio file layer on arbitrary files: the
// "SFAD" prefix, reads in odd pieces, seeks forwards, backwards (decoding
// again from the start) and from the end. Two input bytes choose the piece
// size and the seek targets; the rest is the file, opened from memory. A
// seek back must give the bytes the first pass gave there.
#include "audio/acmfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const uint8_t *gFile;
size_t gFileSize;

FILE *memoryOpen(const char *, const char *) {
  return gFileSize ? fmemopen((void *)gFile, gFileSize, "rb") : nullptr;
}

int compressed(char *) { return 1; }

// Decoding is bounded per input: what a song's first seconds cost.
constexpr long kReadLimit = 1 << 16;

// Blocks above 65536 values only make every run slower: the decoder
// takes the same paths for smaller ones.
bool blockTooLarge(const uint8_t *file, size_t size) {
  size_t start = 0;
  if (size >= 8 && memcmp(file, "SFAD", 4) == 0)
    start = 8 + ((size_t)file[4] << 24 | (size_t)file[5] << 16 | (size_t)file[6] << 8 | file[7]);
  if (start > size || size - start < 14) return false;
  unsigned word = file[start + 12] | file[start + 13] << 8;
  return (unsigned long)(word >> 4) << (word & 15) > (1ul << 16);
}

std::vector<uint8_t> readFrom(int h, unsigned piece, long limit) {
  std::vector<uint8_t> out, buf(piece);
  while ((long)out.size() < limit) {
    int n = acmFileRead(h, buf.data(), piece);
    if (n <= 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  gFile = data + 2;
  gFileSize = size - 2;
  if (blockTooLarge(gFile, gFileSize)) return 0;
  acmStreamFunctions io = *acmGetStreamFunctions();
  io.fopen = memoryOpen;
  acmSetStreamFunctions(&io);
  acmFileInit(compressed);
  int h = acmFileOpen("song.acm", 0x8000);
  if (h > 0) {
    unsigned piece = 1 + data[0] * 17u;
    long length = acmFileLength(h);
    std::vector<uint8_t> first = readFrom(h, piece, kReadLimit);
    if ((long)first.size() > std::min(length, kReadLimit + (long)piece)) abort();

    // Back to a point already read: the same bytes again. (A block that
    // does not decode ends a read early, so the skip may stop short.)
    long back = (long)(data[1] * first.size() / 255) & ~1L;
    long at = acmFileSeek(h, back, 0);
    if (at < 0 || at > back) abort();
    std::vector<uint8_t> again = readFrom(h, piece, (long)first.size() - at);
    again.resize(std::min(again.size(), first.size() - (size_t)at));
    if (!again.empty() && memcmp(again.data(), first.data() + at, again.size()) != 0) abort();

    // Forwards from here, and back from the end of a short stream.
    acmFileSeek(h, (long)data[1] * 3, 1);
    if (length <= kReadLimit) acmFileSeek(h, -(long)data[0], 2);
    readFrom(h, piece, 4096);
    acmFileClose(h);
  }
  acmFileShutdown();
  return 0;
}
