// The camera component's record (an object's camera field): what the
// update moves, what klGobGCApply fills in for the renderer (the view
// matrix) and the switches the scene and the renderer read.
#pragma once
#include <cstdint>

#include "kelm/klgob.h"
#include "kelm/klmath.h"
#include "kelm/klsave.h"
#include "zent/kllist.h"

struct ztResourceRecord;
struct KLSCENE;

typedef struct klCamera {
  float fov;  // degrees
  float distance, height, heading, pitch, roll;
  float viewport[4];  // x, y, width, height as fractions of the window
  float distanceGoal, heightGoal;
  float settings[2];  // kept and saved, not read by the engine
  float smoothRate;
  float pitchGoal;
  float headingOffset;
  float followRate;
  float pitchUpper, pitchLower;
  float collisionRadius;
  uint32_t collisionMode;
  uint32_t turnWithTarget;
  uint32_t enabled;
  uint32_t listener;
  uint32_t projection;  // 0 perspective, 1 orthographic
  uint32_t spare;
  uint32_t follow;
  klGobHandle target;
  klMatrix view;  // written by klGobGCApply
  uint32_t slotAttached;
  ztResourceRecord* overlay;  // while set the scene does not render this camera
  uint32_t lightsOn;  // the renderer's switch for the shadows cast from lights
  float wobble1[4], wobble2[4];  // phase, period, rate, amplitude; all -1 off
  klList excluded;  // of klGobHandle
} klCamera;

// As saved: the roll is not kept, the overlay goes last.
inline constexpr klSaveField klCameraSaved[] = {
    KL_SAVE_WORD(klCamera, fov),
    KL_SAVE_WORD(klCamera, distance),
    KL_SAVE_WORD(klCamera, height),
    KL_SAVE_WORD(klCamera, heading),
    KL_SAVE_WORD(klCamera, pitch),
    KL_SAVE_WORDS_OF(klCamera, viewport, 4),
    KL_SAVE_WORD(klCamera, distanceGoal),
    KL_SAVE_WORD(klCamera, heightGoal),
    KL_SAVE_WORDS_OF(klCamera, settings, 2),
    KL_SAVE_WORD(klCamera, smoothRate),
    KL_SAVE_WORD(klCamera, pitchGoal),
    KL_SAVE_WORD(klCamera, headingOffset),
    KL_SAVE_WORD(klCamera, followRate),
    KL_SAVE_WORD(klCamera, pitchUpper),
    KL_SAVE_WORD(klCamera, pitchLower),
    KL_SAVE_WORD(klCamera, collisionRadius),
    KL_SAVE_WORD(klCamera, collisionMode),
    KL_SAVE_WORD(klCamera, turnWithTarget),
    KL_SAVE_WORD(klCamera, enabled),
    KL_SAVE_WORD(klCamera, listener),
    KL_SAVE_WORD(klCamera, projection),
    KL_SAVE_WORD(klCamera, spare),
    KL_SAVE_WORD(klCamera, follow),
    KL_SAVE_WORD(klCamera, target),
    KL_SAVE_WORDS_OF(klCamera, view, 16),
    KL_SAVE_WORD(klCamera, slotAttached),
    KL_SAVE_WORD(klCamera, lightsOn),
    KL_SAVE_WORDS_OF(klCamera, wobble1, 4),
    KL_SAVE_WORDS_OF(klCamera, wobble2, 4),
    KL_SAVE_HANDLE_LIST(klCamera, excluded),
    KL_SAVE_RESOURCE_OF(klCamera, overlay, ".tex"),
    KL_SAVE_END};

klCamera* klGobGCCreate(void);
void klGobGCFree(KLGOB* gob);
int klGobGCIsEnabled(KLGOB* gob);
int klGobGCIsListener(KLGOB* gob);
int klGobGCHasOverlay(KLGOB* gob);
klList* klGobGCGetExcluded(KLGOB* gob);

// The per-frame move of an enabled camera object, before the scene is
// rendered from it, and the viewport, projection and view it renders with.
void klGobGCUpdate(KLSCENE* scene, KLGOB* gob);
void klGobGCApply(KLGOB* gob);
void klGobGCSnapToTarget(KLGOB* gob);  // at the goals behind the target at once
void klGobGCExcludeGob(KLGOB* camera, KLGOB* gob);  // hidden while rendering from camera
void klGobGCClearExcluded(KLGOB* camera);
void klGobGCSetGobInFocus(KLGOB* camera, KLGOB* target);
void klGobGCStartWobble(klCamera* camera);
void klGobGCStopWobble(klCamera* camera);
void klSetViewerGob(klGobHandle handle);
klGobHandle klGetViewerGob(void);

// Collision (kelm/klcamcoll.cpp): the object filters of the camera's rays,
// and the collision step of the follow camera's update, which moves the
// camera object off walls between the look point above target and where it
// was placed.
int klGobGCRayFilter(KLGOB* gob);   // no physics and not a static world model
int klGobGCRayFilter2(KLGOB* gob);  // a static world model or no physics
void klGobGCCollide(KLSCENE* scene, KLGOB* gob, KLGOB* target);
