// Bitmap fonts: a cell grid whose cell k is the character of code k, and an
// optional width table from the font's own script (a script resource of
// the font's name that sets dim[column][row], 1-based, to the width factor
// of that cell; 1.0 is a full cell). Text is drawn in the current colour,
// each character advancing by its width factor times the character width.
// Codes outside the grid draw nothing and advance by a full cell without a
// table, by nothing with one.
#pragma once
#include "kelm/klgui.h"

typedef struct klFont {
  klCellGrid* grid;
  float* widths;   // columns x rows, by code; null: every width 1.0
} klFont;

// The grid takes the texture of the font's name; null when the size is
// not a grid's. The font can be found by its name until it is freed.
klFont* klFontCreate(const char* name, int columns, int rows);
void  klFontFree(klFont* font);
klFont* klFontFind(const char* name);   // the newest font of that name, or null

float klFontCharWidth(const klFont* font, int code);
float klFontTextWidth(const klFont* font, const char* text);
float klFontTextWidthW(const klFont* font, const char16_t* text);
void  klFontDrawChar(klFont* font, float x, float y, float w, float h, float layer, int code);
void  klFontDrawText(klFont* font, const char* text, float x, float y, float w, float h, float layer);
void  klFontDrawTextW(klFont* font, const char16_t* text, float x, float y, float w, float h, float layer);
