/*
** Tags and tag methods: one row of methods per tag, indexed by -tag.
*/
#include <stdio.h>
#include <string.h>

#include "lauxlib.h"
#include "lmem.h"
#include "lstate.h"
#include "lstring.h"
#include "ltm.h"

const char *const luaT_eventname[] = {
  "gettable", "settable", "index", "getglobal", "setglobal", "add", "sub",
  "mul", "div", "pow", "unm", "lt", "le", "gt", "ge", "concat", "gc", "function",
  NULL
};

/* which events each fixed tag (0, -1, ..., -6) may have; new tags have all */
static const char validevents[-LAST_FIXED_TAG + 1][IM_N] = {
  /* gt st ix gg sg ad su mu di po un lt le gt ge co gc fu */
  {1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}, /* 0 userdata */
  {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, /* -1 number */
  {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, /* -2 string */
  {0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, /* -3 table */
  {1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, /* -4 Lua function */
  {1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, /* -5 C function */
  {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, /* -6 nil */
};

int luaT_validevent(int tag, int event) {
  return tag < LAST_FIXED_TAG || validevents[-tag][event];
}

static void init_entry(int tag) {
  for (int e = 0; e < IM_N; e++) setnil(&L->IMtable[-tag].method[e]);
}

void luaT_init(void) {
  L->IMsize = 16;
  L->IMtable = luaM_newvector(L->IMsize, TMEntry);
  L->last_tag = LAST_FIXED_TAG;
  for (int t = 0; t >= L->last_tag; t--) init_entry(t);
  for (int e = 0; e < IM_N; e++) L->eventnames[e] = luaS_newfixed(luaT_eventname[e]);
}

int luaT_newtag(void) {
  if (-(L->last_tag - 1) >= L->IMsize) {
    int ns = L->IMsize * 2;
    L->IMtable = luaM_reallocvector(L->IMtable, ns, TMEntry);
    L->IMsize = ns;
  }
  --L->last_tag;
  init_entry(L->last_tag);
  return L->last_tag;
}

static int validtag(int tag) {
  return tag <= 0 && tag >= L->last_tag;
}

void luaT_checktag(int tag) {
  if (!validtag(tag)) luaL_verror("%d is not a valid tag", tag);
}

void luaT_realtag(int tag) {
  if (!(tag < LAST_FIXED_TAG && tag >= L->last_tag))
    luaL_verror("tag %d is not result of `newtag'", tag);
}

int luaT_effectivetag(const TValue *o) {
  switch (ttype(o)) {
    case LUA_T_USERDATA: {
      int tag = uvalue(o)->utag;
      return tag >= 0 ? LUA_T_USERDATA : tag;
    }
    case LUA_T_ARRAY: return avalue(o)->htag;
    case LUA_T_CLOSURE: return ttype(&clvalue(o)->fn);
    default: return ttype(o);
  }
}

int luaT_gettag(const TValue *o) {
  switch (ttype(o)) {
    case LUA_T_USERDATA: return uvalue(o)->utag;
    case LUA_T_ARRAY: return avalue(o)->htag;
    case LUA_T_CLOSURE: return ttype(&clvalue(o)->fn);
    default: return ttype(o);
  }
}

const TValue *luaT_getimbyObj(const TValue *o, int event) {
  return luaT_getim(luaT_effectivetag(o), event);
}

int luaT_findevent(const char *name) {
  for (int e = 0; luaT_eventname[e]; e++)
    if (strcmp(name, luaT_eventname[e]) == 0) return e;
  luaL_verror("`%.50s' is not a valid event name", name);
  return -1;
}

void luaT_settagmethod(int tag, const char *event, TValue *func) {
  int e = luaT_findevent(event);
  luaT_checktag(tag);
  if (!luaT_validevent(tag, e))
    luaL_verror("settagmethod: cannot change tag method `%.20s' for tag %d", luaT_eventname[e], tag);
  TValue old = L->IMtable[-tag].method[e];
  L->IMtable[-tag].method[e] = *func;
  *func = old;
}

int luaT_copytagmethods(int tagto, int tagfrom) {
  luaT_checktag(tagto);
  luaT_checktag(tagfrom);
  for (int e = 0; e < IM_N; e++)
    if (luaT_validevent(tagto, e)) L->IMtable[-tagto].method[e] = L->IMtable[-tagfrom].method[e];
  return tagto;
}
