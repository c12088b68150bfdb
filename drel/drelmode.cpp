/*
 * Keeps the game's scene state: the player, camera and HUD objects of each play mode, the enemies'
 * target and the difficulty. Mode switches take two steps. A request records the mode and tells
 * the room; the frame's apply then swaps objects in and out of stasis and sets the camera. The
 * engine's hooks route each object event first to the object's script method, then to its class
 * operation. They recheck the record after each script call, since a method may delete the object.
 */
#include "drel/drelmode.h"

#include <cmath>

#include "drel/drelbind.h"
#include "drel/dreldamage.h"
#include "drel/dreldilate.h"
#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drelmove.h"
#include "drel/dreloptions.h"
#include "drel/drelpause.h"
#include "drel/drelscript.h"
#include "drel/drelprogress.h"
#include "drel/drelroom.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klgobgm.h"
#include "kelm/klhooks.h"
#include "kelm/klscene.h"

// Starts with the console shown and scripts enabled; every other field is 0.
drelGameControl drelControl = {1, 0, 0, 0, 1, 0};
drelSceneState drelScene;

namespace {

KLSCENE* gameScene;
KLSCENE* guiScene;
int commandHandler = -1;   // the script reference of OnLuaCommand once found

// Value-initialises every field, then applies the scene's start values.
void clearScene(void) {
  drelScene = drelSceneState();
  drelSceneStateStartValues(&drelScene);
}

// A handle whose object is gone is skipped.
void enterStasis(klGobHandle h) {
  if (KLGOB* gob = klGobFromHandle(h)) klGobEnterStasis(gob);
}
void exitStasis(klGobHandle h) {
  if (KLGOB* gob = klGobFromHandle(h)) klGobExitStasis(gob);
}

// The mode indexes modeGobs and the preset table, so every entry point checks it first.
bool validMode(int mode) { return mode >= 0 && mode < DREL_PLAYMODE_COUNT; }

// Calls the script global name with the object and, when given, a number;
// an absent global is no error.
void callGlobal(const char* name, KLGOB* gob, const double* value = nullptr) {
  drelScript([&] {
    lua_Object f = lua_getglobal(name);
    // Checked before anything is pushed, so an absent global leaves the stack as it was.
    if (!lua_isfunction(f)) return;
    drelPushGob(gob);
    if (value) lua_pushnumber(*value);
    lua_callfunction(f);
  });
}

}  // namespace

void drelSceneInit(void) {
  clearScene();
  // Makes drelHookCommand look up OnLuaCommand again.
  commandHandler = -1;
  drelPauseReset();
  drelBlinkReset();
  drelDilateStop();
  drelCreateEmptyGame();
  drelOptionsInit();
  drelKindsReset();
  drelKindsRegisterAll();
  drelStarFileHandlers();
  drelGobSyncInit();
}

void drelSceneSetScenes(KLSCENE* game, KLSCENE* gui) {
  gameScene = game;
  guiScene = gui;
}

KLSCENE* drelGetScene(void) { return gameScene; }
KLSCENE* drelGetGuiScene(void) { return guiScene; }

void drelModeSetDefaultCamera(KLGOB* camera) { drelScene.cameraObject = klGobGetHandle(camera); }
KLGOB* drelGetPlayerGob(void) { return klGobFromHandle(drelScene.playerObject); }
KLGOB* drelGetCameraGob(void) { return klGobFromHandle(drelScene.cameraObject); }
void drelSetAITargetGob(KLGOB* gob) { drelScene.aiTarget = gob ? klGobGetHandle(gob) : KLGOB_NONE; }

KLGOB* drelGetAITargetGob(void) {
  KLGOB* target = klGobFromHandle(drelScene.aiTarget);
  // When the target's kind answers that it is hidden from AI, callers get null, though the stored
  // handle stays.
  int (*hidden)(KLGOB*) = target ? drelKindsFindAnswers(drelGobClassId(target)).hiddenFromAI : nullptr;
  if (hidden && hidden(target)) return nullptr;
  return target;
}

void drelEnablePlayerControl(void) { drelScene.playerControl = 1; }
void drelDisablePlayerControl(void) { drelScene.playerControl = 0; }

void drelEnableDefaultCamera(void) {
  KLGOB* camera = drelGetCameraGob();
  // A camera object without a camera component is left alone.
  if (camera && camera->camera) camera->camera->enabled = 1;
}

void drelDisableDefaultCamera(void) {
  KLGOB* camera = drelGetCameraGob();
  if (camera && camera->camera) camera->camera->enabled = 0;
}

int drelIsDefaultCameraEnabled(void) { return klGobGCIsEnabled(drelGetCameraGob()); }

// The HUD is switched off by stasis, not deleted.
void drelEnableGui(void) { exitStasis(drelScene.guiObject); }
void drelDisableGui(void) { enterStasis(drelScene.guiObject); }

// Records the mode's objects and puts each in stasis at once; drelApplyPlayMode brings them out
// when the mode is applied. A null object leaves its entry as it was.
void drelSetPlayModeGobs(int mode, KLGOB* player, KLGOB* gui) {
  if (!validMode(mode)) return;
  if (player) {
    drelScene.modeGobs[mode].player = klGobGetHandle(player);
    klGobEnterStasis(player);
  }
  if (gui) {
    drelScene.modeGobs[mode].gui = klGobGetHandle(gui);
    klGobEnterStasis(gui);
  }
}

KLGOB* drelGetPlayModePlayerGob(int mode) {
  return validMode(mode) ? klGobFromHandle(drelScene.modeGobs[mode].player) : nullptr;
}

// A mode with no registered cut-scene rule allows cut-scenes.
int drelIsCutSceneAllowed(void) {
  drelCutSceneFn ask = drelKindsFindCutScene(drelScene.playMode);
  return ask ? ask() : 1;
}

void drelSetDifficulty(float difficulty) { drelScene.difficulty = difficulty; }
float drelGetDifficulty(void) { return drelScene.difficulty; }

// Scales by twice the difficulty, so 0.5 keeps the value; for example, 10 at difficulty 0.25 gives
// 5. A nonzero value that would come out 0 becomes 1 or -1 with its sign.
int drelDiffScale(int value) {
  int r = drelNumberToInt((double)value * 2 * drelScene.difficulty);
  if (r == 0 && value > 0) return 1;
  if (r == 0 && value < 0) return -1;
  return r;
}

// Input is refused while a menu shows, and while the variable view is open on any tab but 1.
int drelPlayerInputAllowed(void) {
  if (drelControl.showMenu) return 0;
  return drelScene.playerControl == 1 && (!drelControl.showVarView || drelControl.varViewTab == 1);
}

// Only records the request; the swap waits for drelApplyPendingPlayMode, and a later request in
// the same frame replaces it. The room's OnModeSwitch method hears of it now, with the mode.
void drelSwitchPlayMode(int mode) {
  if (!validMode(mode)) return;
  drelScene.pendingPlayMode = mode;
  drelScene.switchPending = 1;
  KLGOB* room = drelGetCurrentRoomGob();
  if (room && drelGobHasEvent(room, DREL_EV_OnModeSwitch)) {
    drelScript([&] {
      drelPushGob(room);
      lua_pushnumber(mode);
      drelGobCallEvent(room, DREL_EV_OnModeSwitch);
    });
  }
}

int drelGetPlayMode(void) { return drelScene.playMode; }
// Reports a pending mode ahead of the applied one, so callers in the same frame see the request.
int drelGetActivePlayMode(void) { return drelScene.switchPending ? drelScene.pendingPlayMode : drelScene.playMode; }

// Copies the mode's preset into the camera's goals, resets the heading offset, and starts or stops
// the wobble by the preset's flag.
void drelApplyCameraPreset(KLGOB* camera, int mode) {
  if (!camera || !camera->camera || !validMode(mode)) return;
  const drelCameraPreset& p = drelCameraPresetTable[mode];
  klCamera* c = camera->camera;
  for (int i = 0; i < 4; i++) c->viewport[i] = p.viewport[i];
  c->fov = p.fov;
  c->distanceGoal = p.distance;
  c->heightGoal = p.height;
  c->smoothRate = p.smoothing;
  c->collisionRadius = p.radius;
  c->turnWithTarget = p.followYaw;
  c->listener = p.listener;
  c->headingOffset = 0;
  if (p.wobble) klGobGCStartWobble(c);
  else klGobGCStopWobble(c);
}

void drelApplyPlayMode(int mode) {
  if (!validMode(mode)) return;
  const drelPlayModeGobs& row = drelScene.modeGobs[mode];
  KLGOB* oldPlayer = klGobFromHandle(drelScene.playerObject);
  // Only a change of object swaps stasis, so reapplying the same mode leaves its objects running.
  bool playerChanged = drelScene.playerObject != row.player;
  if (playerChanged) {
    enterStasis(drelScene.playerObject);
    drelScene.playerObject = row.player;
    exitStasis(row.player);
  }
  if (drelScene.guiObject != row.gui) {
    enterStasis(drelScene.guiObject);
    drelScene.guiObject = row.gui;
    exitStasis(row.gui);
  }
  KLGOB* player = klGobFromHandle(drelScene.playerObject);
  // Mode 0 only swaps objects; modes from 1 on also aim the camera at the new player and make it
  // the AI target.
  if (mode >= 1) {
    if (KLGOB* camera = drelGetCameraGob()) {
      klGobGCClearExcluded(camera);
      drelApplyCameraPreset(camera, mode);
      klGobGCSetGobInFocus(camera, player);
      klGobGCSnapToTarget(camera);
      klSetViewerGob(klGobGetHandle(camera));
      // The exclusions were cleared above, so only sniper mode keeps the player excluded from the
      // camera.
      if (mode == PLAYMODE_SNIPER && player) klGobGCExcludeGob(camera, player);
    }
    int from = drelScene.playMode;
    // Between the doc and hyde modes, the new player takes the old one's position and facing.
    // oldPlayer was taken before the swap, so its pose is that of the outgoing player.
    bool docHyde = (from == PLAYMODE_DOC && mode == PLAYMODE_HYDE) || (from == PLAYMODE_HYDE && mode == PLAYMODE_DOC);
    if (docHyde && playerChanged && player && oldPlayer) {
      fvector at = oldPlayer->position;
      quaternion facing = oldPlayer->orientation;
      klGobSetTransform(player, &at, &facing);
    }
    if (player) drelSetAITargetGob(player);
  }
  // Set last, so the doc/hyde test above compares against the mode being left.
  drelScene.playMode = mode;
}

void drelApplyPendingPlayMode(void) {
  if (!drelScene.switchPending) return;
  // The flag drops before the apply runs, and playMode changes only at its end.
  drelScene.switchPending = 0;
  drelApplyPlayMode(drelScene.pendingPlayMode);
}

// Contact tracking.

void drelGobContactEnd(KLGOB* gob) {
  drelGobRecord* r = gob->record;
  // A touch this frame set the flag. Contact goes on, so the flag is only cleared, and the first
  // think without a touch ends the contact.
  if (r->flags & DREL_GOBF_CONTACTSEEN) {
    r->flags &= ~DREL_GOBF_CONTACTSEEN;
    return;
  }
  // With no contact recorded there is nothing to end, so the end is reported once.
  if (r->contactObject == KLGOB_NONE && r->contactSlot == -1) return;
  r->contactObject = KLGOB_NONE;
  r->contactSlot = -1;
  if (!drelGobHasEvent(gob, DREL_EV_OnCollision)) return;
  drelScript([&] {
    drelPushGob(gob);
    // nil and -1 stand for the end of contact.
    lua_pushnil();
    lua_pushnumber(-1);
    drelGobCallEvent(gob, DREL_EV_OnCollision);
  });
}

void drelGobContactBegin(KLGOB* touched, KLGOB* toucher, const klContact* c) {
  drelGobRecord* r = touched->record;
  // Only a different object or slot counts as a new contact; a repeated touch just renews the
  // flag.
  if (r->contactObject != c->gob || r->contactSlot != c->slot) {
    if (drelGobHasEvent(touched, DREL_EV_OnCollision)) {
      drelScript([&] {
        drelPushGob(touched);
        drelPushGob(toucher);
        lua_pushnumber(c->slot);
        drelGobCallEvent(touched, DREL_EV_OnCollision);
      });
    }
    // The handle may have gone with a method that deleted the object: the
    // record is freed only at the flush.
    r->contactObject = c->gob;
    r->contactSlot = (int16_t)c->slot;
  }
  r->flags |= DREL_GOBF_CONTACTSEEN;
}

// The engine's hooks.

void drelHookGobCreated(KLGOB*) {}

void drelHookGobDestroyed(KLGOB* gob) {
  drelScript([&] {
    // Drops the object's entry from the binding's .tolua_mate table, using raw access so no tag
    // method runs.
    lua_Object mate = lua_rawgetglobal(".tolua_mate");
    if (lua_istable(mate)) {
      lua_pushobject(mate);
      lua_pushuserdata(drelBindGobValue(gob));
      lua_pushnil();
      lua_rawsettable();
    }
    // Another object may have taken the name since.
    if (gob->name && gob->name[0]) {
      lua_Object held = lua_rawgetglobal(gob->name);
      if (lua_isuserdata(held) && lua_tag(held) == drelGobTag() && lua_getuserdata(held) == drelBindGobValue(gob)) {
        lua_pushnil();
        lua_setglobal(gob->name);
      }
    }
  });
  drelRoomForgetObject(gob);
  drelGobRecordDestroy(gob);
}

void drelHookGobThink(KLGOB* gob) {
  // Objects without a game record get none of the game's think.
  if (!drelGobHasRecord(gob)) return;
  // A script OnUpdate replaces the class think entirely. Otherwise the class gives its player
  // think to the current player object and its plain think to any other.
  if (drelGobHasEvent(gob, DREL_EV_OnUpdate)) {
    drelScript([&] {
      drelPushGob(gob);
      drelGobCallEvent(gob, DREL_EV_OnUpdate);
    });
  } else {
    const drelGobClass* c = drelGobClassOf(gob->record);
    bool isPlayer = klGobGetHandle(gob) == drelScene.playerObject;
    if (isPlayer && c->playerThink) c->playerThink(gob);
    else if (!isPlayer && c->think) c->think(gob);
  }
  // A method may have deleted the object; its record stays until the flush.
  if (!drelGobHasRecord(gob)) return;
  drelGobContactEnd(gob);
  // ScriptUpdate runs only while scripts are enabled and the object's flag is set, after the
  // contact check.
  if (drelControl.enableScripts && (gob->record->flags & DREL_GOBF_SCRIPTUPDATE)) callGlobal("ScriptUpdate", gob);
  drelBlinkTimedUpdate(gob);
  drelBlinkDraw(gob);
}

void drelHookForceField(KLGOB* field, KLGOB* gob, fvector* force) {
  if (!drelGobHasRecord(field)) return;
  *force = {0, 0, 0};
  const drelGobClass* c = drelGobClassOf(field->record);
  if (c->forceField) c->forceField(field, gob, force);
}

void drelHookGobContact(KLGOB* gob, KLGOB* other, klContact* contact) {
  if (!drelGobHasRecord(gob) || !drelGobHasRecord(other)) return;
  const drelGobClass* c = drelGobClassOf(gob->record);
  if (c->onCollision) c->onCollision(gob, other, contact);
  // Checked again because the class operation may have deleted either object.
  if (!drelGobHasRecord(gob) || !drelGobHasRecord(other)) return;
  // Only the player and bullets start tracked contacts, on the object they touch.
  if (klGobGetHandle(gob) == drelScene.playerObject || drelGobClassId(gob) == GOBCLASS_BULLET)
    drelGobContactBegin(other, gob, contact);
}

void drelHookAnimLoop(KLGOB* gob, int animation, klAnimState* state) {
  if (!drelGobHasRecord(gob)) return;
  if (drelGobHasEvent(gob, DREL_EV_OnAnimLoop)) {
    drelScript([&] {
      drelPushGob(gob);
      lua_pushnumber(animation);
      drelGobCallEvent(gob, DREL_EV_OnAnimLoop);
    });
  }
  if (!drelGobHasRecord(gob)) return;
  const drelGobClass* c = drelGobClassOf(gob->record);
  if (c->onAnimLoop) c->onAnimLoop(gob, animation, state);
}

void drelHookAnimKey(KLGOB* gob, int slot, int value) {
  // Key values 1-19 go to OnCustomKey and the class, 20-29 raise Earthquake with strength 1-10 (25
  // gives 6), 30-99 raise ScreenFlash with strength 1-70, and 100 up create an object of that
  // type. Values below 1 do nothing.
  if (!drelGobHasRecord(gob) || value < 1) return;
  if (value <= 19) {
    if (drelGobHasEvent(gob, DREL_EV_OnCustomKey)) {
      drelScript([&] {
        drelPushGob(gob);
        // A negative slot sends nil as the slot name.
        const char* name = slot >= 0 ? klGobGMGetSltNameByIndex(gob, slot) : nullptr;
        if (name) lua_pushstring(name);
        else lua_pushnil();
        lua_pushnumber(value);
        drelGobCallEvent(gob, DREL_EV_OnCustomKey);
      });
    }
    if (!drelGobHasRecord(gob)) return;
    const drelGobClass* c = drelGobClassOf(gob->record);
    if (c->onCustomKey) c->onCustomKey(gob, slot, value);
  } else if (value <= 29) {
    double strength = value - 19;
    callGlobal("Earthquake", gob, &strength);
  } else if (value <= 99) {
    double strength = value - 29;
    callGlobal("ScreenFlash", gob, &strength);
  } else {
    fvector at;
    quaternion facing;
    klGobGMGetSlotWorld(gob, slot, &at, &facing);
    // The new object gets the creator's handle as its first parameter, and is made in the game
    // scene under the creator's parent at the slot's world pose.
    uint32_t params[4] = {klGobGetHandle(gob), 0, 0, 0};
    drelCreateObject(nullptr, value, gameScene, klGobFromHandle(gob->parent), -1, &at, &facing, nullptr, params);
  }
}

void drelHookGobTimer(KLGOB* gob) {
  if (!drelGobHasEvent(gob, DREL_EV_OnTimer)) return;
  drelScript([&] {
    drelPushGob(gob);
    drelGobCallEvent(gob, DREL_EV_OnTimer);
  });
}

void drelHookGobStep(KLGOB* gob, klContact* contact) {
  if (!drelGobHasRecord(gob)) return;
  const drelGobClass* c = drelGobClassOf(gob->record);
  if (c->onStep) c->onStep(gob, contact);
}

void drelHookCommand(int command) {
  // Looked up until found, then kept: a later definition is not seen while
  // the first still lives. The reference does not hold the function, so one
  // that nothing else holds may be collected; it is looked up again then.
  drelScript([&] {
    lua_Object f = commandHandler >= 0 ? lua_getref(commandHandler) : LUA_NOOBJECT;
    if (!lua_isfunction(f)) {
      // A stale reference is released before the global is looked up again.
      if (commandHandler >= 0) lua_unref(commandHandler);
      commandHandler = -1;
      f = lua_getglobal("OnLuaCommand");
      if (!lua_isfunction(f)) return;
      lua_pushobject(f);
      commandHandler = lua_ref(0);
    }
    // The handler gets only the command number.
    lua_pushnumber(command);
    lua_callfunction(f);
  });
}
