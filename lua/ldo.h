/*
** Calls, the stack, errors and protected execution. An error unwinds with a
** C++ exception to the innermost protected call, which restores the stack,
** the active calls and the count of open C blocks.
*/
#ifndef ldo_h
#define ldo_h

#include <stdarg.h>
#include <string.h>

#include "lstate.h"
#include "luadebug.h"

struct lua_Error {};

#ifdef LUA_STEP_LIMIT
/* Fuzz builds: the calls and backward jumps left before "step limit" is
** raised. Against a limit set with luaD_setsteplimit, work that one step
** can do without bound (a byte of a string made, compared or read, a block
** collected, a slot scanned, ...) spends steps too, STEP_UNITS such units a
** step, taken at the next step (the matcher and the scratch buffer stop at
** once). */
#define STEP_UNITS 64
void luaD_setsteplimit(long steps);
void luaD_step(void);
void luaD_spend(size_t units);
void luaD_work(size_t units); /* luaD_spend, then the error if no step is left */
#define luai_step() luaD_step()
#define luai_spend(units) luaD_spend(units)
#define luai_work(units) luaD_work(units)
#else
#define luai_step() ((void)0)
#define luai_spend(units) ((void)0)
#define luai_work(units) ((void)0)
#endif

[[noreturn]] void luaD_error(const char *s); /* lua_error */
[[noreturn]] void luaD_fatal(const char *s); /* the fatal hook, then exit(1) */
[[noreturn]] void luaD_verror(const char *fmt, ...);
[[noreturn]] void luaD_vverror(const char *fmt, va_list argp); /* formats into 500 bytes */
void luaD_growstack(int n);
void luaD_callhook(StkId func); /* the call hook, entering the function in func */
void luaD_returnhook(void);     /* the call hook, leaving the running function */
void luaD_linehook(int line);
/* room for n more values above the top */
inline void luaD_checkstack(int n) {
  if (L->stack_last - L->top <= n) luaD_growstack(n);
}
void luaD_adjusttop(StkId newtop);
void luaD_openstack(int nelems); /* room for one value below the top nelems */
int luaD_precall(StkId func, int nresults); /* 1: a Lua frame is ready to run */
void luaD_call(StkId func, int nresults);
void luaD_callTM(const TValue *f, int nParams, int nResults);
void luaD_pcallTM(const TValue *f, const TValue *arg); /* protected, no results */
int luaD_protectedrun(void); /* calls the function at Cstack.base; results in lua2C */
int luaD_dobuffer(const char *buff, size_t size, const char *name);

/* ci made the frame of a call of the function in func, whose arguments follow it */
inline CallInfo *luaD_setframe(CallInfo *ci, StkId func, const VMInstr *pc, Proto *p,
                               Closure *cl, int nresults) {
  ci->func = func;
  ci->pc = pc;
  ci->p = p;
  ci->cl = cl;
  ci->nresults = nresults;
  ci->line = 0;
  return ci;
}

inline CallInfo *luaD_pushframe(StkId func, const VMInstr *pc, Proto *p, Closure *cl,
                                int nresults) {
  return luaD_setframe(++L->ci, func, pc, p, cl, nresults);
}

/* the results from firstResult to the top go down to the function's slot,
** adjusted to what the caller wants; the call ends */
inline void luaD_poscall(StkId firstResult) {
  CallInfo *ci = L->ci;
  StkId res = ci->func;
  int wanted = ci->nresults;
  int n = (int)(L->top - firstResult);
  L->ci--;
  if (wanted == MULT_RET) {
    memmove(res, firstResult, (size_t)n * sizeof(TValue));
    L->top = res + n;
  } else {
    int i = 0;
    for (; i < n && i < wanted; i++) res[i] = firstResult[i];
    for (; i < wanted; i++) setnil(&res[i]);
    L->top = res + wanted;
  }
}

/* runs a C function (with the upvalues of its closure before its arguments) */
inline void luaD_callC(StkId func, lua_CFunction f, Closure *cl, int nresults) {
  if (L->ci + 1 >= L->end_ci) luaD_error("stack size overflow");
  StkId base = func + 1;
  if (cl && cl->nupvalues > 0) {
    int nup = cl->nupvalues;
    luaD_checkstack(nup);
    memmove(base + nup, base, (size_t)(L->top - base) * sizeof(TValue));
    for (int i = 0; i < nup; i++) base[i] = cl->upvalue[i];
    L->top += nup;
  }
  luaD_pushframe(func, NULL, NULL, cl, nresults);
  bool hooked = lua_callhook != NULL; /* then the return is reported too */
  if (hooked) luaD_callhook(func);
  C_Lua_Stack oldCLS = L->Cstack;
  L->Cstack.num = (int)(L->top - base);
  L->Cstack.lua2C = base;
  L->Cstack.base = L->top;
  (*f)();
  StkId firstResult = L->Cstack.base;
  L->Cstack = oldCLS;
  if (hooked && lua_callhook) luaD_returnhook();
  luaD_poscall(firstResult);
}

/* Runs body; on an error returns 1 with the state as it was on entry and the
** stack cut at `restoretop'. */
template <class F>
int luaD_protect(StkId restoretop, F &&body) {
  C_Lua_Stack oldCLS = L->Cstack;
  CallInfo *oldci = L->ci;
  int oldblocks = L->numCblocks;
  int oldbuffbase = L->Mbuffbase, oldbuffnext = L->Mbuffnext;
  struct Count {
    Count() { L->nprotected++; }
    ~Count() { L->nprotected--; }
  } count;
  try {
    body();
  } catch (...) {
    /* other exceptions (from C functions of the program) pass on, but
    ** leave the state as consistent as a script error does */
    L->Cstack = oldCLS;
    L->top = restoretop;
    L->ci = oldci;
    L->numCblocks = oldblocks;
    L->Mbuffbase = oldbuffbase;
    L->Mbuffnext = oldbuffnext;
    try {
      throw;
    } catch (const lua_Error &) {
      return 1;
    }
  }
  return 0;
}

#endif
