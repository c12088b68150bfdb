#include "zent/ztfog.h"

#include "gls/glsgl.h"

static ztFogState ztFog;

void ztFogEnable(void) {
  if (ztFog.enabled) return;
  glEnable(GL_FOG);
  ztFog.enabled = 1;
}

void ztFogDisable(void) {
  if (!ztFog.enabled) return;
  glDisable(GL_FOG);
  ztFog.enabled = 0;
}

static void ztFogSetRange(void) {
  glFogf(GL_FOG_START, ztFog.start);
  glFogf(GL_FOG_END, ztFog.end);
}

static void ztFogSetColour(void) {
  const GLfloat c[4] = {ztFog.r, ztFog.g, ztFog.b, ztFog.a};
  glFogfv(GL_FOG_COLOR, c);
  glClearColor(ztFog.r, ztFog.g, ztFog.b, ztFog.a);
}

void ztFogStartEnd(float start, float end) {
  ztFog.start = start;
  ztFog.end = end;
  ztFogSetRange();
}

void ztFogColor(float r, float g, float b, float a) {
  ztFog.r = r;
  ztFog.g = g;
  ztFog.b = b;
  ztFog.a = a;
  ztFogSetColour();
}

void ztFogGetState(ztFogState* out) {
  if (out) *out = ztFog;
}

// A new context starts with fog off: the switch is set again too, so that
// OpenGL stays in step with the cached flag.
void ztApplyFog(void) {
  if (!ztFog.enabled) {
    glDisable(GL_FOG);
    return;
  }
  glEnable(GL_FOG);
  ztFogSetRange();
  ztFogSetColour();
}

int ztFogIsEnabled(void) { return ztFog.enabled; }

void ztFogReset(void) { ztFog = ztFogState{}; }
