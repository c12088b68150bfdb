// Kurt's chute and his sniper mode. The chute hangs at his torso: held in
// the air it drags his fall down to 2.8 a second, and it opens inside an
// updraft. Sniper mode turns the same object into class GOBCLASS_KURTSNIPER
// in play mode PLAYMODE_SNIPER: a zoomable view, side steps only, a shield,
// and shots of the sniper inventory's ammunition, each followed by a small
// camera that rides the projectile. The chute (class 25) and the shield
// gauge (class 26) are small classes of their own.
#pragma once
#include "drel/kinds/drelkurt.h"

// The shield a OBJ_SNIPERSHIELD gives.
enum { DREL_SNIPER_SHIELD = 150 };

// From Kurt's think after the chute command is known: opens or closes.
void drelKurtChuteRule(KLGOB* kurt);
void drelKurtCloseChute(KLGOB* kurt);   // nothing when it is not open
// Kurt's force-field operation: the chute drag on himself, none on others.
void drelKurtForceField(KLGOB* field, KLGOB* gob, fvector* force);

// Only on the ground and free to act.
void drelKurtEnterSniperMode(KLGOB* kurt);
// Nothing when both the play mode and the pending one are Kurt's.
void drelKurtEnterNormalMode(KLGOB* kurt);
// The play camera's field of view by amount (negative zooms in), within 0.8 to 60.
void drelKurtZoom(KLGOB* kurt, float amount);
void drelKurtSniperShot(KLGOB* kurt);

// The operations of class 10 that are its own.
void drelKurtSniperThink(KLGOB* kurt);
void drelKurtSniperOnDamage(KLGOB* kurt, KLGOB* attacker, int amount, int type, int slot);
void drelKurtSniperOnCollision(KLGOB* kurt, KLGOB* other, klContact* contact);

void drelSniperKindRegister(void);   // classes 10, 25 and 26
