/*
 * Owns the video state in one static record: the settings in force, the drawing context, the
 * texture size limits, and the lists of drivers and display modes. ztSetVideoMode is the entry
 * point. It stores the settings, tears down the window, then either creates video (the first call)
 * or re-creates it. Both paths share ztOpenVideo, which loads the driver, sets the display mode,
 * makes the window, pixel format and context. The call then reconciles the texture limit with the
 * context's own maximum, resets the OpenGL state and reloads the textures. The scripts read the
 * results through the getters at the end.
 */
#include "zent/ztvideo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gls/glsgl.h"
#include "host/hbox.h"
#include "host/hdisplay.h"
#include "host/hgl.h"
#include "zent/ztconfig.h"
#include "zent/ztdxver.h"
#include "zent/ztfog.h"
#include "zent/ztgame.h"
#include "zent/ztinput.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"
#include "zent/ztstate.h"
#include "zent/zttexture.h"

static const ztVideoSettings kStartSettings = {640, 480, 16, 16, 60, 0, 0, 1.0f, 0, 1, 0, 0};
static struct {
  ztVideoSettings settings = kStartSettings;   // the settings in force
  // The drawing context and the texture limits that the quality setting and
  // the driver give.
  hostDC dc;
  hostGLRC glrc;
  int textureMaxSize = 512;
  int textureHalveOnce;
  // 1 until the first ztSetVideoMode, which then takes the creation path instead of the
  // re-creation path.
  int ztVideoFirstCall = 1;
  glsDriverInfo ztDrivers[GLS_MAX_DRIVERS];
  int ztDriverCount;
  ztDisplayMode ztModes[ZT_MAX_DISPLAY_MODES];
  int ztModeCount;
  int ztDirectDrawOpen;     // the display service stands in for the DirectDraw object
  int ztGLMaxTextureSize;   // as the context reported it, 0 before
} zv;

hostDC ztGetDC(void) { return zv.dc; }
hostGLRC ztGetGLRC(void) { return zv.glrc; }
int ztGetTextureMaxSize(void) { return zv.textureMaxSize; }
int ztGetTextureHalveOnce(void) { return zv.textureHalveOnce; }

void ztSetTextureLimits(int maxSize, int halveOnce) {
  zv.textureMaxSize = maxSize;
  zv.textureHalveOnce = halveOnce;
}

enum { ZT_TEXT_DRIVER = 702, ZT_TEXT_RESTART1 = 703, ZT_TEXT_RESTART2 = 704,
       ZT_TEXT_RESTART3 = 705, ZT_TEXT_OLD_DIRECTX = 706 };

// buf must hold 256 bytes; it is emptied first and cut at 255 whatever the string lookup writes.
static const char* ztText(int id, char* buf) {
  buf[0] = 0;
  drelStringGetA(id, 255, buf);
  buf[255] = 0;
  return buf;
}

// Text 702 in a box captioned "Error" with no owner; without a driver, a
// pixel format or a context nothing can be drawn, so the program ends here,
// as a failure, instead of letting start-up call into the missing driver.
// The process ends as a failure; the sound device closes first, as at the
// normal exit, so the sound library's own exit finds nothing left open.
[[noreturn]] static void ztExitFailure(void) {
  ztSndShutdown();
  exit(1);
}

// The order is the message, then tearing down the window and context, restoring the display, then
// ztQuit, and only then the exit.
static void ztVideoFatal(void) {
  char text[256];
  hostMessageBox(nullptr, ztText(ZT_TEXT_DRIVER, text), "Error", HOST_MB_OK);
  ztVideoDestroyWindow();
  ztRestoreDisplayMode();
  ztQuit(0);
  ztExitFailure();
}

// Shows the same text but does not end the program.
static void ztShowText702(void) {
  char text[256];
  ztUserMessage("%s", ztText(ZT_TEXT_DRIVER, text));
}

static void ztTextureSizeFromQuality(float q) {
  static const struct { float low, high; int size, halve; } bands[] = {
    {0.3f, 0.5f, 256, 1}, {0.5f, 0.7f, 256, 0}, {0.7f, 0.9f, 512, 0}, {0.9f, 1.1f, 1024, 0},
  };
  for (const auto& b : bands) {
    if (q > b.low && q < b.high) {
      zv.textureMaxSize = b.size;
      zv.textureHalveOnce = b.halve;
      return;
    }
  }
}

// Lists nothing while the display service is closed. Modes that hostDisplayModeGet refuses are
// skipped, and the list stops at ZT_MAX_DISPLAY_MODES.
static void ztListDisplayModes(void) {
  zv.ztModeCount = 0;
  if (!zv.ztDirectDrawOpen) return;
  int n = hostDisplayModeCount();
  for (int i = 0; i < n && zv.ztModeCount < ZT_MAX_DISPLAY_MODES; i++) {
    ztDisplayMode& m = zv.ztModes[zv.ztModeCount];
    if (hostDisplayModeGet(i, &m.width, &m.height)) zv.ztModeCount++;
  }
}

static void ztListDrivers(void) {
  zv.ztDriverCount = (int)glsEnumerateDrivers();
  for (int i = 0; i < zv.ztDriverCount; i++) glsGetDriverInfo((uint32_t)i, &zv.ztDrivers[i]);
}

// A driver other than -1 is returned as given. -1 picks the driver with that exact description,
// which also forces full screen and filter mode 2, or else driver 0; with no drivers it stays -1,
// which ztOpenVideo treats as fatal.
static int ztChooseDriver(int d) {
  if (d != -1) return d;
  if (zv.ztDriverCount == 0) return -1;
  for (int i = 0; i < zv.ztDriverCount; i++) {
    if (strcmp(zv.ztDrivers[i].aDriverDescription, "3dfx Standalone OpenGL Driver") == 0) {
      zv.settings.fullScreen = 1;
      zv.settings.filterMode = 2;
      return i;
    }
  }
  return 0;
}

// Windowed mode restores the desktop mode and returns 1 even when that fails. The DirectDraw path
// passes the window, the other path passes none. A change that needs a restart shows texts 703 to
// 705 with the colour depth and quits.
static int ztSetDisplayMode(int fullScreen) {
  if (!fullScreen) {
    if (!hostDisplayRestore(ztGetWindow())) ztShowText702();
    return 1;
  }
  if (zv.settings.useDirectDraw) {
    if (hostDisplayChangeMode(ztGetWindow(), zv.settings.width, zv.settings.height, zv.settings.colourBits) !=
        HOST_DISP_CHANGE_SUCCESSFUL) {
      ztShowText702();
      return 0;
    }
    return 1;
  }
  int r = hostDisplayChangeMode(nullptr, zv.settings.width, zv.settings.height, zv.settings.colourBits);
  if (r == HOST_DISP_CHANGE_SUCCESSFUL) return 1;
  if (r == HOST_DISP_CHANGE_RESTART) {
    char a[256], b[256], c[256];
    ztUserMessage("%s %d %s %d %s", ztText(ZT_TEXT_RESTART1, a), zv.settings.colourBits,
                  ztText(ZT_TEXT_RESTART2, b), zv.settings.colourBits, ztText(ZT_TEXT_RESTART3, c));
    ztQuit(0);
  }
  return 0;
}

// Asks for a double-buffered RGBA format with the settings' colour and depth bits; 0 when no
// format is chosen or it cannot be set on the DC.
static int ztSetPixelFormat(void) {
  hostPixelFormatDescriptor pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = HOST_PFD_DRAW_TO_WINDOW | HOST_PFD_SUPPORT_OPENGL | HOST_PFD_DOUBLEBUFFER;
  pfd.iPixelType = HOST_PFD_TYPE_RGBA;
  pfd.cColorBits = (uint8_t)zv.settings.colourBits;
  pfd.cDepthBits = (uint8_t)zv.settings.depthBits;
  int format = ChoosePixelFormat(zv.dc, &pfd);
  if (!format || !SetPixelFormat(zv.dc, format, &pfd)) return 0;
  DescribePixelFormat(zv.dc, format, sizeof pfd, &pfd);
  return 1;
}

// Steps shared by creation and re-creation: driver, display mode, window,
// pixel format and context. Failures end the program (ztVideoFatal).
static void ztOpenVideo(void) {
  // A negative driver index, as ztChooseDriver gives when there are no drivers, is fatal here.
  if (zv.settings.driver < 0 || glsLoadDriver((uint32_t)zv.settings.driver) != GLS_OK) ztVideoFatal();
  if (!zv.settings.useDirectDraw) ztSetDisplayMode(zv.settings.fullScreen);

  // In a window, b becomes both side borders and c the caption plus one border. A client too big
  // for the screen shrinks to fit: with b=4, c=20 (8 and 24 after the sums), a 1024-wide client on
  // a 1000-wide screen becomes 992.
  int b = 0, c = 0;
  if (!zv.settings.fullScreen) {
    int screenW, screenH;
    hostWindowFrameMetrics(&b, &c);
    c += b;
    b *= 2;
    if (hostDisplayScreenSize(&screenW, &screenH)) {
      int w = ztGetClientWidth(), h = ztGetClientHeight();
      ztSetWindowSize(w + b > screenW ? screenW - b : w, h + c > screenH ? screenH - c : h);
    }
  }
  // X11 fixes a window's pixel format when the window is made.
  if (!hostGLPrepareWindow(zv.settings.colourBits, zv.settings.depthBits)) ztVideoFatal();
  hostWnd window = hostCreateWindow("drelclass", "drel", ztGetClientWidth() + b, ztGetClientHeight() + c,
                                    zv.settings.fullScreen ? HOST_WINDOW_FULLSCREEN : 0);
  ztSetWindow(window);
  if (!window || !(zv.dc = hostGetDC(window))) ztVideoFatal();

  // With DirectDraw in use, the mode is set only now that the window exists, and the call passes
  // it.
  if (zv.settings.useDirectDraw) ztSetDisplayMode(zv.settings.fullScreen);
  if (!ztSetPixelFormat()) ztVideoFatal();
  zv.glrc = wglCreateContext(zv.dc);
  if (!zv.glrc || !wglMakeCurrent(zv.dc, zv.glrc)) ztVideoFatal();
  hostGLSetSwapInterval(0);   // the frame loop does not wait for the display
}

// A version below 0x500 shows text 706 and ends the program. Texture slots are cleared only here,
// on first creation. The display service counts as open while modes are listed, then closes again
// unless DirectDraw is in use.
static void ztCreateVideo(int d) {
  uint32_t version = 0, platform = 0;
  ztGetDXVersion(&version, &platform);
  if (version < 0x500) {
    char text[256];
    ztUserMessage("%s", ztText(ZT_TEXT_OLD_DIRECTX, text));
    ztExitFailure();
  }
  hostShowCursor(0);
  ztClearTextureSlots();
  zv.ztDirectDrawOpen = 1;
  ztListDrivers();
  zv.settings.driver = ztChooseDriver(d);
  ztListDisplayModes();
  if (!zv.settings.useDirectDraw) zv.ztDirectDrawOpen = 0;
  ztOpenVideo();
}

// The driver is taken as given, without ztChooseDriver. Modes are listed again only when the
// display service reopens. Fog is applied again because the context is new.
static void ztRecreateVideo(int d) {
  hostShowCursor(0);
  zv.settings.driver = d;
  if (zv.settings.useDirectDraw) {
    if (!zv.ztDirectDrawOpen) {
      zv.ztDirectDrawOpen = 1;
      ztListDisplayModes();
    }
  } else {
    zv.ztDirectDrawOpen = 0;
  }
  ztOpenVideo();
  ztApplyFog();
}

// IO is suspended and input shut down before the window goes, and both return only once the new
// context holds its OpenGL state. Only re-creation saves the settings.
void ztSetVideoMode(int width, int height, int colourBits, int depthBits, int refresh,
                    int fullScreen, int filterMode, float texQuality, int driver, int mipmap,
                    int useDirectDraw, int hardwareTnL) {
  ztTextureSizeFromQuality(texQuality);
  zv.settings.mipmap = mipmap;
  zv.settings.useDirectDraw = useDirectDraw;
  zv.settings.hardwareTnL = hardwareTnL;
  zv.settings.width = width;
  zv.settings.height = height;
  ztSetWindowSize(width, height);
  zv.settings.colourBits = colourBits;
  zv.settings.depthBits = depthBits;
  zv.settings.fullScreen = fullScreen;
  zv.settings.filterMode = filterMode;
  zv.settings.texQuality = texQuality;
  zv.settings.driver = driver;
  ztSetModeSwitching(1);
  ztSuspendIoThread();
  ztVideoDestroyWindow();
  ztInputShutdown();
  if (zv.ztVideoFirstCall) {
    zv.ztVideoFirstCall = 0;
    ztCreateVideo(driver);
  } else {
    ztRecreateVideo(driver);
    ztSaveSettings();
  }
  // A context maximum below the quality limit lowers the limit. The quality is rewritten to 0.6 or
  // 0.8, values that fall in the bands for 256 and 512.
  GLint max = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  zv.ztGLMaxTextureSize = max;
  if (max < zv.textureMaxSize) {
    zv.textureMaxSize = max;
    if (max == 256) zv.settings.texQuality = 0.6f;
    if (max == 512) zv.settings.texQuality = 0.8f;
  }
  ztInitGLState();
  ztInputInit();
  ztResumeIoThread();
  ztReloadTextures();
  ztSetModeSwitching(0);
}

// Needs a current context, so it runs after ztOpenVideo; the viewport covers the client size.
void ztInitGLState(void) {
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  ztCullStart();   // the cached switch starts in step with OpenGL
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glDepthFunc(GL_LEQUAL);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(0, 0, ztGetClientWidth(), ztGetClientHeight());
  glFogi(GL_FOG_MODE, GL_LINEAR);
}

// Writes the video settings together with the sound's software mixing flag; a failed write is only
// reported.
void ztSaveSettings(void) {
  const char* path = ".\\save\\config.lua";
  if (!ztWriteConfigScript(path, &zv.settings, ztSndGetSoftwareMixing())) ztReport("Cannot write the settings to %s", path);
}

// The context is released before it is deleted, and the DC before the window. The window is
// destroyed only while a mode switch is under way.
void ztVideoDestroyWindow(void) {
  if (zv.glrc) {
    if (wglMakeCurrent) wglMakeCurrent(nullptr, nullptr);
    if (wglDeleteContext) wglDeleteContext(zv.glrc);
    zv.glrc = nullptr;
  }
  if (zv.dc) hostReleaseDC(ztGetWindow(), zv.dc);
  zv.dc = nullptr;
  if (ztGetModeSwitching() && ztGetWindow()) {
    hostDestroyWindow(ztGetWindow());
    ztSetWindow(nullptr);
  }
}

void ztRestoreDisplayMode(void) {
  hostDisplayRestore(ztGetWindow());
  zv.ztDirectDrawOpen = 0;
}

const ztVideoSettings* ztGetVideoSettings(void) { return &zv.settings; }
// A null pointer restores the start values; neither case touches the window.
void ztSetVideoSettings(const ztVideoSettings* s) { zv.settings = s ? *s : kStartSettings; }

int ztGetVideoWidth(void) { return zv.settings.width; }
int ztGetVideoHeight(void) { return zv.settings.height; }
int ztGetVideoMipMap(void) { return zv.settings.mipmap; }
int ztGetVideoUseDD(void) { return zv.settings.useDirectDraw; }
int ztGetVideoUseTandL(void) { return zv.settings.hardwareTnL; }
int ztVideoGetDriverIndex(void) { return zv.settings.driver; }
int ztVideoGetDriverTotal(void) { return zv.ztDriverCount; }

const char* ztVideoGetDriverName(int i) {
  return i >= 0 && i < zv.ztDriverCount ? zv.ztDrivers[i].aDriverDescription : "";
}

int ztVideoGetResTotal(void) { return zv.ztModeCount; }
int ztVideoGetResWidth(int i) { return i >= 0 && i < zv.ztModeCount ? zv.ztModes[i].width : 0; }
int ztVideoGetResHeight(int i) { return i >= 0 && i < zv.ztModeCount ? zv.ztModes[i].height : 0; }

// A size not in the list returns 0, the same as the first mode.
int ztVideoGetResWidthHeightAsId(int width, int height) {
  for (int i = 0; i < zv.ztModeCount; i++)
    if (zv.ztModes[i].width == width && zv.ztModes[i].height == height) return i;
  return 0;
}

int ztVideoGetFullScreen(void) { return zv.settings.fullScreen; }
int ztVideoGetFilterMode(void) { return zv.settings.filterMode; }
float ztVideoGetTexQuality(void) { return zv.settings.texQuality; }
// 1 for 32 bits, 0 for any other depth.
int ztVideoGetBppAsId(void) { return zv.settings.colourBits == 32; }
int ztVideoGetZDepthAsId(void) { return zv.settings.depthBits == 32; }

// Asks the live context when one exists, else the value stored at the last mode set. 1024 or more
// gives 4, 512 gives 3, and anything else gives 2, including 0 before any context.
int ztVideoGetTextureMax(void) {
  GLint max = zv.ztGLMaxTextureSize;
  if (zv.glrc && glGetIntegerv) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  return max >= 1024 ? 4 : max == 512 ? 3 : 2;
}
