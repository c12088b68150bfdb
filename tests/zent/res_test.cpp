// The resource table, the search of loose files and archives, and the
// loader thread, on real files in a scratch directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/hwin.h"
#include "testgame.h"
#include "tests/support/scratch.h"
#include "tools/zipwrite.h"
#include "zent/ztfile.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/ztstr.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> loadedNames;
std::vector<std::string> unloadedNames;

// This load handler records the name and sets object to a copy of it, so a test can tell from
// ztGetResource's return which record the handler produced.
void recordLoad(ztResourceRecord* r) {
  loadedNames.push_back(r->name);
  r->object = ztStrDup(r->name, ZT_HERE);
}

// Pairs with recordLoad: it frees both the read bytes and the name copy and nulls them, so tests
// can check that data is nullptr after the last release.
void recordUnload(ztResourceRecord* r) {
  unloadedNames.push_back(r->name);
  ztFreeData(r->data, ZT_HERE);
  ZT_FREE(r->object);
  r->data = nullptr;
  r->object = nullptr;
}

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string text(const ztResourceRecord* r) {
  return r->data ? std::string(static_cast<const char*>(r->data), r->size) : "<none>";
}

// Reads a fixture from the source tree's tests/host/dcl directory; a file that cannot be opened
// yields an empty vector.
std::vector<uint8_t> slurp(const std::string& name) {
  std::ifstream f(std::string(DREL_SOURCE_DIR) + "/tests/host/dcl/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Headless mode sends message boxes to stderr, where the failure tests capture and search
    // them.
    setenv("DREL_HEADLESS", "1", 1);
    ASSERT_TRUE(enterScratchDir("res"));
    // These are the loose-file search roots; override/english and override/french are the language
    // directories that ztSetLanguage 0 and 1 put into search slot 3.
    for (const char* d : {"save", "scripts", "override/english", "override/french", "data"})
      fs::create_directories(d);
    loadedNames.clear();
    unloadedNames.clear();
    // The language is reset before the table is built, so search directory 3 is the English one
    // whatever an earlier test set.
    ztSetLanguage(0);
    ztStartIoThread();
    ztInitResources();
  }
  // The table is reset before the archives close and the I/O thread stops, and every type's
  // handlers are then cleared, so no handler from one test runs in the next.
  void TearDown() override {
    ztInitResources();
    ztCloseArchives();
    ztStopIoThread();
    for (int t = 0; t < ZT_RES_TYPES; t++) ztSetResourceHandlers(t, nullptr, nullptr);
    ztSetLanguage(0);
    leaveScratchDir();
  }
  // Writes the bytes exactly and truncates any old file; the directory must already exist.
  void put(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  // Pumps until the queue is served (a bounded number of turns).
  void pumpAll() {
    // The 1000-turn bound makes a stuck queue fail the assertion instead of hanging the run.
    for (int i = 0; i < 1000 && ztIsLoadingResources(); i++) ztUpdateResources();
    ASSERT_FALSE(ztIsLoadingResources());
  }
};

// ztResourceHash gives 0 until a table exists; the first slot lookup creates it, after which the
// same name and extension hash to a fixed value.
TEST_F(Resources, HashAndProbeStartOfTheSpecimen) {
  EXPECT_EQ(ztResourceHash("font", ".tex"), 0u);  // no table yet
  ztFindResourceSlot("x", ".tex");
  EXPECT_EQ(ztResourceHash("font", ".tex"), 4513u);
}

TEST_F(Resources, TypesComeFromTheExtension) {
  // Extensions are matched in any case, and unknown or empty ones fall to type 1. For .kat the
  // name decides: "leveld0" gives 8, while "levelD0" and "level" give 9, so that check respects
  // case.
  const struct {
    const char* name;
    const char* ext;
    int type;
  } kCases[] = {
      {"a", ".mod", 2}, {"a", ".TEX", 1}, {"a", ".wav", 6}, {"a", ".Str", 5},  {"a", ".bsp", 3},
      {"leveld0", ".kat", 8}, {"levelD0", ".kat", 9}, {"level", ".KAT", 9}, {"a", ".lua", 10},
      {"a", ".sta", 4}, {"a", ".klm", 11}, {"a", ".drv", 12}, {"a", ".png", 1}, {"a", "", 1},
  };
  for (const auto& c : kCases) EXPECT_EQ(ztResourceTypeOf(c.name, c.ext), c.type) << c.name << c.ext;
  // The reverse map gives one extension for two types each (6 and 7, 8 and 9), and null outside
  // the range, including 0, 13 and -1.
  EXPECT_STREQ(ztResourceExt(6), ".wav");
  EXPECT_STREQ(ztResourceExt(7), ".wav");
  EXPECT_STREQ(ztResourceExt(8), ".kat");
  EXPECT_STREQ(ztResourceExt(9), ".kat");
  EXPECT_EQ(ztResourceExt(0), nullptr);
  EXPECT_EQ(ztResourceExt(13), nullptr);
  EXPECT_EQ(ztResourceExt(-1), nullptr);
}

TEST_F(Resources, NamesAreCutToFifteenLowerCaseCharacters) {
  // The file looked for is the one the stored name opens.
  put("data/ABCDEFGHIJKLMNOPQRST.lua", "long");
  // The stored name is the lowercased first fifteen characters, so the file looked for is
  // ABCDEFGHIJKLMNO.lua; while only the twenty-character file exists, the lookup fails.
  EXPECT_EQ(ztFindResource("ABCDEFGHIJKLMNOPQRST", ".lua"), nullptr);
  put("data/ABCDEFGHIJKLMNO.lua", "short");
  ztResourceRecord* r = ztFindResource("ABCDEFGHIJKLMNOPQRST", ".lua");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "abcdefghijklmno");
  EXPECT_EQ(r->type, ZT_RES_SCRIPT);
  // Any name sharing those fifteen characters, in any case, reaches the same record rather than a
  // new one.
  EXPECT_EQ(ztFindResource("ABCDEFGHIJKLMNOPQ", ".lua"), r);  // no second record
  EXPECT_EQ(ztFindResource("ABCDEFGHIJKLMNO", ".lua"), r);
  ztGetResource(r);
  EXPECT_EQ(text(r), "short");

  put("data/Font.tex", "font");

  ztResourceRecord* lower = ztFindResource("font", ".tex");
  EXPECT_EQ(ztFindResource("font", ".tex"), lower);
  ztResourceRecord* capital = ztFindResource("Font", ".tex");
  ASSERT_NE(capital, nullptr);
  EXPECT_STREQ(capital->name, "font");  // hashed apart: it may be a record of its own
  put("data/pic.png", "png");
  // .png is not a type of its own; it maps to the texture type, like an unknown extension.
  ztResourceRecord* png = ztFindResource("pic", ".png");
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->type, ZT_RES_TEXTURE);
  EXPECT_EQ(ztFindResource("pic", ".png"), png);  // one record, however often looked up
  EXPECT_EQ(ztFindResource("nothere", ".tex"), nullptr);
  EXPECT_EQ(ztFindResource("", ".tex"), nullptr);
}

TEST_F(Resources, TheTableHoldsAtMost4608Records) {
  put("data/last.lua", "x");
  char name[16];
  // Fills ZT_MAX_RESOURCES slots with distinct names; each slot handed out must be empty (first
  // name byte 0) until ztInitResource names it.
  for (int i = 0; i < ZT_MAX_RESOURCES; i++) {
    snprintf(name, sizeof name, "r%d", i);
    ztResourceRecord* r = ztFindResourceSlot(name, ".lua");
    ASSERT_NE(r, nullptr) << i;
    ASSERT_EQ(r->name[0], 0) << i;
    ztInitResource(r, name, ZT_RES_SCRIPT);
  }
  // Once full, a name already present is still found, but a new name gets no record even though
  // data/last.lua exists.
  EXPECT_EQ(ztFindResourceSlot("r17", ".lua") != nullptr, true);  // existing names still found
  EXPECT_EQ(ztFindResource("last", ".lua"), nullptr);
}

TEST_F(Resources, SearchOrderAndLanguageDirectory) {
  const char* kDirs[] = {"save", "scripts", "override", "override/english", "data"};
  // Each round adds order.lua to one more directory, from data back to save, and the earliest
  // listed directory holding it must win.
  for (int first = 4; first >= 0; first--) {
    for (int d = first; d < 5; d++) put(std::string(kDirs[d]) + "/order.lua", kDirs[d]);
    FILE* f = ztOpenLooseFile("order", ".lua");
    ASSERT_NE(f, nullptr);
    // The buffer is zeroed and read one byte short, so the content stays terminated for the string
    // compare.
    char buf[32] = {};
    fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    EXPECT_STREQ(buf, kDirs[first]);
  }
  put("override/french/bonjour.str", "fr");
  // A file only in the French directory stays unseen while the language is 0.
  EXPECT_EQ(ztFindResource("bonjour", ".str"), nullptr);
  ztSetLanguage(1);
  // Language 1 swaps search directory 3 for the French one, and the path is kept with backslashes.
  EXPECT_STREQ(ztSearchDir(3), "override\\french\\");
  ztResourceRecord* r = ztFindResource("bonjour", ".str");
  ASSERT_NE(r, nullptr);
  ztGetResource(r);
  EXPECT_EQ(text(r), "fr");
}

TEST_F(Resources, LooseFilesAreFoundInAnyCase) {
  // Both the directory and the file are stored in mixed case, and a lowercase lookup still reaches
  // them, so case is ignored along the whole path.
  fs::rename("data", "Data");
  put("Data/Wall_Brick.TEX", "brick");
  ztResourceRecord* r = ztFindResource("wall_brick", ".tex");
  ASSERT_NE(r, nullptr);
  ztGetResource(r);
  EXPECT_EQ(text(r), "brick");
  EXPECT_EQ(ztOpenLooseFile("..\\Data\\wall_brick", ".tex"), nullptr);  // never outside
  // Absolute paths and ".." path components are refused, but two dots inside a single name are
  // allowed.
  EXPECT_FALSE(ztIsSafeResourceName("/etc/passwd"));
  EXPECT_FALSE(ztIsSafeResourceName("a\\..\\..\\b"));
  EXPECT_TRUE(ztIsSafeResourceName("a..b"));
}

TEST_F(Resources, LooseFilesWinOverArchivesAndEarlierArchivesOverLater) {
  // base.zip holds all three names; only sky is left to it once the loose file and save/local.zip
  // have taken the other two.
  ASSERT_TRUE(zipwWrite("data/base.zip", {zipwFile("wall.tex", bytes("base")), zipwFile("floor.tex", bytes("base")),
                                          zipwFile("sky.tex", bytes("base"))}));
  // The mixed-case entry name Floor.TEX still answers the lowercase lookup "floor".
  ASSERT_TRUE(zipwWrite("save/local.zip", {zipwFile("Floor.TEX", bytes("local"))}));
  ASSERT_TRUE(zipwWrite("data/local.zip", {zipwFile("sky.tex", bytes("hidden"))}));  // save\ has local.zip
  put("override/wall.tex", "loose");
  ztOpenArchives();
  // This gives a loose file over any archive, then an archive in an earlier search directory over
  // one in a later directory. data/local.zip is passed over because save already has a local.zip,
  // so sky comes from base.zip.
  const std::pair<const char*, const char*> kCases[] = {{"wall", "loose"}, {"floor", "local"}, {"sky", "base"}};
  for (auto [name, from] : kCases) {
    ztResourceRecord* r = ztFindResource(name, ".tex");
    ASSERT_NE(r, nullptr) << name;
    ztGetResource(r);
    EXPECT_EQ(text(r), from) << name;
  }
}

TEST_F(Resources, AnArchiveWithACommentHidesLaterCopies) {
  // The fixture opens as archive slot 2 with no entries. Because it shares the name sounds.zip,
  // the later data/sounds.zip is not opened and boom.wav is not found.
  fs::copy_file(std::string(DREL_SOURCE_DIR) + "/tests/host/dcl/bad_comment.zip", "scripts/sounds.zip");
  ASSERT_TRUE(zipwWrite("data/sounds.zip", {zipwFile("boom.wav", bytes("boom"))}));
  ztOpenArchives();
  ASSERT_NE(ztGetArchive(2), nullptr);
  EXPECT_EQ(ztGetArchive(2)->count, 0);
  EXPECT_EQ(ztFindResource("boom", ".wav"), nullptr);
}

TEST_F(Resources, ReferencesCountDemandsAndReleases) {
  put("data/a.tex", "a");
  ztSetResourceHandlers(ZT_RES_TEXTURE, recordLoad, recordUnload);
  ztResourceRecord* r = ztFindResource("a", ".tex");
  // Every demand adds a reference but only the first queues the record, giving refCount 2 with a
  // single queue entry.
  ztDemandResource(r);
  ztDemandResource(r);
  EXPECT_EQ(r->refCount, 2);
  EXPECT_EQ(ztGetLoadQueue()->count, 1);
  pumpAll();
  EXPECT_EQ(r->state, ZT_RES_LOADED);
  EXPECT_STREQ(static_cast<char*>(r->object), "a");
  ztReleaseResource(r);
  EXPECT_EQ(r->state, ZT_RES_LOADED);
  ztReleaseResource(r);
  // The record unloads only when the last reference goes; recordUnload then runs once and data is
  // nulled.
  EXPECT_EQ(r->state, ZT_RES_NOT_LOADED);
  EXPECT_EQ(r->data, nullptr);
  EXPECT_EQ(unloadedNames, std::vector<std::string>{"a"});
  ztReleaseResource(r);  // no references left: nothing happens
  EXPECT_EQ(r->refCount, 0);

  // Far past what eight bits hold: still loaded until the very last release.
  for (int i = 0; i < 300; i++) ztDemandResource(r);
  pumpAll();
  // After 299 of the 300 releases one reference remains, so the record stays loaded.
  for (int i = 0; i < 299; i++) ztReleaseResource(r);
  EXPECT_EQ(r->state, ZT_RES_LOADED);
  ztReleaseResource(r);
  EXPECT_EQ(r->state, ZT_RES_NOT_LOADED);
  // Null records are accepted by demand, release and get, and get returns nullptr.
  ztDemandResource(nullptr);
  ztReleaseResource(nullptr);
  EXPECT_EQ(ztGetResource(nullptr), nullptr);
}

TEST_F(Resources, QueueIsServedInOrderAndGetJumpsAhead) {
  ztSetResourceHandlers(ZT_RES_SCRIPT, recordLoad, nullptr);
  std::vector<ztResourceRecord*> rs;
  // Four scripts are queued in order; the first turn loads at most one.
  for (const char* n : {"one", "two", "three", "four"}) {
    put(std::string("scripts/") + n + ".lua", n);
    rs.push_back(ztFindResource(n, ".lua"));
    ztDemandResource(rs.back());
  }
  EXPECT_TRUE(ztIsLoadingResources());
  ztUpdateResources();  // one record per turn at most
  EXPECT_LE(loadedNames.size(), 1u);
  // Get loads the third record at once, ahead of the queue, and adds it to the fetched list. The
  // pump then serves the rest in queue order, so the load order is one, three, two, four.
  EXPECT_STREQ(static_cast<char*>(ztGetResource(rs[2])), "three");
  EXPECT_EQ(rs[2]->refCount, 1);  // queued before: no new reference
  EXPECT_EQ(ztGetFetchedList()->count, 1);
  pumpAll();
  EXPECT_EQ(loadedNames, (std::vector<std::string>{"one", "three", "two", "four"}));
  ztGetResource(rs[2]);  // loaded: nothing changes
  EXPECT_EQ(rs[2]->refCount, 1);
  EXPECT_EQ(ztGetFetchedList()->count, 1);
}

// A model's handler loads its textures at once, inside the model's load.
void loadModelAndSkin(ztResourceRecord* r) {
  // The skin is demanded before the get, so the texture holds its own reference; the get loads it
  // at once from inside the model's handler.
  ztResourceRecord* skin = ztFindResource("skin", ".tex");
  ztDemandResource(skin);
  r->object = ztStrDup(static_cast<char*>(ztGetResource(skin)), ZT_HERE);
  loadedNames.push_back(r->name);
}

TEST_F(Resources, HandlersMayLoadOtherResources) {
  put("data/ship.mod", "model");
  put("data/skin.tex", "skin");
  ztSetResourceHandlers(ZT_RES_MODEL, loadModelAndSkin, nullptr);
  ztSetResourceHandlers(ZT_RES_TEXTURE, recordLoad, recordUnload);
  ztResourceRecord* ship = ztFindResource("ship", ".mod");
  ztDemandResource(ship);
  pumpAll();
  // The texture handler runs nested inside the model's handler, so skin is recorded before ship.
  EXPECT_EQ(loadedNames, (std::vector<std::string>{"skin", "ship"}));  // each loaded once
  EXPECT_STREQ(static_cast<char*>(ship->object), "skin");
  ztReleaseResource(ship);  // a model without unload handler: data and object freed
  EXPECT_EQ(ship->object, nullptr);
}

TEST_F(Resources, TypesWithoutHandlerKeepTheirBytes) {
  put("data/keep.lua", "bytes");
  put("data/sky.sta", "stars");
  ztSetResourceHandlers(ZT_RES_STARS, recordLoad, nullptr);
  ztResourceRecord* lua = ztFindResource("keep", ".lua");
  ztResourceRecord* sta = ztFindResource("sky", ".sta");
  // Scripts have no handler here: get reads the raw bytes into data and leaves object null. Stars
  // use recordLoad, whose name copy is what get returns.
  ztGetResource(lua);
  EXPECT_EQ(text(lua), "bytes");
  EXPECT_EQ(lua->object, nullptr);
  EXPECT_STREQ(static_cast<char*>(ztGetResource(sta)), "sky");
  ztReleaseResource(sta);  // data and object freed, no unload handler
  EXPECT_EQ(sta->object, nullptr);
  EXPECT_EQ(sta->data, nullptr);
}

TEST_F(Resources, FailuresShowABoxAndTheQueueGoesOn) {
  put("data/gone.lua", "x");
  put("data/empty.lua", "");
  put("data/fine.lua", "fine");
  // cut.lua is stored with only the first 900 bytes of the compressed fixture as its data, while
  // its original is still declared whole.
  std::vector<uint8_t> cut = slurp("reptext64k.ascii.4096.dcl");
  cut.resize(900);
  // badcrc.lua's stored checksum is altered by the mask 0x10000080;
  // FailedReadsAreCountedAndTriedAgain XORs it back out to make the entry read.
  ASSERT_TRUE(zipwWrite("data/base.zip", {{"badcrc.lua", bytes("payload"), {}, 10, 0x10000080},
                                          {"cut.lua", slurp("reptext64k.orig"), cut}}));
  ztOpenArchives();
  std::vector<ztResourceRecord*> rs;
  for (const char* n : {"gone", "empty", "fine"}) {
    rs.push_back(ztFindResource(n, ".lua"));
    ASSERT_NE(rs.back(), nullptr) << n;
    ztDemandResource(rs.back());
  }
  // gone.lua had a record from the lookup above, but the file is deleted before the pump reads it.
  fs::remove("data/gone.lua");
  testing::internal::CaptureStderr();
  pumpAll();
  // Read at once, a failed read takes the open failure's path.
  for (const char* n : {"badcrc", "cut"}) {
    rs.push_back(ztFindResource(n, ".lua"));
    EXPECT_EQ(ztGetResource(rs.back()), nullptr);
  }
  std::string log = testing::internal::GetCapturedStderr();
  for (const char* msg : {"Kelm: Cannot Open Resource 'gone.lua'", "Kelm: Empty Resource 'empty.lua'",
                          "Kelm: Cannot Open Resource 'badcrc.lua'", "Kelm: Cannot Open Resource 'cut.lua'"})
    EXPECT_NE(log.find(msg), std::string::npos) << msg << "\n" << log;
  // Indices 0, 1, 3 and 4 are gone, empty, badcrc and cut; each is reset to not loaded with no
  // bytes, while fine (index 2) still loads, so a failure does not stop the queue.
  for (int i : {0, 1, 3, 4}) {
    EXPECT_EQ(rs[i]->state, ZT_RES_NOT_LOADED) << rs[i]->name;
    EXPECT_EQ(rs[i]->data, nullptr) << rs[i]->name;
  }
  EXPECT_EQ(rs[2]->state, ZT_RES_LOADED);
  // These failures show boxes, and none raises the count of failed queued reads.
  EXPECT_EQ(ztGetResourceFailCount(), 0);
}

// Counts every occurrence; the search resumes one past each hit, so overlapping hits are counted
// too.
size_t count(const std::string& log, const std::string& what) {
  size_t n = 0;
  for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) n++;
  return n;
}

// Bytes starting with "bad" are refused by the handler, as a decoder would.
void loadUnlessBad(ztResourceRecord* r) {
  // Rejecting with an extension and a reason produces the "Bad Resource 'name.ext': reason"
  // message counted at the end.
  if (r->size >= 3 && std::memcmp(r->data, "bad", 3) == 0) return ztRejectResource(r, ".lua", "bad bytes");
  recordLoad(r);
}

// A failed record is back in state 0: the next demand reads it again, so a
// file mended meanwhile loads. Each record's failure shows one box however
// often it repeats, and a new one after a good load.
TEST_F(Resources, AFailedRecordIsReadAgainAtTheNextDemandAndReportedOnce) {
  ztSetResourceHandlers(ZT_RES_SCRIPT, loadUnlessBad, nullptr);
  // later is empty, back loses its file after lookup, and mended holds the refused bytes: three
  // ways to fail.
  put("data/later.lua", "");
  put("data/back.lua", "back");
  put("data/mended.lua", "bad");
  ztResourceRecord* later = ztFindResource("later", ".lua");
  ztResourceRecord* back = ztFindResource("back", ".lua");
  ztResourceRecord* mended = ztFindResource("mended", ".lua");
  fs::remove("data/back.lua");
  testing::internal::CaptureStderr();
  // Three rounds repeat the same failures. Each round reads the records again, yet the log must
  // show one message per record for all of them.
  for (int turn = 0; turn < 3; turn++) {
    ztDemandResource(later);
    pumpAll();
    EXPECT_EQ(later->state, ZT_RES_NOT_LOADED);
    EXPECT_EQ(ztGetResource(back), nullptr);
    EXPECT_EQ(back->state, ZT_RES_NOT_LOADED);
    EXPECT_EQ(ztGetResource(mended), nullptr);
    ztReleaseResource(mended);   // unloaded: the next get reads it again
  }
  // Mending the files lets each record load on its next demand or get, as it is read again.
  put("data/later.lua", "filled");
  put("data/back.lua", "back");
  put("data/mended.lua", "good");
  ztDemandResource(later);
  pumpAll();
  EXPECT_EQ(text(later), "filled");
  EXPECT_STREQ(static_cast<char*>(ztGetResource(back)), "back");
  EXPECT_STREQ(static_cast<char*>(ztGetResource(mended)), "mended");
  EXPECT_EQ(ztGetResourceFailCount(), 0);

  // Loaded once, a record that fails again is reported again.
  while (later->refCount > 0) ztReleaseResource(later);
  put("data/later.lua", "");
  ztDemandResource(later);
  pumpAll();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(log, "Kelm: Empty Resource 'later.lua'"), 2u) << log;
  EXPECT_EQ(count(log, "Kelm: Cannot Open Resource 'back.lua'"), 1u) << log;
  EXPECT_EQ(count(log, "Kelm: Bad Resource 'mended.lua': bad bytes"), 1u) << log;
}

TEST_F(Resources, FailedReadsAreCountedAndTriedAgain) {
  put("data/after.lua", "after");
  ASSERT_TRUE(zipwWrite("data/base.zip", {{"badcrc.lua", bytes("payload"), {}, 10, 0x10000080}}));
  ztOpenArchives();
  // This is the only entry of archive slot 3, the slot data/base.zip takes here; its crc is edited
  // below.
  ztZipEntry* entry = &ztGetArchive(3)->entries[0];
  ztResourceRecord* bad = ztFindResource("badcrc", ".lua");
  ztResourceRecord* after = ztFindResource("after", ".lua");
  ztDemandResource(bad);
  ztDemandResource(after);
  testing::internal::CaptureStderr();
  // Each turn reads the record again, until five reads have failed; then
  // the loader waits.
  for (int i = 0; i < 100 && ztGetResourceFailCount() < 5; i++) ztUpdateResources();
  EXPECT_EQ(ztGetResourceFailCount(), 5);
  uint32_t read = ztGetBytesLoaded();
  for (int i = 0; i < 5; i++) ztUpdateResources();
  // Further turns read nothing, so the byte counter does not move.
  EXPECT_EQ(ztGetBytesLoaded(), read);
  EXPECT_EQ(ztGetResourceFailCount(), 5);
  EXPECT_EQ(bad->state, ZT_RES_LOADING);
  EXPECT_EQ(bad->data, nullptr);
  EXPECT_TRUE(ztIsLoadingResources());
  EXPECT_EQ(after->state, ZT_RES_LOADING);

  // The player asks for another try, and this time the entry reads well.
  ztRetryResourceLoad();
  // The retry leaves the count at 1; it returns to 0 only after a read succeeds.
  EXPECT_EQ(ztGetResourceFailCount(), 1);
  // XORing with the mask given to the writer makes the stored crc agree, so the waiting read
  // succeeds.
  entry->crc ^= 0x10000080;
  pumpAll();
  EXPECT_EQ(ztGetResourceFailCount(), 0);
  EXPECT_EQ(text(bad), "payload");
  EXPECT_EQ(text(after), "after");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Cannot read the resource badcrc.lua"), std::string::npos) << log;
  EXPECT_EQ(log.find("Kelm:"), std::string::npos) << log;   // the loading screen asks, not a box

  // A file gone for good ends the tries too.
  put("data/going.lua", "x");
  ztResourceRecord* going = ztFindResource("going", ".lua");
  ztDemandResource(going);
  ztRetryResourceLoad();   // as after earlier failed reads
  // The file vanishes after lookup, so every read fails, and ten turns reach the cap of five
  // again.
  fs::remove("data/going.lua");
  testing::internal::CaptureStderr();
  for (int i = 0; i < 10; i++) ztUpdateResources();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ztGetResourceFailCount(), 5);
  // Releasing the stuck record takes it out of the loader: the count returns to 0 and nothing is
  // loading.
  ztReleaseResource(going);
  EXPECT_EQ(ztGetResourceFailCount(), 0);
  EXPECT_FALSE(ztIsLoadingResources());
}

TEST_F(Resources, ArchiveEntriesLoadAndCountTheirBytes) {
  std::vector<uint8_t> orig = slurp("reptext64k.orig");
  // The entry is stored compressed under a mixed-case name and found by an uppercase lookup.
  ASSERT_TRUE(zipwWrite("data/base.zip", {{"Text.lua", orig, slurp("reptext64k.ascii.4096.dcl")}}));
  ztOpenArchives();
  // The counter is zeroed first, so only this read is measured; it must equal the decompressed
  // original's size.
  ztResetBytesLoaded();
  ztResourceRecord* r = ztFindResource("TEXT", ".LUA");
  ASSERT_NE(r, nullptr);
  ztGetResource(r);
  ASSERT_EQ(r->size, orig.size());
  EXPECT_TRUE(std::equal(orig.begin(), orig.end(), static_cast<uint8_t*>(r->data)));
  EXPECT_EQ(ztGetBytesLoaded(), orig.size());
}

TEST_F(Resources, ReleaseDuringAReadWaitsForItAndFreesTheData) {
  ASSERT_TRUE(zipwWrite("data/base.zip", {zipwFile("big.lua", slurp("random64k.orig"))}));
  ztOpenArchives();
  ztSetResourceHandlers(ZT_RES_SCRIPT, recordLoad, nullptr);
  ztResourceRecord* r = ztFindResource("big", ".lua");
  ztDemandResource(r);
  // With the thread suspended, one turn posts the read of big.lua but ztIoDone stays 0.
  ztSuspendIoThread();  // the read is posted but cannot end
  ztUpdateResources();
  EXPECT_EQ(ztIoDone(), 0);
  EXPECT_TRUE(ztIsLoadingResources());
  // Releasing the last reference waits for the posted read, lets the loader through despite the
  // suspension, frees the bytes, and never calls the handler.
  ztReleaseResource(r);  // waits, with the loader let through
  EXPECT_EQ(r->state, ZT_RES_NOT_LOADED);
  EXPECT_EQ(r->data, nullptr);
  EXPECT_FALSE(ztIsLoadingResources());
  EXPECT_TRUE(loadedNames.empty());

  // A load at once while the loader is suspended does not hang either.
  ztGetResource(r);
  EXPECT_EQ(r->state, ZT_RES_LOADED);
  ztResumeIoThread();
  EXPECT_EQ(loadedNames, std::vector<std::string>{"big"});
}

TEST_F(Resources, ManyReadsHandOverCleanly) {
  std::vector<zipwEntry> entries;
  // Forty entries of distinct sizes (1000 + 37·i, so 1000 to 2443 bytes), each filled with its
  // index byte.
  for (int i = 0; i < 40; i++) {
    std::string n = 'f' + std::to_string(i);
    entries.push_back(zipwFile(n + ".lua", std::vector<uint8_t>(1000 + i * 37, static_cast<uint8_t>(i))));
  }
  ASSERT_TRUE(zipwWrite("data/base.zip", entries));
  ztOpenArchives();
  std::vector<ztResourceRecord*> rs;
  for (int i = 0; i < 40; i++) {
    rs.push_back(ztFindResource(('f' + std::to_string(i)).c_str(), ".lua"));
    ztDemandResource(rs.back());
  }
  // Every seventh record is fetched at once in the middle of the queued reads. Each record must
  // still end with exactly its own size and bytes, so no read's buffer is handed to another
  // record.
  for (int i = 0; i < 40; i += 7) ztGetResource(rs[i]);
  pumpAll();
  for (int i = 0; i < 40; i++) {
    ASSERT_EQ(rs[i]->state, ZT_RES_LOADED);
    ASSERT_EQ(rs[i]->size, 1000u + i * 37);
    const uint8_t* d = static_cast<const uint8_t*>(rs[i]->data);
    EXPECT_TRUE(std::all_of(d, d + rs[i]->size, [i](uint8_t b) { return b == i; })) << i;
  }
}

TEST_F(Resources, TheProgramOpensTheArchivesAtStartAndClosesThemAtTheEnd) {
  ASSERT_TRUE(zipwWrite("scripts/base.zip", {zipwFile("start.lua", bytes("go"))}));
  resetTestGame();
  std::string seen;
  // The init hook runs inside WinMain: the archive in scripts is already open there, and ztQuit(0)
  // makes WinMain return 0.
  testGame.onInit = [&seen] {
    ztResourceRecord* r = ztFindResource("start", ".lua");
    ztDemandResource(r);
    ztGetResource(r);
    seen = text(r);
    ztQuit(0);
  };
  EXPECT_EQ(WinMain(nullptr, nullptr, "", 1), 0);
  hostUnregisterClass("drelclass");
  EXPECT_EQ(seen, "go");
  // After the run the archives are closed and the queue and fetched list are freed.
  EXPECT_EQ(ztGetArchive(3), nullptr);
  EXPECT_EQ(ztGetLoadQueue()->items, nullptr);  // freed by the quit
  EXPECT_EQ(ztGetFetchedList()->items, nullptr);
}

}  // namespace
