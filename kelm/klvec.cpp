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

float HeadingTo(const fvector* a, const fvector* b) {
  float dx = b->x - a->x, dy = b->y - a->y;
  if (dx == 0 && dy == 0) return 0;
  return atan2f(-dx, dy);
}
