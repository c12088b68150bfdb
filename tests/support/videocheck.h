// The video settings a configuration script keeps, compared one by one.
// The refresh rate is accepted and not kept; the texture quality is the
// caller's to compare (some scripts write it with one decimal).
#pragma once
#include <gtest/gtest.h>

#include "zent/ztconfig.h"

inline void expectKeptVideoSettings(const ztVideoSettings& got, const ztVideoSettings& want) {
  const int wanted[] = {want.width, want.height, want.colourBits, want.depthBits, want.fullScreen,
                        want.filterMode, want.driver, want.mipmap, want.useDirectDraw, want.hardwareTnL};
  const int seen[] = {got.width, got.height, got.colourBits, got.depthBits, got.fullScreen,
                      got.filterMode, got.driver, got.mipmap, got.useDirectDraw, got.hardwareTnL};
  for (int i = 0; i < 10; i++) EXPECT_EQ(seen[i], wanted[i]) << "setting " << i << " of " << want.width;
}
