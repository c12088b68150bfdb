// What walkers do to fight and the routines of each species: the attack
// keys of their animations, throwing a held object, the victory taunt, the
// general combat routine with its attack profiles, the grunt's feigned
// death, and the routines of the Birdbrain, the Samsmites, the Conehead
// civilians, Zizzy and the two fish. Scripts call the routines every frame
// (from OnUpdate, before drelWalkerAnimUpdate); each keeps its state in
// the walker's class data (species state, values and counter, the shot
// cooldown, the re-plan time). Unless said otherwise a routine answers 0,
// does nothing while the walker is not ready or is neither on ground nor a
// flyer, and stops it when there is no AI target.
#pragma once
#include "drel/drelgob.h"

// Species states of drelWalkerData::speciesState.
enum {
  DREL_WS_CIRCLE = 0, DREL_WS_RETURN = 1, DREL_WS_BACKOFF = 2, DREL_WS_DECIDE = 3, DREL_WS_ATTACK = 4,
  DREL_WS_APPROACH = 5, DREL_WS_LEAP = 7, DREL_WS_FEIGN = 8, DREL_WS_ACT = 9, DREL_WS_FLEE = 11,
  DREL_WS_HEIGHT = 14, DREL_WS_COWER = 16, DREL_WS_STROLL = 17, DREL_WS_SEEK = 18, DREL_WS_CHARGE = 19,
  DREL_WS_IDLE = 20,
};

// The attack profile of a walker's type row; null for a walker whose row
// has none (such a walker's combat routine only stops it).
const drelAttackProfile* drelWalkerAttackProfile(KLGOB* gob);

void drelWalkerThrowObject(KLGOB* gob, int type);

// The combat routine; its decision step on its own, which the routine runs
// in state 3 (drawing ztRand once for each rule it reaches, in order).
int drelDoganboyAttack(KLGOB* gob);
void drelDoganboyDecide(KLGOB* gob, KLGOB* target);

// slot may be null.
void drelGruntOnDamage(KLGOB* gob, KLGOB* attacker, int amount, int damageType, const char* slot);
int drelBirdbrainAttack(KLGOB* gob);
int drelSamsmiteAttack(KLGOB* gob);

int drelConeheadCivUpdate(KLGOB* gob);
void drelConeheadCivOnHear(KLGOB* gob, const char* sound, float x, float y, float z);
int drelConeheadLemming(KLGOB* gob);

// height -1.0: the target's own height.
int drelZizzyPersue(KLGOB* gob, KLGOB* target, float close, float wobble, int run, float height);
void drelZizzyAddHitpoints(KLGOB* gob, int amount);
void drelZizzyPlaceLaserEffect(KLGOB* gob, KLGOB* effect);
void drelZizzyFriendlyKnockDown(KLGOB* gob, KLGOB* other);
void drelZizzyAlignWhipShot(KLGOB* gob, KLGOB* shot);

// The fish keep their swim phase in creation parameter 0 and their burst
// in parameter 1.
void drelSuperFishCreate(KLGOB* gob);
void drelDoganfishCreate(KLGOB* gob);
void drelFishOnUpdate(KLGOB* gob);
int drelDoganfishGotoPoint(KLGOB* gob, const char* point, float radius);
int drelDoganfishFeedingFrenzy(KLGOB* gob);

void drelRandomRotation(KLGOB* gob);

// The walker class's OnCustomKey and OnShotLanded, and the fish's rows.
void drelWalkAttackKindRegister(void);
