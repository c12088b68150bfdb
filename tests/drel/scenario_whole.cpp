// The whole sample game through recorded input: from the title into level
// 1, round the first hall's table, through the door into the second hall
// (its north end shut) where Kurt shoots its walkers down and breaks its
// crates, then past its north end into the workshop, the toast, Hyde's punches, the credits and back
// to the title; in each hall a save from the Esc menu, a walk on, and a
// load from it that puts the hall back as it was saved. No script errors
// on the way. Beside it: the first hall's line through slow frames, and
// the attract demo's camera.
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
#include "drel/drelroom.h"
#include "drel/drelgui.h"
#include "zent/ztinput.h"
#include "drel/drelframe.h"
#include "drel/kinds/drelwalker.h"
#include "kelm/klcommand.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klquat.h"
#include "kelm/klscene.h"
#include "keycodes.h"
#include "hallfight.h"
#include "samplerun.h"
#include "zent/zttime.h"
#include "zent/ztgame.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMouseLeft = 1000;
constexpr float kDt = SampleRun::kFrameUs / 1e6f;
constexpr uint32_t kFightSeed = 1;   // the second hall's course

// What a load is to bring back: Kurt's place, hit points and items, and
// each walker's place and hit points, by name.
struct HallState {
  double x = 0, y = 0;
  int hp = 0, grenades = 0, guns = 0;
  std::vector<std::string> walkers;
  std::vector<fvector> at;
  std::vector<int> walkerHp;
};

class WholeScenario : public HallFight {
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

// A loaded machine draws the first frames of a level slowly (each one a
// second or more): the first hall's line still stays up for the player to
// read, and the door stays locked until it is done.
TEST_F(WholeScenario, TheFirstHallsLineOutlastsSlowFramesAfterTheLoad) {
  ASSERT_TRUE(startInLevel(0));
  drelLuaDoString("drelNewGame(1, 0)");
  ASSERT_TRUE(untilLevel(1, 10));
  for (int i = 0; i < 4; i++) {
    ticks += 1500000;
    drelGameFrame();
  }
  EXPECT_EQ(number("drelDialogIsDone()"), 0);
  EXPECT_EQ(number("Save.doorLocked"), 1);
  frames(30);
  EXPECT_EQ(number("drelDialogIsDone()"), 0);
  int shown = 0;
  while (number("drelDialogIsDone()") == 0 && shown < 30 * 10) {
    frames(1);
    shown++;
  }
  EXPECT_GT(shown, 30 * 2);   // the rest of its four seconds
  frames(2);
  EXPECT_EQ(number("Save.doorLocked"), 0);
  EXPECT_EQ(scriptErrors(), "");
}

// The first hall's line comes by itself each time a game starts: after the
// attract demo has shown it, and after a game that read it went back to
// the title; until it is done the door stays locked.
TEST_F(WholeScenario, TheFirstHallsLineComesInEveryNewGame) {
  ASSERT_TRUE(startInLevel(0));
  for (int i = 0; i < 30 * 12 && !drelGetMainState()->demoPlaying; i++) frames(1);   // the title idles
  ASSERT_EQ(drelGetMainState()->demoPlaying, 1);
  for (int i = 0; i < 30 * 30 && number("Level.number") != 0; i++) frames(1);
  ASSERT_EQ(number("Level.number"), 0);
  for (const char* after : {"the demo", "the title"}) {
    SCOPED_TRACE(after);
    ASSERT_TRUE(play(tapped({kKeyEnter})));
    ASSERT_TRUE(untilLevel(1, 30));
    frames(10);
    EXPECT_EQ(number("drelDialogIsDone()"), 0);
    EXPECT_EQ(number("Save.doorLocked"), 1);
    for (int i = 0; i < 30 * 10 && number("drelDialogIsDone()") == 0; i++) {
      ASSERT_EQ(number("Save.doorLocked"), 1);
      frames(1);
    }
    frames(2);
    EXPECT_EQ(number("Save.doorLocked"), 0);
    ASSERT_TRUE(play(tapped({kKeyEsc, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter})));   // TITLE
    ASSERT_TRUE(untilLevel(0, 30));
    frames(2);
  }
  EXPECT_EQ(scriptErrors(), "");
}

// The attract demo from its start to its end: in every frame the camera
// is inside one of the rooms (it never shows Kurt against the black
// above the walls), no standing object's model is over its eye, and Kurt
// ends it as whole as he began.
TEST_F(WholeScenario, TheAttractDemosCameraStaysInsideTheRooms) {
  start();
  drelLogoState = DREL_LOGO_NONE;
  drelLuaDoString("playdemo = 1 drelNewGame(1, 5, 1)");
  int played = 0, outside = 0, firstHurt = -1;
  std::string first, covered;
  for (int i = 0; i < 900 && (played == 0 || drelGetMainState()->demoPlaying); i++) {
    frames(1);
    if (!drelGetMainState()->demoPlaying) continue;
    played++;
    if (KLGOB* kurt = drelGetPlayerGob(); kurt && kurt->record && kurt->record->hitPoints < 100 && firstHurt < 0)
      firstHurt = played;
    KLGOB* camera = drelGetCameraGob();
    ASSERT_NE(camera, nullptr);
    const fvector e = camera->position;
    bool in = false;
    for (int r = 0; r < drelGetRoomCount(); r++) {
      const drelRoom* room = drelGetRoom(r);
      in = in || (e.x > room->boxMinimum.x && e.x < room->boxMaximum.x && e.y > room->boxMinimum.y &&
                  e.y < room->boxMaximum.y && e.z > room->boxMinimum.z && e.z < room->boxMaximum.z);
    }
    // Walkers may cross the view for a moment; what stands still may not
    // (the HUD's models stand in the GUI scene, before another camera).
    const KLSCENE* gui = drelGetGuiScene();
    auto inGui = [&](KLGOB* g) {
      for (int k = 0; gui && k < gui->modelList.count; k++)
        if ((klGobHandle)gui->modelList.items[k] == klGobGetHandle(g)) return true;
      return false;
    };
    for (int type : {OBJ_SCENERY, OBJ_MAX, OBJ_DESTRUCTABLE, OBJ_TURRET})
      for (KLGOB* g : ofType(type)) {
        if (!g->model || klGobIsStasis(g) || inGui(g)) continue;
        const fvector lo = g->model->boxMin, hi = g->model->boxMax, p = g->position;
        if (e.x > p.x + lo.x && e.x < p.x + hi.x && e.y > p.y + lo.y && e.y < p.y + hi.y && e.z > p.z + lo.z &&
            e.z < p.z + hi.z && covered.empty())
          covered = std::string(g->name ? g->name : "?") + " in frame " + std::to_string(played);
      }
    if (!in && outside++ == 0)
      first = "frame " + std::to_string(played) + " at " + std::to_string(e.x) + ", " + std::to_string(e.y) + ", " +
              std::to_string(e.z);
  }
  EXPECT_GT(played, 300);
  EXPECT_EQ(firstHurt, -1) << "Kurt hurt in frame " << firstHurt << " of " << played;
  EXPECT_EQ(outside, 0) << "first outside: " << first;
  EXPECT_EQ(covered, "");
  EXPECT_EQ(scriptErrors(), "");
}

// The Esc menu and the mouse, in level 2 as in level 1: the SOUND slider
// follows the pointer while the left button is held on it, and a click on
// TITLE (not the highlighted item) selects it.
TEST_F(WholeScenario, TheEscMenuAnswersTheMouse) {
  ASSERT_TRUE(startInLevel(2));
  ASSERT_TRUE(play(tapped({kKeyEsc})));
  frames(3);
  ASSERT_EQ(number("gamecontrol.showmenu"), 1);
  drelMenu* menu = drelGetCurrentMenu();
  ASSERT_NE(menu, nullptr);
  drelMenuItem* sound = drelMenuGetItem(menu, 3);
  drelMenuItem* title = drelMenuGetItem(menu, 4);
  ASSERT_TRUE(sound && title);
  const float soundY = menu->y + sound->y + menu->scaleY / 2;
  ztSetMouseXY(menu->x + 0.1f, soundY);
  frames(1);
  ASSERT_TRUE(play(held({kMouseLeft}, 10)));
  frames(3);
  ztSetMouseXY(menu->x + 0.032f + 0.126f * 0.3f, soundY);   // three tenths along
  frames(10);
  EXPECT_NEAR(drelMenuItemGetWidgitValue(sound), 0.3f, 1e-4);
  EXPECT_EQ(number("Level.number"), 2);
  ztSetMouseXY(menu->x - 0.05f, menu->y + title->y + menu->scaleY / 2);
  frames(1);
  ASSERT_TRUE(play(tapped({kMouseLeft})));
  EXPECT_TRUE(untilLevel(0, 30));
  EXPECT_EQ(scriptErrors(), "");
}

TEST_F(WholeScenario, FromTheTitleToTheCreditsWithASaveAndLoadInEachHall) {
  ASSERT_TRUE(startInLevel(0));
  ASSERT_TRUE(play(tapped({kKeyEnter})));
  ASSERT_TRUE(untilLevel(1, 30));
  frames(10);
  ASSERT_NE(drelGetPlayerGob(), nullptr);

  // The first hall: the table's things, then a save and a load.
  ASSERT_TRUE(walk(kPastTheTable));
  EXPECT_EQ(now().grenades, 10);
  saveWalkOnAndLoad({0, 2, 0});
  EXPECT_EQ(now().walkers.size(), 2u);   // the grunts on their round

  // The door opens once the first hall's line is read.
  ASSERT_TRUE(walk({{0, 7, 0}}));
  for (int i = 0; i < 30 * 30 && number("Save.doorLocked") == 1; i++) frames(1);
  ASSERT_EQ(number("Save.doorLocked"), 0);
  frames(30);

  // The second hall, fought: the grunts see Kurt, the Doganboy comes, and
  // with the super chaingun in hand he faces the nearest standing walker
  // and holds the trigger; the hall is saved and loaded in the fight. On
  // his own hit points he downs every walker, breaks the crates that feed
  // the generator, and goes by the fan, the lava and the shield's platform
  // out past the north end into the workshop.
  takeTheChaingun();
  ASSERT_TRUE(walk({{0, 13, 0}}));
  // Run straight for the north end: it is shut while the hall is not won,
  // and says so.
  ASSERT_TRUE(walk({{0, 39, 0}}));
  for (int i = 0; i < 30 * 5 && number("Save.northshut") != 1; i++) frames(1);
  EXPECT_EQ(number("Level.number"), 1);
  EXPECT_EQ(number("Save.northshut"), 1);
  // Back to the door to fight, as the play-through says.
  ASSERT_TRUE(walk({{0, 13, 0}}));
  ztSeedRand(kFightSeed);
  Run fought;
  fight(fought, 90);
  EXPECT_EQ(number("Save.gruntSaw"), 2);
  EXPECT_FALSE(ofType(OBJ_DOGANBOY).empty());
  saveWalkOnAndLoad({-3, 17, 0});
  EXPECT_EQ(number("Save.gruntSaw"), 2);
  fight(fought);
  ASSERT_TRUE(fought.reached[kNorth]) << "hp " << fought.hp << " after " << fought.frames << " frames";
  EXPECT_TRUE(fought.wonBeforeNorth);
  EXPECT_TRUE(fought.gruntsDown);
  EXPECT_EQ(fought.standingAtExit, 0);
  EXPECT_EQ(fought.cratesBroken, 3);
  EXPECT_TRUE(fought.reached[kFan] && fought.reached[kLava] && fought.reached[kShield]);
  EXPECT_GT(fought.hp, 0);
  EXPECT_EQ(scriptErrors(), "");
  ASSERT_TRUE(untilLevel(2, 320));
  EXPECT_EQ(drelGetGobType(drelGetPlayerGob()), OBJ_DOC);

  // The workshop: at the bench, the toaster and the loaf in hand and
  // together (a toast flies and lands), back from the bench, the plutonium
  // taken, Hyde's three
  // punches on the crate; the credits roll, then the title.
  Recording bench;
  for (int i = 0; i < 30; i++) bench.frame(kDt);
  for (int i = 0; i < 30; i++) bench.frame(kDt, kKeyUp);
  for (int i = 0; i < 15; i++) bench.frame(kDt);
  for (int key : {kKeyRightBracket, kKeyZ, kKeyX, kKeyC}) {
    bench.frame(kDt, key);
    for (int i = 0; i < 3; i++) bench.frame(kDt);
  }
  ASSERT_TRUE(play(bench));
  frames(75 + 16 + 150);
  EXPECT_EQ(number("Save.toasts"), 1);
  EXPECT_FALSE(ofType(OBJ_TOASTITEM).empty());
  ASSERT_TRUE(walk({{0, 1.2f, 0}}));   // back from the bench: Hyde needs room to grow
  ASSERT_TRUE(play(tapped({kKeyRightBracket, kKeyX, kKeyX})));
  for (int i = 0; i < 200 && drelGetPlayMode() != PLAYMODE_HYDE; i++) frames(1);
  ASSERT_EQ(drelGetPlayMode(), PLAYMODE_HYDE);
  frames(90);   // landed and grown
  KLGOB* hyde = drelGetPlayerGob();
  QuatFromEuler(&hyde->orientation, 1.5707963f, 0, 0);   // the crate to his west
  for (int i = 0; i < 6 && number("Save.punches") < 3; i++) {
    ASSERT_TRUE(play(tapped({kKeyLeftCtrl})));
    frames(40);
  }
  EXPECT_GE(number("Save.punches"), 3);
  frames(5);
  EXPECT_EQ(number("Level.ending"), 1);
  EXPECT_TRUE(untilLevel(0, 30 * 30));   // the credits' roll, then the title
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
