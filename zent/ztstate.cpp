/*
 * Thin wrappers over fixed-function OpenGL calls for blending, texturing, culling, clears, the
 * buffer swap, the current colour and the projection. One file-static record caches whether
 * culling is on, so repeated enable or disable calls skip the GL call. It also notes whether the
 * last clear touched only depth. ztCullStart sets culling and the cache together without checking,
 * so the cache matches GL again.
 */
#include "zent/ztstate.h"

#include "gls/glsgl.h"
#include "zent/ztvideo.h"

static struct {
  int depthOnlyClear;   // the last clear left the colour buffer as it was
  int culling;
} gs;

int ztDepthOnlyCleared(void) { return gs.depthOnlyClear; }

void ztSetBlendMode(int mode) {
  static const struct {
    GLboolean blend;
    GLenum src, dst;
    GLboolean depthWrites, alphaTest;
  } modes[] = {
      {GL_FALSE, GL_ONE, GL_ZERO, GL_TRUE, GL_FALSE},
      {GL_TRUE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FALSE, GL_FALSE},
      {GL_TRUE, GL_SRC_ALPHA, GL_ONE, GL_FALSE, GL_FALSE},
      {GL_FALSE, GL_ONE, GL_ZERO, GL_TRUE, GL_TRUE},
  };
  // Any mode outside 0..3 returns before any state changes. For example, mode 2 blends source
  // alpha additively onto the frame with depth writes off.
  if (mode < 0 || mode > 3) return;
  const auto& m = modes[mode];
  if (m.blend) {
    glEnable(GL_BLEND);
    glBlendFunc(m.src, m.dst);
  } else {
    glDisable(GL_BLEND);
  }
  // The blended modes 1 and 2 stop depth writes, while modes 0 and 3 keep them on.
  glDepthMask(m.depthWrites);
  if (m.alphaTest) {
    glEnable(GL_ALPHA_TEST);
    // Mode 3 keeps only fragments whose alpha is above 0.5.
    glAlphaFunc(GL_GREATER, 0.5f);
  } else {
    glDisable(GL_ALPHA_TEST);
  }
}

void ztDisableTexturing(void) { glDisable(GL_TEXTURE_2D); }

void ztEnableTexturing(void) { glEnable(GL_TEXTURE_2D); }

void ztCullEnable(void) {
  // The cached flag makes a repeat call skip the GL call.
  if (gs.culling) return;
  glEnable(GL_CULL_FACE);
  gs.culling = 1;
}

void ztCullDisable(void) {
  if (!gs.culling) return;
  glDisable(GL_CULL_FACE);
  gs.culling = 0;
}

void ztCullStart(void) {
  glEnable(GL_CULL_FACE);
  gs.culling = 1;
}

void ztSetClearColor(float r, float g, float b) { glClearColor(r, g, b, 1.0f); }

void ztClearScreen(void) {
  // glClear obeys the depth mask, so after blend mode 1 or 2 the depth buffer would not clear
  // without this line.
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gs.depthOnlyClear = 0;
}

void ztClearDepth(void) {
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  gs.depthOnlyClear = 1;
}

void ztSwapBuffers(void) { SwapBuffers(ztGetDC()); }

void ztSetColor(float r, float g, float b, float a) { glColor4f(r, g, b, a); }

void ztSetFrustum(double left, double right, double bottom, double top, double nearZ, double farZ) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(left, right, bottom, top, nearZ, farZ);
}

void ztSetOrtho(double left, double right, double bottom, double top, double nearZ, double farZ) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(left, right, bottom, top, nearZ, farZ);
}
