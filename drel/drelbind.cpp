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

namespace {
// The fields' door: the value as it is stored, or the refusal of text.
float storedFloat(double d, const std::string& text) {
  const float f = drelBindFloat(d);
  if (!std::isfinite(f)) refuseNumber(text);
  return f;
}
}  // namespace

float drelBindFloatField(double d, const char* field) { return storedFloat(d, std::string(field) + ": value"); }

void drelBindStoreVector(fvector* place, const fvector* value, const char* function) {
  const std::string text = std::string(function) + ": result";
  const fvector v = {storedFloat(value->x, text), storedFloat(value->y, text), storedFloat(value->z, text)};
  *place = v;
}

void drelBindRefuseNil(const char* expected) {
  std::string text = "invalid type in variable assignment.\n     value is 'nil'; '";
  text += expected;
  text += "' expected.\n";
  lua_error(text.c_str());
}

// A value is the kind in its top byte, a scope in the 24 bits below and a
// reference in the low 32 bits; no value is null. Objects and their parts
// are referred to by handle in the scope of the instant loads made before
// them: a load gives its objects back their saved handles, and a value kept
// from before must not name one of them.
static_assert(sizeof(void*) >= 8, "a script value holds a kind, a scope and a reference");
namespace {

constexpr uint32_t kScopeMask = 0xffffff;
uint32_t loadScope = 1;

struct Named {
  uint32_t scope, ref;
};

void* encode(int kind, Named n) {
  return (void*)((uintptr_t)kind << 56 | (uintptr_t)(n.scope & kScopeMask) << 32 | (uintptr_t)n.ref);
}

// Records the game keeps by number: menus, items and scripts' lights.
struct Kept {
  const void* record;
  int kind;
};
struct KeptRecords {
  std::unordered_map<uint32_t, Kept> byNumber;
  std::unordered_map<const void*, uint32_t> numberOf;
  uint32_t last = 0;
};
KeptRecords& kept(void) {
  static KeptRecords k;
  return k;
}

uint32_t keep(const void* p, int kind) {
  KeptRecords& k = kept();
  auto found = k.numberOf.find(p);
  if (found != k.numberOf.end()) {
    if (k.byNumber[found->second].kind == kind) return found->second;
    k.byNumber.erase(found->second);
  }
  do {
    if (++k.last == 0) k.last = 1;
  } while (k.byNumber.count(k.last));
  k.byNumber[k.last] = {p, kind};
  k.numberOf[p] = k.last;
  return k.last;
}

// How each kind names a live record and finds it again; a kind's row gives
// false or null for a record or a value of nothing.
struct KindRow {
  bool (*name)(const void* record, Named* n);
  void* (*find)(Named n, int kind);
};

template <size_t Part>
bool nameGobPart(const void* record, Named* n) {
  const auto* gob = reinterpret_cast<const KLGOB*>(static_cast<const char*>(record) - Part);
  *n = {loadScope, gob->handle};
  return true;
}
template <size_t Part>
void* findGobPart(Named n, int) {
  KLGOB* gob = n.scope == loadScope ? klGobFromHandle(n.ref) : nullptr;
  return gob ? reinterpret_cast<char*>(gob) + Part : nullptr;
}

bool nameSound(const void* record, Named* n) {
  const auto* sound = static_cast<const KLGOBSOUND*>(record);
  const KLGOB* owner = klGobSoundOwner(sound);
  if (!owner) return false;
  *n = {owner->handle & 0xffffu, sound->serial};
  return true;
}
void* findSound(Named n, int) {
  if (n.scope >= KLGOB_MAX_HANDLES) return nullptr;
  const uint16_t slot = (uint16_t)n.scope;
  return klGobSoundFind(klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(slot), slot)), n.ref);
}

// A light made for a script is the script's alone (no script function puts
// it on an object, so nothing frees it): it is kept from its first value on.
bool nameLight(const void* record, Named* n) {
  *n = {0, keep(record, DREL_BIND_LIGHT)};
  return true;
}
bool nameKept(const void* record, Named* n) {
  auto found = kept().numberOf.find(record);
  if (found == kept().numberOf.end()) return false;
  *n = {0, found->second};
  return true;
}
void* findKept(Named n, int kind) {
  auto found = kept().byNumber.find(n.ref);
  return n.scope == 0 && found != kept().byNumber.end() && found->second.kind == kind
             ? const_cast<void*>(found->second.record)
             : nullptr;
}

constexpr size_t kPosition = offsetof(KLGOB, position), kOrientation = offsetof(KLGOB, orientation);
const KindRow kKinds[] = {
    {nullptr, nullptr},
    {nameGobPart<0>, findGobPart<0>},                        // DREL_BIND_GOB
    {nameGobPart<kPosition>, findGobPart<kPosition>},        // DREL_BIND_POSITION
    {nameGobPart<kOrientation>, findGobPart<kOrientation>},  // DREL_BIND_ORIENTATION
    {nameSound, findSound},                                  // DREL_BIND_SOUND
    {nameLight, findKept},                                   // DREL_BIND_LIGHT
    {nameKept, findKept},                                    // DREL_BIND_MENU
    {nameKept, findKept},                                    // DREL_BIND_MENUITEM
};
constexpr int kKindCount = (int)(sizeof kKinds / sizeof kKinds[0]);
static_assert(kKindCount == DREL_BIND_MENUITEM + 1, "a row for every kind");

}  // namespace

void* drelBindValue(const void* record, int kind) {
  Named n;
  if (!record || kind <= 0 || kind >= kKindCount || !kKinds[kind].name(record, &n)) return nullptr;
  return encode(kind, n);
}

void* drelBindRecord(void* value, int kind) {
  const uintptr_t v = (uintptr_t)value;
  if (kind <= 0 || kind >= kKindCount || (int)(v >> 56) != kind) return nullptr;
  return kKinds[kind].find({(uint32_t)(v >> 32) & kScopeMask, (uint32_t)v}, kind);
}

void drelBindKeep(const void* record, int kind) {
  if (record) keep(record, kind);
}

void drelBindForget(const void* record) {
  KeptRecords& k = kept();
  auto found = k.numberOf.find(record);
  if (found == k.numberOf.end()) return;
  k.byNumber.erase(found->second);
  k.numberOf.erase(found);
}

void drelBindGobValuesEnd(void) {
  if (++loadScope > kScopeMask) loadScope = 1;
}

KLSCENE* drelBindScene(void* p) { return klSceneIsLive(p) ? (KLSCENE*)p : nullptr; }

int drelBindPlayBackGuard(const void* data, int size) {
  const ztResourceRecord* r = ztFindLoadedData(data);
  return r && size >= 0 && (uint32_t)size <= r->size;
}
