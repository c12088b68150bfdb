/*
 * Binds gamecontrol only to the one control block, and hands the game's and instant save's
 * packages to the script host.
 */
#include "drel/drelluagame.h"

#include "drel/drelinstant.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"

int g_runningaverage = 10;

drelGameControl* drelBindControl(void* p) { return p == &drelControl ? &drelControl : nullptr; }

void drelLuaUseGamePackage(void) {
  drelLuaSetGamePackage(drelLuaOpenGame);
  drelLuaSetInstantPackages(drelLuaOpenInstantSave, drelLuaOpenInstantResolve);
}
