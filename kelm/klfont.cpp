/*
 * Creates, looks up, measures and draws bitmap fonts. The fonts and fontNames lists are kept
 * index-aligned: entry i of one names entry i of the other, so creating appends to both and
 * freeing removes the same index from both. Measuring reads the optional width table one character
 * at a time. Drawing binds the grid's texture, maps each code to its cell's texture coordinates,
 * and advances by the same widths the measuring functions sum.
 */
#include "kelm/klfont.h"

#include <cstring>

#include "kelm/klhooks.h"
#include "kelm/kltexture.h"
#include "zent/kllist.h"
#include "zent/zt2d.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/ztstr.h"

namespace {

// The fonts made, oldest first, with their names (owned copies).
klList fonts, fontNames;

// The product is both the size of the width table and the range of valid codes, 0 to count - 1.
int cellCount(const klFont* font) { return (int)font->grid->columns * font->grid->rows; }

}  // namespace

klFont* klFontCreate(const char* name, int columns, int rows) {
  if (!name) return nullptr;
  auto* font = (klFont*)ZT_ALLOC(sizeof(klFont), name);
  if (!font) return nullptr;
  // Set before anything can fail, so a font whose script gives no table reads every width as 1.0.
  font->widths = nullptr;
  font->grid = klGuiGridCreate(name, columns, rows);
  if (!font->grid) {
    ZT_FREE(font);
    return nullptr;
  }
  // A width script that stopped at an error gives no table: what it left in
  // dim need not be this font's widths.
  if (drelLuaRunScript(name) && !drelLuaScriptFailed()) {
    // One float per cell. If this allocation fails, widths stays null and the font measures as
    // full cells.
    font->widths = (float*)ZT_ALLOC(sizeof(float) * (size_t)cellCount(font), name);
    if (font->widths) drelLuaReadFontWidths(font->widths, columns, rows);
  }
  char* copy = ztStrDup(name, ZT_HERE);
  // If the name cannot be appended, the font entry just added at the end is removed again, so that
  // the two lists stay index-aligned.
  if (copy && klListAppend(&fonts, (klListItem)font, ZT_HERE) >= 0) {
    if (klListAppend(&fontNames, (klListItem)copy, ZT_HERE) >= 0) return font;
    klListRemoveAt(&fonts, fonts.count - 1, ZT_HERE);
  }
  ZT_FREE(copy);   // the font works, it is only not found by name
  return font;
}

void klFontFree(klFont* font) {
  if (!font) return;
  // The walk runs backwards so that a removal at i moves none of the entries still to be visited.
  // Every entry of this font is removed, including duplicates.
  for (int32_t i = fonts.count; i-- > 0;)
    if (klListGet(&fonts, i) == (klListItem)font) {
      ZT_FREE((void*)klListGet(&fontNames, i));
      klListRemoveAt(&fonts, i, ZT_HERE);
      klListRemoveAt(&fontNames, i, ZT_HERE);
    }
  // Once the last font is gone, both lists release their storage.
  if (fonts.count == 0) {
    klListFree(&fonts, ZT_HERE);
    klListFree(&fontNames, ZT_HERE);
  }
  klGuiGridFree(font->grid);
  ZT_FREE(font->widths);
  ZT_FREE(font);
}

klFont* klFontFind(const char* name) {
  // Fonts are appended at the end, so walking backwards finds the newest font of a name first. A
  // null name finds nothing.
  for (int32_t i = fonts.count; name && i-- > 0;)
    if (strcmp((const char*)klListGet(&fontNames, i), name) == 0) return (klFont*)klListGet(&fonts, i);
  return nullptr;
}

float klFontCharWidth(const klFont* font, int code) {
  if (!font->widths) return 1.0f;
  // With a table, a code outside the grid measures 0. For example, code 300 in a 16 x 16 grid
  // gives 0.
  return code >= 0 && code < cellCount(font) ? font->widths[code] : 0;
}

float klFontTextWidth(const klFont* font, const char* text) {
  float w = 0;
  for (const char* p = text; *p; p++) w += klFontCharWidth(font, ztCharToWide(*p));
  return w;
}

float klFontTextWidthW(const klFont* font, const char16_t* text) {
  float w = 0;
  for (const char16_t* p = text; *p; p++) w += klFontCharWidth(font, *p);
  return w;
}

void klFontDrawChar(klFont* font, float x, float y, float w, float h, float layer, int code) {
  klCellGrid* g = font->grid;
  klTextureBind(g->texture, -1);
  const auto* t = g->texture ? (const klTextureData*)g->texture->object : nullptr;
  if (!t || code < 0 || code >= cellCount(font) || !t->header.width || !t->header.height) return;
  // Cells in whole texels, one texel short of the next cell so that its
  // first texels never bleed in.
  float W = (float)t->header.width, H = (float)t->header.height;
  // Cell sizes are whole texels from integer division. For example, a 256-texel-wide texture with
  // 16 columns gives P = 16. Code 35 is then column 3 and row 2, so u = 48 / 256 = 0.1875 and v =
  // 1 - 2Q / H, counted down from the top.
  float P = (float)(t->header.width / g->columns), Q = (float)(t->header.height / g->rows);
  float u = P * (float)(code % g->columns) / W, v = 1 - Q * (float)(code / g->columns) / H;
  // y is flipped to match v. The quad's cell extent is one texel less than a full cell: with W =
  // 256 and 16 columns, it is 15 / 256.
  ztDrawCellQuad(u, v, x, 1 - y, w, h, (W * g->invColumns - 1) / W, (H * g->invRows - 1) / H, layer);
}

void klFontDrawText(klFont* font, const char* text, float x, float y, float w, float h, float layer) {
  for (const char* p = text; *p; p++) {
    int code = ztCharToWide(*p);
    klFontDrawChar(font, x, y, w, h, layer, code);
    // The pen advances even for codes that draw nothing, by whatever klFontCharWidth gives them.
    x += klFontCharWidth(font, code) * w;
  }
}

void klFontDrawTextW(klFont* font, const char16_t* text, float x, float y, float w, float h, float layer) {
  for (const char16_t* p = text; *p; p++) {
    klFontDrawChar(font, x, y, w, h, layer, *p);
    x += klFontCharWidth(font, *p) * w;
  }
}
