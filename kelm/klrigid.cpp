// Rigid bodies: state, derivative, Euler and Runge-Kutta steps, impulses and
// the contact response. Matrices are column-major: element (r, c) is m[3c + r].
#include "kelm/klrigid.h"

#include <cmath>
#include <cstring>

#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "kelm/klscene.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"

namespace {

float at(const klMatrix3& m, int r, int c) { return m.m[3 * c + r]; }

fvector times(const klMatrix3& m, const fvector& v) {
  return {at(m, 0, 0) * v.x + at(m, 0, 1) * v.y + at(m, 0, 2) * v.z,
          at(m, 1, 0) * v.x + at(m, 1, 1) * v.y + at(m, 1, 2) * v.z,
          at(m, 2, 0) * v.x + at(m, 2, 1) * v.y + at(m, 2, 2) * v.z};
}

// R · I · Rᵀ for the rotation of q.
klMatrix3 toWorld(const klMatrix3& inertia, const quaternion& q) {
  klMatrix3 r, out;
  QuatToMatrix3(&r, &q);
  // Each entry (i, j) sums r(i, a) I(a, b) r(j, b) over a, then b, in that
  // order; the nine sums advance together so that r(i, a) I(a, b) is made
  // once for the three j.
  float sum[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
#pragma GCC unroll 9
  for (int ab = 0; ab < 9; ab++) {
    int a = ab / 3, b = ab % 3;
#pragma GCC unroll 3
    for (int i = 0; i < 3; i++) {
      float p = at(r, i, a) * at(inertia, a, b);
#pragma GCC unroll 3
      for (int j = 0; j < 3; j++) sum[3 * j + i] += p * at(r, j, b);
    }
  }
  for (int e = 0; e < 9; e++) out.m[e] = sum[e];
  return out;
}

fvector cross(fvector a, const fvector& b) { return *VectorCross(&a, &b); }
fvector scaled(fvector v, float s) { return *VectorMul(&v, s); }
fvector plus(fvector a, const fvector& b) { return *VectorAdd(&a, &b); }

klRigidState add(klRigidState s, const klRigidState& d, float t) {
  s.position = plus(s.position, scaled(d.position, t));
  quaternion dq = d.orientation;
  QuatAdd(&s.orientation, QuatScale(&dq, t));
  s.P = plus(s.P, scaled(d.P, t));
  s.L = plus(s.L, scaled(d.L, t));
  return s;
}

klRigidState derivative(const klRigidBody& b, klRigidState s, const fvector& force, const fvector& torque) {
  QuatNormalize(&s.orientation);
  fvector w = times(toWorld(b.inverseBodyInertia, s.orientation), s.L);
  quaternion spin = {0, w.x, w.y, w.z};
  klRigidState d;
  d.position = scaled(s.P, b.inverseMass);
  d.orientation = s.orientation;
  QuatScale(QuatMul(&d.orientation, &spin), 0.5f);
  d.P = force;
  d.L = torque;
  return d;
}

void derive(klRigidBody* b) {
  QuatNormalize(&b->state.orientation);
  b->inverseWorldInertia = toWorld(b->inverseBodyInertia, b->state.orientation);
  b->angularVelocity = times(b->inverseWorldInertia, b->state.L);
  b->velocity = scaled(b->state.P, b->inverseMass);
}

void limit(fvector* v, float mass, float lim) {
  float len = VectorLength(v);
  if (lim >= 0 && len > mass * lim) VectorMul(v, mass * lim / len);
}

// What a step or an impulse makes: the state and the velocities derived
// from it.
bool finiteBody(const klRigidBody& b) {
  const klRigidState& s = b.state;
  const float v[] = {s.position.x,    s.position.y,    s.position.z,    s.orientation.w,   s.orientation.x,
                     s.orientation.y, s.orientation.z, s.P.x,           s.P.y,             s.P.z,
                     s.L.x,           s.L.y,           s.L.z,           b.velocity.x,      b.velocity.y,
                     b.velocity.z,    b.angularVelocity.x, b.angularVelocity.y, b.angularVelocity.z};
  return AllFinite(v, 19);
}

// The driven slot, null when the body drives the object (or names a slot the
// model does not have).
klSlotInstance* drivenSlot(KLGOB* gob) {
  return gob->rigidBody->slot >= 0 ? klGobGMGetSlot(gob, gob->rigidBody->slot) : nullptr;
}

struct Side {
  float inverseMass = 0;
  fvector velocity = {0, 0, 0};
  klMatrix3 inertia = {{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  float restitution = 1, friction = 1;
  fvector offset = {0, 0, 0};
};

Side sideOf(KLGOB* gob, const fvector& point) {
  Side s;
  s.offset = point;
  if (!gob) return s;
  VectorSub(&s.offset, &gob->position);
  if (gob->rigidBody) {
    const klRigidBody* b = gob->rigidBody;
    s.inverseMass = b->inverseMass;
    s.velocity = b->velocity;
    s.inertia = b->inverseWorldInertia;
    s.restitution = b->restitution;
    s.friction = b->friction;
  } else if (gob->physics) {
    s.inverseMass = 1;
    s.velocity = gob->physics->carriedVelocity;
  }
  return s;
}

float angularTerm(const Side& s, const fvector& n) {
  fvector t = cross(times(s.inertia, cross(s.offset, n)), s.offset);
  return VectorDot(&t, &n);
}

}  // namespace

klRigidBody* klGobRigidBodyCreate(void) {
  klRigidBody* b = (klRigidBody*)ZT_ALLOC(sizeof(klRigidBody), "rigid body");
  if (!b) return nullptr;
  memset(b, 0, sizeof *b);
  b->restitution = b->friction = b->mass = b->inverseMass = 1.0f;
  Matrix3Identity(&b->bodyInertia);
  Matrix3Identity(&b->inverseBodyInertia);
  Matrix3Identity(&b->inverseWorldInertia);
  klRigidInit(&b->state);
  b->angularLimit = b->linearLimit = -1;
  b->slot = -1;
  return b;
}

void klGobRigidBodyFree(KLGOB* gob) {
  if (!gob || !gob->rigidBody) return;
  ZT_FREE(gob->rigidBody);
  gob->rigidBody = nullptr;
}

void klRigidInit(klRigidState* s) {
  VectorSet(&s->position, 0, 0, 0);
  QuatIdentity(&s->orientation);
  VectorSet(&s->P, 0, 0, 0);
  VectorSet(&s->L, 0, 0, 0);
}

void klGobRigidBodyStep(KLGOB* gob, KLSCENE* scene) {
  if (!gob || !gob->rigidBody || !scene) return;
  fvector force, torque = {0, 0, 0};
  klGobSumForceFields(scene, gob, &force);
  klRigidBody* b = gob->rigidBody;  // the force-field hook may have taken it away
  if (!b) return;
  VectorAdd(&force, &scene->gravity);
  klSlotInstance* slot = drivenSlot(gob);
  b->state.position = gob->position;
  b->state.orientation = slot ? slot->overrideRotation : gob->orientation;
  limit(&b->state.L, b->mass, b->angularLimit);
  limit(&b->state.P, b->mass, b->linearLimit);

  // A step that overflows (a huge impulse, speed or forced frame time) is
  // not taken: the body and its object stay as they were before it.
  const klRigidBody before = *b;
  float dt = ztGetDeltaT();
  klRigidState& s = b->state;
  klRigidState k1 = derivative(*b, s, force, torque);
  if (b->integrator == 1) {
    klRigidState k2 = derivative(*b, add(s, k1, dt / 2), force, torque);
    klRigidState k3 = derivative(*b, add(s, k2, dt / 2), force, torque);
    klRigidState k4 = derivative(*b, add(s, k3, dt), force, torque);
    s = add(add(add(add(s, k1, dt / 6), k2, dt / 3), k3, dt / 3), k4, dt / 6);
  } else {
    s = add(s, k1, dt);
  }
  derive(b);
  if (!finiteBody(*b)) {
    *b = before;
    return;
  }

  gob->position = s.position;
  if (gob->physics) gob->physics->inputVelocity = b->velocity;
  if (slot)
    slot->overrideRotation = s.orientation;
  else
    s.orientation = gob->orientation;  // such a body moves but does not turn the object
}

void klGobApplyImpulse(KLGOB* gob, const fvector* offset, const fvector* impulse, float scale) {
  if (!gob || !gob->rigidBody) return;
  klRigidBody* b = gob->rigidBody;
  const klRigidBody before = *b;
  fvector j = scaled(*impulse, scale);
  VectorAdd(&b->state.P, &j);
  fvector turn = cross(*offset, j);
  VectorAdd(&b->state.L, &turn);
  derive(b);
  if (!finiteBody(*b)) *b = before;   // an impulse that overflows is not applied
}

void klGobApplyImpulseLua(KLGOB* gob, float rx, float ry, float rz, float jx, float jy, float jz, float scale) {
  fvector r = {rx, ry, rz}, j = {jx, jy, jz};
  klGobApplyImpulse(gob, &r, &j, scale);
}

void klRigidCollide(KLGOB* a, KLGOB* b, const fvector* point, const fvector* normal) {
  if (!(a && a->rigidBody) && !(b && b->rigidBody)) return;
  Side A = sideOf(a, *point), B = sideOf(b, *point);
  const fvector& n = *normal;
  fvector vrel = A.velocity;
  VectorSub(&vrel, &B.velocity);
  fvector vn = scaled(n, VectorDot(&vrel, &n));
  fvector vt = vrel;
  VectorSub(&vt, &vn);
  fvector c = plus(scaled(vn, -(A.restitution * B.restitution + 1)), scaled(vt, -A.friction * B.friction));
  float len = VectorLength(&c);
  fvector dir = len > 0 ? scaled(c, 1 / len) : fvector{1, 0, 0};
  float denom = A.inverseMass + B.inverseMass + angularTerm(A, n) + angularTerm(B, n);
  if (!(denom > 1e-12f)) return;  // nothing can take the impulse
  float j = VectorDot(&c, &dir) / denom;
  if (a && a->rigidBody) klGobApplyImpulse(a, &A.offset, &dir, j);
  if (b && b->rigidBody) klGobApplyImpulse(b, &B.offset, &dir, -j);
}
