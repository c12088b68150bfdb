// The explode decoder against streams made by an independent compressor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/hcrc.h"
#include "host/hexplode.h"
#include "tools/zipwrite.h"

namespace {

// Reads a fixture from the source tree; a missing file fails the check and yields an empty vector.
std::vector<uint8_t> slurp(const std::string& name) {
  std::ifstream f(std::string(DREL_SOURCE_DIR) + "/tests/host/dcl/" + name, std::ios::binary);
  EXPECT_TRUE(f.good()) << name;
  return {std::istreambuf_iterator<char>(f), {}};
}

// One object serves as the state of both the reader and the writer, passed to each as the user
// pointer.
struct Source {
  const std::vector<uint8_t>* in;
  size_t pos = 0;
  size_t chunk = 1 << 20;      // largest piece handed out per read
  std::vector<uint8_t> out;
  size_t outLimit = SIZE_MAX;  // the writer refuses bytes past this
};

size_t readSource(void* user, uint8_t* buf, size_t size) {
  auto* s = static_cast<Source*>(user);
  // The smallest of the asked size, the chunk and what remains: with chunk 7 and 20 bytes left, a
  // read of 4096 gets 7, and at the end it gets 0.
  size_t n = std::min({size, s->chunk, s->in->size() - s->pos});
  if (n > 0) std::memcpy(buf, s->in->data() + s->pos, n);
  s->pos += n;
  return n;
}

size_t writeSink(void* user, const uint8_t* buf, size_t size) {
  auto* s = static_cast<Source*>(user);
  // out never grows past outLimit, so the subtraction cannot wrap: with a limit of 1000 and 900
  // bytes stored, an offer of 300 keeps 100 and answers 100.
  size_t n = std::min(size, s->outLimit - s->out.size());
  s->out.insert(s->out.end(), buf, buf + n);
  return n;
}

int explode(const std::vector<uint8_t>& in, Source* s) {
  s->in = &in;
  return hostExplode(readSource, writeSink, s);
}

TEST(Explode, EveryFixtureStreamDecodesToItsOriginal) {
  // Three inputs, two modes and three dictionary sizes make 18 streams. Each is read in chunks of
  // 1 MiB, 1 byte and 7 bytes, so that reads end inside tokens.
  for (const char* base : {"short", "reptext64k", "random64k"}) {
    std::vector<uint8_t> orig = slurp(std::string(base) + ".orig");
    for (const char* mode : {"binary", "ascii"}) {
      for (const char* dict : {"1024", "2048", "4096"}) {
        std::string name = std::string(base) + "." + mode + "." + dict + ".dcl";
        std::vector<uint8_t> in = slurp(name);
        for (size_t chunk : {size_t(1) << 20, size_t(1), size_t(7)}) {
          Source s;
          s.chunk = chunk;
          ASSERT_EQ(explode(in, &s), HOST_EXPLODE_OK) << name << " chunk " << chunk;
          EXPECT_TRUE(s.out == orig) << name << " chunk " << chunk;
          EXPECT_EQ(s.pos, in.size()) << name;  // the whole stream was used
        }
        EXPECT_LE(orig.size(), hostExplodeMaxOutput(in.size())) << name;
      }
    }
  }
}

TEST(Explode, CutStreamsReportTruncation) {
  std::vector<uint8_t> full = slurp("reptext64k.ascii.2048.dcl");
  // Cuts inside the four header bytes, in the middle and one byte short of the end must all report
  // truncation.
  for (size_t cut : {size_t(0), size_t(1), size_t(2), size_t(3), full.size() / 2, full.size() - 1}) {
    std::vector<uint8_t> in(full.begin(), full.begin() + cut);
    Source s;
    EXPECT_EQ(explode(in, &s), HOST_EXPLODE_TRUNCATED) << "cut at " << cut;
    EXPECT_LE(s.out.size(), 65536u);
  }
}

TEST(Explode, BadHeadersAreRejected) {
  // Each header has one field out of range: mode 2, dictionary code 3 or dictionary code 7, while
  // the streams built below use mode 0 with codes 4 and 6.
  for (std::vector<uint8_t> in : {std::vector<uint8_t>{2, 4, 0, 0}, {0, 3, 0, 0}, {1, 7, 0, 0}}) {
    Source s;
    EXPECT_EQ(explode(in, &s), HOST_EXPLODE_BAD_HEADER);
    EXPECT_TRUE(s.out.empty());
  }
}

TEST(Explode, MatchBeforeTheStartIsAnError) {
  // binary, 4096; one match token: flag 1, length code "11" (length 3),
  // distance code "11" (symbol 0) and six low bits 111111: distance 64.
  std::vector<uint8_t> in = {0x00, 0x06, 0xff, 0xff, 0x00};
  Source s;
  // Nothing has been written yet, so any distance reaches before the start, and no byte may be
  // emitted.
  EXPECT_EQ(explode(in, &s), HOST_EXPLODE_BAD_DISTANCE);
  EXPECT_TRUE(s.out.empty());
}

// The writer's near-match streams decode to their input: runs (long and
// short matches), a period of three, bytes without repeats, nothing.
TEST(Explode, NearMatchStreamsOfTheWriterDecodeToTheirInput) {
  std::vector<std::vector<uint8_t>> inputs = {std::vector<uint8_t>(5000, 0), {}, {7}, {1, 1, 1, 1}};
  std::vector<uint8_t> rgb, noise;
  // Repeats 0, 40, 80 with a step of 5 every 900 bytes.
  for (int i = 0; i < 3000; i++) rgb.push_back((uint8_t)(i % 3 * 40 + (i / 900) * 5));
  uint32_t x = 1;
  // Bits 16 to 23 of a linear congruential sequence give bytes without useful repeats.
  for (int i = 0; i < 3000; i++) noise.push_back((uint8_t)((x = x * 1103515245u + 12345u) >> 16));
  inputs.push_back(rgb);
  inputs.push_back(noise);
  for (const std::vector<uint8_t>& data : inputs) {
    std::vector<uint8_t> in = zipwImplodeNear(data);
    Source s;
    ASSERT_EQ(explode(in, &s), HOST_EXPLODE_OK) << data.size();
    EXPECT_EQ(s.out, data);
  }
  // 5000 zero bytes must shrink below 100 bytes, and the period-three data to less than half its
  // size.
  EXPECT_LT(zipwImplodeNear(inputs[0]).size(), 100u);
  EXPECT_LT(zipwImplodeNear(rgb).size(), rgb.size() / 2);
}

TEST(Explode, TheOutputBoundIsMetByTheLongestMatches) {
  // binary, 1024; a literal, then 1000 matches of 518 bytes at distance 1:
  // length code 0000000 with extra 254, distance code 11 and low bits 0000.
  zipwBits b;
  // Header: mode 0 (binary) and dictionary code 4 (1024), then flag 0 and the literal 'a'.
  b.put(0, 8);
  b.put(4, 8);
  b.put(0, 1);
  b.put('a', 8);
  for (int i = 0; i < 1000; i++) {
    b.put(1, 1);
    b.put(0, 7);
    b.put(254, 8);
    b.put(3, 2);
    b.put(0, 4);
  }
  // Extra value 255, one past the 254 of the longest match, ends the stream; the output is 1 +
  // 1000 × 518 = 518001 bytes.
  b.put(1, 1);   // the end code
  b.put(0, 7);
  b.put(255, 8);
  b.finish();
  std::vector<uint8_t> in = b.out;
  Source s;
  ASSERT_EQ(explode(in, &s), HOST_EXPLODE_OK);
  ASSERT_EQ(s.out.size(), 1u + 1000 * 518);
  EXPECT_LE(s.out.size(), hostExplodeMaxOutput(in.size()));
  // The bound may exceed the real output by less than four longest matches, 2072 bytes.
  EXPECT_LT(hostExplodeMaxOutput(in.size()), s.out.size() + 4 * 518);   // and not far above
  // An empty stream is still allowed one longest match.
  EXPECT_EQ(hostExplodeMaxOutput(0), 518u);
}

TEST(Explode, WriterThatRefusesStopsTheDecoder) {
  std::vector<uint8_t> in = slurp("reptext64k.binary.4096.dcl");
  Source s;
  // The writer takes exactly 1000 bytes and then refuses, which must end the decoding with
  // OUTPUT_FULL.
  s.outLimit = 1000;
  EXPECT_EQ(explode(in, &s), HOST_EXPLODE_OUTPUT_FULL);
  EXPECT_EQ(s.out.size(), 1000u);
}

TEST(Explode, MessagesNameEveryResult) {
  // Every result code has a message of its own, different from the one for the unknown code -1.
  for (int r = HOST_EXPLODE_OK; r <= HOST_EXPLODE_OUTPUT_FULL; r++)
    EXPECT_STRNE(hostExplodeMessage(r), hostExplodeMessage(-1));
}

TEST(Crc32, MatchesTheFixtureChecksumsInPieces) {
  std::vector<uint8_t> orig = slurp("reptext64k.orig");
  EXPECT_EQ(hostCrc32(0, orig.data(), orig.size()), 0x4e8e0eb7u);
  // A CRC passed back in continues the sum, so a split at byte 1000 gives the same value as the
  // whole; an empty input with a start of 0 gives 0.
  uint32_t c = hostCrc32(0, orig.data(), 1000);
  c = hostCrc32(c, orig.data() + 1000, orig.size() - 1000);
  EXPECT_EQ(c, 0x4e8e0eb7u);
  EXPECT_EQ(hostCrc32(0, "", 0), 0u);
}

}  // namespace
