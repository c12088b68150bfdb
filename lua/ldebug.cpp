/*
** Reflection on the active calls. A lua_Function is the handle of the slot
** that holds an active function, so its frame can be found again.
*/
#include "ldo.h"
#include "lfunc.h"
#include "lstate.h"
#include "luadebug.h"

// A lua_Object is a 1-based index into the stack, so object 1 is L->stack[0].
static StkId Address(lua_Object o) {
  return L->stack + (o - 1);
}

lua_Function lua_stackedfunction(int level) {
  if (level < 0) return LUA_NOOBJECT;
  // Level 0 is the running call, and each level is one caller further out; the base frame is never
  // returned. For example, level 1 gives L->ci - 1.
  CallInfo *ci = L->ci - level;
  if (ci <= L->base_ci) return LUA_NOOBJECT;
  return (lua_Function)(ci->func - L->stack) + 1;
}

static CallInfo *findframe(lua_Object func) {
  if (func == LUA_NOOBJECT) return NULL;
  StkId f = Address(func);
  // The search runs from the innermost call outward, so it finds the newest frame whose function
  // sits in that slot.
  for (CallInfo *ci = L->ci; ci > L->base_ci; ci--)
    if (ci->func == f) return ci;
  return NULL;
}

void lua_funcinfo(lua_Object func, const char **filename, int *linedefined) {
  if (!lua_isfunction(func)) luaD_error("API - `funcinfo' called with a non-function value");
  const TValue *f = Address(func);
  // A closure is described by the function it wraps.
  if (ttype(f) == LUA_T_CLOSURE) f = &clvalue(f)->fn;
  if (ttype(f) == LUA_T_PROTO) {
    *filename = tfvalue(f)->source->data;
    *linedefined = tfvalue(f)->lineDefined;
  } else {
    *filename = "(C)";
    *linedefined = -1;
  }
}

int lua_currentline(lua_Function func) {
  CallInfo *ci = findframe(func);
  // Only Lua frames that have passed a SETLINE report a line; C frames and unknown handles give
  // -1.
  return (ci && ci->p && ci->line > 0) ? ci->line : -1;
}

const char *lua_getobjname(lua_Object o, const char **name) {
  *name = NULL;
  if (o == LUA_NOOBJECT) return "";
  const TValue *f = Address(o);
  if (ttype(f) == LUA_T_NIL) return "";
  if (luaO_rawequal(f, &L->errorim)) {
    *name = "error";
    return "tag-method";
  }
  // The whole scan is charged up front: every event against every tag from 0 down to newesttag.
  luai_spend((size_t)EV_COUNT * (size_t)(1 - L->newesttag));
  for (int e = 0; e < EV_COUNT; e++) {
    for (int t = 0; t >= L->newesttag; t--) {
      if (luaO_rawequal(f, luaT_method(t, e))) {
        *name = luaT_eventname(e);
        return "tag-method";
      }
    }
  }
  for (TString *g = L->rootglobal; g; g = g->nextglobal) {
    luai_spend(1);
    if (luaO_rawequal(f, &g->gval)) {
      *name = g->data;
      return "global";
    }
  }
  return "";
}

lua_Object lua_getlocal(lua_Function func, int local_number, const char **name) {
  CallInfo *ci = findframe(func);
  *name = NULL;
  if (ci == NULL || ci->p == NULL) return LUA_NOOBJECT;
  *name = luaF_localname(ci->p, local_number, ci->line);
  if (*name == NULL) return LUA_NOOBJECT;
  // Local k lives at func + k, returned as its 1-based index; with func at stack[4], local 2 gives
  // object 7.
  return (lua_Object)(ci->func + 1 - L->stack) + local_number;
}

int lua_setlocal(lua_Function func, int local_number) {
  CallInfo *ci = findframe(func);
  if (ci == NULL || ci->p == NULL) return 0;
  if (luaF_localname(ci->p, local_number, ci->line) == NULL) return 0;
  // The new value is popped from the C2lua stack, so one must have been pushed above Cstack.base.
  if (L->top <= L->Cstack.base) luaD_error("API error - wrong number of arguments in C2lua stack");
  ci->func[local_number] = *--L->top;
  return 1;
}
