/*
** The built-in functions, registered by lua_open.
*/
#ifndef lbuiltin_h
#define lbuiltin_h

void luaB_predefine(void);

#endif
