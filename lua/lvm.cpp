/*
** The executor. Lua-to-Lua calls do not recurse in C: a call pushes a
** CallInfo and the loop continues in the new frame. The stack never moves,
** so pointers into it stay valid across calls; `top' lives in a local and is
** stored to L->top before anything that can call, allocate or raise.
*/
#include <string.h>

#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lopcodes.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lvm.h"

int luaV_tonumber(TValue *obj) {
  if (ttype(obj) == LUA_T_NUMBER) return 0;
  if (ttype(obj) != LUA_T_STRING) return 1;
  real t;
  if (!luaO_str2d(svalue(obj), &t)) return 1;
  setnumber(obj, t);
  return 0;
}

int luaV_tostring(TValue *obj) {
  if (ttype(obj) == LUA_T_STRING) return 0;
  if (ttype(obj) != LUA_T_NUMBER) return 1;
  char s[32];
  luaO_num2str(nvalue(obj), s);
  setstring(obj, luaS_new(s));
  return 0;
}

/* calls f with n arguments; its first result goes to res */
static void callTMres(const TValue *f, int n, const TValue *a, const TValue *b, const TValue *c,
                      StkId res) {
  luaD_checkstack(4);
  StkId func = L->top;
  func[0] = *f;
  func[1] = *a;
  if (n > 1) func[2] = *b;
  if (n > 2) func[3] = *c;
  L->top = func + 1 + n;
  luaD_call(func, 1);
  TValue r = *func;
  L->top = func;
  *res = r;
}

static void callTM(const TValue *f, const TValue *a, const TValue *b, const TValue *c) {
  luaD_checkstack(4);
  StkId func = L->top;
  func[0] = *f;
  func[1] = *a;
  func[2] = *b;
  func[3] = *c;
  L->top = func + 4;
  luaD_call(func, 0);
  L->top = func;
}

void luaV_gettable(const TValue *t, const TValue *key, StkId res) {
  const TValue *im;
  if (ttype(t) == LUA_T_ARRAY) {
    int tg = avalue(t)->htag;
    im = (tg == LUA_T_ARRAY) ? &luaO_nilobject : luaT_getim(tg, IM_GETTABLE);
    if (ttype(im) == LUA_T_NIL) {
      if (ttype(key) == LUA_T_NIL) luaD_error("unexpected type to index table");
      const TValue *h = luaH_get(avalue(t), key);
      if (ttype(h) != LUA_T_NIL) {
        *res = *h;
        return;
      }
      im = luaT_getim(tg, IM_INDEX);
      if (ttype(im) == LUA_T_NIL) {
        setnil(res);
        return;
      }
    }
  } else {
    im = luaT_getimbyObj(t, IM_GETTABLE);
    if (ttype(im) == LUA_T_NIL) luaD_error("indexed expression not a table");
  }
  callTMres(im, 2, t, key, NULL, res);
}

void luaV_rawsettable(const TValue *t, const TValue *key, const TValue *val) {
  if (ttype(t) != LUA_T_ARRAY) luaD_error("indexed expression not a table");
  if (ttype(key) == LUA_T_NIL) luaD_error("unexpected type to index table");
  TValue v = *val;
  *luaH_set(avalue(t), key) = v;
}

void luaV_settable(const TValue *t, const TValue *key, const TValue *val) {
  const TValue *im;
  if (ttype(t) == LUA_T_ARRAY && avalue(t)->htag == LUA_T_ARRAY) im = &luaO_nilobject;
  else im = luaT_getimbyObj(t, IM_SETTABLE);
  if (ttype(im) == LUA_T_NIL) luaV_rawsettable(t, key, val);
  else callTM(im, t, key, val);
}

/* tables whose reads and writes are raw: no gettable (settable) method */
static inline int rawgettag(const TValue *t) {
  if (ttype(t) != LUA_T_ARRAY) return 0;
  int tg = avalue(t)->htag;
  return tg == LUA_T_ARRAY || ttype(luaT_getim(tg, IM_GETTABLE)) == LUA_T_NIL;
}

static inline int rawsettag(const TValue *t) {
  if (ttype(t) != LUA_T_ARRAY) return 0;
  int tg = avalue(t)->htag;
  return tg == LUA_T_ARRAY || ttype(luaT_getim(tg, IM_SETTABLE)) == LUA_T_NIL;
}

/* can a value of this kind have a getglobal or setglobal method? */
static inline int globaltm(const TValue *o, int event) {
  switch (ttype(o)) {
    case LUA_T_NIL: return 1;
    case LUA_T_ARRAY: return avalue(o)->htag != LUA_T_ARRAY;
    case LUA_T_USERDATA: return uvalue(o)->utag < 0;
    case LUA_T_PROTO: case LUA_T_CPROTO: case LUA_T_CLOSURE: return event == IM_SETGLOBAL;
    default: return 0;
  }
}

void luaV_getglobal(TString *ts, StkId res) {
  const TValue *value = &ts->gval;
  if (globaltm(value, IM_GETGLOBAL)) {
    const TValue *im = luaT_getimbyObj(value, IM_GETGLOBAL);
    if (ttype(im) != LUA_T_NIL) {
      TValue name, v = *value;
      setstring(&name, ts);
      callTMres(im, 2, &name, &v, NULL, res);
      return;
    }
  }
  *res = *value;
}

void luaV_setglobal(TString *ts, const TValue *val) {
  const TValue *oldvalue = &ts->gval;
  if (globaltm(oldvalue, IM_SETGLOBAL)) {
    const TValue *im = luaT_getimbyObj(oldvalue, IM_SETGLOBAL);
    if (ttype(im) != LUA_T_NIL) {
      TValue name, old = *oldvalue;
      setstring(&name, ts);
      callTM(im, &name, &old, val);
      return;
    }
  }
  luaS_rawsetglobal(ts, val);
}

/* the method of the first operand, else of the second, else of tag 0 */
static void call_binTM(const TValue *l, const TValue *r, int event, const char *msg, StkId res) {
  const TValue *im = luaT_getimbyObj(l, event);
  if (ttype(im) == LUA_T_NIL) im = luaT_getimbyObj(r, event);
  if (ttype(im) == LUA_T_NIL) im = luaT_getim(0, event);
  if (ttype(im) == LUA_T_NIL) luaD_error(msg);
  TValue ev;
  setstring(&ev, L->eventnames[event]);
  callTMres(im, 3, l, r, &ev, res);
}

static void arith(StkId l, int event) {
  StkId r = l + 1;
  /* the right operand is converted first; operands reach the method as
  ** converted so far */
  if (luaV_tonumber(r) || luaV_tonumber(l)) {
    call_binTM(l, r, event, "unexpected type in arithmetic operation", l);
    return;
  }
  real a = nvalue(l), b = nvalue(r);
  switch (event) {
    case IM_ADD: setnumber(l, a + b); break;
    case IM_SUB: setnumber(l, a - b); break;
    case IM_MUL: setnumber(l, a * b); break;
    default: setnumber(l, a / b); break;
  }
}

/* strcoll, piece by piece around embedded zeros */
static int l_strcmp(const TString *ls, const TString *rs) {
  const char *l = ls->data, *r = rs->data;
  size_t ll = ls->len, lr = rs->len;
  for (;;) {
    int temp = strcoll(l, r);
    if (temp != 0) return temp;
    size_t len = strlen(l);
    if (len == lr) return (len == ll) ? 0 : 1;
    if (len == ll) return -1;
    len++;
    l += len;
    ll -= len;
    r += len;
    lr -= len;
  }
}

static void comparison(StkId l, int event) {
  StkId r = l + 1;
  int cmp;
  if (ttype(l) == LUA_T_NUMBER && ttype(r) == LUA_T_NUMBER) {
    real a = nvalue(l), b = nvalue(r);
    cmp = (a < b) ? -1 : (a == b) ? 0 : 1; /* NaN counts as greater */
  } else if (ttype(l) == LUA_T_STRING && ttype(r) == LUA_T_STRING) {
    cmp = l_strcmp(tsvalue(l), tsvalue(r));
  } else {
    call_binTM(l, r, event, "unexpected type in comparison", l);
    return;
  }
  int res;
  switch (event) {
    case IM_LT: res = cmp < 0; break;
    case IM_LE: res = cmp <= 0; break;
    case IM_GT: res = cmp > 0; break;
    default: res = cmp >= 0; break;
  }
  if (res) setnumber(l, 1);
  else setnil(l);
}

static void concat(StkId l) {
  StkId r = l + 1;
  if (luaV_tostring(l) || luaV_tostring(r)) {
    call_binTM(l, r, IM_CONCAT, "unexpected type for concatenation", l);
    return;
  }
  setstring(l, luaS_concat(tsvalue(l), tsvalue(r)));
}

static void unaryminus(StkId o) {
  if (luaV_tonumber(o) == 0) {
    setnumber(o, -nvalue(o));
    return;
  }
  TValue nil;
  setnil(&nil);
  call_binTM(o, &nil, IM_UNM, "unexpected type in arithmetic operation", o);
}

[[noreturn]] static void badcode(void) {
  luaD_error("bad code: constructor of a value that is not a table");
}

#define GETW(pc) ((pc) += 2, ((pc)[-2] << 8) | (pc)[-1])

/* Dispatch is threaded: every instruction ends by jumping through the table
** of opcode labels, so each has a branch of its own for the predictor. The
** labels of a family's forms take the operand (a byte, built in, or a word)
** into aux and go on to the family's code at do_NAME. */
#define OPLABEL_(name) &&op_##name,
#define FORMLABEL_(name, form) &&op_##form,
#define FAMILYLABELS_(name, builtin, word, count) \
  &&op_##name, LUA_OPFORMS_##builtin(name, FORMLABEL_) LUA_OPWORD_##word(name, FORMLABEL_)
#define BAD8_ &&op_invalid, &&op_invalid, &&op_invalid, &&op_invalid, \
  &&op_invalid, &&op_invalid, &&op_invalid, &&op_invalid,
#define BAD64_ BAD8_ BAD8_ BAD8_ BAD8_ BAD8_ BAD8_ BAD8_ BAD8_

#define NO_OPERAND(name)
#define BUILTIN_FORM(name, form) \
  op_##form:                     \
    aux = form - (name + 1);     \
    goto do_##name;
#define WORD_FORM(name, form) \
  op_##form:                  \
    aux = GETW(pc);           \
    goto do_##name;
#define DECODE_FAMILY(name, builtin, word, count) \
  op_##name:                                      \
    aux = *pc++;                                  \
    goto do_##name;                               \
    LUA_OPFORMS_##builtin(name, BUILTIN_FORM) LUA_OPWORD_##word(name, WORD_FORM)

#define NEXT goto *optable[*pc++]

#define Protect(x) \
  { \
    L->top = top; \
    x; \
    top = L->top; \
  }

/* plain tables: no gettable or settable method can apply */
#define PLAINTABLE(t) (ttype(t) == LUA_T_ARRAY && avalue(t)->htag == LUA_T_ARRAY)

void luaV_execute(CallInfo *entry) {
  static const void *const optable[256] = {
    LUA_OPCODES(OPLABEL_, FAMILYLABELS_) BAD64_ BAD64_
  };
  CallInfo *ci;
  const uint8_t *pc;
  StkId base, top, firstResult;
  const TValue *k;
  Closure *cl;
  int aux;
newframe:
  ci = L->ci;
  pc = ci->pc;
  base = ci->base;
  top = L->top;
  k = ci->p->consts;
  cl = ci->cl;
  /* the frame was given its declared stack size and the extra room */
  lua_assert(base + ci->p->code[0] + EXTRA_STACK < L->stack_last);
  NEXT;

  LUA_OPCODES(NO_OPERAND, DECODE_FAMILY)

op_ENDCODE:
  firstResult = top;
  goto ret;
do_RETCODE:
  firstResult = base + aux;
  goto ret;

do_PUSHNIL:
  do {
    setnil(top);
    top++;
  } while (aux--);
  NEXT;

do_PUSHNUMBER:
  setnumber(top, aux);
  top++;
  NEXT;

do_PUSHCONSTANT:
  *top++ = k[aux];
  NEXT;

do_PUSHUPVALUE:
  *top++ = cl->upvalue[aux];
  NEXT;

do_PUSHLOCAL:
  *top++ = base[aux];
  NEXT;

do_GETGLOBAL: {
  TString *ts = tsvalue(&k[aux]);
  if (!globaltm(&ts->gval, IM_GETGLOBAL)) *top = ts->gval;
  else Protect(luaV_getglobal(ts, top));
  top++;
  NEXT;
}

op_GETTABLE: {
  StkId t = top - 2;
  if (ttype(t) == LUA_T_ARRAY) {
    Table *h = avalue(t);
    if (ttype(t + 1) == LUA_T_NUMBER) {
      /* the array part, straight */
      real d = nvalue(t + 1);
      if (d >= 1 && d <= (real)h->sizearray) {
        uint32_t i = (uint32_t)d;
        if ((real)i == d && ttype(&h->array[i - 1]) != LUA_T_NIL && h->htag == LUA_T_ARRAY) {
          *t = h->array[i - 1];
          top--;
          NEXT;
        }
      }
    }
    if (rawgettag(t) && ttype(t + 1) != LUA_T_NIL) {
      const TValue *v = luaH_get(h, t + 1);
      if (ttype(v) != LUA_T_NIL) {
        *t = *v;
        top--;
        NEXT;
      }
    }
  }
  Protect(luaV_gettable(t, t + 1, t));
  top--;
  NEXT;
}

do_GETDOTTED: {
  StkId t = top - 1;
  const TValue *key = &k[aux];
  if (rawgettag(t) && ttype(key) == LUA_T_STRING) {
    const TValue *h = luaH_getstr(avalue(t), tsvalue(key));
    if (ttype(h) != LUA_T_NIL) {
      *t = *h;
      NEXT;
    }
  }
  Protect(luaV_gettable(t, key, t));
  NEXT;
}

do_PUSHSELF: {
  StkId t = top - 1;
  TValue receiver = *t;
  const TValue *key = &k[aux];
  const TValue *h = NULL;
  if (rawgettag(t) && ttype(key) == LUA_T_STRING) h = luaH_getstr(avalue(t), tsvalue(key));
  if (h && ttype(h) != LUA_T_NIL) *t = *h;
  else Protect(luaV_gettable(&receiver, key, t));
  *top++ = receiver;
  NEXT;
}

do_CREATEARRAY:
  L->top = top;
  luaC_checkGC();
  settable(top, luaH_new(aux));
  top++;
  NEXT;

do_SETLOCAL:
  base[aux] = *--top;
  NEXT;

do_SETGLOBAL: {
  TString *ts = tsvalue(&k[aux]);
  if (ts->isglobal && !globaltm(&ts->gval, IM_SETGLOBAL)) ts->gval = top[-1];
  else Protect(luaV_setglobal(ts, top - 1));
  top--;
  NEXT;
}

op_SETTABLE0: {
  StkId t = top - 3;
  if (PLAINTABLE(t) && ttype(t + 1) == LUA_T_NUMBER) {
    Table *h = avalue(t);
    real d = nvalue(t + 1);
    if (d >= 1 && d <= (real)h->sizearray) {
      uint32_t i = (uint32_t)d;
      if ((real)i == d) {
        h->array[i - 1] = t[2];
        top -= 3;
        NEXT;
      }
    }
  }
  if (rawsettag(t) && ttype(t + 1) != LUA_T_NIL) {
    L->top = top;
    *luaH_set(avalue(t), t + 1) = t[2];
  } else {
    Protect(luaV_settable(t, t + 1, t + 2));
  }
  top -= 3;
  NEXT;
}
do_SETTABLE: {
  StkId t = top - 3 - aux;
  Protect(luaV_settable(t, t + 1, top - 1));
  top--;
  NEXT;
}

do_SETLIST: {
  aux *= 64;
  int n = *pc++;
  StkId arr = top - n - 1;
  if (ttype(arr) != LUA_T_ARRAY) badcode();
  Table *t = avalue(arr);
  L->top = top;
  luaH_reservearray(t, (uint32_t)(aux + n));
  for (int i = n; i >= 1; i--) *luaH_setint(t, aux + i) = arr[i];
  top = arr + 1;
  NEXT;
}

do_SETMAP: {
  StkId arr = top - 2 * (aux + 1) - 1;
  if (ttype(arr) != LUA_T_ARRAY) badcode();
  L->top = top;
  for (StkId p = top - 2; p > arr; p -= 2) {
    if (ttype(p) == LUA_T_NIL) luaD_error("unexpected type to index table");
    *luaH_set(avalue(arr), p) = p[1];
  }
  top = arr + 1;
  NEXT;
}

op_EQOP:
op_NEQOP: {
  int eq = luaO_equalObj(top - 2, top - 1);
  top--;
  if (eq == (pc[-1] == EQOP)) setnumber(top - 1, 1);
  else setnil(top - 1);
  NEXT;
}

/* The order operators are all built from "<", so with a NaN ">" and ">="
   hold: "a > b" is "not a <= b" and "a >= b" is "not a < b". */
#define ORDER(op, event)                                              \
  {                                                                   \
    StkId l = top - 2;                                                \
    if (ttype(l) == LUA_T_NUMBER && ttype(l + 1) == LUA_T_NUMBER) {   \
      if (op(nvalue(l), nvalue(l + 1))) setnumber(l, 1);              \
      else setnil(l);                                                 \
    } else {                                                          \
      Protect(comparison(l, event));                                  \
    }                                                                 \
    top--;                                                            \
    NEXT;                                                             \
  }
#define NUM_LT(a, b) ((a) < (b))
#define NUM_LE(a, b) ((a) <= (b))
#define NUM_GT(a, b) (!((a) <= (b)))
#define NUM_GE(a, b) (!((a) < (b)))
op_LTOP: ORDER(NUM_LT, IM_LT)
op_LEOP: ORDER(NUM_LE, IM_LE)
op_GTOP: ORDER(NUM_GT, IM_GT)
op_GEOP: ORDER(NUM_GE, IM_GE)
#undef ORDER

#define ARITH(op, event)                                              \
  {                                                                   \
    StkId l = top - 2;                                                \
    if (ttype(l) == LUA_T_NUMBER && ttype(l + 1) == LUA_T_NUMBER) {   \
      nvalue(l) = nvalue(l) op nvalue(l + 1);                         \
    } else {                                                          \
      Protect(arith(l, event));                                       \
    }                                                                 \
    top--;                                                            \
    NEXT;                                                             \
  }
op_ADDOP: ARITH(+, IM_ADD)
op_SUBOP: ARITH(-, IM_SUB)
op_MULTOP: ARITH(*, IM_MUL)
op_DIVOP: ARITH(/, IM_DIV)
#undef ARITH

op_POWOP:
  Protect(call_binTM(top - 2, top - 1, IM_POW, "undefined operation", top - 2));
  top--;
  NEXT;

op_CONCOP:
  L->top = top;
  concat(top - 2);
  top--;
  L->top = top;
  luaC_checkGC();
  NEXT;

op_MINUSOP:
  if (ttype(top - 1) == LUA_T_NUMBER) nvalue(top - 1) = -nvalue(top - 1);
  else Protect(unaryminus(top - 1));
  NEXT;

op_NOTOP:
  if (ttype(top - 1) == LUA_T_NIL) setnumber(top - 1, 1);
  else setnil(top - 1);
  NEXT;

do_ONTJMP:
  if (ttype(top - 1) != LUA_T_NIL) pc += aux;
  else top--;
  NEXT;

do_ONFJMP:
  if (ttype(top - 1) == LUA_T_NIL) pc += aux;
  else top--;
  NEXT;

do_JMP:
  pc += aux;
  NEXT;

do_IFFJMP:
  if (ttype(--top) == LUA_T_NIL) pc += aux;
  NEXT;

do_IFTUPJMP:
  L->top = top;
  luai_step();
  if (ttype(--top) != LUA_T_NIL) pc -= aux;
  NEXT;

do_IFFUPJMP:
  L->top = top;
  luai_step();
  if (ttype(--top) == LUA_T_NIL) pc -= aux;
  NEXT;

do_CLOSURE: {
  int n = *pc++;
  L->top = top;
  Closure *c = luaF_newclosure(n);
  c->fn = k[aux];
  top -= n;
  for (int i = 0; i < n; i++) c->upvalue[i] = top[i];
  top->ttype = LUA_T_CLOSURE;
  top->value.cl = c;
  top++;
  L->top = top;
  luaC_checkGC();
  NEXT;
}

do_CALLFUNC: {
  int nargs = *pc++;
  StkId func = top - nargs - 1;
  ci->pc = pc;
  L->top = top;
  /* a Lua function with fixed parameters and room: set the frame up here */
  Proto *p = NULL;
  Closure *c = NULL;
  if (ttype(func) == LUA_T_PROTO) {
    p = tfvalue(func);
  } else if (ttype(func) == LUA_T_CLOSURE && ttype(&clvalue(func)->fn) == LUA_T_PROTO) {
    c = clvalue(func);
    p = tfvalue(&c->fn);
  }
  if (p && p->code[1] < ZEROVARARG && L->stack_last - top > p->code[0] + EXTRA_STACK &&
      ci + 1 < L->end_ci) {
    luai_step();
    StkId ntop = func + 1 + p->code[1];
    while (top < ntop) setnil(top++);
    ci++;
    ci->func = func;
    ci->base = func + 1;
    ci->pc = p->code + 2;
    ci->p = p;
    ci->cl = c;
    ci->nresults = aux;
    ci->line = 0;
    L->ci = ci;
    /* extra arguments stay above the parameters: the callee's top starts there */
    L->top = ntop;
    pc = ci->pc;
    base = func + 1;
    top = ntop;
    k = p->consts;
    cl = c;
    NEXT;
  }
  if (luaD_precall(func, aux)) goto newframe;
  top = L->top;
  NEXT;
}

do_SETLINE:
  ci->line = aux;
  NEXT;

do_POP:
  top -= aux + 1;
  NEXT;

op_invalid:
  L->top = top;
  luaD_error("bad code: invalid opcode");

ret: {
  /* the results go down to the function's slot, adjusted to what the caller wants */
  StkId res = ci->func;
  int wanted = ci->nresults;
  lua_assert(base <= firstResult && firstResult <= top);
  int n = (int)(top - firstResult);
  L->ci = ci - 1;
  if (wanted == MULT_RET) wanted = n;
  int i = 0;
  for (; i < n && i < wanted; i++) res[i] = firstResult[i];
  for (; i < wanted; i++) setnil(&res[i]);
  L->top = res + wanted;
  if (ci == entry) return;
  goto newframe;
}
}
