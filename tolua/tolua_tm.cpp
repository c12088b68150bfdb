/*
** The tag methods behind user types and global variables. Reading a field of
** a user-type value looks first at the fields scripts stored for its address
** (in ".tolua_mate"), then at the registered fields and methods of its class
** and the class's bases; assigning a registered field calls its setter, any
** other field is stored for the address.
*/
#include <stdint.h>
#include <stdlib.h>

#include "lua/lauxlib.h"
#include "lua/ldo.h"
#include "lua/lstring.h"
#include "lua/ltable.h"
#include "lua/lvm.h"
#include "tolua/tolua.h"
#include "tolua/tolua_reg.h"

/* calls an accessor; its first result, if any, becomes the method's result */
static void callaccessor(lua_Object f) {
  if (lua_callfunction(f)) lua_error(NULL);
  lua_Object r = lua_getresult(1);
  if (r != LUA_NOOBJECT) lua_pushobject(r);
}

static lua_Object mateof(void *p, int create) {
  lua_Object mate = toluaI_mate();
  lua_pushobject(mate);
  lua_pushuserdata(p);
  lua_Object entry = lua_rawgettable();
  if (lua_istable(entry) || !create) return lua_istable(entry) ? entry : LUA_NOOBJECT;
  entry = lua_createtable();
  lua_pushobject(mate);
  lua_pushuserdata(p);
  lua_pushobject(entry);
  lua_rawsettable();
  return entry;
}

/* the accessor or method part[key] of a class record or one of its bases */
static lua_Object member(lua_Object record, int part, lua_Object key) {
  for (int depth = 0; depth < 100 && lua_istable(record); depth++) {
    lua_Object m = toluaI_get(toluaI_getindex(record, part), key);
    if (!lua_isnil(m)) return m;
    record = toluaI_getindex(record, CLASS_BASE);
  }
  return LUA_NOOBJECT;
}

void toluaI_usertype_gettable(void) {
  lua_Object record = lua_getparam(1);
  lua_Object u = lua_getparam(3);
  lua_Object key = lua_getparam(4);
  lua_Object entry = mateof(lua_getuserdata(u), 0);
  if (entry != LUA_NOOBJECT) {
    lua_Object v = toluaI_get(entry, key);
    if (!lua_isnil(v)) {
      lua_pushobject(v);
      return;
    }
  }
  lua_Object get = member(record, CLASS_GET, key);
  if (get != LUA_NOOBJECT) {
    lua_pushobject(u);
    callaccessor(get);
    return;
  }
  lua_Object method = member(record, CLASS_METHODS, key);
  if (method != LUA_NOOBJECT) lua_pushobject(method);
}

/* The read toluaI_usertype_gettable makes, done on the values themselves so
** that the executor need not call the method: the closure's upvalues are
** the class record and the mate table. Anything the method would raise
** about is left to it. */
static const TValue *rawfield(const TValue *t, const TValue *key) {
  return ttype(t) == LUA_T_ARRAY ? luaH_get(avalue(t), key) : NULL;
}

static const TValue *rawindex(const TValue *t, int i) {
  TValue k;
  setnumber(&k, i);
  return rawfield(t, &k);
}

/* member() over the values; NULL where the method would raise */
static const TValue *rawmember(const TValue *record, int part, const TValue *key) {
  for (int depth = 0; depth < 100 && ttype(record) == LUA_T_ARRAY; depth++) {
    const TValue *m = rawfield(rawindex(record, part), key);
    if (!m) return NULL;
    if (ttype(m) != LUA_T_NIL) return m;
    record = rawindex(record, CLASS_BASE);
  }
  return &luaO_nil;
}

/* The field readers by getter, an open-addressed table of a power-of-two
** size kept at most half full. */
struct ReaderSlot {
  lua_CFunction get;
  tolua_FieldReader read;
};
static ReaderSlot *readers;
static uint32_t readersize, readercount;

static uint32_t readerhash(lua_CFunction f) {
  uint64_t x = (uint64_t)(uintptr_t)f * 0x9e3779b97f4a7c15ull;
  return (uint32_t)(x >> 32);
}

static void placereader(ReaderSlot *slots, uint32_t size, lua_CFunction get, tolua_FieldReader read) {
  uint32_t i = readerhash(get) & (size - 1);
  while (slots[i].get && slots[i].get != get) i = (i + 1) & (size - 1);
  if (!slots[i].get) readercount++;
  slots[i].get = get;
  slots[i].read = read;
}

void tolua_fieldreader(lua_CFunction get, tolua_FieldReader read) {
  if (!get || !read) return;
  toluaI_classeschanged();
  if (2 * (readercount + 1) > readersize) {
    uint32_t size = readersize ? 2 * readersize : 64;
    ReaderSlot *slots = (ReaderSlot *)calloc(size, sizeof(ReaderSlot));
    if (!slots) return; /* the getter still reads the field */
    readercount = 0;
    for (uint32_t i = 0; i < readersize; i++)
      if (readers[i].get) placereader(slots, size, readers[i].get, readers[i].read);
    free(readers);
    readers = slots;
    readersize = size;
  }
  placereader(readers, readersize, get, read);
}

static tolua_FieldReader readerof(lua_CFunction get) {
  if (!readersize) return NULL;
  for (uint32_t i = readerhash(get) & (readersize - 1); readers[i].get; i = (i + 1) & (readersize - 1))
    if (readers[i].get == get) return readers[i].read;
  return NULL;
}

/* The getters the reads found, by method and key. Class records change only
** through registration (scripts cannot reach them), which starts a new
** round and so forgets every entry; until then the method's record and the
** key, a key of that record, stay alive and mean the same getter. */
struct FoundGetter {
  Closure *method;
  TString *key;
  uint32_t round;
  TValue get;
  tolua_FieldReader read;
  /* the user datum of the last address read, while no datum was freed */
  void *lastvalue;
  int lasttag;
  uint32_t lastfreed;
  Udata *lastdatum;
};
static FoundGetter found[256];
static uint32_t classround = 1;

void toluaI_classeschanged(void) { classround++; }

static FoundGetter *foundslot(Closure *method, TString *key) {
  uintptr_t h = ((uintptr_t)method >> 4) ^ ((uintptr_t)key >> 4) * 31u;
  return &found[h & 255];
}

/* The reader's answer as the getter would push it; 0 where the getter would
** make a new user datum (it does so under the collector's check). */
__attribute__((always_inline)) static inline int readvalue(tolua_FieldReader read, void *self, StkId res,
                                                         FoundGetter *seen) {
  tolua_Field f;
  if (!read || !read(self, &f)) return 0;
  if (f.tag == TOLUA_T_NUMBER) {
    setnumber(res, f.number);
    return 1;
  }
  if (!f.value) {
    setnil(res);
    return 1;
  }
  Udata *ud;
  if (seen && seen->lastvalue == f.value && seen->lasttag == f.tag && seen->lastfreed == luaS_udatafreed) {
    ud = seen->lastdatum;
  } else {
    ud = luaS_findudatatag(f.value, f.tag);
    if (!ud) return 0;
    if (seen) {
      seen->lastvalue = f.value;
      seen->lasttag = f.tag;
      seen->lastfreed = luaS_udatafreed;
      seen->lastdatum = ud;
    }
  }
  res->ttype = LUA_T_USERDATA;
  res->value.u = ud;
  return 1;
}

/* the accessor gets the value alone; its first result, nil for none */
__attribute__((noinline)) static void callgetter(const TValue *get, const TValue *u, StkId res) {
  TValue f = *get, self = *u;
  luaD_checkstack(2);
  StkId func = L->top;
  func[0] = f;
  func[1] = self;
  L->top = func + 2;
  luaD_call(func, 1);
  TValue r = *func;
  L->top = func;
  *res = r;
}

/* the fields a script stored for the address: 1 with the value in res */
static int scriptfield(const TValue *mate, const TValue *u, const TValue *key, StkId res) {
  Udata *plain = luaS_findudatatag(uvalue(u)->p, 0);
  if (!plain) return 0;
  TValue k;
  k.ttype = LUA_T_USERDATA;
  k.value.u = plain;
  const TValue *entry = luaH_get(avalue(mate), &k);
  if (ttype(entry) != LUA_T_ARRAY) return 0;
  const TValue *v = luaH_get(avalue(entry), key);
  if (ttype(v) == LUA_T_NIL) return 0;
  *res = *v;
  return 1;
}

/* the read of a key whose getter is not yet known */
__attribute__((noinline)) static int findfield(Closure *method, const TValue *u, const TValue *key, StkId res,
                                               FoundGetter *seen) {
  const TValue *get = rawmember(&method->upvalue[0], CLASS_GET, key);
  if (!get) return 0;
  if (ttype(get) != LUA_T_NIL) {
    tolua_FieldReader read = ttype(get) == LUA_T_CPROTO ? readerof(fvalue(get)) : NULL;
    if (seen) *seen = FoundGetter{method, tsvalue(key), classround, *get, read, NULL, 0, 0, NULL};
    if (!readvalue(read, uvalue(u)->p, res, seen)) callgetter(get, u, res);
    return 1;
  }
  const TValue *m = rawmember(&method->upvalue[0], CLASS_METHODS, key);
  if (!m) return 0;
  *res = *m;
  return 1;
}

/* The common read (no script fields, the getter known) stays small; the
** rest is out of line. */
static int readfield(Closure *method, const TValue *u, const TValue *key, StkId res) {
  if (method->nupvalues < 2 || ttype(key) == LUA_T_NIL) return 0;
  const TValue *mate = &method->upvalue[1];
  if (ttype(mate) != LUA_T_ARRAY) return 0;
  /* a mate table that never held a key holds no fields */
  if (avalue(mate)->nodeused && scriptfield(mate, u, key, res)) return 1;
  FoundGetter *seen = ttype(key) == LUA_T_STRING ? foundslot(method, tsvalue(key)) : NULL;
  if (!seen || seen->round != classround || seen->method != method || seen->key != tsvalue(key))
    return findfield(method, u, key, res, seen);
  if (!readvalue(seen->read, uvalue(u)->p, res, seen)) callgetter(&seen->get, u, res);
  return 1;
}

void toluaI_usertype_reader(void) { luaV_setreader(toluaI_usertype_gettable, readfield); }

void toluaI_usertype_settable(void) {
  lua_Object record = lua_getparam(1);
  lua_Object u = lua_getparam(2);
  lua_Object key = lua_getparam(3);
  lua_Object value = lua_getparam(4);
  lua_Object set = member(record, CLASS_SET, key);
  if (set != LUA_NOOBJECT) {
    lua_pushobject(u);
    lua_pushobject(value);
    callaccessor(set);
    return;
  }
  if (member(record, CLASS_GET, key) != LUA_NOOBJECT)
    luaL_verror("cannot assign read-only variable '%.50s'", lua_getstring(key));
  lua_Object entry = mateof(lua_getuserdata(u), 1);
  lua_pushobject(entry);
  lua_pushobject(key);
  lua_pushobject(value);
  lua_rawsettable();
}

static lua_Object globalaccessors(lua_Object name) {
  return toluaI_get(toluaI_getfield(toluaI_registry(), "globals"), name);
}

void toluaI_global_getglobal(void) {
  lua_Object a = globalaccessors(lua_getparam(1));
  if (!lua_istable(a)) {
    lua_pushobject(lua_getparam(2));
    return;
  }
  callaccessor(toluaI_getfield(a, "get"));
}

void toluaI_global_setglobal(void) {
  lua_Object name = lua_getparam(1);
  lua_Object value = lua_getparam(3);
  lua_Object a = globalaccessors(name);
  if (!lua_istable(a)) {
    lua_pushobject(value);
    lua_rawsetglobal(lua_getstring(name));
    return;
  }
  lua_Object set = toluaI_getfield(a, "set");
  if (lua_isnil(set)) luaL_verror("cannot assign read-only variable '%.50s'", lua_getstring(name));
  lua_pushobject(value);
  callaccessor(set);
}
