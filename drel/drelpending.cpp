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

// Kurt's gear: unarmed, nothing to use or pick up, never cloaked.
#include "drel/drelkurt.h"
void drelKurtSetGun(KLGOB*, int) {}
int drelKurtUseItem(KLGOB*, int) { return 1; }
void drelKurtItemCommands(KLGOB*) {}
void drelKurtThrow(KLGOB* kurt) {
  if (drelKurtData* d = drelKurtDataOf(kurt)) d->throwPending = 0;
}
void drelKurtShoot(KLGOB*, const quaternion*, KLGOB*, float) {}
void drelKurtCloakStep(KLGOB*, float) {}
void drelKurtPickUpItems(KLGOB*) {}
void drelKurtCloak(KLGOB*) {}
void drelKurtDecloak(KLGOB*, int) {}
int drelKurtIsCloaked(KLGOB*) { return 0; }
void drelKurtDrawHud(KLGOB*) {}
void drelKurtGearAfterLoad(KLGOB*) {}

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
