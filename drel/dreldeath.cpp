/*
 * Runs the player's death from its start to the game restart, with all state in the file-scope S,
 * saved and running. drelDeathStart sets up one of four kinds: a slowed orbiting camera, a camera
 * that stops following, a player pushed along drelDeathPush without gravity, or a flash that
 * freezes everything but the player. drelDeathUpdate runs at most once per frame and counts down
 * to a fade. The fade lowers the effects, music and voice volumes and ends in drelRestartGame. The
 * volumes from before the fade stay saved until drelDeathRestoreVolumes puts them back.
 */
#include "drel/dreldeath.h"

#include "drel/dreldamage.h"
#include "drel/dreldialog.h"
#include "drel/dreldilate.h"
#include "drel/drelhealth.h"
#include "drel/drelkinds.h"
#include "drel/drellevel.h"
#include "drel/drelmode.h"
#include "drel/drelpause.h"
#include "drel/drelroom.h"
#include "kelm/klcamera.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klscene.h"
#include "zent/ztfog.h"
#include "zent/ztsnd.h"
#include "zent/ztstate.h"
#include "zent/zttime.h"

namespace {

const float kOrbitRate = 0.5235988f;

struct Volumes {
  float effects, music, voice;
};

struct DeathState {
  int32_t kind = 0;
  int32_t fading = 0;
  float fadeTime = 0, volumeRate = 0;
  float firstTimer = 0;
  int32_t animEnded = 0;
  float secondTimer = 0;
  int32_t ranThisFrame = 0;
};

DeathState S;
Volumes saved, running;
int volumesSaved;
fvector drelDeathPush = {0, 1, 0};

klCamera* defaultCamera(void) {
  KLGOB* cam = drelGetCameraGob();
  return cam ? cam->camera : nullptr;
}

// Everything but the player and the objects it hangs under.
void stasisAllBut(KLGOB* gob, KLGOB* player) {
  if (gob == player) return;
  if (!player || !klGobIsAncestor(gob, player)) {
    klGobEnterStasis(gob);
    return;
  }
  for (int i = 0; KLGOB* child = klGobGetChild(gob, i); i++) stasisAllBut(child, player);
}

void startFade(int row) {
  // A fade starts only once. Later triggers are ignored until clearState resets S.
  if (S.fading) return;
  const drelDeathFade& f = drelDeathFadeTable[row];
  S.fading = 1;
  S.fadeTime = f.time;
  S.volumeRate = f.volumeRate;
  // The volumes are saved before they are lowered, and running holds the lowered copy.
  saved = {ztSndGetEffectsVolume(), ztSndGetCdVolume(), ztSndGetVoiceVolume()};
  running = saved;
  volumesSaved = 1;
  klSceneFade(drelGetScene(), 0, 0, 0, 1, S.kind == 1 ? f.fadeKind1 : f.fadeOther, 10.0f, 0, 1);
}

void stopOrbit(void) {
  drelDilateStop();
  drelPauseCameraStop(0);
}

void clearState(void) {
  // ranThisFrame survives the reset, so clearing partway through a frame does not allow a second
  // update in that frame.
  int ran = S.ranThisFrame;
  S = DeathState();
  S.ranThisFrame = ran;
  drelDialogEnable(1);
}

void finish(void) {
  ztFogColor(0, 0, 0, 1);
  // Only kind 1 started the orbit and the slowdown, so only kind 1 stops them. The state is
  // cleared before the restart, so the restart sees no death running.
  if (S.kind == 1) stopOrbit();
  clearState();
  for (int i = 0; i < 3; i++) ztSwapBuffers();
  drelRestartGame();
}

// The result never goes below 0: 0.1 lowered by 0.3 gives 0.
float lower(float v, float by) { return v - by > 0 ? v - by : 0; }

}  // namespace

// Game start-up: nothing of a death survives a restart in the same process,
// neither the push of a lava float nor volumes remembered for restoring.
void drelDeathInit(void) {
  clearState();
  S.ranThisFrame = 0;
  volumesSaved = 0;
  drelDeathPush = {0, 1, 0};
}

void drelDeathStart(int kind) {
  // Only one death runs at a time, and kinds outside 1..4 are ignored.
  if (S.kind != 0 || kind < 1 || kind > 4) return;
  drelCameraCheatOff();
  KLGOB* player = drelGetPlayerGob();
  klCamera* cam = defaultCamera();
  switch (kind) {
    case 1:
      drelDilateSetFactor(0.25f, 1.0f, 1);
      if (cam) drelPauseCameraStart(player, kOrbitRate, cam->distanceGoal, cam->heightGoal, cam->pitchGoal);
      if (KLGOB* orbit = drelGetPauseCamera()) {
        orbit->camera->pitchGoal = -1.0367256f;
        orbit->camera->heightGoal = 0.25f;
        orbit->camera->smoothRate = 2.0f;
      }
      break;
    case 2:
      if (cam) cam->follow = 0;
      break;
    case 3:
      if (player && player->physics) {
        player->physics->gravityScale = 0;
        player->physics->keepInput = 1;
        player->physics->inputVelocity = {drelDeathPush.x * -2.0f, drelDeathPush.y * -2.0f, drelDeathPush.z * -2.0f};
      }
      if (cam) cam->follow = 0;
      break;
    case 4: {
      drelFlashScreen(1, 1, 1, 2.0f);
      if (KLSCENE* scene = drelGetScene())
        for (int i = 0; KLGOB* root = klGobResolveAt(&scene->roots, i); i++) stasisAllBut(root, player);
      drelDisableDefaultCamera();
      if (KLSCENE* gui = drelGetGuiScene()) klSceneReset(gui);
      break;
    }
  }
  S.kind = kind;
  S.animEnded = 0;
  if (player && player->physics) player->physics->stepUp = 0;
  if (KLSCENE* scene = drelGetScene()) scene->shakeDuration = 0;
  drelHideBossHealthBar();
  drelSetGlobalTimer(0);
  drelDialogDestroy();
  drelDialogEnable(0);
  drelSetAITargetGob(nullptr);
  // After 12 seconds of real time the fade starts, unless an animation end starts it first.
  S.firstTimer = 12.0f;
}

void drelDeathUpdate(void) {
  if (S.kind == 0 || S.ranThisFrame) return;
  S.ranThisFrame = 1;
  float dt = ztGetRealDeltaT();
  if (!S.fading) {
    S.firstTimer -= dt;
    if (S.firstTimer <= 0) startFade(0);
    // Kind 1 also starts a second countdown when its animation ends, and whichever countdown
    // reaches 0 first starts the fade.
    if (S.kind == 1 && S.animEnded) {
      S.secondTimer -= dt;
      if (S.secondTimer <= 0) startFade(1);
    }
    return;
  }
  S.fadeTime -= dt;
  // Each volume drops linearly at volumeRate per second: at a rate of 0.5, a volume of 0.8 reaches
  // 0 after 1.6 seconds.
  float by = dt * S.volumeRate;
  running = {lower(running.effects, by), lower(running.music, by), lower(running.voice, by)};
  ztSndSetEffectsVolume(running.effects);
  ztSndMusicVolume(running.music);
  ztSndSetVoiceVolume(running.voice);
  if (S.fadeTime <= 0) finish();
}

void drelDeathFrameUpdate(void) {
  drelDeathUpdate();
  // This is the frame's own entry point. After any direct call earlier in the frame it does
  // nothing, and it re-arms the update for the next frame.
  S.ranThisFrame = 0;
}

void drelDeathAnimEnded(void) {
  switch (S.kind) {
    case 1:
      S.animEnded = 1;
      S.secondTimer = 5.0f;
      break;
    case 2:
    case 3:
      // Kinds 2 and 3 fade as soon as the animation ends, and kind 4 restarts the game at once,
      // without any fade.
      startFade(1);
      break;
    case 4:
      finish();
      break;
  }
}

void drelDeathCancel(void) {
  // Cancelling does not end the death: it starts the first fade, which still leads to the restart.
  if (S.kind != 0) startFade(0);
}

int drelDeathIsEnabled(void) { return S.kind != 0; }
int drelDeathGetState(void) { return S.kind; }

void drelDeathReset(void) {
  // The state is dropped without a fade or a restart, and the saved volumes are kept.
  if (S.kind == 1) stopOrbit();
  clearState();
}

void drelDeathRestoreVolumes(void) {
  if (!volumesSaved) return;
  ztSndSetEffectsVolume(saved.effects);
  ztSndMusicVolume(saved.music);
  ztSndSetVoiceVolume(saved.voice);
  // Volumes are restored once for each fade that saved them.
  volumesSaved = 0;
}

void drelDeathSetPush(const fvector* v) {
  if (v) drelDeathPush = *v;
}
