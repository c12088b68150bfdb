// The sample game data: the committed files are what the sample tool
// writes, and the script host starts on them (configuration, the font's
// width script, the string table).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "drel/drellua.h"
#include "kelm/klmodel.h"
#include "kelm/klstrtab.h"
#include "glwindow.h"
#include "scriptrig.h"
#include "tools/sampledata.h"
#include "tools/samplegame.h"
#include "zent/ztconfig.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"
#include "zent/ztvideo.h"

namespace fs = std::filesystem;

namespace {

const ztVideoSettings kNoSettings = {};   // every setting 0, to see which a script sets

const fs::path kSample = fs::path(DREL_SOURCE_DIR) / "data" / "sample";

using Sample = ScriptRig;

TEST_F(Sample, TheCommittedFilesAreWhatTheToolWrites) {
  std::vector<sdFile> files;
  std::string err;
  ASSERT_TRUE(sdBuildSample((fs::path(DREL_SOURCE_DIR) / "tools" / "sample").string(), &files, &err)) << err;
  for (const sdFile& f : files) {
    std::string committed = fixture("../data/sample/" + f.path);
    EXPECT_TRUE(committed == std::string(f.bytes.begin(), f.bytes.end()))
        << "data/sample/" << f.path << " differs from the tool's output: rebuild the target sample-data";
  }
}

// The renderer places each slot on the levels its predecessors left open
// (their pop counts), the game's slot queries on its parents: in every
// model of the archive the two agree, so a slot draws where the game says
// it is (a HUD's selection bar under the item it selects).
TEST(SampleModels, EverySlotDrawsOnItsParents) {
  int models = 0;
  for (const sgEntry& e : sgBaseArchive()) {
    if (e.name.size() < 4 || e.name.compare(e.name.size() - 4, 4, ".mod") != 0) continue;
    SCOPED_TRACE(e.name);
    std::vector<uint8_t> bytes = e.bytes;
    klModelData md = {};
    char err[256] = "";
    ASSERT_TRUE(klModelDecode(&md, bytes.data(), (uint32_t)e.bytes.size(), err, sizeof err)) << err;
    models++;
    if (!md.header->worldModel) {
      std::vector<int> open;
      for (int i = 0; i < md.slotCount; i++) {
        std::vector<int> chain;
        for (int p = md.slots[i].parent; p >= 0 && chain.size() <= (size_t)md.slotCount; p = md.slots[p].parent)
          chain.insert(chain.begin(), p);
        EXPECT_EQ(open, chain) << "slot " << i;
        open.push_back(i);
        open.resize(open.size() - std::min<size_t>(open.size(), (size_t)std::max<int>(md.slots[i].pops, 0)));
      }
    }
    klModelFree(&md);
  }
  EXPECT_GT(models, 40);
}

TEST_F(Sample, TheScriptHostStartsOnTheSampleData) {
  fs::copy(kSample, ".", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  openGLWindow(320, 200);   // the window the configuration re-creates
  for (const char* script : {"config", "defaultconfig"}) {
    ztSetVideoSettings(&kNoSettings);
    ztSndForceSoftwareMode(-1);
    EXPECT_EQ(drelLuaRunScript(script), 1) << script;
    EXPECT_EQ(ztGetVideoSettings()->width, 640);
    EXPECT_EQ(ztGetVideoSettings()->height, 480);
    EXPECT_EQ(ztGetVideoSettings()->texQuality, 1.0f);
    EXPECT_EQ(ztGetVideoSettings()->mipmap, 1);
    EXPECT_EQ(ztSndGetSoftwareMixing(), 0);
    // The mode switch writes the settings back.
    fs::remove("save/config.lua");
    ztInitResources();   // forget the record of the removed file
  }
  EXPECT_EQ(drelLuaRunScript("config"), 0);

  EXPECT_EQ(drelLuaRunScript("font"), 1);
  std::vector<float> w(256);
  drelLuaReadFontWidths(w.data(), 16, 16);
  // Of the 31 texels a cell draws: a glyph's columns of 3 texels and 2 after.
  EXPECT_NEAR(w['A'], 11 / 31.0f, 1e-5);
  EXPECT_NEAR(w['a'], 11 / 31.0f, 1e-5);
  EXPECT_NEAR(w['!'], 5 / 31.0f, 1e-5);
  EXPECT_NEAR(w[' '], 8 / 31.0f, 1e-5);
  EXPECT_EQ(w[1], 0.0f);

  klStringTableInit();
  ztResourceRecord* r = ztFindResource("drel", ".str");
  ASSERT_NE(r, nullptr);
  ztGetResource(r);
  char16_t text[128];
  ASSERT_TRUE(klStringTableGet((const klStringTable*)r->object, 634, text, 128, nullptr));
  EXPECT_EQ(std::u16string(text), u"Left Button");
  EXPECT_TRUE(klStringTableGet((const klStringTable*)r->object, 698, text, 128, nullptr));
  ztSetResourceHandlers(ZT_RES_STRINGS, nullptr, nullptr);
  EXPECT_TRUE(consoleLines().empty()) << consoleText();
}

}  // namespace
