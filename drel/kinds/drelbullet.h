// Projectiles: objects of class GOBCLASS_BULLET made by the factory from a
// row of the projectile class table (drelBulletClassTable), fired from a
// shooter, moved by the engine's physics, and ended by an impact (direct
// and area damage, the shooter's script methods, an impact animation) or
// by running out of time. Also the cone target selection that players and
// homing shots use, and the placement of instant-hit impact effects.
#pragma once
#include "drel/drelgob.h"

// The row of a class; the zero row for a class the table lacks.
const drelBulletClass* drelBulletClassFind(int type);
int drelBulletClassHasRigidBody(int type);

void drelBulletCreate(KLGOB* gob, int type);
// target and orientation may be null.
void drelShootBullet(KLGOB* bullet, KLGOB* shooter, KLGOB* target, const quaternion* orientation);
// Along the direction (x, y, z).
void drelShootBulletLua(KLGOB* bullet, KLGOB* shooter, KLGOB* target, float x, float y, float z);
void drelBulletVanish(KLGOB* bullet);      // ends it without an impact
int drelBulletHasContact(KLGOB* bullet);   // 1 once it has landed on an object

// The best object in the cone (full angle) within range, or null.
KLGOB* drelFindAimTarget(KLGOB* shooter, const quaternion* orientation, float cone, float range);
KLGOB* drelFindSeekTarget(KLGOB* shooter, const quaternion* orientation, float cone, float range);

// Impact effects of instant hits; hit may be null.
void drelBulletPlaceRicochet(KLGOB* effect, const fvector* point, const fvector* normal, KLGOB* hit);
void drelBulletPlaceRicochetOnGob(KLGOB* effect, KLGOB* hit, const quaternion* orientation);

// The orientation that lies along a surface of that normal: its up axis
// along the normal.
void drelBulletSurfaceOrientation(const fvector* normal, quaternion* out);

enum { DREL_BULLET_SAVE_SIZE = 84 };

void drelBulletKindRegister(void);   // the class and the factory's projectile rows
