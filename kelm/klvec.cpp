// Vector routines: free functions over fvector, no state, no allocation.
#include "kelm/klvec.h"

#include <cfloat>
#include <cmath>

const fvector klAxisX = {1, 0, 0};
const fvector klAxisY = {0, 1, 0};
const fvector klAxisZ = {0, 0, 1};

float DegToRad(float degrees) { return degrees * 0.017453292f; }

int AllFinite(const float* v, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(v[i])) return 0;
  return 1;
}

float ApproachExp(float current, float target, float rate, float dt) {
  const float k = exp2f(-rate * dt);
  float r = target + (current - target) * k;
  // Values of opposite signs near the float limit overflow in the
  // difference; the weighted sum of the two does not.
  if (!AllFinite(&r, 1)) r = current * k + target * (1 - k);
  return r;
}

fvector* TriangleNormal(fvector* out, fvector p0, fvector p1, fvector p2) {
  fvector e1 = p1, e2 = p2;
  VectorSub(&e1, &p0);
  VectorSub(&e2, &p1);
  VectorCross(&e1, &e2);
  *out = e1;
  return VectorNormalize(out);
}

int VectorToUnit(fvector* v) {
  const float c[] = {v->x, v->y, v->z};
  if (!AllFinite(c, 3)) return 0;
  // An infinite square loses the length, a subnormal one its precision:
  // only then is the vector brought near 1 first.
  float square = VectorDot(v, v);
  if (!(square >= FLT_MIN && square <= FLT_MAX)) {
    float m = fmaxf(fabsf(v->x), fmaxf(fabsf(v->y), fabsf(v->z)));
    if (m == 0) return 0;
    v->x /= m;
    v->y /= m;
    v->z /= m;
    square = VectorDot(v, v);
  }
  float len = __builtin_sqrtf(square);
  v->x /= len;
  v->y /= len;
  v->z /= len;
  return 1;
}

float HeadingTo(const fvector* a, const fvector* b) {
  float dx = b->x - a->x, dy = b->y - a->y;
  if (dx == 0 && dy == 0) return 0;
  return atan2f(-dx, dy);
}
