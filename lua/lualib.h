/*
** The standard libraries of Lua 3.1 that the project builds: the string
** library and the math library (angles in degrees). Each opens the state
** first if there is none. There is no I/O library.
*/
#ifndef lualib_h
#define lualib_h

#include "lua.h"

void lua_strlibopen(void);
void lua_mathlibopen(void);

#define strlib_open lua_strlibopen
#define mathlib_open lua_mathlibopen

/* match one character against one pattern item; *ep is set past the item */
int luaI_singlematch(int c, const char *p, const char **ep);

#endif
