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

// The sample font: 16 columns of rows cells of 4 x cellHeight texels from
// the top of an image of a power-of-two height, a 3 x 5 glyph (tall: 3 x 9
// texels; white, opaque; the rest transparent) for the printable ASCII
// codes, lower case drawn as upper case; alpha blended.
std::vector<uint8_t> fwGlyphTexture(int rows = 16, int cellHeight = 8, bool tall = false);
std::vector<float> fwGlyphWidths(int rows = 16);   // 16 x rows width factors by code
// A glyph as rows of '#' and '.' with '/' between them; null when none.
const char* fwGlyphRows(int code);

// "dim = { {column 1's rows}, ... }" with rows width factors in each.
std::string fwWidthScript(const std::vector<float>& widths, int columns, int rows);
