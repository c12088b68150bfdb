// The names a PC keyboard's keys have on an English (US) system, by the scan
// code and extended bit of their key messages. Keys that type a character
// are named by that character.
#include <cstring>

#include "host/hinput.h"

// One named key: the scan code and the extended bit together select the entry.
struct KeyName {
  uint8_t scan;
  uint8_t extended;
  const char* name;
};

// The search is linear and returns the first entry whose scan code and extended bit both match.
// Key codes that are not listed have no name.
static const KeyName keyNames[] = {
    {0x01, 0, "Esc"},         {0x02, 0, "1"},           {0x03, 0, "2"},
    {0x04, 0, "3"},           {0x05, 0, "4"},           {0x06, 0, "5"},
    {0x07, 0, "6"},           {0x08, 0, "7"},           {0x09, 0, "8"},
    {0x0A, 0, "9"},           {0x0B, 0, "0"},           {0x0C, 0, "-"},
    {0x0D, 0, "="},           {0x0E, 0, "Backspace"},   {0x0F, 0, "Tab"},
    {0x10, 0, "Q"},           {0x11, 0, "W"},           {0x12, 0, "E"},
    {0x13, 0, "R"},           {0x14, 0, "T"},           {0x15, 0, "Y"},
    {0x16, 0, "U"},           {0x17, 0, "I"},           {0x18, 0, "O"},
    {0x19, 0, "P"},           {0x1A, 0, "["},           {0x1B, 0, "]"},
    {0x1C, 0, "Enter"},       {0x1D, 0, "Ctrl"},        {0x1E, 0, "A"},
    {0x1F, 0, "S"},           {0x20, 0, "D"},           {0x21, 0, "F"},
    {0x22, 0, "G"},           {0x23, 0, "H"},           {0x24, 0, "J"},
    {0x25, 0, "K"},           {0x26, 0, "L"},           {0x27, 0, ";"},
    {0x28, 0, "'"},           {0x29, 0, "`"},           {0x2A, 0, "Shift"},
    {0x2B, 0, "\\"},          {0x2C, 0, "Z"},           {0x2D, 0, "X"},
    {0x2E, 0, "C"},           {0x2F, 0, "V"},           {0x30, 0, "B"},
    {0x31, 0, "N"},           {0x32, 0, "M"},           {0x33, 0, ","},
    {0x34, 0, "."},           {0x35, 0, "/"},           {0x36, 0, "Right Shift"},
    {0x37, 0, "Num *"},       {0x38, 0, "Alt"},         {0x39, 0, "Space"},
    {0x3A, 0, "Caps Lock"},   {0x3B, 0, "F1"},          {0x3C, 0, "F2"},
    {0x3D, 0, "F3"},          {0x3E, 0, "F4"},          {0x3F, 0, "F5"},
    {0x40, 0, "F6"},          {0x41, 0, "F7"},          {0x42, 0, "F8"},
    {0x43, 0, "F9"},          {0x44, 0, "F10"},         {0x45, 0, "Pause"},
    {0x46, 0, "Scroll Lock"}, {0x47, 0, "Num 7"},       {0x48, 0, "Num 8"},
    {0x49, 0, "Num 9"},       {0x4A, 0, "Num -"},       {0x4B, 0, "Num 4"},
    {0x4C, 0, "Num 5"},       {0x4D, 0, "Num 6"},       {0x4E, 0, "Num +"},
    {0x4F, 0, "Num 1"},       {0x50, 0, "Num 2"},       {0x51, 0, "Num 3"},
    {0x52, 0, "Num 0"},       {0x53, 0, "Num Del"},     {0x54, 0, "Sys Req"},
    {0x56, 0, "\\"},          {0x57, 0, "F11"},         {0x58, 0, "F12"},
    {0x64, 0, "F13"},         {0x65, 0, "F14"},         {0x66, 0, "F15"},
    {0x1C, 1, "Num Enter"},   {0x1D, 1, "Right Ctrl"},  {0x35, 1, "Num /"},
    {0x37, 1, "Prnt Scrn"},   {0x38, 1, "Right Alt"},   {0x45, 1, "Num Lock"},
    {0x46, 1, "Break"},       {0x47, 1, "Home"},        {0x48, 1, "Up"},
    {0x49, 1, "Page Up"},     {0x4B, 1, "Left"},        {0x4D, 1, "Right"},
    {0x4F, 1, "End"},         {0x50, 1, "Down"},        {0x51, 1, "Page Down"},
    {0x52, 1, "Insert"},      {0x53, 1, "Delete"},      {0x56, 1, "Help"},
    {0x5B, 1, "Left Windows"}, {0x5C, 1, "Right Windows"}, {0x5D, 1, "Application"},
};

// All other bits of lParam, such as the repeat count and the transition state, are ignored. For
// example, 0x01480000 has scan 0x48 with the extended bit set, which gives "Up", while 0x00480000
// gives "Num 8".
int hostGetKeyNameText(hostLParam lParam, char* name, int size) {
  if (!name || size <= 0) return 0;
  // The buffer is left empty when no entry matches, so an unknown key also returns 0.
  name[0] = 0;
  uint8_t scan = (uint8_t)((uint32_t)lParam >> 16);
  uint8_t extended = ((uint32_t)lParam >> 24) & 1;
  for (const KeyName& k : keyNames) {
    if (k.scan != scan || k.extended != extended) continue;
    size_t n = strlen(k.name);
    // The name is cut to fit size - 1 characters, and the copied length is returned. With size 4,
    // "Backspace" becomes "Bac" and the call returns 3. With size 1 the buffer stays empty and the
    // call returns 0, the same answer as for an unknown key.
    if (n > (size_t)size - 1) n = (size_t)size - 1;
    memcpy(name, k.name, n);
    name[n] = 0;
    return (int)n;
  }
  return 0;
}
