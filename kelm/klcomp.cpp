// Do-nothing entries of the components that have not landed yet (see
// klcomp.h). A module that lands removes its group from this file.
#include "kelm/klcomp.h"

void klGobGMUpdateAnims(KLGOB*) {}
void klGobStopAnimSounds(KLGOB*, int) {}
void klAnimPlay(KLGOB*, int, int) {}
void klAnimateTracks(KLGOB*, klModelData*, int) {}
void klGobGMUpdateShatter(KLSCENE*, KLGOB*) {}

void klGobGCUpdate(KLSCENE*, KLGOB*) {}
void klGobGCApply(KLGOB*) {}

int klGobEmitterIsActive(KLGOB*) { return 0; }
int klGobEmitterIsRunning(KLGOB*) { return 1; }
void klGobEmitterUpdate(KLSCENE*, KLGOB*) {}
void klGobEmitterFree(KLGOB*) {}
void klGobEmitterSetTransparency(KLGOB*, float) {}
void klGobEmitterSetVisible(KLGOB*, int) {}

void klGobSoundUpdate(KLSCENE*, KLGOB*) {}
void klGobSoundFree(KLGOBSOUND*) {}
void klGobSoundFreeAll(KLGOB*) {}

void klPolyDrawShatter(KLSCENE*, KLGOB*, klModelData*, int, int) {}
void klPolyDrawEmitter(KLSCENE*, KLGOB*) {}

void ztSndStopAll(void) {}
