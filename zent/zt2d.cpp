/*
 * Draws screen-space quads with immediate-mode OpenGL, mapping screen fractions to clip
 * coordinates by 2x - 1. ztBegin2D pushes the projection and loads the identity, so it must be
 * paired with ztEnd2D. ztDoWideScreen uses both, and ztSetViewport can call it before snapping a
 * viewport.
 */
#include "zent/zt2d.h"

#include <cmath>

#include "gls/glsgl.h"
#include "zent/ztmain.h"
#include "zent/ztstate.h"

static ztViewport ztLastViewport;
// Set by mode 1, cleared by mode 2 or ztWideScreenReset.
static int ztWideLatch;

// The projection is kept on its own stack, so that ztEnd2D gives back
// exactly what ztBegin2D found.
void ztBegin2D(void) {
  ztEnableTexturing();
  glViewport(0, 0, ztGetClientWidth(), ztGetClientHeight());
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
}

void ztEnd2D(void) {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
}

// Layer 0 gives -0.99, 0.1 gives -0.991, -1 gives 1.0.
static float ztLayerDepth(float layer) { return layer >= 0 ? -0.99f - 0.01f * layer : 0.99f - 0.01f * layer; }

// Corners in order lower-left, lower-right, upper-right, upper-left, each
// with its texture coordinate.
static void ztQuad(float x0, float y0, float x1, float y1, float z, const float st[4][2]) {
  const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; i++) {
    glTexCoord2f(st[i][0], st[i][1]);
    glVertex3f(xy[i][0], xy[i][1], z);
  }
  glEnd();
}

void ztDrawScreenQuad(float x, float y, float w, float h, float s0, float t0, float s1, float t1,
                      float layer, int flip) {
  // Flips y so that 0 is the top: y = 0 gives cy = 1, and x = 0.25 gives cx = -0.5.
  float cx = 2 * x - 1, cy = 1 - 2 * y;
  const float plain[4][2] = {{s0, t1}, {s1, t1}, {s1, t0}, {s0, t0}};
  const float flipped[4][2] = {{s1, t0}, {s1, t1}, {s0, t1}, {s0, t0}};
  ztQuad(cx, cy, cx + 2 * w, cy + 2 * h, ztLayerDepth(layer), flip ? flipped : plain);
}

void ztDrawCellQuad(float s, float t, float x, float y, float w, float h, float cellW, float cellH, float layer) {
  const float e = 0.0005f;
  // Each edge is pulled in by e so that the quad samples only inside its own cell.
  float s0 = s + e, s1 = s + cellW - e, t0 = t - e, t1 = t - cellH + e;
  float cx = 2 * x - 1, cy = 2 * y - 1;
  const float st[4][2] = {{s0, t1}, {s1, t1}, {s1, t0}, {s0, t0}};
  // Here cy is the top edge and the quad extends down by 2h.
  ztQuad(cx, cy - 2 * h, cx + 2 * w, cy, ztLayerDepth(layer), st);
}

void ztDoWideScreen(float f, int mode) {
  if (mode == 1) ztWideLatch = 1;
  if (mode == 2) ztWideLatch = 0;
  // With mode 0 or below and the latch on, nothing is drawn.
  if (mode <= 0 && ztWideLatch) return;
  float h = f * 0.2f;
  ztSetColor(0, 0, 0, 1);
  ztBegin2D();
  ztSetBlendMode(ZT_BLEND_OPAQUE);
  ztDisableTexturing();
  // The bottom bar sits at y = 1 (clip -1) and extends up; with f = 1, it covers the bottom fifth.
  ztDrawScreenQuad(0, 1, 1, h, 0, 0, 0, 0, 0, 0);
  // The top bar starts at y = h, so it reaches exactly to the top edge.
  ztDrawScreenQuad(0, h, 1, h, 0, 0, 0, 0, 0, 0);
  ztEnd2D();
}

void ztWideScreenReset(void) { ztWideLatch = 0; }

ztViewport ztGetLastViewport(void) { return ztLastViewport; }

void ztSetViewport(float x, float y, float w, float h) {
  // A viewport with y near 0.2 and h near 0.6 is the letterbox frame, so the bars are drawn first.
  if (y > 0.19f && y < 0.21f && h > 0.59f && h < 0.61f) ztDoWideScreen(1.0f, 0);
  ztViewport& v = ztLastViewport;
  // The factors are a hair above 20 and 15 so that a fraction stored slightly under its step still
  // floors to it: 0.35 gives floor(7.0014) = 7, then 0.35.
  v.x = floorf(x * 20.004f) * 0.05f;
  v.w = floorf(w * 20.004f) * 0.05f;
  v.y = floorf(y * 15.0015f) * 0.06666667f;
  v.h = floorf(h * 15.0015f) * 0.06666667f;
  int cw = ztGetClientWidth(), ch = ztGetClientHeight();
  // The snapped fractions scale to pixels: w 0.6 at a width of 640 gives 384.
  glViewport((GLint)(v.x * cw), (GLint)(v.y * ch), (GLsizei)(v.w * cw), (GLsizei)(v.h * ch));
}
