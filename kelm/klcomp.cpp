// Do-nothing entries of the components that have not landed yet (see
// klcomp.h). A module that lands removes its group from this file.
#include "kelm/klcomp.h"

void klGobGMUpdateAnims(KLGOB*) {}
void klGobStopAnimSounds(KLGOB*, int) {}
void klAnimPlay(KLGOB*, int, int) {}
void klAnimateTracks(KLGOB*, klModelData*, int) {}

void klGobGCUpdate(KLSCENE*, KLGOB*) {}
void klGobGCApply(KLGOB*) {}

void klGobSoundUpdate(KLSCENE*, KLGOB*) {}
void klGobSoundFree(KLGOBSOUND*) {}
void klGobSoundFreeAll(KLGOB*) {}

void klPolyDrawShadow(KLSCENE*, KLGOB*, klModelData*, int, KLGOB*) {}
void klPolyDrawSlopes(KLSCENE*, KLGOB*) {}
void klPolyDrawCollisionSlopes(KLSCENE*, KLGOB*) {}
void klLightDrawFlare(KLSCENE*, KLGOB*) {}
void klDrawFadeQuad(float, float, float, float, int, int) {}

void ztSndStopAll(void) {}
