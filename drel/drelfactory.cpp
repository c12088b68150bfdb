/*
 * Creates game objects and fills their per-kind set-ups. drelCreateObject makes the engine object,
 * attaches it, writes its record (type, model name, four parameter words) and then runs the set-up
 * that drelCoreKindsRegister filed for the type, so every set-up can read the parameters. The
 * script forms first refuse non-finite placements and boxes and only then create anything. The
 * star field comes from a resource whose bytes drelStarFileLoaded empties unless they carry the
 * star header; drelStarsParse and drelCreateStars turn those bytes into emitter particles.
 */
#include "drel/drelfactory.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "drel/drelbind.h"
#include "drel/dreldialog.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/drelscript.h"
#include "kelm/klcamera.h"
#include "kelm/klemit.h"
#include "kelm/klgobgm.h"
#include "kelm/kllight.h"
#include "kelm/klres.h"
#include "kelm/klscene.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"

// memcpy keeps the float's exact bit pattern in the word, so drelParamFloat can read back the same
// float; a value conversion would truncate it instead.
uint32_t drelParamFromFloat(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A missing record and any index outside 0 to 3 both give 0, so a set-up reading an unset
// parameter gets 0, not a fault.
float drelParamFloat(const KLGOB* gob, int index) {
  if (!drelGobHasRecord(gob) || index < 0 || index > 3) return 0;
  float f;
  memcpy(&f, &gob->record->parameters[index], sizeof f);
  return f;
}

int drelParamInt(const KLGOB* gob, int index) { return drelNumberToInt(drelParamFloat(gob, index)); }

// The raw word is handed back as a handle, unconverted; with no record or a bad index the result
// is KLGOB_NONE.
klGobHandle drelParamHandle(const KLGOB* gob, int index) {
  return drelGobHasRecord(gob) && index >= 0 && index <= 3 ? gob->record->parameters[index] : KLGOB_NONE;
}

KLGOB* drelCreateObject(const char* name, int type, KLSCENE* scene, KLGOB* parent, int slot,
                        const fvector* position, const quaternion* orientation, const char* model,
                        const uint32_t params[4]) {
  // A null name becomes the empty string, and the empty name later skips the script global.
  KLGOB* gob = klGobCreate(name ? name : "");
  if (!gob) return nullptr;
  // The object is attached before its record exists, so on a record failure it must be deleted
  // again rather than left in the scene.
  klGobAttach(scene, parent, gob, slot);
  if (position) gob->position = *position;
  if (orientation) gob->orientation = *orientation;
  drelGobRecord* r = drelGobRecordCreate(gob);
  if (!r) {
    klGobDelete(gob);
    return nullptr;
  }
  r->type = (uint16_t)type;
  if (model) {
    strncpy(r->modelName, model, sizeof r->modelName - 1);
    r->modelName[sizeof r->modelName - 1] = 0;
  }
  if (params) memcpy(r->parameters, params, sizeof r->parameters);
  // The set-up runs only after type, model name and parameters are in the record: setupLight and
  // setupDialogPanel read their values through drelParamFloat and drelParamInt.
  if (drelSetupFn setup = drelKindsFindSetup(type)) setup(gob, scene, parent, model);
  // The script global of the object's name is set last, so the script sees an object whose set-up
  // has already run.
  if (gob->name && gob->name[0]) {
    drelScript([&] {
      drelPushGob(gob);
      lua_setglobal(gob->name);
    });
  }
  return gob;
}

namespace {

// Nothing is made at a non-finite place or orientation.
KLGOB* createFromScript(const char* function, const char* name, int type, KLSCENE* scene, KLGOB* parent, int slot,
                        float x, float y, float z, float qw, float qx, float qy, float qz, const char* model, float p0,
                        float p1, float p2, float p3) {
  const float placement[] = {x, y, z, qw, qx, qy, qz};
  // All seven values are checked before any object exists, so a refusal here leaves nothing to
  // undo.
  if (!drelFinitePlacement(function, placement, 7)) return nullptr;
  fvector at = {x, y, z};
  quaternion facing = {qw, qx, qy, qz};
  uint32_t params[4] = {drelParamFromFloat(p0), drelParamFromFloat(p1), drelParamFromFloat(p2),
                        drelParamFromFloat(p3)};
  return drelCreateObject(name, type, scene, parent, slot, &at, &facing, model, params);
}

// Entries 1, 2, 3 of a script table; false unless all three are numbers.
// A number that is not finite as a float raises the binding door's error.
bool readCorner(lua_Object t, const char* corner, fvector* out) {
  if (!lua_istable(t)) return false;
  float v[3];
  for (int i = 0; i < 3; i++) {
    lua_pushobject(t);
    lua_pushnumber(i + 1);
    lua_Object n = lua_rawgettable();
    if (!lua_isnumber(n)) return false;
    // The float is checked after narrowing from the script's double, because a finite double can
    // still overflow a float.
    v[i] = drelBindFloat(lua_getnumber(n));
    if (!AllFinite(&v[i], 1)) {
      char field[64];
      snprintf(field, sizeof field, "drelRegisterObject: %s[%d]", corner, i + 1);
      drelBindFloatField(lua_getnumber(n), field);
    }
  }
  *out = {v[0], v[1], v[2]};
  return true;
}

enum BoxRead { kNoBox, kBox, kBoxRefused };

// The box of drelRegisterObject's two tables. Its corners and the sphere
// the engine makes of them (culling, lights) must be finite: the box goes
// into the instant save with the model.
BoxRead readBox(lua_Object boxMin, lua_Object boxMax, fvector* lo, fvector* hi) {
  // Either table missing means no box, and the model keeps the bounds it already has.
  if (boxMin == LUA_NOOBJECT || boxMax == LUA_NOOBJECT) return kNoBox;
  BoxRead got = kNoBox;
  drelScript([&] {
    got = kBoxRefused;   // what a corner's refusal, which ends the body here, leaves
    // The second corner is read only when the first one was read as numbers.
    got = readCorner(boxMin, "box minimum", lo) && readCorner(boxMax, "box maximum", hi) ? kBox : kNoBox;
  });
  if (got != kBox) return got;
  // The sphere's centre is lo moved halfway toward hi, and its radius is the distance from there
  // to hi: lo (0,0,0) and hi (2,0,0) give centre (1,0,0) and radius 1.
  fvector centre = *lo;
  VectorLerp(&centre, hi, 0.5f);
  const float sphere[] = {centre.x, centre.y, centre.z, Distance(&centre, hi)};
  return drelFinitePlacement("drelRegisterObject", sphere, 4) ? kBox : kBoxRefused;
}

// Little-endian whatever the host. The top byte is widened to uint32_t before shifting so that a
// byte of 128 or more does not shift into an int's sign bit.
uint32_t readU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
float readF32(const uint8_t* p) {
  uint32_t bits = readU32(p);
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

// A null pointer or fewer than 8 bytes fails before any byte is read.
int hasStarHeader(const void* data, size_t size) {
  auto* p = static_cast<const uint8_t*>(data);
  return data && size >= 8 && readU32(p) == DREL_STARS_MAGIC && readU32(p + 4) == DREL_STARS_VERSION;
}

void giveModel(KLGOB* gob, const char* model) {
  // An existing model is kept, so a set-up never replaces a model given earlier.
  if (model && model[0] && !gob->model) gob->model = klGobGMCreate(model);
}

int isCheckpoint(const char* model) { return model && strcmp(model, "checkpoint") == 0; }

void setupDefaultCamera(KLGOB* gob, KLSCENE*, KLGOB*, const char*) {
  gob->camera = klGobGCCreate();
  drelModeSetDefaultCamera(gob);
}

void setupCamera(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { gob->camera = klGobGCCreate(); }

void setupModel(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) { giveModel(gob, model); }

void setupModelUnlessCheckpoint(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) {
  if (!isCheckpoint(model)) giveModel(gob, model);
}

void setupLadderSpot(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { giveModel(gob, "ladderspot"); }

void setupRoom(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) {
  giveModel(gob, model);
  // The model is given before stasis, so the room enters stasis already holding its model.
  klGobEnterStasis(gob);
}

void setupLight(KLGOB* gob, KLSCENE*, KLGOB*, const char*) {
  KLGOBLIGHT* light = klGobGLCreate();
  if (!light) return;
  gob->light = light;
  // Parameter 0 holds a packed colour: 0xFF8000 gives red 1.0, green 128/255 ≈ 0.50 and blue 0.
  uint32_t rgb = (uint32_t)drelParamInt(gob, 0);
  light->colour = {(float)((rgb >> 16) & 0xff) / 255.0f, (float)((rgb >> 8) & 0xff) / 255.0f,
                   (float)(rgb & 0xff) / 255.0f};
  light->radius = drelParamFloat(gob, 1);
  light->brightness = drelParamFloat(gob, 2);
  // Values of 10 and above set castsShadows and are reduced by 10 before becoming the type: 12
  // gives a shadowing light of type 2.
  float kind = drelParamFloat(gob, 3);
  light->castsShadows = kind >= 10;
  if (kind >= 10) kind -= 10;
  light->type = (uint32_t)drelNumberToInt(kind);
  light->on = 1;
  light->affects = 2;
}

void setupStars(KLGOB* gob, KLSCENE*, KLGOB*, const char* model) {
  gob->position = {0, 0, 0};
  klEmitter* e = klGobEmitterCreate(DREL_STARS_MAX);
  if (!e) return;
  gob->emitter = e;
  klGobEmitterSetTexture(e, model && model[0] ? model : "lightflare02");
  ztResourceRecord* r = klResourceLookup("stars", ".sta");
  if (!r) return;
  ztGetResource(r);
  // Static, so the buffer of DREL_STARS_MAX records is not on the stack. Every call shares it, and
  // its stars are copied into particles before the resource is released.
  static drelStar stars[DREL_STARS_MAX];
  // The size is passed as 0 when the loader left no data, so drelStarsParse returns 0 stars.
  int n = drelStarsParse(r->data, r->data ? r->size : 0, stars, DREL_STARS_MAX);
  drelCreateStars(gob, stars, n, 5000.0f);
  ztReleaseResource(r);
}

void setupChunk(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelChunkCreate(gob, "chunk00"); }

void setupDialogPanel(KLGOB* gob, KLSCENE*, KLGOB*, const char*) {
  drelDialogPanelCreate(gob, drelParamInt(gob, 0), drelParamInt(gob, 1), drelParamFloat(gob, 2), drelParamInt(gob, 3));
}

}  // namespace

void drelFactoryGiveModel(KLGOB* gob, const char* model) { giveModel(gob, model); }

KLGOB* drelCreateObjectLua(const char* name, int type, KLSCENE* scene, KLGOB* parent, const char* slotName, float x,
                           float y, float z, float qw, float qx, float qy, float qz, const char* model, float p0,
                           float p1, float p2, float p3) {
  // With no parent or no slot name the slot is -1, so the object is not placed on a slot.
  int slot = parent && slotName ? klGobGMGetSltIndexByName(parent, slotName) : -1;
  return createFromScript("drelCreateObjectLua", name, type, scene, parent, slot, x, y, z, qw, qx, qy, qz, model, p0,
                          p1, p2, p3);
}

KLGOB* drelRegisterObject(const char* name, int type, KLSCENE* scene, KLGOB* parent, int slot, float x, float y,
                          float z, float qw, float qx, float qy, float qz, const char* model, float p0, float p1,
                          float p2, float p3, lua_Object boxMin, lua_Object boxMax, int stasis) {
  fvector lo, hi;
  // The box is read before the object is created, so a refused box creates nothing.
  const BoxRead box = readBox(boxMin, boxMax, &lo, &hi);
  if (box == kBoxRefused) return nullptr;
  KLGOB* gob = createFromScript("drelRegisterObject", name, type, scene, parent, slot, x, y, z, qw, qx, qy, qz, model,
                                p0, p1, p2, p3);
  if (!gob) return nullptr;
  // The box is stored only on an existing model instance; an object whose set-up gave no model
  // silently drops it.
  if (gob->model && box == kBox) {
    gob->model->boxMin = lo;
    gob->model->boxMax = hi;
  }
  if (stasis) klGobEnterStasis(gob);
  return gob;
}

int drelStarsParse(const void* data, size_t size, drelStar* out, int max) {
  if (!hasStarHeader(data, size) || max <= 0) return 0;
  auto* p = static_cast<const uint8_t*>(data) + 8;
  // Whole 12-byte records after the 8-byte header: 38 bytes give (38 - 8) / 12 = 2 stars, and the
  // last 6 bytes are ignored.
  size_t records = (size - 8) / 12;
  int n = records < (size_t)max ? (int)records : max;
  for (int i = 0; i < n; i++, p += 12) out[i] = {readF32(p), readF32(p + 4), readF32(p + 8)};
  return n;
}

int drelCreateStars(KLGOB* gob, const drelStar* stars, int count, float radius) {
  klEmitter* e = gob ? gob->emitter : nullptr;
  if (!e || !e->particles) return 0;
  // count is clamped to the particles the emitter was made with, and a negative count to 0.
  if (count > e->capacity) count = e->capacity;
  if (count < 0) count = 0;
  for (int i = 0; i < count; i++) {
    const drelStar& s = stars[i];
    float ce = cosf(s.elevation);
    klParticle& p = e->particles[i];
    // Spherical to Cartesian on a sphere of the given radius: azimuth 0 and elevation 0 give
    // (radius, 0, 0).
    p.position = {radius * cosf(s.azimuth) * ce, radius * sinf(s.azimuth) * ce, radius * sinf(s.elevation)};
    // Brightness rises as magnitude falls: magnitude 8.54 gives 1 × 0.125 = 0.125 and velocity
    // {0.125, 43, 0}. Any magnitude giving 1 or more is capped at 1.
    float b = powf(1.37f, 8.54f - s.magnitude) * 0.05f * 2.5f;
    if (!(b < 1)) b = 1;   // NaN too: a magnitude no number is a full star
    p.velocity = {b, b * 280 + 8, 0};
    p.age = 0;
    p.cell = 0;
  }
  e->updateType = 99;
  e->drawStyle = 1;
  e->rate = 0;
  e->active = 1;
  // Particles 0 to count - 1 are all live: tail 0, head count.
  e->liveCount = count;
  e->tail = 0;
  e->head = count;
  return count;
}

void drelStarFileLoaded(ztResourceRecord* r) {
  if (!r || !r->data) return;
  if (r->type == ZT_RES_KAT) {
    size_t len = strlen(r->name);
    if (len >= 2 && strcmp(r->name + len - 2, "d0") == 0) return;
  }
  // Data with the star header is kept. Any other data is freed and the record is left with no data
  // and size 0, which setupStars then reads as zero stars.
  if (hasStarHeader(r->data, r->size)) return;
  ztFreeData(r->data, ZT_HERE);
  r->data = nullptr;
  r->size = 0;
}

void drelStarFileHandlers(void) {
  ztSetResourceHandlers(ZT_RES_STARS, drelStarFileLoaded, nullptr);
  ztSetResourceHandlers(ZT_RES_KAT, drelStarFileLoaded, nullptr);
}

// Each row names the set-up that drelCreateObject runs for that type. Rows 624 and 710 share
// setupModel, and rows 520 and 800 share setupModelUnlessCheckpoint.
void drelCoreKindsRegister(void) {
  drelKindsSetupRow(DREL_FACTORY_ROW_110, setupDefaultCamera);
  drelKindsSetupRow(DREL_FACTORY_ROW_111, setupCamera);
  drelKindsSetupRow(DREL_FACTORY_ROW_520, setupModelUnlessCheckpoint);
  drelKindsSetupRow(DREL_FACTORY_ROW_575, setupLadderSpot);
  drelKindsSetupRow(DREL_FACTORY_ROW_601, setupStars);
  drelKindsSetupRow(DREL_FACTORY_ROW_624, setupModel);
  drelKindsSetupRow(DREL_FACTORY_ROW_710, setupModel);
  drelKindsSetupRow(DREL_FACTORY_ROW_800, setupModelUnlessCheckpoint);
  drelKindsSetupRow(DREL_FACTORY_ROW_802, setupLight);
  drelKindsSetupRow(DREL_FACTORY_ROW_803, setupRoom);
  drelKindsSetupRow(DREL_FACTORY_ROW_900, setupChunk);
  drelKindsSetupRow(DREL_FACTORY_ROW_1000, setupDialogPanel);
}
