// The game's scene state (play modes with their player, camera and HUD
// objects, the enemies' target, the difficulty), the camera presets of the
// modes, the game's control block, and the engine's hooks into the game
// (kelm/klhooks.h), which route each engine event to the object's class
// operations and script methods.
#pragma once
#include "drel/drelgob.h"

struct KLSCENE;
struct klContact;

// The game's control block, the script global gamecontrol.
struct drelGameControl {
  int32_t showConsole, showVarView, showMenu, varViewTab, enableScripts, mousePointer;
};
extern drelGameControl drelControl;
extern drelSceneState drelScene;

// Start values of the scene state, the kinds registered, the star file
// step and the sync queues emptied; the scenes the game made.
void drelSceneInit(void);
void drelSceneSetScenes(KLSCENE* game, KLSCENE* gui);
KLSCENE* drelGetGuiScene(void);

void drelModeSetDefaultCamera(KLGOB* camera);   // the factory's type 110
KLGOB* drelGetPlayerGob(void);
KLGOB* drelGetCameraGob(void);
void drelSetAITargetGob(KLGOB* gob);
KLGOB* drelGetAITargetGob(void);   // null too while it is cloaked Kurt
void drelEnablePlayerControl(void);
void drelDisablePlayerControl(void);
void drelEnableDefaultCamera(void);
void drelDisableDefaultCamera(void);
int drelIsDefaultCameraEnabled(void);
void drelEnableGui(void);
void drelDisableGui(void);
void drelSetPlayModeGobs(int mode, KLGOB* player, KLGOB* gui);
KLGOB* drelGetPlayModePlayerGob(int mode);
int drelIsCutSceneAllowed(void);
void drelSetDifficulty(float difficulty);
float drelGetDifficulty(void);
int drelDiffScale(int value);
int drelPlayerInputAllowed(void);

// Play modes 0 to 7; any other is ignored. A switch waits for the frame,
// which applies the last one asked for.
void drelSwitchPlayMode(int mode);
int drelGetPlayMode(void);
int drelGetActivePlayMode(void);
void drelApplyPlayMode(int mode);
void drelApplyPendingPlayMode(void);   // the frame's step
void drelApplyCameraPreset(KLGOB* camera, int mode);

// Contacts of the player object and of projectiles: the touched object's
// OnCollision method hears of each new contact (other object, slot) once,
// and of its end, (nil, -1), in the think after the last touch.
void drelGobContactBegin(KLGOB* touched, KLGOB* toucher, const klContact* contact);
void drelGobContactEnd(KLGOB* gob);   // after the object's think
