/*
 * Keeps each engine object's game record and sends its hooks on. Handler classes sit in a static
 * table indexed by class id. The record is created and destroyed here, and script methods are
 * cached per object as locked references. drelGobHasEvent looks a method up once and caches a
 * reference or DREL_LUA_NOREF; drelGobCallEvent only calls what is cached, so callers ask
 * drelGobHasEvent before they push arguments. drelSetLuaEvent keeps the script field and the cache
 * in step. Damage goes to a cached OnDamage method when one exists, else to the class handler
 * through the damage filter.
 */
#include "drel/drelgob.h"

#include <cstring>

#include "drel/drelbind.h"
#include "drel/drelkinds.h"
#include "drel/drelscript.h"
#include "kelm/klgobgm.h"
#include "tolua/tolua.h"
#include "zent/ztmem.h"

static drelGobClass classes[DREL_GOBCLASS_COUNT];

static bool validClass(int id) { return id >= 0 && id < DREL_GOBCLASS_COUNT; }
// An id outside the table reads GOBCLASS_NONE's row instead of memory past the table.
const drelGobClass* drelGobClassAt(int classId) { return &classes[validClass(classId) ? classId : GOBCLASS_NONE]; }
void drelGobClassStore(int classId, const drelGobClass& ops) {
  if (validClass(classId)) classes[classId] = ops;
}
void drelGobClassClearAll(void) {
  for (drelGobClass& c : classes) c = drelGobClass{};
}

// The bindings' conversion, so scripts' numbers read alike everywhere.
int drelNumberToInt(double value) { return drelBindInt(value); }

void drelPushGob(KLGOB* gob) {
  if (gob) tolua_pushusertype(drelBindGobValue(gob), drelGobTag());
  else lua_pushnil();
}

drelGobRecord* drelGobRecordCreate(KLGOB* gob) {
  auto* r = static_cast<drelGobRecord*>(ZT_ALLOC(sizeof(drelGobRecord), "drelGobRecord"));
  if (!r) return nullptr;
  // Zeroing first means any field that drelGobRecordStartValues leaves alone starts at 0.
  memset(r, 0, sizeof *r);
  drelGobRecordStartValues(r);
  // The record is attached only once it is set up; when the allocation fails, gob->record keeps
  // its old value.
  gob->record = r;
  return r;
}

int drelGobHasRecord(const KLGOB* gob) { return gob && gob->record; }
drelGobRecord* drelGobGetRecord(const KLGOB* gob) { return gob ? gob->record : nullptr; }
int drelGetGobType(const KLGOB* gob) { return drelGobHasRecord(gob) ? (int)gob->record->type : 0; }

const drelGobClass* drelGobClassOf(const drelGobRecord* record) {
  // The class id lives in the DREL_GOBF_CLASS bits of flags. A null record, an id past the table
  // and GOBCLASS_INERT all read as the empty class, so an inert object reaches no handler.
  unsigned id = record ? record->flags & DREL_GOBF_CLASS : 0;
  if (id >= DREL_GOBCLASS_COUNT || id == GOBCLASS_INERT) id = GOBCLASS_NONE;
  return &classes[id];
}

int drelGobClassId(const KLGOB* gob) {
  return drelGobHasRecord(gob) ? (int)(gob->record->flags & DREL_GOBF_CLASS) : 0;
}

void drelGobSetClass(KLGOB* gob, int classId) {
  if (!drelGobHasRecord(gob)) return;
  // Only the class bits change; the bits of classId outside the mask are dropped.
  gob->record->flags = (gob->record->flags & ~DREL_GOBF_CLASS) | ((uint32_t)classId & DREL_GOBF_CLASS);
}

void drelGobRecordDestroy(KLGOB* gob) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r) return;
  const drelGobClass* c = drelGobClassOf(r);
  // onDestroy runs first, while the record and its classData still exist.
  if (c->onDestroy) c->onDestroy(gob);
  if (r->classData) ZT_FREE(r->classData);
  r->classData = nullptr;
  // A spawner that still resolves from its handle is told through its kind's lostSpawn answer. A
  // stale handle or a kind without that answer is skipped.
  if (r->spawner != KLGOB_NONE) {
    KLGOB* spawner = klGobFromHandle(r->spawner);
    if (void (*lost)(KLGOB*) = spawner ? drelKindsFindAnswers(drelGobClassId(spawner)).lostSpawn : nullptr)
      lost(spawner);
  }
  // References are released only while a script state exists. Entries below 0 (absent, or never
  // looked up) hold none.
  if (lua_state) {
    for (int32_t& ref : r->eventReferences)
      if (ref >= 0) lua_unref(ref);
  }
  // The record is detached before it is freed, so drelGobGetRecord on this object reads null
  // afterwards.
  gob->record = nullptr;
  ZT_FREE(r);
}

int drelGobHasEvent(KLGOB* gob, int event) {
  drelGobRecord* r = drelGobGetRecord(gob);
  if (!r || event < 0 || event >= DREL_EVENT_COUNT) return 0;
  int32_t& ref = r->eventReferences[event];
  // -1 means never looked up. Any other value is a cached answer, a reference when 0 or above.
  if (ref != -1) return ref >= 0;
  // An error in the look-up (a tag method of the scripts) leaves it absent,
  // so it is not tried again every frame.
  ref = DREL_LUA_NOREF;
  drelScript([&] {
    drelPushGob(gob);
    lua_pushstring(drelGobEventNames[event]);
    // The look-up goes through gettable, so script tag methods can answer it. A result that is not
    // a function leaves DREL_LUA_NOREF cached.
    lua_Object method = lua_gettable();
    if (!lua_isfunction(method)) return;
    lua_pushobject(method);
    // lua_ref(1) takes the pushed method as a locked reference, which drelGobRecordDestroy or
    // drelSetLuaEvent unrefs later.
    ref = lua_ref(1);
    // The found method is also stored back on the object under the event's name.
    drelPushGob(gob);
    lua_pushstring(drelGobEventNames[event]);
    lua_pushobject(method);
    lua_settable();
  });
  return ref >= 0;
}

int drelGobCallEvent(KLGOB* gob, int event) {
  // No look-up here: it would run between the caller's pushes and the call.
  drelGobRecord* r = drelGobGetRecord(gob);
  // A method that is absent or not looked up (negative reference) returns 0 without a call.
  // lua_callfunction's result is nonzero on a script error, which the 1 reports.
  if (!r || event < 0 || event >= DREL_EVENT_COUNT || r->eventReferences[event] < 0) return 0;
  return lua_callfunction(lua_getref(r->eventReferences[event])) != 0;
}

void drelSetLuaEvent(KLGOB* gob, const char* name, lua_Object value) {
  if (!gob || !name) return;
  int event = -1;
  // The last matching name wins. A name that is no event still sets the script field but touches
  // no cache.
  for (int e = 0; e < DREL_EVENT_COUNT; e++)
    if (strcmp(drelGobEventNames[e], name) == 0) event = e;
  drelScript([&] {
    drelPushGob(gob);
    lua_pushstring(name);
    lua_pushobject(value);
    lua_settable();
    drelGobRecord* r = drelGobGetRecord(gob);
    if (event < 0 || !r) return;
    int32_t& ref = r->eventReferences[event];
    // The old reference is released before it is replaced, so reassigning a method leaves no
    // locked reference behind. A value that is not a function leaves the event cached as absent.
    if (ref >= 0) lua_unref(ref);
    ref = DREL_LUA_NOREF;
    if (lua_isfunction(value)) {
      lua_pushobject(value);
      ref = lua_ref(1);
    }
  });
}

void drelGobFireOnDie(KLGOB* gob) {
  if (!drelGobHasEvent(gob, DREL_EV_OnDie)) return;
  // OnDie receives the object and 1. The drelGobHasEvent check comes before the pushes, as
  // drelGobCallEvent needs.
  drelScript([&] {
    drelPushGob(gob);
    lua_pushnumber(1);
    drelGobCallEvent(gob, DREL_EV_OnDie);
  });
}

void drelGobDispatchDamage(KLGOB* target, KLGOB* attacker, int amount, int damageType, int slot) {
  if (!drelGobHasRecord(target)) return;
  // A script OnDamage takes the damage whatever the filter, and the class handler is then skipped.
  // The slot goes as its name, or nil when slot is -1 or has no name.
  if (drelGobHasEvent(target, DREL_EV_OnDamage)) {
    drelScript([&] {
      drelPushGob(target);
      drelPushGob(attacker);
      lua_pushnumber(amount);
      lua_pushnumber(damageType);
      const char* name = slot >= 0 ? klGobGMGetSltNameByIndex(target, slot) : nullptr;
      if (name) lua_pushstring(name);
      else lua_pushnil();
      drelGobCallEvent(target, DREL_EV_OnDamage);
    });
    return;
  }
  const drelGobClass* c = drelGobClassOf(target->record);
  // The class handler runs only when the damage type shares a bit with the target's filter: type 4
  // passes filter 6 but not filter 3.
  if (c->onDamage && drelIsDamageType(damageType, target->record->damageFilter))
    c->onDamage(target, attacker, amount, damageType, slot);
}

namespace {
void setFlag(KLGOB* gob, uint32_t flag, int on) {
  if (!drelGobHasRecord(gob)) return;
  // Only the low bit of on counts, so 2 clears the flag and 3 sets it.
  if (on & 1) gob->record->flags |= flag;
  else gob->record->flags &= ~flag;
}
}  // namespace

void drelGobEnableScript(KLGOB* gob) { setFlag(gob, DREL_GOBF_SCRIPTUPDATE, 1); }
void drelGobDisableScript(KLGOB* gob) { setFlag(gob, DREL_GOBF_SCRIPTUPDATE, 0); }
void drelGobSetResistBlower(KLGOB* gob, int on) { setFlag(gob, DREL_GOBF_RESISTBLOWER, on); }
void drelGobSetExplodeOnContact(KLGOB* gob, int on) { setFlag(gob, DREL_GOBF_EXPLODEONCONTACT, on); }
void drelGobSetSeekable(KLGOB* gob, int on) { setFlag(gob, DREL_GOBF_SEEKABLE, on); }
void drelGobSetTargetable(KLGOB* gob, int on) { setFlag(gob, DREL_GOBF_TARGETABLE, on); }
void drelGobSetBoss(KLGOB* gob, int on) { setFlag(gob, DREL_GOBF_BOSS, on); }

void drelGobSetBullseye(KLGOB* gob, float height) {
  if (drelGobHasRecord(gob)) gob->record->bullseyeHeight = height;
}

void drelGobSetDamageFilter(KLGOB* gob, int filter) {
  // The filter is kept in 16 bits; higher bits are dropped.
  if (drelGobHasRecord(gob)) gob->record->damageFilter = (uint16_t)filter;
}

int drelGobGetDamageFilter(KLGOB* gob) { return drelGobHasRecord(gob) ? gob->record->damageFilter : 0; }
int drelIsDamageType(int a, int b) { return (a & b) != 0; }
int drelGobResistsBlower(KLGOB* gob) {
  return drelGobHasRecord(gob) && (gob->record->flags & DREL_GOBF_RESISTBLOWER) != 0;
}
