// A game that answers every engine call and does nothing, for programs that
// run the engine without the game logic.
#include "kelm/klgob.h"
#include "kelm/klhooks.h"

void drelHookGobCreated(KLGOB*) {}
void drelHookGobTimer(KLGOB*) {}
void drelHookGobThink(KLGOB*) {}
void drelHookForceField(KLGOB*, KLGOB*, fvector*) {}
void drelHookAnimLoop(KLGOB*, int, klAnimState*) {}
void drelHookAnimKey(KLGOB*, int, int) {}
void drelHookGobContact(KLGOB*, KLGOB*, klContact*) {}
void drelHookGobStep(KLGOB*, klContact*) {}
void drelHookCommand(int) {}
void drelHookGobDestroyed(KLGOB*) {}
void drelHookGobSave(KLGOB*, klSaveStream*) {}
void drelHookGobLoad(KLGOB*, klSaveStream*) {}
int drelIsGamePaused(void) { return 0; }
int drelDeathIsEnabled(void) { return 0; }
KLSCENE* drelGetScene(void) { return nullptr; }
int drelGobHasNoPhysics(KLGOB* gob) { return gob && !gob->physics; }
