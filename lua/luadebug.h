/*
** Reflection on the active functions: what the error reports of the
** stand-alone interpreter and the argument errors use.
*/
#ifndef luadebug_h
#define luadebug_h

#include "lua.h"

typedef lua_Object lua_Function;
typedef void (*lua_LHFunction)(int line);
typedef void (*lua_CHFunction)(lua_Function func, char *file, int line);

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

/* Hooks, NULL when unset. The line hook runs at each line mark passed (code
** compiled under $debug); the call hook at every function entry, with the
** function and what lua_funcinfo gives for it, and at every return, with
** LUA_NOOBJECT, "(return)" and 0, of a call it saw enter while it is still
** set (a call that an error ends has none). The file name is a copy the
** hook may write into. In a hook, level 0 is the
** function it reports on. A hook runs with an empty C view of its own, the
** stack is as before after it, and no hook runs inside a hook. */
extern lua_LHFunction lua_linehook;
extern lua_CHFunction lua_callhook;

#endif
