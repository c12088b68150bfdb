// Do-nothing entries of the components that have not landed yet (see
// klcomp.h). A module that lands removes its group from this file.
#include "kelm/klcomp.h"

void klGobSoundUpdate(KLSCENE*, KLGOB*) {}
void klGobSoundFree(KLGOBSOUND*) {}
void klGobSoundFreeAll(KLGOB*) {}
KLGOBSOUND* klGobSoundLoad(const char*) { return nullptr; }
void klGobGSPlay(KLGOBSOUND*, int, int, float, int) {}
void klGobGSStop(KLGOBSOUND*) {}
int ztSndIsPlaying(ztSoundInstance*) { return 0; }
void ztSndSetVolume(ztSoundInstance*, int) {}
void ztSndSetFrequency(ztSoundInstance*, float) {}
void ztSndSetRandomPitch(ztSoundInstance*, int) {}
void ztSndSet3DEnabled(ztSoundInstance*, int) {}
void ztSndSetMinDistance(ztSoundInstance*, int) {}
void ztSndSetMaxDistance(ztSoundInstance*, int) {}


void ztSndStopAll(void) {}
