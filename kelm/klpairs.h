// Candidates of the object pass: the cylinder objects of a physics list
// hashed into square cells twice as wide as the widest cylinder, so that
// two cylinders that can touch lie in the same or neighbouring cells.
// Candidates come out as list indices in ascending order; the caller runs
// its exact test on each, so a candidate too many costs time, never a
// result.
#pragma once

#include "kelm/klgob.h"

// An object that takes part: physics, a model and cylinder mode 1.
int klPairsTakesPart(const KLGOB* gob);
// Hashes the list's objects by their positions now; 0 when fewer than two
// take part.
int klPairsBuild(klList* physicsList);
// The indices >= from of objects that may touch a cylinder of the given
// diameter standing at p; valid until the next call.
int klPairsNear(const fvector* p, float diameter, int from, const int** out);

// What the last build read of the objects, by list index: each one's place
// and cylinder, and whether it takes part. Null and a count of 0 when the
// copies cannot stand for the objects (no build, or one that answered 0;
// an object listed twice).
typedef struct klPairsObject {
  fvector position;
  float halfHeight, diameter;
  int takesPart;
} klPairsObject;
const klPairsObject* klPairsObjects(int* count);
