// Three-component vectors and the scalar helpers of the engine's math.
// The world is right-handed with Y forward and Z up; headings turn about Z
// from +Y towards -X. Routines that change a vector do so in place on their
// first argument and return it so that calls can be chained.
#pragma once

constexpr float klPi = 3.14159265358979f;

typedef struct fvector {
  float x, y, z;
} fvector;

// Four floats: a colour with alpha, or the stored form of a quaternion (w first).
typedef struct klVec4 {
  float r, g, b, a;
} klVec4;

extern const fvector klAxisX, klAxisY, klAxisZ;

float DegToRad(float degrees);
// A number as an int: toward zero, NaN 0 and a value beyond the range its
// limit, so that no value from a script, a save or a file converts out of
// range.
inline int ToIntSaturated(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return (int)v;
}
// 1 when all n floats are finite. What the engine and the game work out
// from outside numbers is checked with it before it is stored: a finite
// input far out of scale can still overflow on the way.
int AllFinite(const float* v, int n);
inline int VectorIsFinite(const fvector* v) {
  const float c[] = {v->x, v->y, v->z};
  return AllFinite(c, 3);
}
// Exponential approach of target with a half-life of 1/rate seconds.
float ApproachExp(float current, float target, float rate, float dt);
fvector* TriangleNormal(fvector* out, fvector p0, fvector p1, fvector p2);

float HeadingTo(const fvector* a, const fvector* b);

// The small routines are inline: the ray, sweep and collision loops call
// them at every step.
inline fvector* VectorLerp(fvector* a, const fvector* b, float t) {
  a->x = a->x * (1 - t) + b->x * t;
  a->y = a->y * (1 - t) + b->y * t;
  a->z = a->z * (1 - t) + b->z * t;
  return a;
}

inline fvector* VectorSet(fvector* v, float x, float y, float z) {
  v->x = x;
  v->y = y;
  v->z = z;
  return v;
}

inline fvector* VectorCopy(fvector* dst, const fvector* src) {
  *dst = *src;
  return dst;
}

inline klVec4* Vector4Set(klVec4* v, float a, float b, float c, float d) {
  v->r = a;
  v->g = b;
  v->b = c;
  v->a = d;
  return v;
}

inline fvector* VectorAdd(fvector* a, const fvector* b) {
  a->x += b->x;
  a->y += b->y;
  a->z += b->z;
  return a;
}

inline fvector* VectorSub(fvector* a, const fvector* b) {
  a->x -= b->x;
  a->y -= b->y;
  a->z -= b->z;
  return a;
}

inline void VectorNegate(fvector* v) {
  v->x = -v->x;
  v->y = -v->y;
  v->z = -v->z;
}

inline fvector* VectorMul(fvector* v, float s) {
  v->x *= s;
  v->y *= s;
  v->z *= s;
  return v;
}

inline float VectorDot(const fvector* a, const fvector* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

inline fvector* VectorCross(fvector* a, const fvector* b) {
  fvector c = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  *a = c;
  return a;
}

inline int VectorEqual(const fvector* a, const fvector* b) { return a->x == b->x && a->y == b->y && a->z == b->z; }

inline int VectorIsZero(const fvector* v) { return v->x == 0 && v->y == 0 && v->z == 0; }

inline float VectorLength(const fvector* v) { return __builtin_sqrtf(VectorDot(v, v)); }

// A zero vector is left unchanged.
inline fvector* VectorNormalize(fvector* v) {
  float len = VectorLength(v);
  if (len == 0) return v;
  v->x /= len;
  v->y /= len;
  v->z /= len;
  return v;
}

// Scales v to unit length and answers 1; a vector of no direction (zero,
// or not finite) is left as it is and answers 0. A vector whose squared
// length overflows or falls below the normal floats is first scaled by its
// largest component, so that (3e19, 3e19, 0) and (1e-30, 0, 0) keep their
// directions; any other gives what VectorNormalize gives, to the bit.
int VectorToUnit(fvector* v);

inline float Distance(const fvector* a, const fvector* b) {
  fvector d = *b;
  return VectorLength(VectorSub(&d, a));
}
