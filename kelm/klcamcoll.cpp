// The camera's collision step: after the follow camera has been placed, a
// sphere sweep and a ray from the look point hold it off walls.
#include "kelm/klbump.h"
#include "kelm/klcamera.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klray.h"
#include "kelm/klscene.h"

int klGobGCRayFilter(KLGOB* gob) { return gob && !gob->physics && !klGobIsStaticWorld(gob); }

int klGobGCRayFilter2(KLGOB* gob) { return gob && (klGobIsStaticWorld(gob) || !gob->physics); }

// The position moves in front of the hit by the collision radius; 1 when
// the camera's own cylinder asks the update to end there.
static int rayPull(KLSCENE* scene, KLGOB* gob, const fvector* look, const fvector* forward) {
  klContact c;
  klContactInit(&c);
  if (!klRayCast(scene, look, &gob->position, 1, &c, nullptr, klGobGCRayFilter, klRaySolidFilter)) return 0;
  if (gob->physics && gob->physics->cylDiameter > 0) {
    fvector off = *forward;
    gob->position = *VectorAdd(&c.point, VectorMul(&off, gob->camera->collisionRadius));
    return 1;
  }
  gob->position = c.point;
  return 0;
}

void klGobGCCollide(KLSCENE* scene, KLGOB* gob, KLGOB* target) {
  if (!scene || !gob || !gob->camera || !target) return;
  klCamera* cam = gob->camera;
  fvector look = target->position, forward;
  look.z += cam->height + (drelDeathIsEnabled() ? 0.25f : 0);
  QuatYDir(&forward, &gob->orientation);
  klContact c;
  klContactInit(&c);
  switch (cam->collisionMode) {
    case 1:
      if (klBumpWorld(scene, 1, KL_SHAPE_SPHERE, 0, cam->collisionRadius, 0, &look, &gob->position, &c, gob,
                      klRaySolidFilter))
        gob->position = c.point;
      rayPull(scene, gob, &look, &forward);
      break;
    case 2:
      if (klRayCast(scene, &look, &gob->position, 1, &c, target, klGobGCRayFilter2, klRaySolidFilter)) {
        fvector off = forward;
        gob->position = *VectorAdd(&c.point, VectorMul(&off, cam->collisionRadius));
      }
      break;
    case 3:
      if (klBumpWorld(scene, 1, KL_SHAPE_SPHERE, 0, cam->collisionRadius, 0, &look, &gob->position, &c, gob,
                      klRaySolidFilter)) {
        gob->position = c.point;
        rayPull(scene, gob, &look, &forward);
      }
      break;
    default:
      break;
  }
}
