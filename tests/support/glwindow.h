// A small game window with a real OpenGL context (Mesa under Xvfb) for the
// drawing tests, and read-back helpers.
#pragma once
#include <cstdint>
#include <string>

#include "tests/support/scratch.h"
#include "zent/ztvideo.h"

struct Rgba {
  int r, g, b, a;
};

// ztSetVideoMode on a w x h window; mipmap, filter and hardware T&L as given.
void openGLWindow(int w, int h, int filterMode = 1, int mipmap = 1, int tnl = 0, float quality = 1.0f);
Rgba readPixel(int x, int y);
// Changes the video settings in force as a case needs them (the window stays).
template <class Edit>
void editVideoSettings(Edit edit) {
  ztVideoSettings v = *ztGetVideoSettings();
  edit(v);
  ztSetVideoSettings(&v);
}
inline void setHardwareTnL(int on) {
  editVideoSettings([on](ztVideoSettings& v) { v.hardwareTnL = on; });
}
// "" when OpenGL reports no error, else the error codes it reports.
std::string glErrors(void);
int glHasExtension(const char* name);
// An entry point beyond OpenGL 1.1, for tests that compare with the driver.
void* glEntry(const char* name);
