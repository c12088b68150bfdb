// The sample's Max in the second hall: once the hall is entered he walks
// from "corner" to "far", jumps onto the ledge and fires his two uzis for
// a second, one arm a sixteenth of a second after the other.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drel/drellua.h"
#include "drel/drelmax.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "samplerun.h"

namespace {

class ScenarioMax : public SampleRun {};

TEST_F(ScenarioMax, MaxWalksToFarJumpsOntoTheLedgeAndFiresABurst) {
  ASSERT_TRUE(startInLevel(1));
  KLGOB* max = klGobFromHandle(klGobFindByName("max"));
  ASSERT_NE(max, nullptr);
  drelMaxData* m = drelMaxDataOf(max);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->scripted, 1);
  EXPECT_EQ(m->armed, 2);
  EXPECT_EQ(number("Save.maxStep"), 0);
  frames(30);
  EXPECT_NEAR(max->position.x, -6, 1e-3);
  EXPECT_NEAR(max->position.y, 30, 1e-3);

  drelLuaDoString("EnterSecondHall(hall2)");
  int frame = 0;
  for (; frame < 30 * 20 && number("Save.maxStep") < 2; frame++) frames(1);
  ASSERT_EQ(number("Save.maxStep"), 2) << "never reached far";
  const float dx = max->position.x - 0, dy = max->position.y - 26;
  EXPECT_LE(std::sqrt(dx * dx + dy * dy), 1.0f);

  // The jump, then the burst once he stands on the ledge.
  std::vector<std::vector<int>> shots(2);
  float lastTime[2] = {-1, -1};
  for (frame = 0; frame < 30 * 8 && number("Save.maxStep") < 5; frame++) {
    frames(1);
    for (int i = 0; i < 2; i++) {
      const klAnimState* s = m->arms[i].shoot;
      if (!s) continue;
      if (s->playing && s->speed > 0 && s->time < lastTime[i]) shots[i].push_back(frame);
      lastTime[i] = s->playing && s->speed > 0 ? s->time : 2;
    }
  }
  EXPECT_EQ(number("Save.maxStep"), 5);
  EXPECT_NEAR(max->position.z, 2, 0.05);
  EXPECT_NEAR(max->position.x, 5, 1.5);
  EXPECT_NEAR(max->position.y, 32, 1.5);
  ASSERT_GE(shots[0].size(), 4u);
  ASSERT_GE(shots[1].size(), 4u);
  // Each arm's cycle is 1/8 s; the second arm's lags the first by 1/16 s.
  for (size_t k = 0; k < 4; k++) {
    const double lag = (shots[1][k] - shots[0][k]) * (kFrameUs / 1e6);
    EXPECT_NEAR(lag, 1.0 / 16, kFrameUs / 1e6 * 1.01) << k;
  }
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
