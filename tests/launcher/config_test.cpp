// The launcher's configuration text run through the script host's binding of
// the configuration functions gives the twelve values it wrote; the game's
// text scans back to the same settings in the launcher.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drel/drellua.h"
#include "launcher/lnscript.h"
#include "scriptrig.h"
#include "videocheck.h"
#include "glwindow.h"
#include "zent/ztconfig.h"
#include "zent/ztsnd.h"
#include "zent/ztvideo.h"

namespace {

const ztVideoSettings kNoSettings = {};   // every setting 0, to see which a script sets

class LauncherConfig : public ScriptRig {
 protected:
  void SetUp() override {
    ScriptRig::SetUp();
    openGLWindow(320, 200);  // the window a configuration script re-creates
  }
};

const struct {
  ztVideoSettings v;
  int software;
} kCases[] = {
    {{640, 480, 16, 16, 60, 1, 1, 0.8f, 0, 1, 0, 0}, 1},
    {{1600, 1200, 32, 16, 60, 0, 2, 0.4f, 2, 0, 1, 1}, 0},
    {{800, 600, 16, 16, 60, 1, 0, 0.6f, 1, 1, 1, 0}, 1},
    {{1024, 768, 32, 16, 60, 0, 1, 1.0f, 0, 0, 0, 1}, 0},
};

TEST_F(LauncherConfig, TheLaunchersTextRunsToItsTwelveValues) {
  for (const auto& c : kCases) {
    ztSetVideoSettings(&kNoSettings);
    ztSndForceSoftwareMode(-1);
    // Running it sets the mode: the driver must be one this machine has.
    ztVideoSettings v = c.v;
    v.driver = 0;
    ASSERT_TRUE(ztWriteLauncherConfig("save\\config.lua", &v, c.software));
    EXPECT_EQ(drelLuaRunScript("config"), 1);
    EXPECT_TRUE(consoleLines().empty()) << consoleText();
    const ztVideoSettings& got = *ztGetVideoSettings();
    expectKeptVideoSettings(got, v);
    EXPECT_EQ(got.texQuality, c.v.texQuality);
    EXPECT_EQ(ztSndGetSoftwareMixing(), c.software);
  }
}

TEST_F(LauncherConfig, TheGamesTextScansBack) {
  for (const auto& c : kCases) {
    char text[512];
    ASSERT_GT(ztFormatConfigScript(text, sizeof text, &c.v, c.software), 0u);
    std::string read = lnScriptText(text, sizeof text);
    ztVideoSettings v{};
    int soft = -1;
    ASSERT_EQ(lnScanVideoLine(read.c_str(), &v), 12);
    ASSERT_EQ(lnScanSoundLine(read.c_str(), &soft), 1);
    EXPECT_EQ(memcmp(&v, &c.v, sizeof v), 0) << c.v.width;
    EXPECT_EQ(soft, c.software);
    EXPECT_EQ(lnQualityPosition(v.texQuality), lnQualityPosition(c.v.texQuality));
  }
}

}  // namespace
