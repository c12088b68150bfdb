// Helpers shared by the audio tests: fixture files, an in-memory source for
// the decoder, and whole-stream decoding.
#pragma once

#include "audio/acm.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string fixturePath(const std::string &name, const char *ext) {
  return std::string(DREL_SOURCE_DIR) + "/tests/audio/acm/" + name + ext;
}

// A file that cannot be opened reads as an empty vector, the same as an empty file.
inline std::vector<uint8_t> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// Holds a reference, so the vector must outlive the source and every decoder reading from it.
struct MemSource {
  const std::vector<uint8_t> &bytes;
  size_t pos = 0;
};

// Copies at most what remains past pos, so a read at the end returns 0 and the decoder sees the
// source as dry.
inline int memRead(void *handle, void *buf, int count) {
  MemSource *m = (MemSource *)handle;
  size_t n = std::min<size_t>((size_t)count, m->bytes.size() - m->pos);
  memcpy(buf, m->bytes.data() + m->pos, n);
  m->pos += n;
  return (int)n;
}

// Stops at the first read of 0 or less, so a failing block ends the output early.
inline std::vector<uint8_t> readAll(acmDecoder *d, int piece) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buf(piece);
  for (int n; (n = acmRead(d, buf.data(), piece)) > 0;) out.insert(out.end(), buf.begin(), buf.begin() + n);
  return out;
}

// Returns an empty vector when the header is refused.
inline std::vector<uint8_t> decodeBytes(const std::vector<uint8_t> &acm) {
  MemSource src{acm};
  acmDecoder *d = acmOpen(memRead, &src, nullptr, nullptr, nullptr);
  if (!d) return {};
  std::vector<uint8_t> out = readAll(d, 4096);
  acmClose(d);
  return out;
}

inline std::vector<int> decodeValues(const std::vector<uint8_t> &acm) {
  std::vector<uint8_t> pcm = decodeBytes(acm);
  std::vector<int> values;
  // Each pair of bytes is one little-endian signed sample; a trailing odd byte is dropped.
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) values.push_back((int16_t)(pcm[i] | pcm[i + 1] << 8));
  return values;
}

// Returns the shorter size when one vector is a prefix of the other.
inline size_t firstDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  return i;
}
