// Video: the twelve video settings, the display modes, the game window with
// its OpenGL pixel format and rendering context, the mode switch, and the
// getters the scripts ask. The first ztSetVideoMode creates the window; a
// later one re-creates it and rewrites "save\config.lua".
//
// On this system the host's display service (SDL2) stands in for DirectDraw
// and for the system's display settings alike; "use DirectDraw" only chooses
// when the mode is set (before the window or with it). Display modes carry
// no colour depth here, so the mode list holds every size the display
// offers. There is no image to rebase. A driver that cannot be loaded, or a
// window that gets no pixel format or context, is fatal: text 702 in a box
// captioned "Error", then the program ends at once, since nothing could be
// drawn and the rest of start-up would call into a missing driver.
#pragma once
#include <cstdint>

#include "gls/gls.h"
#include "zent/ztconfig.h"

enum { ZT_MAX_DISPLAY_MODES = 256 };
struct ztDisplayMode {
  int32_t width, height;
};

// The settings in force. Setting them whole changes no window: the start-up
// and tests set them so; null gives the start values.
const ztVideoSettings* ztGetVideoSettings(void);
void ztSetVideoSettings(const ztVideoSettings* s);
hostDC ztGetDC(void);
hostGLRC ztGetGLRC(void);
int ztGetTextureMaxSize(void);     // largest texture side, 512 at start
int ztGetTextureHalveOnce(void);   // textures are halved once more
// Set by the quality setting and the driver's limit; tests set them too.
void ztSetTextureLimits(int maxSize, int halveOnce);

void ztSetVideoMode(int width, int height, int colourBits, int depthBits, int refresh,
                    int fullScreen, int filterMode, float texQuality, int driver, int mipmap,
                    int useDirectDraw, int hardwareTnL);
void ztSaveSettings(void);
void ztVideoDestroyWindow(void);
void ztRestoreDisplayMode(void);
void ztInitGLState(void);

int   ztGetVideoWidth(void);
int   ztGetVideoHeight(void);
int   ztGetVideoMipMap(void);
int   ztGetVideoUseDD(void);
int   ztGetVideoUseTandL(void);
int   ztVideoGetDriverIndex(void);
int   ztVideoGetDriverTotal(void);
const char* ztVideoGetDriverName(int i);   // "" outside the list
int   ztVideoGetResTotal(void);
int   ztVideoGetResWidth(int i);           // 0 outside the list
int   ztVideoGetResHeight(int i);
int   ztVideoGetResWidthHeightAsId(int width, int height);   // 0 when not listed
int   ztVideoGetFullScreen(void);
int   ztVideoGetFilterMode(void);
float ztVideoGetTexQuality(void);
int   ztVideoGetBppAsId(void);
int   ztVideoGetZDepthAsId(void);
int   ztVideoGetTextureMax(void);
