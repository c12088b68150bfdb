/*
 * Drives the input module with synthetic SDL events through the InputTest rig: each test pushes
 * key, mouse, wheel, button or focus events, calls frame() to poll, then reads the event list as
 * (code, value) pairs. Keyboard keys map to DirectInput codes, mouse buttons, movement and wheel
 * to codes from 1000, and text entry to character codes. ztGetPressedCode and ztGetInputName are
 * checked against the same codes. A poll rebuilds the list from the devices, except in text entry,
 * where characters accumulate until taken and the devices are not read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <string>

#include "inputrig.h"
#include "testgame.h"
#include "host/hwin.h"
#include "zent/ztinput.h"
#include "zent/ztmain.h"
#include "zent/zttime.h"

using testing::ElementsAre;
using testing::FloatEq;
using testing::Pair;


class ZentInput : public InputTest {
 protected:
  // size is the buffer length handed to ztGetInputName, terminator included, so a size of 5 leaves
  // four characters; it must not exceed the 256-byte local buffer.
  static std::string name(ztInputCode code, int size = 64) {
    char text[256];
    ztGetInputName(text, code, size);
    return text;
  }
};

// One keyboard key: the SDL scancode pushed, the code it must appear under in the event list, and
// the name ztGetInputName must return for that code.
struct KeyCase {
  int sdl;
  ztInputCode code;
  const char* name;
};

// DirectInput key codes and the English key names of a PC keyboard.
static const KeyCase keyCases[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, "Esc"},        {SDL_SCANCODE_1, 0x02, "1"},
    {SDL_SCANCODE_0, 0x0B, "0"},               {SDL_SCANCODE_MINUS, 0x0C, "-"},
    {SDL_SCANCODE_EQUALS, 0x0D, "="},          {SDL_SCANCODE_BACKSPACE, 0x0E, "Backspace"},
    {SDL_SCANCODE_TAB, 0x0F, "Tab"},           {SDL_SCANCODE_Q, 0x10, "Q"},
    {SDL_SCANCODE_P, 0x19, "P"},               {SDL_SCANCODE_LEFTBRACKET, 0x1A, "["},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, "]"},    {SDL_SCANCODE_RETURN, 0x1C, "Enter"},
    {SDL_SCANCODE_LCTRL, 0x1D, "Ctrl"},        {SDL_SCANCODE_A, 0x1E, "A"},
    {SDL_SCANCODE_L, 0x26, "L"},               {SDL_SCANCODE_SEMICOLON, 0x27, ";"},
    {SDL_SCANCODE_APOSTROPHE, 0x28, "'"},      {SDL_SCANCODE_GRAVE, 0x29, "`"},
    {SDL_SCANCODE_LSHIFT, 0x2A, "Shift"},      {SDL_SCANCODE_BACKSLASH, 0x2B, "\\"},
    {SDL_SCANCODE_Z, 0x2C, "Z"},               {SDL_SCANCODE_M, 0x32, "M"},
    {SDL_SCANCODE_COMMA, 0x33, ","},           {SDL_SCANCODE_PERIOD, 0x34, "."},
    {SDL_SCANCODE_SLASH, 0x35, "/"},           {SDL_SCANCODE_RSHIFT, 0x36, "Right Shift"},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, "Num *"}, {SDL_SCANCODE_LALT, 0x38, "Alt"},
    {SDL_SCANCODE_SPACE, 0x39, "Space"},       {SDL_SCANCODE_CAPSLOCK, 0x3A, "Caps Lock"},
    {SDL_SCANCODE_F1, 0x3B, "F1"},             {SDL_SCANCODE_F10, 0x44, "F10"},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, "Num Lock"}, {SDL_SCANCODE_SCROLLLOCK, 0x46, "Scroll Lock"},
    {SDL_SCANCODE_KP_7, 0x47, "Num 7"},        {SDL_SCANCODE_KP_MINUS, 0x4A, "Num -"},
    {SDL_SCANCODE_KP_5, 0x4C, "Num 5"},        {SDL_SCANCODE_KP_PLUS, 0x4E, "Num +"},
    {SDL_SCANCODE_KP_3, 0x51, "Num 3"},        {SDL_SCANCODE_KP_0, 0x52, "Num 0"},
    {SDL_SCANCODE_KP_PERIOD, 0x53, "Num Del"}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56, "\\"},
    {SDL_SCANCODE_F11, 0x57, "F11"},           {SDL_SCANCODE_F12, 0x58, "F12"},
    {SDL_SCANCODE_KP_ENTER, 0x9C, "Num Enter"}, {SDL_SCANCODE_RCTRL, 0x9D, "Right Ctrl"},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5, "Num /"},   {SDL_SCANCODE_PRINTSCREEN, 0xB7, "Prnt Scrn"},
    {SDL_SCANCODE_RALT, 0xB8, "Right Alt"},    {SDL_SCANCODE_PAUSE, 0xC5, "Pause"},
    {SDL_SCANCODE_HOME, 0xC7, "Home"},         {SDL_SCANCODE_UP, 0xC8, "Up"},
    {SDL_SCANCODE_PAGEUP, 0xC9, "Page Up"},    {SDL_SCANCODE_LEFT, 0xCB, "Left"},
    {SDL_SCANCODE_RIGHT, 0xCD, "Right"},       {SDL_SCANCODE_END, 0xCF, "End"},
    {SDL_SCANCODE_DOWN, 0xD0, "Down"},         {SDL_SCANCODE_PAGEDOWN, 0xD1, "Page Down"},
    {SDL_SCANCODE_INSERT, 0xD2, "Insert"},     {SDL_SCANCODE_DELETE, 0xD3, "Delete"},
    {SDL_SCANCODE_LGUI, 0xDB, "Left Windows"}, {SDL_SCANCODE_RGUI, 0xDC, "Right Windows"},
    {SDL_SCANCODE_APPLICATION, 0xDD, "Application"},
};

// Each key is pressed alone, so the list must hold exactly its code at value 1, and the release
// must leave the list empty after the next poll; ztGetPressedCode must report the same code while
// it is held.
TEST_F(ZentInput, EveryKeyGivesItsDirectInputCodeAndName) {
  for (const KeyCase& k : keyCases) {
    SCOPED_TRACE(k.name);
    pushKey(k.sdl, true);
    frame();
    EXPECT_THAT(inputEvents(), ElementsAre(Pair(k.code, 1.0f)));
    ztInputCode pressed = -1;
    EXPECT_TRUE(ztGetPressedCode(&pressed));
    EXPECT_EQ(pressed, k.code);
    EXPECT_EQ(name(k.code), k.name);
    pushKey(k.sdl, false);
    frame();
    EXPECT_TRUE(inputEvents().empty());
  }
  drainMessages();
}

// Three keys pushed out of order, D then Up then A, come back sorted by code: A 0x1E, D 0x20, Up
// 0xC8.
TEST_F(ZentInput, KeysComeInAscendingOrderAndNamesAreCut) {
  pushKey(SDL_SCANCODE_D, true);
  pushKey(SDL_SCANCODE_UP, true);
  pushKey(SDL_SCANCODE_A, true);
  frame();
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(0x1E, 1.0f), Pair(0x20, 1.0f), Pair(0xC8, 1.0f)));
  EXPECT_EQ(ztGetInputValue(0x20), 1.0f);
  EXPECT_EQ(ztGetInputValue(0x21), 0.0f);
  // A size of 5 keeps the four characters of "Page Up" up to the space.
  EXPECT_EQ(name(0xC9, 5), "Page");
  // 256 plus a scan code names the extended key: 0x48 here gives the same name as 0xC8, which is
  // 0x48 with the extended bit 0x80.
  EXPECT_EQ(name(256 + 0x48), "Up");   // the extended key by scan code
  char text[8] = "x";
  // Code 0 names nothing: the call returns false and still leaves an empty string in the buffer.
  EXPECT_FALSE(ztGetInputName(text, 0, sizeof text));   // no key
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(ztGetInputName(text, 700, sizeof text));
  // 1004 is a mouse-movement code, which has no name even though the nearby button codes do.
  EXPECT_FALSE(ztGetInputName(text, 1004, sizeof text));
  EXPECT_FALSE(ztGetInputName(text, 9999, sizeof text));
}

// A key or button that goes down and up between two polls (a long frame)
// reads as down for the one poll after it, then as up.
TEST_F(ZentInput, ATapBetweenTwoPollsReadsAsDownOnce) {
  pushKey(SDL_SCANCODE_RETURN, true);
  pushKey(SDL_SCANCODE_RETURN, false);
  pushButton(SDL_BUTTON_LEFT, true);
  pushButton(SDL_BUTTON_LEFT, false);
  frame();
  // Mouse events come before keyboard events in the list, so the left button, 1000, precedes
  // Enter, 0x1C.
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(1000, 1.0f), Pair(0x1C, 1.0f)));
  frame();
  EXPECT_TRUE(inputEvents().empty());
  pushKey(SDL_SCANCODE_RETURN, true);   // held across polls: down while held
  frame();
  frame();
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(0x1C, 1.0f)));
  pushKey(SDL_SCANCODE_RETURN, false);
  frame();
  EXPECT_TRUE(inputEvents().empty());
}

// Losing focus stops the devices from being read: keys and buttons pressed while unfocused produce
// neither events nor a pressed code.
TEST_F(ZentInput, DevicesAreNotReadWithoutFocus) {
  pushKey(SDL_SCANCODE_W, true);
  frame();
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(0x11, 1.0f)));
  pushFocus(false);   // the held key is forgotten with the focus
  pushKey(SDL_SCANCODE_S, true);
  pushButton(SDL_BUTTON_LEFT, true);
  frame();
  EXPECT_TRUE(inputEvents().empty());
  ztInputCode code;
  EXPECT_FALSE(ztGetPressedCode(&code));
  pushFocus(true);
  pushMotion(5, 0);
  pushKey(SDL_SCANCODE_E, true);
  frame();
  // Movement counts from the new acquisition: the motion before it is gone.
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(0x12, 1.0f)));
}

TEST_F(ZentInput, MouseMovementWheelAndButtons) {
  ztSetMouseXY(0.9f, 0.5f);
  pushMotion(100, -20);
  pushMotion(200, -30);
  frame();
  // Motion is summed over the poll and reported per direction at a hundredth of the distance: dx
  // 300 gives 1004 at 3.0 and dy -50 gives 1007 at 0.5. The cursor moves a thousandth per unit, so
  // x 0.9 + 0.3 clamps to 1.0 and y 0.5 - 0.05 gives 0.45.
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(1004, 3.0f), Pair(1007, 0.5f)));
  EXPECT_FLOAT_EQ(ztGetMouseX(), 1.0f);
  EXPECT_FLOAT_EQ(ztGetMouseY(), 0.45f);
  pushMotion(-40, 70);
  pushWheel(1);
  pushButton(SDL_BUTTON_RIGHT, true);
  pushButton(SDL_BUTTON_X1, true);
  frame();
  // Motion (-40, 70) gives 1005 at 0.4 and 1006 at 0.7, and x becomes 1.0 - 0.04 = 0.96; wheel up
  // is 1008, the right button 1001 and the first extra button 1003.
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(1005, FloatEq(0.4f)), Pair(1006, FloatEq(0.7f)),
                                         Pair(1008, 1.0f),
                                         Pair(1001, 1.0f), Pair(1003, 1.0f)));
  EXPECT_FLOAT_EQ(ztGetMouseX(), 0.96f);
  pushWheel(-2);
  pushButton(SDL_BUTTON_RIGHT, false);
  pushButton(SDL_BUTTON_X1, false);
  pushButton(SDL_BUTTON_MIDDLE, true);
  frame();
  // A wheel step of -2 still reads 1.0 under 1009; releases produce nothing, and the middle button
  // is 1002.
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(1009, 1.0f), Pair(1002, 1.0f)));
  pushButton(SDL_BUTTON_MIDDLE, false);
  frame();
  EXPECT_TRUE(inputEvents().empty());
  // Coordinates are clamped to 0..1: -3 becomes 0 and 2 becomes 1.
  ztSetMouseXY(-3.0f, 2.0f);
  EXPECT_EQ(ztGetMouseX(), 0.0f);
  EXPECT_EQ(ztGetMouseY(), 1.0f);
  ztSetMouseXY(0.25f, NAN);   // a value that is not a number is ignored
  EXPECT_EQ(ztGetMouseX(), 0.25f);
  EXPECT_EQ(ztGetMouseY(), 1.0f);
  EXPECT_EQ(name(1000), "Left Button");
  EXPECT_EQ(name(1003), "Button 4");
  EXPECT_EQ(name(1009), "Wheel Down");
}

// No frame() runs here: ztGetPressedCode reads the devices itself. Motion alone is not a press;
// with J 0x24 and K 0x25 both down it reports J, and a mouse wheel or button, once present, is
// reported before any key.
TEST_F(ZentInput, PressedCodeLooksAtMouseThenKeyboard) {
  ztInputCode code = -1;
  EXPECT_FALSE(ztGetPressedCode(&code));
  pushMotion(50, 50);   // movement is not a press
  EXPECT_FALSE(ztGetPressedCode(&code));
  pushKey(SDL_SCANCODE_K, true);
  pushKey(SDL_SCANCODE_J, true);
  ASSERT_TRUE(ztGetPressedCode(&code));
  EXPECT_EQ(code, 0x24);
  pushWheel(-1);
  ASSERT_TRUE(ztGetPressedCode(&code));
  EXPECT_EQ(code, 1009);
  pushButton(SDL_BUTTON_MIDDLE, true);
  ASSERT_TRUE(ztGetPressedCode(&code));
  EXPECT_EQ(code, 1002);
}

// B is held before text entry begins, so it reappears as 0x30 in the first poll after text entry
// ends.
TEST_F(ZentInput, TextEntryTakesCharacterMessagesAndKeepsTheList) {
  pushKey(SDL_SCANCODE_B, true);
  frame();
  // Beginning text entry empties the list even though B is still held.
  ztBeginTextInput();
  EXPECT_FALSE(ztHasInputEvents());
  SDL_Event t = {};
  t.type = SDL_TEXTINPUT;
  t.text.windowID = SDL_GetWindowID((SDL_Window*)hostWindowNative(ztGetWindow()));
  strcpy(t.text.text, "a");
  SDL_PushEvent(&t);
  pushKey(SDL_SCANCODE_LEFT, true);
  ztPumpMessages();
  // A WM_CHAR carrying character 0 adds no event.
  hostSendMessage(ztGetWindow(), WM_CHAR, 0, 1);   // nothing for character 0
  frame();
  frame();   // neither cleared nor read from the devices
  // The typed "a" arrives as 97, and Left pressed during text entry as 256 plus 37, the Windows
  // virtual-key code for the left arrow.
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(97, 1.0f), Pair(256 + 37, 1.0f)));
  // Taking the code returns the first entry, 97; afterwards the list reads as empty and a further
  // take returns 0.
  EXPECT_EQ(ztTakeInputCode(), 97);
  EXPECT_FALSE(ztHasInputEvents());
  EXPECT_EQ(ztTakeInputCode(), 0);
  for (int i = 0; i < 600; i++) ztAddTextEvent('x');
  // Text events beyond ZT_MAX_INPUT_EVENTS are dropped rather than growing the list.
  EXPECT_EQ(ztGetInputEventCount(), ZT_MAX_INPUT_EVENTS);
  ztEndTextInput();
  EXPECT_FALSE(ztHasInputEvents());
  // Outside text entry ztAddTextEvent adds nothing.
  ztAddTextEvent('y');   // only in text entry
  EXPECT_FALSE(ztHasInputEvents());
  frame();
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(0x30, 1.0f), Pair(0xCB, 1.0f)));
}

// Shutting down and re-initialising must drop both the text-entry mode and any queued characters;
// ztInputInit returns 1 on success.
TEST_F(ZentInput, ReinitialisationClearsTheListAndTextEntry) {
  ztBeginTextInput();
  ztAddTextEvent('q');
  ztInputShutdown();
  EXPECT_EQ(ztInputInit(), 1);
  EXPECT_EQ(ztInTextInput(), 0);
  EXPECT_FALSE(ztHasInputEvents());
  // Focus is pushed again and one poll taken before R is pressed, so R, 0x13, is the only event.
  pushFocus(true);
  frame();
  pushKey(SDL_SCANCODE_R, true);
  frame();
  EXPECT_THAT(inputEvents(), ElementsAre(Pair(0x13, 1.0f)));
}
