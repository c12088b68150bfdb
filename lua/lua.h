/*
** The Lua 3.1 C interface.
** One global current state; C functions take their arguments from lua2C and
** return results by pushing them (see lua_getparam, lua_push*).
*/
#ifndef lua_h
#define lua_h

#include <stddef.h>

#define LUA_VERSION   "Lua 3.1"
#define LUA_COPYRIGHT "Copyright (C) 1994-1998 TeCGraf, PUC-Rio"
#define LUA_AUTHORS   "W. Celes, R. Ierusalimschy & L. H. de Figueiredo"

#define LUA_NOOBJECT 0
#define LUA_ANYTAG   (-1)

typedef void (*lua_CFunction)(void);
typedef unsigned int lua_Object;

typedef struct lua_State lua_State;
extern lua_State *lua_state;

/* Hooks set by the embedding program (not part of 3.1). The realloc hook has
** the semantics of the library's memory routine: size 0 frees the block and
** returns NULL; a NULL result for a non-zero size is "not enough memory".
** The fatal hook receives the message of an error raised with no protected
** call active; if it returns, the library ends the process with exit(1). */
typedef void *(*lua_ReallocHook)(void *block, size_t size);
typedef void (*lua_FatalHook)(const char *message);
lua_ReallocHook lua_setreallochook(lua_ReallocHook hook);
lua_FatalHook lua_setfatalhook(lua_FatalHook hook);

void lua_open(void);
void lua_close(void);
lua_State *lua_setstate(lua_State *st);

lua_Object lua_settagmethod(int tag, const char *event); /* pops the method */
lua_Object lua_gettagmethod(int tag, const char *event);
lua_Object lua_seterrormethod(void); /* pops the method */

int lua_newtag(void);
int lua_copytagmethods(int tagto, int tagfrom);
void lua_settag(int tag); /* pops a table or userdata */

void lua_error(const char *s);
int lua_dofile(const char *filename); /* NULL: stdin */
int lua_dostring(const char *string);
int lua_dobuffer(const char *buff, int size, const char *name);
int lua_callfunction(lua_Object f);

void lua_beginblock(void);
void lua_endblock(void);

lua_Object lua_lua2C(int number);
#define lua_getparam(_) lua_lua2C(_)
#define lua_getresult(_) lua_lua2C(_)

int lua_isnil(lua_Object object);
int lua_istable(lua_Object object);
int lua_isuserdata(lua_Object object);
int lua_iscfunction(lua_Object object);
int lua_isnumber(lua_Object object);
int lua_isstring(lua_Object object);
int lua_isfunction(lua_Object object);

double lua_getnumber(lua_Object object);
const char *lua_getstring(lua_Object object);
long lua_strlen(lua_Object object);
lua_CFunction lua_getcfunction(lua_Object object);
void *lua_getuserdata(lua_Object object);

void lua_pushnil(void);
void lua_pushnumber(double n);
void lua_pushlstring(const char *s, long len);
void lua_pushstring(const char *s);
void lua_pushcclosure(lua_CFunction fn, int n);
void lua_pushusertag(void *u, int tag);
void lua_pushobject(lua_Object object);

lua_Object lua_pop(void);

lua_Object lua_getglobal(const char *name);
lua_Object lua_rawgetglobal(const char *name);
void lua_setglobal(const char *name); /* pops the value */
void lua_rawsetglobal(const char *name);

void lua_settable(void); /* pops table, key and value */
void lua_rawsettable(void);
lua_Object lua_gettable(void); /* pops table and key */
lua_Object lua_rawgettable(void);

int lua_tag(lua_Object object);

int lua_ref(int lock); /* pops the value */
lua_Object lua_getref(int ref);
void lua_unref(int ref);

lua_Object lua_createtable(void);

long lua_collectgarbage(long limit);

#define lua_call(name) lua_callfunction(lua_getglobal(name))
#define lua_pushref(ref) lua_pushobject(lua_getref(ref))
#define lua_refobject(o, l) (lua_pushobject(o), lua_ref(l))
#define lua_register(n, f) (lua_pushcfunction(f), lua_setglobal(n))
#define lua_pushuserdata(u) lua_pushusertag(u, 0)
#define lua_pushcfunction(f) lua_pushcclosure(f, 0)
#define lua_clonetag(t) lua_copytagmethods(lua_newtag(), (t))

#endif
