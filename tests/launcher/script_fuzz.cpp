// The launcher's script scan over any bytes: it ends, stores no more values
// than it reports, and a position is always on the track bar.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/lnscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = lnScriptText(reinterpret_cast<const char*>(data), size);
  if (text.size() > LN_SCRIPT_BYTES) abort();
  ztVideoSettings v;
  memset(&v, 0x5A, sizeof v);
  ztVideoSettings before = v;
  int n = lnScanVideoLine(text.c_str(), &v);
  if (n < -1 || n > 12) abort();
  // Fields past the scanned ones are untouched.
  const int32_t* fields[] = {&v.width, &v.height, &v.colourBits, &v.depthBits, &v.refresh,
                             &v.fullScreen, &v.filterMode, nullptr, &v.driver, &v.mipmap,
                             &v.useDirectDraw, &v.hardwareTnL};
  const int32_t* old[] = {&before.width, &before.height, &before.colourBits, &before.depthBits,
                          &before.refresh, &before.fullScreen, &before.filterMode, nullptr,
                          &before.driver, &before.mipmap, &before.useDirectDraw, &before.hardwareTnL};
  for (int i = n < 0 ? 0 : n; i < 12; i++)
    if (fields[i] && *fields[i] != *old[i]) abort();
  int p = lnQualityPosition(v.texQuality);
  if (p < 0 || p > 3) abort();
  int soft = 7;
  int s = lnScanSoundLine(text.c_str(), &soft);
  if (s == 0 && soft != 7) abort();
  return 0;
}
