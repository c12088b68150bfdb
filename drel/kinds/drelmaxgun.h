// Max's arms and guns: equipping the current inventory item into the first
// free hand, holstering, the per-arm fire cycle (identical guns staggered
// so they fire one after another), hit-scan and projectile shots, the
// throw of an empty gun and its fade (class GOBCLASS_MAXGUN), the closing
// up of the arms, and Max's HUD numbers. Gun rates, intervals and counts
// are the item classes'; shot kinds and damage drelMaxGunTable's.
#pragma once
#include "drel/kinds/drelmax.h"

// The row of a gun type, null for a type Max cannot hold.
const drelMaxGun* drelMaxGunFind(int type);

// Max's script method of that event with the item type, when he has one.
void drelMaxCallEvent(KLGOB* max, int event, int type);

void drelMaxArmsInit(KLGOB* max, drelMaxData* m);   // creation: empty arms, their states and slots
// The arms' animation states and the arm and head slots, found again in
// Max's current model (it builds when not yet built).
void drelMaxArmsBind(KLGOB* max, drelMaxData* m);
void drelMaxEquip(KLGOB* max, drelMaxData* m);
void drelMaxHolster(KLGOB* max, drelMaxData* m);
// One movement step of the four arms. idle: no move and no strafe intent;
// walking: on the ground, free to act and not turning; target: the object
// the step picked, or null.
void drelMaxFireCycle(KLGOB* max, drelMaxData* m, float dt, int idle, int walking, KLGOB* target);
// The arm animations' ends; 1 when id was one of them.
int drelMaxArmAnimLoop(KLGOB* max, drelMaxData* m, int id);
void drelMaxStartThrow(KLGOB* max, drelMaxData* m, int arm);
void drelMaxSetGunsStasis(drelMaxData* m, int on);

// Script functions.
void drelMaxAIGiveGun(KLGOB* max, int type);
void drelMaxAIThrowGun(KLGOB* max);
void drelMaxThrowGun(KLGOB* max, KLGOB* gun, int side);

void drelMaxDrawHud(KLGOB* max);
void drelMaxGunKindRegister(void);   // GOBCLASS_MAXGUN
