// The OpenGL state the engine and the game share: the four blend modes,
// the cached culling switch, clears and swaps, the current colour and the
// projection.
#pragma once

enum { ZT_BLEND_OPAQUE = 0, ZT_BLEND_ALPHA = 1, ZT_BLEND_ADDITIVE = 2, ZT_BLEND_ALPHA_TEST = 3 };

int ztDepthOnlyCleared(void);   // 1 after ztClearDepth, 0 after ztClearScreen

void ztSetBlendMode(int mode);   // other values change nothing
void ztDisableTexturing(void);
void ztEnableTexturing(void);
void ztCullEnable(void);
void ztCullDisable(void);
void ztCullStart(void);          // culling on, the cache with it (a new context)

void ztSetClearColor(float r, float g, float b);
void ztClearScreen(void);
void ztClearDepth(void);
void ztSwapBuffers(void);
void ztSetColor(float r, float g, float b, float a);

// Projection matrix mode, identity, then the frustum or the box.
void ztSetFrustum(double left, double right, double bottom, double top, double nearZ, double farZ);
void ztSetOrtho(double left, double right, double bottom, double top, double nearZ, double farZ);
