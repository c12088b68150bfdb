// Orientations as unit quaternions, stored w first; identity {1, 0, 0, 0}.
// R(q) is the usual rotation matrix; its columns are the object's right (X),
// forward (Y) and up (Z) axes. QuatMul(a, b) leaves b ⊗ a in a: the result
// rotates by a first, then by b.
#pragma once

#include "kelm/klmatrix.h"
#include "kelm/klvec.h"

typedef struct quaternion {
  float w, x, y, z;
} quaternion;

quaternion* QuatIdentity(quaternion* q);
quaternion* QuatFromAxisAngle(quaternion* out, const fvector* axis, float angle);
fvector* QuatRotateVector(fvector* v, const quaternion* q);
quaternion* QuatInverse(quaternion* q);  // negates w: the inverse rotation of a unit quaternion
quaternion* QuatMul(quaternion* a, const quaternion* b);
quaternion* QuatScale(quaternion* q, float s);
quaternion* QuatAdd(quaternion* a, const quaternion* b);
float QuatDot(const quaternion* a, const quaternion* b);
float QuatLength(const quaternion* q);
quaternion* QuatNormalize(quaternion* q);
fvector* QuatXDir(fvector* out, const quaternion* q);
fvector* QuatYDir(fvector* out, const quaternion* q);
fvector* QuatZDir(fvector* out, const quaternion* q);
quaternion* QuatRotateZ(quaternion* q, float angle);  // turns about the world Z axis
float QuatYaw(const quaternion* q);
float QuatPitch(const quaternion* q);
klMatrix3* QuatToMatrix3(klMatrix3* m, const quaternion* q);
quaternion* QuatSlerp(quaternion* a, const quaternion* b, float t);
// The part of a slerp from a to b that does not depend on t, for pairs
// blended many times (animation keys): whether a turns round for the
// shorter arc, the angle and its sine. QuatSlerpArc(a, b, arc, t) with
// QuatArcOf(&arc, a, b) gives the bits of QuatSlerp(a, b, t).
typedef struct klQuatArc {
  float angle, sine;
  int turned;
} klQuatArc;
void QuatArcOf(klQuatArc* arc, const quaternion* a, const quaternion* b);
quaternion* QuatSlerpArc(quaternion* a, const quaternion* b, const klQuatArc* arc, float t);
// Heading a1 about Z, pitch a2 about X, roll a3 about Y; the roll acts first.
quaternion* QuatFromEuler(quaternion* out, float a1, float a2, float a3);
// The orientation whose forward axis points along dir.
quaternion* QuatFromDir(quaternion* out, const fvector* dir);

float PitchTo(const fvector* a, const fvector* b);
// Cosine between the horizontal direction to target and the horizontal
// forward axis; compared by callers with the cosine of half a field of view.
float FacingDot(const fvector* point, const quaternion* orientation, const fvector* target);
