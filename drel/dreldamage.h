// How objects hurt each other: damage with its breakable-slot step, hit
// points, area and cone damage, hearing, the screen flashes, and the blink
// that marks an object as untouchable for a while (record flag bits 8-13
// and 20).
#pragma once
#include "drel/drelgob.h"

// The damage types are the DAMAGE_ bits of drelgametab.h.

// slot -1: none. A breakable slot shatters whatever the amount; below 1, or
// on a target without a record, nothing more happens.
void drelDealDamage(KLGOB* attacker, KLGOB* target, int amount, int damageType, int slot);

// Hit points stay in 0..32767 whatever the amounts.
int drelSubtractHitpoints(KLGOB* gob, int amount);   // 1 when the object is now at 0
void drelAddHitpoints(KLGOB* gob, int amount);        // only for the living, capped at the maximum
int drelGetHitpoints(KLGOB* gob);
float drelGobGetHealth(KLGOB* gob);                   // 0 for a maximum not above 0
// A fresh count and maximum, cut to the record's 16 signed bits (a kind may
// keep a negative count as it was given).
void drelSetHitpointsAndMaximum(drelGobRecord* record, int hitpoints);

void drelDealDamageArea(KLGOB* source, float radius, int maximum, int minimum, int damageType);
void drelDealDamageAreaExcept(KLGOB* source, float radius, int maximum, int minimum, int damageType,
                              KLGOB* excluded);
void drelDealDamageCone(KLGOB* source, float range, float halfAngle, int amount, int damageType);
void drelGobBroadcastHear(KLGOB* source, const char* sound, float radius);
int drelDeathKindForDamage(int damageType);

void drelDamageFlash(float r, float g, float b, float duration);
void drelFlashScreen(float r, float g, float b, float duration);

void drelBlinkPush(KLGOB* gob);
void drelBlinkPop(KLGOB* gob);
void drelBlinkStartTimed(KLGOB* gob, float seconds, int on);
void drelBlinkStop(KLGOB* gob);
int drelBlinkIsTimed(KLGOB* gob);
void drelBlinkTimedUpdate(KLGOB* gob);   // the think hook's, every think
void drelBlinkDraw(KLGOB* gob);
// Forgets the objects' own transparencies the blinking keeps: the scenes
// were emptied, and a handle may come back as another object's.
void drelBlinkReset(void);
// 1: every flickering object shows its own transparency; 0: the flicker
// again. An instant save writes the own value: the flicker is no state.
void drelBlinkShowOwn(int own);
