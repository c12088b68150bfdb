/*
** Argument checks and the scratch buffer shared by the libraries.
*/
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "lauxlib.h"
#include "ldo.h"
#include "lmem.h"
#include "lstate.h"
#include "luadebug.h"

int luaL_findstring(const char *name, const char *const list[]) {
  for (int i = 0; list[i]; i++)
    if (strcmp(list[i], name) == 0) return i;
  return -1;
}

void luaL_argerror(int numarg, const char *extramsg) {
  const char *funcname;
  lua_getobjname(lua_stackedfunction(0), &funcname);
  if (funcname == NULL) funcname = "???";
  if (extramsg == NULL) luaL_verror("bad argument #%d to function `%.50s'", numarg, funcname);
  else luaL_verror("bad argument #%d to function `%.50s' (%.100s)", numarg, funcname, extramsg);
}

const char *luaL_check_lstr(int numArg, long *len) {
  lua_Object o = lua_getparam(numArg);
  luaL_arg_check(lua_isstring(o), numArg, "string expected");
  if (len) *len = lua_strlen(o);
  return lua_getstring(o);
}

const char *luaL_opt_lstr(int numArg, const char *def, long *len) {
  if (lua_getparam(numArg) == LUA_NOOBJECT) {
    if (len) *len = def ? (long)strlen(def) : 0;
    return def;
  }
  return luaL_check_lstr(numArg, len);
}

double luaL_check_number(int numArg) {
  lua_Object o = lua_getparam(numArg);
  luaL_arg_check(lua_isnumber(o), numArg, "number expected");
  return lua_getnumber(o);
}

double luaL_opt_number(int numArg, double def) {
  return lua_getparam(numArg) == LUA_NOOBJECT ? def : luaL_check_number(numArg);
}

lua_Object luaL_tablearg(int arg) {
  lua_Object o = lua_getparam(arg);
  luaL_arg_check(lua_istable(o), arg, "table expected");
  return o;
}

lua_Object luaL_functionarg(int arg) {
  lua_Object o = lua_getparam(arg);
  luaL_arg_check(lua_isfunction(o), arg, "function expected");
  return o;
}

lua_Object luaL_nonnullarg(int numArg) {
  lua_Object o = lua_getparam(numArg);
  luaL_arg_check(o != LUA_NOOBJECT, numArg, "value expected");
  return o;
}

void luaL_openlib(const struct luaL_reg *l, int n) {
  lua_open();
  for (int i = 0; i < n; i++) lua_register(l[i].name, l[i].func);
}

void luaL_verror(const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  luaD_vverror(fmt, argp);
}

char *luaL_openspace(int size) {
  if (size < 0) luaD_error("not enough memory");
  long need = (long)L->Mbuffnext + size;
  if (need > L->Mbuffsize) {
    long ns = L->Mbuffsize ? L->Mbuffsize : 256;
    while (ns < need) ns *= 2;
    if (ns > 0x7fffffffL) luaD_error("not enough memory");
    L->Mbuffer = luaM_reallocvector(L->Mbuffer, ns, char);
    L->Mbuffsize = (int)ns;
  }
  return L->Mbuffer + L->Mbuffnext;
}

void luaL_addchar(int c) {
  luaL_openspace(1);
  L->Mbuffer[L->Mbuffnext++] = (char)c;
}

void luaL_resetbuffer(void) {
  L->Mbuffnext = L->Mbuffbase;
}

void luaL_addsize(int n) {
  L->Mbuffnext += n;
}

int luaL_getsize(void) {
  return L->Mbuffnext - L->Mbuffbase;
}

int luaL_newbuffer(int size) {
  int old = L->Mbuffbase;
  luaL_openspace(size);
  L->Mbuffbase = L->Mbuffnext;
  return old;
}

void luaL_oldbuffer(int old) {
  L->Mbuffnext = L->Mbuffbase;
  L->Mbuffbase = old;
}

char *luaL_buffer(void) {
  return L->Mbuffer + L->Mbuffbase;
}
