// Scenes: a forest of game objects with its floor height, gravity, cameras,
// a screen fade and a camera shake. Per frame the game flushes deleted
// objects, then calls klSceneBuildLists, klSceneUpdate and klSceneRender.
// The per-kind lists are valid from klSceneBuildLists to the end of that
// frame's render; the two pointer lists must never be kept across frames.
#pragma once

#include <cstdint>

#include "kelm/klgob.h"

struct KLGOBSOUND;

typedef struct KLSCENE {
  float floorHeight;  // no physics object goes below it
  fvector gravity;
  klList roots;  // of klGobHandle, in attachment order
  KLGOB* renderCamera;  // set only while klSceneRender draws from it
  KLGOB* activeCamera;  // chosen at the start of each update; also the 3-D sound listener
  uint32_t worldCollision;
  uint32_t boundingBoxes;
  uint32_t worldModelDebug;
  uint32_t draw;
  uint32_t lightRadius;
  uint32_t wireframe;
  uint32_t meshView;
  uint32_t shadows;
  uint32_t drawHiddenSlots;
  klList physicsList;  // the per-kind lists: handles unless said
  klList emitterList;
  klList cameraList;
  klList lightList;
  klList worldLightList;
  klList objectLightList;
  klList objectModels;  // KLGOB pointers; null while a freed object's place waits for klSceneCloseHoles
  klList worldModels;   // KLGOB pointers, as objectModels
  klList modelList;
  klList forceFields;
  uint32_t treesVisited;  // statistics, zeroed by the game each frame
  uint32_t objectsRegistered;
  uint32_t slotsUpdated;
  float fadeColour[3];
  float fadeAlpha;
  int16_t fadeMode;  // 0 in, 1 out, 2 in then out
  int16_t fadeType;  // blend mode of the fade quad, negative textured
  float fadeTime;
  float fadeDuration;  // 0: no fade
  float fadeHold;
  uint32_t fadeFlag;  // a running fade with the flag set cannot be replaced
  float shakeTime;
  float shakeDuration;  // 0: no shake
  float shakeAmplitude;
  float shakeFrequency;
  char shakeSound[16];  // ".wav" played when the shake starts; not always NUL-terminated
} KLSCENE;

// The sound of the current shake, one for all scenes: started when none
// plays, lowered, freed; forgetting it drops it unfreed (the engine's reset).
void klShakeSoundStart(const char* name);
void klShakeSoundSetVolume(int volume);
void klShakeSoundStop(void);
int  klShakeSoundIsLoaded(void);
void klShakeSoundForget(void);

KLSCENE* klSceneCreate(void);
// A scene that does not live for the run (tests, tools): its lists freed,
// then the record, which no longer counts as a live scene.
void klSceneFree(KLSCENE* scene);
int klSceneIsLive(const void* p);  // made by klSceneCreate; p is never read
void klSceneReset(KLSCENE* scene);
int klSceneAddGob(KLSCENE* scene, KLGOB* gob);
void klSceneRemoveGob(KLSCENE* scene, KLGOB* gob);
// Takes the object out of the roots of whichever scenes hold it.
void klSceneUnrootGob(KLGOB* gob);
KLGOB* klSceneGetGob(KLSCENE* scene, int index);
void klSceneBuildLists(KLSCENE* scene);
void klSceneClearLists(KLSCENE* scene);  // the per-kind lists, until the next build
// Takes a destroyed object out of every scene's per-kind lists, so that a
// draw or query between a flush and the next build meets live objects only:
// its place in a model list becomes null at once and the list closes up in
// klSceneCloseHoles (a flush frees many objects, then closes the lists once).
void klSceneForgetGob(KLGOB* gob);
void klSceneCloseHoles(void);
// Puts the object's pointer into a model list of the scene, remembering where.
void klSceneListModel(KLSCENE* scene, KLGOB* gob, int staticWorld);
void klSceneUpdate(KLSCENE* scene);
void klSceneRender(KLSCENE* scene);
void klSceneRenderCamera(KLSCENE* scene);
void klGobDrawTree(KLSCENE* scene, KLGOB* gob);

void klSceneShake(KLSCENE* scene, float amplitude, float frequency, float duration, const char* sound);
void klSceneFade(KLSCENE* scene, float r, float g, float b, int type, float duration, float hold, int mode,
                 int flag = 1);
void klSceneSetShadows(int on);
int klSceneGetShadows(void);
