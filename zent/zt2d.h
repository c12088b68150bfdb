// Drawing over the screen: the 2-D mode (projection the identity, so that
// vertices are clip coordinates), screen-space quads, letterbox bars and
// the snapped viewport of camera rendering. Positions are fractions of the
// screen.
#pragma once

typedef struct ztViewport {
  float x, y, w, h;
} ztViewport;

ztViewport ztGetLastViewport(void);   // as snapped by the last ztSetViewport

void ztBegin2D(void);
void ztEnd2D(void);
// Lower-left corner at (x, y) with y measured down from the top; extends
// right by w and up by h. Layers of 0 or more lie in front, negative ones
// at the back; a layer need not be whole (the bars draw at 0.1 and 0.11).
void ztDrawScreenQuad(float x, float y, float w, float h, float s0, float t0, float s1, float t1,
                      float layer, int flip);
// Upper-left corner at (x, y) with y measured up from the bottom; extends
// right by w and down by h; the texture cell runs from (s, t) to
// (s + cellW, t - cellH). Font characters and grid cells.
void ztDrawCellQuad(float s, float t, float x, float y, float w, float h, float cellW, float cellH, float layer);
// Bars of height f x 0.2 at the top and bottom. Mode 1 latches them on,
// mode 2 off; both draw, as do other positive modes; a mode of 0 or below
// draws only while the latch is off.
void ztDoWideScreen(float f, int mode);
void ztSetViewport(float x, float y, float w, float h);
void ztWideScreenReset(void);   // the latch off, for tests
