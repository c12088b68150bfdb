/*
 * Checks the host input layer in two parts: the key tables that link SDL scan codes, DirectInput
 * codes and key names, and the input devices whose acquisition follows the window focus. The
 * HostInput fixture opens a window and the input system. Its focus() helper queues an SDL window
 * event carrying that window's ID, and the device calls that follow see the gained or lost focus.
 * TearDown releases input before destroying the window, then drains the message queue so no event
 * reaches the next test.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <set>
#include <string>

#include "host/hinput.h"
#include "host/hwin.h"

// DirectInput numbers a key by its scan code, plus 0x80 for an extended
// key; only Pause and Num Lock swap the extended bit of their messages.
TEST(HostKeys, DirectInputCodesFollowTheScanCodes) {
  std::set<int> codes;
  for (int sdl = 0; sdl < SDL_NUM_SCANCODES; sdl++) {
    const hostKeyInfo* k = hostKeyFromSdlScancode(sdl);
    // Scan codes with no table entry or no DirectInput code are skipped.
    if (!k || !k->dik) continue;
    SCOPED_TRACE(SDL_GetScancodeName((SDL_Scancode)sdl));
    // For example, Right Ctrl has scan 0x1D with the extended bit set, giving 0x9D;
    // ForegroundDevicesNeedTheFocus reads exactly that index.
    int expected = k->scan | (k->extended ? 0x80 : 0);
    // Pause has scan 0x45 without the extended bit, yet code 0xC5; Num Lock has scan 0x45 with it,
    // yet code 0x45. Flipping 0x80 accounts for both.
    if (k->dik == 0x45 || k->dik == 0xC5) expected ^= 0x80;
    EXPECT_EQ(k->dik, expected);
    // The DirectInput code must lead back to the same scan code and extended bit.
    const hostKeyInfo* back = hostKeyFromDik(k->dik);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scan, k->scan);
    EXPECT_EQ(back->extended, k->extended);
    codes.insert(k->dik);
  }
  // The set counts distinct codes, so two keys sharing one code would count once.
  EXPECT_GE(codes.size(), 104u);   // every key of a PC keyboard has one
  EXPECT_EQ(hostKeyFromDik(0), nullptr);
  EXPECT_EQ(hostKeyFromDik(256), nullptr);
}

TEST(HostKeys, NamesByScanCodeAndExtendedBit) {
  struct {
    int scan, extended;
    const char* name;
  } cases[] = {
      {0x1C, 0, "Enter"}, {0x1C, 1, "Num Enter"}, {0x1D, 0, "Ctrl"},   {0x1D, 1, "Right Ctrl"},
      {0x38, 1, "Right Alt"}, {0x45, 0, "Pause"}, {0x45, 1, "Num Lock"}, {0x53, 0, "Num Del"},
      {0x53, 1, "Delete"},  {0x48, 0, "Num 8"},   {0x48, 1, "Up"},       {0x2B, 0, "\\"},
  };
  char name[32];
  for (const auto& c : cases) {
    // The returned length must equal the name's length, and the name depends on both the scan code
    // and the extended bit.
    EXPECT_EQ(hostGetKeyNameText(HOST_KEY_LPARAM(c.scan, c.extended, 0, 0, 0), name, sizeof name),
              (int)strlen(c.name));
    EXPECT_STREQ(name, c.name);
  }
  // A two-byte buffer holds one character and the terminator, so the name is cut to "U" and the
  // length to 1.
  EXPECT_EQ(hostGetKeyNameText(HOST_KEY_LPARAM(0x48, 1, 0, 0, 0), name, 2), 1);   // cut
  EXPECT_STREQ(name, "U");
  // A pair with no name gives 0 and leaves an empty string in the buffer.
  EXPECT_EQ(hostGetKeyNameText(HOST_KEY_LPARAM(0x10, 1, 0, 0, 0), name, sizeof name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(hostGetKeyNameText(HOST_KEY_LPARAM(0xC8, 0, 0, 0, 0), name, sizeof name), 0);
}

static hostLResult quietProc(hostWnd w, uint32_t msg, hostWParam wp, hostLParam lp) {
  return hostDefWindowProc(w, msg, wp, lp);
}

// A window of its own and the input system; focus() tells the devices that
// the window gained or lost the input focus.
class HostInput : public ::testing::Test {
 protected:
  hostWnd w = nullptr;
  // GTEST_SKIP here returns only from open(), so each test checks IsSkipped() itself right after
  // calling it.
  void open(unsigned flags) {
    hostWndClass wc = {"hostinputtest", 0, quietProc};
    hostRegisterClass(&wc);
    w = hostCreateWindow("hostinputtest", "input", 32, 32, flags);
    if (!w) GTEST_SKIP() << "no window";
    ASSERT_TRUE(hostInputCreate());
  }
  void focus(bool gained) {
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID((SDL_Window*)hostWindowNative(w));
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    // The event is only queued; the following Acquire and keyboard-state calls show its effect.
    SDL_PushEvent(&e);
  }
  void TearDown() override {
    hostInputRelease();
    if (w) hostDestroyWindow(w);
    hostMsg m;
    while (hostPeekMessage(&m, HOST_PM_REMOVE)) {
    }
  }
};

TEST_F(HostInput, ForegroundDevicesNeedTheFocus) {
  // Without a display the dummy video driver is used; overwrite 0 keeps a driver already chosen in
  // the environment.
  if (!getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 0);
  open(HOST_WINDOW_HIDDEN);
  if (IsSkipped()) return;
  hostInputDevice* keyboard = hostInputCreateDevice(HOST_DI_KEYBOARD, 0);
  ASSERT_TRUE(keyboard);
  ASSERT_TRUE(hostInputSetCooperation(keyboard, w, HOST_DI_FOREGROUND));
  EXPECT_EQ(hostInputCreateDevice(HOST_DI_JOYSTICK, 12345), nullptr);   // no such stick
  uint8_t keys[256];
  // A foreground device cannot be acquired before its window has the focus.
  EXPECT_EQ(hostInputAcquire(keyboard), HOST_DI_OTHERAPP);
  EXPECT_FALSE(hostInputGetKeyboardState(keyboard, keys));   // not acquired

  focus(true);
  EXPECT_EQ(hostInputAcquire(keyboard), HOST_DI_OK);
  SDL_Event k = {};
  k.type = SDL_KEYDOWN;
  k.key.keysym.scancode = SDL_SCANCODE_RCTRL;
  SDL_PushEvent(&k);
  ASSERT_TRUE(hostInputGetKeyboardState(keyboard, keys));
  // 0x80 marks a key held down.
  EXPECT_EQ(keys[0x9D], 0x80);

  focus(false);   // unacquires and forgets the keys
  EXPECT_FALSE(hostInputGetKeyboardState(keyboard, keys));
  focus(true);
  EXPECT_EQ(hostInputAcquire(keyboard), HOST_DI_OK);
  ASSERT_TRUE(hostInputGetKeyboardState(keyboard, keys));
  // The state is cleared on focus loss, so after reacquiring, the key no longer reads as down.
  EXPECT_EQ(keys[0x9D], 0);
}

TEST_F(HostInput, ExclusiveMouseHoldsThePointerWhileFocused) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "the pointer needs a display";
  open(0);
  if (IsSkipped()) return;
  hostInputDevice* mouse = hostInputCreateDevice(HOST_DI_MOUSE, 0);
  ASSERT_TRUE(hostInputSetCooperation(mouse, w, HOST_DI_EXCLUSIVE | HOST_DI_FOREGROUND));
  focus(true);
  EXPECT_EQ(hostInputAcquire(mouse), HOST_DI_OK);
  // Acquiring an exclusive foreground mouse turns on SDL's relative mouse mode; losing the focus
  // turns it off.
  EXPECT_TRUE(SDL_GetRelativeMouseMode());
  focus(false);
  EXPECT_EQ(hostInputAcquire(mouse), HOST_DI_OTHERAPP);
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  focus(true);
  EXPECT_EQ(hostInputAcquire(mouse), HOST_DI_OK);
  // Releasing the input system turns relative mode off along with the device.
  hostInputRelease();   // lets it go with the device
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
}
