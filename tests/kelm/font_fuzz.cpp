// Runs arbitrary text as a font's width script and reads the width table
// from whatever it left in dim, for grids of 1 to 128 cells a side (the
// first two bytes choose the size).
#include <cmath>
#include <string>
#include <vector>

#include "drel/drellua.h"
#include "klu/kluconsole.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (drelLuaInit(), true);
  (void)ready;
  if (size < 2) return 0;
  int columns = data[0] % 128 + 1, rows = data[1] % 128 + 1;
  std::string script((const char*)data + 2, size - 2);
  drelLuaDoString(("dim = nil " + script).c_str());
  std::vector<float> widths((size_t)columns * rows);
  drelLuaReadFontWidths(widths.data(), columns, rows);
  for (float w : widths)
    if (!std::isfinite(w)) __builtin_trap();
  kluClearConsole();
  return 0;
}
