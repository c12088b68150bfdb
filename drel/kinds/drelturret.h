// Two enemies that are not walkers: the turret, which sweeps its "gun" slot
// across an arc and shoots at the AI target when it sees it, and the sphere
// of doom, which drifts about a home point, stops to spin round looking for
// the AI target and then shoots at it. Their shots come from keys in their
// shooting animations; this module drives their aim and states.
#pragma once
#include <cstdint>

#include "drel/drelgob.h"

enum { DREL_TURRET_SCANNING = 0, DREL_TURRET_FIRING = 1, DREL_TURRET_DEAD = 2 };

// The class data, saved as nine 4-byte fields in this order.
struct drelTurretData {
  int32_t state;
  float range;
  float halfArc;         // radians either side of the turret's forward axis
  float yaw, pitch;      // of the gun, in the turret's frame
  float scanSpeed;       // radians a second
  int32_t scanDirection;  // +1 or -1
  int32_t eyePending;    // the bullseye height still to be taken from the gun
  int32_t gunSlot;       // index of the slot "gun", -1 none
};
enum { DREL_TURRET_SAVE_SIZE = 36 };

enum {
  DREL_SPHERE_START = -2,
  DREL_SPHERE_DEAD = -1,
  DREL_SPHERE_WANDER = 0,
  DREL_SPHERE_SCAN = 1,
  DREL_SPHERE_FIRE = 2
};

// The class data, saved as 17 4-byte words in this order.
struct drelSphereData {
  fvector home;
  float wanderRadius, wanderTime, speed;
  float spinRate;    // radians a second while scanning
  float lookAhead;   // of the probe ahead while wandering
  float fireTime;
  fvector wanderTarget;
  int32_t blocked;
  int32_t state;
  float stateStart;  // global time
  int32_t spare;     // kept and saved, read by nothing
  float lastProbe;   // global time
};
enum { DREL_SPHERE_SAVE_SIZE = 68 };

// Class GOBCLASS_TURRET; arc in degrees. With hit points above 0 a turret
// that is not sniper-only is targetable and takes DAMAGE_GOODGUY and
// DAMAGE_SNIPER, a sniper-only one only DAMAGE_SNIPER. Needs a record.
void drelTurretCreate(KLGOB* gob, float range, float arc, int hitpoints, int sniperOnly);
drelTurretData* drelTurretDataOf(KLGOB* gob);   // null unless a turret with its data

// Class GOBCLASS_SPHEREOFDOOM: lowered by 1.5, given its physics, home 1.5
// below that. Needs a record.
void drelSphereOfDoomCreate(KLGOB* gob, float wanderRadius, float wanderTime, float speed, int hitpoints);
drelSphereData* drelSphereDataOf(KLGOB* gob);   // null unless a sphere with its data
// A point within the wander radius of home, drawn with ztRand; home itself
// for a radius not above 0 or after 64 draws outside it.
fvector drelSphereWanderPoint(const drelSphereData* d);

void drelTurretKindRegister(void);   // classes 13 and 19, the set-ups of 230 and 240
