// The physics component: defaults, the step and the small entries the
// object update, the scene update and the collision pass call.
#include "kelm/klphys.h"

#include <cmath>

#include <cfloat>
#include <cstring>
#include <initializer_list>

#include "kelm/klscene.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"

klPhysics* klGobPhysicsCreate(void) {
  klPhysics* p = (klPhysics*)ZT_ALLOC(sizeof(klPhysics), "physics");
  if (!p) return nullptr;
  memset(p, 0, sizeof *p);
  p->gravityScale = 1.0f;
  klContactInit(&p->contact);
  p->verticalLimit = 1200;
  p->worldMode = 2;
  p->floorHeight = -FLT_MAX;
  p->stepHeight = 0.6f;
  p->lastRise = -1;
  p->facingLimit = -0.71f;
  p->cylHeight = -1;
  p->cylDiameter = -1;
  p->fromBottom = 1;
  p->stepUp = 1;
  p->slide = 1;
  klListInit(&p->ignored);
  return p;
}

void klGobPhysicsFree(KLGOB* gob) {
  if (!gob || !gob->physics) return;
  klListFree(&gob->physics->ignored, ZT_HERE);
  ZT_FREE(gob->physics);
  gob->physics = nullptr;
  klGobBumpListsEpoch();
}

void klGobPhysicsReset(klPhysics* p) {
  if (!p) return;
  for (fvector* v : {&p->inputVelocity, &p->carriedVelocity, &p->endVelocity, &p->platformVelocity, &p->rise,
                     &p->lift, &p->stepVelocity, &p->newPosition, &p->forceSum, &p->platformDisplacement,
                     &p->impulse, &p->acceleration})
    VectorSet(v, 0, 0, 0);
}

static fvector scaled(fvector v, float s) { return *VectorMul(&v, s); }

void klGobPhysicsStep(KLGOB* gob, KLSCENE* scene) {
  if (!gob || !gob->physics || !scene) return;
  float dt = ztGetDeltaT();
  klPhysics* p = gob->physics;
  fvector g = scaled(scene->gravity, p->gravityScale);
  fvector v = p->inputVelocity;
  p->impulse.z = 0;
  float k = (30 * dt < 1 ? 30 * dt : 1) * 0.9f;
  VectorMul(&p->impulse, k);
  VectorAdd(&v, &p->impulse);

  fvector f;
  klGobSumForceFields(scene, gob, &f);
  p = gob->physics;  // the game's force-field hook may have taken it away
  if (!p) return;
  // The fields' velocity counts once, beside the carried fall speed.
  VectorAdd(&v, &f);
  p->forceSum = f;
  float gg = VectorDot(&g, &g);
  if (gg != 0) {
    fvector fall = scaled(g, VectorDot(&g, &p->carriedVelocity) / gg);
    VectorAdd(&v, &fall);
  }
  if (v.z > p->verticalLimit) v.z = p->verticalLimit;

  fvector accel = g;
  VectorAdd(&accel, &p->acceleration);
  p->stepVelocity = v;
  p->endVelocity = v;
  fvector dv = scaled(accel, dt);
  VectorAdd(&p->endVelocity, &dv);

  gob->preMovePosition = gob->position;
  fvector move = scaled(v, dt), drift = scaled(accel, 0.5f * dt * dt);
  VectorAdd(VectorAdd(&gob->position, &move), &drift);
  // Finite values far out of scale (a saved or scripted gravity, speed or
  // force) can still overflow: such a step is not taken, and the object
  // stops where it stood instead of going to an infinite place.
  if (!VectorIsFinite(&gob->position) || !VectorIsFinite(&p->endVelocity)) {
    gob->position = gob->preMovePosition;
    for (fvector* w : {&p->stepVelocity, &p->endVelocity, &p->carriedVelocity, &p->inputVelocity, &p->impulse})
      VectorSet(w, 0, 0, 0);
  }
  p->newPosition = gob->position;

  if (!p->keepInput) {
    VectorSet(&p->inputVelocity, 0, 0, 0);
  } else if (gg != 0) {
    fvector down = scene->gravity;
    VectorNormalize(&down);
    fvector along = scaled(down, VectorDot(&down, &p->inputVelocity));
    VectorSub(&p->inputVelocity, &along);
  }
  VectorSet(&p->acceleration, 0, 0, 0);
}

void klGobPhysicsAddRise(KLSCENE*, KLGOB* gob, const fvector* v) {
  if (gob && gob->physics && v->z > 0) gob->physics->rise.z += v->z;
}

void klGobPhysicsAddLift(KLSCENE*, KLGOB* gob, const fvector* v) {
  if (gob && gob->physics && v->z > 0) gob->physics->lift.z += v->z;
}

void klGobPhysicsFrameStart(KLGOB* gob) {
  if (gob && gob->physics) gob->physics->frameStart = gob->position;
}

void klGobPhysicsZeroCarried(KLGOB* gob) {
  if (!gob || !gob->physics) return;
  VectorSet(&gob->physics->endVelocity, 0, 0, 0);
  VectorSet(&gob->physics->platformVelocity, 0, 0, 0);
  VectorSet(&gob->physics->lift, 0, 0, 0);
}

int klGobPhysicsWantsReplace(KLGOB* gob) { return gob && gob->physics && gob->physics->replaceChildren ? 1 : 0; }

// A frame of no time measures no velocity; one too short to measure
// within the float range keeps the velocity measured last.
void klGobPhysicsMeasureVelocity(KLGOB* gob, float dt) {
  if (!gob || !gob->physics) return;
  fvector v = gob->position;
  VectorSub(&v, &gob->physics->frameStart);
  v = scaled(v, dt > 0 ? 1 / dt : 0);
  if (VectorIsFinite(&v)) gob->physics->measuredVelocity = v;
}
