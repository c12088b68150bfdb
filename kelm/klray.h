// Ray casts: a segment against the models of a scene, world models through
// their tree, other models slot by slot (box, then the triangles of the
// strips), each in its own space; hits come back in world space.
#pragma once

#include "kelm/klcoll.h"

struct KLSCENE;

int klRayCast(KLSCENE* scene, const fvector* from, const fvector* to, int nearest, klContact* out, KLGOB* skip,
              klGobFilter gobFilter, klContactFilter contactFilter);
// Only objects without physics block the line unless allObjects is set.
int klRayLineOfSight(KLSCENE* scene, const fvector* from, const fvector* to, klContact* out, klGobHandle skip,
                     int allObjects);
// One model; previous: the start is taken into object and slot space with
// the transforms of the start of the frame.
int klRayGob(KLGOB* gob, int mask, const fvector* from, const fvector* to, int nearest, klContact* out, KLGOB* mover,
             klContactFilter filter, int previous);
int klRaySolidFilter(KLGOB* user, klContact* contact);
