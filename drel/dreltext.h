// The text element: a box of word-wrapped 16-bit text, laid out once and
// drawn every frame; every on-screen game text is one.
#pragma once
#include <cstdint>

struct klFont;

enum {
  DREL_TEXT_SNAP = 0x1, DREL_TEXT_RIGHT = 0x4, DREL_TEXT_HCENTRE = 0x8,
  DREL_TEXT_TOP = 0x10, DREL_TEXT_BOTTOM = 0x40,
  DREL_TEXT_MAX = 5119,   // laid-out characters
};

typedef struct drelTextElement {
  float x, y;           // top-left, screen fractions, y down
  float depth;          // of the frame drawn behind message boxes
  float width, height;
  float red, green, blue, alpha;
  float lineHeight;
  float charWidth;      // scales the font's character widths
  float scroll;         // set to the height by the layout
  float scrollSpeed;    // below 0: no scrolling
  int32_t lines;
  uint32_t flags;
  klFont* font;
  char16_t* text;       // owned; lines end with line feeds
} drelTextElement;

// A counted allocation with the box, grey colour, sizes, flags and font
// given, scroll speed -1, and text laid out (none when text is null).
drelTextElement* drelTextElementCreate(float x, float y, float w, float h, float grey, float alpha, float lineHeight,
                                       float charWidth, uint32_t flags, klFont* font, const char16_t* text);
void drelTextElementFree(drelTextElement* e);
// Replaces the element's text with the layout of text into its box.
void drelTextElementLayout(drelTextElement* e, const char16_t* text);
void drelTextElementDraw(const drelTextElement* e);
// The laid-out length of the element's text (0 without).
int drelTextElementLength(const drelTextElement* e);
