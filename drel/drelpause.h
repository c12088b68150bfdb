// Pause: game time and sounds stopped, only the GUI scene updated, and an
// orbit camera ("matrixcamera", a full copy of the default camera) circling
// the player; a normal death uses the same camera.
#pragma once
#include "kelm/klgob.h"
#include "kelm/klhooks.h"   // drelIsGamePaused, which the engine asks too

// -1 toggles, 0 resumes, 1 pauses; ignored while a death runs. Snap: on
// resuming the default camera keeps its own placement.
void drelPauseGame(int mode);
void drelPauseGameSnap(int mode);
// Sounds, game time and the paused flag, cameras untouched (instant save
// and load).
void drelPauseOn(void);
void drelPauseOff(void);
void drelPauseReset(void);   // start-up: not paused, no orbit camera known

void drelPauseCameraStart(KLGOB* target, float rate, float distance, float height, float pitch);
void drelPauseCameraUpdate(void);   // the frame's
void drelPauseCameraStop(int keepOwn);
KLGOB* drelGetPauseCamera(void);
void drelPausedUpdate(void);   // the frame's while paused, in place of the scene updates
void drelPlayerDistanceFade(KLGOB* player);
