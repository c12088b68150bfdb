#include "zent/ztconfig.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "zent/ztwrite.h"

int ztSndSoftwareMixing;

// The C locale's "%.1f" (game) or "%g" (launcher), whatever the locale of
// the program is: the scripts' reader wants a point.
static std::string ztFormatQuality(float q, bool tenths) {
  if (!std::isfinite(q)) q = 1.0f;
  char buf[64];
  auto r = tenths ? std::to_chars(buf, buf + sizeof buf, (double)q, std::chars_format::fixed, 1)
                  : std::to_chars(buf, buf + sizeof buf, (double)q, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

size_t ztFormatConfigScript(char* out, size_t size, const ztVideoSettings* v, int softwareMixing) {
  if (!out || !v) return 0;
  int n = snprintf(out, size,
                   "---- Video ----\r\n"
                   "ztSetVideoMode(%d, %d, %d, %d, %d, %d, %d, %s, %d, %d, %d, %d)\r\n"
                   "ztSndForceSoftwareMode(%d)\r\n",
                   v->width, v->height, v->colourBits, v->depthBits, 60, v->fullScreen,
                   v->filterMode, ztFormatQuality(v->texQuality, true).c_str(), v->driver, v->mipmap,
                   v->useDirectDraw, v->hardwareTnL, softwareMixing);
  return n > 0 && (size_t)n < size ? (size_t)n : 0;
}

int ztWriteConfigScript(const char* path, const ztVideoSettings* v, int softwareMixing) {
  char text[512];
  size_t n = ztFormatConfigScript(text, sizeof text, v, softwareMixing);
  return n && ztWriteWholeFile(path, text, n);
}

size_t ztFormatLauncherConfig(char* out, size_t size, const ztVideoSettings* v, int softwareSound) {
  if (!out || !v) return 0;
  int n = snprintf(out, size,
                   "ztSetVideoMode(%d, %d, %d, %d, %d, %d, %d, %s, %d, %d, %d, %d)\r\n"
                   "ztSndForceSoftwareMode(%d)\r\n",
                   v->width, v->height, v->colourBits, v->depthBits, v->refresh, v->fullScreen,
                   v->filterMode, ztFormatQuality(v->texQuality, false).c_str(), v->driver,
                   v->mipmap, v->useDirectDraw, v->hardwareTnL, softwareSound);
  return n > 0 && (size_t)n < size ? (size_t)n : 0;
}

int ztWriteLauncherConfig(const char* path, const ztVideoSettings* v, int softwareSound) {
  char text[512];
  size_t n = ztFormatLauncherConfig(text, sizeof text, v, softwareSound);
  return n && ztWriteWholeFile(path, text, n);
}
