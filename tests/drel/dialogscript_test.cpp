// The dialog, message and string functions of the game package driven by a
// fixture script (tests/drel/scripts/dialogedges.lua) through the real
// script host with numbers outside their ranges, on the test window with
// the loopback sound device, updated and drawn in between.
#include <gtest/gtest.h>

#include <string>

#include "drel/dreldialog.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelstr.h"
#include "gamerig.h"
#include "glwindow.h"
#include "host/hsound.h"
#include "kelm/klcommand.h"
#include "kelm/klfont.h"
#include "kelm/klgobgm.h"
#include "kelm/klmodel.h"
#include "kelm/klstrtab.h"
#include "kelm/kltexture.h"
#include "klu/kluconsole.h"
#include "sndrig.h"
#include "strentry.h"
#include "dialogfonts.h"
#include "tests/kelm/fontrig.h"
#include "tools/modwrite.h"
#include "zent/ztsnd.h"
#include "zent/zttexture.h"
#include "zent/zttime.h"

namespace {

class DialogScript : public GameRig {
 protected:
  static void SetUpTestSuite() { openGLWindow(640, 480, 0, 0); }
  void SetUp() override {
    drelLuaUseGamePackage();
    GameRig::SetUp();
    ztClearTextureSlots();
    klTextureInit();
    klStringTableInit();
    makeDialogFonts(dialogFont, textFont);
    ASSERT_TRUE(swWrite("data/drel.str",
                        swBuild({entry(1, u"spoken line", "voice1"), entry(5, u"zero"), entry(6, u"six"),
                                 entry(7, u"box text"), entry(8, u"%0%0%0%0%0%0%0%0%0%0%0%0%0%0%0%0%0%0"),
                                 entry(9, std::u16string(6000, u'w')), entry(100, u"%0|%1|%9"),
                                 entry(180, u"legal"), entry(552, u"credits")})));
    drelSetStringFile("drel");
    ASSERT_TRUE(mwSave("data/amb_comp4.wav", riffWave(1, 22050, 16, sinePcm(22050, 50, 30000))));
    ASSERT_TRUE(mwSave("data/voice1.wav", riffWave(1, 22050, 16, sinePcm(22050 / 4, 50, 30000))));
    ASSERT_EQ(hsndCreateLoopback(44100, &dev), HSND_OK);
    ztSndUseDevice(dev);
    ASSERT_EQ(ztSndInit(), 0);
    ztSetRealDeltaT(1.0f / 32);
    ztSetDeltaT(1.0f / 32);
    drelDialogInit();
  }
  void TearDown() override {
    drelDialogInit();
    klSceneReset(gui);
    ztSndShutdown();
    klFontFree(textFont);
    klFontFree(dialogFont);
    drelStringShutdown();
    GameRig::TearDown();
    drelLuaSetGamePackage(nullptr);
  }
  void updates(int n) {
    for (int i = 0; i < n; i++) {
      drelDialogUpdate();
      beginFontFrame();
      drelDialogDraw();
      render(dev, 44100 / 32);
    }
  }
  static std::string tagged(int id) {
    char16_t t[64];
    drelStringGetTagged(id, 64, t, nullptr);
    return std::string(t, t + std::char_traits<char16_t>::length(t));
  }
  klFont* dialogFont = nullptr;
  klFont* textFont = nullptr;
  HSndDevice* dev = nullptr;
};

TEST_F(DialogScript, NumbersOutOfRangeAreIgnoredOrHeldToTheirRange) {
  script("dialogedges");
  run("drelDialogPanel(1, 1, 0/0, 1)");
  EXPECT_NE(consoleText().find("drelDialogPanel: argument 3 is not a finite number"), std::string::npos);
  kluClearConsole();
  run("first()");
  EXPECT_EQ(consoleText(), "");
  // Tags outside 0 to 9 change nothing; an id no table holds empties tag 1.
  EXPECT_EQ(tagged(100), "zero||");
  EXPECT_EQ(text("boxNumbers"), "0,1,2,3,4,5,6,7,-1");
  EXPECT_EQ(number("full"), -1);
  EXPECT_EQ(number("editAfterOdd"), 0);
  EXPECT_EQ(number("reused"), 7);
  EXPECT_EQ(number("editLength"), 255);
  EXPECT_FALSE(klIsControlEnabled());   // the one entry into a used box
  EXPECT_EQ(number("visibleAfterNan"), 0);
  EXPECT_EQ(drelDialogGetVisible(), 1);
  float x, y, zoom;
  for (int slot = 0; slot < DREL_ZOOM_SLOTS; slot++) EXPECT_TRUE(drelZoomSlotGet(slot, &x, &y, &zoom)) << slot;

  updates(64);   // two seconds: the spoken line and every zoom end
  run("later()");
  EXPECT_EQ(consoleText(), "");
  EXPECT_EQ(number("creditsDone"), 1);
  EXPECT_EQ(number("dialogDone"), 1);
  EXPECT_EQ(number("editAfterDestroy"), 2);
  EXPECT_TRUE(klIsControlEnabled());
  for (int slot = 0; slot < DREL_ZOOM_SLOTS; slot++) EXPECT_FALSE(drelZoomSlotGet(slot, &x, &y, &zoom)) << slot;
  EXPECT_EQ(tagged(100), "||");
  // Boxes 0 to 3 and 5 to 7 are left: the free slot 4 is below the count.
  updates(4);
  EXPECT_EQ(drelMessageBoxCreate(0, 0, 1, 1, 7, 0), -1);
  EXPECT_EQ(drelGetIdleDim(), 1);
}

}  // namespace
