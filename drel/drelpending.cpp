// The calls of the game core into kinds and services that are not built
// yet: each answers as the game does while the thing it asks about is
// absent (no cloak, no chute, no menu, no current room).
#include "drel/drelkinds.h"
#include "kelm/klhooks.h"

void drelSpawnerChildGone(KLGOB*) {}
void drelWalkerHeadToPosition(KLGOB*, const fvector*) {}
float drelSpawnerReach(KLGOB*) { return 0; }
int drelDocIsLeafBlower(KLGOB*, KLGOB*) { return 0; }
void drelWalkerTumble(KLGOB*) {}
void drelShowHealthBar(KLGOB*) {}
void drelRefuellerUse(KLGOB*) {}
void drelLavaTouch(KLGOB*, KLGOB*, klContact*) {}

// Menus, the death sequence's start-up and the health bar's drawing.
#include "drel/dreldeath.h"
#include "drel/drelhealth.h"
#include "drel/drelmenu.h"
void drelGuiInit(void) {}
void drelGuiShutdown(void) {}
void drelMenuUpdate(void) {}
void drelPointerUpdate(void) {}
void drelDeathInit(void) {}
void drelHealthBarDraw(void) {}
