/*
** tolua: the run-time of the binding generator, for Lua 3.1.
** Generated packages register user types (one tag per type name, shared by
** all packages), classes with fields and methods, global variables,
** functions and numeric constants, and check and convert the arguments of
** every bound function. Script fields assigned to a user-type value are kept
** per address in the global table ".tolua_mate".
*/
#ifndef tolua_h
#define tolua_h

#include "lua/lua.h"

/* the tags that stand for the basic types in tolua_istype */
#define TOLUA_T_USERDATA 0
#define TOLUA_T_NUMBER (-1)
#define TOLUA_T_STRING (-2)
#define TOLUA_T_TABLE (-3)
#define TOLUA_T_FUNCTION (-4)

void tolua_open(void);

/* registration; `table' NULL (or "") means the global scope */
void tolua_usertype(const char *type);
int tolua_tag(const char *type);
void tolua_cclass(const char *name, const char *base);
void tolua_function(const char *table, const char *name, lua_CFunction func);
void tolua_constant(const char *table, const char *name, double value);
void tolua_tablevar(const char *table, const char *name, lua_CFunction get, lua_CFunction set);
void tolua_globalvar(const char *name, lua_CFunction get, lua_CFunction set);

/* argument checks: 1 if argument narg fits, else 0 (remembered for tolua_error);
** def: the argument is optional */
int tolua_istype(int narg, int tag, int def);
int tolua_isnoobj(int narg);

/* arguments; def when the argument is absent; nil gives NULL */
double tolua_getnumber(int narg, double def);
const char *tolua_getstring(int narg, const char *def);
void *tolua_getuserdata(int narg, void *def);
void *tolua_getusertype(int narg, void *def);
lua_Object tolua_getobject(int narg, lua_Object def);

/* results; a NULL value pushes nil */
void tolua_pushnumber(double value);
void tolua_pushstring(const char *value);
void tolua_pushuserdata(void *value);
void tolua_pushusertype(void *value, int tag);

/* Raises msg. "#f" before the text adds the argument line of the last failed
** check, "#v" the value line of a failed variable assignment. */
void tolua_error(const char *msg);

#endif
