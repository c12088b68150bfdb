/*
** The built-in functions, registered by lua_open.
*/
#ifndef lbuiltin_h
#define lbuiltin_h

#include "lua.h"

void luaB_predefine(void);
/* rawgettable, which the executor runs inline on a table and a key */
extern const lua_CFunction luaB_rawgettable;

#endif
