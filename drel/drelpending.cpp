// The calls of the game core into kinds and services that are not built
// yet: each answers as the game does while the thing it asks about is
// absent (no cloak, no menu, no death running, no current room).
#include "drel/drelkinds.h"
#include "kelm/klhooks.h"

void drelSpawnerChildGone(KLGOB*) {}
int drelKurtIsCloaked(void) { return 0; }
int drelMenuIsShown(void) { return 0; }
int drelVarViewTab(void) { return 0; }
void drelBlinkTimedUpdate(KLGOB*) {}
void drelBlinkDraw(KLGOB*) {}
int drelDeathGetState(void) { return 0; }
int drelCameraCheatIsOn(void) { return 0; }
KLGOB* drelGetCurrentRoomGob(void) { return nullptr; }
void drelWalkerHeadToPosition(KLGOB*, const fvector*) {}
void drelPauseReset(void) {}
void drelDilateStop(void) {}
void drelCreateEmptyGame(void) {}

// The engine's questions and the instant save's hooks.
int drelIsGamePaused(void) { return 0; }
int drelDeathIsEnabled(void) { return drelDeathGetState() != 0; }
void drelHookGobSave(KLGOB*, klSaveStream*) {}
void drelHookGobLoad(KLGOB*, klSaveStream*) {}

// Menus, scene graph, levels, death, pause, dilation, instant save, health
// bar and HUDs (drel/drelelse.h).
#include "drel/drelelse.h"
void drelGuiInit(void) {}
void drelGuiShutdown(void) {}
void drelMenuUpdate(void) {}
void drelPointerUpdate(void) {}
void drelSceneGraphInit(void) {}
void drelSceneGraphShutdown(void) {}
void drelNewGame(int, int, int) {}
int drelGetCurrentLevel(void) { return -1; }
int drelLevelChangePending(void) { return 0; }
void drelClearLevelChange(void) {}
void drelChangeLevel(void) {}
void drelCameraCheatUpdate(void) {}
void drelRoomsUpdate(KLSCENE*) {}
void drelGlobalTimerUpdate(void) {}
void drelDeathInit(void) {}
void drelDeathUpdate(void) {}
void drelPauseOrbitUpdate(void) {}
void drelDilateUpdate(void) {}
void drelPausedUpdate(void) {}
void drelPauseDistanceFade(void) {}
void drelInstantSaveWrite(const char*) {}
void drelSaveFileSetDesc(const char*, const char*) {}
void drelInstantLoadBegin(const char*) {}
void drelInstantSaveThumbnail(const char*) {}
void drelHealthBarDraw(void) {}
void drelKurtDrawHud(KLGOB*) {}
void drelMaxDrawHud(KLGOB*) {}
void drelDocDrawHud(KLGOB*) {}
void drelHydeDrawHud(KLGOB*) {}
