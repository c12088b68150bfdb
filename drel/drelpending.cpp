// The calls of the game core into kinds and services that are not built
// yet: each answers as the game does while the thing it asks about is
// absent (no cloak, no menu, no current room).
#include "drel/drelkinds.h"
#include "kelm/klhooks.h"

void drelSpawnerChildGone(KLGOB*) {}
int drelKurtIsCloaked(void) { return 0; }
int drelMenuIsShown(void) { return 0; }
int drelVarViewTab(void) { return 0; }
void drelWalkerHeadToPosition(KLGOB*, const fvector*) {}
float drelSpawnerReach(KLGOB*) { return 0; }

// Menus, scene graph, levels, death, pause, dilation, health bar and HUDs (drel/drelelse.h).
#include "drel/drelelse.h"
void drelGuiInit(void) {}
void drelGuiShutdown(void) {}
void drelMenuUpdate(void) {}
void drelPointerUpdate(void) {}
void drelClearLevelChange(void) {}
void drelDeathInit(void) {}
void drelHealthBarDraw(void) {}
void drelKurtDrawHud(KLGOB*) {}
void drelMaxDrawHud(KLGOB*) {}
void drelDocDrawHud(KLGOB*) {}
void drelHydeDrawHud(KLGOB*) {}
