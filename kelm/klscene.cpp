// Scenes: creation and reset, the roots, the per-kind lists, the simulation
// step with its fade, and the render pass over the enabled cameras.
#include "kelm/klscene.h"

#include <cstring>

#include "kelm/klcamera.h"
#include "kelm/klcoll.h"
#include "kelm/klgobsnd.h"
#include "kelm/klgobgm.h"
#include "kelm/klhooks.h"
#include "kelm/kllight.h"
#include "kelm/kloverlay.h"
#include "kelm/klphys.h"
#include "kelm/klpoly.h"
#include "kelm/klxform.h"
#include "zent/ztassert.h"
#include "zent/ztfog.h"
#include "zent/ztmem.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

// Engine-wide state shared by all scenes: the shadow setting each reset copies in, the one shake
// sound, the registry of made scenes, and the count of null places still waiting to be compacted.
static struct {
  uint32_t shadows;           // the engine-wide shadow setting
  KLGOBSOUND* shakeSound;
  klList madeScenes;          // every scene made, for scripts' scene values; scenes live for the run
  // Raised by klSceneForgetGob for each place it nulls, and zeroed only by klSceneCloseHoles after
  // it compacts every scene.
  int holes;                  // freed objects' places left null in the model lists
} ks = {1, nullptr, {}, 0};

// The per-kind lists, rebuilt from scratch every frame.
static klList KLSCENE::*const kKindLists[] = {
    &KLSCENE::physicsList, &KLSCENE::objectModels,   &KLSCENE::worldModels,     &KLSCENE::cameraList,
    &KLSCENE::emitterList, &KLSCENE::lightList,      &KLSCENE::worldLightList,  &KLSCENE::objectLightList,
    &KLSCENE::modelList,   &KLSCENE::forceFields,
};

// These two lists hold KLGOB pointers, and each listed object records its own place in them
// (modelsList, modelsAt). Every clear or compaction of these lists must keep those records true.
static klList KLSCENE::*const kModelLists[] = {&KLSCENE::objectModels, &KLSCENE::worldModels};

// The objects of a model list about to be emptied no longer sit in it.
static void unlistModels(klList* list) {
  // The record is cleared only when it still names this list, so an object listed elsewhere keeps
  // its newer place.
  for (int i = 0; i < list->count; i++) {
    auto* gob = (KLGOB*)list->items[i];
    if (gob && gob->modelsList == list) gob->modelsList = nullptr;
  }
}

// Records are dropped before the lists empty, so a later klSceneForgetGob cannot write null
// through a stale modelsAt.
void klSceneClearLists(KLSCENE* scene) {
  for (klList KLSCENE::*list : kModelLists) unlistModels(&(scene->*list));
  for (klList KLSCENE::*list : kKindLists) klListClear(&(scene->*list), ZT_HERE);
  klGobBumpListsEpoch();
}

// A failed append (negative index) changes nothing. An object that already has a place is marked
// listed twice, which sends klSceneForgetGob to a full search. The record keeps only the latest
// place: worldModels at 3, then objectModels at 0, leaves objectModels and 0.
void klSceneListModel(KLSCENE* scene, KLGOB* gob, int staticWorld) {
  klList* list = staticWorld ? &scene->worldModels : &scene->objectModels;
  int at = klListAppend(list, (klListItem)gob, ZT_HERE);
  if (at < 0) return;
  if (gob->modelsList) gob->modelsListedTwice = 1;
  gob->modelsList = list;
  gob->modelsAt = at;
}

// Holes are closed while this scene is still registered, and its model entries lose their records,
// so no object keeps a pointer into freed lists. The root objects themselves are not deleted.
void klSceneFree(KLSCENE* scene) {
  if (!scene) return;
  klSceneCloseHoles();
  for (klList KLSCENE::*list : kModelLists) unlistModels(&(scene->*list));
  klListRemove(&ks.madeScenes, (klListItem)scene, ZT_HERE);
  for (klList KLSCENE::*list : kKindLists) klListFree(&(scene->*list), ZT_HERE);
  klListFree(&scene->roots, ZT_HERE);
  ZT_FREE(scene);
}

// The recorded place of a twice-listed object can't be trusted, so every scene's model lists are
// scanned and each copy is nulled. Otherwise the recorded place is nulled directly. The epoch is
// bumped whenever any holes are outstanding.
void klSceneForgetGob(KLGOB* gob) {
  if (!gob) return;
  if (gob->modelsListedTwice) {
    for (int s = 0; s < ks.madeScenes.count; s++) {
      auto* scene = (KLSCENE*)ks.madeScenes.items[s];
      for (klList KLSCENE::*list : kModelLists) {
        klList& l = scene->*list;
        for (int32_t i = 0; i < l.count; i++)
          if (l.items[i] == (klListItem)gob) {
            l.items[i] = 0;
            ks.holes++;
          }
      }
    }
  } else if (gob->modelsList) {
    ZT_ASSERT(gob->modelsList->items[gob->modelsAt] == (klListItem)gob);  // it sits where it says
    gob->modelsList->items[gob->modelsAt] = 0;
    ks.holes++;
  }
  gob->modelsList = nullptr;
  gob->modelsListedTwice = 0;
  if (ks.holes) klGobBumpListsEpoch();
}

// Compacts each model list in place, keeping order. For example, [A, null, B] with B recorded at 2
// becomes [A, B] with B at 1 and count 2.
void klSceneCloseHoles(void) {
  if (!ks.holes) return;
  for (int s = 0; s < ks.madeScenes.count; s++) {
    auto* scene = (KLSCENE*)ks.madeScenes.items[s];
    for (klList KLSCENE::*member : kModelLists) {
      klList* list = &(scene->*member);
      int32_t kept = 0;
      for (int32_t i = 0; i < list->count; i++) {
        auto* gob = (KLGOB*)list->items[i];
        if (!gob) continue;
        // Only the place named by the record is renumbered, so an earlier copy of a twice-listed
        // object cannot move the record.
        if (gob->modelsList == list && gob->modelsAt == i) gob->modelsAt = kept;
        list->items[kept++] = (klListItem)gob;
      }
      list->count = kept;
    }
  }
  ks.holes = 0;
  klGobBumpListsEpoch();
}

// Compares the address against the registry only, so p is never read.
int klSceneIsLive(const void* p) { return p && klListCountOf(&ks.madeScenes, (klListItem)p) > 0; }

// If registering fails, the record is freed and null returned, so every returned scene is in the
// registry.
KLSCENE* klSceneCreate(void) {
  KLSCENE* scene = (KLSCENE*)ZT_ALLOC(sizeof(KLSCENE), 0);
  if (!scene) return nullptr;
  if (klListAppend(&ks.madeScenes, (klListItem)scene, ZT_HERE) < 0) {
    ZT_FREE(scene);
    return nullptr;
  }
  // Zeroed before the reset, because klSceneReset walks the roots and clears lists that must
  // already be valid and empty.
  memset(scene, 0, sizeof *scene);  // every list empty
  klSceneReset(scene);
  return scene;
}

void klShakeSoundStop(void) {
  if (!ks.shakeSound) return;
  klGobSoundFree(ks.shakeSound);
  ks.shakeSound = nullptr;
}

// While a shake sound exists this does nothing, so a new shake does not replace the sound until
// klShakeSoundStop.
void klShakeSoundStart(const char* name) {
  if (ks.shakeSound) return;
  ks.shakeSound = klGobSoundLoad(name);
  if (ks.shakeSound) klGobGSPlay(ks.shakeSound, 0, 1, 0, 0);
}

void klShakeSoundSetVolume(int volume) {
  if (ks.shakeSound && ks.shakeSound->instance) ztSndSetVolume(ks.shakeSound->instance, volume);
}

int klShakeSoundIsLoaded(void) { return ks.shakeSound != nullptr; }
void klShakeSoundForget(void) { ks.shakeSound = nullptr; }

// Deletes every root object, then restores defaults: floor -1000, gravity 30 down z, fade type 2,
// and shadows from the engine-wide setting. It then empties the lists and flushes deleted objects.
void klSceneReset(KLSCENE* scene) {
  if (!scene) return;
  ztSndStopAll();
  klShakeSoundStop();
  KLGOB* gob;
  for (int i = 0; (gob = klSceneGetGob(scene, i)); i = klGobWalkNext(&scene->roots, i, gob)) klGobDelete(gob);
  scene->floorHeight = -1000.0f;
  VectorSet(&scene->gravity, 0, 0, -30);
  scene->renderCamera = scene->activeCamera = nullptr;
  scene->worldCollision = 1;
  scene->draw = 1;
  scene->boundingBoxes = scene->worldModelDebug = scene->lightRadius = 0;
  scene->wireframe = scene->meshView = scene->drawHiddenSlots = 0;
  scene->shadows = ks.shadows;
  klListClear(&scene->roots, ZT_HERE);
  // Emptied before klGobFlushDeleted, so the objects it frees sit in none of the per-kind lists.
  klSceneClearLists(scene);
  memset(scene->fadeColour, 0, sizeof scene->fadeColour);
  scene->fadeAlpha = 0;
  scene->fadeMode = 0;
  scene->fadeType = 2;
  scene->fadeTime = scene->fadeDuration = scene->fadeHold = 0;
  scene->fadeFlag = 0;
  scene->shakeTime = scene->shakeDuration = scene->shakeAmplitude = scene->shakeFrequency = 0;
  klGobFlushDeleted(scene);
  ztFogDisable();
}

// Stores the handle and returns its index, or -1 for null input.
int klSceneAddGob(KLSCENE* scene, KLGOB* gob) {
  if (!scene || !gob) return -1;
  return klListAppend(&scene->roots, gob->handle, ZT_HERE);
}

void klSceneRemoveGob(KLSCENE* scene, KLGOB* gob) {
  if (scene && gob) klListRemove(&scene->roots, gob->handle, ZT_HERE);
}

// Removal repeats while the handle is still counted, so an object rooted several times in one
// scene leaves every place.
void klSceneUnrootGob(KLGOB* gob) {
  if (!gob) return;
  for (int i = 0; i < ks.madeScenes.count; i++) {
    klList* roots = &((KLSCENE*)ks.madeScenes.items[i])->roots;
    while (klListCountOf(roots, gob->handle) > 0) klListRemove(roots, gob->handle, ZT_HERE);
  }
}

KLGOB* klSceneGetGob(KLSCENE* scene, int index) { return scene ? klGobResolveAt(&scene->roots, index) : nullptr; }

// A stasis root is skipped with its whole tree, so none of its objects enters a per-kind list this
// frame.
void klSceneBuildLists(KLSCENE* scene) {
  if (!scene) return;
  klSceneClearLists(scene);
  klGobWalkEnter();
  KLGOB* gob;
  for (int i = 0; (gob = klSceneGetGob(scene, i)); i = klGobWalkNext(&scene->roots, i, gob))
    if (!(gob->flags & KLGOB_STASIS)) klGobRegisterTree(scene, gob);
  klGobWalkLeave();
}

// Builds the first instance in the tree that is waiting for its model.
static int loadPendingModel(KLGOB* gob) {
  // Most objects are built and childless: nothing to look at below.
  if ((!gob->model || gob->model->slots) && gob->children.count == 0) return 0;
  // Depth first: the object's own model is tried, then each child until one builds, so each call
  // builds at most one instance. klGobWalkLeave runs even when klGobWalkEnter refuses.
  int built = 0;
  if (klGobWalkEnter()) {
    built = gob->model && klGobGMBuildIfLoaded(gob);
    KLGOB* child;
    for (int i = 0; !built && (child = klGobGetChild(gob, i)); i = klGobWalkNext(&gob->children, i, child)) built = loadPendingModel(child);
  }
  klGobWalkLeave();
  return built;
}

// Alpha comes from elapsed t over duration d. Example in mode 2 with d 2: t 0.5 gives 0.5 while
// rising, and t 1.5 gives 0.5 while falling with a doubled step. An unknown mode changes nothing.
static void updateFade(KLSCENE* s, float dt) {
  float t = s->fadeTime, d = s->fadeDuration, step = dt;
  switch (s->fadeMode) {
    case 0:
      s->fadeAlpha = t <= d ? t / d : 1;
      break;
    case 1:
      s->fadeAlpha = t <= d ? 1 - t / d : 0;
      break;
    case 2: {
      float half = d * 0.5f;
      if (t <= half) {
        s->fadeAlpha = t / half;
      } else if (t <= d) {
        s->fadeAlpha = 1 - (t - half) / half;
        step = 2 * dt;  // the fall takes a quarter of the duration
      } else {
        s->fadeAlpha = 0;
      }
      break;
    }
    default:
      return;
  }
  // The final alpha is computed once more before the fade ends.
  if (t > d + s->fadeHold) {
    s->fadeDuration = s->fadeTime = s->fadeHold = 0;
    return;
  }
  s->fadeTime += step;
}

// Reads cameraList and physicsList from klSceneBuildLists, so that build must come first. The
// active camera is the first enabled listener in cameraList.
void klSceneUpdate(KLSCENE* scene) {
  if (!scene) return;
  klGobWalkEnter();
  KLGOB* gob;
  scene->activeCamera = nullptr;
  for (int i = 0; i < scene->cameraList.count && !scene->activeCamera; i++) {
    gob = klGobFromHandle((klGobHandle)klListGet(&scene->cameraList, i));
    if (gob && gob->camera && klGobGCIsEnabled(gob) && klGobGCIsListener(gob)) scene->activeCamera = gob;
  }
  for (int i = 0; (gob = klSceneGetGob(scene, i)); i = klGobWalkNext(&scene->roots, i, gob))
    if (loadPendingModel(gob)) break;
  for (int i = 0; (gob = klSceneGetGob(scene, i)); i = klGobWalkNext(&scene->roots, i, gob))
    if (!(gob->flags & KLGOB_STASIS)) klGobUpdate(scene, gob);
  for (int i = 0; (gob = klSceneGetGob(scene, i)); i = klGobWalkNext(&scene->roots, i, gob))
    if (!(gob->flags & KLGOB_STASIS)) klGobPlaceSlotChildren(scene, gob);
  klCollisionRide(scene);
  klCollisionUpdate(scene);
  float dt = ztGetDeltaT();
  for (int i = 0; i < scene->physicsList.count; i++) {
    gob = klGobFromHandle((klGobHandle)klListGet(&scene->physicsList, i));
    if (!gob || !gob->physics) continue;
    if (klGobPhysicsWantsReplace(gob)) klGobPlaceSlotChildren(scene, gob);
    klGobPhysicsMeasureVelocity(gob, dt);
  }
  // Only a positive duration advances. A negative duration from klSceneFade is still drawn,
  // because drawing tests for non-zero.
  if (scene->fadeDuration > 0) updateFade(scene, dt);
  klGobWalkLeave();
}

static void drawFade(KLSCENE* s) {
  klDrawFadeQuad(s->fadeColour[0], s->fadeColour[1], s->fadeColour[2], s->fadeAlpha, s->fadeType, (int)s->fadeFlag);
}

// Each enabled camera without an overlay is drawn with renderCamera set to it. Shake time advances
// once per render, not once per camera, and not while the game is paused.
void klSceneRender(KLSCENE* scene) {
  if (!scene) return;
  klGobWalkEnter();
  for (int i = 0; i < scene->cameraList.count; i++) {
    KLGOB* gob = klGobFromHandle((klGobHandle)klListGet(&scene->cameraList, i));
    if (!gob || !gob->camera || !klGobGCIsEnabled(gob) || klGobGCHasOverlay(gob)) continue;
    klGobGCUpdate(scene, gob);
    scene->renderCamera = gob;
    klSceneRenderCamera(scene);
  }
  if (scene->shakeDuration > 0 && !drelIsGamePaused()) scene->shakeTime += ztGetDeltaT();
  scene->renderCamera = nullptr;
  if (scene->cameraList.count == 0 && scene->fadeDuration != 0) drawFade(scene);
  klGobWalkLeave();
}

static void markExcluded(KLGOB* camera, int hidden) {
  klList* excluded = klGobGCGetExcluded(camera);
  for (int i = 0; excluded && i < excluded->count; i++) {
    KLGOB* gob = klGobFromHandle((klGobHandle)klListGet(excluded, i));
    if (!gob) continue;
    if (hidden)
      gob->flags |= KLGOB_HIDDEN;
    else
      gob->flags &= ~KLGOB_HIDDEN;
  }
}

static void forEachListed(KLSCENE* scene, klList* list, void (*draw)(KLSCENE*, KLGOB*)) {
  for (int i = 0; i < list->count; i++) {
    KLGOB* gob = klGobFromHandle((klGobHandle)klListGet(list, i));
    if (gob) draw(scene, gob);
  }
}

// Excluded objects are hidden only for the root-tree pass. Emitters, deferred polygons and flares
// come after they are unhidden. The fade is drawn last, over everything.
void klSceneRenderCamera(KLSCENE* scene) {
  KLGOB* camera = scene ? scene->renderCamera : nullptr;
  if (!camera) return;
  klGobWalkEnter();
  markExcluded(camera, 1);
  klXformPush(nullptr);
  klGobGCApply(camera);
  KLGOB* gob;
  for (int i = 0; (gob = klSceneGetGob(scene, i)); i = klGobWalkNext(&scene->roots, i, gob))
    if (!(gob->flags & (KLGOB_STASIS | KLGOB_HIDDEN))) klGobDrawTree(scene, gob);
  klXformPop();
  markExcluded(camera, 0);
  forEachListed(scene, &scene->emitterList, klPolyDrawEmitter);
  klPolyDrawDeferred(scene);
  forEachListed(scene, &scene->lightList, klLightDrawFlare);
  if (scene->fadeDuration != 0) drawFade(scene);
  klGobWalkLeave();
}

void klGobDrawTree(KLSCENE* scene, KLGOB* gob) {
  if (!scene || !gob || klGobIsStasis(gob)) return;
  if (klGobWalkEnter()) {
    if (gob->model) {
      if (scene->worldModelDebug && klGobIsStaticWorld(gob)) klPolyDrawSlopes(scene, gob);
      if (scene->meshView && !gob->physics) klPolyDrawCollisionSlopes(scene, gob);
      // Physics objects are always drawn. In mesh view, a static object shows its collision slopes
      // instead of its mesh.
      if (gob->physics || (scene->draw && !scene->meshView)) klPolyDrawGob(scene, gob, 0);
    }
    KLGOB* child;
    for (int i = 0; (child = klGobGetChild(gob, i)); i = klGobWalkNext(&gob->children, i, child)) klGobDrawTree(scene, child);
  }
  klGobWalkLeave();
}

// Restarts the shake from time 0. The sound name is only stored here, not played.
void klSceneShake(KLSCENE* scene, float amplitude, float frequency, float duration, const char* sound) {
  if (!scene) return;
  scene->shakeAmplitude = amplitude;
  scene->shakeFrequency = frequency;
  scene->shakeDuration = duration;
  scene->shakeTime = 0;
  memset(scene->shakeSound, 0, sizeof scene->shakeSound);
  klShakeSoundStop();
  // Up to 16 bytes: a 16-character name fills the field without a terminator.
  for (int i = 0; sound && i < (int)sizeof scene->shakeSound && sound[i]; i++) scene->shakeSound[i] = sound[i];
}

void klSceneFade(KLSCENE* scene, float r, float g, float b, int type, float duration, float hold, int mode, int flag) {
  if (!scene) return;
  // A flagged fade blocks replacement only before its time reaches its duration, so it can be
  // replaced during its hold. A negative duration always replaces.
  int running = scene->fadeDuration > 0 && scene->fadeFlag && scene->fadeTime < scene->fadeDuration;
  if (running && !(duration < 0)) return;
  scene->fadeColour[0] = r;
  scene->fadeColour[1] = g;
  scene->fadeColour[2] = b;
  scene->fadeDuration = duration;
  scene->fadeHold = hold;
  scene->fadeType = (int16_t)type;
  scene->fadeMode = (int16_t)mode;
  scene->fadeAlpha = 0;
  scene->fadeFlag = (uint32_t)flag;
  scene->fadeTime = 0;
}

// The game scene takes the setting at once; other scenes take it at their next reset.
void klSceneSetShadows(int on) {
  ks.shadows = (uint32_t)on;
  KLSCENE* game = drelGetScene();
  if (game) game->shadows = ks.shadows;
}

int klSceneGetShadows(void) { return (int)ks.shadows; }
