// The PC keyboard: SDL's scan codes to DirectInput key codes, key-message
// scan codes and virtual keys. DirectInput numbers keys by their set-1 scan
// code, with 0x80 added for extended keys; Pause and Num Lock are the two
// keys that swap the extended bit between the two numberings.
#include "host/hinput.h"
#include "host/hwin.h"

#include <SDL.h>

// One table row pairs an SDL scan code with a key. The first value of the key is the DirectInput
// code that hostKeyFromDik matches. Where the third value is 1, that code is the second value plus
// 0x80; for example, Right Ctrl gives 0x1D + 0x80 = 0x9D.
struct KeyRow {
  int sdl;
  hostKeyInfo key;
};

// Rows run in rising DirectInput order. Backslash and Non-US Hash both give 0x2B, and the two mute
// codes both give 0xA0; a lookup by DirectInput code returns the earlier row of each pair. Left
// and right Shift, Ctrl and Alt, and Return and keypad Enter, share a virtual key, so only the
// codes tell them apart. Function keys and keypad digits take their virtual keys by offset, so F12
// is VK_F1 + 11.
static const KeyRow keyRows[] = {
    {SDL_SCANCODE_ESCAPE, {0x01, 0x01, 0, VK_ESCAPE}},
    {SDL_SCANCODE_1, {0x02, 0x02, 0, '1'}}, {SDL_SCANCODE_2, {0x03, 0x03, 0, '2'}},
    {SDL_SCANCODE_3, {0x04, 0x04, 0, '3'}}, {SDL_SCANCODE_4, {0x05, 0x05, 0, '4'}},
    {SDL_SCANCODE_5, {0x06, 0x06, 0, '5'}}, {SDL_SCANCODE_6, {0x07, 0x07, 0, '6'}},
    {SDL_SCANCODE_7, {0x08, 0x08, 0, '7'}}, {SDL_SCANCODE_8, {0x09, 0x09, 0, '8'}},
    {SDL_SCANCODE_9, {0x0A, 0x0A, 0, '9'}}, {SDL_SCANCODE_0, {0x0B, 0x0B, 0, '0'}},
    {SDL_SCANCODE_MINUS, {0x0C, 0x0C, 0, VK_OEM_MINUS}},
    {SDL_SCANCODE_EQUALS, {0x0D, 0x0D, 0, VK_OEM_PLUS}},
    {SDL_SCANCODE_BACKSPACE, {0x0E, 0x0E, 0, VK_BACK}},
    {SDL_SCANCODE_TAB, {0x0F, 0x0F, 0, VK_TAB}},
    {SDL_SCANCODE_Q, {0x10, 0x10, 0, 'Q'}}, {SDL_SCANCODE_W, {0x11, 0x11, 0, 'W'}},
    {SDL_SCANCODE_E, {0x12, 0x12, 0, 'E'}}, {SDL_SCANCODE_R, {0x13, 0x13, 0, 'R'}},
    {SDL_SCANCODE_T, {0x14, 0x14, 0, 'T'}}, {SDL_SCANCODE_Y, {0x15, 0x15, 0, 'Y'}},
    {SDL_SCANCODE_U, {0x16, 0x16, 0, 'U'}}, {SDL_SCANCODE_I, {0x17, 0x17, 0, 'I'}},
    {SDL_SCANCODE_O, {0x18, 0x18, 0, 'O'}}, {SDL_SCANCODE_P, {0x19, 0x19, 0, 'P'}},
    {SDL_SCANCODE_LEFTBRACKET, {0x1A, 0x1A, 0, VK_OEM_4}},
    {SDL_SCANCODE_RIGHTBRACKET, {0x1B, 0x1B, 0, VK_OEM_6}},
    {SDL_SCANCODE_RETURN, {0x1C, 0x1C, 0, VK_RETURN}},
    {SDL_SCANCODE_LCTRL, {0x1D, 0x1D, 0, VK_CONTROL}},
    {SDL_SCANCODE_A, {0x1E, 0x1E, 0, 'A'}}, {SDL_SCANCODE_S, {0x1F, 0x1F, 0, 'S'}},
    {SDL_SCANCODE_D, {0x20, 0x20, 0, 'D'}}, {SDL_SCANCODE_F, {0x21, 0x21, 0, 'F'}},
    {SDL_SCANCODE_G, {0x22, 0x22, 0, 'G'}}, {SDL_SCANCODE_H, {0x23, 0x23, 0, 'H'}},
    {SDL_SCANCODE_J, {0x24, 0x24, 0, 'J'}}, {SDL_SCANCODE_K, {0x25, 0x25, 0, 'K'}},
    {SDL_SCANCODE_L, {0x26, 0x26, 0, 'L'}},
    {SDL_SCANCODE_SEMICOLON, {0x27, 0x27, 0, VK_OEM_1}},
    {SDL_SCANCODE_APOSTROPHE, {0x28, 0x28, 0, VK_OEM_7}},
    {SDL_SCANCODE_GRAVE, {0x29, 0x29, 0, VK_OEM_3}},
    {SDL_SCANCODE_LSHIFT, {0x2A, 0x2A, 0, VK_SHIFT}},
    {SDL_SCANCODE_BACKSLASH, {0x2B, 0x2B, 0, VK_OEM_5}},
    {SDL_SCANCODE_NONUSHASH, {0x2B, 0x2B, 0, VK_OEM_5}},
    {SDL_SCANCODE_Z, {0x2C, 0x2C, 0, 'Z'}}, {SDL_SCANCODE_X, {0x2D, 0x2D, 0, 'X'}},
    {SDL_SCANCODE_C, {0x2E, 0x2E, 0, 'C'}}, {SDL_SCANCODE_V, {0x2F, 0x2F, 0, 'V'}},
    {SDL_SCANCODE_B, {0x30, 0x30, 0, 'B'}}, {SDL_SCANCODE_N, {0x31, 0x31, 0, 'N'}},
    {SDL_SCANCODE_M, {0x32, 0x32, 0, 'M'}},
    {SDL_SCANCODE_COMMA, {0x33, 0x33, 0, VK_OEM_COMMA}},
    {SDL_SCANCODE_PERIOD, {0x34, 0x34, 0, VK_OEM_PERIOD}},
    {SDL_SCANCODE_SLASH, {0x35, 0x35, 0, VK_OEM_2}},
    {SDL_SCANCODE_RSHIFT, {0x36, 0x36, 0, VK_SHIFT}},
    {SDL_SCANCODE_KP_MULTIPLY, {0x37, 0x37, 0, VK_MULTIPLY}},
    {SDL_SCANCODE_LALT, {0x38, 0x38, 0, VK_MENU}},
    {SDL_SCANCODE_SPACE, {0x39, 0x39, 0, VK_SPACE}},
    {SDL_SCANCODE_CAPSLOCK, {0x3A, 0x3A, 0, VK_CAPITAL}},
    {SDL_SCANCODE_F1, {0x3B, 0x3B, 0, VK_F1 + 0}}, {SDL_SCANCODE_F2, {0x3C, 0x3C, 0, VK_F1 + 1}},
    {SDL_SCANCODE_F3, {0x3D, 0x3D, 0, VK_F1 + 2}}, {SDL_SCANCODE_F4, {0x3E, 0x3E, 0, VK_F1 + 3}},
    {SDL_SCANCODE_F5, {0x3F, 0x3F, 0, VK_F1 + 4}}, {SDL_SCANCODE_F6, {0x40, 0x40, 0, VK_F1 + 5}},
    {SDL_SCANCODE_F7, {0x41, 0x41, 0, VK_F1 + 6}}, {SDL_SCANCODE_F8, {0x42, 0x42, 0, VK_F1 + 7}},
    {SDL_SCANCODE_F9, {0x43, 0x43, 0, VK_F1 + 8}}, {SDL_SCANCODE_F10, {0x44, 0x44, 0, VK_F1 + 9}},
    {SDL_SCANCODE_NUMLOCKCLEAR, {0x45, 0x45, 1, VK_NUMLOCK}},
    {SDL_SCANCODE_SCROLLLOCK, {0x46, 0x46, 0, VK_SCROLL}},
    {SDL_SCANCODE_KP_7, {0x47, 0x47, 0, VK_NUMPAD0 + 7}},
    {SDL_SCANCODE_KP_8, {0x48, 0x48, 0, VK_NUMPAD0 + 8}},
    {SDL_SCANCODE_KP_9, {0x49, 0x49, 0, VK_NUMPAD0 + 9}},
    {SDL_SCANCODE_KP_MINUS, {0x4A, 0x4A, 0, VK_SUBTRACT}},
    {SDL_SCANCODE_KP_4, {0x4B, 0x4B, 0, VK_NUMPAD0 + 4}},
    {SDL_SCANCODE_KP_5, {0x4C, 0x4C, 0, VK_NUMPAD0 + 5}},
    {SDL_SCANCODE_KP_6, {0x4D, 0x4D, 0, VK_NUMPAD0 + 6}},
    {SDL_SCANCODE_KP_PLUS, {0x4E, 0x4E, 0, VK_ADD}},
    {SDL_SCANCODE_KP_1, {0x4F, 0x4F, 0, VK_NUMPAD0 + 1}},
    {SDL_SCANCODE_KP_2, {0x50, 0x50, 0, VK_NUMPAD0 + 2}},
    {SDL_SCANCODE_KP_3, {0x51, 0x51, 0, VK_NUMPAD0 + 3}},
    {SDL_SCANCODE_KP_0, {0x52, 0x52, 0, VK_NUMPAD0 + 0}},
    {SDL_SCANCODE_KP_PERIOD, {0x53, 0x53, 0, VK_DECIMAL}},
    {SDL_SCANCODE_NONUSBACKSLASH, {0x56, 0x56, 0, VK_OEM_102}},
    {SDL_SCANCODE_F11, {0x57, 0x57, 0, VK_F1 + 10}},
    {SDL_SCANCODE_F12, {0x58, 0x58, 0, VK_F1 + 11}},
    {SDL_SCANCODE_F13, {0x64, 0x64, 0, VK_F1 + 12}},
    {SDL_SCANCODE_F14, {0x65, 0x65, 0, VK_F1 + 13}},
    {SDL_SCANCODE_F15, {0x66, 0x66, 0, VK_F1 + 14}},
    {SDL_SCANCODE_INTERNATIONAL2, {0x70, 0x70, 0, 0x15}},   // kana
    {SDL_SCANCODE_INTERNATIONAL1, {0x73, 0x73, 0, 0xC1}},   // ro
    {SDL_SCANCODE_INTERNATIONAL4, {0x79, 0x79, 0, 0x1C}},   // convert
    {SDL_SCANCODE_INTERNATIONAL5, {0x7B, 0x7B, 0, 0x1D}},   // no convert
    {SDL_SCANCODE_INTERNATIONAL3, {0x7D, 0x7D, 0, 0xDC}},   // yen
    {SDL_SCANCODE_KP_EQUALS, {0x8D, 0x0D, 1, 0x92}},
    {SDL_SCANCODE_AUDIOPREV, {0x90, 0x10, 1, 0xB1}},
    {SDL_SCANCODE_AUDIONEXT, {0x99, 0x19, 1, 0xB0}},
    {SDL_SCANCODE_KP_ENTER, {0x9C, 0x1C, 1, VK_RETURN}},
    {SDL_SCANCODE_RCTRL, {0x9D, 0x1D, 1, VK_CONTROL}},
    {SDL_SCANCODE_AUDIOMUTE, {0xA0, 0x20, 1, 0xAD}},
    {SDL_SCANCODE_MUTE, {0xA0, 0x20, 1, 0xAD}},
    {SDL_SCANCODE_AUDIOPLAY, {0xA2, 0x22, 1, 0xB3}},
    {SDL_SCANCODE_AUDIOSTOP, {0xA4, 0x24, 1, 0xB2}},
    {SDL_SCANCODE_VOLUMEDOWN, {0xAE, 0x2E, 1, 0xAE}},
    {SDL_SCANCODE_VOLUMEUP, {0xB0, 0x30, 1, 0xAF}},
    {SDL_SCANCODE_KP_DIVIDE, {0xB5, 0x35, 1, VK_DIVIDE}},
    {SDL_SCANCODE_PRINTSCREEN, {0xB7, 0x37, 1, VK_SNAPSHOT}},
    {SDL_SCANCODE_RALT, {0xB8, 0x38, 1, VK_MENU}},
    {SDL_SCANCODE_PAUSE, {0xC5, 0x45, 0, VK_PAUSE}},
    {SDL_SCANCODE_HOME, {0xC7, 0x47, 1, VK_HOME}},
    {SDL_SCANCODE_UP, {0xC8, 0x48, 1, VK_UP}},
    {SDL_SCANCODE_PAGEUP, {0xC9, 0x49, 1, VK_PRIOR}},
    {SDL_SCANCODE_LEFT, {0xCB, 0x4B, 1, VK_LEFT}},
    {SDL_SCANCODE_RIGHT, {0xCD, 0x4D, 1, VK_RIGHT}},
    {SDL_SCANCODE_END, {0xCF, 0x4F, 1, VK_END}},
    {SDL_SCANCODE_DOWN, {0xD0, 0x50, 1, VK_DOWN}},
    {SDL_SCANCODE_PAGEDOWN, {0xD1, 0x51, 1, VK_NEXT}},
    {SDL_SCANCODE_INSERT, {0xD2, 0x52, 1, VK_INSERT}},
    {SDL_SCANCODE_DELETE, {0xD3, 0x53, 1, VK_DELETE}},
    {SDL_SCANCODE_LGUI, {0xDB, 0x5B, 1, VK_LWIN}},
    {SDL_SCANCODE_RGUI, {0xDC, 0x5C, 1, VK_RWIN}},
    {SDL_SCANCODE_APPLICATION, {0xDD, 0x5D, 1, VK_APPS}},
    {SDL_SCANCODE_POWER, {0xDE, 0x5E, 1, 0}},
    {SDL_SCANCODE_SLEEP, {0xDF, 0x5F, 1, 0x5F}},
};

// On the first call, builds an array indexed by SDL scan code; slots without a row stay null
// because static storage starts zeroed. Each call is then one index into that array. Every sdl
// value in keyRows must be below SDL_NUM_SCANCODES for the build to stay inside the array.
const hostKeyInfo* hostKeyFromSdlScancode(int sdlScancode) {
  static const hostKeyInfo* bySdl[SDL_NUM_SCANCODES];
  static bool built;
  if (!built) {
    // The stored pointers refer into the static table, so they stay valid for the life of the
    // program.
    for (const KeyRow& r : keyRows) bySdl[r.sdl] = &r.key;
    built = true;
  }
  if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return nullptr;
  return bySdl[sdlScancode];
}

// A linear search of the table by DirectInput code. Codes outside 1 .. 255 give null, and so do
// codes with no row, such as 0x54.
const hostKeyInfo* hostKeyFromDik(int dik) {
  if (dik <= 0 || dik > 255) return nullptr;
  for (const KeyRow& r : keyRows)
    if (r.key.dik == dik) return &r.key;
  return nullptr;
}
