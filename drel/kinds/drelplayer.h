// What the player characters do alike: their numbers as one table, the
// intents of the first three fields of their class data, and the steps of
// their thinks that are the same for each (ground flag and landing test,
// turning, easing the speeds, jumping, fall and contact damage, the look
// pitch, script control). The shared script routines serve every
// character whose class data is there.
#pragma once
#include <cstdint>

#include "drel/drelgob.h"

// The first three fields of every character's class data.
struct drelPlayerIntent {
  int32_t moveIntent;     // 0 forward, 1 none, 2 backward
  int32_t strafeIntent;   // 0 left, 1 none, 2 right
  float headingGoal;
};
enum { DREL_MOVE_FORWARD = 0, DREL_MOVE_NONE = 1, DREL_MOVE_BACKWARD = 2 };
enum { DREL_STRAFE_LEFT = 0, DREL_STRAFE_NONE = 1, DREL_STRAFE_RIGHT = 2 };
enum { DREL_PLAYER_MOVES = 9 };   // index = move intent x 3 + strafe intent
// The index of a move and a strafe intent; either outside 0 to 2 moves as
// none does (the middle row).
inline int drelPlayerMoveIndex(int32_t move, int32_t strafe) {
  return move >= 0 && move <= 2 && strafe >= 0 && strafe <= 2 ? move * 3 + strafe : DREL_PLAYER_MOVES / 2;
}

// A character's numbers, one row per handler class that plays.
struct drelPlayerNumbers {
  int32_t classId;
  const float* forward;   // DREL_PLAYER_MOVES speeds
  const float* strafe;
  float airRise, airFall;         // easing rates in the air
  float groundRise, groundFall;   // and on the ground
  float gravity, slide;           // of drelGobSetMoveVelocity
  float fallThreshold;            // landing speed above which the fall hurts
  float jumpSpeed;
  float groundTurn;               // the turn keys' factor on the ground
  float mouseTurn;                // 0: the axis is added as it is; else axis x dt x mouseTurn
  float turnRate, scriptTurnRate;  // radians per second
  float scriptSpeedFactor;
};
// Null for a class that is not a player character.
const drelPlayerNumbers* drelPlayerNumbersOf(int classId);

// The intents of a player character with class data; null otherwise.
drelPlayerIntent* drelPlayerIntentOf(KLGOB* gob);

// The on-ground flag (the physics wall-slide field) from the record's ground
// contact; 1 when it went from 0 to 1, the landing.
int drelPlayerUpdateGround(KLGOB* gob);
int drelPlayerIsOnGround(KLGOB* gob);
int drelPlayerReadMove(void);     // from COM_FORWARD, COM_BACKWARD
int drelPlayerReadStrafe(void);   // from COM_STRAFERIGHT, COM_STRAFELEFT
// The ground under gob is within 45 degrees of level.
int drelPlayerGroundIsLevel(KLGOB* gob);
// Adds speed upward, leaves the ground, drops the carried velocity.
void drelPlayerJump(KLGOB* gob, float speed);
// The heading goal from the mouse axis and the turn keys.
float drelPlayerTurnGoal(KLGOB* gob, const drelPlayerNumbers* n, float dt);
// The play camera's pitch goal from the look keys and axis.
void drelPlayerLook(float dt);
// The play camera's follow rate, when there is a camera.
void drelPlayerCameraFollow(float rate);
// Brings the goal into [0, 2 pi) and turns toward it; the angle turned.
float drelPlayerTurn(KLGOB* gob, float* headingGoal, float rate);
// Eases the two speeds toward the table's and sets the velocity.
void drelPlayerMove(KLGOB* gob, const drelPlayerNumbers* n, int index, float factor, float* forward,
                    float* strafe);
// The fall damage of a landing, from the ground object.
void drelPlayerFallDamage(KLGOB* gob, const drelPlayerNumbers* n);
// The first steps of a blow: amount comes back scaled by the difficulty;
// 0 when it goes no further (a lethal blow while a death runs, which
// cancels a death of another kind; no hitpoints left; blinking, unless the
// blow is lethal by lethalMask).
int drelPlayerDamageReaches(KLGOB* gob, int* amount, int type, int lethalMask);
// The screen's red flash of a blow: long when heavy, short otherwise.
void drelPlayerHurtFlash(int heavy);
// Walkers and the sphere of doom hurt on contact, lava is touched; 1 when
// a walker or the sphere dealt damage.
int drelPlayerContact(KLGOB* gob, KLGOB* other, klContact* contact);
// A character's body: an upright cylinder standing on its position that
// slides on the world and pushes other cylinders. Null without memory.
klPhysics* drelPlayerBody(KLGOB* gob, float height, float diameter, float step, float climb, float probe);
// A character's record: class, bullseye, damage filter and hit points (the
// maximum too), on the ground probe, exploding what it touches, no target.
void drelPlayerRecord(KLGOB* gob, int classId, float bullseye, int filter, int hitpoints);
// The death sequence and its animations of the class by the fatal hit's
// damage type (drelDeathAnimTable).
void drelPlayerStartDeath(KLGOB* gob, int classId, int type);
// Script control: nothing hurts, blowers do not push, the sounds are 3-D.
void drelPlayerInitAI(KLGOB* gob);
// Position and heading from the script point; the camera snaps behind
// the character when snap is set. 0 when the point is missing.
int drelPlayerSetPosition(KLGOB* gob, const char* point, float* headingGoal, int snap);

// The shared script functions (also bound under Kurt's and the Doctor's names).
int drelMaxAIGotoPoint(KLGOB* gob, const char* point);   // 1 when arrived
void drelMaxAIHeadToGob(KLGOB* gob, KLGOB* other);
int drelDocIsOnGround(KLGOB* gob);
