/*
** The registry of the binding run-time: a table held by a locked reference,
** so it lives and dies with the script state. Its layout:
**   types[name] = tag      names[tag] = name      globaltag = tag
**   classes[tag] = {get = {field = getter}, set = {field = setter},
**                   methods = {name = value}, base = tag}
**   globals[name] = {get = getter, set = setter}
*/
#ifndef tolua_reg_h
#define tolua_reg_h

#include "lua/lua.h"

#define TOLUA_MATE ".tolua_mate"

lua_Object toluaI_registry(void); /* opens the run-time if needed */
lua_Object toluaI_get(lua_Object t, lua_Object key);
lua_Object toluaI_getfield(lua_Object t, const char *key);
lua_Object toluaI_getindex(lua_Object t, int key);
void toluaI_setfield(lua_Object t, const char *key, lua_Object value);
lua_Object toluaI_class(int tag); /* LUA_NOOBJECT if the tag has no class */
const char *toluaI_typename(int tag); /* NULL if the tag is not registered */

/* tag methods (tolua_tm.cpp) */
void toluaI_usertype_gettable(void);
void toluaI_usertype_settable(void);
void toluaI_global_getglobal(void);
void toluaI_global_setglobal(void);

#endif
