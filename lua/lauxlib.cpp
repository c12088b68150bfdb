/*
** What the libraries share: argument checks that raise the standard
** "bad argument" texts, registration, and one growable scratch buffer in
** the state, used as a stack of buffers (a base and a next free byte).
*/
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "lauxlib.h"
#include "ldo.h"
#include "lmem.h"
#include "lstate.h"
#include "luadebug.h"

/* the buffer never grows past what an int can count */
static const long kBufferMax = 0x7fffffffL;

int luaL_findstring(const char *name, const char *const list[]) {
  int i = 0;
  while (list[i] != NULL && strcmp(list[i], name) != 0) i++;
  return list[i] ? i : -1;
}

void luaL_argerror(int numarg, const char *extramsg) {
  const char *fname = NULL;
  lua_getobjname(lua_stackedfunction(0), &fname);
  const char *shown = fname ? fname : "???";
  if (extramsg) luaL_verror("bad argument #%d to function `%.50s' (%.100s)", numarg, shown, extramsg);
  else luaL_verror("bad argument #%d to function `%.50s'", numarg, shown);
}

/* parameter n, which must pass the test */
static lua_Object param(int n, int (*test)(lua_Object), const char *expected) {
  lua_Object o = lua_getparam(n);
  if (!test(o)) luaL_argerror(n, expected);
  return o;
}

static int present(lua_Object o) {
  return o != LUA_NOOBJECT;
}

const char *luaL_check_lstr(int numArg, long *len) {
  lua_Object o = param(numArg, lua_isstring, "string expected");
  if (len != NULL) *len = lua_strlen(o);
  return lua_getstring(o);
}

const char *luaL_opt_lstr(int numArg, const char *def, long *len) {
  if (present(lua_getparam(numArg))) return luaL_check_lstr(numArg, len);
  if (len != NULL) *len = def ? (long)strlen(def) : 0;
  return def;
}

double luaL_check_number(int numArg) {
  return lua_getnumber(param(numArg, lua_isnumber, "number expected"));
}

double luaL_opt_number(int numArg, double def) {
  return present(lua_getparam(numArg)) ? luaL_check_number(numArg) : def;
}

lua_Object luaL_tablearg(int arg) {
  return param(arg, lua_istable, "table expected");
}

lua_Object luaL_functionarg(int arg) {
  return param(arg, lua_isfunction, "function expected");
}

lua_Object luaL_nonnullarg(int numArg) {
  return param(numArg, present, "value expected");
}

void luaL_openlib(const struct luaL_reg *l, int n) {
  lua_open();
  for (const luaL_reg *r = l; r < l + n; r++) lua_register(r->name, r->func);
}

void luaL_verror(const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  luaD_vverror(fmt, argp);
}

/* --- the scratch buffer --- */

char *luaL_openspace(int size) {
  if (size < 0) luaD_error("not enough memory");
  luai_work((size_t)size + STEP_UNITS / 8);
  long need = (long)L->Mbuffnext + size;
  if (need > L->Mbuffsize) {
    long grown = L->Mbuffsize > 0 ? L->Mbuffsize : 256;
    while (grown < need) grown *= 2;
    if (grown > kBufferMax) luaD_error("not enough memory");
    L->Mbuffer = luaM_reallocvector(L->Mbuffer, grown, char);
    L->Mbuffsize = (int)grown;
  }
  return L->Mbuffer + L->Mbuffnext;
}

void luaL_addchar(int c) {
  *luaL_openspace(1) = (char)c;
  L->Mbuffnext++;
}

void luaL_addsize(int n) {
  L->Mbuffnext += n;
}

void luaL_resetbuffer(void) {
  L->Mbuffnext = L->Mbuffbase;
}

int luaL_getsize(void) {
  return L->Mbuffnext - L->Mbuffbase;
}

char *luaL_buffer(void) {
  return L->Mbuffer + L->Mbuffbase;
}

/* a new buffer above the current one; returns what restores the current one */
int luaL_newbuffer(int size) {
  int outer = L->Mbuffbase;
  luaL_openspace(size);
  L->Mbuffbase = L->Mbuffnext;
  return outer;
}

void luaL_oldbuffer(int old) {
  L->Mbuffnext = L->Mbuffbase;
  L->Mbuffbase = old;
}
