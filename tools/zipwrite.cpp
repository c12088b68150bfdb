#include "tools/zipwrite.h"

#include <cstdio>

#include "host/hcrc.h"

namespace {

void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xffff);
  put16(v, x >> 16);
}

// The fields shared by the local header (from offset 4 on) and the central
// record (from offset 6 on).
void putCommon(std::vector<uint8_t>& v, const zipwEntry& e, uint32_t crc, size_t packed) {
  put16(v, e.method == 10 ? 25 : 20);  // version needed
  put16(v, 0);                         // flags
  put16(v, e.method);
  put32(v, 0x2acf6000);  // 2001-06-15 12:00:00
  put32(v, crc);
  put32(v, static_cast<uint32_t>(packed));
  put32(v, static_cast<uint32_t>(e.data.size()));
  put16(v, static_cast<uint32_t>(e.name.size()));
  put16(v, 0);  // extra field
}

}  // namespace

void zipwBits::put(uint32_t bits, int n) {
  buf |= bits << count;
  count += n;
  while (count >= 8) {
    out.push_back(static_cast<uint8_t>(buf));
    buf >>= 8;
    count -= 8;
  }
}

void zipwBits::finish() {
  if (count > 0) out.push_back(static_cast<uint8_t>(buf));
  buf = 0;
  count = 0;
}

std::vector<uint8_t> zipwImplodeLiterals(const std::vector<uint8_t>& data) {
  zipwBits w;
  w.put(0, 8);  // binary literals
  w.put(6, 8);  // 4096-byte dictionary
  for (uint8_t b : data) {
    w.put(0, 1);
    w.put(b, 8);
  }
  // The end code: a match of length 519, the longest length code (seven
  // bits, all ones, sent inverted) with all eight extra bits set.
  w.put(1, 1);
  w.put(0, 7);
  w.put(0xff, 8);
  w.finish();
  return w.out;
}

std::vector<uint8_t> zipwImplodeNear(const std::vector<uint8_t>& data) {
  zipwBits w;
  w.put(0, 8);  // binary literals
  w.put(6, 8);  // 4096-byte dictionary: six low distance bits
  const size_t n = data.size();
  for (size_t at = 0; at < n;) {
    // The longest match no more than 64 bytes back (distance code "11").
    size_t best = 0, bestDistance = 0;
    for (size_t d = 1; d <= 64 && d <= at; d++) {
      size_t len = 0;
      while (len < 518 && at + len < n && data[at + len] == data[at + len - d]) len++;
      if (len > best) best = len, bestDistance = d;
    }
    if (best < 3) {
      w.put(0, 1);
      w.put(data[at], 8);
      at++;
      continue;
    }
    // Length 264 and up: code 0000000 and eight extra bits; shorter: as
    // many bytes of length 3 (code "11") as fit.
    size_t len = best >= 264 ? best : 3;
    w.put(1, 1);
    if (len >= 264) {
      w.put(0, 7);
      w.put(static_cast<uint32_t>(len - 264), 8);
    } else {
      w.put(3, 2);
    }
    w.put(3, 2);
    w.put(static_cast<uint32_t>(bestDistance - 1), 6);
    at += len;
  }
  w.put(1, 1);  // the end code, as above
  w.put(0, 7);
  w.put(0xff, 8);
  w.finish();
  return w.out;
}

std::vector<uint8_t> zipwBuild(const std::vector<zipwEntry>& entries) {
  std::vector<uint8_t> zip, central;
  for (const zipwEntry& e : entries) {
    std::vector<uint8_t> packed = e.method != 10 ? e.data : !e.stream.empty() ? e.stream : zipwImplodeLiterals(e.data);
    uint32_t crc = hostCrc32(0, e.data.data(), e.data.size()) ^ e.crcXor;
    uint32_t offset = static_cast<uint32_t>(zip.size());
    put32(zip, 0x04034b50);
    putCommon(zip, e, crc, packed.size());
    zip.insert(zip.end(), e.name.begin(), e.name.end());
    zip.insert(zip.end(), packed.begin(), packed.end());

    put32(central, 0x02014b50);
    put16(central, 25);  // made by: MS-DOS, 2.5
    putCommon(central, e, crc, packed.size());
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0x20);
    put32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
  }
  uint32_t directory = static_cast<uint32_t>(zip.size());
  zip.insert(zip.end(), central.begin(), central.end());
  put32(zip, 0x06054b50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<uint32_t>(entries.size()));
  put16(zip, static_cast<uint32_t>(entries.size()));
  put32(zip, static_cast<uint32_t>(central.size()));
  put32(zip, directory);
  put16(zip, 0);
  return zip;
}

bool zipwWrite(const std::string& path, const std::vector<zipwEntry>& entries) {
  std::vector<uint8_t> zip = zipwBuild(entries);
  std::string temp = path + ".tmp";
  FILE* f = fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(zip.data(), 1, zip.size(), f) == zip.size();
  ok = fclose(f) == 0 && ok;
  return ok && rename(temp.c_str(), path.c_str()) == 0;
}
