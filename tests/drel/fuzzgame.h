// The game side of the fuzz targets that run the game package: the
// fuzz game directory (fuzzcall.h) with the game's scenes and menus.
#pragma once
#include "drel/drelgui.h"
#include "drel/drelluagame.h"
#include "drel/drelmenu.h"
#include "drel/drelmode.h"
#include "fuzzcall.h"

// The game directory above, the game package's script host, the engine's
// objects and the two scenes with the game's state on them, the menus,
// and frames of 1/8 s.
inline void fuzzStartGame(const char* name, KLSCENE** scene, KLSCENE** gui) {
  fuzzEnterGameDir(name);
  drelLuaUseGamePackage();
  drelLuaInit();
  klGobInit();
  klModelInitHandlers();
  *scene = klSceneCreate();
  *gui = klSceneCreate();
  drelSceneSetScenes(*scene, *gui);
  drelSceneInit();
  drelGuiInit();
  ztSetDeltaT(0.125f);
}
