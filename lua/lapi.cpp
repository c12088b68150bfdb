/*
** The C interface. A lua_Object is the 1-based index of a stack slot; handles
** returned by the interface are inserted below the values the C code has
** pushed and live until the current block ends.
*/
#include <stdio.h>
#include <string.h>

#include "lbuiltin.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "llex.h"
#include "lmem.h"
#include "lstring.h"
#include "ltable.h"
#include "lvm.h"

// Starts NULL. lua_open sets it, freestate clears it, and lua_setstate swaps it for another state.
lua_State *lua_state = NULL;

// The collection threshold a new state starts with.
#define GARBAGE_BLOCK 150

// Handles are 1-based, so handle 1 is stack[0]; callers must rule out LUA_NOOBJECT before calling
// this.
static StkId Address(lua_Object o) {
  return L->stack + (o - 1);
}

// Counts only the values pushed above the current C frame's base, not the parameters the C
// function received.
static void checkCparams(int nParams) {
  if (L->top - L->Cstack.base < nParams)
    luaD_error("API error - wrong number of arguments in C2lua stack");
}

/* room for one more value on the top */
static inline void checkroom(void) {
  // Grows the stack once top comes within one slot of stack_last.
  if (L->stack_last - L->top <= 1) luaD_checkstack(1);
}

// The value is copied before the stack is touched, since o may point into the stack that the next
// steps shift. With nothing pushed by C, a fresh top slot becomes the base slot. Otherwise
// luaD_openstack shifts the pushed values up one. Base then moves past the filled slot, so later
// pushes stay above the handle, and its new offset is that slot's 1-based handle.
static lua_Object put_luaObject(const TValue *o) {
  TValue v = *o;
  int pushed = (int)(L->top - L->Cstack.base);
  lua_assert(pushed >= 0);
  if (pushed == 0) {
    checkroom();
    L->top++;
  } else {
    luaD_openstack(pushed);
  }
  *L->Cstack.base++ = v;
  return (lua_Object)(L->Cstack.base - L->stack);
}

/* the value on the top becomes a handle */
static lua_Object put_luaObjectonTop(void) {
  // Pops first, so the freed slot is reused and the value lands below whatever C still has pushed.
  TValue v = *--L->top;
  return put_luaObject(&v);
}

/* the parts of a state that may be missing when its opening failed */
static void freestate(void) {
  luaC_freeall();
  luaM_free(L->refArray);
  luaM_free(L->tagrows);
  luaM_free(L->Mbuffer);
  luaM_free(L->base_ci);
  luaM_free(L->stack);
  luaM_free(L);
  lua_state = NULL;
}

// Only the first STACK_UNIT slots of the STACK_PHYSICAL allocation are usable at first. The C
// frame starts empty at the stack bottom. Strings, tag methods and the lexer are set up before
// luaB_predefine registers the built-ins.
static void buildstate(void) {
  L->stack = luaM_newvector(STACK_PHYSICAL, TValue);
  L->top = L->stack;
  L->stack_last = L->stack + STACK_UNIT - 1;
  L->base_ci = luaM_newvector(STACK_PHYSICAL + 1, CallInfo);
  L->ci = L->base_ci;
  L->end_ci = L->base_ci + STACK_PHYSICAL + 1;
  memset(L->ci, 0, sizeof(CallInfo));
  L->Cstack.base = L->Cstack.lua2C = L->stack;
  L->Cstack.num = 0;
  L->GCthreshold = GARBAGE_BLOCK;
  L->randseed = 1;
  luaS_init();
  luaT_open();
  luaX_init();
  luaB_predefine();
}

/* Memory that runs out while the state is made leaves no state: what was
** made is freed and the program's fatal hook is told. */
void lua_open(void) {
  // A second call while a state exists does nothing.
  if (lua_state) return;
  lua_State *st = (lua_State *)luaM_rawalloc(sizeof(lua_State));
  if (st == NULL) luaD_fatal("not enough memory");
  memset(st, 0, sizeof(*st));
  setnil(&st->errorim);
  lua_state = st;
  // buildstate runs protected, so a failed allocation returns a nonzero status here instead of
  // unwinding out of lua_open.
  if (luaD_protect(NULL, buildstate) != 0) {
    freestate();
    luaD_fatal("not enough memory");
  }
}

void lua_close(void) {
  if (!lua_state) return;
  freestate();
}

// Nothing is opened or freed; the old state is returned so the caller can put it back.
lua_State *lua_setstate(lua_State *st) {
  lua_State *old = lua_state;
  lua_state = st;
  return old;
}

void lua_error(const char *s) {
  luaD_error(s);
}

// Argument 1 sits at lua2C[0], so its handle is lua2C's offset plus 1. Numbers outside 1..num give
// LUA_NOOBJECT.
lua_Object lua_lua2C(int number) {
  if (number <= 0 || number > L->Cstack.num) return LUA_NOOBJECT;
  return (lua_Object)(L->Cstack.lua2C - L->stack) + number;
}

// The function is copied out, every value C pushed shifts up one, and the function goes at base
// beneath them. NOOBJECT returns 1 without running anything.
int lua_callfunction(lua_Object function) {
  if (function == LUA_NOOBJECT) return 1;
  TValue f = *Address(function);
  luaD_openstack((int)(L->top - L->Cstack.base));
  *L->Cstack.base = f;
  return luaD_protectedrun();
}

lua_Object lua_gettagmethod(int tag, const char *event) {
  int e = luaT_event(event);
  luaT_checkknowntag(tag);
  return put_luaObject(luaT_method(tag, e));
}

// The pushed method is copied off the stack before luaT_setmethod gets it by pointer; the handle
// is made from that copy after the pop.
lua_Object lua_settagmethod(int tag, const char *event) {
  checkCparams(1);
  TValue method = *(L->top - 1);
  luaT_setmethod(tag, event, &method);
  L->top--;
  return put_luaObject(&method);
}

// Swaps in the pushed value as the error method and returns a handle to the one it replaced.
lua_Object lua_seterrormethod(void) {
  checkCparams(1);
  TValue old = L->errorim;
  L->errorim = *--L->top;
  return put_luaObject(&old);
}

int lua_newtag(void) {
  return luaT_newtag();
}

int lua_copytagmethods(int tagto, int tagfrom) {
  return luaT_copymethods(tagto, tagfrom);
}

// Only tables and userdata take a tag; any other kind raises an error before the value is popped.
void lua_settag(int tag) {
  checkCparams(1);
  luaT_checkusertag(tag);
  TValue *o = L->top - 1;
  switch (ttype(o)) {
    case LUA_T_ARRAY: avalue(o)->htag = tag; break;
    case LUA_T_USERDATA: uvalue(o)->utag = tag; break;
    default: luaD_verror("cannot change the tag of a %.20s", luaO_kindname(o));
  }
  L->top--;
}

lua_Object lua_createtable(void) {
  luaC_checkGC();
  TValue t;
  settable(&t, luaH_new(0));
  return put_luaObject(&t);
}

// luaV_getglobal writes its result into the slot at top, which is then counted and turned into a
// handle.
lua_Object lua_getglobal(const char *name) {
  TString *ts = luaS_new(name);
  luaD_checkstack(2);
  luaV_getglobal(ts, L->top);
  L->top++;
  return put_luaObjectonTop();
}

lua_Object lua_rawgetglobal(const char *name) {
  return put_luaObject(&luaS_new(name)->gval);
}

void lua_setglobal(const char *name) {
  checkCparams(1);
  TString *ts = luaS_new(name);
  luaV_setglobal(ts, L->top - 1);
  L->top--;
}

void lua_rawsetglobal(const char *name) {
  checkCparams(1);
  TString *ts = luaS_new(name);
  luaS_rawsetglobal(ts, L->top - 1);
  L->top--;
}

// The result overwrites the table's slot and the key is dropped, leaving the result on top to
// become the handle.
lua_Object lua_gettable(void) {
  checkCparams(2);
  luaV_gettable(L->top - 2, L->top - 1, L->top - 2);
  L->top--;
  return put_luaObjectonTop();
}

lua_Object lua_rawgettable(void) {
  checkCparams(2);
  StkId t = L->top - 2;
  if (ttype(t) != LUA_T_ARRAY) luaD_error("indexed expression not a table in rawgettable");
  if (ttype(t + 1) == LUA_T_NIL) luaD_error("unexpected type to index table");
  // Copied before the two operands are popped; the errors above match those of the rawgettable
  // built-in.
  TValue v = *luaH_get(avalue(t), t + 1);
  L->top -= 2;
  return put_luaObject(&v);
}

void lua_settable(void) {
  checkCparams(3);
  luaV_settable(L->top - 3, L->top - 2, L->top - 1);
  L->top -= 3;
}

void lua_rawsettable(void) {
  checkCparams(3);
  luaV_rawsettable(L->top - 3, L->top - 2, L->top - 1);
  L->top -= 3;
}

int lua_isnil(lua_Object o) {
  return o != LUA_NOOBJECT && ttype(Address(o)) == LUA_T_NIL;
}

int lua_istable(lua_Object o) {
  return o != LUA_NOOBJECT && ttype(Address(o)) == LUA_T_ARRAY;
}

int lua_isuserdata(lua_Object o) {
  return o != LUA_NOOBJECT && ttype(Address(o)) == LUA_T_USERDATA;
}

int lua_iscfunction(lua_Object o) {
  if (o == LUA_NOOBJECT) return 0;
  StkId f = Address(o);
  return ttype(f) == LUA_T_CPROTO ||
         (ttype(f) == LUA_T_CLOSURE && ttype(&clvalue(f)->fn) == LUA_T_CPROTO);
}

int lua_isfunction(lua_Object o) {
  if (o == LUA_NOOBJECT) return 0;
  int t = ttype(Address(o));
  return t == LUA_T_PROTO || t == LUA_T_CPROTO || t == LUA_T_CLOSURE;
}

// Both here and in lua_getnumber, 0 from luaV_tonumber means success. A value that fails to
// convert reads as 0.0, the same as a real zero.
int lua_isnumber(lua_Object o) {
  return o != LUA_NOOBJECT && luaV_tonumber(Address(o)) == 0;
}

int lua_isstring(lua_Object o) {
  if (o == LUA_NOOBJECT) return 0;
  int t = ttype(Address(o));
  return t == LUA_T_STRING || t == LUA_T_NUMBER;
}

double lua_getnumber(lua_Object o) {
  if (o == LUA_NOOBJECT || luaV_tonumber(Address(o))) return 0.0;
  return nvalue(Address(o));
}

// A number is converted to a string in its own slot, and the collector gets its chance only
// afterwards. A value that cannot convert gives NULL, so lua_strlen returns 0.
static TString *getstring(lua_Object o) {
  if (o == LUA_NOOBJECT) return NULL;
  StkId s = Address(o);
  if (ttype(s) == LUA_T_STRING) return tsvalue(s);
  if (luaV_tostring(s)) return NULL;
  luaC_checkGC();
  return tsvalue(s);
}

const char *lua_getstring(lua_Object o) {
  TString *ts = getstring(o);
  return ts ? ts->data : NULL;
}

long lua_strlen(lua_Object o) {
  TString *ts = getstring(o);
  return ts ? (long)ts->len : 0;
}

lua_CFunction lua_getcfunction(lua_Object o) {
  if (!lua_iscfunction(o)) return NULL;
  StkId f = Address(o);
  return ttype(f) == LUA_T_CPROTO ? fvalue(f) : fvalue(&clvalue(f)->fn);
}

void *lua_getuserdata(lua_Object o) {
  if (o == LUA_NOOBJECT || ttype(Address(o)) != LUA_T_USERDATA) return NULL;
  return uvalue(Address(o))->p;
}

lua_Object lua_pop(void) {
  checkCparams(1);
  return put_luaObjectonTop();
}

void lua_pushnil(void) {
  checkroom();
  setnil(L->top);
  L->top++;
}

void lua_pushnumber(double n) {
  checkroom();
  setnumber(L->top, n);
  L->top++;
}

void lua_pushlstring(const char *s, long len) {
  if (len < 0) luaD_error("API error - negative string length");
  checkroom();
  setstring(L->top, luaS_newlstr(s, (size_t)len));
  L->top++;
  // The collector runs only after the new string is on the stack.
  luaC_checkGC();
}

void lua_pushstring(const char *s) {
  if (s == NULL) lua_pushnil();
  else lua_pushlstring(s, (long)strlen(s));
}

// With no upvalues the C function is pushed bare. Otherwise the top n pushed values move into the
// closure, which replaces them: n=2 pops two and pushes one.
void lua_pushcclosure(lua_CFunction fn, int n) {
  if (fn == NULL) luaD_error("API error - attempt to push a NULL Cfunction");
  checkCparams(n);
  if (n == 0) {
    luaD_checkstack(1);
    luaO_setpointer(L->top, (const void *)fn, LUA_T_CPROTO);
    L->top++;
    return;
  }
  Closure *c = luaF_closure(n);
  c->fn.ttype = LUA_T_CPROTO;
  c->fn.value.f = fn;
  L->top -= n;
  for (int i = 0; i < n; i++) c->upvalue[i] = L->top[i];
  luaO_setpointer(L->top, c, LUA_T_CLOSURE);
  L->top++;
  luaC_checkGC();
}

void lua_pushusertag(void *u, int tag) {
  Udata *ud = NULL;
  // LUA_ANYTAG reuses the userdata already made for the pointer and makes a tag-0 one only if none
  // exists. Other negative tags must pass the user-tag check.
  if (tag == LUA_ANYTAG) {
    ud = luaS_findudata(u);
    tag = 0;
  } else if (tag < 0) {
    luaT_checkusertag(tag);
  }
  if (ud == NULL) ud = luaS_newudata(u, tag);
  luaD_checkstack(1);
  luaO_setpointer(L->top, ud, LUA_T_USERDATA);
  L->top++;
  luaC_checkGC();
}

void lua_pushobject(lua_Object o) {
  if (o == LUA_NOOBJECT) luaD_error("API error - attempt to push a NOOBJECT");
  checkroom();
  *L->top++ = *Address(o);
}

int lua_tag(lua_Object o) {
  if (o == LUA_NOOBJECT) return LUA_T_NIL;
  return luaT_tagof(Address(o));
}

int lua_ref(int lock) {
  checkCparams(1);
  // The value is popped whether or not it is locked; lua_getref and lua_unref take the returned
  // number.
  int ref = luaC_ref(L->top - 1, lock);
  L->top--;
  return ref;
}

lua_Object lua_getref(int ref) {
  const TValue *o = luaC_getref(ref);
  // A ref with no value gives LUA_NOOBJECT.
  return o ? put_luaObject(o) : LUA_NOOBJECT;
}

void lua_unref(int ref) {
  luaC_unref(ref);
}

long lua_collectgarbage(long limit) {
  return luaC_collect(limit);
}

void lua_beginblock(void) {
  if (L->numCblocks >= MAX_C_BLOCKS) luaD_error("too many nested blocks");
  // Saves the whole C frame, so lua_endblock drops the handles made inside; at most MAX_C_BLOCKS
  // nest.
  L->Cblocks[L->numCblocks++] = L->Cstack;
}

void lua_endblock(void) {
  // An unmatched end does nothing. Otherwise top returns to the saved base, dropping every push
  // and handle made since.
  if (L->numCblocks == 0) return;
  L->Cstack = L->Cblocks[--L->numCblocks];
  luaD_adjusttop(L->Cstack.base);
}

/* --- running chunks --- */

int lua_dobuffer(const char *buff, int size, const char *name) {
  // A size of zero or below runs an empty buffer.
  return luaD_dobuffer(buff, size > 0 ? (size_t)size : 0, name);
}

int lua_dostring(const char *str) {
  if (str == NULL) return 1;
  return luaD_dobuffer(str, strlen(str), NULL);
}

// Returns 2 when the file does not open. The buffer doubles from 4096 bytes under luaD_protect, so
// a failed allocation returns its status, but only after the file is closed. An empty file runs as
// an empty chunk.
int lua_dofile(const char *filename) {
  FILE *f = filename ? fopen(filename, "rb") : stdin;
  if (f == NULL) return 2;
  luaM_Block<char> buff;
  size_t len = 0, size = 0;
  int status = luaD_protect(L->Cstack.base, [&] {
    for (;;) {
      if (len == size) {
        size = size ? size * 2 : 4096;
        buff.p = (char *)luaM_realloc(buff.p, size);
      }
      size_t n = fread(buff.p + len, 1, size - len, f);
      if (n == 0) break;
      len += n;
    }
  });
  if (f != stdin) fclose(f);
  if (status) return status;
  return luaD_dobuffer(buff.p ? buff.p : "", len, filename ? filename : "(stdin)");
}
