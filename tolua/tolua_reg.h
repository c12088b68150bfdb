/*
** The registry of the binding run-time: a table held by a locked reference,
** so it lives and dies with the script state. Its layout:
**   types[name] = tag      names[tag] = name      globaltag = tag
**   classes[tag] = class record of the type
**   globals[name] = {get = getter, set = setter}
** A class record is {[CLASS_GET] = {field = getter}, [CLASS_SET] = {field =
** setter}, [CLASS_METHODS] = {name = value}, [CLASS_BASE] = record,
** [CLASS_TAG] = tag}; the tag methods of a type hold its record as upvalue
** (gettable also the mate table).
*/
#ifndef tolua_reg_h
#define tolua_reg_h

#include "lua/lua.h"

#define TOLUA_MATE ".tolua_mate"

enum { CLASS_GET = 1, CLASS_SET, CLASS_METHODS, CLASS_BASE, CLASS_TAG };

lua_Object toluaI_registry(void); /* opens the run-time if needed */
lua_Object toluaI_get(lua_Object t, lua_Object key);
lua_Object toluaI_getfield(lua_Object t, const char *key);
lua_Object toluaI_getindex(lua_Object t, int key);
void toluaI_setfield(lua_Object t, const char *key, lua_Object value);
lua_Object toluaI_mate(void);     /* the table of script fields per address */
lua_Object toluaI_class(int tag); /* the class record, LUA_NOOBJECT if none */
const char *toluaI_typename(int tag); /* NULL if the tag is not registered */

/* tag methods (tolua_tm.cpp); the user type ones take the record first */
void toluaI_usertype_gettable(void);
void toluaI_usertype_settable(void);
void toluaI_global_getglobal(void);
void toluaI_global_setglobal(void);

#endif
