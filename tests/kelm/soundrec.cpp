/*
 * Stands in for the engine's and the sound library's sound calls with recorders named with the
 * __wrap_ prefix. Each one appends an entry such as "play:…" or "free:…" to sounds.log and flips a
 * playing flag instead of producing audio. A load allocates a KLGOBSOUND with its own instance and
 * raises sounds.live; a free deletes both and lowers it, so tests can check that every loaded
 * sound was freed. resetSounds replaces the whole recorder between tests. addTestSound loads
 * through the same wrapper, then sets tag, flags and animIndex and appends the sound to a gob's
 * list.
 */
#include "soundrec.h"

#include <cstring>

#include "kelm/klgob.h"
#include "zent/ztmem.h"

SoundRecorder sounds;

void resetSounds(void) { sounds = SoundRecorder(); }

// strnlen is bounded by the array size, so a name that fills the field without a terminator is not
// read past its end. A null instance logs as "null".
static std::string nameOf(const ztSoundInstance* i) { return i ? std::string(i->name, strnlen(i->name, sizeof i->name)) : "null"; }
static std::string nameOf(const KLGOBSOUND* s) { return nameOf(s ? s->instance : nullptr); }

extern "C" {
KLGOBSOUND* __wrap__Z14klGobSoundLoadPKc(const char* name) {
  sounds.log.push_back(std::string("load:") + name);
  auto* s = new KLGOBSOUND();
  s->instance = new ztSoundInstance();
  // At most the field's size is copied, with no terminator added when the name fills it.
  memcpy(s->instance->name, name, strnlen(name, sizeof s->instance->name));
  s->instance->volume = 1;
  s->flags = 0x10;
  s->slot = -1;
  s->tag = -1;
  sounds.live++;
  return s;
}
void __wrap__Z14klGobSoundFreeP10KLGOBSOUND(KLGOBSOUND* s) {
  if (!s) return;
  sounds.log.push_back("free:" + nameOf(s));
  delete s->instance;
  delete s;
  sounds.live--;
}
void __wrap__Z17klGobSoundFreeAllP5KLGOB(KLGOB* gob) {
  // Each entry is freed through the wrapper so it is logged and counted, then the list's own
  // storage is released.
  for (int i = 0; i < gob->sounds.count; i++) __wrap__Z14klGobSoundFreeP10KLGOBSOUND((KLGOBSOUND*)klListGet(&gob->sounds, i));
  klListFree(&gob->sounds, ZT_HERE);
}
void __wrap__Z11klGobGSPlayP10KLGOBSOUNDiifi(KLGOBSOUND* s, int loop, int restart, float pitch, int random) {
  if (!s) return;
  // Loop 1, restart 0, random 0 and pitch 1 log as "play:name:100:1.000000", since std::to_string
  // prints a float with six decimals.
  sounds.log.push_back("play:" + nameOf(s) + ":" + std::to_string(loop) + std::to_string(restart) +
                       std::to_string(random) + ":" + std::to_string(pitch));
  if (s->instance) s->instance->playing = 1;
}
void __wrap__Z11klGobGSStopP10KLGOBSOUND(KLGOBSOUND* s) {
  if (!s) return;
  sounds.log.push_back("stop:" + nameOf(s));
  if (s->instance) s->instance->playing = 0;
}
// Reports playing only for a non-null instance that the play wrapper has flagged.
int __wrap__Z14ztSndIsPlayingP15ztSoundInstance(ztSoundInstance* i) { return i && i->playing; }
void __wrap__Z14ztSndSetVolumeP15ztSoundInstancei(ztSoundInstance* i, int percent) {
  sounds.log.push_back("volume:" + nameOf(i) + ":" + std::to_string(percent));
}
void __wrap__Z17ztSndSet3DEnabledP15ztSoundInstancei(ztSoundInstance* i, int on) {
  sounds.log.push_back("3d:" + nameOf(i) + ":" + std::to_string(on));
}
}

KLGOBSOUND* addTestSound(KLGOB* gob, const char* name, int tag, uint32_t flags, int animIndex) {
  KLGOBSOUND* s = __wrap__Z14klGobSoundLoadPKc(name);
  // The tag is narrowed to int8_t, so values outside -128 to 127 wrap.
  s->tag = (int8_t)tag;
  s->flags = flags;
  s->animIndex = animIndex;
  klListAppend(&gob->sounds, (klListItem)s, ZT_HERE);
  return s;
}
