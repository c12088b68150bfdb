// The sample game data: the committed files are what the sample tool
// writes, and the script host starts on them (configuration, the font's
// width script, the string table).
#include <gtest/gtest.h>

#include <filesystem>

#include "drel/drellua.h"
#include "kelm/klstrtab.h"
#include "glwindow.h"
#include "scriptrig.h"
#include "tools/sampledata.h"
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
