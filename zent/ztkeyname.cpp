// The key-name table, filled from the system's names of the keyboard's keys.
#include "zent/ztinpriv.h"

enum { KEY_NAME_SIZE = 15 };   // 14 characters and a zero

static char keyNames[512][KEY_NAME_SIZE];

// Entries 0..255 name the key of each DirectInput key code; extended keys
// are numbered there by scan code + 128, and Pause and Num Lock swap the
// extended bit, so each code is named through its key, not as a plain scan
// code. Entries 256..511 are the extended keys by scan code.
void ztInputInitKeyNames(void) {
  for (int n = 0; n < 256; n++) {
    const hostKeyInfo* k = hostKeyFromDik(n);
    int scan = k ? k->scan : n & 0x7F;
    int extended = k ? k->extended : n >> 7;
    hostGetKeyNameText(HOST_KEY_LPARAM(scan, extended, 0, 0, 0), keyNames[n], KEY_NAME_SIZE);
    hostGetKeyNameText(HOST_KEY_LPARAM(n, 1, 0, 0, 0), keyNames[256 + n], KEY_NAME_SIZE);
  }
}

const char* ztInputKeyName(int n) { return n >= 0 && n < 512 ? keyNames[n] : ""; }
