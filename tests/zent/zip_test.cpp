// The archive reader on archives assembled by hand, good and bad.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/hcrc.h"
#include "host/hexplode.h"
#include "tools/zipwrite.h"
#include "zent/ztmem.h"
#include "zent/ztzip.h"

namespace {

// Fixture archives and the originals their entries decode to sit under tests/host/dcl in the
// source tree.
std::string fixture(const std::string& name) { return std::string(DREL_SOURCE_DIR) + "/tests/host/dcl/" + name; }

std::vector<uint8_t> slurp(const std::string& name) {
  std::ifstream f(fixture(name), std::ios::binary);
  // The empty braces are the end-of-stream iterator, so the whole file is read as bytes.
  return {std::istreambuf_iterator<char>(f), {}};
}

struct Expect {
  const char* name;
  // False means the entry is found but extracting it must return 0.
  bool extracts;
};

struct ArchiveCase {
  const char* file;
  // How many entries the reader keeps, which can be fewer than the archive stores.
  int count;
  std::vector<Expect> entries;   // every usable entry
  std::vector<const char*> absent;  // stored, but not usable
};

// For instance bad_method8.zip keeps two of three entries, dropping Deflated.txt, while
// bad_truncated.zip and bad_comment.zip open with no entries at all.
const std::vector<ArchiveCase> kArchives = {
    {"good.zip", 12,
     {{"Readme.txt", true}, {"Scripts/Menu.lua", true}, {"Data/Text64k.txt", true},
      {"DATA/Random.bin", true}, {"scripts/options.LUA", true}, {"Sounds/noise.RAW", true},
      {"data/levels/Level01.txt", true}, {"override/english/Strings.txt", true},
      {"Textures/Wall_Brick.dat", true}, {"Levels/Tutorial/Intro.lua", true},
      {"MiXeD.CaSe.Name.txt", true}, {"Notes.txt", true}},
     {}},
    {"bad_crc.zip", 3, {{"Good1.txt", true}, {"BadCrc.txt", false}, {"Good2.lua", true}}, {}},
    {"bad_truncated.zip", 0, {}, {"Readme.txt", "Data/Text64k.txt"}},
    {"bad_truncstream.zip", 3, {{"Readme.txt", true}, {"Truncated.txt", false}, {"Notes.txt", true}}, {}},
    {"bad_comment.zip", 0, {}, {"Readme.txt", "Scripts/Menu.lua"}},
    {"bad_garbage.zip", 3, {{"Readme.txt", true}, {"Garbage.txt", false}, {"Scripts/Menu.lua", true}}, {}},
    {"bad_longname.zip", 2, {{"Short.txt", true}}, {}},
    {"bad_method8.zip", 2, {{"First.txt", true}, {"Last.lua", true}}, {"Deflated.txt"}},
};

std::string upper(std::string s) {
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(Zip, FixtureArchivesAreReadAsTheirReadmeSays) {
  for (const ArchiveCase& a : kArchives) {
    SCOPED_TRACE(a.file);
    ztZipArchive* zip = ztZipOpen(fixture(a.file).c_str());
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->count, a.count);
    // Strict less-than on folded names also proves that no two kept names differ only in case.
    for (int i = 1; i < zip->count; i++)  // sorted for the binary search
      EXPECT_LT(upper(zip->entries[i - 1].name), upper(zip->entries[i].name));
    for (const Expect& e : a.entries) {
      SCOPED_TRACE(e.name);
      int i = ztZipFind(zip, e.name);
      ASSERT_GE(i, 0);
      EXPECT_EQ(ztZipFind(zip, upper(e.name).c_str()), i);  // names match in any case
      uint32_t size = ztZipEntrySize(zip, i);
      std::vector<uint8_t> buf(size);  // exactly the size: ASan sees any overrun
      EXPECT_EQ(ztZipExtract(zip, i, buf.data()), e.extracts ? 1 : 0);
      if (e.extracts) {
        // A CRC started at 0 over the extracted bytes must equal the stored value.
        EXPECT_EQ(hostCrc32(0, buf.data(), size), zip->entries[i].crc);
      }
    }
    for (const char* name : a.absent) EXPECT_EQ(ztZipFind(zip, name), -1) << name;
    ztZipClose(zip);
  }
}

TEST(Zip, EntriesDecodeToTheOriginals) {
  ztZipArchive* zip = ztZipOpen(fixture("good.zip").c_str());
  ASSERT_NE(zip, nullptr);
  const std::pair<const char*, const char*> kSame[] = {
      {"readme.txt", "short.orig"}, {"data/text64k.txt", "reptext64k.orig"},
      {"data/random.bin", "random64k.orig"}, {"sounds/noise.raw", "random64k.orig"}};
  // Two different entries decode to the same random 64k original.
  for (auto [entry, orig] : kSame) {
    int i = ztZipFind(zip, entry);
    ASSERT_GE(i, 0) << entry;
    std::vector<uint8_t> buf(ztZipEntrySize(zip, i));
    ASSERT_EQ(ztZipExtract(zip, i, buf.data()), 1) << entry;
    EXPECT_TRUE(buf == slurp(orig)) << entry;
  }
  const ztZipEntry& e = zip->entries[ztZipFind(zip, "scripts/options.lua")];
  EXPECT_EQ(e.dataOffset, 92203u);  // past a 9-byte extra field
  EXPECT_EQ(e.compressedSize, 154u);
  EXPECT_EQ(e.uncompressedSize, 1832u);
  EXPECT_EQ(e.crc, 0x1b48b95bu);
  ztZipClose(zip);
}

// The longest name kept is 127 characters.
TEST(Zip, LongNamesAreKeptOnlyBelow128Characters) {
  ztZipArchive* zip = ztZipOpen(fixture("bad_longname.zip").c_str());
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(zip->count, 2);
  size_t longest = 0;
  for (int i = 0; i < zip->count; i++) longest = std::max(longest, std::string(zip->entries[i].name).size());
  EXPECT_EQ(longest, 127u);
  ztZipClose(zip);
}

TEST(Zip, BadArchivesAndIndicesAreRefused) {
  EXPECT_EQ(ztZipOpen("no/such/archive.zip"), nullptr);
  EXPECT_EQ(ztZipFind(nullptr, "x"), -1);
  // 0xffffffff is the size returned for a null archive or an index out of range.
  EXPECT_EQ(ztZipEntrySize(nullptr, 0), 0xffffffffu);
  ztZipArchive* zip = ztZipOpen(fixture("good.zip").c_str());
  ASSERT_NE(zip, nullptr);
  uint8_t buf[1];
  EXPECT_EQ(ztZipEntrySize(zip, -1), 0xffffffffu);
  // good.zip holds 12 entries, so 12 is one past the end.
  EXPECT_EQ(ztZipEntrySize(zip, 12), 0xffffffffu);
  EXPECT_EQ(ztZipExtract(zip, 12, buf), 0);
  EXPECT_EQ(ztZipExtract(nullptr, 0, buf), 0);
  EXPECT_EQ(ztZipFind(zip, "Readme"), -1);  // the whole name is needed
  ztZipClose(zip);
  // An archive that is not one at all opens with no entries.
  zip = ztZipOpen(fixture("short.orig").c_str());
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(zip->count, 0);
  EXPECT_EQ(ztZipFind(zip, "Readme.txt"), -1);
  ztZipClose(zip);
}

// Sets a 32-bit field (at offset field) of the named entry's central record.
void claimField(std::vector<uint8_t>& zip, const std::string& name, size_t field, uint32_t value) {
  // Scans for the central record signature 'P', 'K', 1, 2 whose name, at offset 46 after the fixed
  // fields, equals name; the bound keeps the whole name inside the buffer, and only the first
  // match is changed.
  for (size_t at = 0; at + 46 + name.size() <= zip.size(); at++) {
    if (zip[at] != 0x50 || zip[at + 1] != 0x4b || zip[at + 2] != 1 || zip[at + 3] != 2) continue;
    if (std::string(zip.begin() + at + 46, zip.begin() + at + 46 + name.size()) != name) continue;
    // Writes the value little-endian, lowest byte first, as ZIP fields are stored.
    for (int i = 0; i < 4; i++) zip[at + field + i] = static_cast<uint8_t>(value >> (8 * i));
    return;
  }
  ADD_FAILURE() << "no central record for " << name;
}

// Offsets within a central directory record: compressed size, uncompressed size and the local
// header offset.
enum { kCompressedSize = 20, kUncompressedSize = 24, kLocalOffset = 42 };

void claimSize(std::vector<uint8_t>& zip, const std::string& name, uint32_t size) {
  claimField(zip, name, kUncompressedSize, size);
}

void save(const char* path, const std::vector<uint8_t>& zip) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), zip.size());
}

TEST(Zip, EmptyEntriesAndSizesNoStreamCanReach) {
  // Claims.txt records a size of zero but carries a three-literal stream, so its extraction must
  // fail.
  zipwEntry claimsNothing = zipwFile("Claims.txt", {});
  claimsNothing.stream = zipwImplodeLiterals({'a', 'b', 'c'});
  std::vector<uint8_t> stream = zipwImplodeLiterals({'x', 'y', 'z'});
  std::vector<uint8_t> zip = zipwBuild({zipwFile("Empty.txt", {}), claimsNothing, zipwFile("Huge.txt", {'x', 'y', 'z'}),
                                        zipwFile("AtTheLimit.txt", {'x', 'y', 'z'})});
  claimSize(zip, "Huge.txt", 0xffffffffu);
  // The largest size a stream of this length can produce, which the reader must still accept.
  claimSize(zip, "AtTheLimit.txt", static_cast<uint32_t>(hostExplodeMaxOutput(stream.size())));
  save("sizes.zip", zip);

  ztZipArchive* z = ztZipOpen("sizes.zip");
  ASSERT_NE(z, nullptr);
  // Of four entries only Huge.txt, claiming 0xffffffff bytes, is dropped.
  EXPECT_EQ(z->count, 3);
  EXPECT_EQ(ztZipFind(z, "Huge.txt"), -1);   // never a buffer of 4 GiB for 12 bytes
  int limit = ztZipFind(z, "AtTheLimit.txt");
  ASSERT_GE(limit, 0);
  EXPECT_EQ(ztZipEntrySize(z, limit), hostExplodeMaxOutput(stream.size()));
  // Nothing to hold: no buffer is needed, and none is touched.
  int empty = ztZipFind(z, "Empty.txt");
  ASSERT_GE(empty, 0);
  EXPECT_EQ(ztZipEntrySize(z, empty), 0u);
  // A zero-size entry extracts without a buffer and reports success.
  EXPECT_EQ(ztZipExtract(z, empty, nullptr), 1);
  EXPECT_EQ(ztZipExtract(z, ztZipFind(z, "Claims.txt"), nullptr), 0);
  ztZipClose(z);
}

// Bytes an entry claims past the end of the archive are never read, nor a
// buffer made for them; nor are more records than the archive holds.
TEST(Zip, EntriesLieInsideTheArchive) {
  const std::vector<uint8_t> abc = {'a', 'b', 'c'};
  std::vector<uint8_t> zip = zipwBuild({zipwFile("Fits.txt", abc), zipwFile("LongStream.txt", abc),
                                        zipwFile("FarAway.txt", abc), zipwFile("JustPast.txt", abc)});
  const uint32_t size = static_cast<uint32_t>(zip.size());
  // LongStream.txt claims a stream far past the archive's end; FarAway.txt's local header starts
  // at the archive's length; JustPast.txt's data of the archive's full length must run past the
  // end.
  claimField(zip, "LongStream.txt", kCompressedSize, 0x7fffffffu);
  claimSize(zip, "LongStream.txt", 0x7fffffffu);   // what so long a stream could reach
  claimField(zip, "FarAway.txt", kLocalOffset, size);
  claimField(zip, "JustPast.txt", kCompressedSize, size);
  save("outside.zip", zip);
  ztZipArchive* z = ztZipOpen("outside.zip");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->count, 1);
  int fits = ztZipFind(z, "Fits.txt");
  ASSERT_GE(fits, 0);
  std::vector<uint8_t> buf(ztZipEntrySize(z, fits));
  EXPECT_EQ(ztZipExtract(z, fits, buf.data()), 1);
  EXPECT_EQ(buf, abc);
  for (const char* name : {"LongStream.txt", "FarAway.txt", "JustPast.txt"}) EXPECT_EQ(ztZipFind(z, name), -1) << name;
  ztZipClose(z);

  // An end record that counts 65535 records in a directory of one.
  zip = zipwBuild({zipwFile("Only.txt", abc)});
  // With no comment the end record is the last 22 bytes, and its bytes 10 and 11 hold the total
  // record count, set here to 65535.
  zip[zip.size() - 22 + 10] = zip[zip.size() - 22 + 11] = 0xff;
  save("count.zip", zip);
  const int32_t before = ztGetAllocatedBytes();
  z = ztZipOpen("count.zip");
  ASSERT_NE(z, nullptr);
  // Under 1024 new bytes shows the entry table is sized by records actually found, not by the
  // count claimed.
  EXPECT_LT(ztGetAllocatedBytes() - before, 1024);   // not 65535 entries' worth
  EXPECT_EQ(z->count, 1);
  EXPECT_GE(ztZipFind(z, "Only.txt"), 0);
  ztZipClose(z);
}

}  // namespace
