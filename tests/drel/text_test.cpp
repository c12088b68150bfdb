// Text elements and the dialogs on the test window (Mesa under Xvfb) with a
// fixed-width pattern font (every cell solid in its own colour, width 1):
// layout tables, the alignment and snap flags at chosen pixels, framed
// message boxes, text entry, the conversation line with a model written by
// modwrite, and the timings on the test clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "drel/dreldialog.h"
#include "drel/kinds/dreldoc.h"
#include "drel/kinds/drelhyde.h"
#include "drel/drelfactory.h"
#include "drel/drelinstant.h"
#include "drel/drellevel.h"
#include "drel/drellua.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "kelm/klscene.h"
#include "drel/drelstr.h"
#include "drel/dreltext.h"
#include "host/hsound.h"
#include "sndrig.h"
#include "kelm/klcommand.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klmodel.h"
#include "kelm/klcamera.h"
#include "kelm/kllight.h"
#include "kelm/klpoly.h"
#include "kelm/klxform.h"
#include "tools/texwrite.h"
#include "kelm/klstrtab.h"
#include "klu/klulineedit.h"
#include "dialogfonts.h"
#include "tests/kelm/fontrig.h"
#include "tools/modwrite.h"
#include "strentry.h"
#include "tools/strwrite.h"
#include "zent/ztinput.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

namespace {
KLSCENE* gui;
}  // namespace

namespace {

constexpr int kW = 640, kH = 480;

Rgba px(float x, float y) { return readPixel((int)(x * kW), kH - 1 - (int)(y * kH)); }
bool shows(float x, float y, int code) { return sameColour(px(x, y), fwCellColour(code)); }
// The cell's colour times a grey.
bool showsGrey(float x, float y, int code, float grey) {
  const Rgba p = px(x, y);
  const std::array<uint8_t, 4> c = fwCellColour(code);
  return std::abs(p.r - c[0] * grey) <= 2 && std::abs(p.g - c[1] * grey) <= 2 && std::abs(p.b - c[2] * grey) <= 2;
}
bool black(float x, float y) {
  Rgba p = px(x, y);
  return p.r == 0 && p.g == 0 && p.b == 0;
}

class TextRig : public ScriptRig {
 protected:
  static void SetUpTestSuite() { openGLWindow(kW, kH, 0, 0); }
  void SetUp() override {
    ScriptRig::SetUp();
    ztClearTextureSlots();
    klTextureInit();
    klStringTableInit();
    klModelInitHandlers();
    klGobInit();
    if (!gui) gui = klSceneCreate();
    drelSceneSetScenes(nullptr, gui);
    drelKindsReset();
    drelKindsRegisterAll();
    makeDialogFonts(dialogFont, textFont);
    ASSERT_NE(dialogFont, nullptr);
    ztSetRealDeltaT(1.0f / 32);
    ztSetDeltaT(1.0f / 32);
    drelDialogInit();
    glErrors();
  }
  void TearDown() override {
    drelDialogInit();
    klSceneReset(gui);
    klFontFree(textFont);
    klFontFree(dialogFont);
    drelStringShutdown();
    ztInitResources();
    for (int t = 0; t < ZT_RES_TYPES; t++) ztSetResourceHandlers(t, nullptr, nullptr);
    EXPECT_EQ(glErrors(), "");
    ScriptRig::TearDown();
  }
  static void strings(std::vector<swEntry> entries) {
    ASSERT_TRUE(swWrite("data/drel.str", swBuild(std::move(entries))));
    drelSetStringFile("drel");
  }
  // A white element of the dialog font in a box, cells w x h.
  drelTextElement* element(const char16_t* text, float x, float y, float w, float h, uint32_t flags,
                           float cw = 0.05f, float lh = 0.05f) {
    drelTextElement* e = drelTextElementCreate(x, y, w, h, 1.0f, 1.0f, lh, cw, flags, dialogFont, text);
    made.push_back(e);
    return e;
  }
  void TearDownElements() {
    for (drelTextElement* e : made) drelTextElementFree(e);
    made.clear();
  }
  // Updates until the dialog is done (at most limit); the measured time taken.
  static float untilDone(float limit) {
    float t = 0;
    while (!drelDialogIsDone() && t < limit) {
      drelDialogUpdate();
      t += ztGetRealDeltaT();
    }
    return t;
  }
  klFont* dialogFont = nullptr;
  klFont* textFont = nullptr;
  std::vector<drelTextElement*> made;
};

std::u16string laid(const drelTextElement* e) { return e && e->text ? std::u16string(e->text) : u"<none>"; }

using Layout = TextRig;

TEST_F(Layout, BreaksAtBlanksForcedBreaksLineFeedsAndTheCap) {
  struct Case {
    std::u16string text;
    float width;
    std::u16string want;
    int lines;
  } cases[] = {
      {u"aaa bbb ccc", 0.55f, u"aaa\nbbb\nccc\n", 3},  // five cells fit
      {u"abcdefghij", 0.55f, u"abcde\nfghij\n", 2},
      {u"ab cdefghij", 0.55f, u"ab\ncdefg\nhij\n", 3},
      {u"ab\ncd", 0.55f, u"ab\ncd\n", 2},
      {u"ab\n\ncd", 0.55f, u"ab\n\ncd\n", 3},
      {u"   ab   ", 0.55f, u"ab   \n", 1},
      {u"abc", 0.03f, u"a\nb\nc\n", 3},                // narrower than one glyph
      {u"", 0.55f, u"", 0},
  };
  for (const Case& c : cases) {
    drelTextElement* e = element(c.text.c_str(), 0, 0, c.width, 0.3f, 0, 0.1f);
    EXPECT_EQ(laid(e), c.want) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(e->lines, c.lines);
    EXPECT_FLOAT_EQ(e->scroll, 0.3f);
    EXPECT_FLOAT_EQ(e->scrollSpeed, -1.0f);
  }
  std::u16string longText(6000, u'x');
  drelTextElement* e = element(longText.c_str(), 0, 0, 1e6f, 1, 0, 0.001f);
  EXPECT_EQ(drelTextElementLength(e), DREL_TEXT_MAX);
  std::u16string words;
  for (int i = 0; i < 1100; i++) words += u"abcd ";
  e = element(words.c_str(), 0, 0, 0.45f, 1, 0, 0.1f);
  EXPECT_EQ(drelTextElementLength(e), DREL_TEXT_MAX);
  EXPECT_EQ(e->lines, 1024);   // 5119 / 5, the last one cut short
  TearDownElements();
}

using Drawing = TextRig;

TEST_F(Drawing, JustificationAndVerticalFlags) {
  struct Case {
    uint32_t flags;
    float x, y;   // where the 'A' of "AB" starts
  } cases[] = {
      {DREL_TEXT_TOP, 0.1f, 0.1f},
      {DREL_TEXT_BOTTOM, 0.1f, 0.25f},
      {0, 0.1f, 0.175f},
      {DREL_TEXT_TOP | DREL_TEXT_RIGHT, 0.5f, 0.1f},
      {DREL_TEXT_TOP | DREL_TEXT_HCENTRE, 0.3f, 0.1f},
      {DREL_TEXT_BOTTOM | DREL_TEXT_RIGHT, 0.5f, 0.25f},
  };
  for (const Case& c : cases) {
    beginFontFrame();
    drelTextElementDraw(element(u"AB", 0.1f, 0.1f, 0.5f, 0.2f, c.flags));
    EXPECT_TRUE(shows(c.x + 0.01f, c.y + 0.01f, 'A')) << c.flags;
    EXPECT_TRUE(shows(c.x + 0.06f, c.y + 0.04f, 'B')) << c.flags;
    EXPECT_TRUE(black(c.x - 0.01f, c.y + 0.01f)) << c.flags;
    EXPECT_TRUE(black(c.x + 0.01f, c.y - 0.01f)) << c.flags;
    EXPECT_TRUE(black(c.x + 0.11f, c.y + 0.01f)) << c.flags;
  }
  // Lines are clipped to the box: the third line starts at its bottom edge.
  beginFontFrame();
  drelTextElementDraw(element(u"A\nB\nC", 0.1f, 0.1f, 0.5f, 0.1f, DREL_TEXT_TOP));
  EXPECT_TRUE(shows(0.11f, 0.16f, 'B'));
  EXPECT_TRUE(black(0.11f, 0.21f));
  // A scroll speed that is not negative moves the text down by the scroll.
  drelTextElement* e = element(u"A", 0.1f, 0.1f, 0.5f, 0.2f, DREL_TEXT_TOP);
  e->scrollSpeed = 0;
  e->scroll = 0.1f;
  beginFontFrame();
  drelTextElementDraw(e);
  EXPECT_TRUE(black(0.11f, 0.11f));
  EXPECT_TRUE(shows(0.11f, 0.21f, 'A'));
  TearDownElements();
}

TEST_F(Drawing, SnapPutsCellsOnThe640By480Grid) {
  // Cells of 32.45 by 24.34 pixels: snapped to 32 by 24, ten of them end
  // at 320 and 240; unsnapped the tenth would reach 324 and 243.
  const char16_t* row = u"ABCDEFGHIJ";
  const char16_t* column = u"A\nB\nC\nD\nE\nF\nG\nH\nI\nJ";
  for (bool snap : {true, false}) {
    const uint32_t flags = DREL_TEXT_TOP | (snap ? DREL_TEXT_SNAP : 0);
    beginFontFrame();
    drelTextElementDraw(element(row, 0, 0, 1, 0.05f, flags, 32.45f / 640, 24.34f / 480));
    EXPECT_TRUE(shows(300.5f / 640, 0.01f, 'J'));
    EXPECT_EQ(black(322.5f / 640, 0.01f), snap);
    beginFontFrame();
    drelTextElementDraw(element(column, 0, 0, 0.06f, 1, flags, 32.45f / 640, 24.34f / 480));
    EXPECT_TRUE(shows(0.01f, 228.5f / 480, 'J'));
    EXPECT_EQ(black(0.01f, 241.5f / 480), snap);
  }
  // The first line's y and the box's x are snapped too.
  beginFontFrame();
  drelTextElementDraw(element(u"A", 10.6f / 640, 10.6f / 480, 0.5f, 0.5f, DREL_TEXT_TOP | DREL_TEXT_SNAP));
  EXPECT_TRUE(shows(11.5f / 640, 11.5f / 480, 'A'));
  EXPECT_TRUE(black(10.5f / 640, 11.5f / 480));
  EXPECT_TRUE(black(11.5f / 640, 10.5f / 480));
  TearDownElements();
}

using Boxes = TextRig;

TEST_F(Boxes, FramedMessageBoxAndTheNumbersItTakes) {
  ASSERT_TRUE(twWrite("data/textbox2.tex", twSolid({}, {255, 0, 0, 255})));
  ASSERT_TRUE(twWrite("data/textbox1.tex", twSolid({}, {0, 255, 0, 255})));
  strings({entry(7, u"A")});
  drelDialogInit();   // looks the box textures up again
  EXPECT_EQ(drelMessageBoxCreate(0.3f, 0.3f, 0.3f, 0.2f, 7, 1), 0);
  beginFontFrame();
  drelDialogDraw();
  EXPECT_TRUE(sameColour(px(0.285f, 0.285f), {255, 0, 0, 255}));   // corner
  EXPECT_TRUE(sameColour(px(0.45f, 0.285f), {0, 255, 0, 255}));    // top edge
  EXPECT_TRUE(sameColour(px(0.615f, 0.4f), {0, 255, 0, 255}));     // right edge
  EXPECT_TRUE(sameColour(px(0.32f, 0.32f), {255, 0, 0, 255}));     // centre
  // The text in grey 0.8, centred both ways and snapped.
  EXPECT_TRUE(showsGrey(0.45f, 0.4f, 'A', 0.8f));
  EXPECT_TRUE(sameColour(px(0.41f, 0.4f), {255, 0, 0, 255}));   // 'A' is 0.05 wide around 0.45

  for (int n = 1; n < DREL_MESSAGE_BOXES; n++) EXPECT_EQ(drelMessageBoxCreate(0, 0, 0.1f, 0.1f, 7, 0), n);
  EXPECT_EQ(drelMessageBoxCreate(0, 0, 0.1f, 0.1f, 7, 0), -1);
  drelMessageBoxDestroy(7);
  drelMessageBoxDestroy(3);
  EXPECT_EQ(drelMessageBoxCreate(0, 0, 0.1f, 0.1f, 7, 0), 7);   // the count is 1 + the highest used slot
  for (int n : {-1, 8, 3, 100}) {   // outside the used slots: ignored
    drelMessageBoxDestroy(n);
    drelMessageBoxSetText(n, 7);
    drelEditString(n, "x");
  }
  EXPECT_EQ(drelGetEditString()[0], 0);
}

TEST_F(Boxes, CheckpointSnapshotFramesItsPictureAndReleasesIt) {
  ASSERT_TRUE(twWrite("data/textbox2.tex", twSolid({}, {255, 0, 0, 255})));
  ASSERT_TRUE(twWrite("data/textbox1.tex", twSolid({}, {0, 255, 0, 255})));
  ASSERT_TRUE(twWrite("data/shot.tex", twSolid({}, {0, 0, 255, 255})));
  strings({entry(5, u"A")});
  drelDialogInit();
  drelShowCheckpointSnapshot("shot", 5);
  ztResourceRecord* shot = ztFindResource("shot", ".tex");
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->refCount, 1);
  beginFontFrame();
  drelDialogDraw();
  EXPECT_TRUE(sameColour(px(0.6375f, 0.4727f), {0, 0, 255, 255}));   // the picture
  EXPECT_TRUE(sameColour(px(0.447f, 0.282f), {255, 0, 0, 255}));     // the frame's corner
  EXPECT_TRUE(showsGrey(0.6375f, 0.712f, 'A', 0.7f));                 // the caption
  drelHideCheckpointSnapshot();
  EXPECT_EQ(shot->refCount, 0);
  beginFontFrame();
  drelDialogDraw();
  EXPECT_TRUE(black(0.6375f, 0.4727f));
  // Without a picture only the caption shows; a missing one draws nothing.
  drelShowCheckpointSnapshot(nullptr, 5);
  drelShowCheckpointSnapshot("nosuch", 5);
  beginFontFrame();
  drelDialogDraw();
  EXPECT_TRUE(black(0.447f, 0.282f));
  EXPECT_TRUE(showsGrey(0.6375f, 0.712f, 'A', 0.7f));
}

// A save file of a 2 x 2 thumbnail, its rows bottom first as a frame grab
// gives them, and a description.
void putSave(const char* name, const char* description) {
  std::vector<uint8_t> file(196746);
  file[0] = 7;
  memcpy(&file[4], description, strlen(description));
  file[132] = 2;
  const uint8_t rows[12] = {0, 0, 255, 255, 255, 0,     // bottom: blue, yellow
                            255, 0, 255, 0, 255, 255};  // top: magenta, cyan
  memcpy(&file[136], rows, sizeof rows);
  std::filesystem::create_directories("save");
  ASSERT_TRUE(mwSave(std::string("save/") + name, file));
}

TEST_F(Boxes, InstantSaveThumbnailIsFramedUprightAndGoesWithALevelChange) {
  ASSERT_TRUE(twWrite("data/textbox2.tex", twSolid({}, {255, 0, 0, 255})));
  ASSERT_TRUE(twWrite("data/textbox1.tex", twSolid({}, {0, 255, 0, 255})));
  strings({});
  drelDialogInit();
  putSave("s.sav", "A");
  // The picture's texel centres, the frame's corner and the caption.
  auto drawn = [] {
    beginFontFrame();
    drelDialogDraw();
    return sameColour(px(0.545f, 0.380156f), {255, 0, 255, 255}) &&
           sameColour(px(0.73f, 0.380156f), {0, 255, 255, 255}) &&
           sameColour(px(0.545f, 0.565156f), {0, 0, 255, 255}) &&
           sameColour(px(0.73f, 0.565156f), {255, 255, 0, 255}) &&
           sameColour(px(0.445f, 0.28f), {255, 0, 0, 255}) && showsGrey(0.6375f, 0.712f, 'A', 0.7f);
  };
  drelShowInstantSaveScreenShot("s.sav", -1);
  ztResourceRecord* shot = drelInstantScreenShotPicture();
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(drawn());
  drelDialogClearAll();
  EXPECT_EQ(drelInstantScreenShotText(), nullptr);
  EXPECT_EQ(shot->refCount, 0);
  beginFontFrame();
  drelDialogDraw();
  EXPECT_TRUE(black(0.545f, 0.380156f));
  EXPECT_TRUE(black(0.6375f, 0.712f));

  drelShowInstantSaveScreenShot("s.sav", -1);
  EXPECT_TRUE(drawn());
  drelSceneGraphInit();
  drelLuaDoString("function level() end");
  drelNewGame(1, 0, 0);
  drelChangeLevel();
  EXPECT_EQ(drelInstantScreenShotPicture(), nullptr);
  beginFontFrame();
  drelDialogDraw();
  EXPECT_TRUE(black(0.545f, 0.380156f));
  drelSceneGraphShutdown();
}

TEST_F(Boxes, TextEntryTypesCancelsAndAccepts) {
  strings({entry(7, u"")});
  klInitControl(150, 10);
  klMakeCommand(DREL_COM_MENUSELECT, "menuselect", 4, 0, 0);
  klBindCommandI(DREL_COM_MENUSELECT, 'M');
  ASSERT_EQ(drelMessageBoxCreate(0.1f, 0.1f, 0.5f, 0.1f, 7, 0), 0);
  std::string initial(300, 'k');
  drelEditString(0, initial.c_str());
  EXPECT_EQ(std::string(drelGetEditString()), std::string(255, 'k'));
  drelEditString(0, "ab");
  EXPECT_FALSE(klIsControlEnabled());
  ztAddTextEvent('c');
  drelDialogUpdate();
  EXPECT_STREQ(drelGetEditString(), "abc");
  EXPECT_EQ(drelGetEditResult(), 0);
  // Drawn over the box: the text and the cursor after it.
  beginFontFrame();
  drelDialogDraw();
  EXPECT_TRUE(showsGrey(0.11f, 0.12f, 'a', 0.8f));
  EXPECT_TRUE(showsGrey(0.21f, 0.12f, 'c', 0.8f));
  EXPECT_TRUE(showsGrey(0.26f, 0.12f, '_', 0.8f));
  ztAddTextEvent(KLU_KEY_ESCAPE);
  drelDialogUpdate();
  EXPECT_EQ(drelGetEditResult(), 2);
  EXPECT_TRUE(klIsControlEnabled());

  drelEditString(0, "ab");
  ztAddTextEvent(KLU_KEY_ENTER);
  drelDialogUpdate();
  EXPECT_TRUE(klIsControlEnabled());
  EXPECT_EQ(drelGetEditResult(), 0);   // until the menu's select fires
  drelDialogUpdate();
  EXPECT_EQ(drelGetEditResult(), 0);
  ztBeginTextInput();   // an event of the key that the menu's select is bound to
  ztAddTextEvent('M');
  klUpdateCommand(DREL_COM_MENUSELECT);
  drelDialogUpdate();
  EXPECT_EQ(drelGetEditResult(), 1);
  EXPECT_STREQ(drelGetEditString(), "ab");
  ztEndTextInput();
  klFreeControl();
}

using Conversation = TextRig;

TEST_F(Conversation, BoxModelPortraitAndTextAtTheBottom) {
  mwModel box = mwTwoSlot();
  box.slots[1].name = "portrait";
  ASSERT_TRUE(mwSave("data/dialog.mod", mwWriteModel(box)));
  ASSERT_TRUE(mwSave("data/kurthead.mod", mwWriteModel(mwCube())));
  strings({entry(3, u"AB")});
  drelDialogPanel(3, 3, 0, DIALOGFLAG_BOTTOM);
  EXPECT_FALSE(drelDialogIsDone());
  drelDialogUpdate();
  KLGOB* panel = drelDialogGetObject();
  ASSERT_NE(panel, nullptr);
  EXPECT_STREQ(panel->name, "gobdialog");
  EXPECT_EQ(drelGetGobType(panel), DREL_DIALOG_TYPE);
  EXPECT_EQ(klSceneGetGob(gui, 0), panel);
  KLGOB* model = drelDialogBoxObject();
  ASSERT_NE(model, nullptr);
  EXPECT_STREQ(model->name, "dlgmodel");
  EXPECT_EQ(model->parent, panel->handle);
  EXPECT_NEAR(model->position.y, 0.00058f, 1e-7f);
  EXPECT_NEAR(model->position.z, 3.87655f, 1e-6f);
  EXPECT_NEAR(model->orientation.x, std::sqrt(0.5f), 1e-6f);
  KLGOB* face = klGobGetChild(model, 0);
  ASSERT_NE(face, nullptr);
  EXPECT_STREQ(face->name, "dlgportrait");
  ASSERT_NE(face->model, nullptr);
  EXPECT_TRUE(face->flags & KLGOB_ONSLOT);
  EXPECT_EQ(face->parentSlot, 1);
  EXPECT_FALSE(klGobIsStasis(model));
  for (int i = 0; i < 4; i++) drelDialogUpdate();
  EXPECT_FLOAT_EQ(drelDialogFade(), 1.0f);
  beginFontFrame();
  drelDialogDraw();
  // "AB" is 0.1 wide, centred vertically in the box at 0.18, 0.765, 0.78 by 0.15.
  const float y = 0.765f + (0.15f - 0.04375f) / 2 + 0.02f;
  EXPECT_FALSE(black(0.185f, y));
  EXPECT_FALSE(black(0.235f, y));
  EXPECT_TRUE(black(0.285f, y));
  // HUD text under a bottom line: skipped below 0.66, drawn above it.
  ztSetColor(1, 1, 1, 1);
  drelDrawHudText("A", 0.5f, 0.7f, 0.05f, 0.05f);
  drelDrawHudText("A", 0.5f, 0.4f, 0.05f, 0.05f);
  EXPECT_TRUE(black(0.51f, 0.71f));
  EXPECT_TRUE(shows(0.51f, 0.41f, 'A'));
  // Hidden: the box goes into stasis and the text is not drawn.
  drelDialogSetHide(1);
  drelDialogUpdate();
  EXPECT_TRUE(klGobIsStasis(model));
  beginFontFrame();
  drelDialogDraw();
  EXPECT_TRUE(black(0.185f, y));
  drelDialogSetHide(0);
  drelDialogSetHide(0);   // the counter does not go below 0
  drelDialogUpdate();
  EXPECT_FALSE(klGobIsStasis(model));
  drelDialogDestroy();
  EXPECT_TRUE(drelDialogIsDone());
  EXPECT_EQ(drelDialogGetObject(), nullptr);
  EXPECT_TRUE(panel->flags & KLGOB_DELETED);
}

TEST_F(Conversation, MissingModelsAndTextStillMakeALine) {
  strings({entry(3, u"")});
  drelDialogPanel(3, 99, 0, DIALOGFLAG_TOP);
  drelDialogUpdate();
  ASSERT_NE(drelDialogGetObject(), nullptr);
  EXPECT_EQ(drelDialogLineHeight(), 0);   // no text: no element
  beginFontFrame();
  drelDialogDraw();
  EXPECT_EQ(1.0f / 32 + untilDone(1), 0.25f + 2.0f / 32);   // no time of its own: fades only
  // Not allowed: nothing is queued.
  drelDialogEnable(0);
  drelDialogPanel(3, 0, 0, 0);
  EXPECT_TRUE(drelDialogIsDone());
}

TEST_F(Conversation, HundredCharactersTakeEightSecondsPlusFades) {
  strings({entry(1, std::u16string(100, u'a'))});
  drelDialogPanel(1, 0, 0, 0);
  const float t = untilDone(20);
  // Fading in and out take 1/8 s each; the start, the turn to fading out
  // and the end take one update each.
  EXPECT_NEAR(t, 8.0f + 0.25f + 2.0f / 32, 1e-4f);
}

TEST_F(Conversation, SecondPanelFadesTheFirstOutAndStartsNextUpdate) {
  strings({entry(1, u"first"), entry(2, u"second")});
  drelDialogPanel(1, 0, 0, 0);
  for (int i = 0; i < 10; i++) drelDialogUpdate();
  KLGOB* first = drelDialogGetObject();
  ASSERT_NE(first, nullptr);
  drelDialogPanel(2, 0, 0, 0);
  drelDialogPanel(2, 0, 0, 0);   // replaces the queued one
  int updates = 0;
  while (drelDialogGetObject() == first && updates < 100) {
    drelDialogUpdate();
    updates++;
  }
  EXPECT_EQ(updates, 1 + 4);   // the turn, then 1/8 s of fading
  EXPECT_EQ(drelDialogGetObject(), nullptr);
  drelDialogUpdate();
  KLGOB* second = drelDialogGetObject();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  int live = 0;
  for (int i = 0; KLGOB* g = klSceneGetGob(gui, i); i++) live += !(g->flags & KLGOB_DELETED);
  EXPECT_EQ(live, 1);
}

TEST_F(Conversation, TheFactorysType1000QueuesALineFromItsParameters) {
  strings({entry(4, u"AB")});
  const uint32_t params[4] = {drelParamFromFloat(4.9f), drelParamFromFloat(3), 0,
                              drelParamFromFloat((float)DIALOGFLAG_TOP)};
  KLGOB* made = drelCreateObject("talker", DREL_DIALOG_TYPE, gui, nullptr, -1, nullptr, nullptr, nullptr, params);
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(drelDialogIsDone());
  drelDialogUpdate();
  EXPECT_EQ(drelDialogGetObject(), made);
  for (int i = 0; i < 4; i++) drelDialogUpdate();
  beginFontFrame();
  drelDialogDraw();
  // Text 4 at the top: the box at 0.04, 0.085.
  EXPECT_FALSE(black(0.045f, 0.085f + (0.15f - 0.04375f) / 2 + 0.02f));
}

// The box model drawn by the GUI scene's camera (at the origin, looking
// along +Z at the box 3.87655 ahead), its transparency following the fade.
TEST_F(Conversation, BoxModelSeenThroughTheGuiCamera) {
  klLightInit();
  klPolyhedronInit();
  klXformInit();
  klXformLoadIdentity();
  for (auto [model, texture, colour] : {std::tuple{"dialog", "boxtan", std::vector<uint8_t>{200, 100, 50}},
                                        std::tuple{"dialogtop", "boxblue", std::vector<uint8_t>{40, 80, 240}}}) {
    mwModel m = mwCube(0.5f);
    m.textures[0].name = texture;
    m.slots[0].values[2] = 1;   // unlit: the texture's own colour
    m.slots[0].twoSided = 1;
    ASSERT_TRUE(mwSave(std::string("data/") + model + ".mod", mwWriteModel(m)));
    twHeader h;
    h.width = h.height = 2;
    h.components = 3;
    ASSERT_TRUE(twWrite(std::string("data/") + texture + ".tex", twSolid(h, colour)));
  }
  strings({entry(3, u"AB")});
  KLGOB* camera = klGobCreate("guicamera");
  camera->camera = klGobGCCreate();
  QuatFromAxisAngle(&camera->orientation, &klAxisX, klPi / 2);
  klGobAttach(gui, nullptr, camera, -1);
  auto centre = [&] {
    for (int i = 0; i < 1000 && ztIsLoadingResources(); i++) ztUpdateResources();
    ztSetClearColor(0, 0, 0);
    ztClearScreen();
    klSceneBuildLists(gui);
    ztBegin2D();   // as the frame draws the GUI scene
    klSceneRender(gui);
    ztEnd2D();
    return px(0.5f, 0.5f);
  };
  auto near = [](Rgba p, int r, int g, int b) {
    return std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3;
  };
  drelDialogPanel(3, 0, 0, DIALOGFLAG_BOTTOM);
  drelDialogUpdate();   // starts at fade 0
  EXPECT_TRUE(near(centre(), 0, 0, 0));
  drelDialogUpdate();
  drelDialogUpdate();   // fade 0.5: the cube's near and far faces each
  Rgba half = centre();  // blend half over black, 1 - 0.5 x 0.5 in all
  EXPECT_TRUE(near(half, 150, 75, 37)) << (int)half.r << " " << (int)half.g << " " << (int)half.b;
  drelDialogUpdate();
  drelDialogUpdate();
  Rgba full = centre();
  EXPECT_TRUE(near(full, 200, 100, 50)) << (int)full.r << " " << (int)full.g << " " << (int)full.b;
  EXPECT_TRUE(black(0.02f, 0.02f));
  drelDialogSetHide(1);
  drelDialogUpdate();
  EXPECT_TRUE(near(centre(), 0, 0, 0));
  drelDialogSetHide(0);
  drelDialogDestroy();
  drelDialogPanel(3, 0, 0, DIALOGFLAG_TOP);
  for (int i = 0; i < 5; i++) drelDialogUpdate();
  Rgba top = centre();
  EXPECT_TRUE(near(top, 40, 80, 240)) << (int)top.r << " " << (int)top.g << " " << (int)top.b;
  drelDialogDestroy();
  klSceneReset(gui);
  klGobFlushDeleted(gui);
  klPolyhedronShutdown();
  klLightShutdown();
}

TEST_F(Conversation, SixLinesShrinkTheLineHeight) {
  strings({entry(1, u"aaaaaaaaaaaaaa bbbbbbbbbbbbbb cccccccccccccc dddddddddddddd eeeeeeeeeeeeee ffffffffffffff"),
           entry(2, u"a\nb\nc\nd")});
  drelDialogPanel(1, 0, 0, 0);
  drelDialogUpdate();
  EXPECT_FLOAT_EQ(drelDialogLineHeight(), 0.04375f * 4 / 6);
  drelDialogDestroy();
  drelDialogPanel(2, 0, 0, 0);
  drelDialogUpdate();
  EXPECT_FLOAT_EQ(drelDialogLineHeight(), 0.04375f);
}

using Timed = TextRig;

TEST_F(Timed, ZoomSlotsPlacesAndFades) {
  strings({entry(4, u"ZOOM")});
  drelZoomMessage(0);
  float x, y, zoom;
  EXPECT_FALSE(drelZoomSlotGet(0, &x, &y, &zoom));
  for (int i = 0; i < 4; i++) drelZoomMessage(4);
  const float want[] = {0.45f, 0.57f, 0.33f, 0.69f};
  for (int i = 0; i < 4; i++) {
    ASSERT_TRUE(drelZoomSlotGet(i, &x, &y, &zoom));
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_NEAR(y, want[i], 1e-6f) << i;
  }
  EXPECT_FALSE(drelZoomSlotGet(4, &x, &y, &zoom));
  ztSetRealDeltaT(0.35f);
  drelDialogUpdate();
  drelZoomSlotGet(0, &x, &y, &zoom);
  EXPECT_NEAR(zoom, std::sqrt(0.5f), 1e-6f);
  ztSetRealDeltaT(0.45f);
  drelDialogUpdate();   // 0.8 s: held
  drelZoomSlotGet(0, &x, &y, &zoom);
  EXPECT_FLOAT_EQ(zoom, 1.0f);
  ztSetRealDeltaT(0.25f);
  drelDialogUpdate();   // 1.05 s: 0.2 s of the fade-out left
  drelZoomSlotGet(0, &x, &y, &zoom);
  EXPECT_NEAR(zoom, std::sqrt(0.2f / 0.3f), 1e-5f);
  ztSetRealDeltaT(0.25f);
  drelDialogUpdate();
  EXPECT_FALSE(drelZoomSlotGet(0, &x, &y, &zoom));
  // With all eight taken the last slot is reused.
  for (int i = 0; i < 9; i++) drelZoomMessage(4);
  ASSERT_TRUE(drelZoomSlotGet(7, &x, &y, &zoom));
  EXPECT_NEAR(y, 0.45f - 4 * 0.12f * -1, 1e-6f);
}

TEST_F(Timed, CreditsScrollOutThenStopAndDimmingComesBack) {
  strings({entry(552, u"A\n"), entry(553, u"B\n"), entry(562, u"C\n"), entry(563, u"D\n"), entry(554, u"E\n"),
           entry(555, u"F"), entry(622, u"\nEXTRA")});
  EXPECT_TRUE(drelCreditsIsDone());
  drelShowCredits(1);
  EXPECT_EQ(drelGetIdleDim(), 0);
  EXPECT_FALSE(drelCreditsIsDone());
  // Seven lines in a box of 1.0: done once the scroll is below 0.
  drelCreditsSetSpeed(0.0625f);
  ztSetRealDeltaT(1.0f);
  int seconds = 0;
  while (!drelCreditsIsDone() && seconds < 100) {
    drelDialogUpdate();
    seconds++;
  }
  EXPECT_EQ(seconds, 17);   // 1.0 - 17 / 16 < 0
  drelDialogUpdate();
  drelDialogUpdate();
  EXPECT_TRUE(drelCreditsIsDone());   // and it no longer scrolls: 'B' from -0.0208 to 0.0208
  beginFontFrame();
  drelDialogDraw();
  EXPECT_TRUE(showsGrey(0.5f, 0.01f, 'B', 0.7f));
  EXPECT_TRUE(showsGrey(0.5f, 0.03f, 'C', 0.7f));
  drelHideCredits();
  EXPECT_EQ(drelGetIdleDim(), 1);
}

TEST_F(Timed, ToolTipGoesOnGameTime) {
  strings({entry(9, u"A")});
  drelShowToolTipMessage(0.1f, 0.1f, 0.5f, 0.1f, 0.5f, 9);
  ztSetDeltaT(0);
  ztSetRealDeltaT(1.0f);
  drelDialogUpdate();
  beginFontFrame();
  drelDialogDraw();
  EXPECT_FALSE(black(0.35f, 0.15f));
  ztSetDeltaT(0.25f);
  drelDialogUpdate();
  drelDialogUpdate();
  beginFontFrame();
  drelDialogDraw();
  EXPECT_TRUE(black(0.35f, 0.15f));
}

TEST_F(Timed, DemoCaptionInTheSecondHalfOfEverySecond) {
  strings({entry(188, u"A")});
  drelShowDemoCaption(0, 0.0667f, 1.0f, 0.05f, 188);
  ztSetDeltaT(0.25f);
  const bool want[] = {false, false, true, false, false, false, true};
  for (bool shown : want) {
    beginFontFrame();
    drelDialogDraw();
    EXPECT_EQ(!black(0.5f, 0.0667f + 0.025f), shown);
  }
}

TEST_F(Timed, ClearAllKeepsTheTerminalAndTheVisibleSwitch) {
  strings({entry(1, u"text")});
  drelShowComputerMessage(0, 0, 1, 1, 1);
  drelDialogSetVisible(0);
  drelShowLegalMumboJumbo(1);
  drelShowCredits(0);
  drelDialogSetHide(1);
  drelDialogEnable(0);
  drelDialogClearAll();
  EXPECT_EQ(drelDialogGetVisible(), 0);
  EXPECT_EQ(drelComputerMessageDone(), 0);
  EXPECT_EQ(drelGetIdleDim(), 1);
  drelDialogPanel(1, 0, 0, 0);   // allowed again
  EXPECT_FALSE(drelDialogIsDone());
}

// The platform's sound on a loopback device that renders one update's worth
// of sound (1/32 s) at each update.
class Voiced : public TextRig {
 protected:
  void SetUp() override {
    TextRig::SetUp();
    ASSERT_TRUE(mwSave("data/amb_comp4.wav", riffWave(1, 22050, 16, sinePcm(22050, 50, 30000))));
    ASSERT_TRUE(mwSave("data/voice1.wav", riffWave(1, 22050, 16, sinePcm(22050 / 2, 50, 30000))));
    ASSERT_EQ(hsndCreateLoopback(44100, &dev), HSND_OK);
    ztSndUseDevice(dev);
    ASSERT_EQ(ztSndInit(), 0);
    ztSndSetEnvEnabled(0);
  }
  void TearDown() override {
    drelDialogInit();
    klSceneReset(gui);
    ztSndShutdown();
    TextRig::TearDown();
  }
  double loudness() { return rms(render(dev, 44100 / 32), -1); }
  HSndDevice* dev = nullptr;
};

TEST_F(Voiced, SixtyTerminalCharactersTakeTwoSecondsThenTheTail) {
  strings({entry(1, std::u16string(60, u'A'))});
  drelShowComputerMessage(0, 0, 1, 1, 1);
  EXPECT_GT(loudness(), 1000);
  ztSetDeltaT(0);   // typing runs on measured time
  int draws = 0;
  while (!drelComputerMessageDone() && draws < 1000) {
    drelDialogDraw();
    draws++;
    if (draws == 63) {
      EXPECT_GT(loudness(), 1000) << "heard while typing";
    }
  }
  // 64 draws type 60 characters (2 s), the next stops the sound, and 32
  // more run the one-second tail out.
  EXPECT_EQ(draws, 64 + 1 + 31);
  EXPECT_LT(loudness(), 1);
  drelHideComputerMessage();
  EXPECT_TRUE(drelComputerMessageDone());
}

TEST_F(Voiced, PausedGameStillHearsTheTerminal) {
  strings({entry(1, u"AB")});
  ztSndPauseAll();
  drelShowComputerMessage(0, 0, 1, 1, 1);
  EXPECT_GT(loudness(), 1000);
  ztSndResumeAll();
}

TEST_F(Voiced, SubtitlesOffKeepTheVoiceAndItEndsTheLine) {
  strings({entry(1, u"A", "voice1")});
  drelDialogSetVisible(0);
  drelDialogPanel(1, 0, 0, 0);
  drelDialogUpdate();
  KLGOB* box = drelDialogBoxObject();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(klGobIsStasis(box));
  ztResourceRecord* voice = ztFindResource("voice1", ".wav");
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->refCount, 1);
  float t = 1.0f / 32;
  bool heard = false;
  while (!drelDialogIsDone() && t < 5) {
    heard |= loudness() > 1000;
    drelDialogUpdate();
    t += 1.0f / 32;
  }
  EXPECT_TRUE(heard);
  // Half a second of voice, then the turn and 1/8 s of fading out; the
  // line's own time (0.08 s) plays no part.
  EXPECT_GT(t, 0.5f);
  EXPECT_LT(t, 0.5f + 0.125f + 4.0f / 32);
  EXPECT_EQ(voice->refCount, 0);   // released with the line
}

// The Doctor's HUD numbers in their colours: the hitpoints right-aligned on
// 0.792, the counts above 1 of each hand's slots up to the first empty one,
// never the empty hand's, none for a hidden list.
TEST_F(Drawing, TheDoctorsHudNumbers) {
  KLGOB* doc = klGobCreate("doc");
  drelGobRecord* r = drelGobRecordCreate(doc);
  drelDocData d{};
  ASSERT_TRUE(drelInventoryInit(&d.hands[0], DREL_DOC_HAND_SLOTS, 0));
  ASSERT_TRUE(drelInventoryInit(&d.hands[1], DREL_DOC_HAND_SLOTS, 0));
  r->classData = &d;
  drelGobSetClass(doc, GOBCLASS_DOC);
  r->hitPoints = 60;
  drelInventoryAdd(&d.hands[0], DREL_INVENTORY_EMPTY_HAND, 5);
  drelInventoryAdd(&d.hands[0], OBJ_TOASTER, 3);
  drelInventoryAdd(&d.hands[0], OBJ_BOOZE, 1);
  drelInventoryAdd(&d.hands[1], DREL_INVENTORY_EMPTY_HAND, 1);
  drelInventoryAdd(&d.hands[1], OBJ_POP, 2);
  d.hands[1].slots[3] = {OBJ_PIPES, 7, 0, KLGOB_NONE};   // past the first empty slot
  auto tinted = [](float x, float y, int code, float r, float g, float b) {
    const Rgba p = px(x, y);
    const std::array<uint8_t, 4> c = fwCellColour(code);
    return std::abs(p.r - c[0] * r) <= 3 && std::abs(p.g - c[1] * g) <= 3 && std::abs(p.b - c[2] * b) <= 3;
  };
  beginFontFrame();
  drelDocDrawHud(doc);
  // "60": two cells of 0.054, each 0.027 of text width to the left of 0.792.
  const float hx = 0.792f - 2 * 0.027f, hy = 0.842f + 0.02f;
  EXPECT_TRUE(tinted(hx + 0.01f, hy, '6', 1.0f, 0.84f, 0.33f));
  EXPECT_TRUE(tinted(hx + 0.064f, hy, '0', 1.0f, 0.84f, 0.33f));
  EXPECT_TRUE(black(hx - 0.01f, hy));
  // Slot 1 of the left hand: 3 at 0.105 - 0.02, 0.855 - 0.1162.
  const float y1 = 0.855f - 0.1162f + 0.02f;
  EXPECT_TRUE(tinted(0.085f + 0.01f, y1, '3', 1.0f, 0.43f, 0.53f));
  EXPECT_TRUE(tinted(0.875f + 0.01f, y1, '2', 1.0f, 0.43f, 0.53f));
  EXPECT_TRUE(black(0.085f + 0.01f, 0.855f + 0.02f));                      // the empty hand's 5
  EXPECT_TRUE(black(0.085f + 0.01f, 0.855f - 2 * 0.1162f + 0.02f));        // a count of 1
  EXPECT_TRUE(black(0.875f + 0.01f, 0.855f - 3 * 0.1162f + 0.02f));        // past the end
  drelInventorySetVisible(&d.hands[0], 0);
  beginFontFrame();
  drelDocDrawHud(doc);
  EXPECT_TRUE(black(0.085f + 0.01f, y1));
  EXPECT_TRUE(tinted(0.875f + 0.01f, y1, '2', 1.0f, 0.43f, 0.53f));
  r->classData = nullptr;
  drelInventoryFree(&d.hands[0]);
  drelInventoryFree(&d.hands[1]);
  klGobDelete(doc);
}


// Hyde's hitpoints in white, right-aligned on 0.883 by 0.021 of their width.
TEST_F(Drawing, HydesHudNumber) {
  KLGOB* hyde = klGobCreate("hyde");
  drelGobRecord* r = drelGobRecordCreate(hyde);
  drelHydeData h{};
  r->classData = &h;
  drelGobSetClass(hyde, GOBCLASS_HYDE);
  r->hitPoints = 240;
  beginFontFrame();
  drelHydeDrawHud(hyde);
  const float x = 0.883f - 3 * 0.021f, y = 0.848f + 0.02f;
  for (int i = 0; i < 3; i++) {
    const Rgba p = px(x + 0.042f * (float)i + 0.01f, y);
    const std::array<uint8_t, 4> c = fwCellColour("240"[i]);
    EXPECT_TRUE(std::abs(p.r - c[0]) <= 3 && std::abs(p.g - c[1]) <= 3 && std::abs(p.b - c[2]) <= 3) << i;
  }
  EXPECT_TRUE(black(x - 0.01f, y));
  r->classData = nullptr;
  klGobDelete(hyde);
}

}  // namespace
