/*
 * Creates, lists, plays, finds and frees the sound records an object carries, and on each update
 * places its playing 3-D sounds relative to the active camera. newSound wraps a ".wav" resource
 * and an instance made from it. klGobAddSound and klGobGSStreamPlay append the record to the
 * object's sounds list, which owns it until klGobSoundFree or klGobSoundFreeAll. Records are found
 * by pointer, list index or serial, and every record made here takes its serial from one shared
 * counter. While no camera is active, klGobSoundUpdate mutes 3-D sounds and sets their volumes
 * aside, and it restores them once a camera is back.
 */
#include "kelm/klgobsnd.h"

#include <cmath>
#include <cstring>

#include "kelm/klcamera.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klmatrix.h"
#include "kelm/klres.h"
#include "kelm/klscene.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"

namespace {

// The last serial handed out; 0 before the first record is made.
uint32_t lastSerial;

// The record is zeroed, so animIndex, pendingVolume and the rest start at 0. slot and tag start at
// -1, meaning the object's position and no tag.
KLGOBSOUND* newSound(ztResourceRecord* resource, ztSoundInstance* instance, uint32_t flags) {
  auto* s = (KLGOBSOUND*)ZT_ALLOC(sizeof(KLGOBSOUND), "gobsound");
  if (!s) return nullptr;
  memset(s, 0, sizeof *s);
  s->resource = resource;
  s->instance = instance;
  s->flags = flags;
  s->slot = -1;
  s->tag = -1;
  // The counter wraps past 0, so a serial is never 0, which klGobSoundFind treats as no sound:
  // after 4294967295 the next serial is 1.
  if (++lastSerial == 0) lastSerial = 1;
  s->serial = lastSerial;
  return s;
}

// The instance of a ".wav", loaded now; null when it cannot be made.
ztSoundInstance* instanceOf(const char* name, ztResourceRecord** resource) {
  *resource = klResourceLookup(name, ".wav");
  // An unknown name gives no instance and leaves *resource null.
  if (!*resource) return nullptr;
  return ztSndCreateInstance((ztSoundInstance*)ztGetResource(*resource));
}

KLGOBSOUND* soundAt(KLGOB* gob, int i) { return (KLGOBSOUND*)klListGet(&gob->sounds, i); }

// True only for a record that has an instance, has the 3-D flag set and is playing now; the update
// skips every other record.
bool playing3D(const KLGOBSOUND* s) {
  return s->instance && (s->flags & KLGOBSOUND_3D) && ztSndIsPlaying(s->instance);
}

}  // namespace

KLGOBSOUND* klGobSoundLoad(const char* name) {
  ztResourceRecord* resource = nullptr;
  ztSoundInstance* instance = instanceOf(name, &resource);
  if (!instance) return nullptr;
  // Flagged as bound to an animation. The record takes over the instance, so the instance is freed
  // here only when the record cannot be made.
  KLGOBSOUND* s = newSound(resource, instance, KLGOBSOUND_ANIM);
  if (!s) ztSndFree(instance);
  return s;
}

KLGOBSOUND* klGobSoundMake(const char* name) {
  ztResourceRecord* resource = nullptr;
  ztSoundInstance* instance = instanceOf(name, &resource);
  // The instance may be null here; the record is still made, so a missing stream still takes a
  // list entry.
  KLGOBSOUND* s = newSound(resource, instance, 0);
  if (!s) ztSndFree(instance);
  return s;
}

KLGOBSOUND* klGobAddSound(KLGOB* gob, const char* name, int is3D) {
  if (!gob) return nullptr;
  KLGOBSOUND* s = klGobSoundLoad(name);
  if (!s) return nullptr;
  // Only bit 0 of is3D counts, both for the instance and for the flag.
  ztSndSet3DEnabled(s->instance, is3D & 1);
  // The flags are replaced outright, so the animation flag set by klGobSoundLoad does not remain.
  s->flags = KLGOBSOUND_LOOP | ((is3D & 1) ? KLGOBSOUND_3D : 0);
  klListAppend(&gob->sounds, (klListItem)s, ZT_HERE);
  return s;
}

void klGobGSStreamPlay(KLGOB* gob, const char* name) {
  if (!gob) return;
  KLGOBSOUND* s = klGobSoundMake(name);
  if (!s) return;
  // Playback goes through this local copy; a sound without an instance is still listed.
  ztSoundInstance* instance = s->instance;
  if (instance) {
    // Marked as a voice and kept out of 3-D placement.
    instance->voice = 1;
    ztSndSet3DEnabled(instance, 0);
  }
  // Listed before it plays, so the object owns it whatever playback does.
  klListAppend(&gob->sounds, (klListItem)s, ZT_HERE);
  ztSndPlay(instance, 0, 0, 0.0f);
}

void klGobGSPlay(KLGOBSOUND* sound, int loop, int restart, float pitch, int randomPitch) {
  if (!sound) return;
  // Only the loop and random-pitch bits change; the 3-D, animation and other bits keep their
  // values.
  sound->flags = (sound->flags & ~(uint32_t)(KLGOBSOUND_LOOP | KLGOBSOUND_RANDOM)) |
                 (loop ? KLGOBSOUND_LOOP : 0) | (randomPitch ? KLGOBSOUND_RANDOM : 0);
  ztSndSetRandomPitch(sound->instance, randomPitch);
  ztSndPlay(sound->instance, loop, restart, pitch);
}

void klGobGSStop(KLGOBSOUND* sound) {
  if (sound) ztSndStop(sound->instance);
}

int klGobGSGetIndex(KLGOB* gob, KLGOBSOUND* sound) {
  if (!gob) return -1;
  // Linear search by pointer; the first match wins.
  for (int i = 0; i < gob->sounds.count; i++)
    if (soundAt(gob, i) == sound) return i;
  return -1;
}

KLGOB* klGobSoundOwner(const KLGOBSOUND* sound) {
  if (!sound) return nullptr;
  // Visits every handle slot with that slot's current generation, so only live objects answer; the
  // cost is KLGOB_MAX_HANDLES list scans.
  for (int slot = 0; slot < KLGOB_MAX_HANDLES; slot++) {
    KLGOB* gob = klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(slot), (uint16_t)slot));
    if (gob && klGobGSGetIndex(gob, const_cast<KLGOBSOUND*>(sound)) >= 0) return gob;
  }
  return nullptr;
}

KLGOBSOUND* klGobSoundFind(KLGOB* gob, uint32_t serial) {
  // Serial 0 is never handed out, so it matches nothing.
  if (!gob || serial == 0) return nullptr;
  for (int i = 0; i < gob->sounds.count; i++) {
    KLGOBSOUND* s = soundAt(gob, i);
    if (s && s->serial == serial) return s;
  }
  return nullptr;
}

KLGOBSOUND* klGobGSGetByIndex(KLGOB* gob, int index) { return gob ? soundAt(gob, index) : nullptr; }

void klGobSoundFree(KLGOBSOUND* sound) {
  if (!sound) return;
  ztSndFree(sound->instance);  // stops it first
  ZT_FREE(sound);
}

void klGobSoundFreeAll(KLGOB* gob) {
  if (!gob) return;
  // Each record is freed first and the list is emptied after, so no freed pointer stays listed.
  for (int i = 0; i < gob->sounds.count; i++) klGobSoundFree(soundAt(gob, i));
  klListClear(&gob->sounds, ZT_HERE);
}

void klGobSoundClear(KLGOB* gob) { klGobSoundFreeAll(gob); }

void klGobSoundUpdate(KLSCENE* scene, KLGOB* gob) {
  if (!scene || !gob) return;
  KLGOB* camera = scene->activeCamera;
  // With no active camera there is no listener frame: each playing 3-D sound with a non-zero
  // volume has that volume set aside and is muted.
  if (!camera || !camera->camera) {
    for (int i = 0; i < gob->sounds.count; i++) {
      KLGOBSOUND* s = soundAt(gob, i);
      if (!playing3D(s) || s->instance->volume == 0) continue;
      s->pendingVolume = s->instance->volume;
      ztSndSetVolume(s->instance, 0);
    }
    return;
  }
  for (int i = 0; i < gob->sounds.count; i++) {
    KLGOBSOUND* s = soundAt(gob, i);
    // A camera is active again: a set-aside volume is restored once and then cleared.
    if (s->pendingVolume > 0) {
      ztSndSetVolume(s->instance, ToIntSaturated(std::round(s->pendingVolume * 100.0f)));
      s->pendingVolume = 0;
    }
    if (!playing3D(s)) continue;
    // The model is built first so the slot lookup below reads current slot data.
    if (gob->model) klGobGMGetModel(gob);  // built before its slots are read
    fvector point = gob->position, eye;
    quaternion orientation;
    // An object with physics always uses its own position; any other follows its slot when one is
    // set.
    if (!gob->physics && s->slot != -1) klGobGMGetSlotWorld(gob, s->slot, &point, &orientation);
    // Brought into the camera's view space, so the listener sits at the origin.
    MatrixTransformPoint(&camera->camera->view, &eye, &point);
    // The view axes are handed over reordered as (x, -z, y).
    ztSndSetPosition(s->instance, eye.x, -eye.z, eye.y);
  }
}
