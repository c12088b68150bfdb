/*
 * Opens a real window through the engine's video mode code and reads state back from the OpenGL
 * context it makes: single pixels, pending error codes and extensions, and entry points fetched
 * from the system GL library.
 */
#include "glwindow.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "gls/glsgl.h"
#include "host/hlib.h"
#include "host/hwin.h"
#include "zent/ztmain.h"
#include "zent/ztvideo.h"
#include "zent/ztwndproc.h"

void openGLWindow(int w, int h, int filterMode, int mipmap, int tnl, float quality) {
  static bool registered;
  // The window class is registered once per process, and any earlier registration of the name is
  // dropped first.
  if (!registered) {
    ztInitGlobals();
    hostUnregisterClass("drelclass");
    hostWndClass wc = {"drelclass", HOST_CS_DBLCLKS, ztWndProc};
    registered = hostRegisterClass(&wc);
  }
  ztSetVideoMode(w, h, 32, 24, 60, 0, filterMode, quality, 0, mipmap, 0, tnl);
}

Rgba readPixel(int x, int y) {
  uint8_t px[4] = {0, 0, 0, 0};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return {px[0], px[1], px[2], px[3]};
}

std::string glErrors(void) {
  std::string s;
  // Drains the error queue, stopping once the text reaches 64 characters.
  for (GLenum e; (e = glGetError()) != GL_NO_ERROR && s.size() < 64;) s += "0x" + std::to_string(e) + " ";
  return s;
}

int glHasExtension(const char* name) {
  const char* e = (const char*)glGetString(GL_EXTENSIONS);
  return e && strstr(e, name) != nullptr;
}

void* glEntry(const char* name) {
  static void* lib = hostLibOpen("libGL.so.1");
  using GetProc = void* (*)(const unsigned char*);
  auto get = lib ? (GetProc)hostLibSym(lib, "glXGetProcAddressARB") : nullptr;
  return get ? get((const unsigned char*)name) : nullptr;
}
