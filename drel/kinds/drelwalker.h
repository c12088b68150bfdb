// Walkers: the enemies and civilians of class GOBCLASS_WALKER, built from a
// row of the walker type table. Scripts steer them every frame through the
// movement, facing and sensing calls below, which only set intents (move
// mode, strafe, desired heading, jump); the per-frame update turns those
// into physics velocities and animations. Also damage and the three ways
// of dying, player control in PLAYMODE_WALKER, the tumble that blowers
// cause and the instant-save block.
#pragma once
#include "drel/drelgob.h"

// The row of a type; the terminating zero row for a type the table lacks.
const drelWalkerType* drelWalkerTypeFind(int type);
// Null for an object that is not a walker with class data.
drelWalkerData* drelWalkerDataOf(KLGOB* gob);

// number goes to the script function SetDefaultWalkerEvents.
void drelWalkerCreate(KLGOB* gob, int type, int number);
// Every civilian from the row of type 250; the record keeps its own type.
// point may be null.
void drelConeheadCivCreate(KLGOB* gob, const char* point, float radius);

void drelWalkerThink(KLGOB* gob);
void drelWalkerPlayerThink(KLGOB* gob);
void drelWalkerAnimUpdate(KLGOB* gob);

// Intents. Point names are keys of the script table points; a missing one
// leaves the target as it was.
void drelWalkerStop(KLGOB* gob);
// The move step toward the move target already set: 1 when arrived.
int drelWalkerMoveStep(KLGOB* gob, int run, int stopToTurn, float wobble, int avoid, float arrive);
int drelWalkerGotoPoint(KLGOB* gob, const char* point, int run, int stopToTurn, float wobble, int avoid,
                        float arrive);
int drelWalkerGotoPointDirectly(KLGOB* gob, const char* point, int run, float arrive);
int drelWalkerStrafeToPoint(KLGOB* gob, const char* point, int left, float arrive);
// Toward the AI target; 1 when outside the pen or nearer than close. Without
// a target the walker stops and 0 comes back.
int drelWalkerAIPersue(KLGOB* gob, float close, float wobble);
// To the move target; 0, and nothing changed, when the flight overflows
// (an apex or a target far out of scale).
int drelWalkerJumpTo(KLGOB* gob, float apex);
int drelWalkerJumpToPoint(KLGOB* gob, const char* point, float apex);
int drelWalkerJumpRandomDirection(KLGOB* gob, float distance, float apex);

// Facing: 1 when the yaw is within 0.17 of the desired heading.
int drelWalkerHeadToPoint(KLGOB* gob, const char* point);
int drelWalkerHeadToGob(KLGOB* gob, KLGOB* other);
int drelWalkerHeadToGobDelta(KLGOB* gob, KLGOB* other, float offset);
void drelWalkerHeadToGobLead(KLGOB* gob, KLGOB* other, float speed);
void drelWalkerHeadToPosition(KLGOB* gob, const fvector* point);

// Sensing. The probe answers 0 unless 0.4 s of global time passed since
// the last one; then 1 when something is ahead (mode 0: objects without
// physics; else all) or, with the cliff check on, no ground under the point
// ahead. hit, when given, gets the object met (null for a cliff).
int drelWalkerProbeAhead(KLGOB* gob, float heading, float distance, int mode, KLGOB** hit);
int drelWalkerCanSeeGob(KLGOB* gob, KLGOB* other);
int drelWalkerAlert(KLGOB* gob, int broadcast);
void drelWalkerCheckCliffs(KLGOB* gob);

// Setters and queries.
void drelWalkerSetActorHitCheck(KLGOB* gob, int on);
void drelWalkerSetPen(KLGOB* gob, const char* point, float radius);
void drelWalkerSetTurret(KLGOB* gob, int on);
int drelWalkerIsReady(KLGOB* gob);
int drelWalkerIsPhysics(KLGOB* gob);
int drelWalkerPlayAnim(KLGOB* gob, int animation);

// Damage and death. slot may be null.
void drelWalkerDefaultOnDamage(KLGOB* gob, KLGOB* attacker, int amount, int damageType, const char* slot);
void drelWalkerDie(KLGOB* gob);
void drelWalkerHeadExplode(KLGOB* gob);
void drelWalkerDieChunk(KLGOB* gob);
void drelWalkerFallDown(KLGOB* gob);

// A blower's tumble; only Doganboys react.
void drelWalkerTumble(KLGOB* gob);

enum { DREL_WALKER_SAVE_SIZE = 188, DREL_WALKER_CHUNKS = 10 };

void drelWalkerKindRegister(void);   // the class and the factory's walker rows
