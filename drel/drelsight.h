// Sight tests shared by enemies, turrets, weapons and level objects, all in
// the game scene and from each object's eye point: its position raised by
// the bullseye height of its game record. A null object is never seen and
// never sees.
#pragma once
#include "drel/drelgob.h"

// A ray filter: objects with a game record and no physics component.
int drelGobIsStaticObject(KLGOB* gob);

void drelEyePoint(const KLGOB* gob, fvector* out);
float drelAIFacingDot(const KLGOB* viewer, const KLGOB* target);
int drelAILineOfSight(KLGOB* viewer, KLGOB* target, float fov, float range);
int drelAIRayBlocked(KLGOB* gob, const fvector* point);
int drelAIWalkerInLine(KLGOB* viewer, KLGOB* target);
// The filter of the walkers' sight rays: an object with a game record,
// without physics, of a class other than GOBCLASS_INERT.
int drelGobIsStaticSolid(KLGOB* gob);
