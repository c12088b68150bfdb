// The file layer: handles, plain and compressed files, the "SFAD" prefix,
// seek, tell and length, Windows-style names, and files it must refuse.
#include "audio/acmfile.h"
#include "host/hwinfile.h"
#include "tests/audio/audiotest.h"
#include "tools/acmwrite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

int compressed(char *) { return 1; }
const acmCompressionHook gDefaultHook = acmGetStreamFunctions()->isCompressed;

std::vector<uint8_t> readHandle(int h, unsigned piece) {
  std::vector<uint8_t> out, buf(piece);
  for (int n; (n = acmFileRead(h, buf.data(), piece)) > 0;) out.insert(out.end(), buf.begin(), buf.begin() + n);
  return out;
}

std::vector<uint8_t> withPrefix(const std::vector<uint8_t> &prefix, const std::vector<uint8_t> &acm) {
  uint32_t n = (uint32_t)prefix.size();
  std::vector<uint8_t> f = {'S', 'F', 'A', 'D', (uint8_t)(n >> 24), (uint8_t)(n >> 16), (uint8_t)(n >> 8), (uint8_t)n};
  f.reserve(f.size() + prefix.size() + acm.size());
  f.insert(f.end(), prefix.begin(), prefix.end());
  f.insert(f.end(), acm.begin(), acm.end());
  return f;
}

class AcmFile : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir("layer", 0755);
    acmFileInit(compressed);
    pcm = readFile(fixturePath("l2_stereo_ids", ".pcm"));
    writeFile("layer/song.acm", readFile(fixturePath("l2_stereo_ids", ".acm")));
  }
  void TearDown() override { acmFileShutdown(); }
  std::vector<uint8_t> pcm;
};

TEST_F(AcmFile, CompressedFileDecodesWithLengthSeekAndTell) {
  int h = acmFileOpen("layer/song.acm", 0x8000);
  ASSERT_GT(h, 0);
  EXPECT_EQ(acmFileLength(h), (long)pcm.size());
  std::vector<uint8_t> all = readHandle(h, 1000);
  EXPECT_TRUE(all == pcm);
  EXPECT_EQ(acmFileTell(h), (long)pcm.size());

  // Backwards: decoding starts over and skips to the target.
  EXPECT_EQ(acmFileSeek(h, 1000, 0), 1000);
  uint8_t buf[100];
  ASSERT_EQ(acmFileRead(h, buf, 100), 100);
  EXPECT_EQ(0, memcmp(buf, &pcm[1000], 100));
  // Forwards from here, and from the end.
  EXPECT_EQ(acmFileSeek(h, 900, 1), 2000);
  ASSERT_EQ(acmFileRead(h, buf, 100), 100);
  EXPECT_EQ(0, memcmp(buf, &pcm[2000], 100));
  EXPECT_EQ(acmFileSeek(h, -100, 2), (long)pcm.size() - 100);
  ASSERT_EQ(acmFileRead(h, buf, 100), 100);
  EXPECT_EQ(0, memcmp(buf, &pcm[pcm.size() - 100], 100));
  // Past the end stops at the end.
  EXPECT_EQ(acmFileSeek(h, 5000, 2), (long)pcm.size());
  EXPECT_EQ(acmFileRead(h, buf, 100), 0);
  EXPECT_EQ(acmFileSeek(h, -1, 0), -1);
  EXPECT_EQ(acmFileWrite(h, buf, 10), 0);
  EXPECT_EQ(acmFileClose(h), 0);
  EXPECT_EQ(acmFileRead(h, buf, 100), 0);
}

// The prefix bytes replace the first decoded bytes, again after a seek back
// to the start; the length is still the sample count x 2.
TEST_F(AcmFile, PrefixReplacesTheFirstBytes) {
  std::vector<uint8_t> prefix = {1, 2, 3, 4, 5, 6, 7};
  writeFile("layer/pre.acm", withPrefix(prefix, readFile(fixturePath("l2_stereo_ids", ".acm"))));
  std::vector<uint8_t> want = pcm;
  std::copy(prefix.begin(), prefix.end(), want.begin());
  int h = acmFileOpen("layer/pre.acm", 0x8000);
  ASSERT_GT(h, 0);
  EXPECT_EQ(acmFileLength(h), (long)pcm.size());
  EXPECT_TRUE(readHandle(h, 3) == want);  // the prefix spans several reads
  EXPECT_EQ(acmFileSeek(h, 0, 0), 0);
  EXPECT_TRUE(readHandle(h, 4096) == want);
}

// The default hook opens "x.acm" as the plain file "x.raw".
TEST_F(AcmFile, PlainFilesAndTheDefaultHook) {
  acmFileInit(gDefaultHook);
  std::vector<uint8_t> bytes(5000);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)(i * 7);
  writeFile("layer/plain.raw", bytes);
  int h = acmFileOpen("layer/plain.acm", 0x8000);
  ASSERT_GT(h, 0);
  EXPECT_EQ(acmFileLength(h), 5000);
  EXPECT_EQ(acmFileSeek(h, 4000, 0), 4000);
  EXPECT_EQ(acmFileTell(h), 4000);
  std::vector<uint8_t> rest = readHandle(h, 333);
  EXPECT_TRUE(rest == std::vector<uint8_t>(bytes.begin() + 4000, bytes.end()));
  EXPECT_EQ(acmFileSeek(h, -10, 2), 4990);
  EXPECT_EQ(acmFileSeek(h, 0, 0), 0);
  EXPECT_TRUE(readHandle(h, 4096) == bytes);
  // No room left for "raw" in 63 characters: nothing opens.
  std::string longName = "layer/" + std::string(55, 'n') + ".a";
  ASSERT_EQ(longName.size(), 63u);
  EXPECT_EQ(acmFileOpen(longName.c_str(), 0x8000), -1);
}

// Handles are entry indices plus one; a closed entry is reused first.
TEST_F(AcmFile, HandlesReuseFreeEntries) {
  int a = acmFileOpen("layer/song.acm", 0x8000);
  int b = acmFileOpen("layer/song.acm", 0x8000);
  int c = acmFileOpen("layer/song.acm", 0x8000);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  acmFileClose(b);
  EXPECT_EQ(acmFileOpen("layer/song.acm", 0x8000), 2);
  EXPECT_EQ(acmFileOpen("layer/song.acm", 0x8000), 4);
  uint8_t buf[4];
  for (int bad : {0, -1, 5, 99}) {
    EXPECT_EQ(acmFileRead(bad, buf, 4), 0);
    EXPECT_EQ(acmFileTell(bad), -1);
    EXPECT_EQ(acmFileLength(bad), -1);
    EXPECT_EQ(acmFileSeek(bad, 0, 0), -1);
    EXPECT_EQ(acmFileClose(bad), -1);
  }
}

// A file cut short (a song still being written) keeps the header's length:
// it plays the blocks it holds, then decodes the missing bits as zeros, the
// same values the decoder gives for those bytes in memory, and seeks and
// decodes again over the cut.
TEST_F(AcmFile, TruncatedFilePlaysWhatItHoldsThenSilence) {
  std::vector<uint8_t> acm = readFile(fixturePath("l2_stereo_ids", ".acm"));
  for (size_t cut : {14, 15, 600, 2200, 4396}) {
    std::vector<uint8_t> part(acm.begin(), acm.begin() + (long)cut);
    writeFile("layer/cut.acm", withPrefix({7}, part));
    std::vector<uint8_t> want = decodeBytes(part);
    ASSERT_EQ(want.size(), pcm.size()) << cut;
    // The whole blocks before the cut are the song's own.
    size_t held = firstDifference(want, pcm);
    EXPECT_GE(held, (cut - 14) * pcm.size() / (acm.size() - 14) * 3 / 4) << cut;
    want[0] = 7;
    int h = acmFileOpen("layer/cut.acm", 0x8000);
    ASSERT_GT(h, 0) << cut;
    EXPECT_EQ(acmFileLength(h), (long)pcm.size()) << cut;
    EXPECT_TRUE(readHandle(h, 1000) == want) << cut;
    long back = (long)(held / 4 * 2);
    EXPECT_EQ(acmFileSeek(h, back, 0), back) << cut;
    EXPECT_TRUE(readHandle(h, 4096) == std::vector<uint8_t>(want.begin() + back, want.end())) << cut;
    EXPECT_EQ(acmFileClose(h), 0);
  }
  // Past the cut the stream falls silent: the last quarter of a file cut in
  // half is zeros.
  std::vector<uint8_t> half = decodeBytes(std::vector<uint8_t>(acm.begin(), acm.begin() + 2200));
  EXPECT_TRUE(std::all_of(half.end() - (long)half.size() / 4, half.end(), [](uint8_t b) { return b == 0; }));
}

// Windows-style names: "\" separates, case does not matter.
TEST_F(AcmFile, WindowsNamesFindTheFile) {
  mkdir("layer/Music", 0755);
  writeFile("layer/Music/Intro.acm", readFile(fixturePath("l2_stereo_ids", ".acm")));
  int h = acmFileOpen("LAYER\\music\\INTRO.ACM", 0x8000);
  ASSERT_GT(h, 0);
  EXPECT_EQ(acmFileLength(h), (long)pcm.size());
}

// The low-level calls find files by Windows-style paths in any case.
TEST(WindowsPath, LowLevelOpenResolvesSeparatorsAndCase) {
  mkdir("paths", 0755);
  mkdir("paths/Data", 0755);
  writeFile("paths/Data/Level.TXT", {1});
  EXPECT_EQ(hwfOpen("paths\\nothere\\level.txt", HWF_RDONLY), -1);
  int fd = hwfOpen("PATHS\\data\\level.txt", HWF_RDONLY | HWF_BINARY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(hwfLength(fd), 1);
  hwfClose(fd);
}

// A file that is not compressed audio, a prefix that claims more than the
// file holds, a long name or a missing file open nothing.
TEST_F(AcmFile, RefusesBadFiles) {
  std::vector<uint8_t> acm = readFile(fixturePath("l2_stereo_ids", ".acm"));
  std::vector<uint8_t> zeroRows = acm;
  zeroRows[12] &= 0x0F;
  zeroRows[13] = 0;
  std::vector<uint8_t> longPrefix = withPrefix({1, 2, 3}, acm);
  longPrefix[7] = 0xF0;  // claims more bytes than the file has
  struct {
    const char *name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"layer/text.acm", std::vector<uint8_t>(100, 'x')},
      {"layer/empty.acm", {}},
      {"layer/rows.acm", zeroRows},
      {"layer/prefix.acm", longPrefix},
      {"layer/onlyprefix.acm", withPrefix({9, 9}, {})},
  };
  for (const auto &c : cases) {
    writeFile(c.name, c.bytes);
    EXPECT_EQ(acmFileOpen(c.name, 0x8000), -1) << c.name;
  }
  EXPECT_EQ(acmFileOpen("layer/missing.acm", 0x8000), -1);
  EXPECT_EQ(acmFileOpen(std::string(64, 'a').c_str(), 0x8000), -1);
  // Nothing was left half open: the first free handle is still 1.
  EXPECT_EQ(acmFileOpen("layer/song.acm", 0x8000), 1);
}

}  // namespace
