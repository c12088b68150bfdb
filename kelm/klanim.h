// Animation: the play states of a model instance's animations, started and
// tuned by id, stepped once a frame in order of priority, and the tracks
// that drive slots, lights, emitters, cameras and sounds of child objects,
// object sounds and the game's key hook from the model's keyframes.
#pragma once

#include "kelm/klgobgm.h"

// Play flags.
enum {
  KL_ANIM_SWITCH = 0x1,  // at once, no cross-fade
  KL_ANIM_KEEP_TIME = 0x2,
  KL_ANIM_OVERLAY = 0x4,  // plays over the others at priority 10
  KL_ANIM_RESTART = 0x8,
};

// Every call takes an animation id; an id the model does not know, an
// object without a model and a world model do nothing (or answer 0, null).
void klAnimPlay(KLGOB* gob, int id, int flags);
void klAnimStop(KLGOB* gob, int id, int flags);  // flag 1 also drops the weight
void klAnimSetSpeed(KLGOB* gob, int id, float speed);  // in units of the animation's own rate
void klAnimSetStyle(KLGOB* gob, int id, int style);
void klAnimSetDelta(KLGOB* gob, int id, float time);
void klAnimSetPriority(KLGOB* gob, int id, int priority);
int  klAnimExists(KLGOB* gob, int id);
int  klAnimIsPlaying(KLGOB* gob, int id);
int  klAnimJustLooped(KLGOB* gob, int id);

klAnimState* klGobGMFindAnim(KLGOB* gob, int id);
klAnimState* klGobGMGetAnim(KLGOB* gob, int id);
klAnimState* klGobGMGetAnimState(KLGOB* gob, int index);  // null out of range
int klGobGMGetAnimIndex(KLGOB* gob, const klAnimState* state);  // -1 absent

void klGobGMUpdateAnims(KLGOB* gob);
// One state's tracks at its time. The rest pose of a new instance is taken
// with klAnimateRestPose, which may run inside a draw or a ray cast: it
// leaves out the keys that call the game or load and play sounds.
void klAnimateTracks(KLGOB* gob, klModelData* model, int stateIndex);
void klAnimateRestPose(KLGOB* gob, klModelData* model, int stateIndex);
// Stops the object's sounds bound to one animation index; -1 stops every
// playing sound of the object and of its descendants.
void klGobStopAnimSounds(KLGOB* gob, int index);
