// The sample's Max in the second hall: once the hall is entered he walks
// from "corner" to "far", jumps onto the ledge and fires his two uzis for
// a second, one arm a sixteenth of a second after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drel/drelgametab.h"
#include "drel/drellua.h"
#include "drel/drelmax.h"
#include "drel/drelmode.h"
#include "kelm/klfont.h"
#include "zent/ztmain.h"
#include "zent/ztshot.h"
#include "kelm/klanim.h"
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

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// An instant save with Max in it: the independent reader finds his block
// field by field, and a load gives him back as he was.
TEST_F(ScenarioMax, HisBlockReadsApartAndLoadsTheSame) {
  ASSERT_TRUE(startInLevel(1));
  drelLuaDoString("EnterSecondHall(hall2)");
  frames(45);
  drelMaxData* m = drelMaxDataOf(klGobFromHandle(klGobFindByName("max")));
  ASSERT_NE(m, nullptr);
  const drelMaxData was = *m;
  drelLuaDoString("drelStartInstantSave('max.sav', 'Max')");
  frames(2);
  const std::string cmd = "/usr/bin/python3 " + std::string(DREL_SOURCE_DIR) + "/tests/drel/instant_save.py " +
                          DREL_SOURCE_DIR + "/drel/tables read save/max.sav > max.json";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream json("max.json");
  const std::string read{std::istreambuf_iterator<char>(json), std::istreambuf_iterator<char>()};
  const size_t at = read.find("\"armed count, jetpack handle");
  ASSERT_NE(at, std::string::npos);
  const size_t list = read.find('[', at);
  ASSERT_NE(list, std::string::npos);
  EXPECT_EQ(std::atoi(read.c_str() + list + 1), was.armed);   // the first word of the row
  EXPECT_NE(read.find("\"slot count\": 8", at), std::string::npos);
  // The fuzz target's seed: the level part of this file.
  if (const char* seed = getenv("DREL_MAX_SEED_WRITE")) {
    const std::vector<uint8_t> file = bytesOf("save/max.sav");
    std::ofstream(seed, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data() + DREL_IS_LEVEL), (std::streamsize)(file.size() - DREL_IS_LEVEL));
  }

  drelLuaDoString("drelStartInstantLoad('max.sav')");
  frames(3);
  KLGOB* back = klGobFromHandle(klGobFindByName("max"));
  drelMaxData* b = drelMaxDataOf(back);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->armed, was.armed);
  EXPECT_EQ(b->scripted, 1);
  EXPECT_FLOAT_EQ(b->speedFactor, 0.6f);
  for (int i = 0; i < DREL_MAX_ARMS; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b->arms[i].item, was.arms[i].item);
    EXPECT_EQ(b->arms[i].gun != KLGOB_NONE, was.arms[i].gun != KLGOB_NONE);
    EXPECT_EQ(b->arms[i].shoot, klGobGMFindAnim(back, ANIM_ACTION15 + i));
  }
  EXPECT_EQ(b->head, klGobGMGetSlot(back, klGobGMGetSltIndexByName(back, "MAX_HEAD")));
  EXPECT_EQ(b->inv.slotCount, 8);
  EXPECT_EQ(b->inv.stacking, 0);
  EXPECT_EQ(scriptErrors(), "");
}

// Max as the player of level 1 (a fixture script hands him play mode 2):
// recorded input at 1/60 s a frame walks him forward 10.9 in a second from
// rest, and the HUD shows his hit points, his fuel and his counts in their
// colours where their cells begin.
struct Ink {
  int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1, n = 0;
};

Ink inkOf(const std::vector<uint8_t>& rgb, int w, int h, int r, int g, int b) {
  Ink k;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t* p = &rgb[((size_t)(h - 1 - y) * w + x) * 3];
      if (std::abs(p[0] - r) > 24 || std::abs(p[1] - g) > 24 || std::abs(p[2] - b) > 24) continue;
      k.left = std::min(k.left, x), k.right = std::max(k.right, x);
      k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
      k.n++;
    }
  return k;
}

TEST_F(ScenarioMax, AsThePlayerHeWalksByRecordedInputAndShowsHisNumbers) {
  ASSERT_TRUE(addFile("scripts/maxplayer.lua",
                      "pmax = Make('pmax', OBJ_MAX, drelGetScene(), nil, 0, 4, 0.5, 'max')\n"
                      "maxhud = Make('maxhud', OBJ_SCENERY, drelGetGuiScene(), nil, 0, 0, 0)\n"
                      "drelMaxSetGuiGobs(pmax, maxhud, nil)\n"
                      "drelSetPlayModeGobs(PLAYMODE_MAX, pmax, maxhud)\n"
                      "drelSwitchPlayMode(PLAYMODE_MAX)\n"
                      "klGobDelete(halldoor)\n"));
  ASSERT_TRUE(startInLevel(1));
  drelLuaDoString("dofile('maxplayer')");
  frames(60);
  KLGOB* max = klGobFromHandle(klGobFindByName("pmax"));
  drelMaxData* m = drelMaxDataOf(max);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(klGobFromHandle(drelScene.playerObject), max);
  const float y0 = max->position.y;
  Recording walk;
  for (int i = 0; i < 60; i++) walk.frame(1.0f / 60, 200);
  ASSERT_TRUE(play(walk));
  frames(60);
  EXPECT_NEAR(max->position.y - y0, 10.9f, 0.15f);
  frames(30);

  drelLuaDoString("drelMaxGiveItem(pmax, OBJ_UZI, 1) "
                  "Make('pack', OBJ_JETPACK, drelGetScene(), nil, pmax.position.x, pmax.position.y, pmax.position.z)");
  frames(5);
  ASSERT_EQ(m->jetpack, DREL_MAX_JETPACK);
  // The hall's line at the bottom hides texts there while it shows.
  for (int i = 0; i < 900 && number("drelDialogIsDone()") != 1; i++) frames(1);
  m->fuel = 7.5f;
  frames(1);
  const int w = ztGetClientWidth(), h = ztGetClientHeight();
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  ztGrabScreen(rgb.data());
  klFont* font = klFontFind("font");
  ASSERT_NE(font, nullptr);
  struct Number {
    const char* text;
    int r, g, b;
    float right, scale, y, cell;
  } numbers[] = {
      {"200", 255, 214, 84, 0.913f, 0.027f, 0.843f, 0.054f},   // hit points
      {"75", 212, 36, 59, 0.914f, 0.02f, 0.758f, 0.04f},       // fuel x 10
  };
  for (const Number& n : numbers) {
    SCOPED_TRACE(n.text);
    Ink k = inkOf(rgb, w, h, n.r, n.g, n.b);
    if (n.r == 212) {
      // The count of the uzis draws in the same colour, further left and lower.
      Ink only;
      for (int y = 0; y < h; y++)
        for (int x = (int)((n.right - 0.1f) * w); x < w; x++) {
          const uint8_t* p = &rgb[((size_t)(h - 1 - y) * w + x) * 3];
          if (y > (n.y + n.cell) * h + 2 || std::abs(p[0] - n.r) > 24 || std::abs(p[1] - n.g) > 24 ||
              std::abs(p[2] - n.b) > 24)
            continue;
          only.left = std::min(only.left, x), only.right = std::max(only.right, x);
          only.top = std::min(only.top, y), only.bottom = std::max(only.bottom, y);
          only.n++;
        }
      k = only;
    }
    ASSERT_GT(k.n, 10);
    const float left = (n.right - klFontTextWidth(font, n.text) * n.scale) * w;
    EXPECT_GE(k.left, left - 2);
    EXPECT_LE(k.left, left + n.cell * w);
    EXPECT_GE(k.top, n.y * h - 2);
    EXPECT_LE(k.bottom, (n.y + n.cell) * h + 2);
  }
  // The uzis' count, 200, in the second slot's cell: at 0.83 - 0.0995.
  Ink count = inkOf(rgb, w, h, 212, 36, 59);
  const float slot1 = (0.83f - 0.0995f - klFontTextWidth(font, "200") * 0.04f) * w;
  EXPECT_GE(count.left, slot1 - 2);
  EXPECT_LE(count.left, slot1 + 0.04f * w);
  EXPECT_GE(count.bottom, 0.875f * h);
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
