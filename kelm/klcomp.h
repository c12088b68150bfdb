// Stand-ins for the component entry points that the scene and the object
// update call at their fixed points and whose module has not landed yet:
// animation, the camera's per-frame steps, object sounds, some drawing and
// the platform's sound stop. Each is a do-nothing definition in klcomp.cpp;
// the module that lands declares its entries in its own header and removes
// them from both files.
#pragma once

#include "kelm/klmath.h"
#include "zent/kllist.h"

struct KLGOB;
struct KLSCENE;
struct KLGOBSOUND;

// Animation.
struct klModelData;
void klGobGMUpdateAnims(KLGOB* gob);
void klGobStopAnimSounds(KLGOB* gob, int index);
void klAnimPlay(KLGOB* gob, int id, int flags);
void klAnimateTracks(KLGOB* gob, klModelData* model, int stateIndex);  // evaluates one state's tracks at its time

// Camera (the record and its switches: kelm/klcamera.h).
void klGobGCUpdate(KLSCENE* scene, KLGOB* gob);
void klGobGCApply(KLGOB* gob);

// Object sounds.
void klGobSoundUpdate(KLSCENE* scene, KLGOB* gob);  // 3-D placement against the active camera
void klGobSoundFree(KLGOBSOUND* sound);             // stops and frees one sound
void klGobSoundFreeAll(KLGOB* gob);

// Drawing (shadows and slopes join kelm/klpoly.h, the flare kelm/kllight.h).
void klPolyDrawShadow(KLSCENE* scene, KLGOB* gob, klModelData* model, int slot, KLGOB* light);
void klPolyDrawSlopes(KLSCENE* scene, KLGOB* gob);
void klPolyDrawCollisionSlopes(KLSCENE* scene, KLGOB* gob);
void klLightDrawFlare(KLSCENE* scene, KLGOB* gob);
void klDrawFadeQuad(float r, float g, float b, float a, int type, int flag);

// Platform.
void ztSndStopAll(void);
