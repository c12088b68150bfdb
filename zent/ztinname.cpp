// Display names of input codes: keys from the system's key names, mouse
// buttons and wheel from the game's string table, joystick controls from
// the selected device.
#include <cstdio>
#include <cstring>

#include "zent/ztgame.h"
#include "zent/ztinpriv.h"

static void copyCut(char* dest, const char* text, int size) {
  snprintf(dest, (size_t)size, "%s", text);
}

// The joystick object at a data offset, its name cut to leave room for
// the suffix; "???" without a joystick or when it has no such object.
static void objectName(char* dest, int offset, const char* suffix, int size) {
  char name[256];
  if (!hostInputObjectName(ztInputJoystick(), offset, name, sizeof name)) strcpy(name, "???");
  int room = size - 1 - (int)strlen(suffix);
  if (room < 0) room = 0;
  if ((int)strlen(name) > room) name[room] = 0;
  snprintf(dest, (size_t)size, "%s%s", name, suffix);
}

int ztGetInputName(char* dest, ztInputCode code, int size) {
  if (!dest || size <= 0) return 0;
  dest[0] = 0;
  if (code >= 0 && code < 512) {
    copyCut(dest, ztInputKeyName(code), size);
    return dest[0] != 0;
  }
  int text = 0;
  if (code >= ZT_CODE_MOUSE_BUTTON && code < ZT_CODE_MOUSE_BUTTON + 4) text = 634 + code - 1000;
  else if (code == ZT_CODE_WHEEL_FORWARD || code == ZT_CODE_WHEEL_BACKWARD) text = 638 + code - 1008;
  if (text) {
    char name[256] = "";
    drelStringGetA(text, 255, name);
    name[255] = 0;
    copyCut(dest, name, size);
    return 1;
  }
  static const char* const signs[] = {"+", "-"};
  static const char* const hats[] = {" Y+", " Y-", " X+", " X-"};
  if (code >= 2000 && code < 2100) objectName(dest, code - 1952, "", size);
  else if (code >= 2100 && code <= 2105) objectName(dest, (code - 2100) / 2 * 4, signs[code & 1], size);
  else if (code >= 2200 && code <= 2205)
    objectName(dest, 12 + (code - 2200) / 2 * 4, signs[code & 1], size);
  else if (code >= 2300 && code <= 2303) objectName(dest, 32, hats[code - 2300], size);
  else if (code >= 2400 && code <= 2403) objectName(dest, 24 + (code - 2400) / 2 * 4, signs[code & 1], size);
  else return 0;
  return 1;
}
