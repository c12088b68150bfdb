/*
** Reflection on the active functions: what the error reports of the
** stand-alone interpreter and the argument errors use.
*/
#ifndef luadebug_h
#define luadebug_h

#include "lua.h"

typedef lua_Object lua_Function;

/* level 0 is the running function, 1 its caller, ...; LUA_NOOBJECT past the bottom */
lua_Function lua_stackedfunction(int level);
void lua_funcinfo(lua_Object func, const char **filename, int *linedefined);
int lua_currentline(lua_Function func);
/* "global", "tag-method" or ""; *name is the global or event name (NULL for "") */
const char *lua_getobjname(lua_Object o, const char **name);
lua_Object lua_getlocal(lua_Function func, int local_number, const char **name);
int lua_setlocal(lua_Function func, int local_number); /* pops the value */

/* the $debug switch: compile line information (and local names) */
extern int lua_debug;

#endif
