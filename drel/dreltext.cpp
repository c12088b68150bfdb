/*
 * Creates, lays out and draws boxed text elements. Layout copies the source into an owned buffer
 * of at most DREL_TEXT_MAX characters. It drops the leading blanks of each line, ends every line
 * with a line feed, and breaks at the last blank that fits the box width, or mid-word when none
 * does. The line count and scroll offset it sets are what drawing uses to place the block
 * vertically. Drawing walks that buffer line by line, aligns each line by the flags and draws only
 * lines that overlap the box.
 */
#include "drel/dreltext.h"

#include <cmath>
#include <cstring>

#include "kelm/klfont.h"
#include "zent/ztmem.h"
#include "zent/ztstate.h"

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Rounds a screen fraction to the nearest step of 1/640 across or about 1/480 down, e.g.
// snapX(0.1003) = floor(64.69) × 0.0015625 = 0.1.
float snapX(float v) { return std::floor(v * 640.0f + 0.5f) * 0.0015625f; }
float snapY(float v) { return std::floor(v * 479.99997f + 0.5f) * 0.0020833334f; }

// Sums raw font widths; callers scale the sum by charWidth.
float widthOf(const klFont* font, const char16_t* s, int n) {
  float w = 0;
  for (int i = 0; i < n; i++) w += klFontCharWidth(font, s[i]);
  return w;
}

}  // namespace

drelTextElement* drelTextElementCreate(float x, float y, float w, float h, float grey, float alpha, float lineHeight,
                                       float charWidth, uint32_t flags, klFont* font, const char16_t* text) {
  auto* e = (drelTextElement*)ZT_ALLOC(sizeof(drelTextElement), "textelement");
  if (!e) return nullptr;
  // Zeroing first leaves depth 0, scroll 0 and text null unless layout sets them.
  memset(e, 0, sizeof *e);
  e->x = x;
  e->y = y;
  e->width = w;
  e->height = h;
  e->red = e->green = e->blue = grey;
  e->alpha = alpha;
  e->lineHeight = lineHeight;
  e->charWidth = charWidth;
  e->scrollSpeed = -1.0f;
  e->flags = flags;
  e->font = font;
  if (text) drelTextElementLayout(e, text);
  return e;
}

void drelTextElementFree(drelTextElement* e) {
  if (!e) return;
  ZT_FREE(e->text);
  ZT_FREE(e);
}

void drelTextElementLayout(drelTextElement* e, const char16_t* src) {
  if (!e) return;
  // Any previous layout is freed first, so a null source or a failed allocation leaves the element
  // with no text and 0 lines.
  ZT_FREE(e->text);
  e->text = nullptr;
  e->lines = 0;
  // A scrolling element starts with its text pushed one box height down.
  e->scroll = e->height;
  if (!src) return;
  // The extra slot keeps room for the terminator after DREL_TEXT_MAX characters.
  auto* out = (char16_t*)ZT_ALLOC(sizeof(char16_t) * (DREL_TEXT_MAX + 1), "textelement");
  if (!out) return;
  // Widths come from the dialog font, the one the boxes are sized for.
  const klFont* measure = klFontFind("dialogfont");
  // Without the dialog font the element's own font measures, and without either each character
  // counts as width 1 (times charWidth).
  if (!measure) measure = e->font;
  int n = 0, pos = 0;
  while (src[pos] && n < DREL_TEXT_MAX) {
    while (isBlank(src[pos])) pos++;
    if (!src[pos]) break;
    const int start = pos;
    int end = -1, lastBlank = -1, i = start;
    float w = 0;
    // Scans until a line feed, the end, or the first character that would bring the width up to
    // the box width.
    for (; src[i]; i++) {
      if (src[i] == u'\n') {
        end = i;
        break;
      }
      const float cw = (measure ? klFontCharWidth(measure, src[i]) : 1.0f) * e->charWidth;
      if (w + cw >= e->width) break;
      if (isBlank(src[i])) lastBlank = i;
      w += cw;
    }
    // Example with widths 1 and box width 10: for "aaaa bbbbbbb" the scan stops at index 9 (w 9 +
    // 1 reaches 10), and the last blank is index 4, so the line is "aaaa"; the next pass skips the
    // blank and takes "bbbbbbb". With no blank after the start the line breaks at i, mid-word.
    if (end < 0) end = !src[i] ? i : lastBlank > start ? lastBlank : i;
    // A glyph wider than the box still takes a line of its own.
    if (end == start && src[start] != u'\n') end = start + 1;
    // Characters past DREL_TEXT_MAX are dropped, and the line feed is added only while room
    // remains, so a full buffer can end without one.
    for (int k = start; k < end && n < DREL_TEXT_MAX; k++) out[n++] = src[k];
    if (n < DREL_TEXT_MAX) out[n++] = u'\n';
    e->lines++;
    pos = end;
    // A hard line feed is consumed here; a break at a blank leaves the blank for the skip at the
    // top of the loop.
    if (src[pos] == u'\n') pos++;
  }
  out[n] = 0;
  e->text = out;
}

int drelTextElementLength(const drelTextElement* e) {
  int n = 0;
  if (e && e->text)
    while (e->text[n]) n++;
  return n;
}

void drelTextElementDraw(const drelTextElement* e) {
  if (!e || !e->text || !e->font) return;
  ztSetColor(e->red, e->green, e->blue, e->alpha);
  float lh = e->lineHeight, cw = e->charWidth;
  const float block = (float)e->lines * lh;
  // TOP takes the box top, BOTTOM puts the block's end at the box bottom, and otherwise the block
  // is centred; TOP wins when both are set.
  float y = (e->flags & DREL_TEXT_TOP)      ? e->y
            : (e->flags & DREL_TEXT_BOTTOM) ? e->y + e->height - block
                                            : e->y + (e->height - block) / 2;
  // Scrolling adds the offset set by the layout.
  if (e->scrollSpeed >= 0) y += e->scroll;
  const bool snap = e->flags & DREL_TEXT_SNAP;
  if (snap) {
    cw = snapX(cw);
    lh = snapY(lh);
    y = snapY(y);
  }
  for (const char16_t* line = e->text; *line;) {
    int len = 0;
    while (line[len] && line[len] != u'\n') len++;
    // Only lines whose band reaches into the box are drawn; the others still advance y.
    if (e->y <= y + lh && y < e->y + e->height) {
      // Line widths use the element's own font, not the dialog font that the layout measured with.
      const float lw = widthOf(e->font, line, len) * cw;
      // RIGHT takes precedence over HCENTRE; with neither, the line starts at the box's left edge.
      float x = (e->flags & DREL_TEXT_RIGHT)     ? e->x + e->width - lw
                : (e->flags & DREL_TEXT_HCENTRE) ? e->x + (e->width - lw) / 2
                                                 : e->x;
      if (snap) x = snapX(x);
      for (int k = 0; k < len; k++) {
        klFontDrawChar(e->font, x, y, cw, lh, 0, line[k]);
        // Each character advances by its font width times charWidth (already snapped under
        // DREL_TEXT_SNAP), while x itself is snapped only at the start of the line.
        x += klFontCharWidth(e->font, line[k]) * cw;
      }
    }
    y += lh;
    line += len;
    if (*line) line++;
  }
}
