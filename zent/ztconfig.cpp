#include "zent/ztconfig.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "zent/ztwrite.h"

int ztSndSoftwareMixing;

// One decimal, always with a point: the C locale's "%.1f".
static std::string ztFormatTenths(float q) {
  if (!std::isfinite(q)) q = 1.0f;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, (double)q, std::chars_format::fixed, 1);
  return std::string(buf, r.ptr);
}

size_t ztFormatConfigScript(char* out, size_t size, const ztVideoSettings* v, int softwareMixing) {
  if (!out || !v) return 0;
  int n = snprintf(out, size,
                   "---- Video ----\r\n"
                   "ztSetVideoMode(%d, %d, %d, %d, %d, %d, %d, %s, %d, %d, %d, %d)\r\n"
                   "ztSndForceSoftwareMode(%d)\r\n",
                   v->width, v->height, v->colourBits, v->depthBits, 60, v->fullScreen,
                   v->filterMode, ztFormatTenths(v->texQuality).c_str(), v->driver, v->mipmap,
                   v->useDirectDraw, v->hardwareTnL, softwareMixing);
  return n > 0 && (size_t)n < size ? (size_t)n : 0;
}

int ztWriteConfigScript(const char* path, const ztVideoSettings* v, int softwareMixing) {
  char text[512];
  size_t n = ztFormatConfigScript(text, sizeof text, v, softwareMixing);
  return n && ztWriteWholeFile(path, text, n);
}
