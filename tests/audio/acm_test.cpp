// Decoder of compressed audio: reference streams decode exactly to their
// expected PCM; each unpacker and the amplitude table against hand-written
// codes; header checks and the edges of acmRead.
#include "audio/acm.h"
#include "tests/audio/audiotest.h"
#include "tools/acmwrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Fixture {
  const char *name;
  int channels, rate;
  uint32_t samples;
};

const Fixture kFixtures[] = {
    {"l0_mono_ids", 1, 22050, 2163},       {"l0_mono_wrap", 1, 11025, 2880},
    {"l1_mono", 1, 22050, 2477},           {"l2_stereo_ids", 2, 44100, 7680},
    {"l3_mono_bands", 1, 22050, 10834},    {"l4_stereo_oneblock", 2, 22050, 500},
    {"l5_mono_r1", 1, 8000, 4805},         {"l10_mono_long", 1, 22050, 70001},
};

void PrintTo(const Fixture &f, std::ostream *os) { *os << f.name; }

class AcmFixture : public ::testing::TestWithParam<Fixture> {};

// Every reference stream, opened with and without its size and read in
// pieces of an awkward size, gives its PCM value for value.
TEST_P(AcmFixture, DecodesToReferencePcm) {
  const Fixture &f = GetParam();
  std::vector<uint8_t> acm = readFile(fixturePath(f.name, ".acm"));
  std::vector<uint8_t> pcm = readFile(fixturePath(f.name, ".pcm"));
  ASSERT_EQ(pcm.size(), f.samples * 2u);
  for (bool sized : {true, false}) {
    MemSource src{acm};
    int channels = -1, rate = -1;
    uint32_t samples = 0;
    acmDecoder *d = sized ? acmOpenSized(memRead, &src, acm.size(), &channels, &rate, &samples)
                          : acmOpen(memRead, &src, &channels, &rate, &samples);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(channels, f.channels);
    EXPECT_EQ(rate, f.rate);
    EXPECT_EQ(samples, f.samples);
    std::vector<uint8_t> out = readAll(d, sized ? 4096 : 334);
    acmClose(d);
    ASSERT_EQ(out.size(), pcm.size()) << f.name;
    EXPECT_TRUE(out == pcm) << f.name << ": first difference at byte "
                            << firstDifference(out, pcm);
  }
}

INSTANTIATE_TEST_SUITE_P(Reference, AcmFixture, ::testing::ValuesIn(kFixtures),
                         [](const auto &info) { return std::string(info.param.name); });

// -- unpackers -------------------------------------------------------------

// One case: a single-column block (L = 0, so values come out unshifted) with
// range P and scale S, the column's id and its codes, and the values they
// give. Codes are bit strings in reading order, or "value/width".
struct UnpackCase {
  int id, range, scale;
  const char *codes;
  std::vector<int> values;
};

void writeCodes(AcmBitWriter &w, const char *codes) {
  std::istringstream in(codes);
  std::string tok;
  while (in >> tok) {
    size_t slash = tok.find('/');
    if (slash == std::string::npos) w.code(tok.c_str());
    else w.put(std::stoul(tok.substr(0, slash)), std::stoi(tok.substr(slash + 1)));
  }
}

// The case's block, then a block of R values 1000 that shows the codes used
// exactly their bits.
std::vector<int> decodeCase(const UnpackCase &c) {
  int rows = (int)c.values.size();
  AcmBitWriter w;
  acmwHeader(w, 2 * rows, 1, 22050, 0, rows);
  w.put(c.range, 4);
  w.put((uint16_t)c.scale, 16);
  w.put(c.id, 5);
  writeCodes(w, c.codes);
  w.put(2, 4);
  w.put(1000, 16);
  w.put(18, 5);
  for (int r = 0; r < rows; r++) w.code("11");
  w.flush();
  return decodeValues(w.bytes);
}

const UnpackCase kUnpackCases[] = {
    {0, 3, 1, "", {0, 0, 0}},
    {3, 2, 1, "0/3 7/3 4/3 5/3", {-4, 3, 0, 1}},
    {9, 8, 1, "0/9 511/9 256/9", {-256, 255, 0}},
    {16, 15, 1, "0/16 65535/16 32768/16 32769/16", {-32768, 32767, 0, 1}},
    {17, 1, 3, "0 10 111 110", {0, 0, 0, 3, -3}},
    {17, 1, 3, "111 0", {3, 0}},  // the zero pair is cut at the column's end
    {18, 1, 3, "0 11 10", {0, 3, -3}},
    {19, 1, 3, "21/5 31/5 26/5", {-3, 0, 3, -3, -3, -3, 3}},  // last code cut to one row
    {20, 2, 1, "0 10 1111 1101 1110 1100", {0, 0, 0, 2, 1, -1, -2}},
    {21, 2, 1, "0 111 101 110 100", {0, 2, 1, -1, -2}},
    {22, 2, 1, "110/7 127/7 7/7", {-2, 0, 2, -2, -2, -2, 0, -1}},
    {23, 2, 1, "0 10 1101 1100 11100 11110 11101 11111", {0, 0, 0, 1, -1, -3, -2, 2, 3}},
    {24, 2, 1, "0 101 100 1100 1110 1101 1111", {0, 1, -1, -3, -2, 2, 3}},
    {26, 3, 1, "0 10 11000 11110 11001 11111", {0, 0, 0, -4, -1, 1, 4}},
    {27, 3, 1, "0 1000 1101 1111", {0, -4, 2, 4}},
    {29, 3, 1, "110/7 121/7 80/7", {-5, 5, -5, -5, -2}},
};

TEST(AcmUnpack, EachIdFillsItsColumn) {
  for (const UnpackCase &c : kUnpackCases) {
    std::vector<int> want = c.values;
    want.insert(want.end(), c.values.size(), 1000);
    EXPECT_EQ(decodeCase(c), want) << "id " << c.id << " codes " << c.codes;
  }
}

// A failing id ends the read at its block; the next read goes on with the
// block that follows its five id bits.
TEST(AcmUnpack, FailingIdsFailTheBlock) {
  for (int id : {1, 2, 25, 28, 30, 31}) {
    AcmBitWriter w;
    acmwHeader(w, 2, 1, 22050, 0, 2);
    w.put(1, 4);
    w.put(5, 16);
    w.put(id, 5);
    w.put(1, 4);
    w.put(7, 16);
    w.put(18, 5);
    w.code("11 10");
    w.flush();
    MemSource src{w.bytes};
    acmDecoder *d = acmOpen(memRead, &src, nullptr, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    int16_t out[4] = {};
    EXPECT_EQ(acmRead(d, out, sizeof out), 0) << "id " << id;
    EXPECT_EQ(acmRead(d, out, sizeof out), 4) << "id " << id;
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], -7);
    acmClose(d);
  }
}

// Products k x S keep only 16 bits; entries outside the range a block sets
// keep what an earlier block left there.
TEST(AcmUnpack, AmplitudeTableWrapsAndKeepsOldEntries) {
  const int scale = -26937;
  AcmBitWriter w;
  acmwHeader(w, 10, 1, 22050, 0, 5);
  w.put(15, 4);
  w.put((uint16_t)scale, 16);
  w.put(16, 5);
  for (int k : {2, -2, 32767, -32768, 3}) w.put((uint32_t)(k + 32768), 16);
  w.put(0, 4);  // range 0 sets only A[0] and A[-1]
  w.put(1, 16);
  w.put(16, 5);
  for (int k : {0, -1, 2, 100, -300}) w.put((uint32_t)(k + 32768), 16);
  w.flush();
  std::vector<int> want;
  for (int k : {2, -2, 32767, -32768, 3}) want.push_back((int16_t)(k * scale));
  want.push_back(0);
  want.push_back(-1);
  for (int k : {2, 100, -300}) want.push_back((int16_t)(k * scale));
  EXPECT_EQ(decodeValues(w.bytes), want);
}

// -- header and reads ----------------------------------------------------

std::vector<uint8_t> smallStream(uint32_t samples, int levels, int rows) {
  return acmwRandomStream(7, 1, 22050, levels, rows, samples);
}

TEST(AcmOpen, RefusesBadHeaders) {
  std::vector<uint8_t> good = smallStream(64, 2, 16);
  std::vector<std::vector<uint8_t>> bad(4, good);
  bad[0][0] ^= 1;     // signature, low byte
  bad[1][2] ^= 0x10;  // signature, high byte
  bad[2][3] = 2;      // version
  bad[3][12] &= 0x0F; // 0 rows per block
  bad[3][13] = 0;
  for (size_t i = 0; i < bad.size(); i++) {
    MemSource src{bad[i]};
    int channels = 5, rate = 5;
    uint32_t samples = 5;
    EXPECT_EQ(acmOpen(memRead, &src, &channels, &rate, &samples), nullptr) << "case " << i;
    EXPECT_EQ(channels, 0);
    EXPECT_EQ(rate, 0);
    EXPECT_EQ(samples, 0u);
  }
}

// With its size known, a header that claims more than the input can code is
// refused before anything is allocated for it.
TEST(AcmOpen, SizedOpenRefusesClaimsTheInputCannotCode) {
  AcmBitWriter w;
  acmwHeader(w, 0xFFFFFFFFu, 2, 22050, 15, 4095);  // one block of 134 million values
  w.put(0, 32);
  w.flush();
  MemSource src{w.bytes};
  EXPECT_EQ(acmOpenSized(memRead, &src, w.bytes.size(), nullptr, nullptr, nullptr), nullptr);

  std::vector<uint8_t> s = smallStream(4096, 4, 16);  // 16 blocks
  MemSource ok{s};
  acmDecoder *d = acmOpenSized(memRead, &ok, s.size(), nullptr, nullptr, nullptr);
  EXPECT_NE(d, nullptr);
  acmClose(d);
  s[4] = 0xFF;  // the sample count now claims 256 blocks
  s[5] = 0xFF;
  MemSource big{s};
  EXPECT_EQ(acmOpenSized(memRead, &big, s.size(), nullptr, nullptr, nullptr), nullptr);
}

TEST(AcmRead, ZeroAndOddCounts) {
  std::vector<uint8_t> s = smallStream(100, 3, 8);
  std::vector<uint8_t> whole = decodeBytes(s);
  ASSERT_EQ(whole.size(), 200u);

  MemSource src{s};
  acmDecoder *d = acmOpen(memRead, &src, nullptr, nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  uint8_t buf[8];
  EXPECT_EQ(acmRead(d, buf, 0), 0);
  memset(buf, 0xAB, sizeof buf);
  EXPECT_EQ(acmRead(d, buf, 5), 4);  // whole samples only, nothing past the count
  EXPECT_EQ(buf[4], 0xAB);
  EXPECT_EQ(0, memcmp(buf, whole.data(), 4));
  std::vector<uint8_t> rest = readAll(d, 77);
  acmClose(d);
  ASSERT_EQ(rest.size(), 196u);
  EXPECT_EQ(0, memcmp(rest.data(), whole.data() + 4, rest.size()));
}

// A source that runs dry reads as zero bits: the stream still gives its
// header's sample count, with the blocks before the cut unchanged.
TEST(AcmRead, TruncatedStreamKeepsItsLength) {
  std::vector<uint8_t> acm = readFile(fixturePath("l2_stereo_ids", ".acm"));
  std::vector<uint8_t> pcm = readFile(fixturePath("l2_stereo_ids", ".pcm"));
  acm.resize(acm.size() / 2);
  std::vector<uint8_t> out = decodeBytes(acm);
  ASSERT_EQ(out.size(), pcm.size());
  EXPECT_EQ(0, memcmp(out.data(), pcm.data(), 1000));
}

// Two decoders open at once share the amplitude table; each block sets the
// range it uses, so interleaved reads give the same PCM as separate ones.
TEST(AcmRead, InterleavedDecodersAgree) {
  std::vector<uint8_t> a = readFile(fixturePath("l2_stereo_ids", ".acm"));
  std::vector<uint8_t> b = readFile(fixturePath("l3_mono_bands", ".acm"));
  MemSource sa{a}, sb{b};
  acmDecoder *da = acmOpen(memRead, &sa, nullptr, nullptr, nullptr);
  acmDecoder *db = acmOpen(memRead, &sb, nullptr, nullptr, nullptr);
  std::vector<uint8_t> oa, ob;
  uint8_t buf[256];
  for (int n; (n = acmRead(da, buf, sizeof buf)) > 0;) {
    oa.insert(oa.end(), buf, buf + n);
    n = acmRead(db, buf, sizeof buf);
    ob.insert(ob.end(), buf, buf + n);
  }
  std::vector<uint8_t> restB = readAll(db, 4096);
  ob.insert(ob.end(), restB.begin(), restB.end());
  acmClose(da);
  acmClose(db);
  EXPECT_TRUE(oa == readFile(fixturePath("l2_stereo_ids", ".pcm")));
  EXPECT_TRUE(ob == readFile(fixturePath("l3_mono_bands", ".pcm")));
}

}  // namespace
