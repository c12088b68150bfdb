/*
 * Every draw here runs between klOverlayBegin and klOverlayEnd, which push and pop one entry on
 * the projection stack and one on the model-view stack, so coordinates given inside are normalised
 * device coordinates. The calls must pair in that order, and a draw function returns only after
 * its own End.
 */
#include "kelm/kloverlay.h"

#include "gls/glsgl.h"
#include "kelm/kltexture.h"
#include "zent/zt2d.h"
#include "zent/ztstate.h"

// An unmatched Begin grows both matrix stacks; an unmatched End pops entries that belong to the
// caller.
void klOverlayBegin(void) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void klOverlayEnd(void) {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// The whole screen at depth z, texture coordinates (0, 0) to (1, 1).
static void klScreenQuad(float z) {
  static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  glBegin(GL_QUADS);
  for (const auto& c : corners) {
    // Maps each corner from -1..1 to 0..1, so the corner (1, -1) gets texture coordinate (1, 0).
    glTexCoord2f((c[0] + 1) / 2, (c[1] + 1) / 2);
    glVertex3f(c[0], c[1], z);
  }
  glEnd();
}

void klDrawFadeQuad(float r, float g, float b, float a, int type, int flag) {
  klOverlayBegin();
  if (type >= 0) {
    ztSetBlendMode(type);
    ztDisableTexturing();
  } else {
    klTextureBind(klTextureFind("hit1a"), -type);
  }
  glColor4f(r * a, g * a, b * a, a);
  klScreenQuad(flag == 1 ? -1.0f : 0.0f);
  klOverlayEnd();
}

void klDrawRect(float x, float y, float width, float height, float r, float g, float b, float alpha) {
  klOverlayBegin();
  // With no texture bound, alpha picks the mode argument: below 1 it is ZT_BLEND_ALPHA, otherwise
  // -1.
  klTextureBind(nullptr, alpha < 1 ? ZT_BLEND_ALPHA : -1);
  glColor4f(r, g, b, alpha);
  glBegin(GL_QUADS);
  glVertex3f(x, y, -1);
  glVertex3f(x + width, y, -1);
  glVertex3f(x + width, y + height, -1);
  glVertex3f(x, y + height, -1);
  glEnd();
  klOverlayEnd();
}

void klDrawLoadingScreen(ztResourceRecord* background, ztResourceRecord* bar, float brightness, float progress) {
  klOverlayBegin();
  ztSetBlendMode(ZT_BLEND_OPAQUE);
  ztEnableTexturing();
  klTextureBind(background, -1);
  glColor4f(brightness, brightness, brightness, 1);
  klScreenQuad(-0.99f);
  if (progress != -1.0f && bar) {
    // The upper half of the bar texture is the frame, the lower half,
    // cut at the progress, the fill.
    klTextureBind(bar, -1);
    ztDrawScreenQuad(0.05f, 0.95f, 0.3f, 0.2f, 0, 1.0f, 1.0f, 0.5f, 0.1f, 0);
    // The fill's width scales with progress, so a progress of 0.5 draws a fill 0.15 wide beside
    // the frame's 0.3.
    ztDrawScreenQuad(0.05f, 0.95f, 0.3f * progress, 0.2f, 0, 0.5f, progress, 0, 0.2f, 0);
  }
  klOverlayEnd();
}

void klDrawBar(ztResourceRecord* texture, float value, float maximum, int big) {
  // A NaN fails the comparison, so it too empties the bar.
  if (!(maximum > 0)) value = maximum = 0;   // also a NaN maximum
  float h = big ? 0.05f : 0.025f, t = maximum > 0 ? value / maximum : 0;
  // Red when empty, yellow at half, green when full.
  float red = t < 0.5f ? 1 : 2 * (1 - t), green = t < 0.5f ? 2 * t : 1;
  klOverlayBegin();
  ztSetBlendMode(ZT_BLEND_OPAQUE);
  ztEnableTexturing();
  klTextureBind(texture, -1);
  glColor4f(red, green, 0.2f, 0.25f);
  ztDrawScreenQuad(0.045f, 0.1f, 0.005f, h, 1.0f, 0.51f, 0.95f, 0.99f, 0.1f, 0);
  // The track is 0.9 * maximum wide. Its texture coordinate runs from 0.95 down to 0.9 * (1 -
  // maximum) + 0.05, so a maximum of 1 spans 0.95 to 0.05.
  ztDrawScreenQuad(0.05f, 0.1f, 0.9f * maximum, h, 0.95f, 0.51f, 0.9f * (1 - maximum) + 0.05f, 0.99f, 0.1f, 0);
  ztDrawScreenQuad(0.05f + 0.9f * maximum, 0.1f, 0.005f, h, 0.05f, 0.51f, 0, 0.99f, 0.1f, 0);
  glColor4f(red, green, 0.2f, 1.0f);
  ztDrawScreenQuad(0.05f, 0.1f, 0.9f * value, h, 0.95f, 0.51f, 0.9f * (1 - value) + 0.05f, 0.99f, 0.11f, 0);
  if (value > 0) ztDrawScreenQuad(0.045f, 0.1f, 0.005f, h, 1.0f, 0.51f, 0.95f, 0.99f, 0.11f, 0);
  klOverlayEnd();
}
