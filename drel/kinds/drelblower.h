// Blowers: force-field objects that push what has physics along an air
// stream, away from a centre or out of an axis (a negative strength pulls).
// The factory makes them for types 500 to 502; the black hole makes its
// own; scripts switch them and set the stream's length.
#pragma once
#include <cstdint>

#include "drel/drelgob.h"

enum { DREL_BLOWER_STREAM = 1, DREL_BLOWER_SPHERE = 2, DREL_BLOWER_PUSHOUT = 3 };
enum {
  DREL_BLOWERF_ALL = 0x1,      // affects every object, not only Kurt under his chute
  DREL_BLOWERF_TUMBLE = 0x2,   // walkers in the field tumble
};

// The class data, saved as six 4-byte fields in this order.
struct drelBlowerData {
  int32_t enabled;
  int32_t shape;   // DREL_BLOWER_
  float radius;
  float length;    // of the stream and the push-out span along the blower's Z axis
  float strength;  // speed units; negative pulls
  int32_t flags;   // DREL_BLOWERF_
};
enum { DREL_BLOWER_SAVE_SIZE = 24 };

// Class GOBCLASS_BLOWER, enabled, shape 0 (no force) until a shape is set;
// marks the object as a force field. The object needs a record.
void drelBlowerCreate(KLGOB* gob);
void drelBlowerSetShape(KLGOB* blower, int shape, float radius, float length, float strength, int flags);

// For scripts and kinds. Anything that is not a blower is left alone.
void drelBlowerEnable(KLGOB* blower);
void drelBlowerDisable(KLGOB* blower);
void drelBlowerSetLength(KLGOB* blower, float length);
int drelBlowerIsEnabled(KLGOB* gob);      // 0 for anything but an enabled blower
drelBlowerData* drelBlowerDataOf(KLGOB* gob);   // null unless a blower with its data

// The class operation: the force the blower puts on gob (force starts zero).
void drelBlowerForceField(KLGOB* blower, KLGOB* gob, fvector* force);

void drelBlowerKindRegister(void);   // the class and the set-ups of 500 to 502
