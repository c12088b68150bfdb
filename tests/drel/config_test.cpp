// The configuration script as the platform writes it, run back through the
// script host: the twelve video settings and the sound flag arrive as they
// were written.
#include <gtest/gtest.h>

#include <cmath>

#include "drel/drellua.h"
#include "scriptrig.h"
#include "testbind.h"
#include "zent/ztconfig.h"

namespace {

class ConfigScript : public ScriptRig {
 protected:
  void SetUp() override {
    ScriptRig::SetUp();
    testBindOpenConfig();
  }
};

TEST_F(ConfigScript, WhatThePlatformWritesRunsBackToTheSameSettings) {
  const struct {
    ztVideoSettings v;
    int software;
    float quality;   // as written: one decimal
  } kCases[] = {
      {{640, 480, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0}, 0, 1.0f},
      {{1600, 1200, 32, 32, 85, 1, 2, 0.6f, -1, 0, 1, 1}, 1, 0.6f},
      {{800, 600, 32, 16, 60, 0, 1, 0.44f, 2, 1, 0, 1}, 0, 0.4f},
      {{1024, 768, 16, 32, 75, 1, 0, NAN, 0, 1, 1, 0}, 1, 1.0f},
  };
  for (const auto& c : kCases) {
    testConfig = TestConfig();
    ASSERT_TRUE(ztWriteConfigScript("save\\config.lua", &c.v, c.software));
    EXPECT_EQ(drelLuaRunScript("config"), 1);
    EXPECT_TRUE(consoleLines().empty()) << consoleText();
    ASSERT_EQ(testConfig.videoCalls, 1);
    const ztVideoSettings& got = testConfig.video;
    const int want[] = {c.v.width, c.v.height, c.v.colourBits, c.v.depthBits, 60, c.v.fullScreen,
                        c.v.filterMode, c.v.driver, c.v.mipmap, c.v.useDirectDraw, c.v.hardwareTnL};
    const int seen[] = {got.width, got.height, got.colourBits, got.depthBits, got.refresh, got.fullScreen,
                        got.filterMode, got.driver, got.mipmap, got.useDirectDraw, got.hardwareTnL};
    for (int i = 0; i < 11; i++) EXPECT_EQ(seen[i], want[i]) << "setting " << i << " of " << c.v.width;
    EXPECT_EQ(got.texQuality, c.quality);
    EXPECT_EQ(testConfig.soundCalls, 1);
    EXPECT_EQ(testConfig.softwareMixing, c.software);
  }
}

TEST_F(ConfigScript, ScriptsMayLeaveOutTheLastThreeVideoSettings) {
  drelLuaDoString("ztSetVideoMode(320, 240, 16, 16, 60, 0, 1, 0.8, 0)");
  ASSERT_EQ(testConfig.videoCalls, 1);
  EXPECT_EQ(testConfig.video.mipmap, 1);
  EXPECT_EQ(testConfig.video.useDirectDraw, 0);
  EXPECT_EQ(testConfig.video.hardwareTnL, 0);
  EXPECT_EQ(testConfig.video.texQuality, 0.8f);
  drelLuaDoString("ztSetVideoMode(320, 240, 16, 16, 60, 0, 1, 0.8)");
  EXPECT_EQ(testConfig.videoCalls, 1);
  EXPECT_EQ(consoleText(),
            "lua: error in function 'ztSetVideoMode'.      argument #9 is '[no object]'; 'number' expected. ");
}

TEST_F(ConfigScript, ABrokenConfigurationIsNoSuccess) {
  put("save/config.lua", "---- Video ----\r\nztSetVideoMode(640, 480, 16\r\n");
  EXPECT_EQ(drelLuaRunScript("config"), 0);
  EXPECT_EQ(testConfig.videoCalls, 0);
  EXPECT_EQ(drelLuaRunScript("defaultconfig"), 0);   // none in this directory
}

}  // namespace
