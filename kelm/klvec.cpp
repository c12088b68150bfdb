// Vector routines: free functions over fvector, no state, no allocation.
#include "kelm/klvec.h"

#include <cmath>

const fvector klAxisX = {1, 0, 0};
const fvector klAxisY = {0, 1, 0};
const fvector klAxisZ = {0, 0, 1};

float DegToRad(float degrees) { return degrees * 0.017453292f; }

float ApproachExp(float current, float target, float rate, float dt) {
  return target + (current - target) * exp2f(-rate * dt);
}

fvector* TriangleNormal(fvector* out, fvector p0, fvector p1, fvector p2) {
  fvector e1 = p1, e2 = p2;
  VectorSub(&e1, &p0);
  VectorSub(&e2, &p1);
  VectorCross(&e1, &e2);
  *out = e1;
  return VectorNormalize(out);
}

fvector* VectorSet(fvector* v, float x, float y, float z) {
  v->x = x;
  v->y = y;
  v->z = z;
  return v;
}

fvector* VectorCopy(fvector* dst, const fvector* src) {
  *dst = *src;
  return dst;
}

klVec4* Vector4Set(klVec4* v, float a, float b, float c, float d) {
  v->r = a;
  v->g = b;
  v->b = c;
  v->a = d;
  return v;
}

fvector* VectorAdd(fvector* a, const fvector* b) {
  a->x += b->x;
  a->y += b->y;
  a->z += b->z;
  return a;
}

fvector* VectorSub(fvector* a, const fvector* b) {
  a->x -= b->x;
  a->y -= b->y;
  a->z -= b->z;
  return a;
}

void VectorNegate(fvector* v) {
  v->x = -v->x;
  v->y = -v->y;
  v->z = -v->z;
}

fvector* VectorMul(fvector* v, float s) {
  v->x *= s;
  v->y *= s;
  v->z *= s;
  return v;
}

float VectorDot(const fvector* a, const fvector* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

fvector* VectorCross(fvector* a, const fvector* b) {
  fvector c = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  *a = c;
  return a;
}

int VectorEqual(const fvector* a, const fvector* b) { return a->x == b->x && a->y == b->y && a->z == b->z; }

int VectorIsZero(const fvector* v) { return v->x == 0 && v->y == 0 && v->z == 0; }

float VectorLength(const fvector* v) { return sqrtf(VectorDot(v, v)); }

fvector* VectorNormalize(fvector* v) {
  float len = VectorLength(v);
  if (len == 0) return v;
  v->x /= len;
  v->y /= len;
  v->z /= len;
  return v;
}

fvector* VectorLerp(fvector* a, const fvector* b, float t) {
  a->x = a->x * (1 - t) + b->x * t;
  a->y = a->y * (1 - t) + b->y * t;
  a->z = a->z * (1 - t) + b->z * t;
  return a;
}

float Distance(const fvector* a, const fvector* b) {
  fvector d = *b;
  return VectorLength(VectorSub(&d, a));
}

float HeadingTo(const fvector* a, const fvector* b) {
  float dx = b->x - a->x, dy = b->y - a->y;
  if (dx == 0 && dy == 0) return 0;
  return atan2f(-dx, dy);
}
