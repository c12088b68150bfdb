// Do-nothing entries of the components that have not landed yet (see
// klcomp.h). Each group names the module that replaces it.
#include "kelm/klcomp.h"

// Replaced by the animation module.
void klGobGMUpdateAnims(KLGOB*) {}
void klGobStopAnimSounds(KLGOB*, int) {}
void klAnimPlay(KLGOB*, int, int) {}
void klAnimateTracks(KLGOB*, klModelData*, int) {}

// Replaced by the camera's per-frame steps in kelm/klcamera.cpp.
void klGobGCUpdate(KLSCENE*, KLGOB*) {}
void klGobGCApply(KLGOB*) {}

// Replaced by the object-sound module.
void klGobSoundUpdate(KLSCENE*, KLGOB*) {}
void klGobSoundFree(KLGOBSOUND*) {}
void klGobSoundFreeAll(KLGOB*) {}

// Replaced by the projected shadows, the slope views and the screen overlays
// in kelm/klpoly.cpp, and the lens flare in kelm/kllight.cpp.
void klPolyDrawShadow(KLSCENE*, KLGOB*, klModelData*, int, KLGOB*) {}
void klPolyDrawSlopes(KLSCENE*, KLGOB*) {}
void klPolyDrawCollisionSlopes(KLSCENE*, KLGOB*) {}
void klLightDrawFlare(KLSCENE*, KLGOB*) {}
void klDrawFadeQuad(float, float, float, float, int, int) {}

// Replaced by the platform's sound module in zent/.
void ztSndStopAll(void) {}
