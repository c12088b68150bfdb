// The launcher's scan of the configuration script and its quality positions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "launcher/lnscript.h"

namespace {

// Distinct starting values show which fields a scan wrote. In the cases below, width 1, driver 9,
// tnl 12 and quality 0.5 mean the field was left untouched.
const ztVideoSettings kStart = {1, 2, 3, 4, 5, 6, 7, 0.5f, 9, 10, 11, 12};

// The result counts converted fields and stops at the first mismatch. A space before '(' gives 0,
// and a space before ',' stops after one field. An integer beyond int range ends the scan at that
// field. The float field takes hex, INF and nan, and its out-of-range exponents become infinity or
// 0; "." fails, which leaves 7.
TEST(LauncherScript, VideoLineScansLikeScanf) {
  const struct {
    const char* text;
    int scanned;
    int width, driver, tnl;
    float quality;
  } kCases[] = {
      {"ztSetVideoMode(640, 480, 16, 16, 60, 1, 1, 0.8, 0, 1, 0, 0)\n", 12, 640, 0, 0, 0.8f},
      {"---- Video ----\nztSetVideoMode(800,600,32,16,60,0,2,1.0,2,0,1,1)\n", 12, 800, 2, 1, 1.0f},
      {"ztSetVideoMode( 640 ,480)", 1, 640, 9, 12, 0.5f},   // a blank before ',' stops it
      {"ztSetVideoMode(640, 480, 16, 16, 60, 1, 1, 0.8, 3)", 9, 640, 3, 12, 0.8f},
      {"ztSetVideoMode(x)", 0, 1, 9, 12, 0.5f},
      {"ztSetVideoMode (640)", 0, 1, 9, 12, 0.5f},
      {"ztSetVideoMode(2147483647,1)", 2, 2147483647, 9, 12, 0.5f},
      {"ztSetVideoMode(2147483648,1)", 0, 1, 9, 12, 0.5f},   // beyond int ends the scan
      {"ztSetVideoMode(-2147483648,1)", 2, -2147483647 - 1, 9, 12, 0.5f},
      {"ztSetVideoMode(1,1,1,1,1,1,1,1e3,99999999999)", 8, 1, 9, 12, 1000.0f},
      {"ztSetVideoMode(1,1,1,1,1,1,1,-.5e-1,4", 9, 1, 4, 12, -0.05f},
      {"ztSetVideoMode(1,1,1,1,1,1,1,0x1p-1,4", 9, 1, 4, 12, 0.5f},
      {"ztSetVideoMode(1,1,1,1,1,1,1,1e99,4", 9, 1, 4, 12, INFINITY},
      {"ztSetVideoMode(1,1,1,1,1,1,1,1e-99,4", 9, 1, 4, 12, 0.0f},
      {"ztSetVideoMode(1,1,1,1,1,1,1,INF,4", 9, 1, 4, 12, INFINITY},
      {"ztSetVideoMode(1,1,1,1,1,1,1,.,4", 7, 1, 9, 12, 0.5f},
      {"ztSetVideoMode(1,1,1,1,1,1,1,0,8", 9, 1, 8, 12, 0.0f},
      {"ztSetVideoMode(1,1,1,1,1,1,1,0,0,0,0,7)\n", 12, 1, 0, 7, 0.0f},
  };
  for (const auto& c : kCases) {
    ztVideoSettings v = kStart;
    EXPECT_EQ(lnScanVideoLine(c.text, &v), c.scanned) << c.text;
    EXPECT_EQ(v.width, c.width) << c.text;
    EXPECT_EQ(v.driver, c.driver) << c.text;
    EXPECT_EQ(v.hardwareTnL, c.tnl) << c.text;
    EXPECT_EQ(v.texQuality, c.quality) << c.text;
  }
  ztVideoSettings v = kStart;
  // -1 means no video line was found.
  EXPECT_EQ(lnScanVideoLine("ztSndForceSoftwareMode(0)\n", &v), -1);
  EXPECT_EQ(lnScanVideoLine("ztSetVideoMode(1,1,1,1,1,1,1,nan,4", &v), 9);
  EXPECT_TRUE(std::isnan(v.texQuality));
}

TEST(LauncherScript, SoundLineAndText) {
  int soft = 5;
  EXPECT_EQ(lnScanSoundLine("x\nztSndForceSoftwareMode(0)\n", &soft), 1);
  EXPECT_EQ(soft, 0);
  EXPECT_EQ(lnScanSoundLine("ztSndForceSoftwareMode()", &soft), 0);
  EXPECT_EQ(lnScanSoundLine("", &soft), 0);
  EXPECT_EQ(soft, 0);
  // CRLF becomes LF but a lone CR is kept; the text is cut at 1023 bytes and at the first NUL.
  EXPECT_EQ(lnScriptText("a\r\nb\rc\r\n", 9), "a\nb\rc\n");
  std::string big(3000, 'x');
  EXPECT_EQ(lnScriptText(big.data(), big.size()).size(), 1023u);
  EXPECT_EQ(lnScriptText("ab\0cd", 5), "ab");
}

// Positions are clamped to 0..3; NaN and negative values give 0. lnPositionQuality maps 0..3 to
// 0.4, 0.6, 0.8 and 1.0, and each value maps back to its own position.
TEST(LauncherScript, QualityAndTrackBarPosition) {
  const struct {
    float quality;
    int position;
  } kCases[] = {{0.4f, 0}, {0.6f, 1}, {0.8f, 2}, {1.0f, 3}, {0.0f, 0}, {-5.0f, 0}, {0.41f, 0},
                {0.5f, 0},  {0.7f, 1}, {0.9f, 2}, {2.0f, 3}, {1e30f, 3}, {INFINITY, 3},
                {NAN, 0},   {-INFINITY, 0}};
  for (const auto& c : kCases) EXPECT_EQ(lnQualityPosition(c.quality), c.position) << c.quality;
  const float kQuality[] = {0.4f, 0.6f, 0.8f, 1.0f};
  for (int p = 0; p < 4; p++) {
    EXPECT_EQ(lnPositionQuality(p), kQuality[p]);
    EXPECT_EQ(lnQualityPosition(lnPositionQuality(p)), p);
  }
}

}  // namespace
