// The configuration script as the platform writes it, run back through the
// script host and the engine package: the twelve video settings and the
// sound flag arrive as they were written.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "drel/drellua.h"
#include "glwindow.h"
#include "scriptrig.h"
#include "tests/support/fifoguard.h"
#include "videocheck.h"
#include "zent/ztconfig.h"
#include "zent/ztsnd.h"
#include "zent/ztvideo.h"

namespace {

const ztVideoSettings kNoSettings = {};   // every setting 0, to see which a script sets

class ConfigScript : public ScriptRig {
 protected:
  void SetUp() override {
    ScriptRig::SetUp();
    openGLWindow(320, 200);   // the window a configuration script re-creates
    ztSetVideoSettings(&kNoSettings);
    ztSndForceSoftwareMode(-1);
  }
};

TEST_F(ConfigScript, WhatThePlatformWritesRunsBackToTheSameSettings) {
  const struct {
    ztVideoSettings v;
    int software;
    float quality;   // as written: one decimal
  } kCases[] = {
      {{640, 480, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0}, 0, 1.0f},
      {{400, 300, 32, 32, 85, 0, 2, 0.6f, 0, 0, 1, 1}, 1, 0.6f},
      {{800, 600, 32, 16, 60, 0, 1, 0.44f, 0, 1, 0, 1}, 0, 0.4f},
      {{1024, 768, 16, 32, 75, 0, 0, NAN, 0, 1, 1, 0}, 1, 1.0f},
  };
  for (const auto& c : kCases) {
    ztSetVideoSettings(&kNoSettings);
    ASSERT_TRUE(ztWriteConfigScript("save\\config.lua", &c.v, c.software));
    EXPECT_EQ(drelLuaRunScript("config"), 1);
    EXPECT_TRUE(consoleLines().empty()) << consoleText();
    const ztVideoSettings& got = *ztGetVideoSettings();
    expectKeptVideoSettings(got, c.v);
    EXPECT_EQ(got.texQuality, c.quality);
    EXPECT_EQ(ztSndGetSoftwareMixing(), c.software);
  }
}

TEST_F(ConfigScript, ScriptsMayLeaveOutTheLastThreeVideoSettings) {
  editVideoSettings([](ztVideoSettings& v) {
    v.mipmap = 0;
    v.useDirectDraw = v.hardwareTnL = 1;
  });
  drelLuaDoString("ztSetVideoMode(320, 240, 16, 16, 60, 0, 1, 0.8, 0)");
  EXPECT_EQ(ztGetVideoSettings()->width, 320);
  EXPECT_EQ(ztGetVideoSettings()->mipmap, 1);
  EXPECT_EQ(ztGetVideoSettings()->useDirectDraw, 0);
  EXPECT_EQ(ztGetVideoSettings()->hardwareTnL, 0);
  EXPECT_EQ(ztGetVideoSettings()->texQuality, 0.8f);
  drelLuaDoString("ztSetVideoMode(640, 480, 16, 16, 60, 0, 1, 0.8)");
  drelLuaDoString("ztSetVideoMode(640, 480, 16, 16, 60, 0, 1, 0.8, 0, 1, 0, 0, 1)");
  EXPECT_EQ(ztGetVideoSettings()->width, 320);
  EXPECT_EQ(consoleText(),
            "lua: error in function 'ztSetVideoMode'.      argument #9 is '[no object]'; 'number' expected. \n"
            "lua: error in function 'ztSetVideoMode'.      argument #13 is 'number'; '[no object]' expected. ");
}

// A FIFO in place of the configuration or the options script is no
// script: start-up goes on to the default configuration without waiting.
TEST_F(ConfigScript, AFifoInPlaceOfAScriptIsSkipped) {
  ztVideoSettings v = {400, 300, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0};
  ASSERT_TRUE(ztWriteConfigScript("data\\defaultconfig.lua", &v, 0));
  std::filesystem::create_directories("save");
  FifoGuard config("save/config.lua"), options("save/opt.lua");
  ASSERT_TRUE(config.made() && options.made());
  EXPECT_EQ(drelLuaRunScript("config"), 0);
  EXPECT_EQ(drelLuaRunScript("defaultconfig"), 1);
  EXPECT_EQ(ztGetVideoSettings()->width, 400);
  EXPECT_EQ(drelLuaRunScript("opt"), 0);
  EXPECT_FALSE(config.fired());
  EXPECT_FALSE(options.fired());
}

TEST_F(ConfigScript, ABrokenConfigurationRunsAndSetsNothing) {
  put("save/config.lua", "---- Video ----\r\nztSetVideoMode(640, 480, 16\r\n");
  editVideoSettings([](ztVideoSettings& v) { v.width = 0; });
  EXPECT_EQ(drelLuaRunScript("config"), 1);
  EXPECT_EQ(ztGetVideoSettings()->width, 0);
  EXPECT_EQ(drelLuaRunScript("defaultconfig"), 0);   // none in this directory
}

}  // namespace
