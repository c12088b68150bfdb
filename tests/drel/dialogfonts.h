// The dialog font and the text font as 16 x 16 pattern fonts (every cell
// solid in its own colour), written into the game directory and made.
#pragma once
#include "tests/kelm/fontrig.h"

inline void makeDialogFonts(klFont*& dialog, klFont*& text) {
  writePatternFont("dialogfont");
  writePatternFont("font");
  dialog = klFontCreate("dialogfont", 16, 16);
  text = klFontCreate("font", 16, 16);
}
