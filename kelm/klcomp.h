// The component entry points that the scene and the object update call at
// their fixed points and that have no module yet: the model instance's
// declarations, object sounds and the platform's sound switch. Each group belongs to its own module; until that module lands its
// entries are the do-nothing definitions in klcomp.cpp, which the module
// then takes over.
#pragma once

#include <cstdint>

#include "kelm/klmath.h"
#include "zent/kllist.h"

struct KLGOB;
struct KLSCENE;
struct KLGOBSOUND;

// Model instance (kelm/klgobgm.h; animation: kelm/klanim.h).
struct klModelData;
int  klGobGMIsWorldModel(KLGOB* gob);
int  klGobGMGetTotalSlots(KLGOB* gob);
int  klGobGMBuildIfLoaded(KLGOB* gob);  // builds an unbuilt instance whose ".mod" has loaded; 1 when it did
void klGobGMSetTransparency(KLGOB* gob, float value);
int  klGobGMGetBoundingSphere(KLGOB* gob, fvector* centre, float* radius);
void klGobPlaceSlotChildren(KLSCENE* scene, KLGOB* gob);
void klGobGMFree(KLGOB* gob);

// Object sounds.
void klGobSoundUpdate(KLSCENE* scene, KLGOB* gob);  // 3-D placement against the active camera
void klGobSoundFree(KLGOBSOUND* sound);             // stops and frees one sound
void klGobSoundFreeAll(KLGOB* gob);
// Until the object-sound module (kelm/klgobsnd.*) and the platform's sound
// effects (zent/ztsnd.*) land: their records and the calls animation keys
// and the camera shake make. Both modules replace everything down to the
// end of this group.
struct ztResourceRecord;
typedef struct ztSoundInstance {
  void* buffer;
  void* buffer3d;
  float volume;  // percent x 0.01
  int32_t playing;
  int32_t voice;
  float pitch;  // the last pitch factor applied
  int32_t randomPitch;
  int32_t baseRate;
  int32_t ignorePause;
  char name[16];
} ztSoundInstance;
typedef struct KLGOBSOUND {
  ztResourceRecord* resource;
  ztSoundInstance* instance;
  uint32_t flags;  // 0x1 loop, 0x2 backwards only, 0x4 3-D, 0x8 restart, 0x10 bound to an animation, 0x20 random pitch
  int32_t animIndex;
  int32_t slot;
  float pendingVolume;
  int8_t tag;
} KLGOBSOUND;
KLGOBSOUND* klGobSoundLoad(const char* name);
void klGobGSPlay(KLGOBSOUND* sound, int loop, int restart, float pitch, int randomPitch);
void klGobGSStop(KLGOBSOUND* sound);
int  ztSndIsPlaying(ztSoundInstance* instance);
void ztSndSetVolume(ztSoundInstance* instance, int percent);
void ztSndSetFrequency(ztSoundInstance* instance, float pitch);
void ztSndSetRandomPitch(ztSoundInstance* instance, int on);
void ztSndSet3DEnabled(ztSoundInstance* instance, int on);
void ztSndSetMinDistance(ztSoundInstance* instance, int distance);
void ztSndSetMaxDistance(ztSoundInstance* instance, int distance);

// Platform.
void ztSndStopAll(void);
