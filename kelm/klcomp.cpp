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

void klGobPhysicsFrameStart(KLGOB*) {}
void klGobPhysicsStep(KLGOB*, KLSCENE*) {}
void klGobPhysicsZeroCarried(KLGOB*) {}
int klGobPhysicsWantsReplace(KLGOB*) { return 0; }
void klGobPhysicsMeasureVelocity(KLGOB*, float) {}
void klGobPhysicsReset(klPhysics*) {}
void klGobPhysicsFree(KLGOB*) {}
void klGobRigidBodyStep(KLGOB*, KLSCENE*) {}
void klGobRigidBodyFree(KLGOB*) {}

int klGobEmitterIsActive(KLGOB*) { return 0; }
int klGobEmitterIsRunning(KLGOB*) { return 1; }
void klGobEmitterUpdate(KLSCENE*, KLGOB*) {}
void klGobEmitterFree(KLGOB*) {}
void klGobEmitterSetTransparency(KLGOB*, float) {}
void klGobEmitterSetVisible(KLGOB*, int) {}

void klCollisionRide(KLSCENE*) {}
void klCollisionUpdate(KLSCENE*) {}

void klPolyDrawShadow(KLSCENE*, KLGOB*, klModelData*, int, KLGOB*) {}
void klPolyDrawShatter(KLSCENE*, KLGOB*, klModelData*, int, int) {}
void klPolyDrawSlopes(KLSCENE*, KLGOB*) {}
void klPolyDrawCollisionSlopes(KLSCENE*, KLGOB*) {}
void klPolyDrawEmitter(KLSCENE*, KLGOB*) {}
void klLightDrawFlare(KLSCENE*, KLGOB*) {}
void klDrawFadeQuad(float, float, float, float, int, int) {}
