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
** the class record and the mate table. A script must not be able to tell
** such a read from a call of the method, so besides the answer it does what
** the method's call does that a script can see: the calls it counts (the
** step limit), the plain user datum of the address that looking at the mate
** table makes and the user datum a getter pushes. Reads that would call a
** getter, that come near the end of either stack, or that could start a
** collection are left to the method. */
static const TValue *rawfield(const TValue *t, const TValue *key) {
  return ttype(t) == LUA_T_ARRAY ? luaH_get(avalue(t), key) : NULL;
}

static const TValue *rawindex(const TValue *t, int i) {
  TValue k;
  setnumber(&k, i);
  return rawfield(t, &k);
}

/* member() over the values; NULL where the method would raise. depth counts
** the class records looked at. */
static const TValue *rawmember(const TValue *record, int part, const TValue *key, int *depth) {
  for (int d = 0; d < 100 && ttype(record) == LUA_T_ARRAY; d++) {
    ++*depth;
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
  tolua_FieldReader read; /* NULL: the getter must be called */
  int depth;              /* class records the method looks at */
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

/* A read's answer: a value, or the user datum of (value, tag) the getter
** would push (found, or made when it does not exist). */
struct Answer {
  TValue v;
  int getter; /* the getter gave it */
  void *value;
  int tag;
};

/* The reader's answer; 0 where the getter must run (it may raise). */
static int readvalue(tolua_FieldReader read, void *self, Answer *a) {
  tolua_Field f;
  if (!read || !read(self, &f)) return 0;
  a->getter = 1;
  a->value = NULL;
  if (f.tag == TOLUA_T_NUMBER) setnumber(&a->v, f.number);
  else if (!f.value) setnil(&a->v);
  else a->value = f.value, a->tag = f.tag;
  return 1;
}

/* the fields a script stored for the address: 1 with the value */
static int scriptfield(const TValue *mate, const TValue *u, const TValue *key, TValue *out) {
  Udata *plain = luaS_findudatatag(uvalue(u)->p, 0);
  if (!plain) return 0;
  TValue k;
  k.ttype = LUA_T_USERDATA;
  k.value.u = plain;
  const TValue *entry = luaH_get(avalue(mate), &k);
  if (ttype(entry) != LUA_T_ARRAY) return 0;
  const TValue *v = luaH_get(avalue(entry), key);
  if (ttype(v) == LUA_T_NIL) return 0;
  *out = *v;
  return 1;
}

/* the read of a key whose getter is not yet known */
__attribute__((noinline)) static int findfield(Closure *method, const TValue *u, const TValue *key, Answer *a,
                                               int *depth, FoundGetter *seen) {
  const TValue *get = rawmember(&method->upvalue[0], CLASS_GET, key, depth);
  if (!get) return 0;
  if (ttype(get) != LUA_T_NIL) {
    tolua_FieldReader read = ttype(get) == LUA_T_CPROTO ? readerof(fvalue(get)) : NULL;
    if (seen) *seen = FoundGetter{method, tsvalue(key), classround, read, *depth, NULL, 0, 0, NULL};
    return readvalue(read, uvalue(u)->p, a);
  }
  const TValue *m = rawmember(&method->upvalue[0], CLASS_METHODS, key, depth);
  if (!m) return 0;
  a->v = *m;
  a->getter = 0;
  a->value = NULL;
  return 1;
}

/* The user datum a getter pushes for (value, tag), as lua_pushusertag finds
** or makes it. */
static Udata *datumof(const Answer &a, FoundGetter *seen) {
  if (seen && seen->lastvalue == a.value && seen->lasttag == a.tag && seen->lastfreed == luaS_udatafreed)
    return seen->lastdatum;
  Udata *ud = luaS_newudata(a.value, a.tag);
  if (seen) {
    seen->lastvalue = a.value;
    seen->lasttag = a.tag;
    seen->lastfreed = luaS_udatafreed;
    seen->lastdatum = ud;
  }
  return ud;
}

static int readfield(Closure *method, const TValue *u, const TValue *key, StkId res) {
  if (method->nupvalues < 2 || ttype(key) == LUA_T_NIL) return 0;
  const TValue *mate = &method->upvalue[1];
  if (ttype(mate) != LUA_T_ARRAY) return 0;
  Answer a;
  int depth = 0;
  FoundGetter *seen = NULL;
  /* a mate table that never held a key holds no fields */
  if (avalue(mate)->nodeused && scriptfield(mate, u, key, &a.v)) {
    a.getter = 0;
    a.value = NULL;
  } else {
    seen = ttype(key) == LUA_T_STRING ? foundslot(method, tsvalue(key)) : NULL;
    if (!seen || seen->round != classround || seen->method != method || seen->key != tsvalue(key)) {
      if (!findfield(method, u, key, &a, &depth, seen)) return 0;
    } else {
      depth = seen->depth;
      if (!readvalue(seen->read, uvalue(u)->p, &a)) return 0;
    }
  }
  /* The method's call and the getter's take two call records and, with the
  ** look-ups of each class record, some stack; short of either, or where
  ** the two user data it may make would start a collection, the method runs
  ** and answers (or raises) itself. Otherwise its collector checks find
  ** nothing to do, and making the data is all they leave behind. */
  if (L->end_ci - L->ci <= 2 || L->stack_last - L->top <= 32 + 6 * depth || L->nblocks + 2 >= L->GCthreshold)
    return 0;
  luai_step();
  luaS_newudata(uvalue(u)->p, 0);
  if (a.getter) {
    luai_step();
    if (a.value) {
      a.v.ttype = LUA_T_USERDATA;
      a.v.value.u = datumof(a, seen);
    }
  }
  *res = a.v;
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
