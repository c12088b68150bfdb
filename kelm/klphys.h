// The physics component of an object (its physics field): turns the
// velocity the game asks for, gravity, force fields, a decaying impulse and
// an acceleration into a new position once a frame, and carries the settings
// and the bookkeeping of the collision pass (kelm/klcoll.h).
#pragma once
#include <cstdint>

#include "kelm/klcoll.h"
#include "kelm/klsave.h"
#include "zent/kllist.h"

typedef struct klPhysics {
  float gravityScale;
  fvector inputVelocity;  // asked for by the game this frame
  fvector carriedVelocity;  // falling speed, set by the collision post pass
  fvector endVelocity;
  fvector platformVelocity;
  fvector rise;  // z only: climbed this frame
  fvector lift;  // z only: given by force fields this frame
  fvector stepVelocity;
  fvector newPosition;
  fvector forceSum;
  fvector platformDisplacement;
  fvector impulse;  // decays; its z is cleared at every step
  fvector acceleration;  // this frame only
  klContact contact;  // the last contact of the collision pass
  float verticalLimit;
  uint32_t wallSlide;  // 0 walls push out horizontally; the characters keep their on-ground flag here
  uint32_t keepInput;
  uint32_t worldMode;   // 0 none, 1 mesh slide, 2 point slide, 3 shape slide, 5 sphere, 6 mesh ray, 7 point sweep
  uint32_t objectMode;  // 0 none, 1 cylinders push, 2 rays hit meshes, 3 rays hit cylinders
  uint32_t replaceChildren;
  float floorHeight;
  float stepHeight;
  float minClimb;
  float stepProbe;
  float lastRise;  // -1 when no step this frame
  float facingLimit;
  float cylHeight;    // -1 no cylinder
  float cylDiameter;  // -1 no cylinder
  uint32_t sweepShape;  // 1 sphere, 2 upright cylinder, else a segment
  uint32_t fromBottom;  // the position is the bottom of the swept shape
  uint32_t stepUp;
  uint32_t slide;
  klList ignored;  // of klGobHandle
  fvector measuredVelocity;
  fvector frameStart;
} klPhysics;

inline constexpr klSaveField klPhysicsSaved[] = {
    KL_SAVE_WORD(klPhysics, gravityScale),
    KL_SAVE_VECTOR(klPhysics, inputVelocity),
    KL_SAVE_VECTOR(klPhysics, carriedVelocity),
    KL_SAVE_VECTOR(klPhysics, endVelocity),
    KL_SAVE_VECTOR(klPhysics, platformVelocity),
    KL_SAVE_VECTOR(klPhysics, rise),
    KL_SAVE_VECTOR(klPhysics, lift),
    KL_SAVE_VECTOR(klPhysics, stepVelocity),
    KL_SAVE_VECTOR(klPhysics, newPosition),
    KL_SAVE_VECTOR(klPhysics, forceSum),
    KL_SAVE_VECTOR(klPhysics, platformDisplacement),
    KL_SAVE_VECTOR(klPhysics, impulse),
    KL_SAVE_VECTOR(klPhysics, acceleration),
    KL_SAVE_RECORD_OF(klPhysics, contact, klContactSaved),
    KL_SAVE_WORD(klPhysics, verticalLimit),
    KL_SAVE_WORD(klPhysics, wallSlide),
    KL_SAVE_WORD(klPhysics, keepInput),
    KL_SAVE_WORD(klPhysics, worldMode),
    KL_SAVE_WORD(klPhysics, objectMode),
    KL_SAVE_WORD(klPhysics, replaceChildren),
    KL_SAVE_WORD(klPhysics, floorHeight),
    KL_SAVE_WORD(klPhysics, stepHeight),
    KL_SAVE_WORD(klPhysics, minClimb),
    KL_SAVE_WORD(klPhysics, stepProbe),
    KL_SAVE_WORD(klPhysics, lastRise),
    KL_SAVE_WORD(klPhysics, facingLimit),
    KL_SAVE_WORD(klPhysics, cylHeight),
    KL_SAVE_WORD(klPhysics, cylDiameter),
    KL_SAVE_WORD(klPhysics, sweepShape),
    KL_SAVE_WORD(klPhysics, fromBottom),
    KL_SAVE_WORD(klPhysics, stepUp),
    KL_SAVE_WORD(klPhysics, slide),
    KL_SAVE_HANDLE_LIST(klPhysics, ignored),
    KL_SAVE_VECTOR(klPhysics, measuredVelocity),
    KL_SAVE_VECTOR(klPhysics, frameStart),
    KL_SAVE_END};

klPhysics* klGobPhysicsCreate(void);
void klGobPhysicsFree(KLGOB* gob);
void klGobPhysicsReset(klPhysics* physics);  // every vector from the input velocity to the acceleration := 0
void klGobPhysicsStep(KLGOB* gob, KLSCENE* scene);
void klGobPhysicsAddRise(KLSCENE* scene, KLGOB* gob, const fvector* v);
void klGobPhysicsAddLift(KLSCENE* scene, KLGOB* gob, const fvector* v);

// The object update's and the scene update's fixed points.
void klGobPhysicsFrameStart(KLGOB* gob);     // frame-start position := position
void klGobPhysicsZeroCarried(KLGOB* gob);    // end velocity, platform velocity and lift := 0
int  klGobPhysicsWantsReplace(KLGOB* gob);   // the re-place-children field
void klGobPhysicsMeasureVelocity(KLGOB* gob, float dt);
