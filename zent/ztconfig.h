// The configuration script "save\config.lua": the video mode line and the
// sound line, after a comment line when the game writes it. It is written in
// the C locale with CRLF line ends, to a temporary file renamed over the old
// one, so an interrupted write never leaves a broken script; a quality that
// is not finite is written as the start value 1.0. A library of its own
// (with the whole-file writer and the DirectX probe), so that the launcher
// links it without the game's platform layer.
#pragma once
#include <cstddef>
#include <cstdint>

struct ztVideoSettings {
  int32_t width, height;
  int32_t colourBits, depthBits;
  int32_t refresh;         // accepted and ignored
  int32_t fullScreen;
  int32_t filterMode;      // 0 nearest, 1 bilinear, 2 trilinear
  float texQuality;
  int32_t driver;          // index in the driver list; -1 chooses
  int32_t mipmap;
  int32_t useDirectDraw;
  int32_t hardwareTnL;
};

// Length of the script text written to out (terminated); 0 when it does not fit.
size_t ztFormatConfigScript(char* out, size_t size, const ztVideoSettings* v, int softwareMixing);
// 1 when the script was written; 0 leaves the old file as it was.
int ztWriteConfigScript(const char* path, const ztVideoSettings* v, int softwareMixing);

// The launcher's text: no comment line, the quality as "%g" would print it
// ("0.4", "0.6", "0.8", "1").
int ztWriteLauncherConfig(const char* path, const ztVideoSettings* v, int softwareSound);
