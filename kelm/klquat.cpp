// Quaternion routines over w-first records.
#include "kelm/klquat.h"

#include <cmath>


quaternion* QuatIdentity(quaternion* q) {
  q->w = 1;
  q->x = q->y = q->z = 0;
  return q;
}

// Half angles: angle π about Z gives w = cos(π/2) = 0 and z = 1. The axis is normalized on a copy.
quaternion* QuatFromAxisAngle(quaternion* out, const fvector* axis, float angle) {
  fvector a = *axis;
  VectorNormalize(&a);
  float s = sinf(angle * 0.5f);
  out->w = cosf(angle * 0.5f);
  out->x = a.x * s;
  out->y = a.y * s;
  out->z = a.z * s;
  return out;
}

// The first column of R(q); the identity gives (1, 0, 0).
fvector* QuatXDir(fvector* out, const quaternion* q) {
  return VectorSet(out, 1 - 2 * (q->y * q->y + q->z * q->z), 2 * (q->x * q->y + q->w * q->z),
                   2 * (q->x * q->z - q->w * q->y));
}

fvector* QuatYDir(fvector* out, const quaternion* q) {
  return VectorSet(out, 2 * (q->x * q->y - q->w * q->z), 1 - 2 * (q->x * q->x + q->z * q->z),
                   2 * (q->y * q->z + q->w * q->x));
}

fvector* QuatZDir(fvector* out, const quaternion* q) {
  return VectorSet(out, 2 * (q->x * q->z + q->w * q->y), 2 * (q->y * q->z - q->w * q->x),
                   1 - 2 * (q->x * q->x + q->y * q->y));
}

// R(q)·v, as the columns weighted by v's components.
fvector* QuatRotateVector(fvector* v, const quaternion* q) {
  fvector cx, cy, cz;
  QuatXDir(&cx, q);
  QuatYDir(&cy, q);
  QuatZDir(&cz, q);
  fvector r = {cx.x * v->x + cy.x * v->y + cz.x * v->z, cx.y * v->x + cy.y * v->y + cz.y * v->z,
               cx.z * v->x + cy.z * v->y + cz.z * v->z};
  *v = r;
  return v;
}

// (-w, x, y, z) is the negative of the conjugate, which is the same rotation.
quaternion* QuatInverse(quaternion* q) {
  q->w = -q->w;
  return q;
}

quaternion* QuatMul(quaternion* a, const quaternion* b) {
  // a := b ⊗ a
  quaternion r = {b->w * a->w - b->x * a->x - b->y * a->y - b->z * a->z,
                  b->w * a->x + b->x * a->w + b->y * a->z - b->z * a->y,
                  b->w * a->y - b->x * a->z + b->y * a->w + b->z * a->x,
                  b->w * a->z + b->x * a->y - b->y * a->x + b->z * a->w};
  *a = r;
  return a;
}

float QuatLength(const quaternion* q) { return sqrtf(QuatDot(q, q)); }

quaternion* QuatNormalize(quaternion* q) { return QuatScale(q, 1 / QuatLength(q)); }

// QuatMul leaves r ⊗ q, so q acts first and the Z turn after it.
quaternion* QuatRotateZ(quaternion* q, float angle) {
  quaternion r;
  QuatFromAxisAngle(&r, &klAxisZ, angle);
  return QuatMul(q, &r);
}

// Heading of the forward axis from +Y: forward along -X gives atan2(1, 0) = π/2. A vertical
// forward axis gives 0.
float QuatYaw(const quaternion* q) {
  fvector f;
  QuatYDir(&f, q);
  if (f.x == 0 && f.y == 0) return 0;
  return atan2f(-f.x, f.y);
}

// Elevation of the forward axis: forward (0, 1, 1) gives π/4.
float QuatPitch(const quaternion* q) {
  fvector f;
  QuatYDir(&f, q);
  return atan2f(f.z, sqrtf(f.x * f.x + f.y * f.y));
}

// Columns are stored one after another: m[0..2] is the X axis.
klMatrix3* QuatToMatrix3(klMatrix3* m, const quaternion* q) {
  fvector c[3];
  QuatXDir(&c[0], q);
  QuatYDir(&c[1], q);
  QuatZDir(&c[2], q);
  for (int i = 0; i < 3; i++) {
    m->m[3 * i] = c[i].x;
    m->m[3 * i + 1] = c[i].y;
    m->m[3 * i + 2] = c[i].z;
  }
  return m;
}

// Each QuatMul puts the new turn outside, giving rz ⊗ rx ⊗ roll: roll, then pitch, then heading.
quaternion* QuatFromEuler(quaternion* out, float a1, float a2, float a3) {
  quaternion rx, rz;
  QuatFromAxisAngle(out, &klAxisY, a3);
  QuatFromAxisAngle(&rx, &klAxisX, a2);
  QuatFromAxisAngle(&rz, &klAxisZ, a1);
  QuatMul(out, &rx);
  return QuatMul(out, &rz);
}

quaternion* QuatFromDir(quaternion* out, const fvector* dir) {
  fvector axis = *dir;
  VectorToUnit(&axis);
  VectorCross(&axis, &klAxisZ);
  // The cross product's length is the sine of the angle between dir and Z, clamped for asinf.
  // asinf gives at most π/2, so dirs leaning up take π minus it.
  float s = fminf(VectorLength(&axis), 1);
  // dir along Z: a half turn about X for up, none for down.
  if (s == 0) {
    QuatFromAxisAngle(out, &klAxisX, dir->z > 0 ? klPi : 0);
  } else {
    float angle = asinf(s);
    if (VectorDot(&klAxisZ, dir) > 0) angle = klPi - angle;
    QuatFromAxisAngle(out, &axis, angle);
  }
  // First turn +Y onto -Z, then -Z onto dir.
  quaternion r;
  // dir = (0, 1, 0) gives axis X at π/2, and with this -π/2 the result is the identity.
  QuatFromAxisAngle(&r, &klAxisX, -klPi / 2);
  *out = *QuatMul(&r, out);
  return out;
}

// Pitch of the direction from a to b: a at the origin and b at (0, 1, 1) give π/4.
float PitchTo(const fvector* a, const fvector* b) {
  fvector d = *b;
  quaternion q;
  QuatFromDir(&q, VectorSub(&d, a));
  return QuatPitch(&q);
}

float FacingDot(const fvector* point, const quaternion* orientation, const fvector* target) {
  fvector d = *target, f;
  VectorSub(&d, point);
  d.z = 0;
  // A target straight above or below gives 0.
  if (d.x == 0 && d.y == 0) return 0;
  VectorNormalize(&d);
  QuatYDir(&f, orientation);
  return d.x * f.x + d.y * f.y;
}

namespace {
// Chunk size of the stack arrays in the batch slerps: n = 40 runs as 16, 16, 8.
const int kSlerpChunk = 16;
}

// The sines of each chunk are found in one loop and the blends done in a second. Zero-angle
// entries skip the sines, because QuatSlerpMix returns a, turned if needed, before using them.
void QuatSlerpArcs(quaternion* a, const quaternion* b, const klQuatArc* arcs, const float* t, int n) {
  for (int at = 0; at < n; at += kSlerpChunk) {
    int m = n - at < kSlerpChunk ? n - at : kSlerpChunk;
    float from[kSlerpChunk], to[kSlerpChunk];
    for (int i = 0; i < m; i++) {
      float theta = arcs[at + i].angle, f = t[at + i];
      if (theta == 0) continue;
      from[i] = sinf(theta - theta * f);
      to[i] = sinf(theta * f);
    }
    for (int i = 0; i < m; i++) {
      const klQuatArc& arc = arcs[at + i];
      QuatSlerpMix(&a[at + i], &b[at + i], arc.turned, arc.angle, arc.sine, from[i], to[i]);
    }
  }
}

void QuatSlerps(quaternion* a, const quaternion* b, const float* t, int n) {
  for (int at = 0; at < n; at += kSlerpChunk) {
    int m = n - at < kSlerpChunk ? n - at : kSlerpChunk;
    quaternion* qa = a + at;
    const quaternion* qb = b + at;
    const float* f = t + at;
    float c[kSlerpChunk], angle[kSlerpChunk], sine[kSlerpChunk], from[kSlerpChunk], to[kSlerpChunk];
    bool turned[kSlerpChunk];
    // Same as QuatArcOf: take the shorter arc and clamp the cosine so acosf stays defined.
    for (int i = 0; i < m; i++) {
      c[i] = QuatDot(&qa[i], &qb[i]);
      turned[i] = c[i] < 0;
      if (turned[i]) c[i] = -c[i];
      c[i] = c[i] < 1 ? c[i] : 1;
    }
    for (int i = 0; i < m; i++) angle[i] = acosf(c[i]);
    for (int i = 0; i < m; i++) {
      float theta = angle[i];
      if (theta == 0) continue;
      sine[i] = sinf(theta);
      from[i] = sinf(theta - theta * f[i]);
      to[i] = sinf(theta * f[i]);
    }
    for (int i = 0; i < m; i++) QuatSlerpMix(&qa[i], &qb[i], turned[i], angle[i], sine[i], from[i], to[i]);
  }
}
