/*
** Opening the run-time and registering types, classes, variables, functions
** and constants. Registration runs inside a block, so it leaves no handles.
*/
#include <string.h>

#include "lua/lauxlib.h"
#include "tolua/tolua.h"
#include "tolua/tolua_reg.h"

// The state that holds registry_ref and mate_ref; both stay -1 until the first open.
static lua_State *owner;
static int registry_ref = -1;
static int mate_ref = -1;

static int isopen(void) {
  // A different current state, or a registry reference that no longer yields an object, makes
  // tolua_open build everything again.
  return lua_state != NULL && owner == lua_state && lua_getref(registry_ref) != LUA_NOOBJECT;
}

// These helpers use raw access, so reads and writes on the registry and class records never run
// tag methods. Each one returns a fresh handle, which is why callers run inside a block.
lua_Object toluaI_get(lua_Object t, lua_Object key) {
  lua_pushobject(t);
  lua_pushobject(key);
  return lua_rawgettable();
}

lua_Object toluaI_getfield(lua_Object t, const char *key) {
  lua_pushobject(t);
  lua_pushstring(key);
  return lua_rawgettable();
}

lua_Object toluaI_getindex(lua_Object t, int key) {
  lua_pushobject(t);
  lua_pushnumber(key);
  return lua_rawgettable();
}

void toluaI_setfield(lua_Object t, const char *key, lua_Object value) {
  lua_pushobject(t);
  lua_pushstring(key);
  lua_pushobject(value);
  lua_rawsettable();
}

static void setindex(lua_Object t, int key, lua_Object value) {
  lua_pushobject(t);
  lua_pushnumber(key);
  lua_pushobject(value);
  lua_rawsettable();
}

void tolua_open(void) {
  if (isopen()) return;
  lua_open();
  lua_beginblock();
  lua_Object reg = lua_createtable();
  const char *parts[] = {"types", "names", "classes", "globals"};
  for (const char *p : parts) toluaI_setfield(reg, p, lua_createtable());
  // A single tag is shared by the markers of all global variables. It is stored as a number so
  // that tolua_globalvar can read it back.
  int globaltag = lua_newtag();
  lua_pushnumber(globaltag);
  toluaI_setfield(reg, "globaltag", lua_pop());
  lua_pushcfunction(toluaI_global_getglobal);
  lua_settagmethod(globaltag, "getglobal");
  lua_pushcfunction(toluaI_global_setglobal);
  lua_settagmethod(globaltag, "setglobal");
  lua_pushobject(reg);
  // A locked reference, so the registry is never collected while the state lives.
  registry_ref = lua_ref(1);
  owner = lua_state;
  // An existing ".tolua_mate" table is reused, so script fields stored per address survive a
  // reopen. Otherwise a new one is made global.
  lua_Object mate = lua_rawgetglobal(TOLUA_MATE);
  if (!lua_istable(mate)) {
    mate = lua_createtable();
    lua_pushobject(mate);
    lua_rawsetglobal(TOLUA_MATE);
  }
  lua_pushobject(mate);
  mate_ref = lua_ref(1);
  lua_endblock();
}

lua_Object toluaI_registry(void) {
  // Calling tolua_open here lets a package register things before anyone has opened the run-time
  // explicitly.
  tolua_open();
  return lua_getref(registry_ref);
}

lua_Object toluaI_mate(void) {
  tolua_open();
  return lua_getref(mate_ref);
}

lua_Object toluaI_class(int tag) {
  lua_Object c = toluaI_getindex(toluaI_getfield(toluaI_registry(), "classes"), tag);
  return lua_istable(c) ? c : LUA_NOOBJECT;
}

const char *toluaI_typename(int tag) {
  lua_Object name = toluaI_getindex(toluaI_getfield(toluaI_registry(), "names"), tag);
  return lua_isstring(name) ? lua_getstring(name) : NULL;
}

static int findtag(const char *type) {
  lua_Object tag = toluaI_getfield(toluaI_getfield(toluaI_registry(), "types"), type);
  // 0 means the name is unregistered; usertype relies on this value to decide when to make a tag.
  return lua_isnumber(tag) ? (int)lua_getnumber(tag) : 0;
}

static void settm(int tag, const char *event, lua_CFunction f, lua_Object record) {
  lua_pushobject(record);
  // The record becomes the closure's single upvalue, so the tag method receives it as its first
  // parameter.
  lua_pushcclosure(f, 1);
  lua_settagmethod(tag, event);
}

/* the tag of a type name; the first registration of a name makes it */
static int usertype(const char *type) {
  // Running this again with the same name returns the same tag, and all packages share it. For
  // example, the first "Point" creates tag t, types.Point = t, names[t] = "Point" and a record
  // with empty GET, SET and METHODS tables; CLASS_BASE stays unset.
  int tag = findtag(type);
  if (tag != 0) return tag;
  lua_Object reg = toluaI_registry();
  tag = lua_newtag();
  lua_pushnumber(tag);
  toluaI_setfield(toluaI_getfield(reg, "types"), type, lua_pop());
  lua_pushstring(type);
  setindex(toluaI_getfield(reg, "names"), tag, lua_pop());
  lua_Object record = lua_createtable();
  for (int part = CLASS_GET; part <= CLASS_METHODS; part++) setindex(record, part, lua_createtable());
  lua_pushnumber(tag);
  setindex(record, CLASS_TAG, lua_pop());
  setindex(toluaI_getfield(reg, "classes"), tag, record);
  settm(tag, "gettable", toluaI_usertype_gettable, record);
  settm(tag, "settable", toluaI_usertype_settable, record);
  return tag;
}

void tolua_usertype(const char *type) {
  lua_beginblock();
  usertype(type);
  lua_endblock();
}

int tolua_tag(const char *type) {
  lua_beginblock();
  int tag = usertype(type);
  lua_endblock();
  return tag;
}

static lua_Object newclass(const char *name, const char *base) {
  lua_Object c = toluaI_class(usertype(name));
  // Both names are registered as types. A base is set only when it is non-empty, so a later call
  // with NULL keeps the earlier base, while a new base replaces it.
  if (base && *base) setindex(c, CLASS_BASE, toluaI_class(usertype(base)));
  return c;
}

void tolua_cclass(const char *name, const char *base) {
  lua_beginblock();
  newclass(name, base);
  lua_endblock();
}

/* where a name of `table' goes: a class, or a global table of that name */
static void setmember(const char *table, const char *name, lua_Object value) {
  // The target is chosen in this order: no table means a global; a name already registered as a
  // type means that class's methods; anything else means a global table of that name, created if
  // needed. A type must therefore be registered before its functions, or they go into a plain
  // global table.
  if (table == NULL || *table == '\0') {
    lua_pushobject(value);
    lua_rawsetglobal(name);
    return;
  }
  int tag = findtag(table);
  if (tag != 0) {
    toluaI_setfield(toluaI_getindex(newclass(table, NULL), CLASS_METHODS), name, value);
    return;
  }
  lua_Object module = lua_rawgetglobal(table);
  if (!lua_istable(module)) {
    module = lua_createtable();
    lua_pushobject(module);
    lua_rawsetglobal(table);
  }
  toluaI_setfield(module, name, value);
}

void tolua_function(const char *table, const char *name, lua_CFunction func) {
  lua_beginblock();
  lua_pushcfunction(func);
  setmember(table, name, lua_pop());
  lua_endblock();
}

void tolua_constant(const char *table, const char *name, double value) {
  lua_beginblock();
  lua_pushnumber(value);
  setmember(table, name, lua_pop());
  lua_endblock();
}

// The "set" field is left out when there is no setter, and toluaI_global_setglobal then reports
// the variable as read-only.
static lua_Object accessors(lua_CFunction get, lua_CFunction set) {
  lua_Object a = lua_createtable();
  lua_pushcfunction(get);
  toluaI_setfield(a, "get", lua_pop());
  if (set) {
    lua_pushcfunction(set);
    toluaI_setfield(a, "set", lua_pop());
  }
  return a;
}

void tolua_tablevar(const char *table, const char *name, lua_CFunction get, lua_CFunction set) {
  lua_beginblock();
  // Unlike setmember, this always targets a class and registers the table name as a user type if
  // it is new.
  lua_Object c = newclass(table, NULL);
  lua_Object a = accessors(get, set);
  toluaI_setfield(toluaI_getindex(c, CLASS_GET), name, toluaI_getfield(a, "get"));
  if (set) toluaI_setfield(toluaI_getindex(c, CLASS_SET), name, toluaI_getfield(a, "set"));
  lua_endblock();
}

void tolua_globalvar(const char *name, lua_CFunction get, lua_CFunction set) {
  lua_beginblock();
  lua_Object reg = toluaI_registry();
  toluaI_setfield(toluaI_getfield(reg, "globals"), name, accessors(get, set));
  /* the global holds a marker whose tag sends reads and writes to the accessors */
  int globaltag = (int)lua_getnumber(toluaI_getfield(reg, "globaltag"));
  // The raw store bypasses the setglobal tag method of any earlier marker, so registering the same
  // name twice replaces the marker instead of calling the old setter.
  lua_pushusertag((void *)get, globaltag);
  lua_rawsetglobal(name);
  lua_endblock();
}
