// The collision pass of a scene: the ride pass that carries objects standing
// on moving solid slots, then object against object (upright cylinders),
// object against world (collide-and-slide with step-up, sphere moves, single
// sweeps), the floor clamp, the contact response and the carried velocity.
// Also the contact record that every ray and sweep query fills, and the
// callback types those queries take.
#pragma once
#include <cstdint>

#include "kelm/klgob.h"
#include "kelm/klsave.h"

struct KLSCENE;

typedef struct klContact {
  klGobHandle gob;  // KLGOB_NONE none, KLGOB_NONE2 the scene's floor height
  int32_t slot;     // on that object; -1 none, 0 for a tree hit of the sweeps
  int32_t ownSlot;  // on the mover, -1
  fvector point;
  fvector normal;   // towards the mover
  uint32_t flags;   // KL_CONTACT_INSIDE
} klContact;

// As saved: the handle, the two slots, the point, the normal, the flags.
inline constexpr klSaveField klContactSaved[] = {
    KL_SAVE_WORD(klContact, gob),    KL_SAVE_WORD(klContact, slot),     KL_SAVE_WORD(klContact, ownSlot),
    KL_SAVE_VECTOR(klContact, point), KL_SAVE_VECTOR(klContact, normal), KL_SAVE_WORD(klContact, flags),
    KL_SAVE_END};

enum { KL_CONTACT_INSIDE = 0x1 };  // started in solid, no plane crossed; normal (0, 0, 1)

// Non-zero: test this object.
typedef int (*klGobFilter)(KLGOB* gob);
// Non-zero: accept the hit. The first argument is the mover (or the object
// that casts the ray); the contact is in world space.
typedef int (*klContactFilter)(KLGOB* mover, klContact* contact);
// A sweep query of the collision pass (klCollisionQuery, klCollisionQueryMesh).
typedef int (*klCollisionQueryFn)(KLSCENE* scene, int kind, const fvector* from, const fvector* to, klContact* out,
                                  KLGOB* mover, int nearest, klContactFilter filter);

void klContactInit(klContact* contact);
// Accepts a solid slot; any other hit goes to the game as a contact and is
// passed through.
int klWorldContactFilter(KLGOB* mover, klContact* contact);

// The pass's answer to one contact of a against b: the rigid bodies' impulse
// at a jittered point, then each side's contact record and the game's hook,
// b's seen from its side.
void klCollisionRespond(KLGOB* a, KLGOB* b, const klContact* contact);

void klCollisionRide(KLSCENE* scene);
void klCollisionUpdate(KLSCENE* scene);
// 1 something was hit, 0 nothing, -1 five attempts did not settle.
int klCollisionSlide(KLSCENE* scene, int kind, KLGOB* gob, const fvector* from, const fvector* to,
                     klCollisionQueryFn query, fvector* out);
