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
void drelWalkerHeadToPosition(KLGOB*, const fvector*) {}
void drelPauseReset(void) {}
void drelDilateStop(void) {}
void drelDeathReset(void) {}
void drelDeathRestoreVolumes(void) {}
void drelHideBossHealthBar(void) {}
const char* drelGetLastSaveFile(void) { return nullptr; }
void drelRestartInstantLoad(const char*) {}

// The engine's questions and the instant save's hooks.
int drelIsGamePaused(void) { return 0; }
int drelDeathIsEnabled(void) { return drelDeathGetState() != 0; }
void drelHookGobSave(KLGOB*, klSaveStream*) {}
void drelHookGobLoad(KLGOB*, klSaveStream*) {}
