// The component entry points that the scene and the object update call at
// their fixed points and that have no module yet. Each group belongs to
// its own module; until that module lands its entries are the do-nothing
// definitions in klcomp.cpp, which the module then takes over.
#pragma once

#include <cstdint>

#include "kelm/klmath.h"
#include "zent/kllist.h"

struct KLGOB;
struct KLSCENE;

// Model instance (kelm/klgobgm.h; animation: kelm/klanim.h).
struct klModelData;
int  klGobGMIsWorldModel(KLGOB* gob);
int  klGobGMGetTotalSlots(KLGOB* gob);
int  klGobGMBuildIfLoaded(KLGOB* gob);  // builds an unbuilt instance whose ".mod" has loaded; 1 when it did
void klGobGMSetTransparency(KLGOB* gob, float value);
int  klGobGMGetBoundingSphere(KLGOB* gob, fvector* centre, float* radius);
void klGobPlaceSlotChildren(KLSCENE* scene, KLGOB* gob);
void klGobGMFree(KLGOB* gob);

