// The calls of the game core into kinds and services that are not built
// yet: each answers as the game does while the thing it asks about is
// absent (no cloak, no menu, no current room).
#include "drel/drelkinds.h"
#include "kelm/klhooks.h"

void drelSpawnerChildGone(KLGOB*) {}
int drelKurtIsCloaked(void) { return 0; }
int drelMenuIsShown(void) { return 0; }
int drelVarViewTab(void) { return 0; }
int drelCameraCheatIsOn(void) { return 0; }
KLGOB* drelGetCurrentRoomGob(void) { return nullptr; }
void drelWalkerHeadToPosition(KLGOB*, const fvector*) {}
void drelCreateEmptyGame(void) {}
float drelSpawnerReach(KLGOB*) { return 0; }
void drelHideBossHealthBar(void) {}
void drelCameraCheatOff(void) {}
void drelSetGlobalTimer(float) {}
void drelRestartGame(void) {}

// The instant save's hooks.
void drelHookGobSave(KLGOB*, klSaveStream*) {}
void drelHookGobLoad(KLGOB*, klSaveStream*) {}
