#include "drel/drelbind.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "kelm/klgob.h"
#include "kelm/klgobsnd.h"
#include "kelm/klscene.h"
#include "kelm/klvec.h"
#include "lua/lua.h"
#include "zent/ztres.h"

int drelBindInt(double d) { return ToIntSaturated(d); }

float drelBindFloat(double d) {
  // Only a finite value beyond the float range is undefined to convert.
  // Rounding to the nearest gives the largest float up to half its last
  // step above it, and an infinity from there on.
  if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
    const double halfStep = std::ldexp(1.0, 103);
    float m = std::fabs(d) < (double)FLT_MAX + halfStep ? FLT_MAX : INFINITY;
    return d < 0 ? -m : m;
  }
  return (float)d;
}

namespace {
void refuseNumber(const std::string& text) {
  // Raised, so the call never runs with the value.
  lua_error((text + " is not a finite number").c_str());
}
}  // namespace

int drelBindIntArg(double d, const char* function, int n) {
  if (std::isnan(d)) refuseNumber(std::string(function) + ": argument " + std::to_string(n));
  return drelBindInt(d);
}

float drelBindFloatArg(double d, const char* function, int n, int infinite) {
  const float f = drelBindFloat(d);
  if (std::isnan(d) || (!infinite && std::isinf(f)))
    refuseNumber(std::string(function) + ": argument " + std::to_string(n));
  return f;
}

int drelBindIntField(double d, const char* field) {
  if (std::isnan(d)) refuseNumber(std::string(field) + ": value");
  return drelBindInt(d);
}

float drelBindFloatField(double d, const char* field) {
  const float f = drelBindFloat(d);
  if (!std::isfinite(f)) refuseNumber(std::string(field) + ": value");
  return f;
}

void drelBindRefuseNil(const char* expected) {
  std::string text = "invalid type in variable assignment.\n     value is 'nil'; '";
  text += expected;
  text += "' expected.\n";
  lua_error(text.c_str());
}

// An object's script value is its handle with the number of the instant
// load it was made after above it: a load gives its objects back their
// saved handles, and a value kept from before must not name one of them.
static_assert(sizeof(void*) >= 8, "an object's script value holds a handle and a load count");
namespace {
uint32_t gobValueEra = 1;
}

void* drelBindGobValue(const KLGOB* gob) {
  if (!gob) return nullptr;
  return (void*)(((uintptr_t)gobValueEra << 32) | (uintptr_t)gob->handle);
}

KLGOB* drelBindGob(void* p) {
  const uintptr_t v = (uintptr_t)p;
  if (!p || (uint32_t)(v >> 32) != gobValueEra) return nullptr;
  return klGobFromHandle((klGobHandle)(v & 0xffffffffu));
}

void drelBindGobValuesEnd(void) {
  if (++gobValueEra == 0) gobValueEra = 1;
}

KLSCENE* drelBindScene(void* p) { return klSceneIsLive(p) ? (KLSCENE*)p : nullptr; }

KLGOBSOUND* drelBindSound(void* p) { return klGobSoundIsListed(p) ? (KLGOBSOUND*)p : nullptr; }

namespace {
std::unordered_map<const void*, int>& keptRecords(void) {
  static std::unordered_map<const void*, int> kept;
  return kept;
}
void* keptAs(void* p, int kind) {
  auto found = keptRecords().find(p);
  return found != keptRecords().end() && found->second == kind ? p : nullptr;
}
}  // namespace

void drelBindKeep(const void* p, int kind) {
  if (p) keptRecords()[p] = kind;
}

void drelBindForget(const void* p) { keptRecords().erase(p); }

drelMenu* drelBindMenu(void* p) { return (drelMenu*)keptAs(p, DREL_BIND_MENU); }
drelMenuItem* drelBindMenuItem(void* p) { return (drelMenuItem*)keptAs(p, DREL_BIND_MENUITEM); }

fvector* drelBindVector(void* p) {
  size_t offset;
  return klGobFindHolding(p, &offset) && offset == offsetof(KLGOB, position) ? (fvector*)p : nullptr;
}

quaternion* drelBindQuat(void* p) {
  size_t offset;
  return klGobFindHolding(p, &offset) && offset == offsetof(KLGOB, orientation) ? (quaternion*)p : nullptr;
}

int drelBindPlayBackGuard(const void* data, int size) {
  const ztResourceRecord* r = ztFindLoadedData(data);
  return r && size >= 0 && (uint32_t)size <= r->size;
}
