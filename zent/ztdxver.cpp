#include "zent/ztdxver.h"

#include "host/hdebug.h"
#include "host/hdisplay.h"

// What each step the host does not reach leaves: the version, the platform
// (-1: as it was) and the debugger line.
static const struct {
  uint32_t version;
  int platform;
  const char* text;
} ztDXFailures[] = {
  {0, ZT_DX_PLATFORM_UNKNOWN, nullptr},                          // HOST_PROBE_NO_VIDEO
  {0, ZT_DX_PLATFORM_UNKNOWN, "Couldn't create DDraw\r\n"},      // HOST_PROBE_NO_DISPLAY
  {0x100, -1, "Couldn't QI DDraw2\r\n"},                         // HOST_PROBE_NO_MODES
  {0x200, -1, "Couldn't LoadLibrary DInput\r\n"},                // HOST_PROBE_NO_INPUT
  {0, -1, "Couldn't CreateSurface\r\n"},                         // HOST_PROBE_NO_DESKTOP
};

void ztGetDXVersion(uint32_t* version, uint32_t* platform) {
  uint32_t v = 0x500, p = ZT_DX_PLATFORM_NT;
  int reached = hostDisplayProbe();
  if (reached >= 0 && reached < HOST_PROBE_COMPLETE) {
    v = ztDXFailures[reached].version;
    if (ztDXFailures[reached].platform >= 0) p = (uint32_t)ztDXFailures[reached].platform;
    if (ztDXFailures[reached].text) hostDebugOutput(ztDXFailures[reached].text);
  }
  if (version) *version = v;
  if (platform) *platform = p;
}
