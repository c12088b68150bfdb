// The game's entry points as the platform calls them. The game's start-up,
// frame and shutdown are not built yet: the program starts, reports that on
// stderr and ends in order through the platform's quit path.
#include <cstdio>

#include "drel/drellua.h"
#include "drel/drelstr.h"
#include "klu/kluconsole.h"
#include "zent/ztgame.h"
#include "zent/ztmain.h"

void drelGameInit(void) {
  drelSetStringFile("drel");
  fprintf(stderr, "drelmain: the game's start-up is not built yet; quitting\n");
  ztQuit(0);
}

void drelGameCommandLine(const char* commandLine) {}
void drelGameFrame(void) {}
void drelGameShutdown(void) { drelStringShutdown(); }
void drelCallOnF4(void) { ztQuit(0); }
void drelGamePrint(const char* text) { kluConsolePrint("%s", text); }

void drelCallGetTexInfo(const char* resourceName, ztTexOptions* options) { drelLuaGetTexInfo(resourceName, options); }
