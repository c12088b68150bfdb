/*
 * Sight tests between game objects, measured between eye points. drelAILineOfSight passes a target
 * only when it lies inside the viewer's view cone and within range, and also, when a scene exists,
 * when no ray between the two eye points hits anything. drelAIRayBlocked casts a ray half a unit
 * above an object's position toward a point. drelAIWalkerInLine asks whether any walker's body
 * cylinder crosses the line between two eye points.
 */
#include "drel/drelsight.h"

#include <cmath>

#include "kelm/klgeom.h"
#include "kelm/klhooks.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klray.h"
#include "kelm/klscene.h"

// Ray filter that passes an object lacking a physics component; a null object gives 0.
int drelGobHasNoPhysics(KLGOB* gob) { return gob && !gob->physics; }

int drelGobIsStaticSolid(KLGOB* gob) {
  return drelGobHasRecord(gob) && !gob->physics && drelGobClassId(gob) != GOBCLASS_INERT;
}
int drelGobIsStaticObject(KLGOB* gob) { return gob && gob->record && !gob->physics; }

void drelEyePoint(const KLGOB* gob, fvector* out) {
  *out = gob->position;
  if (gob->record) out->z += gob->record->bullseyeHeight;
}

float drelAIFacingDot(const KLGOB* viewer, const KLGOB* target) {
  if (!viewer || !target) return 0;
  return FacingDot(&viewer->position, &viewer->orientation, &target->position);
}

int drelAILineOfSight(KLGOB* viewer, KLGOB* target, float fov, float range) {
  if (!viewer || !target) return 0;
  fvector e1, e2;
  drelEyePoint(viewer, &e1);
  drelEyePoint(target, &e2);
  // The cone check: fov is the full angle, so with fov π/2 the facing dot must exceed cos(π/4) ≈
  // 0.707; written as a negated comparison so a NaN dot also fails.
  if (!(cosf(fov * 0.5f) < drelAIFacingDot(viewer, target))) return 0;
  if (Distance(&e1, &e2) > range) return 0;
  KLSCENE* scene = drelGetScene();
  // Without a scene only the cone and range decide, and the target counts as seen.
  if (!scene) return 1;
  klContact c;
  return !klRayLineOfSight(scene, &e1, &e2, &c, KLGOB_NONE, 0);
}

int drelAIRayBlocked(KLGOB* gob, const fvector* point) {
  KLSCENE* scene = drelGetScene();
  if (!gob || !point || !scene) return 0;
  fvector from = gob->position, to = *point;
  // Both ends are raised 0.5 above the positions; any hit at all counts as blocked.
  from.z += 0.5f;
  to.z += 0.5f;
  return klRayCast(scene, &from, &to, 0, nullptr, nullptr, drelGobHasNoPhysics, klRaySolidFilter) != 0;
}

int drelAIWalkerInLine(KLGOB* viewer, KLGOB* target) {
  KLSCENE* scene = drelGetScene();
  if (!viewer || !target || !scene) return 0;
  fvector e1, e2;
  drelEyePoint(viewer, &e1);
  drelEyePoint(target, &e2);
  KLGOB* gob;
  // Walks the scene's model list until klGobResolveAt gives null.
  for (int i = 0; (gob = klGobResolveAt(&scene->modelList, i)); i++) {
    if (gob == viewer || gob == target || drelGobClassId(gob) != GOBCLASS_WALKER) continue;
    const klPhysics* p = gob->physics;
    // Walkers without physics or with a non-positive cylinder size cannot block.
    if (!p || !(p->cylDiameter > 0) || !(p->cylHeight > 0)) continue;
    if (SegmentCylinderIntersect(&e1, &e2, &gob->position, p->cylDiameter * 0.5f, p->cylHeight, nullptr, nullptr))
      return 1;
  }
  return 0;
}
