// The component entry points that the scene and the object update call at
// their fixed points: model instance, shatter, animation, camera, physics,
// rigid body, emitter, light, collision and drawing. Each group belongs to
// its own module; until that module lands its entries are the do-nothing
// definitions in klcomp.cpp, which the module then takes over.
#pragma once

#include "kelm/klmath.h"
#include "zent/kllist.h"

struct KLGOB;
struct KLSCENE;
struct klPhysics;

// Model instance (kelm/klgobgm.h) and animation.
struct klModelData;
int  klGobGMIsWorldModel(KLGOB* gob);
int  klGobGMGetTotalSlots(KLGOB* gob);
int  klGobGMBuildIfLoaded(KLGOB* gob);  // builds an unbuilt instance whose ".mod" has loaded; 1 when it did
void klGobGMSetTransparency(KLGOB* gob, float value);
int  klGobGMGetBoundingSphere(KLGOB* gob, fvector* centre, float* radius);
void klGobPlaceSlotChildren(KLSCENE* scene, KLGOB* gob);
void klGobGMFree(KLGOB* gob);
void klGobGMUpdateAnims(KLGOB* gob);
void klGobStopAnimSounds(KLGOB* gob, int index);
void klAnimPlay(KLGOB* gob, int id, int flags);
void klAnimateTracks(KLGOB* gob, klModelData* model, int stateIndex);  // evaluates one state's tracks at its time
void klGobGMUpdateShatter(KLSCENE* scene, KLGOB* gob);

// Camera (the record and its switches: kelm/klcamera.h).
void klGobGCUpdate(KLSCENE* scene, KLGOB* gob);
void klGobGCApply(KLGOB* gob);

// Physics and rigid body.
void klGobPhysicsFrameStart(KLGOB* gob);  // frame-start position := position
void klGobPhysicsStep(KLGOB* gob, KLSCENE* scene);
void klGobPhysicsZeroCarried(KLGOB* gob);  // end velocity, platform velocity and lift := 0
int  klGobPhysicsWantsReplace(KLGOB* gob);  // the re-place-children field
void klGobPhysicsMeasureVelocity(KLGOB* gob, float dt);
void klGobPhysicsReset(klPhysics* physics);
void klGobPhysicsFree(KLGOB* gob);
void klGobRigidBodyStep(KLGOB* gob, KLSCENE* scene);
void klGobRigidBodyFree(KLGOB* gob);

// Particle emitter.
int  klGobEmitterIsActive(KLGOB* gob);
int  klGobEmitterIsRunning(KLGOB* gob);  // emission rate not 0, or live particles left
void klGobEmitterUpdate(KLSCENE* scene, KLGOB* gob);
void klGobEmitterFree(KLGOB* gob);
void klGobEmitterSetTransparency(KLGOB* gob, float value);
void klGobEmitterSetVisible(KLGOB* gob, int on);

// Collision.
void klCollisionRide(KLSCENE* scene);
void klCollisionUpdate(KLSCENE* scene);

// Drawing (the model renderer: kelm/klpoly.h; the lights: kelm/kllight.h).
void klPolyDrawShadow(KLSCENE* scene, KLGOB* gob, klModelData* model, int slot, KLGOB* light);
void klPolyDrawShatter(KLSCENE* scene, KLGOB* gob, klModelData* model, int slot, int mode);
void klPolyDrawSlopes(KLSCENE* scene, KLGOB* gob);
void klPolyDrawCollisionSlopes(KLSCENE* scene, KLGOB* gob);
void klPolyDrawEmitter(KLSCENE* scene, KLGOB* gob);
void klLightDrawFlare(KLSCENE* scene, KLGOB* gob);
void klDrawFadeQuad(float r, float g, float b, float a, int type, int flag);
