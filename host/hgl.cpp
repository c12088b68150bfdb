/*
 * Provides the Windows WGL and pixel-format calls on X11, through GLX functions resolved at run
 * time from a loaded GL library. hostWglAvailable fills the global Glx table one entry at a time
 * from the backings list. A device context wraps an SDL window's X11 display, window, screen and
 * fixed visual. GLX visuals stand in for pixel formats, numbered from 1 in a list cached per
 * display and screen. hostGLPrepareWindow must run before the window is created, because an X11
 * window's visual cannot change and hostSetPixelFormat accepts only the format matching it.
 */
#include "host/hgl.h"

#include "host/hlib.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// One is made by each successful hostGetDC and stays in liveDCs until hostReleaseDC deletes it.
struct hostDeviceContext {
  hostWnd wnd;
  Display* dpy;
  Window win;
  int screen;
  VisualID visual;   // the window's visual, fixed at its creation
  int format;        // pixel format set on it, 0 while none
};

namespace {

// The GLX calls behind the WGL-shaped ones, resolved from the loaded library.
struct Glx {
  decltype(&::glXGetConfig) getConfig;
  decltype(&::glXCreateContext) createContext;
  decltype(&::glXDestroyContext) destroyContext;
  decltype(&::glXMakeCurrent) makeCurrent;
  decltype(&::glXSwapBuffers) swapBuffers;
  decltype(&::glXGetCurrentContext) getCurrentContext;
  decltype(&::glXGetCurrentDrawable) getCurrentDrawable;
  decltype(&::glXCopyContext) copyContext;
  decltype(&::glXGetProcAddressARB) getProcAddress;
  decltype(&::glXUseXFont) useXFont;
};
// All slots are null until hostWglAvailable fills them; the code below tests a slot before calling
// through it, and hostWglUnbind clears every slot.
Glx glx;

struct Backing {
  const char* name;      // WGL or pixel-format name
  const char* glxName;   // null: answered by the host alone
  // The byte offset of the member, so that one memcpy can fill slots of different function types.
  size_t slot;           // offset in Glx
};

// Searched by name in hostWglAvailable. Several names share one GLX slot, for example the three
// pixel-format calls that all need glXGetConfig.
const Backing backings[] = {
  {"ChoosePixelFormat", "glXGetConfig", offsetof(Glx, getConfig)},
  {"DescribePixelFormat", "glXGetConfig", offsetof(Glx, getConfig)},
  {"GetPixelFormat", nullptr, 0},
  {"SetPixelFormat", "glXGetConfig", offsetof(Glx, getConfig)},
  {"SwapBuffers", "glXSwapBuffers", offsetof(Glx, swapBuffers)},
  {"wglCopyContext", "glXCopyContext", offsetof(Glx, copyContext)},
  {"wglCreateContext", "glXCreateContext", offsetof(Glx, createContext)},
  {"wglCreateLayerContext", "glXCreateContext", offsetof(Glx, createContext)},
  {"wglDeleteContext", "glXDestroyContext", offsetof(Glx, destroyContext)},
  {"wglDescribeLayerPlane", nullptr, 0},
  {"wglGetCurrentContext", "glXGetCurrentContext", offsetof(Glx, getCurrentContext)},
  {"wglGetCurrentDC", "glXGetCurrentDrawable", offsetof(Glx, getCurrentDrawable)},
  {"wglGetLayerPaletteEntries", nullptr, 0},
  {"wglGetProcAddress", "glXGetProcAddressARB", offsetof(Glx, getProcAddress)},
  {"wglMakeCurrent", "glXMakeCurrent", offsetof(Glx, makeCurrent)},
  {"wglRealizeLayerPalette", nullptr, 0},
  {"wglSetLayerPaletteEntries", nullptr, 0},
  {"wglShareLists", nullptr, 0},
  {"wglSwapLayerBuffers", "glXSwapBuffers", offsetof(Glx, swapBuffers)},
  {"wglUseFontBitmapsA", "glXUseXFont", offsetof(Glx, useXFont)},
  {"wglUseFontOutlinesA", nullptr, 0},
};

struct ContextRecord {
  GLXContext ctx;
  Display* dpy;
};

// Lets hostWglGetCurrentDC map GLX's current drawable back to a hostDC.
std::vector<hostDeviceContext*> liveDCs;
// Each GLXContext created here, with the display it was made on; copy, delete and make-current
// refuse a handle missing from it.
std::vector<ContextRecord> contexts;
Display* probeDisplay;   // our own connection for choosing a window's visual

Display* contextDisplay(GLXContext ctx) {
  for (const ContextRecord& c : contexts)
    if (c.ctx == ctx) return c.dpy;
  // Null for a context not created by hostWglCreateContext.
  return nullptr;
}

// A GLX visual as a Windows pixel format sees it. A list holds at first
// only what choosing a visual reads; a description reads the rest of a
// visual once (a screen may offer hundreds, each attribute one call).
struct GlVisual {
  XVisualInfo info;
  int rgba, doubleBuffer, stereo, bufferSize, red, green, blue, alpha, depth, stencil, aux,
      accumRed, accumGreen, accumBlue, accumAlpha;
  // Set by completeVisual once the kOtherAttrs fields have been read.
  bool complete;
};

struct VisualAttr {
  int attr;
  // A pointer to a member, so that one loop can fill any field from its GLX attribute.
  int GlVisual::*to;
};

// Exactly the fields chooseVisual compares, read for every visual of the list.
const VisualAttr kChoiceAttrs[] = {
    {GLX_RGBA, &GlVisual::rgba},          {GLX_DOUBLEBUFFER, &GlVisual::doubleBuffer},
    {GLX_STEREO, &GlVisual::stereo},      {GLX_BUFFER_SIZE, &GlVisual::bufferSize},
    {GLX_DEPTH_SIZE, &GlVisual::depth},
};

const VisualAttr kOtherAttrs[] = {
    {GLX_RED_SIZE, &GlVisual::red},           {GLX_GREEN_SIZE, &GlVisual::green},
    {GLX_BLUE_SIZE, &GlVisual::blue},         {GLX_ALPHA_SIZE, &GlVisual::alpha},
    {GLX_STENCIL_SIZE, &GlVisual::stencil},   {GLX_AUX_BUFFERS, &GlVisual::aux},
    {GLX_ACCUM_RED_SIZE, &GlVisual::accumRed}, {GLX_ACCUM_GREEN_SIZE, &GlVisual::accumGreen},
    {GLX_ACCUM_BLUE_SIZE, &GlVisual::accumBlue}, {GLX_ACCUM_ALPHA_SIZE, &GlVisual::accumAlpha},
};

// Keeps only visuals reporting GLX_USE_GL, in the server's order, so a pixel format number is a
// position in this filtered list plus 1.
std::vector<GlVisual> readVisuals(Display* dpy, int screen) {
  std::vector<GlVisual> out;
  if (!glx.getConfig || !dpy) return out;
  XVisualInfo tmpl{};
  tmpl.screen = screen;
  int n = 0;
  XVisualInfo* list = XGetVisualInfo(dpy, VisualScreenMask, &tmpl, &n);
  for (int i = 0; i < n; i++) {
    GlVisual v{};
    v.info = list[i];
    int useGL = 0;
    // A nonzero result is a glXGetConfig error, and the visual is skipped like one without GL.
    if (glx.getConfig(dpy, &v.info, GLX_USE_GL, &useGL) != 0 || !useGL) continue;
    for (const VisualAttr& a : kChoiceAttrs) glx.getConfig(dpy, &v.info, a.attr, &(v.*a.to));
    out.push_back(v);
  }
  if (list) XFree(list);
  return out;
}

// Fills the remaining fields on first use only, so describing one format does not query every
// visual.
void completeVisual(Display* dpy, GlVisual* v) {
  if (v->complete || !glx.getConfig) return;
  for (const VisualAttr& a : kOtherAttrs) glx.getConfig(dpy, &v->info, a.attr, &(v->*a.to));
  v->complete = true;
}

// The visuals of each connection and screen, read once per video mode
// (hostGLPrepareWindow starts a new one).
struct VisualList {
  Display* dpy;
  int screen;
  std::vector<GlVisual> visuals;
};
std::vector<VisualList> visualLists;

// Reads a list on the first request for a display and screen. The returned reference is valid only
// until visualLists grows or is cleared, so callers must not hold it across another call.
std::vector<GlVisual>& glVisuals(Display* dpy, int screen) {
  for (VisualList& l : visualLists)
    if (l.dpy == dpy && l.screen == screen) return l.visuals;
  visualLists.push_back({dpy, screen, readVisuals(dpy, screen)});
  return visualLists.back().visuals;
}

// The closest visual to a request: RGBA and double buffering as asked, a
// depth buffer when one is asked for, then the least difference in colour
// and depth bits. The preferred visual wins whenever it qualifies. 0: none.
int chooseVisual(const std::vector<GlVisual>& vis, const hostPixelFormatDescriptor* pfd,
                 VisualID preferred) {
  int wantRgba = pfd->iPixelType == HOST_PFD_TYPE_RGBA;
  int wantDouble = (pfd->dwFlags & HOST_PFD_DOUBLEBUFFER) != 0;
  int best = 0, bestScore = INT_MAX;
  for (size_t i = 0; i < vis.size(); i++) {
    const GlVisual& v = vis[i];
    // The negations compare the two values as booleans, since rgba may be any nonzero value.
    if (!v.rgba != !wantRgba || (wantDouble && !v.doubleBuffer)) continue;
    if (pfd->cDepthBits && !v.depth) continue;
    // Example: for 24 colour and 24 depth bits, double-buffered, a visual with a 32-bit buffer, 24
    // depth bits and no stereo scores 8+0+0+0 = 8. A 24-bit one with 16 depth bits also scores 8,
    // and the earlier one wins because only a smaller score replaces the best. The buffering term
    // adds 1 only for a double-buffered visual serving a single-buffered request, since the
    // reverse case was skipped above.
    int score = std::abs(v.bufferSize - pfd->cColorBits) + std::abs(v.depth - pfd->cDepthBits) +
                (v.doubleBuffer != wantDouble) + v.stereo;
    // -1 is below any real score, which cannot be negative.
    if (v.info.visualid == preferred) score = -1;
    if (score < bestScore) {
      bestScore = score;
      // Stored as index plus 1, so 0 can mean no match and formats count from 1.
      best = (int)i + 1;
    }
  }
  return best;
}

// The position of the lowest set bit, used as a channel shift: a mask of 0xFF0000 gives 16.
int lowestBit(unsigned long mask) {
  if (!mask) return 0;
  int n = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    n++;
  }
  return n;
}

}  // namespace

// Reports whether one WGL name can be served and stores its GLX function. It returns 0 for an
// unknown name or a missing symbol, and 1 without a lookup for names answered by the host alone.
int hostWglAvailable(void* glLib, const char* name) {
  if (!glLib || !name) return 0;
  for (const Backing& b : backings) {
    if (strcmp(b.name, name) != 0) continue;
    if (!b.glxName) return 1;
    void* p = hostLibSym(glLib, b.glxName);
    if (!p) return 0;
    // Copied as bytes, which avoids converting a data pointer to a function pointer type.
    memcpy(reinterpret_cast<char*>(&glx) + b.slot, &p, sizeof p);
    return 1;
  }
  return 0;
}

void hostWglUnbind(void) {
  // The cached visual lists go with the table, so a later rebind reads them again.
  glx = Glx{};
  visualLists.clear();
}

int hostGLPrepareWindow(int colourBits, int depthBits) {
  // A new video mode drops every cached list, not only the probe display's.
  visualLists.clear();
  if (!glx.getConfig) return 0;
  if (!probeDisplay) probeDisplay = XOpenDisplay(nullptr);
  if (!probeDisplay) return 0;
  hostPixelFormatDescriptor pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = HOST_PFD_DRAW_TO_WINDOW | HOST_PFD_SUPPORT_OPENGL | HOST_PFD_DOUBLEBUFFER;
  pfd.iPixelType = HOST_PFD_TYPE_RGBA;
  pfd.cColorBits = (uint8_t)colourBits;
  pfd.cDepthBits = (uint8_t)depthBits;
  const std::vector<GlVisual>& vis = glVisuals(probeDisplay, DefaultScreen(probeDisplay));
  int n = chooseVisual(vis, &pfd, 0);
  if (!n) return 0;
  char id[32];
  // The hint takes the visual ID as hexadecimal text and applies to windows SDL creates after it.
  snprintf(id, sizeof id, "0x%lx", (unsigned long)vis[n - 1].info.visualid);
  SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id);
  return 1;
}

hostDC hostGetDC(hostWnd w) {
  SDL_Window* sdl = static_cast<SDL_Window*>(hostWindowNative(w));
  if (!sdl) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // Only windows on SDL's X11 backend can be served; any other backend gives null.
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* dpy = info.info.x11.display;
  XWindowAttributes attr;
  if (!XGetWindowAttributes(dpy, info.info.x11.window, &attr)) return nullptr;
  // The window is drawn through the connection its visual was chosen on, so
  // that GLX and its driver screen start once. The attribute reply above
  // means the server already knows the window.
  if (probeDisplay && strcmp(DisplayString(probeDisplay), DisplayString(dpy)) == 0) dpy = probeDisplay;
  // The format stays 0 until hostSetPixelFormat accepts one.
  hostDeviceContext* dc = new hostDeviceContext{w, dpy, info.info.x11.window,
                                                XScreenNumberOfScreen(attr.screen),
                                                XVisualIDFromVisual(attr.visual), 0};
  liveDCs.push_back(dc);
  return dc;
}

// w is not consulted, and an unknown dc is ignored.
void hostReleaseDC(hostWnd w, hostDC dc) {
  for (size_t i = 0; i < liveDCs.size(); i++) {
    if (liveDCs[i] == dc) {
      liveDCs.erase(liveDCs.begin() + (long)i);
      delete dc;
      return;
    }
  }
}

// Prefers glXSwapIntervalEXT, which needs the current context's recorded display and drawable, and
// otherwise falls back to glXSwapIntervalMESA. It does nothing without a current context.
void hostGLSetSwapInterval(int interval) {
  if (!glx.getProcAddress || !glx.getCurrentContext || !glx.getCurrentContext()) return;
  GLXContext ctx = glx.getCurrentContext();
  Display* dpy = contextDisplay(ctx);
  typedef void (*SwapExt)(Display*, GLXDrawable, int);
  typedef int (*SwapMesa)(unsigned);
  auto ext = reinterpret_cast<SwapExt>(glx.getProcAddress((const GLubyte*)"glXSwapIntervalEXT"));
  auto mesa = reinterpret_cast<SwapMesa>(glx.getProcAddress((const GLubyte*)"glXSwapIntervalMESA"));
  if (ext && dpy && glx.getCurrentDrawable)
    ext(dpy, glx.getCurrentDrawable(), interval);
  else if (mesa)
    mesa((unsigned)interval);
}

// The window's own visual is preferred, so the one format hostSetPixelFormat will accept wins
// whenever it meets the request.
int hostChoosePixelFormat(hostDC dc, const hostPixelFormatDescriptor* pfd) {
  if (!dc || !pfd) return 0;
  return chooseVisual(glVisuals(dc->dpy, dc->screen), pfd, dc->visual);
}

int hostDescribePixelFormat(hostDC dc, int format, unsigned bytes, hostPixelFormatDescriptor* pfd) {
  if (!dc) return 0;
  std::vector<GlVisual>& vis = glVisuals(dc->dpy, dc->screen);
  if (format < 1 || format > (int)vis.size()) return 0;
  // The descriptor is filled only when the buffer holds all of it; the format count is returned
  // either way.
  if (pfd && bytes >= sizeof *pfd) {
    GlVisual& v = vis[format - 1];
    completeVisual(dc->dpy, &v);
    *pfd = hostPixelFormatDescriptor{};
    pfd->nSize = sizeof *pfd;
    pfd->nVersion = 1;
    pfd->dwFlags = HOST_PFD_DRAW_TO_WINDOW | HOST_PFD_SUPPORT_OPENGL |
                   (v.doubleBuffer ? HOST_PFD_DOUBLEBUFFER : 0u) | (v.stereo ? HOST_PFD_STEREO : 0u);
    pfd->iPixelType = v.rgba ? HOST_PFD_TYPE_RGBA : HOST_PFD_TYPE_COLORINDEX;
    pfd->cColorBits = (uint8_t)v.bufferSize;
    pfd->cRedBits = (uint8_t)v.red;
    // GLX gives only channel sizes, so each shift is read from the visual's colour mask.
    pfd->cRedShift = (uint8_t)lowestBit(v.info.red_mask);
    pfd->cGreenBits = (uint8_t)v.green;
    pfd->cGreenShift = (uint8_t)lowestBit(v.info.green_mask);
    pfd->cBlueBits = (uint8_t)v.blue;
    pfd->cBlueShift = (uint8_t)lowestBit(v.info.blue_mask);
    pfd->cAlphaBits = (uint8_t)v.alpha;
    pfd->cAccumRedBits = (uint8_t)v.accumRed;
    pfd->cAccumGreenBits = (uint8_t)v.accumGreen;
    pfd->cAccumBlueBits = (uint8_t)v.accumBlue;
    pfd->cAccumAlphaBits = (uint8_t)v.accumAlpha;
    // The sum is cast to 8 bits and wraps above 255.
    pfd->cAccumBits = (uint8_t)(v.accumRed + v.accumGreen + v.accumBlue + v.accumAlpha);
    pfd->cDepthBits = (uint8_t)v.depth;
    pfd->cStencilBits = (uint8_t)v.stencil;
    pfd->cAuxBuffers = (uint8_t)v.aux;
  }
  return (int)vis.size();
}

int hostGetPixelFormat(hostDC dc) { return dc ? dc->format : 0; }

int hostSetPixelFormat(hostDC dc, int format, const hostPixelFormatDescriptor* pfd) {
  if (!dc) return 0;
  const std::vector<GlVisual>& vis = glVisuals(dc->dpy, dc->screen);
  if (format < 1 || format > (int)vis.size()) return 0;
  // A second call succeeds only with the format already set, so a window's format never changes.
  if (dc->format) return dc->format == format;
  if (vis[format - 1].info.visualid != dc->visual) return 0;   // X11: fixed at creation
  dc->format = format;
  return 1;
}

int hostSwapBuffers(hostDC dc) {
  if (!dc || !glx.swapBuffers) return 0;
  // glXSwapBuffers reports nothing, so any call with a bound function returns 1.
  glx.swapBuffers(dc->dpy, dc->win);
  return 1;
}

int hostWglCopyContext(hostGLRC src, hostGLRC dst, unsigned mask) {
  Display* dpy = contextDisplay(static_cast<GLXContext>(src));
  // Both contexts must be recorded here; the copy runs on the source context's display.
  if (!dpy || !contextDisplay(static_cast<GLXContext>(dst)) || !glx.copyContext) return 0;
  glx.copyContext(dpy, static_cast<GLXContext>(src), static_cast<GLXContext>(dst), mask);
  return 1;
}

hostGLRC hostWglCreateContext(hostDC dc) {
  if (!dc || !dc->format || !glx.createContext) return nullptr;
  const std::vector<GlVisual>& vis = glVisuals(dc->dpy, dc->screen);
  // The list may have been read again since the format was set, so the index is checked against
  // its current length.
  if (dc->format > (int)vis.size()) return nullptr;
  XVisualInfo info = vis[dc->format - 1].info;
  // No context is shared, and direct rendering is requested.
  GLXContext ctx = glx.createContext(dc->dpy, &info, nullptr, True);
  if (ctx) contexts.push_back({ctx, dc->dpy});
  return ctx;
}

hostGLRC hostWglCreateLayerContext(hostDC dc, int layer) {
  // Only the main plane, layer 0, has a context.
  return layer == 0 ? hostWglCreateContext(dc) : nullptr;
}

int hostWglDeleteContext(hostGLRC rc) {
  GLXContext ctx = static_cast<GLXContext>(rc);
  for (size_t i = 0; i < contexts.size(); i++) {
    if (contexts[i].ctx != ctx) continue;
    Display* dpy = contexts[i].dpy;
    // A context that is current on this thread is released before it is destroyed.
    if (glx.getCurrentContext && glx.getCurrentContext() == ctx && glx.makeCurrent)
      glx.makeCurrent(dpy, None, nullptr);
    if (glx.destroyContext) glx.destroyContext(dpy, ctx);
    contexts.erase(contexts.begin() + (long)i);
    return 1;
  }
  return 0;
}

// Layer planes are not offered, so this and the palette calls below report failure with 0.
int hostWglDescribeLayerPlane(hostDC, int, int, unsigned, void*) { return 0; }

hostGLRC hostWglGetCurrentContext(void) {
  return glx.getCurrentContext ? glx.getCurrentContext() : nullptr;
}

hostDC hostWglGetCurrentDC(void) {
  if (!glx.getCurrentDrawable) return nullptr;
  GLXDrawable d = glx.getCurrentDrawable();
  // A DC matches when its window is the current drawable; a zero drawable matches none.
  for (hostDeviceContext* dc : liveDCs)
    if (d && dc->win == d) return dc;
  return nullptr;
}

int hostWglGetLayerPaletteEntries(hostDC, int, int, int, uint32_t*) { return 0; }

hostProc hostWglGetProcAddress(const char* name) {
  if (!name || !glx.getProcAddress) return nullptr;
  return reinterpret_cast<hostProc>(glx.getProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

int hostWglMakeCurrent(hostDC dc, hostGLRC rc) {
  if (!glx.makeCurrent) return 0;
  // A null rc releases the current context, on the dc's display or else on the one recorded for
  // the current context.
  if (!rc) {
    Display* dpy = dc ? dc->dpy : nullptr;
    if (!dpy && glx.getCurrentContext) dpy = contextDisplay(glx.getCurrentContext());
    if (!dpy) return 1;   // nothing is current
    return glx.makeCurrent(dpy, None, nullptr) ? 1 : 0;
  }
  if (!dc || !contextDisplay(static_cast<GLXContext>(rc))) return 0;
  return glx.makeCurrent(dc->dpy, dc->win, static_cast<GLXContext>(rc)) ? 1 : 0;
}

int hostWglRealizeLayerPalette(hostDC, int, int) { return 0; }
int hostWglSetLayerPaletteEntries(hostDC, int, int, int, const uint32_t*) { return 0; }
int hostWglShareLists(hostGLRC, hostGLRC) { return 0; }

// Only the main plane is swapped; a request for overlay planes alone returns 0.
int hostWglSwapLayerBuffers(hostDC dc, unsigned planes) {
  return (planes & HOST_WGL_SWAP_MAIN_PLANE) ? hostSwapBuffers(dc) : 0;
}

// Always builds the lists from the core X font "fixed", which needs a current context. The font is
// unloaded as soon as glXUseXFont has built them.
int hostWglUseFontBitmapsA(hostDC dc, uint32_t first, uint32_t count, uint32_t listBase) {
  if (!dc || !glx.useXFont || !hostWglGetCurrentContext()) return 0;
  Font font = XLoadFont(dc->dpy, "fixed");
  glx.useXFont(font, (int)first, (int)count, (int)listBase);
  XUnloadFont(dc->dpy, font);
  return 1;
}

// Outline fonts are not offered and always fail with 0.
int hostWglUseFontOutlinesA(hostDC, uint32_t, uint32_t, uint32_t, float, float, int, void*) {
  return 0;
}
