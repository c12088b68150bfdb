/*
** The built-in functions. Most are a line over the C interface; those that
** walk tables or globals, or call back into scripts, work on the stack
** directly so that a walk needs no handles and a long one no blocks.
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

namespace {

TValue *slot(lua_Object o) {
  return L->stack + (o - 1);
}

int int_arg(int n) {
  return luaO_toint(luaL_check_number(n));
}

int int_arg_or(int n, double def) {
  return luaO_toint(luaL_opt_number(n, def));
}

void push_results() {
  lua_Object o;
  for (int i = 1; (o = lua_getresult(i)) != LUA_NOOBJECT; i++) lua_pushobject(o);
}

/* a chunk's results; a chunk that returns nothing gives a userdata in their
** place, so that dofile and dostring still answer something other than nil */
void push_chunk_results() {
  if (lua_getresult(1) == LUA_NOOBJECT) lua_pushuserdata(NULL);
  else push_results();
}

/* Calls f(a, b) in three fresh slots. A result other than nil stays on the
** top and ends the caller's walk: returns true. */
bool call_pair(const TValue *f, const TValue *a, const TValue *b) {
  luaD_checkstack(3);
  StkId base = L->top;
  base[0] = *f;
  base[1] = *a;
  base[2] = *b;
  L->top += 3;
  luaD_call(base, 1);
  if (ttype(base) != LUA_T_NIL) return true;
  L->top = base;
  return false;
}

void push_two(const TValue *a, const TValue *b) {
  luaD_checkstack(2);
  L->top[0] = *a;
  L->top[1] = *b;
  L->top += 2;
}

/* how many arguments call takes from its table: the field n, else the
** items up to the first nil. Counted to the nil, the items are read
** already: *first is then the handle of the first of them, the others
** follow it. */
int argument_count(lua_Object table, lua_Object *first) {
  *first = LUA_NOOBJECT;
  lua_pushobject(table);
  lua_pushstring("n");
  lua_Object n = lua_rawgettable();
  if (lua_isnumber(n)) {
    double d = lua_getnumber(n);
    if (d > INT_MAX) return INT_MAX;
    int count = luaO_toint(d);
    return count > 0 ? count : 0;
  }
  int count = 0;
  for (;; count++) {
    lua_pushobject(table);
    lua_pushnumber(count + 1);
    lua_Object item = lua_rawgettable();
    if (count == 0) *first = item;
    if (lua_isnil(item)) return count;
  }
}

/* the results of the last call, packed in a table with their count in n */
void push_packed_results() {
  lua_Object t = lua_createtable();
  int count = 0;
  for (lua_Object o; (o = lua_getresult(count + 1)) != LUA_NOOBJECT; count++) {
    lua_pushobject(t);
    lua_pushnumber(count + 1);
    lua_pushobject(o);
    lua_rawsettable();
  }
  lua_pushobject(t);
  lua_pushstring("n");
  lua_pushnumber(count);
  lua_rawsettable();
  lua_pushobject(t);
}

void call_function() {
  lua_Object f = luaL_nonnullarg(1);
  lua_Object args = luaL_tablearg(2);
  const char *options = luaL_opt_string(3, "");
  lua_Object handler = lua_getparam(4);
  lua_Object read;
  int nargs = argument_count(args, &read);
  int status;
  {
    /* the error method in place before comes back after the call, and also
    ** when pushing the arguments (not yet protected) fails */
    struct Restore {
      lua_Object saved = LUA_NOOBJECT;
      ~Restore() {
        if (saved != LUA_NOOBJECT) L->errorim = *slot(saved);
      }
    } restore;
    if (handler != LUA_NOOBJECT) {
      lua_pushobject(handler);
      restore.saved = lua_seterrormethod();
    }
    for (int i = 1; i <= nargs; i++) {
      if (read != LUA_NOOBJECT) {
        lua_pushobject(read + (lua_Object)(i - 1));
        continue;
      }
      lua_pushobject(args);
      lua_pushnumber(i);
      lua_pushobject(lua_rawgettable());
    }
    status = lua_callfunction(f);
  }
  if (status != 0) {
    if (strchr(options, 'x') == NULL) lua_error(NULL);
    lua_pushnil();
  } else if (strchr(options, 'p') != NULL) {
    push_packed_results();
  } else {
    push_results();
  }
}

void run_string() {
  long len;
  const char *text = luaL_check_lstr(1, &len);
  if (len > 0 && text[0] == '\033') lua_error("`dostring' cannot run pre-compiled code");
  const char *name = luaL_opt_string(2, NULL);
  /* not lua_dobuffer: its int size would cut a long string */
  if (luaD_dobuffer(text, (size_t)len, name) == 0) push_chunk_results();
}

void for_each_field() {
  Table *t = avalue(slot(luaL_tablearg(1)));
  TValue f = *slot(luaL_functionarg(2));
  TValue key, value;
  setnil(&key);
  /* the walk goes by position, so the function may clear fields */
  uint32_t pos = 0;
  while (luaH_iterate(t, &pos, &key, &value))
    if (call_pair(&f, &key, &value)) return;
}

void for_each_global() {
  TValue f = *slot(luaL_functionarg(1));
  /* the name being visited stays on the stack, so it cannot be collected */
  luaD_checkstack(1);
  StkId held = L->top++;
  setnil(held);
  for (TString *g = L->rootglobal; g != NULL; g = g->nextglobal) {
    luai_spend(1);
    if (ttype(&g->gval) == LUA_T_NIL) continue;
    setstring(held, g);
    TValue name, value = g->gval;
    setstring(&name, g);
    if (call_pair(&f, &name, &value)) {
      held[0] = held[1];
      L->top = held + 1;
      return;
    }
  }
  L->top = held;
}

void next_field() {
  Table *t = avalue(slot(luaL_tablearg(1)));
  lua_Object after = luaL_nonnullarg(2);
  TValue key, value;
  int found = luaH_next(t, slot(after), &key, &value);
  if (found < 0) luaL_argerror(2, "key not found");
  if (found == 0) lua_pushnil();
  else push_two(&key, &value);
}

void next_global() {
  lua_Object after = luaL_nonnullarg(1);
  TString *g = L->rootglobal;
  if (!lua_isnil(after)) {
    luaL_arg_check(lua_isstring(after), 1, "variable name expected");
    lua_getstring(after); /* a number becomes its text */
    TString *name = tsvalue(slot(after));
    luaL_arg_check(name->isglobal, 1, "variable name expected");
    g = name->nextglobal;
  }
  while (g != NULL && ttype(&g->gval) == LUA_T_NIL) {
    luai_spend(1);
    g = g->nextglobal;
  }
  if (g == NULL) {
    lua_pushnil();
    return;
  }
  TValue name;
  setstring(&name, g);
  push_two(&name, &g->gval);
}

/* tostring is called directly, without a block, so print also works in an
** error method when every block is taken */
void print_values() {
  TString *tostring = luaS_new("tostring");
  lua_Object o;
  for (int i = 1; (o = lua_getparam(i)) != LUA_NOOBJECT; i++) {
    luaD_checkstack(2);
    StkId base = L->top;
    base[0] = tostring->gval;
    base[1] = *slot(o);
    L->top += 2;
    luaD_call(base, 1);
    if (ttype(base) != LUA_T_STRING) lua_error("`tostring' must return a string to `print'");
    printf("%s\t", svalue(base));
    L->top = base;
  }
  printf("\n");
}

/* raw reads serve tag methods on every look-up: no handles here */
void raw_get_field() {
  const TValue *t = slot(luaL_nonnullarg(1));
  const TValue *key = slot(luaL_nonnullarg(2));
  if (ttype(t) != LUA_T_ARRAY) lua_error("indexed expression not a table in rawgettable");
  if (ttype(key) == LUA_T_NIL) lua_error("unexpected type to index table");
  luaD_checkstack(1);
  *L->top++ = *luaH_get(avalue(t), key);
}

/* setglobal and rawsetglobal: the value is also the result */
void set_global(void (*setter)(const char *)) {
  const char *name = luaL_check_string(1);
  lua_Object value = luaL_nonnullarg(2);
  lua_pushobject(value);
  setter(name);
  lua_pushobject(value);
}

void to_number() {
  int base = int_arg_or(2, 10);
  if (base == 10) {
    lua_Object o = lua_getparam(1);
    if (lua_isnumber(o)) lua_pushnumber(lua_getnumber(o));
    return;
  }
  const char *text = luaL_check_string(1);
  luaL_arg_check(0 <= base && base <= 36, 2, "base out of range");
  char *end = (char *)text;
  long n = (base == 1) ? 0 : strtol(text, &end, base); /* base 1 converts nothing */
  while (isspace((unsigned char)*end)) end++;
  if (*end == '\0') lua_pushnumber((double)(unsigned long)n);
  else lua_pushnil();
}

void to_string() {
  lua_Object obj = luaL_nonnullarg(1);
  const TValue *o = slot(obj);
  const char *kind;
  const void *address;
  switch (ttype(o)) {
    case LUA_T_NUMBER: lua_pushstring(lua_getstring(obj)); return;
    case LUA_T_STRING: lua_pushobject(obj); return;
    case LUA_T_ARRAY: kind = "table"; address = avalue(o); break;
    case LUA_T_CLOSURE: case LUA_T_PROTO: kind = "function"; address = o->value.p; break;
    case LUA_T_CPROTO: kind = "function"; address = (const void *)(size_t)fvalue(o); break;
    case LUA_T_USERDATA: kind = "userdata"; address = uvalue(o)->p; break;
    default: lua_pushstring("nil"); return;
  }
  char text[64];
  snprintf(text, sizeof text, "%s: %p", kind, address);
  lua_pushstring(text);
}

/* Registered in this order, which is also the order their globals are made. */
const luaL_reg kBuiltins[] = {
  {"assert", [] {
     lua_Object v = lua_getparam(1);
     if (v == LUA_NOOBJECT || lua_isnil(v)) luaL_verror("assertion failed!  %.100s", luaL_opt_string(2, ""));
   }},
  {"call", call_function},
  {"collectgarbage", [] { lua_pushnumber(lua_collectgarbage(int_arg_or(1, 0))); }},
  /* the second argument is checked before the first, here and in gettagmethod */
  {"copytagmethods", [] {
     int from = int_arg(2);
     lua_pushnumber(lua_copytagmethods(int_arg(1), from));
   }},
  {"dofile", [] {
     if (lua_dofile(luaL_opt_string(1, NULL)) == 0) push_chunk_results();
   }},
  {"dostring", run_string},
  {"error", [] { lua_error(lua_getstring(lua_getparam(1))); }},
  {"foreach", for_each_field},
  {"foreachvar", for_each_global},
  {"getglobal", [] { lua_pushobject(lua_getglobal(luaL_check_string(1))); }},
  {"gettagmethod", [] {
     const char *event = luaL_check_string(2);
     lua_pushobject(lua_gettagmethod(int_arg(1), event));
   }},
  {"newtag", [] { lua_pushnumber(lua_newtag()); }},
  {"next", next_field},
  {"nextvar", next_global},
  {"print", print_values},
  {"rawgetglobal", [] { lua_pushobject(lua_rawgetglobal(luaL_check_string(1))); }},
  {"rawgettable", raw_get_field},
  {"rawsetglobal", [] { set_global(lua_rawsetglobal); }},
  {"rawsettable", [] {
     lua_pushobject(luaL_nonnullarg(1));
     lua_pushobject(luaL_nonnullarg(2));
     lua_pushobject(luaL_nonnullarg(3));
     lua_rawsettable();
   }},
  {"seterrormethod", [] {
     lua_pushobject(luaL_functionarg(1));
     lua_pushobject(lua_seterrormethod());
   }},
  {"setglobal", [] { set_global(lua_setglobal); }},
  {"settag", [] {
     lua_Object t = luaL_tablearg(1);
     int tag = int_arg(2);
     lua_pushobject(t);
     lua_settag(tag);
     lua_pushobject(t);
   }},
  {"settagmethod", [] {
     int tag = int_arg(1);
     const char *event = luaL_check_string(2);
     lua_Object f = luaL_nonnullarg(3);
     lua_pushobject(f);
     lua_pushobject(lua_settagmethod(tag, event));
   }},
  {"tag", [] { lua_pushnumber(lua_tag(lua_getparam(1))); }},
  {"tonumber", to_number},
  {"tostring", to_string},
  {"type", [] {
     lua_Object o = luaL_nonnullarg(1);
     lua_pushstring(luaO_kindname(slot(o)));
     lua_pushnumber(lua_tag(o));
   }},
};

/* the error method of a bare state */
void report_error() {
  const char *s = lua_getstring(lua_getparam(1));
  fprintf(stderr, "lua error: %s\n", s ? s : "(no message)");
}

}  // namespace

const lua_CFunction luaB_rawgettable = raw_get_field;

void luaB_predefine(void) {
  L->errorim.ttype = LUA_T_CPROTO;
  L->errorim.value.f = report_error;
  for (const luaL_reg &r : kBuiltins) lua_register(r.name, r.func);
  lua_pushstring(LUA_VERSION);
  lua_setglobal("_VERSION");
}
