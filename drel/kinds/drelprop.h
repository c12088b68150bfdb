// Four small kinds: the decoy, an inflatable dummy that enemies aim at
// instead of the player for a while; the boxing glove, a trap box that hands
// out a prize or punches the player away; the refueller, whose use
// animation runs while Max touches it; and the ambient sound emitter. Decoys
// and gloves keep their state in the record's creation parameters:
//   decoy  p0 life left, p1 state (0 inflating, 1 standing, 2 destroyed),
//          p3 1.0 permanent (never the AI target, never runs out);
//   glove  p0 prize (an object type, 0 none), p1 state 0 to 3, p2 flags
//          (bit 0 choose a prize when next triggered, bit 1 mirage),
//          p3 prize mode (-1 first prize, 0 random, 1 always punch).
#pragma once
#include "drel/drelgob.h"

// Factory set-ups; each object needs a record.
void drelDecoyCreate(KLGOB* gob);
void drelBoxingGloveCreate(KLGOB* gob);
void drelRefuellerCreate(KLGOB* gob);

// Script calls; anything not of the kind is left alone.
void drelDecoyDefaultOnDamage(KLGOB* decoy, KLGOB* attacker, int amount, int damageType);
void drelDecoyDeeeeeeeeeeeestroy(KLGOB* decoy);
void drelBoxingGloveSetPrize(KLGOB* glove, int type);   // 0: none
void drelBoxingGloveAlwaysPunch(KLGOB* glove);
void drelBoxingGloveSetMirage(KLGOB* glove, int on);
// The prize for a draw r of ztRand in a play mode and prize mode (-1 first,
// 0 random, 1 none), from the prize table; 0 none.
int drelBoxingGlovePrizeFor(int playMode, int prizeMode, double r);

// Max touches the refueller: its use animation runs two more frames.
void drelRefuellerUse(KLGOB* refueller);

// The class data of an ambient sound, saved as five 4-byte words in order.
struct drelAmbientData {
  float minimum, maximum;   // seconds between plays
  float playValue;          // the pitch the sound plays at
  float volume;             // 0 to 1
  float next;               // seconds to the next play
};
enum { DREL_AMBIENT_SAVE_SIZE = 20 };

// The sound is loaded and listed on the object, which plays it again and
// again at random intervals; when it cannot be loaded, or a value is not a
// finite number, the object is left without a class. A negative interval
// counts as 0.
void drelAmbientSoundCreate(KLGOB* gob, const char* sound, float minimum, float maximum, float playValue,
                            float volume);
drelAmbientData* drelAmbientDataOf(KLGOB* gob);   // null unless an ambient sound with its data

void drelPropKindsRegister(void);   // classes 20 to 23, the set-ups of 560, 570, 590 and 1101
