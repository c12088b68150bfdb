// The object factory, through which every game object is made, and core's
// own set-ups: cameras, scenery, portals, lights, rooms, the star field and
// debris chunks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "drel/drelgob.h"

struct KLSCENE;
struct ztResourceRecord;

// The four creation parameters are 32-bit words: a number's float bits, or
// an object's handle bits.
uint32_t drelParamFromFloat(float value);
float drelParamFloat(const KLGOB* gob, int index);
int drelParamInt(const KLGOB* gob, int index);   // the float truncated
klGobHandle drelParamHandle(const KLGOB* gob, int index);

// Null when no object can be made. parent null: the scene's root; slot -1:
// not on a slot; position, orientation and model may be null.
KLGOB* drelCreateObject(const char* name, int type, KLSCENE* scene, KLGOB* parent, int slot,
                        const fvector* position, const quaternion* orientation, const char* model,
                        const uint32_t params[4]);

// The model instance of a set-up's model name, unless the name is empty or
// the object has one.
void drelFactoryGiveModel(KLGOB* gob, const char* model);

// The script forms. A slot name is looked up on the parent's model (none:
// -1); the orientation is w, x, y, z.
KLGOB* drelCreateObjectLua(const char* name, int type, KLSCENE* scene, KLGOB* parent, const char* slotName, float x,
                           float y, float z, float qw, float qx, float qy, float qz, const char* model, float p0,
                           float p1, float p2, float p3);
// Then, when the object has a model instance and boxMin and boxMax are
// tables, their entries 1, 2, 3 become the instance's bounding box (any
// other value leaves it); stasis non-zero puts the object in stasis.
KLGOB* drelRegisterObject(const char* name, int type, KLSCENE* scene, KLGOB* parent, int slot, float x, float y,
                          float z, float qw, float qx, float qy, float qz, const char* model, float p0, float p1,
                          float p2, float p3, lua_Object boxMin, lua_Object boxMax, int stasis);

// The star field's file: a header of 2004 and 1 (little-endian 32-bit
// words), then 12-byte records of azimuth, elevation (radians) and
// magnitude as floats.
enum { DREL_STARS_MAX = 3200, DREL_STARS_MAGIC = 2004, DREL_STARS_VERSION = 1 };
struct drelStar {
  float azimuth, elevation, magnitude;
};
// The stars of a file's bytes, at most max; 0 for a file too short or with
// another header. A partial record at the end is not read.
int drelStarsParse(const void* data, size_t size, drelStar* out, int max);
// Fills the object's emitter (made for DREL_STARS_MAX) with the stars on a
// sphere of the radius; the number of stars.
int drelCreateStars(KLGOB* gob, const drelStar* stars, int count, float radius);
// The post-load step of ".sta" files and ".kat" files whose name does not
// end in "d0": bytes of another header are dropped (such a file has no stars).
void drelStarFileLoaded(ztResourceRecord* r);
void drelStarFileHandlers(void);   // registers drelStarFileLoaded with the resource table
