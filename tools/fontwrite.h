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

// The sample font: 16 x 16 cells of 4 x 8 texels, a 3 x 5 glyph (white,
// opaque; the rest transparent) for the printable ASCII codes, lower case
// drawn as upper case; alpha blended.
std::vector<uint8_t> fwGlyphTexture(void);
std::vector<float> fwGlyphWidths(void);   // 256 width factors by code

// "dim = { {column 1's rows}, ... }" with rows width factors in each.
std::string fwWidthScript(const std::vector<float>& widths, int columns, int rows);
