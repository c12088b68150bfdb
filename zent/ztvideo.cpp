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
static ztVideoSettings ztVideo = kStartSettings;
// The drawing context and the texture limits that the quality setting and
// the driver give.
static struct {
  hostDC dc;
  hostGLRC glrc;
  int textureMaxSize = 512;
  int textureHalveOnce;
} zv;

hostDC ztGetDC(void) { return zv.dc; }
hostGLRC ztGetGLRC(void) { return zv.glrc; }
int ztGetTextureMaxSize(void) { return zv.textureMaxSize; }
int ztGetTextureHalveOnce(void) { return zv.textureHalveOnce; }

void ztSetTextureLimits(int maxSize, int halveOnce) {
  zv.textureMaxSize = maxSize;
  zv.textureHalveOnce = halveOnce;
}

static int ztVideoFirstCall = 1;
static glsDriverInfo ztDrivers[GLS_MAX_DRIVERS];
static int ztDriverCount;
static ztDisplayMode ztModes[ZT_MAX_DISPLAY_MODES];
static int ztModeCount;
static int ztDirectDrawOpen;     // the display service stands in for the DirectDraw object
static int ztGLMaxTextureSize;   // as the context reported it, 0 before

enum { ZT_TEXT_DRIVER = 702, ZT_TEXT_RESTART1 = 703, ZT_TEXT_RESTART2 = 704,
       ZT_TEXT_RESTART3 = 705, ZT_TEXT_OLD_DIRECTX = 706 };

static const char* ztText(int id, char* buf) {
  buf[0] = 0;
  drelStringGetA(id, 255, buf);
  buf[255] = 0;
  return buf;
}

// Text 702 in a box captioned "Error" with no owner; without a driver, a
// pixel format or a context nothing can be drawn, so the program ends here,
// as a failure, instead of letting start-up call into the missing driver.
static void ztVideoFatal(void) {
  char text[256];
  hostMessageBox(nullptr, ztText(ZT_TEXT_DRIVER, text), "Error", HOST_MB_OK);
  ztVideoDestroyWindow();
  ztRestoreDisplayMode();
  ztQuit(0);
  exit(1);
}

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

static void ztListDisplayModes(void) {
  ztModeCount = 0;
  if (!ztDirectDrawOpen) return;
  int n = hostDisplayModeCount();
  for (int i = 0; i < n && ztModeCount < ZT_MAX_DISPLAY_MODES; i++) {
    ztDisplayMode& m = ztModes[ztModeCount];
    if (hostDisplayModeGet(i, &m.width, &m.height)) ztModeCount++;
  }
}

static void ztListDrivers(void) {
  ztDriverCount = (int)glsEnumerateDrivers();
  for (int i = 0; i < ztDriverCount; i++) glsGetDriverInfo((uint32_t)i, &ztDrivers[i]);
}

static int ztChooseDriver(int d) {
  if (d != -1) return d;
  if (ztDriverCount == 0) return -1;
  for (int i = 0; i < ztDriverCount; i++) {
    if (strcmp(ztDrivers[i].aDriverDescription, "3dfx Standalone OpenGL Driver") == 0) {
      ztVideo.fullScreen = 1;
      ztVideo.filterMode = 2;
      return i;
    }
  }
  return 0;
}

static int ztSetDisplayMode(int fullScreen) {
  if (!fullScreen) {
    if (!hostDisplayRestore(ztGetWindow())) ztShowText702();
    return 1;
  }
  if (ztVideo.useDirectDraw) {
    if (hostDisplayChangeMode(ztGetWindow(), ztVideo.width, ztVideo.height, ztVideo.colourBits) !=
        HOST_DISP_CHANGE_SUCCESSFUL) {
      ztShowText702();
      return 0;
    }
    return 1;
  }
  int r = hostDisplayChangeMode(nullptr, ztVideo.width, ztVideo.height, ztVideo.colourBits);
  if (r == HOST_DISP_CHANGE_SUCCESSFUL) return 1;
  if (r == HOST_DISP_CHANGE_RESTART) {
    char a[256], b[256], c[256];
    ztUserMessage("%s %d %s %d %s", ztText(ZT_TEXT_RESTART1, a), ztVideo.colourBits,
                  ztText(ZT_TEXT_RESTART2, b), ztVideo.colourBits, ztText(ZT_TEXT_RESTART3, c));
    ztQuit(0);
  }
  return 0;
}

static int ztSetPixelFormat(void) {
  hostPixelFormatDescriptor pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = HOST_PFD_DRAW_TO_WINDOW | HOST_PFD_SUPPORT_OPENGL | HOST_PFD_DOUBLEBUFFER;
  pfd.iPixelType = HOST_PFD_TYPE_RGBA;
  pfd.cColorBits = (uint8_t)ztVideo.colourBits;
  pfd.cDepthBits = (uint8_t)ztVideo.depthBits;
  int format = ChoosePixelFormat(zv.dc, &pfd);
  if (!format || !SetPixelFormat(zv.dc, format, &pfd)) return 0;
  DescribePixelFormat(zv.dc, format, sizeof pfd, &pfd);
  return 1;
}

// Steps shared by creation and re-creation: driver, display mode, window,
// pixel format and context. Failures end the program (ztVideoFatal).
static void ztOpenVideo(void) {
  if (ztVideo.driver < 0 || glsLoadDriver((uint32_t)ztVideo.driver) != GLS_OK) ztVideoFatal();
  if (!ztVideo.useDirectDraw) ztSetDisplayMode(ztVideo.fullScreen);

  int b = 0, c = 0;
  if (!ztVideo.fullScreen) {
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
  if (!hostGLPrepareWindow(ztVideo.colourBits, ztVideo.depthBits)) ztVideoFatal();
  hostWnd window = hostCreateWindow("drelclass", "drel", ztGetClientWidth() + b, ztGetClientHeight() + c,
                                    ztVideo.fullScreen ? HOST_WINDOW_FULLSCREEN : 0);
  ztSetWindow(window);
  if (!window || !(zv.dc = hostGetDC(window))) ztVideoFatal();

  if (ztVideo.useDirectDraw) ztSetDisplayMode(ztVideo.fullScreen);
  if (!ztSetPixelFormat()) ztVideoFatal();
  zv.glrc = wglCreateContext(zv.dc);
  if (!zv.glrc || !wglMakeCurrent(zv.dc, zv.glrc)) ztVideoFatal();
  hostGLSetSwapInterval(0);   // the frame loop does not wait for the display
}

static void ztCreateVideo(int d) {
  uint32_t version = 0, platform = 0;
  ztGetDXVersion(&version, &platform);
  if (version < 0x500) {
    char text[256];
    ztUserMessage("%s", ztText(ZT_TEXT_OLD_DIRECTX, text));
    exit(1);
  }
  hostShowCursor(0);
  ztClearTextureSlots();
  ztDirectDrawOpen = 1;
  ztListDrivers();
  ztVideo.driver = ztChooseDriver(d);
  ztListDisplayModes();
  if (!ztVideo.useDirectDraw) ztDirectDrawOpen = 0;
  ztOpenVideo();
}

static void ztRecreateVideo(int d) {
  hostShowCursor(0);
  ztVideo.driver = d;
  if (ztVideo.useDirectDraw) {
    if (!ztDirectDrawOpen) {
      ztDirectDrawOpen = 1;
      ztListDisplayModes();
    }
  } else {
    ztDirectDrawOpen = 0;
  }
  ztOpenVideo();
  ztApplyFog();
}

void ztSetVideoMode(int width, int height, int colourBits, int depthBits, int refresh,
                    int fullScreen, int filterMode, float texQuality, int driver, int mipmap,
                    int useDirectDraw, int hardwareTnL) {
  ztTextureSizeFromQuality(texQuality);
  ztVideo.mipmap = mipmap;
  ztVideo.useDirectDraw = useDirectDraw;
  ztVideo.hardwareTnL = hardwareTnL;
  ztVideo.width = width;
  ztVideo.height = height;
  ztSetWindowSize(width, height);
  ztVideo.colourBits = colourBits;
  ztVideo.depthBits = depthBits;
  ztVideo.fullScreen = fullScreen;
  ztVideo.filterMode = filterMode;
  ztVideo.texQuality = texQuality;
  ztVideo.driver = driver;
  ztSetModeSwitching(1);
  ztSuspendIoThread();
  ztVideoDestroyWindow();
  ztInputShutdown();
  if (ztVideoFirstCall) {
    ztVideoFirstCall = 0;
    ztCreateVideo(driver);
  } else {
    ztRecreateVideo(driver);
    ztSaveSettings();
  }
  GLint max = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  ztGLMaxTextureSize = max;
  if (max < zv.textureMaxSize) {
    zv.textureMaxSize = max;
    if (max == 256) ztVideo.texQuality = 0.6f;
    if (max == 512) ztVideo.texQuality = 0.8f;
  }
  ztInitGLState();
  ztInputInit();
  ztResumeIoThread();
  ztReloadTextures();
  ztSetModeSwitching(0);
}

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

void ztSaveSettings(void) {
  const char* path = ".\\save\\config.lua";
  if (!ztWriteConfigScript(path, &ztVideo, ztSndGetSoftwareMixing())) ztReport("Cannot write the settings to %s", path);
}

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
  ztDirectDrawOpen = 0;
}

const ztVideoSettings* ztGetVideoSettings(void) { return &ztVideo; }
void ztSetVideoSettings(const ztVideoSettings* s) { ztVideo = s ? *s : kStartSettings; }

int ztGetVideoWidth(void) { return ztVideo.width; }
int ztGetVideoHeight(void) { return ztVideo.height; }
int ztGetVideoMipMap(void) { return ztVideo.mipmap; }
int ztGetVideoUseDD(void) { return ztVideo.useDirectDraw; }
int ztGetVideoUseTandL(void) { return ztVideo.hardwareTnL; }
int ztVideoGetDriverIndex(void) { return ztVideo.driver; }
int ztVideoGetDriverTotal(void) { return ztDriverCount; }

const char* ztVideoGetDriverName(int i) {
  return i >= 0 && i < ztDriverCount ? ztDrivers[i].aDriverDescription : "";
}

int ztVideoGetResTotal(void) { return ztModeCount; }
int ztVideoGetResWidth(int i) { return i >= 0 && i < ztModeCount ? ztModes[i].width : 0; }
int ztVideoGetResHeight(int i) { return i >= 0 && i < ztModeCount ? ztModes[i].height : 0; }

int ztVideoGetResWidthHeightAsId(int width, int height) {
  for (int i = 0; i < ztModeCount; i++)
    if (ztModes[i].width == width && ztModes[i].height == height) return i;
  return 0;
}

int ztVideoGetFullScreen(void) { return ztVideo.fullScreen; }
int ztVideoGetFilterMode(void) { return ztVideo.filterMode; }
float ztVideoGetTexQuality(void) { return ztVideo.texQuality; }
int ztVideoGetBppAsId(void) { return ztVideo.colourBits == 32; }
int ztVideoGetZDepthAsId(void) { return ztVideo.depthBits == 32; }

int ztVideoGetTextureMax(void) {
  GLint max = ztGLMaxTextureSize;
  if (zv.glrc && glGetIntegerv) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  return max >= 1024 ? 4 : max == 512 ? 3 : 2;
}
