// OpenGL on a host window: the pixel format a window is created with, the
// window's device context, and the WGL-shaped context and pixel-format calls
// that the driver loader puts into its table.
//
// Each WGL-shaped call is a thin wrapper over the GLX call of the loaded GL
// library (hostWglAvailable binds them). X11 fixes a window's visual when the
// window is created, so the colour and depth bits are asked for before
// hostCreateWindow (hostGLPrepareWindow); afterwards a pixel format can only
// be set when it is the window's own visual. Pixel formats are numbered from 1
// over the screen's GLX visuals. There are no overlay planes, no layer
// palettes, no outline fonts and no sharing after creation: those calls
// answer FALSE or 0.
#pragma once
#include <cstdint>

#include "host/hwin.h"

typedef struct hostDeviceContext* hostDC;
typedef void* hostGLRC;
typedef void (*hostProc)(void);

// The Windows pixel-format descriptor, field for field (40 bytes).
struct hostPixelFormatDescriptor {
  uint16_t nSize, nVersion;
  uint32_t dwFlags;
  uint8_t iPixelType, cColorBits, cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits,
      cBlueShift, cAlphaBits, cAlphaShift, cAccumBits, cAccumRedBits, cAccumGreenBits,
      cAccumBlueBits, cAccumAlphaBits, cDepthBits, cStencilBits, cAuxBuffers, iLayerType,
      bReserved;
  uint32_t dwLayerMask, dwVisibleMask, dwDamageMask;
};

enum : uint32_t {
  HOST_PFD_DOUBLEBUFFER = 0x01,
  HOST_PFD_STEREO = 0x02,
  HOST_PFD_DRAW_TO_WINDOW = 0x04,
  HOST_PFD_SUPPORT_OPENGL = 0x20,
};
enum { HOST_PFD_TYPE_RGBA = 0, HOST_PFD_TYPE_COLORINDEX = 1 };
enum : uint32_t { HOST_WGL_SWAP_MAIN_PLANE = 1 };

// Before hostCreateWindow: chooses the visual of the next window with the
// loaded driver's GLX calls, closest to the colour (16 or 32) and depth bits.
// 0 when no driver is bound or the display has no such visual.
int hostGLPrepareWindow(int colourBits, int depthBits);

hostDC hostGetDC(hostWnd w);             // null when the window has no GLX drawable
void   hostReleaseDC(hostWnd w, hostDC dc);

// Binds the GLX call behind a WGL or pixel-format name from glLib; 1 when the
// host call of that name can be used, 0 when the library lacks what it needs.
int  hostWglAvailable(void* glLib, const char* name);
void hostWglUnbind(void);                // the driver was unloaded

// Swap interval of the current context's drawable (0: swaps never wait).
void hostGLSetSwapInterval(int interval);

int hostChoosePixelFormat(hostDC dc, const hostPixelFormatDescriptor* pfd);
int hostDescribePixelFormat(hostDC dc, int format, unsigned bytes, hostPixelFormatDescriptor* pfd);
int hostGetPixelFormat(hostDC dc);
int hostSetPixelFormat(hostDC dc, int format, const hostPixelFormatDescriptor* pfd);
int hostSwapBuffers(hostDC dc);

int      hostWglCopyContext(hostGLRC src, hostGLRC dst, unsigned mask);
hostGLRC hostWglCreateContext(hostDC dc);
hostGLRC hostWglCreateLayerContext(hostDC dc, int layer);
int      hostWglDeleteContext(hostGLRC rc);
int      hostWglDescribeLayerPlane(hostDC dc, int format, int layer, unsigned bytes, void* lpd);
hostGLRC hostWglGetCurrentContext(void);
hostDC   hostWglGetCurrentDC(void);
int      hostWglGetLayerPaletteEntries(hostDC dc, int layer, int start, int count, uint32_t* colours);
hostProc hostWglGetProcAddress(const char* name);
int      hostWglMakeCurrent(hostDC dc, hostGLRC rc);
int      hostWglRealizeLayerPalette(hostDC dc, int layer, int realize);
int      hostWglSetLayerPaletteEntries(hostDC dc, int layer, int start, int count,
                                       const uint32_t* colours);
int      hostWglShareLists(hostGLRC a, hostGLRC b);
int      hostWglSwapLayerBuffers(hostDC dc, unsigned planes);
int      hostWglUseFontBitmapsA(hostDC dc, uint32_t first, uint32_t count, uint32_t listBase);
int      hostWglUseFontOutlinesA(hostDC dc, uint32_t first, uint32_t count, uint32_t listBase,
                                 float deviation, float extrusion, int format, void* metrics);
