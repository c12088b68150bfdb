// Menus and the pointer over the real script host on the test window: the
// script functions (also on menus and items that are gone), highlight and
// widget stepping, the mouse's hit test and drag, and what a menu and the
// pointer draw, read back as pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drel/drelframe.h"
#include "drel/drelgui.h"
#include "drel/drelhealth.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelmode.h"
#include "gamerig.h"
#include "glwindow.h"
#include "kelm/klanim.h"
#include "kelm/klcommand.h"
#include "kelm/klfont.h"
#include "kelm/kltexture.h"
#include "lua/lua.h"
#include "tools/kindmodel.h"
#include "tools/texwrite.h"
#include "zent/zt2d.h"
#include "zent/ztres.h"
#include "zent/ztinput.h"
#include "zent/ztstate.h"
#include "zent/zttime.h"

namespace {

constexpr int kW = 200, kH = 200;
constexpr int kSlide = 90;   // COM_MENUSLIDE

struct Rgb {
  int r, g, b;
};
const Rgb kCorner = {160, 0, 0}, kEdge = {0, 0, 160}, kFilled = {0, 200, 0}, kEmpty = {200, 0, 200};

std::vector<uint8_t> rgbPixels(const std::vector<Rgb>& px) {
  std::vector<uint8_t> out;
  for (const Rgb& p : px) out.insert(out.end(), {(uint8_t)p.r, (uint8_t)p.g, (uint8_t)p.b, 255});
  return out;
}

void writeTexture(const char* name, int w, int h, const std::vector<Rgb>& px, uint32_t blend = 1) {
  twHeader hd;
  hd.width = (uint32_t)w;
  hd.height = (uint32_t)h;
  hd.blend = blend;
  ASSERT_TRUE(twWrite(std::string("data/") + name + ".tex", twPlain(hd, rgbPixels(px))));
}

// The pointer's 3 x 3 pictures, each its own colour, stored bottom row first.
Rgb pointerColour(int column, int row) { return {40 + 80 * column, 40 + 80 * row, 90}; }

Rgb px(float x, float y) {
  Rgba p = readPixel((int)(x * kW), kH - 1 - (int)(y * kH));
  return {p.r, p.g, p.b};
}

::testing::AssertionResult near(const Rgb& got, double r, double g, double b) {
  if (std::abs(got.r - r) <= 3 && std::abs(got.g - g) <= 3 && std::abs(got.b - b) <= 3)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.r << ", " << got.g << ", " << got.b << ") is not (" << r << ", "
                                       << g << ", " << b << ")";
}

class Gui : public GameRig {
 protected:
  static void SetUpTestSuite() { openGLWindow(kW, kH, 0, 0); }
  void SetUp() override {
    drelLuaUseGamePackage();
    GameRig::SetUp();
    ztClearTextureSlots();
    klTextureInit();
    klInitControl(150, 10);
    // A font of solid white cells without width script: every character a
    // full cell wide.
    writeTexture("font", 64, 64, std::vector<Rgb>(64 * 64, {255, 255, 255}));
    writeTexture("textbox2", 4, 4, std::vector<Rgb>(16, kCorner), 0);
    writeTexture("textbox1", 4, 4, std::vector<Rgb>(16, kEdge), 0);
    std::vector<Rgb> widgets;
    for (int i = 0; i < 16; i++) widgets.push_back(i % 8 < 4 ? kFilled : kEmpty);
    writeTexture("optionbox1", 8, 2, widgets, 0);
    std::vector<Rgb> pointer;
    for (int row = 0; row < 3; row++)
      for (int column = 0; column < 3; column++) pointer.push_back(pointerColour(column, row));
    writeTexture("pointer", 3, 3, pointer, 0);
    writeTexture("alienhealth", 4, 4, std::vector<Rgb>(16, {255, 255, 255}));
    drelMainSetTextFont(klFontCreate("font", 16, 16));
    ASSERT_NE(drelMainTextFont(), nullptr);
    drelGuiInit();
    glErrors();
  }
  void TearDown() override {
    drelGuiShutdown();
    klFontFree(drelMainTextFont());
    drelMainSetTextFont(nullptr);
    drelControl.showMenu = drelControl.mousePointer = 0;
    klFreeControl();
    EXPECT_EQ(glErrors(), "");
    GameRig::TearDown();
    drelLuaSetGamePackage(nullptr);
  }
  static void beginFrame(void) {
    ztSetClearColor(0, 0, 0);
    ztClearScreen();
    ztBegin2D();
  }
};

// Every script function on live menus and items, then on a cleared menu's
// items and on values that never were menus: nothing reaches a freed
// record, each reads as nil, and no method of a freed item runs.
TEST_F(Gui, ScriptFunctionsOnLiveAndFreedMenusAndItems) {
  run("m = drelCreateMenu(0.5, 0.2, 0.04, 0.05, 0.01, JUSTIFY_CENTER, 1, 3)\n"
      "a = drelCreateMenuItem(m, 'ONE')\n"
      "b = drelCreateMenuItemW(m, 3)\n"
      "a.Select = function(self, v) picked = v end\n"
      "b.Highlight = function(self) lit = (lit or 0) + 1 end\n"
      "function All(m, a)\n"
      "  drelSetMenuTitle(m, 4) drelMenuTitleDontStayInCenterPlease(m)\n"
      "  drelSetMenuItemText(a, 'TWO') drelSetMenuItemTextW(a, 5)\n"
      "  drelMenuItemAddSlider(a, 0.1, 0.5) drelMenuItemAddCheckBox(a, 1)\n"
      "  drelMenuItemAddComboBox(a) drelMenuItemAddComboString(a, 'X') drelMenuItemAddComboStringW(a, 6)\n"
      "  drelMenuItemAddTextBox(a, 'T', 0.3) drelMenuItemAddTextBox(a, 'T')\n"
      "  drelMenuItemSetWidgitValue(a, 0.25) got = drelMenuItemGetWidgitValue(a)\n"
      "  drelMenuItemSetAutoSelectTime(a, 0) drelMenuItemStayInCenterPlease(a)\n"
      "  drelMenuItemSetSponge(a, 0.01) drelMenuItemSetPosition(a, 0.1, 0.2) drelMenuItemCenterInMenu(a)\n"
      "  drelMenuItemEnable(a, 1) drelMenuItemSetColumn(a, -1) drelMenuSetColumns(m, 2)\n"
      "  item = drelMenuGetItem(m, 0) drelMenuSetHighlighted(m, 1)\n"
      "  drelSetCurrentMenu(m, 1) drelMenuSelect() drelMenuSelect(1) drelShowMouse(1, 1)\n"
      "  drelShowMouse(0, 0) drelDumpMenuSounds() drelShowHealthBar(nil)\n"
      "end\n"
      "All(m, a)\n");
  EXPECT_EQ(consoleText(), "");
  EXPECT_EQ(number("got"), 0.25);
  EXPECT_EQ(number("picked"), 0.25);   // the text box's value, on select
  EXPECT_EQ(number("lit"), 1);
  run("same = item == a and 1 or 0");
  EXPECT_EQ(number("same"), 1);
  run("drelClearMenu(m) picked = nil lit = nil\n"
      "All(m, a) All(m, b) All(nil, nil)\n"
      "gone = drelMenuGetItem(m, 0) value = drelMenuItemGetWidgitValue(a) field = a.Select\n"
      "drelMenuSetHighlighted(m, 0) drelSetCurrentMenu(m, 1) drelMenuSelect(0)\n");
  EXPECT_EQ(consoleText(), "");
  EXPECT_TRUE(isNil("gone"));
  EXPECT_EQ(number("value"), 0);
  EXPECT_TRUE(isNil("field"));
  EXPECT_TRUE(isNil("picked"));
  EXPECT_TRUE(isNil("lit"));
  // The cleared menu takes items again.
  run("c = drelCreateMenuItem(m, 'C') again = drelMenuGetItem(m, 0) == c and 1 or 0");
  EXPECT_EQ(number("again"), 1);
  // A menu where an item belongs, or the reverse, is the binding's type error.
  EXPECT_NE(errorOf("drelMenuItemSetWidgitValue(m, 3)"), "");
  EXPECT_NE(errorOf("drelMenuGetItem(c, 0)"), "");
}

// Highlighting wraps both ways and plays its tone; an empty menu
// highlights and selects nothing; a combo box without choices steps to
// nothing, one whose index is out of range to the first or the last.
TEST_F(Gui, HighlightWrapsAndEmptyOrOutOfRangeWidgetsStepSafely) {
  drelMenu* m = drelCreateMenu(0.5f, 0.2f, 0.05f, 0.05f, 0.01f, DREL_JUSTIFY_LEFT, 0, -1);
  drelMenuSetHighlighted(m, 0);
  drelSetCurrentMenu(m, 1);
  drelMenuSelect(0);
  EXPECT_EQ(drelMenuSoundPlays(DREL_MENU_SOUND_SELECT), 0);
  for (int i = 0; i < 3; i++) drelCreateMenuItem(m, "X");
  struct Case {
    int asked, got;
  } cases[] = {{-1, 2}, {-7, 2}, {3, 0}, {99, 0}, {1, 1}};
  for (const Case& c : cases) {
    drelMenuSetHighlighted(m, c.asked);
    EXPECT_EQ(m->highlighted, c.got) << c.asked;
  }
  EXPECT_EQ(drelMenuSoundPlays(DREL_MENU_SOUND_SELECT), 5);

  drelMenuItem* combo = drelMenuGetItem(m, 1);
  drelMenuItemAddComboBox(combo);
  drelSetCurrentMenu(m, 0);
  drelMenuSelect(0);
  EXPECT_EQ(combo->value, 0);
  EXPECT_EQ(drelMenuSoundPlays(DREL_MENU_SOUND_BAR), 0);
  drelMenuItemAddComboString(combo, "A");
  drelMenuItemAddComboString(combo, "B");
  drelMenuItemAddComboString(combo, "C");
  for (float start : {7.0f, -2.0f}) {
    drelMenuItemSetWidgitValue(combo, start);
    drelMenuSelect(0);
    EXPECT_EQ(combo->value, 0) << start;
  }
  drelMenuItemSetWidgitValue(combo, 2);
  drelMenuSelect(0);
  EXPECT_EQ(combo->value, 0);
  EXPECT_EQ(drelMenuSoundPlays(DREL_MENU_SOUND_BAR), 3);
  // Values beyond an int's range, and NaN, name no choice: drawn as none,
  // stepped as out of range.
  for (float start : {3e9f, -3e9f, std::nanf("")}) {
    drelMenuItemSetWidgitValue(combo, start);
    beginFrame();
    drelMenuUpdate();
    ztEnd2D();
    drelMenuSelect(0);
    EXPECT_EQ(combo->value, 0) << start;
  }
  drelSetCurrentMenu(nullptr, 0);
  drelMenuSelect(0);   // without a current menu: nothing
  EXPECT_EQ(drelMenuSoundPlays(DREL_MENU_SOUND_BAR), 6);
}

// Mouse positions to slider values: quantised to the step, clamped, and
// followed as they are for a step of 0.
TEST_F(Gui, DragPositionsGiveSliderValues) {
  drelMenu* m = drelCreateMenu(0.4f, 0.2f, 0.05f, 0.05f, 0.01f, DREL_JUSTIFY_RIGHT, 0, -1);
  struct Case {
    float step, mouseX, value;
  } cases[] = {
      {0.1f, 0.432f, 0.0f},           // the bar's left end
      {0.1f, 0.432f + 0.126f, 1.0f},  // its right end
      {0.1f, 0.432f + 0.063f, 0.5f},
      {0.1f, 0.432f + 0.058f, 0.5f},  // past 0.45: up
      {0.1f, 0.432f + 0.0554f, 0.4f},
      {0.25f, 0.432f + 0.03f, 0.25f},
      {0.1f, 0.3f, 0.0f},             // beyond either end
      {0.1f, 0.9f, 1.0f},
      {0.0f, 0.432f + 0.0315f, 0.25f},  // no step: unquantised
      {0.0f, 0.9f, 1.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(drelMenuSliderDragValue(m, c.step, c.mouseX), c.value, 1e-5) << c.step << " at " << c.mouseX;
}

// The hit test: the menu's width with 0.04 either side, or a column's
// share of it without margins; rows strictly inside their height.
TEST_F(Gui, HitTestsByRowAndColumn) {
  drelMenu* m = drelCreateMenu(0.2f, 0.3f, 0.05f, 0.05f, 0.05f, DREL_JUSTIFY_LEFT, 0, -1);
  drelMenuItem* a = drelCreateMenuItem(m, "AAAAAAAA");   // 0.4 wide: the bounds
  drelMenuItem* b = drelCreateMenuItem(m, "B");
  struct Case {
    drelMenuItem* item;
    int columns, column;
    float x, y;
    int under;
  } cases[] = {
      {a, 1, 0, 0.161f, 0.32f, 1}, {a, 1, 0, 0.159f, 0.32f, 0}, {a, 1, 0, 0.639f, 0.32f, 1},
      {a, 1, 0, 0.641f, 0.32f, 0}, {a, 1, 0, 0.3f, 0.3f, 0},    {a, 1, 0, 0.3f, 0.349f, 1},
      {b, 1, 0, 0.3f, 0.42f, 1},   {b, 1, 0, 0.3f, 0.32f, 0},   {b, 1, 0, 0.3f, 0.451f, 0},
      {b, 2, 1, 0.45f, 0.42f, 1},  {b, 2, 1, 0.39f, 0.42f, 0},  {b, 2, 1, 0.61f, 0.42f, 0},
      {b, 2, 0, 0.39f, 0.42f, 1},  {b, 2, 0, 0.18f, 0.42f, 0},  {b, 2, -1, 0.18f, 0.42f, 1},
      {b, 4, 3, 0.55f, 0.42f, 1},  {b, 4, 3, 0.49f, 0.42f, 0},
  };
  for (const Case& c : cases) {
    drelMenuSetColumns(m, c.columns);
    drelMenuItemSetColumn(c.item, c.column);
    EXPECT_EQ(drelMenuItemIsUnderMouse(c.item, c.x, c.y), c.under)
        << (c.item == a ? "a" : "b") << " columns " << c.columns << " column " << c.column << " at " << c.x << ", "
        << c.y;
  }
}

// One frame of a framed, right-justified menu: the highlighted, plain and
// disabled colours, the pale bar behind the highlighted row, the slider
// split at its value with its knob, and both check boxes.
TEST_F(Gui, AMenuFrameDrawsItsColoursBarSliderAndCheckBoxes) {
  ztSetDeltaT(0);   // no pulse
  drelMenu* m = drelCreateMenu(0.5f, 0.1f, 0.05f, 0.05f, 0.05f, DREL_JUSTIFY_RIGHT, 1, -1);
  drelCreateMenuItem(m, "AA");
  drelCreateMenuItem(m, "BB");
  drelMenuItemEnable(drelCreateMenuItem(m, "CC"), 0);
  drelMenuItemAddSlider(drelCreateMenuItem(m, "DD"), 0.1f, 0.5f);
  drelMenuItemAddCheckBox(drelCreateMenuItem(m, "EE"), 1.0f);
  drelMenuItemAddCheckBox(drelCreateMenuItem(m, "FF"), 0.0f);
  drelSetCurrentMenu(m, 1);
  beginFrame();
  drelMenuUpdate();
  ztEnd2D();
  const Rgb centre = kCorner;   // the frame's inside is the corner's texel
  EXPECT_TRUE(near(px(0.45f, 0.125f), 255, 178.5, 76.5));           // highlighted
  EXPECT_TRUE(near(px(0.45f, 0.225f), 63.75, 114.75, 165.75));       // plain
  EXPECT_TRUE(near(px(0.45f, 0.325f), 0.7 * 0.7 * 63.75 + 0.3 * centre.r, 0.7 * 0.7 * 114.75,
                   0.7 * 0.7 * 165.75));                              // disabled, over the frame
  EXPECT_TRUE(near(px(0.51f, 0.125f), 0.85 * centre.r + 0.15 * 255, 0.15 * 178.5, 0.15 * 76.5));   // the bar
  EXPECT_TRUE(near(px(0.51f, 0.225f), centre.r, 0, 0));              // no bar
  // The frame's border: 0.04 round the bounds, edges from their texture.
  EXPECT_TRUE(near(px(0.45f, 0.08f), kEdge.r, kEdge.g, kEdge.b));
  EXPECT_TRUE(near(px(0.38f, 0.08f), kCorner.r, kCorner.g, kCorner.b));
  EXPECT_TRUE(near(px(0.45f, 0.05f), 0, 0, 0));
  // The slider 0.52 to 0.67, split at 0.595, its knob 0.585 to 0.605.
  EXPECT_TRUE(near(px(0.55f, 0.425f), kFilled.r, kFilled.g, kFilled.b));
  EXPECT_TRUE(near(px(0.64f, 0.425f), kEmpty.r, kEmpty.g, kEmpty.b));
  EXPECT_TRUE(near(px(0.595f, 0.425f), 63.75, 114.75, 165.75));
  EXPECT_TRUE(near(px(0.545f, 0.525f), kFilled.r, kFilled.g, kFilled.b));   // checked
  EXPECT_TRUE(near(px(0.545f, 0.625f), kEmpty.r, kEmpty.g, kEmpty.b));      // not
  EXPECT_TRUE(near(px(0.59f, 0.625f), centre.r, 0, 0));                     // a square of the row's height
}

// The pointer's picture for every play mode, free and with the slide held,
// 0.06 square with its top-left corner at the mouse.
TEST_F(Gui, ThePointerShowsEachPlayModesCell) {
  const auto rows = tableRows("drel/tables/pointer_pictures.tsv");
  const char* modes[] = {"PLAYMODE_NONE", "PLAYMODE_KURT", "PLAYMODE_MAX",  "PLAYMODE_DOC",
                         "PLAYMODE_SNIPER", "PLAYMODE_WALKER", "PLAYMODE_HYDE", "PLAYMODE_FISH"};
  ASSERT_EQ(rows.size(), 4u);
  int seen = 0;
  for (const auto& row : rows)
    for (int mode = 0; mode < 8; mode++) {
      if (row[0].find(modes[mode]) == std::string::npos) continue;
      seen++;
      for (int held = 0; held < 2; held++) {
        const std::string& cell = row[1 + held];   // "(column, row)"
        const int column = cell[1] - '0', r = cell[4] - '0';
        drelScene.playMode = mode;
        klGetCommand(kSlide)->value = (float)held;
        ztSetMouseXY(0.3f, 0.4f);
        beginFrame();
        drelPointerUpdate();
        ztEnd2D();
        const Rgb want = pointerColour(column, r);
        EXPECT_TRUE(near(px(0.33f, 0.43f), want.r, want.g, want.b)) << modes[mode] << " held " << held;
        EXPECT_TRUE(near(px(0.33f, 0.37f), 0, 0, 0));
        EXPECT_TRUE(near(px(0.37f, 0.43f), 0, 0, 0));
      }
    }
  EXPECT_EQ(seen, 8);
  drelScene.playMode = 0;
}

// Each effect row through the factory with the random draws queued (1.0
// among them): its model, class and animation, and its deletion when that
// animation has played once.
TEST_F(Gui, EffectsPlayTheirAnimationAndGoWhenItEnds) {
  kmModel fx;
  fx.slots = {kmBox("puff", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f})};
  for (int id : {(int)ANIM_EXPLODE, 77, 78, 79, 80, 81, 82}) fx.anims.push_back(kmAnimOf(id, 2, 1));
  for (const char* name : {"explode0", "explode18", "explode19", "explode20", "explode39", "effect00", "effect02",
                           "effect09", "ricochet", "conefart", "conefartmovie", "effect05"})
    putModel(name, kmWrite(fx));
  struct Case {
    int type;
    double rand;   // -1: none drawn
    const char* model;
    int classId, animation;
  } cases[] = {
      {604, -1, "explode0", GOBCLASS_EXPLOSION, ANIM_EXPLODE},   {622, -1, "explode18", GOBCLASS_EXPLOSION, ANIM_EXPLODE},
      {623, 0.0, "explode19", GOBCLASS_EXPLOSION, 77},          {623, 0.5, "explode19", GOBCLASS_EXPLOSION, 79},
      {623, 1.0, "explode19", GOBCLASS_EXPLOSION, 81},          {680, -1, "explode20", GOBCLASS_EXPLOSION, ANIM_EXPLODE},
      {699, -1, "explode39", GOBCLASS_EXPLOSION, ANIM_EXPLODE}, {625, -1, "effect00", GOBCLASS_EFFECT, 77},
      {627, -1, "effect02", GOBCLASS_EFFECT, 77},               {634, -1, "effect09", GOBCLASS_EFFECT, 77},
      {652, 0.49, "ricochet", GOBCLASS_RICOCHET, 77},           {652, 0.5, "ricochet", GOBCLASS_RICOCHET, 78},
      {653, 0.7, "ricochet", GOBCLASS_RICOCHET, 80},            {654, 1.0, "ricochet", GOBCLASS_RICOCHET, 82},
      {402, 0.0, "conefart", GOBCLASS_ONESHOT, 77},             {429, 0.7, "conefartmovie", GOBCLASS_ONESHOT, 80},
      {630, 1.0, "effect05", GOBCLASS_ONESHOT, 81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.rand));
    if (c.rand >= 0) {
      ASSERT_EQ(ztRandQueue(&c.rand, 1), 1);
    }
    KLGOB* g = make("fx", c.type);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->model, nullptr);
    EXPECT_STREQ(g->model->model->name, c.model);
    EXPECT_EQ(drelGobClassId(g), c.classId);
    for (int id : {(int)ANIM_EXPLODE, 77, 78, 79, 80, 81, 82}) EXPECT_EQ(klAnimIsPlaying(g, id), id == c.animation) << id;
    const klGobHandle h = klGobGetHandle(g);
    int frames = 0;
    while (klGobFromHandle(h) && frames < 20) {
      frame();
      frames++;
    }
    EXPECT_EQ(klGobFromHandle(h), nullptr);
    EXPECT_GE(frames, 4);   // half a second at 1/8 s a frame
  }
  // An effect whose model lacks its animation, or that has no model, goes at once.
  kmModel still;
  still.slots = fx.slots;
  putModel("effect03", kmWrite(still));
  for (int type : {628, 629}) {
    const klGobHandle h = klGobGetHandle(make("fx", type));
    frame();
    EXPECT_EQ(klGobFromHandle(h), nullptr) << type;
  }
}

class HealthBar : public Gui {
 protected:
  KLGOB* target(int hitPoints, int maximum, bool boss = false) {
    KLGOB* g = make("target", OBJ_SCENERY);
    g->record->hitPoints = (int16_t)hitPoints;
    g->record->maximumHitPoints = (int16_t)maximum;
    drelGobSetBoss(g, boss);
    return g;
  }
  // The drawn bar along its row: where the full colour ends and where the
  // pale rest does, in pixels from the left.
  static void drawn(int* fillEnd, int* backEnd) {
    beginFrame();
    drelHealthBarDraw();
    ztEnd2D();
    *fillEnd = *backEnd = -1;
    for (int x = 0; x < kW; x++) {
      const Rgb p = px((x + 0.5f) / kW, 0.09f);
      if (p.r > 200) *fillEnd = x;
      if (p.r > 30) *backEnd = x;
    }
  }
};

TEST_F(HealthBar, ShowsAbsoluteAmountsUpTo200AndSharesAbove) {
  struct Case {
    int hitPoints, maximum;
    float value, maxShown;
  } cases[] = {{75, 150, 0.375f, 0.75f}, {500, 1000, 0.5f, 1.0f}, {200, 200, 1.0f, 1.0f}, {-5, 100, 0, 0.5f}};
  for (const Case& c : cases) {
    drelHideBossHealthBar();
    drelShowHealthBar(target(c.hitPoints, c.maximum));
    EXPECT_FLOAT_EQ(drelGetHealthBar()->value, c.value) << c.hitPoints;
    EXPECT_FLOAT_EQ(drelGetHealthBar()->maximum, c.maxShown) << c.hitPoints;
    EXPECT_FLOAT_EQ(drelGetHealthBar()->timeLeft, c.value > 0 ? 0.5f : 0) << c.hitPoints;
  }
  ztSetDeltaT(0.125f);
  for (const Case& c : {cases[0], cases[1]}) {
    drelShowHealthBar(target(c.hitPoints, c.maximum));
    int fill, back;
    drawn(&fill, &back);
    // From the left cap at 0.045 to 0.05 + 0.9 x value; the rest to 0.9 x maximum and its cap.
    EXPECT_NEAR(fill + 1, (0.05f + 0.9f * c.value) * kW, 1.0) << c.hitPoints;
    EXPECT_NEAR(back + 1, (0.055f + 0.9f * c.maxShown) * kW, 1.0) << c.hitPoints;
  }
}

TEST_F(HealthBar, GoesHalfASecondAfterTheLastHitUnlessABoss) {
  ztSetDeltaT(0.125f);
  KLGOB* g = target(75, 150);
  drelShowHealthBar(g);
  int fill, back;
  for (int i = 0; i < 2; i++) drawn(&fill, &back);
  EXPECT_FLOAT_EQ(drelGetHealthBar()->timeLeft, 0.25f);
  // A hit that leaves nothing changes the value only.
  g->record->hitPoints = 0;
  drelGobSetBoss(g, 1);
  drelShowHealthBar(g);
  EXPECT_FLOAT_EQ(drelGetHealthBar()->timeLeft, 0.25f);
  EXPECT_EQ(drelGetHealthBar()->value, 0);
  EXPECT_FLOAT_EQ(drelGetHealthBar()->maximum, 0.75f);
  EXPECT_EQ(drelGetHealthBar()->boss, 0);
  for (int i = 0; i < 2; i++) drawn(&fill, &back);
  EXPECT_GT(back, 0);   // still shown, empty
  drawn(&fill, &back);
  EXPECT_EQ(back, -1);   // 0.5 s after the hit
  // A boss's bar stays until hidden.
  drelShowHealthBar(target(150, 300, true));
  EXPECT_EQ(drelGetHealthBar()->boss, 1);
  for (int i = 0; i < 40; i++) drawn(&fill, &back);
  EXPECT_FLOAT_EQ(drelGetHealthBar()->timeLeft, 0.5f);
  EXPECT_GT(fill, 0);
  drelHideBossHealthBar();
  drawn(&fill, &back);
  EXPECT_EQ(back, -1);
}

}  // namespace
