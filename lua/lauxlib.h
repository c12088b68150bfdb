/*
** Helpers for C functions: argument checks with the standard error texts,
** library registration and a growable scratch buffer.
*/
#ifndef lauxlib_h
#define lauxlib_h

#include "lua.h"

/* Pairs a global name with the C function luaL_openlib registers under it. */
struct luaL_reg {
  const char *name;
  lua_CFunction func;
};

/* When cond is false, raises the standard bad-argument error for numarg, adding extramsg. */
#define luaL_arg_check(cond, numarg, extramsg) \
  if (!(cond)) luaL_argerror(numarg, extramsg)

void luaL_openlib(const struct luaL_reg *l, int n);
void luaL_argerror(int numarg, const char *extramsg);
/* Check forms raise on a missing or wrong argument; opt forms return the default when the argument
   is absent. */
#define luaL_check_string(n) (luaL_check_lstr((n), NULL))
const char *luaL_check_lstr(int numArg, long *len);
#define luaL_opt_string(n, d) (luaL_opt_lstr((n), (d), NULL))
const char *luaL_opt_lstr(int numArg, const char *def, long *len);
double luaL_check_number(int numArg);
double luaL_opt_number(int numArg, double def);
lua_Object luaL_functionarg(int arg);
lua_Object luaL_tablearg(int arg);
lua_Object luaL_nonnullarg(int numArg);
void luaL_verror(const char *fmt, ...);
char *luaL_openspace(int size);
void luaL_resetbuffer(void);
void luaL_addchar(int c);
int luaL_getsize(void);
void luaL_addsize(int n);
/* Returns the outer base, which luaL_oldbuffer needs to restore it; calls must pair in nesting
   order. */
int luaL_newbuffer(int size);
void luaL_oldbuffer(int old);
char *luaL_buffer(void);
int luaL_findstring(const char *name, const char *const list[]);

#endif
