// Stand-in for the game's string table: the texts the platform asks for.
#include <cstdio>

#include "zent/ztgame.h"

void drelStringGetA(int id, int max, char* out) {
  if (max <= 0) return;
  const char* text = "";
  switch (id) {
    case 634: text = "Left Button"; break;
    case 635: text = "Right Button"; break;
    case 636: text = "Middle Button"; break;
    case 637: text = "Button 4"; break;
    case 638: text = "Wheel Up"; break;
    case 639: text = "Wheel Down"; break;
  }
  snprintf(out, (size_t)max, "%s", text);
}
