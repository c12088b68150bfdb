// A death just through the second hall's door, while the camera behind
// Kurt is still in the first hall: the game says it starts again at the
// door, and it does.
#include <gtest/gtest.h>

#include <string>

#include "drel/dreldeath.h"
#include "drel/drelframe.h"
#include "drel/dreltext.h"
#include "drel/dreldialog.h"
#include "drel/drellua.h"
#include "hallfight.h"

namespace {

class HallDoor : public HallFight {};

std::string toolTip(void) {
  const drelTextElement* e = drelToolTipElement();
  std::string s;
  for (const char16_t* t = e && e->text ? e->text : u""; *t; t++)
    s += *t == '\n' ? ' ' : (char)*t;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(HallDoor, ADeathJustPastTheDoorStartsAgainThere) {
  start();
  drelLogoState = DREL_LOGO_NONE;
  drelLuaDoString("drelNewGame(1, 0)");
  ASSERT_TRUE(untilLevel(1, 30));
  frames(30);
  ASSERT_TRUE(walk({{0, 7, 0}}));
  for (int i = 0; i < 30 * 30 && number("Save.doorLocked") == 1; i++) frames(1);
  frames(40);   // the door slides open
  ASSERT_TRUE(walk({{0, 13.5f, 0}}));
  frames(1);
  ASSERT_LT(number("camera.position.y"), 12) << "the camera is in the hall already";
  ASSERT_NE(number("Save.secondhall"), 1);
  drelLuaDoString("drelDealDamage(player, player, 1000, DAMAGE_BADGUY, -1)");
  for (int i = 0; i < 30 * 3 && !drelDeathIsEnabled(); i++) frames(1);
  ASSERT_TRUE(drelDeathIsEnabled());
  frames(2);
  EXPECT_EQ(toolTip(), "YOU ARE DOWN. BACK TO THE SECOND HALL'S DOOR.");
  for (int i = 0; i < 30 * 30 && drelDeathIsEnabled(); i++) frames(1);
  ASSERT_TRUE(untilLevel(1, 30 * 10));
  frames(30);
  KLGOB* kurt = named("player");
  ASSERT_NE(kurt, nullptr);
  EXPECT_NEAR(kurt->position.y, 12, 1) << "started again at y " << kurt->position.y;
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
