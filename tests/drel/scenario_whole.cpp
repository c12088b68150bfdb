// The whole sample game through recorded input: from the title into level
// 1, round the first hall's table, through the door into the second hall
// where its walkers fight Kurt, and past its north end into the workshop;
// in each hall a save from the Esc menu, a walk on, and a load from it
// that puts the hall back as it was saved. No script errors on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "drel/dreldamage.h"
#include "drel/kinds/drelinv.h"
#include "drel/kinds/drelkurtgear.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelwalker.h"
#include "kelm/klcommand.h"
#include "kelm/klgob.h"
#include "keycodes.h"
#include "samplerun.h"

namespace {

namespace fs = std::filesystem;

constexpr float kDt = SampleRun::kFrameUs / 1e6f;

// What a load is to bring back: Kurt's place, hit points and items, and
// each walker's place and hit points, by name.
struct HallState {
  double x = 0, y = 0;
  int hp = 0, grenades = 0, guns = 0;
  std::vector<std::string> walkers;
  std::vector<fvector> at;
  std::vector<int> walkerHp;
};

class WholeScenario : public SampleRun {
 protected:
  static Recording tapped(std::initializer_list<int> keys) {
    Recording r;
    for (int k : keys) r.frame(kDt, k), r.frame(kDt);
    return r;
  }
  static HallState now() {
    HallState s;
    s.x = number("player.position.x");
    s.y = number("player.position.y");
    KLGOB* kurt = drelGetPlayerGob();
    s.hp = drelGetHitpoints(kurt);
    if (const drelKurtData* d = drelKurtDataOf(kurt)) {
      s.grenades = drelInventoryCountOf(&d->items, OBJ_GRENADEITEM);
      s.guns = drelInventoryCountOf(&d->items, OBJ_SUPERCHAINGUN);
    }
    // By name, then from west to east: the Doganboys share theirs.
    std::vector<KLGOB*> all = ofType(OBJ_GRUNT);
    for (KLGOB* g : ofType(OBJ_DOGANBOY)) all.push_back(g);
    std::sort(all.begin(), all.end(), [](KLGOB* a, KLGOB* b) {
      const std::string na = a->name ? a->name : "", nb = b->name ? b->name : "";
      return na != nb ? na < nb : a->position.x < b->position.x;
    });
    for (KLGOB* g : all) {
      s.walkers.push_back(g->name ? g->name : "");
      s.at.push_back(g->position);
      s.walkerHp.push_back(drelGetHitpoints(g));
    }
    return s;
  }
  // The Esc menu's SAVE (its second item): the hall as the file was
  // written, in the frame that wrote it.
  HallState save() {
    const fs::path file = "save/sample.sav";
    const auto before = fs::exists(file) ? fs::last_write_time(file) : fs::file_time_type::min();
    EXPECT_TRUE(play(tapped({kKeyEsc, kKeyDown, kKeyEnter})));
    HallState s;
    bool written = false;
    for (int i = 0; i < 20 && !written; i++) {
      frames(1);
      written = fs::exists(file) && fs::last_write_time(file) != before;
      if (written) s = now();
    }
    EXPECT_TRUE(written);
    frames(5);
    EXPECT_EQ(number("gamecontrol.showmenu"), 0);
    return s;
  }
  // Its LOAD (the third), once a save exists: the hall in the frame Kurt
  // is back where he was saved.
  HallState load(const HallState& saved) {
    EXPECT_TRUE(play(tapped({kKeyEsc, kKeyDown, kKeyDown, kKeyEnter})));
    HallState s;
    bool back = false;
    for (int i = 0; i < 30 && !back; i++) {
      frames(1);
      s = now();
      back = std::hypot(s.x - saved.x, s.y - saved.y) < 1e-3;
    }
    EXPECT_TRUE(back);
    frames(5);
    EXPECT_EQ(number("gamecontrol.showmenu"), 0);
    return s;
  }
  // Saved, walked on (hurt meanwhile), loaded: the hall as it was saved.
  void saveWalkOnAndLoad(const fvector& on) {
    frames(5);
    const HallState saved = save();
    ASSERT_TRUE(walk({on}));
    drelGetPlayerGob()->record->hitPoints -= 5;
    const HallState later = now();
    EXPECT_GT(std::hypot(later.x - saved.x, later.y - saved.y), 1);
    const HallState back = load(saved);
    EXPECT_NEAR(back.x, saved.x, 1e-4);
    EXPECT_NEAR(back.y, saved.y, 1e-4);
    EXPECT_EQ(back.hp, saved.hp);
    EXPECT_EQ(back.grenades, saved.grenades);
    EXPECT_EQ(back.guns, saved.guns);
    ASSERT_EQ(back.walkers, saved.walkers);
    for (size_t i = 0; i < back.walkers.size(); i++) {
      SCOPED_TRACE(back.walkers[i]);
      // Each side seen within a frame of the file: two frames' run at most.
      EXPECT_NEAR(back.at[i].x, saved.at[i].x, 1.5);
      EXPECT_NEAR(back.at[i].y, saved.at[i].y, 1.5);
      EXPECT_EQ(back.walkerHp[i], saved.walkerHp[i]);
    }
    EXPECT_EQ(number("Level.number"), 1);
  }
};

TEST_F(WholeScenario, FromTheTitleToTheWorkshopWithASaveAndLoadInEachHall) {
  ASSERT_TRUE(startInLevel(0));
  ASSERT_TRUE(play(tapped({kKeyEnter})));
  ASSERT_TRUE(untilLevel(1, 30));
  frames(10);
  ASSERT_NE(drelGetPlayerGob(), nullptr);

  // The first hall: the table's things, then a save and a load.
  ASSERT_TRUE(walk(kRoundTheTable));
  EXPECT_EQ(now().grenades, 10);
  saveWalkOnAndLoad({0, 2, 0});
  EXPECT_EQ(now().walkers.size(), 2u);   // the grunts on their round

  // The door opens once the first hall's line is read.
  ASSERT_TRUE(walk({{0, 7, 0}}));
  for (int i = 0; i < 30 * 30 && number("Save.doorLocked") == 1; i++) frames(1);
  ASSERT_EQ(number("Save.doorLocked"), 0);
  frames(30);

  // The second hall: the grunts see Kurt, the Doganboys come; he outlasts
  // them here, and the hall is saved and loaded in the fight.
  drelGetPlayerGob()->record->hitPoints = 1000;
  ASSERT_TRUE(walk({{0, 17, 0}}));
  frames(90);
  EXPECT_EQ(number("Save.gruntSaw"), 2);
  EXPECT_EQ(ofType(OBJ_DOGANBOY).size(), 2u);
  saveWalkOnAndLoad({-3, 17, 0});
  EXPECT_EQ(number("Save.gruntSaw"), 2);

  // Past the north end: the workshop and the Doctor.
  Recording north;
  for (int i = 0; i < 300; i++) north.frame(kDt, kKeyW);
  ASSERT_TRUE(walk({{0, 20, 0}, {0, 30, 0}}));
  ASSERT_TRUE(play(north));
  EXPECT_TRUE(untilLevel(2, 320));
  EXPECT_EQ(drelGetGobType(drelGetPlayerGob()), OBJ_DOC);
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
