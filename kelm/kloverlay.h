// Screen overlays: the scene's fade quad (also the game's flashes and
// hits), flat rectangles, the loading screen with its progress bar and the
// health bar. Each draws in normalised device coordinates or through the
// platform's screen quads, with the projection and the model-view the
// identity, and gives both back as it found them.
#pragma once

struct ztResourceRecord;

// Projection and model-view the identity, each saved on its own stack;
// klOverlayEnd restores both and leaves the model-view the matrix mode.
void klOverlayBegin(void);
void klOverlayEnd(void);

// type 0 or more: untextured in that blend mode; negative: the texture
// "hit1a" in mode -type. The colour is premultiplied by alpha; flag 1 puts
// the quad at the front of the depth range.
void klDrawFadeQuad(float r, float g, float b, float a, int type, int flag);
// Below an alpha of 1 the rectangle blends.
void klDrawRect(float x, float y, float width, float height, float r, float g, float b, float alpha = 1.0f);
// progress -1: the background only.
void klDrawLoadingScreen(ztResourceRecord* background, ztResourceRecord* bar, float brightness, float progress);
// value and maximum are fractions of the full bar; a maximum of 0 or less
// draws an empty bar.
void klDrawBar(ztResourceRecord* texture, float value, float maximum, int big);
