// The Doctor's sixteen script functions through the host's game package:
// each reaches a live Doctor, and a nil or a gone one is no error and
// changes nothing.
#include <gtest/gtest.h>

#include "docfix.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "kelm/klanim.h"

namespace {

// The game package is installed before the rig's own setup and removed only after its teardown, so
// it is in place for everything the rig creates and cleans up.
class DocScript : public DocRig {
 protected:
  void SetUp() override {
    drelLuaUseGamePackage();
    DocRig::SetUp();
  }
  void TearDown() override {
    DocRig::TearDown();
    drelLuaSetGamePackage(nullptr);
  }
};

// The sixteen distinct functions in one chunk, with X standing for the object under test; the text
// must hold no other capital X, or calls() would replace it too.
const char kCalls[] =
    "drelDocSetBowl(X, 1)  drelDocSetBoots(X, 1)  drelDocSetHydeLifeTime(X, 12.5)"
    "  drelDocGiveItem(X, OBJ_POP, 2)  has = drelDocHasItem(X, OBJ_POP)  drelDocRemoveItem(X, OBJ_POP, 1)"
    "  drelDocGiveItem(X, OBJ_LIGHTER, 1)  drelDocRemoveHeldItem(X, 1, 1)  held = drelDocGetHeldItem(X, 1)"
    "  drelDocHideHeldItems(X, 1)  lit = drelDocIsLighterOn(X)"
    "  drelDocSetGuiGobs(X, hudl, hudr, nil, nil)  drelDocTeleportToPoint(X, 'bench')"
    "  drelDocSnapToPoint(X, 'bench')  drelDocAISetPosition(X, 'bench')  drelDocInitAI(X)"
    "  drelDocAIPlayAnim(X, ANIM_LAND)";

// Each X is replaced in turn. The loop ends only because no name passed in ("nil", "gone", "doc")
// contains an X itself.
std::string calls(const std::string& who) {
  std::string s = kCalls;
  for (size_t at; (at = s.find('X')) != std::string::npos;) s.replace(at, 1, who);
  return s;
}

TEST_F(DocScript, TheSixteenRowsWithLiveNilAndGoneObjects) {
  start();
  putModel("hud", kmWrite(hudModel(7)));
  // The bench point's f of 90 turns into the heading goal of 1.5707963, a quarter turn in radians.
  // 'gone' is deleted at once, so its handle reaches no object.
  run("points = { bench = { x = 3, y = 4, z = 0.05, f = 90 } }"
      "  hudl = drelCreateObjectLua('hudl', OBJ_SCENERY, drelGetGuiScene(), nil, nil, 0, 0, 0, 1, 0, 0, 0, 'hud', 0, 0, 0, 0)"
      "  hudr = drelCreateObjectLua('hudr', OBJ_SCENERY, drelGetGuiScene(), nil, nil, 0, 0, 0, 1, 0, 0, 0, 'hud', 0, 0, 0, 0)"
      "  gone = drelCreateObjectLua('gone', OBJ_DOC, drelGetScene())  klGobDelete(gone)");
  frame();
  // The nil and gone runs come first, so the bowl and pop counts checked next show they changed
  // nothing on the live Doctor.
  for (const char* who : {"nil", "gone"}) {
    EXPECT_EQ(errorOf(calls(who)), "") << who;
    EXPECT_EQ(number("has"), 0) << who;
    EXPECT_EQ(number("held"), 0) << who;
  }
  EXPECT_EQ(d->bowl, 0);
  EXPECT_EQ(count(OBJ_POP), 0);

  EXPECT_EQ(errorOf(calls("doc")), "");
  d = drelDocDataOf(doc);
  EXPECT_EQ(d->bowl, 1);
  EXPECT_EQ(d->boots, 1);
  EXPECT_EQ(d->hydeLifeTime, 12.5f);
  EXPECT_EQ(number("has"), 1);
  EXPECT_EQ(count(OBJ_POP), 1);
  EXPECT_EQ(count(OBJ_LIGHTER), 1);   // nothing held in the right hand: nothing removed
  EXPECT_EQ(number("held"), 0);
  EXPECT_EQ(number("lit"), 0);
  EXPECT_EQ(d->hands[0].hud, gob("hudl")->handle);
  EXPECT_EQ(d->hands[1].hud, gob("hudr")->handle);
  EXPECT_NEAR(doc->position.x, 3, 1e-5);
  // 90 from the bench point, taken as degrees: 90 × π / 180 ≈ 1.5707963.
  EXPECT_NEAR(d->headingGoal, 1.5707963f, 1e-5);
  EXPECT_EQ(d->scripted, 1);
  EXPECT_EQ(d->scriptedAnim, ANIM_LAND);
  EXPECT_FALSE(d->freeToAct);
  EXPECT_EQ(doc->record->damageFilter, 0);
}

}  // namespace
