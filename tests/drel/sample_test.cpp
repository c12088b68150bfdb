// The sample game data: the committed files are what the sample tool
// writes, and the script host starts on them (configuration, the font's
// width script, the string table).
#include <gtest/gtest.h>

#include <filesystem>

#include "drel/drellua.h"
#include "kelm/klstrtab.h"
#include "scriptrig.h"
#include "testbind.h"
#include "tools/sampledata.h"
#include "zent/ztres.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSample = fs::path(DREL_SOURCE_DIR) / "data" / "sample";

using Sample = ScriptRig;

TEST_F(Sample, TheCommittedFilesAreWhatTheToolWrites) {
  std::vector<sdFile> files;
  std::string err;
  ASSERT_TRUE(sdBuildSample(fixture("../tools/sample/drel.txt"), &files, &err)) << err;
  for (const sdFile& f : files) {
    std::string committed = fixture("../data/sample/" + f.path);
    EXPECT_TRUE(committed == std::string(f.bytes.begin(), f.bytes.end()))
        << "data/sample/" << f.path << " differs from the tool's output: rebuild the target sample-data";
  }
}

TEST_F(Sample, TheScriptHostStartsOnTheSampleData) {
  fs::copy(kSample, ".", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  testBindOpenConfig();
  EXPECT_EQ(drelLuaRunScript("config"), 1);
  fs::remove("save/config.lua");
  ztInitResources();   // forget the record of the removed file
  EXPECT_EQ(drelLuaRunScript("config"), 0);
  EXPECT_EQ(drelLuaRunScript("defaultconfig"), 1);
  ASSERT_EQ(testConfig.videoCalls, 2);
  EXPECT_EQ(testConfig.video.width, 640);
  EXPECT_EQ(testConfig.video.height, 480);
  EXPECT_EQ(testConfig.video.texQuality, 1.0f);
  EXPECT_EQ(testConfig.video.mipmap, 1);
  EXPECT_EQ(testConfig.soundCalls, 2);

  EXPECT_EQ(drelLuaRunScript("font"), 1);
  std::vector<float> w(256);
  drelLuaReadFontWidths(w.data(), 16, 16);
  EXPECT_EQ(w['A'], 1.0f);
  EXPECT_EQ(w['a'], 1.0f);
  EXPECT_EQ(w['!'], 0.5f);
  EXPECT_EQ(w[' '], 0.75f);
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
