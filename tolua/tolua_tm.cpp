/*
** The tag methods behind user types and global variables. Reading a field of
** a user-type value looks first at the fields scripts stored for its address
** (in ".tolua_mate"), then at the registered fields and methods of its class
** and the class's bases; assigning a registered field calls its setter, any
** other field is stored for the address.
*/

#include "lua/lauxlib.h"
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
  lua_Object u = lua_getparam(2);
  lua_Object key = lua_getparam(3);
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
