#include <gtest/gtest.h>

#include "gls/glsdrivers.h"

// The launcher's table is the game's without its last row, so a driver index
// names the same driver in both programs.
TEST(GlsLauncher, FourRowsAndTheSameDrivers) {
  ASSERT_EQ(glsNumberOfCandidates, 4u);
  EXPECT_STREQ(aDrivers[3].aDriverDescription, "3dfx Standalone OpenGL Driver");
  ASSERT_EQ(glsEnumerateDrivers(), 1u);
  glsDriverInfo info;
  ASSERT_EQ(glsGetDriverInfo(0, &info), GLS_OK);
  EXPECT_STREQ(info.aDriverDescription, "Default OpenGL Driver");
}
