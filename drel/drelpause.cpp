/*
 * Pauses and resumes the game, and runs the orbit camera that circles the player while paused.
 * request picks drelPauseOn or drelPauseOff (sounds, game time and the flag in P) and then starts
 * or stops the orbit camera, unless the sniper mode is either the play mode or the active one. It
 * does nothing while the death state is non-zero. The orbit camera is a new object whose camera is
 * copied from the default one; P keeps only its handle, so an object deleted elsewhere reads as
 * none. drelPauseCameraUpdate turns its heading each frame, and drelPauseCameraStop gives the view
 * back to the default camera.
 */
#include "drel/drelpause.h"

#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/dreldeath.h"
#include "kelm/klcamera.h"
#include "kelm/klgobgm.h"
#include "kelm/klhooks.h"
#include "kelm/klscene.h"
#include "zent/ztmem.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

namespace {

// Radians of heading added per second of real time in drelPauseCameraUpdate.
const float kOrbitRate = 0.5235988f;   // a turn in 12 s

// The one pause state: the flag, whether an orbit camera runs, its turn rate and its handle;
// drelPauseReset puts back these defaults.
struct PauseState {
  int32_t paused = 0;
  int32_t cameraOn = 0;
  float rate = 0;
  klGobHandle camera = KLGOB_NONE;
} P;

bool sniperInvolved(void) { return drelGetPlayMode() == PLAYMODE_SNIPER || drelGetActivePlayMode() == PLAYMODE_SNIPER; }

// Mode -1 acts on whichever state P.paused is in; 0 acts only when paused and 1 only when not, so
// a repeated pause or resume changes nothing.
void request(int mode, int keepOwn) {
  if (drelDeathGetState() != 0) return;
  if (P.paused && (mode == -1 || mode == 0)) {
    drelPauseOff();
    if (!sniperInvolved()) drelPauseCameraStop(keepOwn);
  } else if (!P.paused && (mode == -1 || mode == 1)) {
    drelPauseOn();
    if (!sniperInvolved()) {
      KLGOB* cam = drelGetCameraGob();
      klCamera* c = cam ? cam->camera : nullptr;
      // The orbit starts from the default camera's own distance, height and pitch goals; without a
      // camera object or camera part the game pauses with no orbit.
      if (c) drelPauseCameraStart(drelGetPlayerGob(), kOrbitRate, c->distanceGoal, c->heightGoal, c->pitchGoal);
    }
  }
}

}  // namespace

void drelPauseGame(int mode) { request(mode, 0); }
void drelPauseGameSnap(int mode) { request(mode, 1); }
int drelIsGamePaused(void) { return P.paused; }

void drelPauseOn(void) {
  ztSndPauseAll();
  P.paused = 1;
  ztSetTimePaused(1);
}

void drelPauseOff(void) {
  ztSndResumeAll();
  P.paused = 0;
  ztSetTimePaused(0);
}

void drelPauseReset(void) { P = PauseState(); }

void drelPauseCameraStart(KLGOB* target, float rate, float distance, float height, float pitch) {
  KLGOB* def = drelGetCameraGob();
  // No second orbit while the stored handle still resolves, none without a target, and none unless
  // the default camera is enabled.
  if (klGobFromHandle(P.camera) || !target || !klGobGCIsEnabled(def)) return;
  KLGOB* orbit = klGobCreate("matrixcamera");
  if (!orbit) return;
  orbit->camera = klGobGCCreate();
  if (!orbit->camera) {
    // The object is freed here because it is not yet attached to the scene.
    klGobFree(orbit);
    return;
  }
  klGobAttach(drelGetScene(), nullptr, orbit, -1);
  orbit->position = def->position;
  orbit->orientation = def->orientation;
  orbit->prevPosition = def->prevPosition;
  orbit->prevOrientation = def->prevOrientation;
  klCamera* c = orbit->camera;
  *c = *def->camera;
  // The copy's own exclusion list: neither camera may free the other's.
  klListInit(&c->excluded);
  klListCopy(&c->excluded, &def->camera->excluded, ZT_HERE);
  c->distanceGoal = distance;
  c->heightGoal = height;
  c->pitchGoal = pitch;
  c->follow = 1;
  // The copy looks where the default camera looked; the target passed in is set as its focus
  // below.
  c->target = def->camera->target;
  P.cameraOn = 1;
  P.rate = rate;
  P.camera = klGobGetHandle(orbit);
  klGobGCSnapToTarget(orbit);
  klGobGCSetGobInFocus(orbit, target);
  // drelPauseCameraStop enables the default camera again.
  drelDisableDefaultCamera();
}

void drelPauseCameraUpdate(void) {
  KLGOB* orbit = klGobFromHandle(P.camera);
  if (!P.cameraOn || !orbit || !orbit->camera) return;
  // Example: at 0.5236 rad/s and a 1/60 s frame the heading offset grows by about 0.0087 each
  // call.
  orbit->camera->headingOffset += ztGetRealDeltaT() * P.rate;
  // The orbit object is updated here only while paused.
  if (P.paused) klGobUpdate(drelGetScene(), orbit);
}

void drelPauseCameraStop(int keepOwn) {
  if (KLGOB* orbit = klGobFromHandle(P.camera)) {
    drelEnableDefaultCamera();
    KLGOB* def = drelGetCameraGob();
    // Unless keepOwn is set, the default camera takes the orbit's last position and orientation,
    // so the view resumes from where the orbit was.
    if (def && !keepOwn) klGobSetTransform(def, &orbit->position, &orbit->orientation);
    klGobDelete(orbit);
    drelApplyCameraPreset(def, drelGetPlayMode());
  }
  // The state is cleared even when the handle no longer resolves to an object.
  P.cameraOn = 0;
  P.rate = 0;
  P.camera = KLGOB_NONE;
}

KLGOB* drelGetPauseCamera(void) { return klGobFromHandle(P.camera); }

void drelPausedUpdate(void) {
  if (KLSCENE* gui = drelGetGuiScene()) klSceneUpdate(gui);
}

// The pause camera fades the player first; else the enabled default camera does; else the player's
// transparency is set to 1.0.
void drelPlayerDistanceFade(KLGOB* player) {
  if (!player) return;
  if (KLGOB* orbit = drelGetPauseCamera()) klGobDistanceFade(orbit, player);
  else if (drelIsDefaultCameraEnabled()) klGobDistanceFade(drelGetCameraGob(), player);
  else klGobGMSetTransparency(player, 1.0f);
}
