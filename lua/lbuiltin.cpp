/*
** The built-in functions.
*/
#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lauxlib.h"
#include "lbuiltin.h"
#include "ldo.h"
#include "lgc.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

static StkId Address(lua_Object o) {
  return L->stack + (o - 1);
}

static void pushresults(void) {
  lua_Object o;
  for (int i = 1; (o = lua_getresult(i)) != LUA_NOOBJECT; i++) lua_pushobject(o);
}

/* the results of a chunk, or a userdata standing for "no results" */
static void chunkresults(void) {
  if (lua_getresult(1) == LUA_NOOBJECT) lua_pushuserdata(NULL);
  else pushresults();
}

static void luaB_assert(void) {
  lua_Object p = lua_getparam(1);
  if (p == LUA_NOOBJECT || lua_isnil(p))
    luaL_verror("assertion failed!  %.100s", luaL_opt_string(2, ""));
}

/* the argument count of call: field n, else up to the first nil */
static int getnarg(lua_Object table) {
  lua_pushobject(table);
  lua_pushstring("n");
  lua_Object n = lua_rawgettable();
  if (lua_isnumber(n)) {
    double d = lua_getnumber(n);
    if (d > INT_MAX) return INT_MAX;
    int narg = luaO_toint(d);
    return narg < 0 ? 0 : narg;
  }
  int i = 0;
  for (;;) {
    lua_pushobject(table);
    lua_pushnumber(i + 1);
    if (lua_isnil(lua_rawgettable())) return i;
    i++;
  }
}

static void luaB_call(void) {
  lua_Object f = luaL_nonnullarg(1);
  lua_Object arg = luaL_tablearg(2);
  const char *options = luaL_opt_string(3, "");
  lua_Object err = lua_getparam(4);
  int narg = getnarg(arg);
  int status;
  {
    /* the old error method comes back after the call, and also when pushing
    ** the arguments (not yet protected) fails */
    struct ErrorMethod {
      lua_Object old = LUA_NOOBJECT;
      ~ErrorMethod() {
        if (old != LUA_NOOBJECT) L->errorim = *Address(old);
      }
    } method;
    if (err != LUA_NOOBJECT) {
      lua_pushobject(err);
      method.old = lua_seterrormethod();
    }
    for (int i = 0; i < narg; i++) {
      lua_pushobject(arg);
      lua_pushnumber(i + 1);
      lua_pushobject(lua_rawgettable());
    }
    status = lua_callfunction(f);
  }
  if (status != 0) {
    if (strchr(options, 'x')) {
      lua_pushnil();
      return;
    }
    lua_error(NULL);
  }
  if (strchr(options, 'p')) {
    lua_Object t = lua_createtable();
    int i;
    lua_Object o;
    for (i = 1; (o = lua_getresult(i)) != LUA_NOOBJECT; i++) {
      lua_pushobject(t);
      lua_pushnumber(i);
      lua_pushobject(o);
      lua_rawsettable();
    }
    lua_pushobject(t);
    lua_pushstring("n");
    lua_pushnumber(i - 1);
    lua_rawsettable();
    lua_pushobject(t);
  } else {
    pushresults();
  }
}

static void luaB_collectgarbage(void) {
  lua_pushnumber(lua_collectgarbage(luaO_toint(luaL_opt_number(1, 0))));
}

static void luaB_copytagmethods(void) {
  lua_pushnumber(lua_copytagmethods(luaO_toint(luaL_check_number(1)), luaO_toint(luaL_check_number(2))));
}

static void luaB_dofile(void) {
  const char *fname = luaL_opt_string(1, NULL);
  if (lua_dofile(fname) == 0) chunkresults();
}

static void luaB_dostring(void) {
  long l;
  const char *s = luaL_check_lstr(1, &l);
  if (l > 0 && *s == '\033') lua_error("`dostring' cannot run pre-compiled code");
  const char *name = luaL_opt_string(2, NULL);
  /* not lua_dobuffer: its int size would cut a long string */
  if (luaD_dobuffer(s, (size_t)l, name) == 0) chunkresults();
}

static void luaB_error(void) {
  lua_error(lua_getstring(lua_getparam(1)));
}

/* calls f(k, v) with three fresh slots; leaves the result on the top */
static int callpair(const TValue *f, const TValue *k, const TValue *v) {
  luaD_checkstack(3);
  StkId func = L->top;
  func[0] = *f;
  func[1] = *k;
  func[2] = *v;
  L->top += 3;
  luaD_call(func, 1);
  if (ttype(func) != LUA_T_NIL) return 1;
  L->top = func;
  return 0;
}

static void luaB_foreach(void) {
  lua_Object t = luaL_tablearg(1);
  lua_Object f = luaL_functionarg(2);
  Table *h = avalue(Address(t));
  TValue fn = *Address(f), k, v;
  setnil(&k);
  /* the walk goes by position, so the function may clear fields */
  for (uint32_t pos = 0; luaH_iterate(h, &pos, &k, &v);)
    if (callpair(&fn, &k, &v)) return;
}

static void luaB_foreachvar(void) {
  lua_Object f = luaL_functionarg(1);
  TValue fn = *Address(f);
  /* the name being visited stays on the stack, so it cannot be collected */
  luaD_checkstack(1);
  StkId anchor = L->top++;
  setnil(anchor);
  for (TString *g = L->rootglobal; g; g = g->nextglobal) {
    if (ttype(&g->gval) == LUA_T_NIL) continue;
    setstring(anchor, g);
    TValue name, value = g->gval;
    setstring(&name, g);
    if (callpair(&fn, &name, &value)) {
      *anchor = anchor[1];
      L->top = anchor + 1;
      return;
    }
  }
  L->top = anchor;
}

static void luaB_getglobal(void) {
  lua_pushobject(lua_getglobal(luaL_check_string(1)));
}

static void luaB_gettagmethod(void) {
  lua_pushobject(lua_gettagmethod(luaO_toint(luaL_check_number(1)), luaL_check_string(2)));
}

static void luaB_newtag(void) {
  lua_pushnumber(lua_newtag());
}

static void luaB_next(void) {
  lua_Object t = luaL_tablearg(1);
  lua_Object key = luaL_nonnullarg(2);
  TValue k, v;
  int r = luaH_next(avalue(Address(t)), Address(key), &k, &v);
  if (r < 0) luaL_argerror(2, "key not found");
  if (r == 0) {
    lua_pushnil();
    return;
  }
  luaD_checkstack(2);
  L->top[0] = k;
  L->top[1] = v;
  L->top += 2;
}

static void luaB_nextvar(void) {
  lua_Object o = luaL_nonnullarg(1);
  TString *g;
  if (lua_isnil(o)) {
    g = L->rootglobal;
  } else {
    luaL_arg_check(lua_isstring(o), 1, "variable name expected");
    lua_getstring(o); /* numbers become their text */
    TString *ts = tsvalue(Address(o));
    luaL_arg_check(ts->isglobal, 1, "variable name expected");
    g = ts->nextglobal;
  }
  while (g && ttype(&g->gval) == LUA_T_NIL) g = g->nextglobal;
  if (g == NULL) {
    lua_pushnil();
    return;
  }
  luaD_checkstack(2);
  setstring(L->top, g);
  L->top[1] = g->gval;
  L->top += 2;
}

/* tostring is called directly: no block, so print also works in an error
** method when every block is taken */
static void luaB_print(void) {
  TString *ts = luaS_new("tostring");
  lua_Object obj;
  for (int i = 1; (obj = lua_getparam(i)) != LUA_NOOBJECT; i++) {
    luaD_checkstack(2);
    StkId func = L->top;
    func[0] = ts->gval;
    func[1] = *Address(obj);
    L->top += 2;
    luaD_call(func, 1);
    if (ttype(func) != LUA_T_STRING) lua_error("`tostring' must return a string to `print'");
    printf("%s\t", svalue(func));
    L->top = func;
  }
  printf("\n");
}

static void luaB_rawgetglobal(void) {
  lua_pushobject(lua_rawgetglobal(luaL_check_string(1)));
}

/* raw access is used by tag methods on every look-up: no handles here */
static void luaB_rawgettable(void) {
  lua_Object t = luaL_nonnullarg(1);
  lua_Object k = luaL_nonnullarg(2);
  const TValue *table = Address(t), *key = Address(k);
  if (ttype(table) != LUA_T_ARRAY) lua_error("indexed expression not a table in rawgettable");
  if (ttype(key) == LUA_T_NIL) lua_error("unexpected type to index table");
  luaD_checkstack(1);
  *L->top++ = *luaH_get(avalue(table), key);
}

static void luaB_rawsetglobal(void) {
  const char *n = luaL_check_string(1);
  lua_Object value = luaL_nonnullarg(2);
  lua_pushobject(value);
  lua_rawsetglobal(n);
  lua_pushobject(value);
}

static void luaB_rawsettable(void) {
  lua_pushobject(luaL_nonnullarg(1));
  lua_pushobject(luaL_nonnullarg(2));
  lua_pushobject(luaL_nonnullarg(3));
  lua_rawsettable();
}

static void luaB_seterrormethod(void) {
  lua_Object f = luaL_functionarg(1);
  lua_pushobject(f);
  lua_pushobject(lua_seterrormethod());
}

static void luaB_setglobal(void) {
  const char *n = luaL_check_string(1);
  lua_Object value = luaL_nonnullarg(2);
  lua_pushobject(value);
  lua_setglobal(n);
  lua_pushobject(value);
}

static void luaB_settag(void) {
  lua_Object o = luaL_tablearg(1);
  int tag = luaO_toint(luaL_check_number(2));
  lua_pushobject(o);
  lua_settag(tag);
  lua_pushobject(o);
}

static void luaB_settagmethod(void) {
  int tag = luaO_toint(luaL_check_number(1));
  const char *event = luaL_check_string(2);
  lua_Object f = luaL_nonnullarg(3);
  lua_pushobject(f);
  lua_pushobject(lua_settagmethod(tag, event));
}

static void luaB_tag(void) {
  lua_pushnumber(lua_tag(lua_getparam(1)));
}

static void luaB_tonumber(void) {
  int base = luaO_toint(luaL_opt_number(2, 10));
  if (base == 10) {
    lua_Object o = lua_getparam(1);
    if (lua_isnumber(o)) lua_pushnumber(lua_getnumber(o));
    return;
  }
  const char *s = luaL_check_string(1);
  luaL_arg_check(0 <= base && base <= 36, 2, "base out of range");
  char *e = (char *)s;
  long n = (base == 1) ? 0 : strtol(s, &e, base); /* base 1 converts nothing */
  while (isspace((unsigned char)*e)) e++;
  if (*e == '\0') lua_pushnumber((double)(unsigned long)n);
  else lua_pushnil();
}

static void luaB_tostring(void) {
  lua_Object obj = luaL_nonnullarg(1);
  const TValue *o = Address(obj);
  char buff[64];
  switch (ttype(o)) {
    case LUA_T_NUMBER:
      lua_pushstring(lua_getstring(obj));
      return;
    case LUA_T_STRING:
      lua_pushobject(obj);
      return;
    case LUA_T_ARRAY:
      snprintf(buff, sizeof(buff), "table: %p", (void *)avalue(o));
      break;
    case LUA_T_CLOSURE:
    case LUA_T_PROTO:
      snprintf(buff, sizeof(buff), "function: %p", o->value.p);
      break;
    case LUA_T_CPROTO:
      snprintf(buff, sizeof(buff), "function: %p", (void *)(size_t)fvalue(o));
      break;
    case LUA_T_USERDATA:
      snprintf(buff, sizeof(buff), "userdata: %p", uvalue(o)->p);
      break;
    default:
      lua_pushstring("nil");
      return;
  }
  lua_pushstring(buff);
}

static void luaB_type(void) {
  lua_Object o = luaL_nonnullarg(1);
  lua_pushstring(luaO_typename(Address(o)));
  lua_pushnumber(lua_tag(o));
}

static const struct luaL_reg builtin_funcs[] = {
  {"assert", luaB_assert}, {"call", luaB_call}, {"collectgarbage", luaB_collectgarbage},
  {"copytagmethods", luaB_copytagmethods}, {"dofile", luaB_dofile}, {"dostring", luaB_dostring},
  {"error", luaB_error}, {"foreach", luaB_foreach}, {"foreachvar", luaB_foreachvar},
  {"getglobal", luaB_getglobal}, {"gettagmethod", luaB_gettagmethod}, {"newtag", luaB_newtag},
  {"next", luaB_next}, {"nextvar", luaB_nextvar}, {"print", luaB_print},
  {"rawgetglobal", luaB_rawgetglobal}, {"rawgettable", luaB_rawgettable},
  {"rawsetglobal", luaB_rawsetglobal}, {"rawsettable", luaB_rawsettable},
  {"seterrormethod", luaB_seterrormethod}, {"setglobal", luaB_setglobal}, {"settag", luaB_settag},
  {"settagmethod", luaB_settagmethod}, {"tag", luaB_tag}, {"tonumber", luaB_tonumber},
  {"tostring", luaB_tostring}, {"type", luaB_type},
};

/* the error method of a bare state */
static void luaB_errormessage(void) {
  const char *s = lua_getstring(lua_getparam(1));
  fprintf(stderr, "lua error: %s\n", s ? s : "(no message)");
}

void luaB_predefine(void) {
  L->errorim.ttype = LUA_T_CPROTO;
  L->errorim.value.f = luaB_errormessage;
  for (const luaL_reg &r : builtin_funcs) lua_register(r.name, r.func);
  lua_pushstring(LUA_VERSION);
  lua_setglobal("_VERSION");
}
