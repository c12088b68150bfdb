// Linear fog, script-visible. The switch is cached so that repeated calls
// cost nothing; the state is kept so that a mode change can apply it again
// and an instant save can store it.
#pragma once

typedef struct ztFogState {
  int enabled;
  float start, end;
  float r, g, b, a;
} ztFogState;

void ztFogEnable(void);
void ztFogDisable(void);
void ztFogStartEnd(float start, float end);
void ztFogColor(float r, float g, float b, float a);   // also the clear colour
void ztFogGetState(ztFogState* out);
void ztApplyFog(void);     // on a new context, after a mode change
int  ztFogIsEnabled(void);
void ztFogReset(void);     // the start state, for tests
