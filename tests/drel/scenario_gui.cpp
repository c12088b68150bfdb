// Menus on the sample game: a fixture menu driven by recorded input, the
// layout with the sample's own font, and level 1's Esc menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "drel/drelframe.h"
#include "drel/drelgametab.h"
#include "drel/drelgui.h"
#include "drel/drelhealth.h"
#include "drel/kinds/drelinv.h"
#include "drel/kinds/drelkurt.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "kelm/klcommand.h"
#include "kelm/klfont.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "zent/ztres.h"
#include "zent/ztshot.h"
#include "zent/ztmain.h"
#include "keycodes.h"
#include "samplerun.h"

namespace {

class GuiScenario : public SampleRun {
 protected:
  // ] until a grenade is the current item (the super chaingun, the first
  // thing on the table, is current after the walk past it).
  void grenadeCurrent() {
    const drelKurtData* d = drelKurtDataOf(drelGetPlayerGob());
    for (int i = 0; d && i < 8 && drelInventoryTypeAt(&d->items, d->items.current) != OBJ_GRENADEITEM; i++) {
      press(klGetCommandBinding(COM_INVNEXT));
      frames(1);
    }
  }
  // Recorded input: each key pressed for one frame and let go for one.
  static Recording taps(std::initializer_list<int> keys) {
    Recording r;
    for (int k : keys) {
      r.frame(kFrameUs / 1e6f, k);
      r.frame(kFrameUs / 1e6f);
    }
    return r;
  }
  // Plays the taps through and gives what the fixture logged meanwhile.
  std::string logOf(std::initializer_list<int> keys) {
    drelLuaDoString("menulog = ''");
    EXPECT_TRUE(play(taps(keys)));
    frames((int)keys.size() * 2 + 1);
    return text("menulog");
  }
  void fixture(void) {
    std::ifstream f(std::string(DREL_SOURCE_DIR) + "/tests/drel/scripts/menufixture.lua");
    ASSERT_TRUE(addFile("scripts/menufixture.lua", std::string(std::istreambuf_iterator<char>(f), {})));
  }
};

TEST_F(GuiScenario, AFixtureMenuFollowsTheMenuKeys) {
  fixture();
  ASSERT_TRUE(startInLevel(1));
  drelLuaDoString("dofile('menufixture')");
  EXPECT_EQ(text("menulog"), "H:plain=;");
  const int bars = drelMenuSoundPlays(DREL_MENU_SOUND_BAR);
  // Up from the first wraps to the last, down from the last to the first.
  EXPECT_EQ(logOf({kKeyUp, kKeyDown, kKeyDown}), "H:auto=;H:plain=;H:slider=;");
  // The slider from 0.9 by 0.1: 1.0 with its tone, then held at 1.0 silently;
  // from 0.1 down to 0, then held at 0.
  EXPECT_EQ(logOf({kKeyRight, kKeyRight}), "I:slider=1;I:slider=1;");
  EXPECT_EQ(drelMenuSoundPlays(DREL_MENU_SOUND_BAR), bars + 1);
  drelLuaDoString("drelMenuItemSetWidgitValue(fixslider, 0.1)");
  EXPECT_EQ(logOf({kKeyLeft, kKeyLeft}), "D:slider=0;D:slider=0;");
  EXPECT_EQ(drelMenuSoundPlays(DREL_MENU_SOUND_BAR), bars + 2);
  // The check box toggles on select; the keys only pass its value.
  const int buttons = drelMenuSoundPlays(DREL_MENU_SOUND_BUTTON);
  EXPECT_EQ(logOf({kKeyDown, kKeyEnter, kKeyRight, kKeyEnter}), "H:check=;S:check=1;I:check=1;S:check=0;");
  EXPECT_EQ(drelMenuSoundPlays(DREL_MENU_SOUND_BUTTON), buttons + 2);
  // Three choices: 0, 1, 2, 0 to the right, 0, 2, 1 to the left.
  EXPECT_EQ(logOf({kKeyDown, kKeyRight, kKeyRight, kKeyRight, kKeyLeft, kKeyLeft, kKeyLeft}),
            "H:combo=;I:combo=1;I:combo=2;I:combo=0;D:combo=2;D:combo=1;D:combo=0;");
  EXPECT_EQ(logOf({kKeyEnter}), "S:combo=1;");
  // The text box clears; the disabled item highlights but never selects.
  EXPECT_EQ(logOf({kKeyDown, kKeyBack, kKeyDown, kKeyEnter, kKeyEnter}), "H:box=;C:box=;H:off=;");
  // The auto-select item is selected once, 5 s after it was made.
  drelLuaDoString("menulog = ''");
  frames(100);
  EXPECT_EQ(text("menulog"), "H:auto=;S:auto=0;");
  frames(200);
  EXPECT_EQ(text("menulog"), "H:auto=;S:auto=0;");
  EXPECT_GT(number("menuupdates"), 300);
  EXPECT_EQ(scriptErrors(), "");
}

// Bounds from the menu's origin for each justification, with a title, a
// sponge and a centred item, in the sample's own font.
TEST_F(GuiScenario, LayoutBoundsWithTheSampleFont) {
  ASSERT_TRUE(startInLevel(1));
  klFont* font = drelMainTextFont();
  ASSERT_NE(font, nullptr);
  const float sx = 0.05f, sy = 0.04f, gap = 0.01f;
  const float wide = klFontTextWidth(font, "RESUME") * sx, narrow = klFontTextWidth(font, "GO") * sx;
  ASSERT_GT(wide, narrow);
  struct Case {
    int justify;
    float left;   // of the wide item's text
  } cases[] = {{DREL_JUSTIFY_LEFT, 0}, {DREL_JUSTIFY_RIGHT, -wide}, {DREL_JUSTIFY_CENTER, -wide / 2}};
  for (const Case& c : cases) {
    drelMenu* m = drelCreateMenu(0.3f, 0.4f, sx, sy, gap, c.justify, 0, -1);
    drelMenuItem* a = drelCreateMenuItem(m, "RESUME");
    drelMenuItem* b = drelCreateMenuItem(m, "GO");
    EXPECT_FLOAT_EQ(a->x, c.left) << c.justify;
    EXPECT_FLOAT_EQ(b->y, gap + sy);
    // The origin is always inside: a left-justified menu starts at 0.
    EXPECT_FLOAT_EQ(m->boundsLeft, c.left) << c.justify;
    EXPECT_FLOAT_EQ(m->boundsTop, 0);
    EXPECT_FLOAT_EQ(m->boundsWidth, c.justify == DREL_JUSTIFY_LEFT ? wide : c.justify == DREL_JUSTIFY_RIGHT ? wide : wide)
        << c.justify;
    EXPECT_FLOAT_EQ(m->boundsHeight, 2 * sy + gap);
    // A sponge moves the items made after it; a slider widens the row.
    drelMenuItemSetSponge(b, 0.1f);
    drelMenuItem* d = drelCreateMenuItem(m, "GO");
    EXPECT_FLOAT_EQ(d->y, 2 * (gap + sy) + 0.1f);
    EXPECT_FLOAT_EQ(m->boundsHeight, d->y + sy);
    drelMenuItemAddSlider(d, 0.1f, 0.5f);
    EXPECT_FLOAT_EQ(m->boundsLeft + m->boundsWidth, std::max(c.left + wide, d->x + narrow + 0.21f)) << c.justify;
    // Centred on the screen, whatever the justification.
    drelMenuItemStayInCenterPlease(b);
    EXPECT_FLOAT_EQ(0.3f + b->x + narrow / 2, 0.5f);
  }
  // A title over the items, centred on the screen unless told otherwise.
  drelMenu* m = drelCreateMenu(0.2f, 0.5f, sx, sy, gap, DREL_JUSTIFY_LEFT, 1, 1001);
  ASSERT_NE(m->title, nullptr);
  const float tw = klFontTextWidthW(font, m->title) * sx * 1.2f;
  EXPECT_FLOAT_EQ(m->titleY, -sy * 1.8f);
  EXPECT_FLOAT_EQ(0.2f + m->titleX + tw / 2, 0.5f);
  EXPECT_FLOAT_EQ(m->boundsTop, -sy * 1.8f);
  EXPECT_FLOAT_EQ(m->boundsHeight, sy * 1.8f);   // down to the origin: the title ends above it
  drelMenuTitleDontStayInCenterPlease(m);
  EXPECT_FLOAT_EQ(m->titleX, 0);
  EXPECT_FLOAT_EQ(m->boundsLeft, 0);
  EXPECT_FLOAT_EQ(m->boundsWidth, tw);
  EXPECT_EQ(scriptErrors(), "");
}

// Level 1's Esc menu: it stops the player's input and shows the pointer;
// SAVE writes sample.sav and LOAD (enabled once it exists) puts Kurt back
// where he was saved with his hit points and items, after he has walked
// on, thrown a grenade and been hurt; TITLE leads to level 0.
TEST_F(GuiScenario, TheEscMenuSavesLoadsAndLeavesForTheTitle) {
  ASSERT_TRUE(startInLevel(1));
  ASSERT_FALSE(std::filesystem::exists("save/sample.sav"));
  KLGOB* kurt = drelGetPlayerGob();
  ASSERT_NE(kurt, nullptr);
  ASSERT_TRUE(walk(kPastTheTable));
  frames(10);
  kurt->record->hitPoints = 77;
  auto items = [] {
    const drelKurtData* d = drelKurtDataOf(drelGetPlayerGob());
    return d ? std::vector<int>{drelInventoryCountOf(&d->items, OBJ_GRENADEITEM),
                                drelInventoryCountOf(&d->items, OBJ_SUPERCHAINGUN)}
             : std::vector<int>{};
  };
  ASSERT_EQ(items(), (std::vector<int>{10, 2}));
  grenadeCurrent();

  ASSERT_TRUE(play(taps({kKeyEsc})));
  frames(3);
  EXPECT_EQ(number("gamecontrol.showmenu"), 1);
  EXPECT_EQ(drelControl.mousePointer, 1);
  EXPECT_EQ(number("drelMenuItemGetWidgitValue(escload)"), 0);
  EXPECT_EQ(number("escload ~= nil"), 1);
  const double x0 = number("player.position.x"), y0 = number("player.position.y");
  Recording walk;
  for (int i = 0; i < 30; i++) walk.frame(kFrameUs / 1e6f, kKeyW);
  ASSERT_TRUE(play(walk));
  frames(31);
  EXPECT_EQ(number("player.position.x"), x0);
  EXPECT_EQ(number("player.position.y"), y0);
  // SAVE is the second item; the load is not yet possible.
  ASSERT_TRUE(play(taps({kKeyDown, kKeyDown, kKeyEnter})));
  frames(7);
  EXPECT_EQ(number("gamecontrol.showmenu"), 1);   // LOAD is disabled
  ASSERT_TRUE(play(taps({kKeyUp, kKeyEnter})));
  frames(8);
  EXPECT_EQ(number("gamecontrol.showmenu"), 0);
  EXPECT_EQ(drelControl.mousePointer, 0);
  EXPECT_TRUE(std::filesystem::exists("save/sample.sav"));
  ASSERT_TRUE(play(walk));
  frames(31);
  EXPECT_GT(std::hypot(number("player.position.x") - x0, number("player.position.y") - y0), 1);
  press(klGetCommandBinding(COM_INVENABLE));   // a grenade thrown
  frames(30);
  kurt = drelGetPlayerGob();
  kurt->record->hitPoints = 40;
  EXPECT_EQ(items(), (std::vector<int>{9, 2}));
  // LOAD now: Kurt is back as he was saved.
  ASSERT_TRUE(play(taps({kKeyEsc, kKeyDown, kKeyDown, kKeyEnter})));
  frames(15);
  EXPECT_EQ(number("gamecontrol.showmenu"), 0);
  EXPECT_NEAR(number("player.position.x"), x0, 1e-4);
  EXPECT_NEAR(number("player.position.y"), y0, 1e-4);
  EXPECT_EQ(number("drelGetHitpoints(player)"), 77);
  EXPECT_EQ(items(), (std::vector<int>{10, 2}));
  EXPECT_EQ(number("Level.number"), 1);
  // TITLE, up from RESUME.
  ASSERT_TRUE(play(taps({kKeyEsc, kKeyUp, kKeyEnter})));
  frames(7);
  EXPECT_TRUE(untilLevel(0, 30));
  EXPECT_EQ(number("gamecontrol.showmenu"), 0);
  EXPECT_EQ(scriptErrors(), "");
}

// Kurt takes the grenades from the table and throws one with the item key:
// it lands and its impact makes explosion 0, which deletes itself when its
// animation has played. (His chaingun's hits showing the crates' bar are
// played in the objects' scenario.)
TEST_F(GuiScenario, KurtsGrenadeLeavesAnExplosionThatGoes) {
  ASSERT_TRUE(startInLevel(1));
  ASSERT_TRUE(walk(kPastTheTable));
  frames(10);
  const drelKurtData* d = drelKurtDataOf(drelGetPlayerGob());
  ASSERT_NE(d, nullptr);
  grenadeCurrent();
  ASSERT_EQ(drelInventoryTypeAt(&d->items, d->items.current), OBJ_GRENADEITEM);
  press(klGetCommandBinding(COM_INVENABLE));
  std::vector<KLGOB*> blasts;
  fvector last = {0, 0, 0};
  bool thrown = false;
  int frame = 0;
  for (; frame < 300 && blasts.empty(); frame++) {
    for (KLGOB* g : ofType(OBJ_GRENADE))
      if (g->parent == KLGOB_NONE) last = g->position, thrown = true;
    frames(1);
    blasts = ofType(604);
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(drelInventoryCountOf(&d->items, OBJ_GRENADEITEM), 9);
  ASSERT_EQ(blasts.size(), 1u) << "no explosion after " << frame << " frames";
  ASSERT_NE(blasts[0]->model, nullptr);
  EXPECT_STREQ(blasts[0]->model->model->name, "explode0");
  EXPECT_EQ(drelGobClassId(blasts[0]), GOBCLASS_EXPLOSION);
  // Where the grenade was last seen.
  EXPECT_NEAR(blasts[0]->position.x, last.x, 0.5) << frame;
  EXPECT_NEAR(blasts[0]->position.y, last.y, 0.5) << frame;
  EXPECT_NEAR(blasts[0]->position.z, last.z, 0.5) << frame;
  frames(20);
  EXPECT_EQ(ofType(604).size(), 1u);   // its animation lasts 0.8 s
  frames(15);
  EXPECT_TRUE(ofType(604).empty());
  EXPECT_EQ(scriptErrors(), "");
}

// The first hall's line of conversation and Kurt's item strip with his
// items on it: no screen row holds both the panel's colour and the
// strip's, so neither hides the other.
TEST_F(GuiScenario, TheLineOfConversationAndTheItemStripShareNoRow) {
  ASSERT_TRUE(startInLevel(1));
  ASSERT_TRUE(walk(kPastTheTable));
  for (int i = 0; i < 30 * 5 && number("drelDialogIsDone()") == 1; i++) frames(1);
  ASSERT_EQ(number("drelDialogIsDone()"), 0);
  frames(5);
  const int w = ztGetClientWidth(), h = ztGetClientHeight();
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  ztGrabScreen(rgb.data());
  // The two flat colours as drawn: the panel (0.1, 0.12, 0.3), the strip (0.1, 0.1, 0.15).
  auto rowsOf = [&](int r, int g, int b) {
    std::vector<int> rows;
    for (int y = 0; y < h; y++) {
      int n = 0;
      for (int x = 0; x < w; x++) {
        const uint8_t* p = &rgb[((size_t)y * w + x) * 3];
        n += std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3;
      }
      if (n >= w / 8) rows.push_back(y);
    }
    return rows;
  };
  const std::vector<int> panel = rowsOf(25, 31, 76), strip = rowsOf(26, 26, 38);
  ASSERT_FALSE(panel.empty());
  ASSERT_FALSE(strip.empty());
  for (int y : panel) EXPECT_EQ(std::count(strip.begin(), strip.end(), y), 0) << "row " << y;
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
