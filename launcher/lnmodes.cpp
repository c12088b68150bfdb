/*
 * Asks the machine, through a replaceable table of functions that is the real one by default, for
 * display modes and OpenGL drivers, and keeps the answers in one file-wide record that the form
 * reads by index. BuildDriverAndModeLists registers the probe window class once, then fills the
 * modes and driver names; QueryDriverDetails later loads one driver and reads its strings through
 * a hidden window with a GL context, and lnMarkDriverFetched records the outcome. lnSetMachine
 * takes effect only when called before BuildDriverAndModeLists, and lnReleaseLists empties the
 * record and unregisters the class.
 */
#include "launcher/lnmodes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gls/glsgl.h"
#include "host/hdisplay.h"
#include "host/hgl.h"
#include "host/hwin.h"
#include "launcher/lntext.h"

// Gives -1 when video cannot be initialised, which BuildDriverAndModeLists reports as DDFailure.
static int lnRealModeCount(void) { return hostVideoInit() ? hostDisplayModeCount() : -1; }

const lnMachine lnRealMachine = {lnRealModeCount, hostDisplayModeGet, glsEnumerateDrivers,
                                 glsGetDriverInfo, glsLoadDriver};

// The machine asked, and what it answered.
static struct {
  lnMachine machine = lnRealMachine;
  DisplayMode modes[LN_MAX_MODES];
  int modeCount;
  std::vector<DriverDetails> drivers;
} lm;

void lnSetMachine(const lnMachine& m) { lm.machine = m; }
int lnGetModeCount(void) { return lm.modeCount; }
// i must be below lnGetModeCount.
const DisplayMode& lnGetMode(int i) { return lm.modes[i]; }
const std::vector<DriverDetails>& lnGetDrivers(void) { return lm.drivers; }

void lnMarkDriverFetched(int i, int loadOk) {
  if (i < 0 || (size_t)i >= lm.drivers.size()) return;
  // loadOk is only ever cleared here, never set back; infoFetched is always set, so the driver is
  // not queried again.
  if (!loadOk) lm.drivers[(size_t)i].loadOk = 0;
  lm.drivers[(size_t)i].infoFetched = 1;
}
static bool lnClassRegistered;

static const char lnProbeClass[] = "launchclass";

static std::string lnWithError(const char* what) {
  char text[128];
  // Callers zero errno first, so a call that fails without setting it reads, for example,
  // "RegisterClass failed. Error 0".
  snprintf(text, sizeof text, "%s failed. Error %d", what, errno);
  return text;
}

static void lnCopy(char* to, size_t size, const char* from) {
  // Copies at most size - 1 bytes and always terminates, so longer text is cut.
  size_t n = strnlen(from, size - 1);
  memcpy(to, from, n);
  to[n] = 0;
}

// A display that offers one size (a virtual or a modern panel) would leave
// no other choice, and a script's own smaller size would read as the first
// mode; the game runs in any size up to the display's, so the usual ones
// that fit are offered too, in order of size.
static void lnAddWindowSizes(void) {
  static const DisplayMode kUsual[] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 960},
                                       {1280, 1024}, {1600, 1200}};
  int maxW = 0, maxH = 0;
  for (int i = 0; i < lm.modeCount; i++) {
    // The largest mode is chosen by area, multiplied in 64 bits so large sizes cannot overflow.
    // With 1920 x 1080 and 1280 x 1024, 1920 x 1080 wins; 1600 x 1200 is then skipped because 1200
    // > 1080.
    if (lm.modes[i].width * (int64_t)lm.modes[i].height > maxW * (int64_t)maxH) {
      maxW = lm.modes[i].width;
      maxH = lm.modes[i].height;
    }
  }
  for (const DisplayMode& u : kUsual) {
    if (u.width > maxW || u.height > maxH || lm.modeCount >= LN_MAX_MODES) continue;
    bool listed = false;
    for (int i = 0; i < lm.modeCount; i++)
      listed = listed || (lm.modes[i].width == u.width && lm.modes[i].height == u.height);
    if (!listed) lm.modes[lm.modeCount++] = u;
  }
  // Sorted by width, then height, so 1280 x 960 comes before 1280 x 1024; the sort is stable, so
  // duplicate sizes keep their order.
  std::stable_sort(lm.modes, lm.modes + lm.modeCount, [](const DisplayMode& a, const DisplayMode& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  });
}

int BuildDriverAndModeLists(const lnTexts& texts) {
  if (!lnClassRegistered) {
    hostWndClass wc = {lnProbeClass, HOST_CS_DBLCLKS, hostDefWindowProc};
    // Zeroed so the error number shown is the one from this call.
    errno = 0;
    if (!hostRegisterClass(&wc)) {
      texts.error(lnWithError("RegisterClass"));
      return 0;
    }
    lnClassRegistered = true;
  }
  // Reset first, so a failure leaves an empty mode list.
  lm.modeCount = 0;
  int n = lm.machine.modeCount();
  if (n < 0) {
    texts.error(texts.get("DDFailure"));
    return 0;
  }
  // Modes that modeGet refuses are skipped, and no more than LN_MAX_MODES are kept.
  for (int i = 0; i < n && lm.modeCount < LN_MAX_MODES; i++) {
    int w, h;
    if (lm.machine.modeGet(i, &w, &h)) lm.modes[lm.modeCount++] = {w, h};
  }
  if (lm.modeCount == 0) {
    texts.error(texts.get("NoDisplayModes"));
    return 0;
  }
  // Added only after the real modes, so the largest real mode bounds the added sizes.
  lnAddWindowSizes();
  lm.drivers.clear();
  uint32_t drivers = lm.machine.enumerateDrivers();
  if (drivers == 0) {
    texts.error(texts.get("NoDrivers"));
    return 0;
  }
  // Each driver starts with placeholder strings and loadOk set; only the name is replaced here
  // when its info is read, while vendor, renderer and version wait for QueryDriverDetails.
  lm.drivers.resize(drivers);
  for (uint32_t i = 0; i < drivers; i++) {
    DriverDetails& d = lm.drivers[i];
    d = DriverDetails{};
    lnCopy(d.name, sizeof d.name, "<error>");
    lnCopy(d.vendor, sizeof d.vendor, "<unknown vendor>");
    lnCopy(d.renderer, sizeof d.renderer, "<unknown renderer>");
    lnCopy(d.version, sizeof d.version, "<unknown version>");
    d.loadOk = 1;
    glsDriverInfo info;
    if (lm.machine.getDriverInfo(i, &info) == GLS_OK)
      lnCopy(d.name, sizeof d.name, info.aDriverDescription);
  }
  return 1;
}

static int lnSetupPixelFormat(const lnTexts& texts, hostDC dc) {
  hostPixelFormatDescriptor pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = HOST_PFD_DRAW_TO_WINDOW | HOST_PFD_SUPPORT_OPENGL | HOST_PFD_DOUBLEBUFFER;
  pfd.iPixelType = HOST_PFD_TYPE_RGBA;
  pfd.cColorBits = 16;
  pfd.cDepthBits = 16;
  int format = ChoosePixelFormat(dc, &pfd);
  if (!format) {
    texts.error("ChoosePixelFormat failed");
    return 0;
  }
  if (!SetPixelFormat(dc, format, &pfd)) {
    texts.error("SetPixelFormat failed");
    return 0;
  }
  DescribePixelFormat(dc, format, sizeof pfd, &pfd);
  return 1;
}

int QueryDriverDetails(const lnTexts& texts, int i) {
  if (i < 0 || (size_t)i >= lm.drivers.size()) return 0;
  if (lm.machine.loadDriver((uint32_t)i) != GLS_OK) {
    texts.error(texts.get("UnableLoadDriver"));
    return 0;
  }
  // X11 fixes a window's pixel format when the window is made.
  hostGLPrepareWindow(16, 16);
  // hostGLPrepareWindow asks for the same 16 colour and 16 depth bits as lnSetupPixelFormat; errno
  // is zeroed so a failure's number comes from window creation.
  errno = 0;
  hostWnd w = hostCreateWindow(lnProbeClass, "drellaunch", 0, 0, HOST_WINDOW_HIDDEN);
  if (!w) {
    texts.error(lnWithError("CreateWindow"));
    return 0;
  }
  errno = 0;
  hostDC dc = hostGetDC(w);
  if (!dc) {
    texts.error(lnWithError("GetDC"));
    hostDestroyWindow(w);
    return 0;
  }
  // Every failure from here on releases what was taken so far, the DC before the window.
  if (!lnSetupPixelFormat(texts, dc)) {
    hostReleaseDC(w, dc);
    hostDestroyWindow(w);
    return 0;
  }
  hostGLRC rc = wglCreateContext(dc);
  if (!rc) {
    texts.error("glsCreateContext failed");
    hostReleaseDC(w, dc);
    hostDestroyWindow(w);
    return 0;
  }
  wglMakeCurrent(dc, rc);
  DriverDetails& d = lm.drivers[(size_t)i];
  const struct {
    GLenum name;
    char* field;
    size_t size;
  } strings[] = {{GL_VENDOR, d.vendor, sizeof d.vendor},
                 {GL_RENDERER, d.renderer, sizeof d.renderer},
                 {GL_VERSION, d.version, sizeof d.version},
                 {GL_EXTENSIONS, d.extensions, sizeof d.extensions}};
  for (const auto& s : strings) {
    // A null string keeps the placeholder, and the extensions then stay empty from the zeroed
    // details.
    const GLubyte* text = glGetString(s.name);
    if (text) lnCopy(s.field, s.size, reinterpret_cast<const char*>(text));
  }
  // No context stays current on a context that is gone.
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  hostReleaseDC(w, dc);
  hostDestroyWindow(w);
  return 1;
}

std::vector<std::string> lnDriverInfoLines(const DriverDetails& d, const lnTexts& texts) {
  if (!d.loadOk) return {texts.get("DriverLoadError")};
  // A failed driver gives only its error line. Otherwise the lines are vendor, renderer, version,
  // the Extensions heading, then each name indented by four spaces and cut at 255 characters:
  // "GL_A GL_B " gives two names, "GL_A GL_B" only GL_A.
  std::vector<std::string> lines = {d.vendor, d.renderer, d.version, texts.get("Extensions")};
  // Each name ends with a blank: a last name without one is no name, and
  // an empty one (two blanks) ends the list.
  const char* p = d.extensions;
  for (;;) {
    const char* blank = strchr(p, ' ');
    if (!blank || blank == p) break;
    size_t n = (size_t)(blank - p);
    lines.push_back("    " + std::string(p, n < 255 ? n : 255));
    p = blank + 1;
  }
  return lines;
}

void lnReleaseLists(void) {
  // The flag is reset, so the next BuildDriverAndModeLists registers the class again.
  if (lnClassRegistered) hostUnregisterClass(lnProbeClass);
  lnClassRegistered = false;
  lm.modeCount = 0;
  lm.drivers.clear();
}
