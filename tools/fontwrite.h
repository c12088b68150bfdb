// Writes bitmap fonts for tests and the sample data: the ".tex" image of a
// grid of character cells (stored bottom row first, so that cell row 0 is
// at the top of the image) and the width script that sets dim[column][row].
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Test pattern: every cell solid in its own colour, with its last texel
// column and row in fwEdgeColour (drawing must never show them).
std::array<uint8_t, 4> fwCellColour(int cell);
extern const std::array<uint8_t, 4> fwEdgeColour;
std::vector<uint8_t> fwPatternTexture(int columns, int rows, int cellWidth, int cellHeight);

// The sample font: 16 columns of rows cells from the top of an image of a
// power-of-two height, a 3 x 5 glyph (tall: 3 x 9 texel rows) for the
// printable ASCII codes, lower case drawn as upper case; white, opaque, the
// rest transparent, alpha blended. A glyph's column is columnWidth texels;
// its width factor reaches gap texels past it. The engine draws a cell one
// texel short of the next, and that part is what a factor of 1.0 spans.
struct fwShape {
  int rows = 16;
  int cellWidth = 8, cellHeight = 8;
  int columnWidth = 1, gap = 1;
  bool tall = false;
};
std::vector<uint8_t> fwGlyphTexture(const fwShape& shape = {});
std::vector<float> fwGlyphWidths(const fwShape& shape = {});   // 16 x rows width factors by code
// A glyph as rows of '#' and '.' with '/' between them; null when none.
const char* fwGlyphRows(int code);

// "dim = { {column 1's rows}, ... }" with rows width factors in each.
std::string fwWidthScript(const std::vector<float>& widths, int columns, int rows);
