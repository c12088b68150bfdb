// Orientations as unit quaternions, stored w first; identity {1, 0, 0, 0}.
// R(q) is the usual rotation matrix; its columns are the object's right (X),
// forward (Y) and up (Z) axes. QuatMul(a, b) leaves b ⊗ a in a: the result
// rotates by a first, then by b.
#pragma once

#include <cmath>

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
float QuatLength(const quaternion* q);
quaternion* QuatNormalize(quaternion* q);
fvector* QuatXDir(fvector* out, const quaternion* q);
fvector* QuatYDir(fvector* out, const quaternion* q);
fvector* QuatZDir(fvector* out, const quaternion* q);
quaternion* QuatRotateZ(quaternion* q, float angle);  // turns about the world Z axis
float QuatYaw(const quaternion* q);
float QuatPitch(const quaternion* q);
klMatrix3* QuatToMatrix3(klMatrix3* m, const quaternion* q);
// The part of a slerp from a to b that does not depend on t, for pairs
// blended many times (animation keys): whether a turns round for the
// shorter arc, the angle and its sine. QuatSlerpArc(a, b, arc, t) with
// QuatArcOf(&arc, a, b) gives the bits of QuatSlerp(a, b, t).
typedef struct klQuatArc {
  float angle, sine;
  int turned;
} klQuatArc;

// The small routines are inline for the animation's per-slot blends.
inline quaternion* QuatScale(quaternion* q, float s) {
  q->w *= s;
  q->x *= s;
  q->y *= s;
  q->z *= s;
  return q;
}

inline quaternion* QuatAdd(quaternion* a, const quaternion* b) {
  a->w += b->w;
  a->x += b->x;
  a->y += b->y;
  a->z += b->z;
  return a;
}

inline float QuatDot(const quaternion* a, const quaternion* b) {
  return a->w * b->w + a->x * b->x + a->y * b->y + a->z * b->z;
}

inline void QuatArcOf(klQuatArc* arc, const quaternion* a, const quaternion* b) {
  float c = QuatDot(a, b);
  arc->turned = c < 0;  // take the shorter arc
  if (arc->turned) c = -c;
  arc->angle = acosf(c < 1 ? c : 1);  // as fminf: a NaN gives 1
  arc->sine = arc->angle == 0 ? 0 : sinf(arc->angle);
}

// The end of a slerp once its sines are found: a turned round for the
// shorter arc, then a sin((1-t)θ)/sin θ + b sin(tθ)/sin θ, or a alone when
// θ is 0. from and to are the two sines of t.
inline quaternion* QuatSlerpMix(quaternion* a, const quaternion* b, int turned, float theta, float sine, float from,
                                float to) {
  if (turned) QuatScale(a, -1);
  if (theta == 0) return a;
  quaternion tb = *b;
  QuatScale(a, from / sine);
  QuatScale(&tb, to / sine);
  return QuatAdd(a, &tb);
}

inline quaternion* QuatSlerpArc(quaternion* a, const quaternion* b, const klQuatArc* arc, float t) {
  float theta = arc->angle;
  if (theta == 0) return QuatSlerpMix(a, b, arc->turned, 0, 0, 0, 0);
  return QuatSlerpMix(a, b, arc->turned, theta, arc->sine, sinf(theta - theta * t), sinf(theta * t));
}

inline quaternion* QuatSlerp(quaternion* a, const quaternion* b, float t) {
  klQuatArc arc;
  QuatArcOf(&arc, a, b);
  return QuatSlerpArc(a, b, &arc, t);
}

// Batches of independent slerps, a[i] toward b[i] by t[i]: the bits of
// QuatSlerp (or QuatSlerpArc with arcs[i]) on each, but the library calls of
// the whole batch are issued side by side, so that the processor overlaps
// them instead of waiting on each result in turn.
void QuatSlerps(quaternion* a, const quaternion* b, const float* t, int n);
void QuatSlerpArcs(quaternion* a, const quaternion* b, const klQuatArc* arcs, const float* t, int n);

// Heading a1 about Z, pitch a2 about X, roll a3 about Y; the roll acts first.
quaternion* QuatFromEuler(quaternion* out, float a1, float a2, float a3);
// The orientation whose forward axis points along dir.
quaternion* QuatFromDir(quaternion* out, const fvector* dir);

float PitchTo(const fvector* a, const fvector* b);
// Cosine between the horizontal direction to target and the horizontal
// forward axis; compared by callers with the cosine of half a field of view.
float FacingDot(const fvector* point, const quaternion* orientation, const fvector* target);
