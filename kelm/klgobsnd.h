// Object sounds: the sound-effect instances an object carries (its sounds
// list), played by scripts, the game and animation keys, and placed in 3-D
// at the object or at one of its model slots by the object update, relative
// to the scene's active camera. The list owns its sounds.
#pragma once
#include <cstdint>

#include "kelm/klsave.h"

struct KLGOB;
struct KLSCENE;
struct ztResourceRecord;
struct ztSoundInstance;

enum {
  KLGOBSOUND_LOOP = 0x1,       // an animation key plays it looping
  KLGOBSOUND_BACKWARDS = 0x2,  // a key plays it only while the animation runs backwards
  KLGOBSOUND_3D = 0x4,         // placed in 3-D
  KLGOBSOUND_RESTART = 0x8,    // a key restarts it
  KLGOBSOUND_ANIM = 0x10,      // bound to an animation
  KLGOBSOUND_RANDOM = 0x20,    // random pitch
};

typedef struct KLGOBSOUND {
  ztResourceRecord* resource;  // the ".wav"; null for a stream whose file is missing
  ztSoundInstance* instance;   // null for a stream whose sound could not be made
  uint32_t flags;
  int32_t animIndex;           // play-state index of the animation it is bound to
  int32_t slot;                // model slot it follows; -1: the object's position
  float pendingVolume;         // set aside while no camera is active; 0 none
  int8_t tag;                  // child tag of animation targets 30 to 39; -1 none
  uint32_t serial;             // numbered from 1 as sounds are made; script values name it by this
} KLGOBSOUND;

// As saved, after the ".wav" name and before the instance's eight words;
// the flags keep bits 0 to 5.
inline constexpr klSaveField klGobSoundSaved[] = {
    KL_SAVE_WORD_KEEP(KLGOBSOUND, flags, 0x3f), KL_SAVE_WORD(KLGOBSOUND, animIndex), KL_SAVE_WORD(KLGOBSOUND, slot),
    KL_SAVE_WORD(KLGOBSOUND, pendingVolume),    KL_SAVE_BYTES_OF(KLGOBSOUND, tag, 1), KL_SAVE_END};

// The ".wav" of that name, loaded now, with an instance of its own; null
// (nothing kept) when no instance can be made. Not added to any list.
KLGOBSOUND* klGobSoundLoad(const char* name);
// The same, kept without an instance when none can be made; null only when
// out of memory.
KLGOBSOUND* klGobSoundMake(const char* name);
KLGOBSOUND* klGobAddSound(KLGOB* gob, const char* name, int is3D);
// A voice sound listed on the object and played at once; listed without an
// instance when its sound cannot be made.
void klGobGSStreamPlay(KLGOB* gob, const char* name);
void klGobGSPlay(KLGOBSOUND* sound, int loop, int restart, float pitch, int randomPitch);
void klGobGSStop(KLGOBSOUND* sound);
// The live object whose sound list holds the sound, or null.
KLGOB* klGobSoundOwner(const KLGOBSOUND* sound);
// The sound of that number listed on the object, or null.
KLGOBSOUND* klGobSoundFind(KLGOB* gob, uint32_t serial);
int klGobGSGetIndex(KLGOB* gob, KLGOBSOUND* sound);  // -1 when absent
KLGOBSOUND* klGobGSGetByIndex(KLGOB* gob, int index);
void klGobSoundFree(KLGOBSOUND* sound);  // stops and frees one sound
void klGobSoundFreeAll(KLGOB* gob);      // every sound of the object; the list ends empty
void klGobSoundClear(KLGOB* gob);
// The object update's sound step: pending volumes and 3-D placement.
void klGobSoundUpdate(KLSCENE* scene, KLGOB* gob);
