/*
 * Draws font textures into an RGBA Image and encodes them with twPlain. The pattern texture fills
 * each cell with a colour computed from its index and marks the cell's last texel column and row.
 * The glyph texture looks up each code in kGlyphs and stamps its '#' texels in white.
 * fwGlyphWidths turns each glyph's column count into a fraction of the drawn cell width, and
 * fwWidthScript prints those fractions as a Lua table grouped by column. Both glyph functions lay
 * out kGrid codes per row, so width index code matches cell (code % 16, code / 16).
 */
#include "tools/fontwrite.h"

#include <cstdio>
#include <cstring>

#include "tools/texwrite.h"

const std::array<uint8_t, 4> fwEdgeColour = {255, 0, 255, 255};

std::array<uint8_t, 4> fwCellColour(int cell) {
  // Red is the low byte of the index, green its complement, and blue marks indices of 256 and
  // above; for example, cell 3 gives (3, 252, 64, 255) and cell 300 gives (44, 211, 200, 255).
  return {(uint8_t)cell, (uint8_t)(255 - cell), (uint8_t)(cell >> 8 ? 200 : 64), 255};
}

namespace {

// An RGBA image addressed from the top, written bottom row first.
struct Image {
  int width, height;
  std::vector<uint8_t> px;
  Image(int w, int h) : width(w), height(h), px((size_t)w * h * 4) {}
  // y counts from the top but is stored flipped; with height 8, y 0 goes to the last stored row.
  void set(int x, int y, const std::array<uint8_t, 4>& c) { memcpy(&px[((size_t)(height - 1 - y) * width + x) * 4], c.data(), 4); }
  std::vector<uint8_t> tex(uint32_t blend) const {
    twHeader h;
    h.width = (uint32_t)width;
    h.height = (uint32_t)height;
    h.components = 4;
    h.blend = blend;
    return twPlain(h, px);
  }
};

// Rows of '#' and '.', '/' between rows; the glyph's width is its row's.
struct Glyph {
  char code;
  const char* rows;
};

const Glyph kGlyphs[] = {
    {' ', "../../../../.."}, {'!', "#/#/#/./#"}, {'"', "#.#/#.#/.../.../..."},
    {'%', "#.#/..#/.#./#../#.#"}, {'\'', "#/#/././."}, {'(', ".#/#./#./#./.#"},
    {')', "#./.#/.#/.#/#."}, {'*', "#.#/.#./#.#/.../..."}, {'+', ".../.#./###/.#./..."},
    {',', "././././#/#"}, {'-', ".../.../###/.../..."}, {'.', "././././#"},
    {'/', "..#/..#/.#./#../#.."}, {'0', "###/#.#/#.#/#.#/###"}, {'1', ".#./##./.#./.#./###"},
    {'2', "###/..#/###/#../###"}, {'3', "###/..#/.##/..#/###"}, {'4', "#.#/#.#/###/..#/..#"},
    {'5', "###/#../###/..#/###"}, {'6', "###/#../###/#.#/###"}, {'7', "###/..#/..#/.#./.#."},
    {'8', "###/#.#/###/#.#/###"}, {'9', "###/#.#/###/..#/###"}, {':', "./#/./#/."},
    {';', "./#/./#/#"}, {'<', "..#/.#./#../.#./..#"}, {'=', ".../###/.../###/..."},
    {'>', "#../.#./..#/.#./#.."}, {'?', "###/..#/.##/.../.#."}, {'A', ".#./#.#/###/#.#/#.#"},
    {'B', "##./#.#/##./#.#/##."}, {'C', ".##/#../#../#../.##"}, {'D', "##./#.#/#.#/#.#/##."},
    {'E', "###/#../##./#../###"}, {'F', "###/#../##./#../#.."}, {'G', ".##/#../#.#/#.#/.##"},
    {'H', "#.#/#.#/###/#.#/#.#"}, {'I', "###/.#./.#./.#./###"}, {'J', "..#/..#/..#/#.#/.#."},
    {'K', "#.#/#.#/##./#.#/#.#"}, {'L', "#../#../#../#../###"}, {'M', "#.#/###/###/#.#/#.#"},
    {'N', "##./#.#/#.#/#.#/#.#"}, {'O', ".#./#.#/#.#/#.#/.#."}, {'P', "##./#.#/##./#../#.."},
    {'Q', ".#./#.#/#.#/##./.##"}, {'R', "##./#.#/##./#.#/#.#"}, {'S', ".##/#../.#./..#/##."},
    {'T', "###/.#./.#./.#./.#."}, {'U', "#.#/#.#/#.#/#.#/###"}, {'V', "#.#/#.#/#.#/#.#/.#."},
    {'W', "#.#/#.#/###/###/#.#"}, {'X', "#.#/#.#/.#./#.#/#.#"}, {'Y', "#.#/#.#/.#./.#./.#."},
    {'Z', "###/..#/.#./#../###"}, {'[', "##/#./#./#./##"}, {']', "##/.#/.#/.#/##"},
    {'_', ".../.../.../.../###"},
};

constexpr int kGrid = 16;

const Glyph* glyphOf(int code) {
  // Lower case shares the upper-case glyph, since 'a' - 'A' is 32.
  if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
  for (const Glyph& g : kGlyphs)
    if (g.code == code) return &g;
  return nullptr;
}

// The width is the length of the first row, and every row is taken to be that long.
int glyphWidth(const Glyph& g) { return (int)strcspn(g.rows, "/"); }

}  // namespace

std::vector<uint8_t> fwPatternTexture(int columns, int rows, int cellWidth, int cellHeight) {
  Image img(columns * cellWidth, rows * cellHeight);
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) {
      // With cellWidth 8, texel columns 7, 15, 23 and so on are edges.
      bool edge = x % cellWidth == cellWidth - 1 || y % cellHeight == cellHeight - 1;
      img.set(x, y, edge ? fwEdgeColour : fwCellColour(y / cellHeight * columns + x / cellWidth));
    }
  return img.tex(0);
}

const char* fwGlyphRows(int code) {
  const Glyph* g = glyphOf(code);
  return g ? g->rows : nullptr;
}

std::vector<uint8_t> fwGlyphTexture(const fwShape& shape) {
  // A tall glyph's second and fourth rows are two texels high, which keeps
  // texel rows free between lines; a sixth row (the comma's tail, below the
  // baseline) is one.
  const int t = shape.tall ? 2 : 1;
  // With tall set, heights is {1, 2, 1, 2, 1, 1}, tops is {0, 1, 3, 4, 6, 7} and the glyph is 7
  // texel rows high; the sixth row starts below those 7.
  const int heights[6] = {1, t, 1, t, 1, 1};
  const int tops[6] = {0, 1, 1 + t, 2 + t, 2 + 2 * t, 3 + 2 * t};
  const int glyphHeight = 3 + 2 * t;
  int height = 1;
  while (height < shape.rows * shape.cellHeight) height *= 2;
  Image img(kGrid * shape.cellWidth, height);
  const std::array<uint8_t, 4> ink = {255, 255, 255, 255};
  for (int code = 0; code < kGrid * shape.rows; code++) {
    const Glyph* g = glyphOf(code);
    if (!g) continue;
    int x0 = code % kGrid * shape.cellWidth;
    // Centres the glyph vertically; with cellHeight 8 and glyphHeight 5, the offset is 1.
    int y0 = code / kGrid * shape.cellHeight + (shape.cellHeight - glyphHeight) / 2;
    int w = glyphWidth(*g);
    for (int i = 0, row = 0; g->rows[i]; i++) {
      if (g->rows[i] == '/') row++;
      if (g->rows[i] != '#') continue;
      // Each earlier row uses w characters plus one '/'. For '4', row 2 starts at i 8 with w 3, so
      // the column is 8 - 2 * 4 = 0.
      int column = i - row * (w + 1);
      for (int k = 0; k < heights[row]; k++)
        for (int c = 0; c < shape.columnWidth; c++) img.set(x0 + column * shape.columnWidth + c, y0 + tops[row] + k, ink);
    }
  }
  return img.tex(1);
}

std::vector<float> fwGlyphWidths(const fwShape& shape) {
  std::vector<float> widths((size_t)kGrid * shape.rows, 0.0f);
  // The engine draws a cell one texel short of the next, so that is what a factor of 1.0 spans.
  // With glyph width 3, columnWidth 1, gap 1 and cellWidth 8, the factor is 4 / 7, about 0.571.
  const float drawn = (float)(shape.cellWidth - 1);
  for (int code = 0; code < kGrid * shape.rows; code++)
    if (const Glyph* g = glyphOf(code)) widths[code] = (float)(glyphWidth(*g) * shape.columnWidth + shape.gap) / drawn;
  return widths;
}

std::string fwWidthScript(const std::vector<float>& widths, int columns, int rows) {
  std::string s = "-- Width of each character cell, dim[column][row], 1.0 a full cell.\ndim = {\n";
  char num[32];
  for (int c = 0; c < columns; c++) {
    s += "  {";
    for (int r = 0; r < rows; r++) {
      // Widths are indexed row by row (r * columns + c), but the script groups them by column,
      // giving dim[column][row].
      snprintf(num, sizeof num, "%s%g", r ? ", " : "", (double)widths[(size_t)r * columns + c]);
      s += num;
    }
    s += c + 1 < columns ? "},\n" : "}\n";
  }
  return s + "}\n";
}
