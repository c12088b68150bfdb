// The game entry points for programs that use the platform without the
// game (tools, benchmarks): nothing to start, no frame, no scripts to ask,
// no texts.
#include "zent/ztgame.h"

void drelGameInit(void) {}
void drelGameCommandLine(const char*) {}
void drelGameFrame(void) {}
void drelGameShutdown(void) {}
void drelCallOnF4(void) {}
void drelCallGetTexInfo(const char*, ztTexOptions*) {}
void drelGamePrint(const char*) {}

void drelStringGetA(int, int max, char* out) {
  if (max > 0) out[0] = 0;
}
