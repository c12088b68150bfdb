// Object sounds for the engine's tests, put in front of the real calls
// with the linker's --wrap (soundrec.cmake): a sound is a record with a
// playing switch, and every call the engine makes is logged.
#pragma once
#include <string>
#include <vector>

#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "zent/ztsnd.h"

struct SoundRecorder {
  std::vector<std::string> log;
  int live = 0;  // sounds made and not yet freed
};

extern SoundRecorder sounds;
void resetSounds(void);
// A sound as klGobSoundLoad makes it, appended to the object's list.
KLGOBSOUND* addTestSound(KLGOB* gob, const char* name, int tag, uint32_t flags, int animIndex);
