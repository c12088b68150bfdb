// The joystick through SDL's virtual joystick: a real SDL device whose
// axes, hats and buttons the test sets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "inputrig.h"
#include "zent/ztinput.h"
#include "zent/ztmain.h"

using testing::ElementsAre;
using testing::FloatEq;
using testing::IsEmpty;
using testing::Pair;

// ztGetJoystickName cuts names to 31 characters, so the stick is found by comparing a 20-character
// prefix.
static const char* const stickName = "Virtual Test Stick Of The Input Tests";

class ZentJoystick : public InputTest {
 protected:
  int device = -1;
  int index = -1;   // among the joysticks the input module found
  SDL_Joystick* stick = nullptr;

  // Attaches and opens a virtual stick with 8 axes, 32 buttons and one hat, the ranges behind the
  // codes 2100 to 2403 and 2000 to 2031. The hint stops SDL installing its own signal handlers in
  // the test process.
  void beforeInput() override {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.naxes = 8;
    desc.nbuttons = 32;
    desc.nhats = 1;
    desc.name = stickName;
    device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    stick = SDL_JoystickOpen(device);
    ASSERT_TRUE(stick);
  }
  // Returns early when the base setup skipped the test or failed, then finds the virtual stick
  // among those the input module enumerated, selects it and polls once so every test starts from a
  // read state.
  void SetUp() override {
    InputTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (int i = 0; i < ztGetNumJoysticks(); i++)
      if (strncmp(ztGetJoystickName(i), stickName, 20) == 0) index = i;
    ASSERT_GE(index, 0);
    ztSelectJoystick(index);
    frame();
  }
  // Deselects before closing, so the input module no longer uses the stick when its device is
  // detached and the subsystem shut down.
  void TearDown() override {
    InputTest::TearDown();
    ztSelectJoystick(-1);
    if (stick) SDL_JoystickClose(stick);
    if (device >= 0) SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  // Returns every axis, button and the hat to rest, which must read as no events at all.
  void centre() {
    for (int a = 0; a < 8; a++) SDL_JoystickSetVirtualAxis(stick, a, 0);
    for (int b = 0; b < 32; b++) SDL_JoystickSetVirtualButton(stick, b, 0);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_CENTERED);
  }
  static std::string name(ztInputCode code, int size = 64) {
    char text[256];
    EXPECT_TRUE(ztGetInputName(text, code, size));
    return text;
  }
};

TEST_F(ZentJoystick, FoundNamedAndSelected) {
  // The 37-character name comes back cut to its first 31 characters.
  EXPECT_STREQ(ztGetJoystickName(index), "Virtual Test Stick Of The Input");   // 31 characters
  EXPECT_EQ(ztGetCurrentJoystick(), index);
  // An index one past the last joystick names nothing, and selecting it leaves no joystick
  // selected (-1), so a pressed button yields no event.
  EXPECT_STREQ(ztGetJoystickName(ztGetNumJoysticks()), "");
  ztSelectJoystick(ztGetNumJoysticks());
  EXPECT_EQ(ztGetCurrentJoystick(), -1);
  SDL_JoystickSetVirtualButton(stick, 0, 1);
  frame();
  EXPECT_THAT(inputEvents(), IsEmpty());
  EXPECT_EQ(name(2100), "???+");
  // The selection is kept across a re-initialisation.
  ztSelectJoystick(index);
  ztInputShutdown();
  ztInputInit();
  pushFocus(true);
  EXPECT_EQ(ztGetCurrentJoystick(), index);
  frame();
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(2000, 1.0f)));
}

// Axes 0 to 2 map to 2100 to 2105, the rotations to 2200 to 2205, and axes 6 and 7 to slider
// 2400/2401 and dial 2402/2403, plus before minus. Z at 3000 is about 9% of full travel, inside
// the 15% dead zone. Half deflection, 16384/32767 = 0.5, scales as (0.5 - 0.15) / 0.85 = 0.412.
TEST_F(ZentJoystick, AxesAreScaledPastTheDeadZone) {
  const int16_t raw[8] = {32767, -32768, 3000, 16384, -16384, 32767, 20000, -32768};
  for (int a = 0; a < 8; a++) SDL_JoystickSetVirtualAxis(stick, a, raw[a]);
  frame();
  // Z lies inside the 15% dead zone; half a deflection reads 412 of 1000.
  EXPECT_THAT(inputEvents(),
              ElementsAre(Pair(2100, 1.0f), Pair(2103, 1.0f), Pair(2200, FloatEq(0.412f)),
                          Pair(2203, FloatEq(0.412f)), Pair(2204, 1.0f), Pair(2400, 1.0f),
                          Pair(2403, 1.0f)));
  centre();
  frame();
  EXPECT_THAT(inputEvents(), IsEmpty());
}

// Hat up is 2300 and down 2301, right 2302 and left 2303; a diagonal gives both of its codes with
// the vertical one first, and centred gives none.
TEST_F(ZentJoystick, HatDirectionsAndButtons) {
  struct {
    uint8_t hat;
    EventList events;
  } cases[] = {
      {SDL_HAT_RIGHTUP, {{2300, 1.0f}, {2302, 1.0f}}},
      {SDL_HAT_CENTERED, {}},
      {SDL_HAT_UP, {{2300, 1.0f}}},
      {SDL_HAT_RIGHTDOWN, {{2301, 1.0f}, {2302, 1.0f}}},
      {SDL_HAT_DOWN, {{2301, 1.0f}}},
      {SDL_HAT_LEFTDOWN, {{2301, 1.0f}, {2303, 1.0f}}},
      {SDL_HAT_LEFT, {{2303, 1.0f}}},
      {SDL_HAT_LEFTUP, {{2300, 1.0f}, {2303, 1.0f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((int)c.hat);
    SDL_JoystickSetVirtualHat(stick, 0, c.hat);
    frame();
    EXPECT_EQ(inputEvents(), c.events);
  }
  centre();
  // Buttons map to 2000 plus their index, so button 31 is 2031, the last code named.
  SDL_JoystickSetVirtualButton(stick, 31, 1);
  SDL_JoystickSetVirtualButton(stick, 0, 1);
  frame();
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(2000, 1.0f), Pair(2031, 1.0f)));
  pushFocus(false);   // a foreground device is not read in the background
  frame();
  EXPECT_THAT(inputEvents(), IsEmpty());
}

TEST_F(ZentJoystick, ControlNames) {
  EXPECT_EQ(name(2100), "X Axis+");
  EXPECT_EQ(name(2103), "Y Axis-");
  EXPECT_EQ(name(2104), "Z Axis+");
  EXPECT_EQ(name(2201), "X Rotation-");
  EXPECT_EQ(name(2205), "Z Rotation-");
  EXPECT_EQ(name(2300), "Hat Switch Y+");
  EXPECT_EQ(name(2301), "Hat Switch Y-");
  EXPECT_EQ(name(2302), "Hat Switch X+");
  EXPECT_EQ(name(2303), "Hat Switch X-");
  EXPECT_EQ(name(2400), "Slider+");
  EXPECT_EQ(name(2403), "Dial-");
  EXPECT_EQ(name(2000), "Button 1");
  EXPECT_EQ(name(2031), "Button 32");
  EXPECT_EQ(name(2032), "???");   // past the buttons
  EXPECT_EQ(name(2099), "???");
  // Only the name is cut, never the sign: a size of 5 leaves "X A" plus "+", and a size of 9
  // leaves "Hat S" plus " Y+".
  EXPECT_EQ(name(2100, 5), "X A+");   // cut before the sign
  EXPECT_EQ(name(2300, 9), "Hat S Y+");
}

// Each call compares the stick with a base state and, when it reports a change, takes the current
// state as the new base, so the same held control is not reported twice in a row. An axis must
// move 412 of 1000 from the base: slider 1 at 11000 gives (0.336 - 0.15) / 0.85 = 218, too little.
TEST_F(ZentJoystick, PressedCodeAgainstTheBaseState) {
  ztInputCode code = 0;
  EXPECT_FALSE(ztGetPressedCode(&code));
  SDL_JoystickSetVirtualButton(stick, 3, 1);
  ASSERT_TRUE(ztGetPressedCode(&code));
  EXPECT_EQ(code, 2003);
  EXPECT_FALSE(ztGetPressedCode(&code));   // only takes the new base
  SDL_JoystickSetVirtualButton(stick, 3, 0);
  SDL_JoystickSetVirtualAxis(stick, 0, 16384);   // 412 above the base
  ASSERT_TRUE(ztGetPressedCode(&code));
  EXPECT_EQ(code, 2100);
  EXPECT_FALSE(ztGetPressedCode(&code));   // the base is now deflected
  EXPECT_FALSE(ztGetPressedCode(&code));
  SDL_JoystickSetVirtualAxis(stick, 0, 0);   // back to the centre reads as a move
  ASSERT_TRUE(ztGetPressedCode(&code));
  EXPECT_EQ(code, 2101);
  EXPECT_FALSE(ztGetPressedCode(&code));
  SDL_JoystickSetVirtualAxis(stick, 7, 11000);   // slider 1: 218 of 1000, not enough
  EXPECT_FALSE(ztGetPressedCode(&code));
  SDL_JoystickSetVirtualAxis(stick, 7, -16384);
  ASSERT_TRUE(ztGetPressedCode(&code));
  EXPECT_EQ(code, 2403);
  EXPECT_FALSE(ztGetPressedCode(&code));
  // The hat is judged as it stands rather than against the base: held left, it reports 2303 again
  // on the call after an empty one.
  SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_LEFT);   // the hat counts as it stands
  ASSERT_TRUE(ztGetPressedCode(&code));
  EXPECT_EQ(code, 2303);
  EXPECT_FALSE(ztGetPressedCode(&code));
  ASSERT_TRUE(ztGetPressedCode(&code));
  EXPECT_EQ(code, 2303);
}
