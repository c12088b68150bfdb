// The rigid-body component of an object (its rigid-body field): an object
// with one and with physics is moved by rigid-body dynamics instead of the
// physics step, either as a whole or by turning one slot's override
// rotation. Contacts of the collision pass give an impulse response.
#pragma once
#include <cstdint>

#include "kelm/klgob.h"
#include "kelm/klmath.h"
#include "kelm/klsave.h"

typedef struct klRigidState {
  fvector position;
  quaternion orientation;
  fvector P;  // mass x velocity
  fvector L;  // inertia x angular velocity
} klRigidState;

typedef struct klRigidBody {
  uint32_t integrator;  // 0 Euler, 1 fourth-order Runge-Kutta
  float restitution;
  float friction;
  float mass;
  float inverseMass;
  klMatrix3 bodyInertia;  // column-major, as QuatToMatrix3 writes
  klMatrix3 inverseBodyInertia;
  klMatrix3 inverseWorldInertia;
  fvector angularVelocity;
  fvector velocity;
  klRigidState state;
  float angularLimit;  // < 0 none; else |L| <= mass x this
  float linearLimit;   // < 0 none; else |P| <= mass x this
  int32_t slot;        // -1 the body drives the object; else the slot whose override rotation it turns
} klRigidBody;

inline constexpr klSaveField klRigidBodySaved[] = {
    KL_SAVE_WORD(klRigidBody, integrator),
    KL_SAVE_WORD(klRigidBody, restitution),
    KL_SAVE_WORD(klRigidBody, friction),
    KL_SAVE_WORD(klRigidBody, mass),
    KL_SAVE_WORD(klRigidBody, inverseMass),
    KL_SAVE_WORDS_OF(klRigidBody, bodyInertia, 9),
    KL_SAVE_WORDS_OF(klRigidBody, inverseBodyInertia, 9),
    KL_SAVE_WORDS_OF(klRigidBody, inverseWorldInertia, 9),
    KL_SAVE_VECTOR(klRigidBody, angularVelocity),
    KL_SAVE_VECTOR(klRigidBody, velocity),
    KL_SAVE_VECTOR(klRigidBody, state.position),
    KL_SAVE_QUAD(klRigidBody, state.orientation),
    KL_SAVE_VECTOR(klRigidBody, state.P),
    KL_SAVE_VECTOR(klRigidBody, state.L),
    KL_SAVE_WORD(klRigidBody, angularLimit),
    KL_SAVE_WORD(klRigidBody, linearLimit),
    KL_SAVE_WORD(klRigidBody, slot),
    KL_SAVE_END};

klRigidBody* klGobRigidBodyCreate(void);
void klGobRigidBodyFree(KLGOB* gob);
void klRigidInit(klRigidState* state);
void klGobRigidBodyStep(KLGOB* gob, KLSCENE* scene);
void klGobApplyImpulse(KLGOB* gob, const fvector* offset, const fvector* impulse, float scale);
void klGobApplyImpulseLua(KLGOB* gob, float rx, float ry, float rz, float jx, float jy, float jz, float scale);
void klRigidCollide(KLGOB* a, KLGOB* b, const fvector* point, const fvector* normal);
