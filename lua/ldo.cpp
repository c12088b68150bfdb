/*
** Calls and errors.
*/
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "llex.h"
#include "lmem.h"
#include "lopcodes.h"
#include "lparser.h"
#include "lstring.h"
#include "ltable.h"
#include "lundump.h"
#include "lvm.h"



static void default_fatal(const char *message) {
  fprintf(stderr, "lua: exit(1). Unable to recover\n");
}

static lua_FatalHook fatal_hook = default_fatal;

lua_FatalHook lua_setfatalhook(lua_FatalHook hook) {
  lua_FatalHook old = fatal_hook;
  fatal_hook = hook ? hook : default_fatal;
  return old;
}

#define STACK_CAP (STACK_PHYSICAL - STACK_RESERVE)

/* Calls the error method with the message, where the error happened. Once
** the stack has reached the largest size it grows to, an overflow would
** leave the method no room: it then runs in the reserve above that size,
** which is closed again after it. */
static void message(const char *s) {
  if (ttype(&L->errorim) == LUA_T_NIL || L->inerrormethod) return;
  struct Guard {
    StkId closed = NULL; /* the size to go back to, when the reserve was opened */
    Guard() {
      L->inerrormethod++;
      if ((L->stack_last - L->stack) + 1 + STACK_UNIT > STACK_CAP) {
        closed = L->stack_last;
        L->stack_last = L->stack + STACK_PHYSICAL - 1;
      }
    }
    ~Guard() {
      L->inerrormethod--;
      if (closed) L->stack_last = closed;
    }
  } guard;
  TValue im = L->errorim;
  luaD_checkstack(2);
  setstring(L->top, luaS_new(s));
  L->top++;
  luaD_callTM(&im, 1, 0);
}

void luaD_fatal(const char *s) {
  fatal_hook(s);
  exit(1);
}

void luaD_error(const char *s) {
  if (s) message(s);
  if (L->nprotected == 0) luaD_fatal(s ? s : "");
  throw lua_Error();
}

void luaD_vverror(const char *fmt, va_list argp) {
  char buff[500];
  vsnprintf(buff, sizeof(buff), fmt, argp);
  luaD_error(buff);
}

void luaD_verror(const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  luaD_vverror(fmt, argp);
}

void luaD_growstack(int n) {
  int size = (int)(L->stack_last - L->stack) + 1 + STACK_UNIT + n;
  if (size >= STACK_LIMIT) {
    /* grow anyway, up to the cap, so that the error method finds room to
    ** report the overflow; each overflow leaves the stack larger */
    if (size <= STACK_CAP) L->stack_last = L->stack + size - 1;
    if (L->ci - L->base_ci >= 100) luaD_error("stack size overflow");
    luaD_error("Lua2C - C2Lua overflow");
  }
  L->stack_last = L->stack + size - 1;
  lua_assert(L->stack_last < L->stack + STACK_PHYSICAL);
}

lua_LHFunction lua_linehook = NULL;
lua_CHFunction lua_callhook = NULL;

template <class F>
static void runhook(F &&call) {
  if (L->inhook) return;
  struct Guard {
    StkId top = L->top;
    C_Lua_Stack view = L->Cstack;
    Guard() {
      L->inhook = 1;
      L->Cstack.base = L->Cstack.lua2C = L->top;
      L->Cstack.num = 0;
    }
    ~Guard() {
      L->inhook = 0;
      L->top = top;
      L->Cstack = view;
    }
  } guard;
  call();
}

void luaD_callhook(StkId func) {
  runhook([func] {
    lua_CHFunction hook = lua_callhook;
    if (hook == NULL) return;
    lua_Function f = (lua_Function)(func - L->stack) + 1;
    const char *file;
    int line;
    lua_funcinfo(f, &file, &line);
    /* the hook is handed a writable name: a copy, so that the function's own stays */
    size_t len = strlen(file) + 1;
    luaM_Block<char> copy((char *)luaM_malloc(len));
    memcpy(copy.p, file, len);
    hook(f, copy.p, line);
  });
}

void luaD_returnhook(void) {
  runhook([] {
    char name[] = "(return)";
    if (lua_CHFunction hook = lua_callhook) hook(LUA_NOOBJECT, name, 0);
  });
}

void luaD_linehook(int line) {
  runhook([line] {
    if (lua_LHFunction hook = lua_linehook) hook(line);
  });
}

void luaD_adjusttop(StkId newtop) {
  while (L->top < newtop) setnil(L->top++);
  L->top = newtop;
}

void luaD_openstack(int nelems) {
  luai_spend((size_t)nelems);
  luaD_checkstack(1);
  memmove(L->top - nelems + 1, L->top - nelems, (size_t)nelems * sizeof(TValue));
  L->top++;
}

static void adjust_varargs(StkId firstelem) {
  int nvararg = (int)(L->top - firstelem);
  if (nvararg < 0) {
    luaD_adjusttop(firstelem);
    nvararg = 0;
  }
  TValue tv;
  settable(&tv, luaH_newargs(firstelem, nvararg, L->argcountname));
  L->top = firstelem;
  *L->top++ = tv;
  luaC_checkGC();
}

static int luaframe(StkId func, Proto *p, Closure *cl, int nresults) {
  const VMInstr *code = luaV_code(p);
  luaD_checkstack(p->code[0] + EXTRA_STACK);
  if (L->ci + 1 >= L->end_ci) luaD_error("stack size overflow");
  StkId base = func + 1;
  int np = p->code[1];
  if (np < ZEROVARARG) luaD_adjusttop(base + np);
  else adjust_varargs(base + (np - ZEROVARARG));
  luaD_pushframe(func, code, p, cl, nresults);
  if (lua_callhook) luaD_callhook(func);
  return 1;
}

#ifdef LUA_STEP_LIMIT
static long steplimit = 1000000;
static int charging; /* work counts only against a limit set by the embedder */
static size_t spentunits; /* less than a step's worth, not yet taken */

void luaD_setsteplimit(long steps) {
  steplimit = steps;
  charging = 1;
  spentunits = 0;
}

void luaD_step(void) {
  if (--steplimit < 0) luaD_error("step limit");
}

/* no error here: work is spent where an error could not be raised */
void luaD_spend(size_t units) {
  if (!charging) return;
  spentunits += units;
  steplimit -= (long)(spentunits / STEP_UNITS);
  spentunits %= STEP_UNITS;
}

void luaD_work(size_t units) {
  luaD_spend(units);
  if (charging && steplimit < 0) luaD_error("step limit");
}
#endif

int luaD_precall(StkId func, int nresults) {
  luai_step();
  for (;;) {
    switch (ttype(func)) {
      case LUA_T_PROTO:
        return luaframe(func, tfvalue(func), NULL, nresults);
      case LUA_T_CPROTO:
        luaD_callC(func, fvalue(func), NULL, nresults);
        return 0;
      case LUA_T_CLOSURE: {
        Closure *cl = clvalue(func);
        if (ttype(&cl->fn) == LUA_T_PROTO) return luaframe(func, tfvalue(&cl->fn), cl, nresults);
        luaD_callC(func, fvalue(&cl->fn), cl, nresults);
        return 0;
      }
      default: {
        /* not a function: its "function" method gets it as first argument */
        const TValue *im = luaT_methodfor(func, EV_FUNCTION);
        if (ttype(im) == LUA_T_NIL) luaD_error("call expression not a function");
        TValue f = *im;
        luaD_checkstack(1);
        memmove(func + 1, func, (size_t)(L->top - func) * sizeof(TValue));
        L->top++;
        *func = f;
      }
    }
  }
}

void luaD_call(StkId func, int nresults) {
  if (luaD_precall(func, nresults)) luaV_execute(L->ci);
}

void luaD_callTM(const TValue *f, int nParams, int nResults) {
  luaD_openstack(nParams);
  *(L->top - nParams - 1) = *f;
  luaD_call(L->top - nParams - 1, nResults);
}

void luaD_pcallTM(const TValue *f, const TValue *arg) {
  StkId oldtop = L->top;
  luaD_protect(oldtop, [&] {
    luaD_checkstack(2);
    L->top[0] = *f;
    L->top[1] = *arg;
    L->top += 2;
    luaD_call(L->top - 2, 0);
  });
  L->top = oldtop;
}

int luaD_protectedrun(void) {
  StkId base = L->Cstack.base;
  int status = luaD_protect(base, [&] { luaD_call(base, MULT_RET); });
  if (status == 0) {
    L->Cstack.lua2C = base;
    L->Cstack.num = (int)(L->top - base);
    L->Cstack.base = L->top;
  }
  return status;
}

/* runs a main function just compiled or loaded */
static int runmain(Proto *tf, unsigned long compileblocks) {
  luaD_adjusttop(L->Cstack.base);
  luaD_checkstack(1);
  L->top->ttype = LUA_T_PROTO;
  L->top->value.tf = tf;
  L->top++;
  /* the code of a running chunk does not count towards the next collection */
  L->GCthreshold += 2 * compileblocks;
  int status = luaD_protectedrun();
  if (L->GCthreshold > 2 * compileblocks) L->GCthreshold -= 2 * compileblocks;
  return status;
}

static void defaultname(const char *buff, size_t size, char *name, size_t namesize) {
  size_t l = 0;
  while (l < size && l < 20 && buff[l] != '\n') l++;
  snprintf(name, namesize, "(dostring) >> \"%.*s\"", (int)l, buff);
}

int luaD_dobuffer(const char *buff, size_t size, const char *name) {
  StkId restore = L->Cstack.base;
  luai_spend(size);
  if (size > 0 && buff[0] == '\033') {
    if (name == NULL) name = "(buffer)";
    LoadState S;
    luaU_initload(&S, buff, size, name);
    int status = 0;
    for (;;) {
      Proto *tf = NULL;
      if (luaD_protect(restore, [&] { tf = luaU_undump1(&S); })) return 1;
      if (tf == NULL) return status;
      if (runmain(tf, 0)) return 1;
      restore = L->Cstack.base;
    }
  }
  char dname[64];
  if (name == NULL) {
    defaultname(buff, size, dname, sizeof(dname));
    name = dname;
  }
  luaC_checkGC();
  unsigned long before = L->nblocks;
  Proto *tf = NULL;
  if (luaD_protect(restore, [&] { tf = luaY_parser(buff, size, name); })) return 1;
  unsigned long added = L->nblocks > before ? L->nblocks - before : 0;
  return runmain(tf, added);
}
