#include "zent/ztconfig.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "zent/ztwrite.h"

// The C locale's "%.1f" (game) or "%g" (launcher), whatever the locale of
// the program is: the scripts' reader wants a point.
static std::string ztFormatQuality(float q, bool tenths) {
  if (!std::isfinite(q)) q = 1.0f;
  char buf[64];
  auto r = tenths ? std::to_chars(buf, buf + sizeof buf, (double)q, std::chars_format::fixed, 1)
                  : std::to_chars(buf, buf + sizeof buf, (double)q, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

// The game's script and the launcher's differ in the comment line, the
// refresh rate (the game writes 60) and the quality's form.
static size_t formatScript(char* out, size_t size, const ztVideoSettings* v, bool game, int softwareSound) {
  if (!out || !v) return 0;
  int n = snprintf(out, size,
                   "%s"
                   "ztSetVideoMode(%d, %d, %d, %d, %d, %d, %d, %s, %d, %d, %d, %d)\r\n"
                   "ztSndForceSoftwareMode(%d)\r\n",
                   game ? "---- Video ----\r\n" : "", v->width, v->height, v->colourBits, v->depthBits,
                   game ? 60 : v->refresh, v->fullScreen, v->filterMode, ztFormatQuality(v->texQuality, game).c_str(),
                   v->driver, v->mipmap, v->useDirectDraw, v->hardwareTnL, softwareSound);
  return n > 0 && (size_t)n < size ? (size_t)n : 0;
}

static int writeScript(const char* path, const ztVideoSettings* v, bool game, int softwareSound) {
  char text[512];
  size_t n = formatScript(text, sizeof text, v, game, softwareSound);
  return n && ztWriteWholeFile(path, text, n);
}

size_t ztFormatConfigScript(char* out, size_t size, const ztVideoSettings* v, int softwareMixing) {
  return formatScript(out, size, v, true, softwareMixing);
}

int ztWriteConfigScript(const char* path, const ztVideoSettings* v, int softwareMixing) {
  return writeScript(path, v, true, softwareMixing);
}

int ztWriteLauncherConfig(const char* path, const ztVideoSettings* v, int softwareSound) {
  return writeScript(path, v, false, softwareSound);
}
