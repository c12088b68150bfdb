/*
** Calls, the stack, errors and protected execution. An error unwinds with a
** C++ exception to the innermost protected call, which restores the stack,
** the active calls and the count of open C blocks.
*/
#ifndef ldo_h
#define ldo_h

#include <stdarg.h>

#include "lstate.h"

struct lua_Error {};

#ifdef LUA_STEP_LIMIT
/* fuzz builds: calls and backward jumps left before "step limit" is raised */
extern long luaD_steplimit;
void luaD_step(void);
#define luai_step() luaD_step()
#else
#define luai_step() ((void)0)
#endif

[[noreturn]] void luaD_error(const char *s); /* lua_error */
[[noreturn]] void luaD_verror(const char *fmt, ...);
[[noreturn]] void luaD_vverror(const char *fmt, va_list argp); /* formats into 500 bytes */
void luaD_checkstack(int n);
void luaD_adjusttop(StkId newtop);
void luaD_openstack(int nelems); /* room for one value below the top nelems */
int luaD_precall(StkId func, int nresults); /* 1: a Lua frame is ready to run */
void luaD_poscall(StkId firstResult);
void luaD_call(StkId func, int nresults);
void luaD_callTM(const TValue *f, int nParams, int nResults);
void luaD_pcallTM(const TValue *f, const TValue *arg); /* protected, no results */
int luaD_protectedrun(void); /* calls the function at Cstack.base; results in lua2C */
int luaD_dobuffer(const char *buff, size_t size, const char *name);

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
