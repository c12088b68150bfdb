/*
** The executor. Lua-to-Lua calls do not recurse in C: a call pushes a
** CallInfo and the loop continues in the new frame. The stack never moves,
** so pointers into it stay valid across calls; `top' lives in a local and is
** stored to L->top before anything that can call, allocate or raise.
*/
#include <string.h>

#include "lbuiltin.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lopcodes.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lvm.h"

int luaV_tonumber(TValue *obj) {
  if (ttype(obj) == LUA_T_NUMBER) return 0;
  if (ttype(obj) != LUA_T_STRING) return 1;
  real t;
  if (!luaO_text2num(svalue(obj), &t)) return 1;
  setnumber(obj, t);
  return 0;
}

int luaV_tostring(TValue *obj) {
  if (ttype(obj) == LUA_T_STRING) return 0;
  if (ttype(obj) != LUA_T_NUMBER) return 1;
  char s[32];
  luaO_num2text(nvalue(obj), s);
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

/* t[key] of a table whose reads are raw, once the raw look-up found nil */
static void indexmiss(const TValue *t, const TValue *key, StkId res) {
  const TValue *im = luaT_method(avalue(t)->htag, EV_INDEX);
  if (ttype(im) == LUA_T_NIL) setnil(res);
  else callTMres(im, 2, t, key, NULL, res);
}

/* the method a user datum's tag gives for an event */
static inline const TValue *usermethod(const TValue *u, int event) {
  int tag = uvalue(u)->utag;
  return luaT_method(tag > 0 ? LUA_T_USERDATA : tag, event);
}

void luaV_gettable(const TValue *t, const TValue *key, StkId res) {
  const TValue *im;
  if (ttype(t) == LUA_T_ARRAY) {
    int tg = avalue(t)->htag;
    im = (tg == LUA_T_ARRAY) ? &luaO_nil : luaT_method(tg, EV_GETTABLE);
    if (ttype(im) == LUA_T_NIL) {
      if (ttype(key) == LUA_T_NIL) luaD_error("unexpected type to index table");
      const TValue *h = luaH_get(avalue(t), key);
      if (ttype(h) != LUA_T_NIL) *res = *h;
      else indexmiss(t, key, res);
      return;
    }
  } else {
    im = luaT_methodfor(t, EV_GETTABLE);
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
  if (ttype(t) == LUA_T_ARRAY && avalue(t)->htag == LUA_T_ARRAY) im = &luaO_nil;
  else im = luaT_methodfor(t, EV_SETTABLE);
  if (ttype(im) == LUA_T_NIL) luaV_rawsettable(t, key, val);
  else callTM(im, t, key, val);
}

/* a table whose reads (event EV_GETTABLE) or writes (EV_SETTABLE) are raw:
** its tag has no method for the event */
static inline int rawtable(const TValue *t, int event) {
  if (ttype(t) != LUA_T_ARRAY) return 0;
  int tg = avalue(t)->htag;
  return tg == LUA_T_ARRAY || ttype(luaT_method(tg, event)) == LUA_T_NIL;
}

/* can a value of this kind have a getglobal or setglobal method? */
static inline int globaltm(const TValue *o, int event) {
  /* by -type: the kinds that never have one, numbers and strings, and for
  ** getglobal the functions */
  const unsigned never = (1u << -LUA_T_NUMBER) | (1u << -LUA_T_STRING) |
                         (event == EV_GETGLOBAL ? (1u << -LUA_T_PROTO) | (1u << -LUA_T_CPROTO) |
                                                      (1u << -LUA_T_CLOSURE)
                                                : 0u);
  unsigned kind = (unsigned)-ttype(o);
  if (kind < 32 && ((never >> kind) & 1)) return 0;
  switch (ttype(o)) {
    case LUA_T_NIL: return 1;
    case LUA_T_ARRAY: return avalue(o)->htag != LUA_T_ARRAY;
    case LUA_T_USERDATA: return uvalue(o)->utag < 0;
    case LUA_T_PROTO: case LUA_T_CPROTO: case LUA_T_CLOSURE: return event == EV_SETGLOBAL;
    default: return 0;
  }
}

void luaV_getglobal(TString *ts, StkId res) {
  const TValue *value = &ts->gval;
  if (globaltm(value, EV_GETGLOBAL)) {
    const TValue *im = luaT_methodfor(value, EV_GETGLOBAL);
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
  if (globaltm(oldvalue, EV_SETGLOBAL)) {
    const TValue *im = luaT_methodfor(oldvalue, EV_SETGLOBAL);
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
  const TValue *im = luaT_methodfor(l, event);
  if (ttype(im) == LUA_T_NIL) im = luaT_methodfor(r, event);
  if (ttype(im) == LUA_T_NIL) im = luaT_method(0, event);
  if (ttype(im) == LUA_T_NIL) luaD_error(msg);
  TValue ev;
  setstring(&ev, L->eventstrings[event]);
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
    case EV_ADD: setnumber(l, a + b); break;
    case EV_SUB: setnumber(l, a - b); break;
    case EV_MUL: setnumber(l, a * b); break;
    default: setnumber(l, a / b); break;
  }
}

/* strcoll, piece by piece around embedded zeros */
static int l_strcmp(const TString *ls, const TString *rs) {
  const char *l = ls->data, *r = rs->data;
  size_t ll = ls->len, lr = rs->len;
  luai_spend(ll < lr ? ll : lr);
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
    case EV_LT: res = cmp < 0; break;
    case EV_LE: res = cmp <= 0; break;
    case EV_GT: res = cmp > 0; break;
    default: res = cmp >= 0; break;
  }
  if (res) setnumber(l, 1);
  else setnil(l);
}

static void concat(StkId l) {
  StkId r = l + 1;
  if (luaV_tostring(l) || luaV_tostring(r)) {
    call_binTM(l, r, EV_CONCAT, "unexpected type for concatenation", l);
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
  call_binTM(o, &nil, EV_UNM, "unexpected type in arithmetic operation", o);
}

[[noreturn]] static void badcode(void) {
  luaD_error("bad code: constructor of a value that is not a table");
}

/* The executor's operations: one per family of opcodes, then the runs of
** instructions that are joined into one. */
enum VMOp {
  X_END, X_RET, X_PUSHNIL, X_PUSHNUMBER, X_PUSHCONSTANT, X_PUSHUPVALUE, X_PUSHLOCAL,
  X_GETGLOBAL, X_GETTABLE, X_GETDOTTED, X_PUSHSELF, X_CREATEARRAY, X_SETLOCAL,
  X_SETGLOBAL, X_SETTABLE0, X_SETTABLE, X_SETLIST, X_SETMAP,
  X_EQ, X_NEQ, X_LT, X_LE, X_GT, X_GE, X_ADD, X_SUB, X_MUL, X_DIV,
  X_POW, X_CONCAT, X_MINUS, X_NOT,
  X_ONTJMP, X_ONFJMP, X_JMP, X_IFFJMP, X_IFTUPJMP, X_IFFUPJMP,
  X_CLOSURE, X_CALL, X_SETLINE, X_POP,
  /* joined runs */
  X_LOCAL2,     /* push L[a], L[b] */
  X_LOCALK,     /* push L[a], K[b] */
  X_LOCALFIELD, /* push L[a][K[b]] */
  X_LOCALSELF,  /* push L[a][K[b]], L[a] */
  X_LOCALINDEX, /* push L[a][L[b]] */
  X_ADDN, X_SUBN, X_MULN, X_DIVN, /* the top op the number n */
  X_INCLOCAL,   /* L[a] = L[a] + n (flag: the event, add or sub) */
  X_LOCALADDN, X_LOCALSUBN, X_LOCALMULN, X_LOCALDIVN, /* push L[a] op n */
  /* a comparison and the conditional jump that takes its result: jumps by a
  ** when the result is non-nil (flag bit 0) or nil; bit 1: a backward jump */
  X_JEQ, X_JNEQ, X_JLT, X_JLE, X_JGT, X_JGE,
  /* the same for a local (L[flag >> 8]) and the number n */
  X_JEQLN, X_JNEQLN, X_JLTLN, X_JLELN, X_JGTLN, X_JGELN,
  /* the same for two locals, L[flag >> 8] and L[b] */
  X_JEQLL, X_JNEQLL, X_JLTLL, X_JLELL, X_JGTLL, X_JGELL,
  X_ADDSET, X_SUBSET, X_MULSET, X_DIVSET, /* the operation, its result to L[a] */
  /* L[flag >> 8][L[flag & 255]] = nil, n, K[b] or L[b] */
  X_SETLLNIL, X_SETLLNUM, X_SETLLK, X_SETLLL,
  X_RETLOCAL, /* push L[a], then return from L[b] on */
  X_INVALID,
  X_COUNT
};

namespace {

struct Decoded {
  int family, a, n, size, at;
};

/* the instructions of a prototype, decoded; the translation's scratch space */
struct Translation {
  const Proto *p;
  Decoded *ins;
  int nins;
  uint8_t *target; /* by byte: a jump lands here */
  int *index;      /* by byte: the executor's instruction that starts here, or -1 */

  int jumpdest(const Decoded &d) const {
    switch (d.family) {
      case ONTJMP: case ONFJMP: case JMP: case IFFJMP: return d.at + d.size + d.a;
      case IFTUPJMP: case IFFUPJMP: return d.at + d.size - d.a;
      default: return -1;
    }
  }

  void decode() {
    nins = 0;
    const uint8_t *code = p->code;
    for (int pc = 2; pc < p->ncode;) {
      const OpInfo &o = luaP_opcodes.op[code[pc] & 0x7f];
      Decoded &d = ins[nins];
      d.at = pc;
      d.size = 1 + o.width + o.count;
      if (code[pc] >= NUM_OPCODES || pc + d.size > p->ncode) {
        d.family = -1; /* never made by the compiler, refused by the loader */
        d.size = p->ncode - pc;
      } else {
        d.family = o.family;
        if (o.implied >= 0) d.a = o.implied;
        else if (o.width == 1) d.a = code[pc + 1];
        else if (o.width == 2) d.a = (code[pc + 1] << 8) | code[pc + 2];
        else d.a = 0;
        d.n = o.count ? code[pc + d.size - 1] : 0;
      }
      nins++;
      pc += d.size;
    }
    for (int i = 0; i < nins; i++) {
      int to = jumpdest(ins[i]);
      if (to >= 0 && to < p->ncode) target[to] = 1;
    }
  }

  int isnumber(const Decoded &d, real *n) const {
    if (d.family == PUSHNUMBER) {
      *n = d.a;
      return 1;
    }
    if (d.family == PUSHCONSTANT && d.a < p->nconsts && ttype(&p->consts[d.a]) == LUA_T_NUMBER) {
      *n = nvalue(&p->consts[d.a]);
      return 1;
    }
    return 0;
  }

  static int iscompare(const Decoded &d) { return d.family >= EQOP && d.family <= GEOP; }
  static int iscondjump(const Decoded &d) {
    return d.family == IFFJMP || d.family == IFTUPJMP || d.family == IFFUPJMP;
  }
  /* the jump's sense (bit 0: when the result is non-nil) and direction (bit 1: back) */
  static uint16_t jumpflags(const Decoded &d) {
    return (uint16_t)((d.family == IFTUPJMP ? 1 : 0) | (d.family != IFFJMP ? 2 : 0));
  }

  /* do instructions i .. i+len-1 exist, with no jump into the run? */
  int run(int i, int len) const {
    if (i + len > nins) return 0;
    for (int j = 1; j < len; j++)
      if (target[ins[i + j].at]) return 0;
    return 1;
  }

  /* the executor's instruction for ins[i] and what may follow it; returns how
  ** many of the decoded instructions it stands for */
  int emit(int i, VMInstr *x) const {
    const Decoded &d = ins[i];
    x->flag = 0;
    x->a = d.a;
    x->b = 0;
    real n;
    const Decoded *next = run(i, 2) ? &ins[i + 1] : NULL;
    switch (d.family) {
      case PUSHLOCAL:
        if (run(i, 4) && d.a < 256 && isnumber(ins[i + 1], &n) && iscompare(ins[i + 2]) &&
            iscondjump(ins[i + 3])) {
          x->op = (uint16_t)(X_JEQLN + (ins[i + 2].family - EQOP));
          x->flag = (uint16_t)(jumpflags(ins[i + 3]) | (d.a << 8));
          x->n = n;
          return 4;
        }
        if (run(i, 4) && d.a < 256 && ins[i + 1].family == PUSHLOCAL && iscompare(ins[i + 2]) &&
            iscondjump(ins[i + 3])) {
          x->op = (uint16_t)(X_JEQLL + (ins[i + 2].family - EQOP));
          x->flag = (uint16_t)(jumpflags(ins[i + 3]) | (d.a << 8));
          x->b = ins[i + 1].a;
          return 4;
        }
        if (run(i, 4) && d.a < 256 && ins[i + 1].family == PUSHLOCAL && ins[i + 1].a < 256 &&
            ins[i + 3].family == SETTABLE0) {
          const Decoded &v = ins[i + 2];
          int op = v.family == PUSHNIL && v.a == 0 ? X_SETLLNIL
                   : v.family == PUSHNUMBER        ? X_SETLLNUM
                   : v.family == PUSHCONSTANT      ? X_SETLLK
                   : v.family == PUSHLOCAL         ? X_SETLLL
                                                   : -1;
          if (op >= 0) {
            x->op = (uint16_t)op;
            x->flag = (uint16_t)((d.a << 8) | ins[i + 1].a);
            if (op == X_SETLLNUM) x->n = v.a;
            else x->b = v.a;
            return 4;
          }
        }
        if (next && next->family == RETCODE) {
          x->op = X_RETLOCAL;
          x->b = next->a;
          return 2;
        }
        /* the next two make an index of locals: leave them to it */
        if (run(i, 4) && ins[i + 1].family == PUSHLOCAL && ins[i + 2].family == PUSHLOCAL &&
            ins[i + 3].family == GETTABLE) {
          x->op = X_PUSHLOCAL;
          return 1;
        }
        if (run(i, 4) && isnumber(ins[i + 1], &n) &&
            (ins[i + 2].family == ADDOP || ins[i + 2].family == SUBOP) &&
            ins[i + 3].family == SETLOCAL && ins[i + 3].a == d.a) {
          x->op = X_INCLOCAL;
          x->flag = ins[i + 2].family == ADDOP ? EV_ADD : EV_SUB;
          x->n = n;
          return 4;
        }
        if (run(i, 3) && isnumber(ins[i + 1], &n) && ins[i + 2].family >= ADDOP &&
            ins[i + 2].family <= DIVOP) {
          static const uint16_t arith[] = {X_LOCALADDN, X_LOCALSUBN, X_LOCALMULN, X_LOCALDIVN};
          x->op = arith[ins[i + 2].family - ADDOP];
          x->n = n;
          return 3;
        }
        if (run(i, 3) && ins[i + 1].family == PUSHLOCAL && ins[i + 2].family == GETTABLE) {
          x->op = X_LOCALINDEX;
          x->b = ins[i + 1].a;
          return 3;
        }
        if (next) {
          /* the local and one instruction after it, whose operand goes to b */
          static const struct { int family; uint16_t op; } pairs[] = {
            {GETDOTTED, X_LOCALFIELD}, {PUSHSELF, X_LOCALSELF},
            {PUSHLOCAL, X_LOCAL2}, {PUSHCONSTANT, X_LOCALK}};
          for (const auto &pr : pairs) {
            if (next->family == pr.family) {
              x->op = pr.op;
              x->b = next->a;
              return 2;
            }
          }
        }
        x->op = X_PUSHLOCAL;
        return 1;
      case PUSHNUMBER:
      case PUSHCONSTANT:
        if (next && isnumber(d, &n)) {
          static const uint16_t arith[] = {X_ADDN, X_SUBN, X_MULN, X_DIVN};
          if (next->family >= ADDOP && next->family <= DIVOP) {
            x->op = arith[next->family - ADDOP];
            x->n = n;
            return 2;
          }
        }
        x->op = d.family == PUSHNUMBER ? X_PUSHNUMBER : X_PUSHCONSTANT;
        return 1;
      case ADDOP: case SUBOP: case MULTOP: case DIVOP:
        if (next && next->family == SETLOCAL) {
          static const uint16_t arith[] = {X_ADDSET, X_SUBSET, X_MULSET, X_DIVSET};
          x->op = arith[d.family - ADDOP];
          x->a = next->a;
          return 2;
        }
        break;
      case EQOP: case NEQOP: case LTOP: case LEOP: case GTOP: case GEOP:
        if (next && iscondjump(*next)) {
          x->op = (uint16_t)(X_JEQ + (d.family - EQOP));
          x->flag = jumpflags(*next);
          return 2;
        }
        x->op = (uint16_t)(X_EQ + (d.family - EQOP));
        return 1;
      default:
        break;
    }
    switch (d.family) {
      case ENDCODE: x->op = X_END; break;
      case RETCODE: x->op = X_RET; break;
      case PUSHNIL: x->op = X_PUSHNIL; break;
      case PUSHUPVALUE: x->op = X_PUSHUPVALUE; break;
      case GETGLOBAL: case SETGLOBAL:
        /* the name itself: the constants live as long as the code */
        if (d.a < p->nconsts && ttype(&p->consts[d.a]) == LUA_T_STRING) {
          x->op = d.family == GETGLOBAL ? X_GETGLOBAL : X_SETGLOBAL;
          x->name = tsvalue(&p->consts[d.a]);
        } else {
          x->op = X_INVALID;
        }
        break;
      case GETTABLE: x->op = X_GETTABLE; break;
      case GETDOTTED: x->op = X_GETDOTTED; break;
      case PUSHSELF: x->op = X_PUSHSELF; break;
      case CREATEARRAY: x->op = X_CREATEARRAY; break;
      case SETLOCAL: x->op = X_SETLOCAL; break;
      case SETTABLE0: x->op = X_SETTABLE0; break;
      case SETTABLE: x->op = X_SETTABLE; break;
      case SETLIST: x->op = X_SETLIST; x->b = d.n; break;
      case SETMAP: x->op = X_SETMAP; break;
      case ADDOP: x->op = X_ADD; break;
      case SUBOP: x->op = X_SUB; break;
      case MULTOP: x->op = X_MUL; break;
      case DIVOP: x->op = X_DIV; break;
      case POWOP: x->op = X_POW; break;
      case CONCOP: x->op = X_CONCAT; break;
      case MINUSOP: x->op = X_MINUS; break;
      case NOTOP: x->op = X_NOT; break;
      case ONTJMP: x->op = X_ONTJMP; break;
      case ONFJMP: x->op = X_ONFJMP; break;
      case JMP: x->op = X_JMP; break;
      case IFFJMP: x->op = X_IFFJMP; break;
      case IFTUPJMP: x->op = X_IFTUPJMP; break;
      case IFFUPJMP: x->op = X_IFFUPJMP; break;
      case CLOSURE: x->op = X_CLOSURE; x->b = d.n; break;
      case CALLFUNC: x->op = X_CALL; x->b = d.n; break;
      case SETLINE: x->op = X_SETLINE; break;
      case POP: x->op = X_POP; break;
      default: x->op = X_INVALID; break;
    }
    return 1;
  }
};

}  // namespace

const VMInstr *luaV_translate(Proto *p) {
  size_t nbytes = p->ncode > 2 ? (size_t)p->ncode : 3;
  luaM_Block<Decoded> ins(luaM_newvector(nbytes, Decoded));
  luaM_Block<uint8_t> target(luaM_newvector(nbytes, uint8_t));
  luaM_Block<int> index(luaM_newvector(nbytes, int));
  memset(target.p, 0, nbytes);
  for (size_t i = 0; i < nbytes; i++) index.p[i] = -1;
  Translation t{p, ins.p, 0, target.p, index.p};
  t.decode();
  /* one more at the end: where a run off the code or a bad jump lands */
  luaM_Block<VMInstr> out(luaM_newvector(t.nins + 1, VMInstr));
  VMInstr *x = out.p;
  int nout = 0;
  luaM_Block<int> lastblock(luaM_newvector(t.nins + 1, int));
  int *last = lastblock.p; /* the last decoded instruction of each: a jump's own */
  for (int i = 0; i < t.nins;) {
    index.p[t.ins[i].at] = nout;
    i += t.emit(i, &x[nout]);
    last[nout] = i - 1;
    nout++;
  }
  x[nout].op = X_INVALID;
  x[nout].flag = 0;
  x[nout].a = 0;
  x[nout].b = 0;
  /* jumps count instructions from the one after them */
  for (int j = 0; j < nout; j++) {
    int jumps = (x[j].op >= X_ONTJMP && x[j].op <= X_IFFUPJMP) ||
                (x[j].op >= X_JEQ && x[j].op <= X_JGELL);
    if (!jumps) continue;
    int to = t.jumpdest(t.ins[last[j]]);
    int k = (to >= 0 && to < p->ncode) ? index.p[to] : -1;
    if (k < 0) k = nout;
    x[j].a = k - (j + 1);
  }
  p->vparams = p->code[1] < ZEROVARARG ? p->code[1] : -1;
  p->vroom = p->vparams >= 0 ? (ptrdiff_t)((p->code[0] + EXTRA_STACK) * sizeof(TValue)) : PTRDIFF_MAX;
  p->vcode = out.release();
  return p->vcode;
}

#define Protect(x) \
  { \
    L->top = top; \
    x; \
    top = L->top; \
  }

/* plain tables: no gettable or settable method can apply */
#define PLAINTABLE(t) (ttype(t) == LUA_T_ARRAY && avalue(t)->htag == LUA_T_ARRAY)

/* a number key's slot in the array part, or NULL */
static inline TValue *arrayslot(Table *h, const TValue *key) {
  uint32_t i = luaH_arrayindex(h, nvalue(key));
  return i ? &h->array[i - 1] : NULL;
}

/* t[key] into res, the raw look-up inline when it finds a value */
__attribute__((always_inline)) static inline void gettable(StkId t, const TValue *key, StkId res) {
  if (rawtable(t, EV_GETTABLE)) {
    const TValue *v = NULL;
    if (ttype(key) == LUA_T_STRING) v = luaH_getstr(avalue(t), tsvalue(key));
    else if (ttype(key) == LUA_T_NUMBER) v = arrayslot(avalue(t), key);
    if (v == NULL && ttype(key) != LUA_T_NIL) v = luaH_get(avalue(t), key);
    if (v) {
      if (ttype(v) != LUA_T_NIL) *res = *v;
      else indexmiss(t, key, res);
      return;
    }
  }
  luaV_gettable(t, key, res);
}

/* a call or a backward jump: one step of the fuzz builds' limit, which
** raises its error with the stack as it stands */
#ifdef LUA_STEP_LIMIT
#define STEP()        \
  do {                \
    L->top = top;     \
    luai_step();      \
  } while (0)
#else
#define STEP() ((void)0)
#endif

#define NEXT                    \
  do {                          \
    i = pc++;                   \
    goto *optable[i->op];       \
  } while (0)

void luaV_execute(CallInfo *entry) {
  static const void *const optable[] = {
    &&x_END, &&x_RET, &&x_PUSHNIL, &&x_PUSHNUMBER, &&x_PUSHCONSTANT, &&x_PUSHUPVALUE,
    &&x_PUSHLOCAL, &&x_GETGLOBAL, &&x_GETTABLE, &&x_GETDOTTED, &&x_PUSHSELF,
    &&x_CREATEARRAY, &&x_SETLOCAL, &&x_SETGLOBAL, &&x_SETTABLE0, &&x_SETTABLE,
    &&x_SETLIST, &&x_SETMAP, &&x_EQ, &&x_NEQ, &&x_LT, &&x_LE, &&x_GT, &&x_GE,
    &&x_ADD, &&x_SUB, &&x_MUL, &&x_DIV, &&x_POW, &&x_CONCAT, &&x_MINUS, &&x_NOT,
    &&x_ONTJMP, &&x_ONFJMP, &&x_JMP, &&x_IFFJMP, &&x_IFTUPJMP, &&x_IFFUPJMP,
    &&x_CLOSURE, &&x_CALL, &&x_SETLINE, &&x_POP,
    &&x_LOCAL2, &&x_LOCALK, &&x_LOCALFIELD, &&x_LOCALSELF, &&x_LOCALINDEX,
    &&x_ADDN, &&x_SUBN, &&x_MULN, &&x_DIVN, &&x_INCLOCAL,
    &&x_LOCALADDN, &&x_LOCALSUBN, &&x_LOCALMULN, &&x_LOCALDIVN,
    &&x_JEQ, &&x_JNEQ, &&x_JLT, &&x_JLE, &&x_JGT, &&x_JGE,
    &&x_JEQLN, &&x_JNEQLN, &&x_JLTLN, &&x_JLELN, &&x_JGTLN, &&x_JGELN,
    &&x_JEQLL, &&x_JNEQLL, &&x_JLTLL, &&x_JLELL, &&x_JGTLL, &&x_JGELL,
    &&x_ADDSET, &&x_SUBSET, &&x_MULSET, &&x_DIVSET,
    &&x_SETLLNIL, &&x_SETLLNUM, &&x_SETLLK, &&x_SETLLL,
    &&x_RETLOCAL,
    &&x_INVALID,
  };
  static_assert(sizeof(optable) / sizeof(optable[0]) == X_COUNT, "a label for every operation");
  CallInfo *ci;
  const VMInstr *pc, *i;
  StkId base, top, firstResult;
  const TValue *k;
  /* the call hook saw the entry frame enter: it sees it return */
  const bool hookedentry = lua_callhook != NULL;
newframe:
  ci = L->ci;
  pc = ci->pc;
  base = ci->func + 1;
  top = L->top;
  k = ci->p->consts;
  /* the frame was given its declared stack size and the extra room */
  lua_assert(base + ci->p->code[0] + EXTRA_STACK < L->stack_last);
  NEXT;

x_END:
  firstResult = top;
  goto ret;
x_RET:
  firstResult = base + i->a;
  goto ret;
x_RETLOCAL:
  /* the local as the one result a caller wants: straight to the function's slot */
  if (top == base + i->b && ci->nresults == 1) {
    top = ci->func;
    *top++ = base[i->a];
    goto returned;
  }
  *top++ = base[i->a];
  firstResult = base + i->b;
  goto ret;

x_PUSHNIL: {
  int n = i->a;
  do {
    setnil(top);
    top++;
  } while (n--);
  NEXT;
}

x_PUSHNUMBER:
  setnumber(top, i->a);
  top++;
  NEXT;

x_PUSHCONSTANT:
  *top++ = k[i->a];
  NEXT;

x_PUSHUPVALUE:
  *top++ = ci->cl->upvalue[i->a];
  NEXT;

x_PUSHLOCAL:
  *top++ = base[i->a];
  NEXT;

x_LOCAL2:
  top[0] = base[i->a];
  top[1] = base[i->b];
  top += 2;
  NEXT;

x_LOCALK:
  top[0] = base[i->a];
  top[1] = k[i->b];
  top += 2;
  NEXT;

x_GETGLOBAL: {
  TString *ts = i->name;
  const TValue *v = &ts->gval;
  /* a user datum whose tag has no getglobal method reads as itself */
  if (!globaltm(v, EV_GETGLOBAL) ||
      (ttype(v) == LUA_T_USERDATA && ttype(usermethod(v, EV_GETGLOBAL)) == LUA_T_NIL))
    *top = *v;
  else Protect(luaV_getglobal(ts, top));
  top++;
  NEXT;
}

x_GETTABLE: {
  StkId t = top - 2;
  L->top = top;
  gettable(t, t + 1, t);
  top--;
  NEXT;
}

x_LOCALINDEX: {
  /* as pushing both and GETTABLE: the operands are in the slots the method sees */
  top[0] = base[i->a];
  top[1] = base[i->b];
  L->top = top + 2;
  gettable(top, top + 1, top);
  top++;
  NEXT;
}

x_GETDOTTED: {
  StkId t = top - 1;
  L->top = top;
  gettable(t, &k[i->a], t);
  NEXT;
}

x_LOCALFIELD:
  *top = base[i->a];
  L->top = top + 1;
  gettable(top, &k[i->b], top);
  top++;
  NEXT;

x_PUSHSELF: {
  StkId t = top - 1;
  TValue receiver = *t;
  L->top = top;
  gettable(&receiver, &k[i->a], t);
  *top++ = receiver;
  NEXT;
}

x_LOCALSELF: {
  /* the receiver as pushed, whatever a method does to the local */
  TValue receiver = base[i->a];
  *top = receiver;
  L->top = top + 1;
  gettable(&receiver, &k[i->b], top);
  top[1] = receiver;
  top += 2;
  NEXT;
}

x_CREATEARRAY:
  L->top = top;
  luaC_checkGC();
  settable(top, luaH_new(i->a));
  top++;
  NEXT;

x_SETLOCAL:
  base[i->a] = *--top;
  NEXT;

x_SETGLOBAL: {
  TString *ts = i->name;
  if (ts->isglobal && !globaltm(&ts->gval, EV_SETGLOBAL)) ts->gval = top[-1];
  else Protect(luaV_setglobal(ts, top - 1));
  top--;
  NEXT;
}

x_SETTABLE0: {
  StkId t = top - 3;
  if (PLAINTABLE(t) && ttype(t + 1) == LUA_T_NUMBER) {
    TValue *slot = arrayslot(avalue(t), t + 1);
    if (slot && luaH_freestore(avalue(t), slot)) {
      *slot = t[2];
      top -= 3;
      NEXT;
    }
  }
  if (rawtable(t, EV_SETTABLE) && ttype(t + 1) != LUA_T_NIL) {
    TValue *slot = ttype(t + 1) == LUA_T_STRING ? luaH_findstr(avalue(t), tsvalue(t + 1)) : NULL;
    L->top = top;
    if (slot == NULL || !luaH_freestore(avalue(t), slot)) slot = luaH_set(avalue(t), t + 1);
    *slot = t[2];
  } else {
    Protect(luaV_settable(t, t + 1, t + 2));
  }
  top -= 3;
  NEXT;
}
/* as pushing the two locals and the value, then SETTABLE0 */
#define SETLL(setvalue)                                               \
  {                                                                   \
    const TValue *t = &base[(unsigned)i->flag >> 8], *key = &base[i->flag & 255]; \
    TValue v;                                                         \
    setvalue;                                                         \
    if (PLAINTABLE(t) && ttype(key) == LUA_T_NUMBER) {                \
      TValue *slot = arrayslot(avalue(t), key);                       \
      if (slot && luaH_freestore(avalue(t), slot)) {                  \
        *slot = v;                                                    \
        NEXT;                                                         \
      }                                                               \
    }                                                                 \
    top[0] = *t;                                                      \
    top[1] = *key;                                                    \
    top[2] = v;                                                       \
    top += 3;                                                         \
    goto x_SETTABLE0;                                                 \
  }
x_SETLLNIL: SETLL(setnil(&v))
x_SETLLNUM: SETLL(setnumber(&v, i->n))
x_SETLLK: SETLL(v = k[i->b])
x_SETLLL: SETLL(v = base[i->b])
#undef SETLL

x_SETTABLE: {
  StkId t = top - 3 - i->a;
  Protect(luaV_settable(t, t + 1, top - 1));
  top--;
  NEXT;
}

x_SETLIST: {
  int first = i->a * 64;
  int n = i->b;
  StkId arr = top - n - 1;
  if (ttype(arr) != LUA_T_ARRAY) badcode();
  Table *t = avalue(arr);
  L->top = top;
  luaH_reservearray(t, (uint32_t)(first + n));
  for (int j = n; j >= 1; j--) *luaH_setint(t, first + j) = arr[j];
  top = arr + 1;
  NEXT;
}

x_SETMAP: {
  StkId arr = top - 2 * (i->a + 1) - 1;
  if (ttype(arr) != LUA_T_ARRAY) badcode();
  L->top = top;
  for (StkId p = top - 2; p > arr; p -= 2) {
    if (ttype(p) == LUA_T_NIL) luaD_error("unexpected type to index table");
    *luaH_set(avalue(arr), p) = p[1];
  }
  top = arr + 1;
  NEXT;
}

/* The order operators are all built from "<", so with a NaN ">" and ">="
   hold: "a > b" is "not a <= b" and "a >= b" is "not a < b". */
#define NUM_EQ(a, b) ((a) == (b))
#define NUM_NE(a, b) ((a) != (b))
#define NUM_LT(a, b) ((a) < (b))
#define NUM_LE(a, b) ((a) <= (b))
#define NUM_GT(a, b) (!((a) <= (b)))
#define NUM_GE(a, b) (!((a) < (b)))
/* cond = the comparison of l and l + 1 */
#define COMPARE(l, numop, slow, cond)                                 \
  if (ttype(l) == LUA_T_NUMBER && ttype(l + 1) == LUA_T_NUMBER) {     \
    cond = numop(nvalue(l), nvalue(l + 1));                           \
  } else {                                                            \
    slow;                                                             \
  }
/* the order methods leave their result in l: a value, not just 1 or nil */
#define CMP_OP(numop, slow)                                           \
  {                                                                   \
    StkId l = top - 2;                                                \
    int cond;                                                         \
    COMPARE(l, numop, slow, cond)                                     \
    if (cond) setnumber(l, 1);                                        \
    else setnil(l);                                                   \
    top--;                                                            \
    NEXT;                                                             \
  }
/* the jump of a joined comparison: a backward one counts as a step */
#define CONDJUMP(cond)          \
  if (i->flag & 2) STEP();      \
  if (i->flag & 1) {            \
    if (cond) pc += i->a;       \
  } else if (!(cond)) {         \
    pc += i->a;                 \
  }                             \
  NEXT
#define CMP_JUMP(numop, slow)                                         \
  {                                                                   \
    StkId l = top - 2;                                                \
    int cond;                                                         \
    COMPARE(l, numop, slow, cond)                                     \
    top = l;                                                          \
    CONDJUMP(cond);                                                   \
  }
#define ORDER_SLOW_(l, event, cond) \
  {                                 \
    Protect(comparison(l, event));  \
    cond = ttype(l) != LUA_T_NIL;   \
  }
x_EQ: CMP_OP(NUM_EQ, cond = luaO_rawequal(l, l + 1))
x_NEQ: CMP_OP(NUM_NE, cond = !luaO_rawequal(l, l + 1))
x_LT: CMP_OP(NUM_LT, Protect(comparison(l, EV_LT)); goto cmpdone)
x_LE: CMP_OP(NUM_LE, Protect(comparison(l, EV_LE)); goto cmpdone)
x_GT: CMP_OP(NUM_GT, Protect(comparison(l, EV_GT)); goto cmpdone)
x_GE: CMP_OP(NUM_GE, Protect(comparison(l, EV_GE)); goto cmpdone)
cmpdone:
  top--;
  NEXT;
x_JEQ: CMP_JUMP(NUM_EQ, cond = luaO_rawequal(l, l + 1))
x_JNEQ: CMP_JUMP(NUM_NE, cond = !luaO_rawequal(l, l + 1))
x_JLT: CMP_JUMP(NUM_LT, ORDER_SLOW_(l, EV_LT, cond))
x_JLE: CMP_JUMP(NUM_LE, ORDER_SLOW_(l, EV_LE, cond))
x_JGT: CMP_JUMP(NUM_GT, ORDER_SLOW_(l, EV_GT, cond))
x_JGE: CMP_JUMP(NUM_GE, ORDER_SLOW_(l, EV_GE, cond))

/* as pushing the local L[flag >> 8] and a second operand, then comparing and
** jumping; the operands go to the stack for the slow path only */
#define CMPLOCAL_JUMP(numop, slow, isnum2, num2, push2)               \
  {                                                                   \
    const TValue *v = &base[(unsigned)i->flag >> 8];                            \
    int cond;                                                         \
    if (ttype(v) == LUA_T_NUMBER && (isnum2)) {                       \
      cond = numop(nvalue(v), num2);                                  \
    } else {                                                          \
      StkId l = top;                                                  \
      l[0] = *v;                                                      \
      push2;                                                          \
      top += 2;                                                       \
      slow;                                                           \
      top = l;                                                        \
    }                                                                 \
    CONDJUMP(cond);                                                   \
  }
/* the second operand the number n */
#define CMPLN_JUMP(numop, slow) CMPLOCAL_JUMP(numop, slow, 1, i->n, setnumber(l + 1, i->n))
/* the second operand the local L[b] */
#define CMPLL_JUMP(numop, slow) \
  CMPLOCAL_JUMP(numop, slow, ttype(&base[i->b]) == LUA_T_NUMBER, nvalue(&base[i->b]), l[1] = base[i->b])
x_JEQLN: CMPLN_JUMP(NUM_EQ, cond = 0)
x_JNEQLN: CMPLN_JUMP(NUM_NE, cond = 1)
x_JLTLN: CMPLN_JUMP(NUM_LT, ORDER_SLOW_(l, EV_LT, cond))
x_JLELN: CMPLN_JUMP(NUM_LE, ORDER_SLOW_(l, EV_LE, cond))
x_JGTLN: CMPLN_JUMP(NUM_GT, ORDER_SLOW_(l, EV_GT, cond))
x_JGELN: CMPLN_JUMP(NUM_GE, ORDER_SLOW_(l, EV_GE, cond))
x_JEQLL: CMPLL_JUMP(NUM_EQ, cond = luaO_rawequal(l, l + 1))
x_JNEQLL: CMPLL_JUMP(NUM_NE, cond = !luaO_rawequal(l, l + 1))
x_JLTLL: CMPLL_JUMP(NUM_LT, ORDER_SLOW_(l, EV_LT, cond))
x_JLELL: CMPLL_JUMP(NUM_LE, ORDER_SLOW_(l, EV_LE, cond))
x_JGTLL: CMPLL_JUMP(NUM_GT, ORDER_SLOW_(l, EV_GT, cond))
x_JGELL: CMPLL_JUMP(NUM_GE, ORDER_SLOW_(l, EV_GE, cond))

/* the operation on the top two; its result to `dest' (the left operand's
** slot, or a local for a joined SETLOCAL), leaving the stack at `newtop' */
#define ARITH(op, event, dest, newtop)                                \
  {                                                                   \
    StkId l = top - 2;                                                \
    if (ttype(l) == LUA_T_NUMBER && ttype(l + 1) == LUA_T_NUMBER) {   \
      setnumber(dest, nvalue(l) op nvalue(l + 1));                    \
    } else {                                                          \
      Protect(arith(l, event));                                       \
      *(dest) = *l;                                                   \
    }                                                                 \
    top = newtop;                                                     \
    NEXT;                                                             \
  }
x_ADD: ARITH(+, EV_ADD, l, l + 1)
x_SUB: ARITH(-, EV_SUB, l, l + 1)
x_MUL: ARITH(*, EV_MUL, l, l + 1)
x_DIV: ARITH(/, EV_DIV, l, l + 1)
x_ADDSET: ARITH(+, EV_ADD, &base[i->a], l)
x_SUBSET: ARITH(-, EV_SUB, &base[i->a], l)
x_MULSET: ARITH(*, EV_MUL, &base[i->a], l)
x_DIVSET: ARITH(/, EV_DIV, &base[i->a], l)

/* the number n as right operand: pushed for the slow path only */
#define ARITHN(op, event)                                             \
  {                                                                   \
    StkId l = top - 1;                                                \
    if (ttype(l) == LUA_T_NUMBER) {                                   \
      setnumber(l, nvalue(l) op i->n);                                \
    } else {                                                          \
      setnumber(top, i->n);                                           \
      top++;                                                          \
      Protect(arith(l, event));                                       \
      top--;                                                          \
    }                                                                 \
    NEXT;                                                             \
  }
x_ADDN: ARITHN(+, EV_ADD)
x_SUBN: ARITHN(-, EV_SUB)
x_MULN: ARITHN(*, EV_MUL)
x_DIVN: ARITHN(/, EV_DIV)

/* as pushing the local and the number, then the operation */
#define LOCALARITHN(op, event)                                        \
  {                                                                   \
    const TValue *v = &base[i->a];                                    \
    if (ttype(v) == LUA_T_NUMBER) {                                   \
      setnumber(top, nvalue(v) op i->n);                              \
      top++;                                                          \
    } else {                                                          \
      top[0] = *v;                                                    \
      setnumber(top + 1, i->n);                                       \
      top += 2;                                                       \
      Protect(arith(top - 2, event));                                 \
      top--;                                                          \
    }                                                                 \
    NEXT;                                                             \
  }
x_LOCALADDN: LOCALARITHN(+, EV_ADD)
x_LOCALSUBN: LOCALARITHN(-, EV_SUB)
x_LOCALMULN: LOCALARITHN(*, EV_MUL)
x_LOCALDIVN: LOCALARITHN(/, EV_DIV)
#undef ARITH
#undef ARITHN
#undef LOCALARITHN

x_INCLOCAL: {
  StkId v = &base[i->a];
  if (ttype(v) == LUA_T_NUMBER) {
    if (i->flag == EV_ADD) setnumber(v, nvalue(v) + i->n);
    else setnumber(v, nvalue(v) - i->n);
  } else {
    top[0] = *v;
    setnumber(top + 1, i->n);
    top += 2;
    Protect(arith(top - 2, i->flag));
    base[i->a] = top[-2];
    top -= 2;
  }
  NEXT;
}

x_POW:
  Protect(call_binTM(top - 2, top - 1, EV_POW, "undefined operation", top - 2));
  top--;
  NEXT;

x_CONCAT:
  L->top = top;
  concat(top - 2);
  top--;
  L->top = top;
  luaC_checkGC();
  NEXT;

x_MINUS:
  if (ttype(top - 1) == LUA_T_NUMBER) setnumber(top - 1, -nvalue(top - 1));
  else Protect(unaryminus(top - 1));
  NEXT;

x_NOT:
  if (ttype(top - 1) == LUA_T_NIL) setnumber(top - 1, 1);
  else setnil(top - 1);
  NEXT;

x_ONTJMP:
  if (ttype(top - 1) != LUA_T_NIL) pc += i->a;
  else top--;
  NEXT;

x_ONFJMP:
  if (ttype(top - 1) == LUA_T_NIL) pc += i->a;
  else top--;
  NEXT;

x_JMP:
  pc += i->a;
  NEXT;

x_IFFJMP:
  if (ttype(--top) == LUA_T_NIL) pc += i->a;
  NEXT;

x_IFTUPJMP:
  STEP();
  if (ttype(--top) != LUA_T_NIL) pc += i->a;
  NEXT;

x_IFFUPJMP:
  STEP();
  if (ttype(--top) == LUA_T_NIL) pc += i->a;
  NEXT;

x_CLOSURE: {
  int n = i->b;
  L->top = top;
  Closure *c = luaF_closure(n);
  c->fn = k[i->a];
  top -= n;
  for (int j = 0; j < n; j++) c->upvalue[j] = top[j];
  luaO_setpointer(top, c, LUA_T_CLOSURE);
  top++;
  L->top = top;
  luaC_checkGC();
  NEXT;
}

x_CALL: {
  StkId func = top - i->b - 1;
  ci->pc = pc;
  /* a Lua function with fixed parameters and room: set the frame up here
  ** (the callee stores its top before anything that needs it, as here) */
  Proto *p;
  Closure *c;
  if (ttype(func) == LUA_T_PROTO) {
    p = tfvalue(func);
    c = NULL;
  } else if (ttype(func) == LUA_T_CLOSURE && ttype(&clvalue(func)->fn) == LUA_T_PROTO) {
    c = clvalue(func);
    p = tfvalue(&c->fn);
  } else {
    goto othercall;
  }
  /* vroom is PTRDIFF_MAX for the calls luaD_precall must set up, as are
  ** all calls while a call hook is set. No check of the frames' end: every
  ** frame's function has a stack slot above the one before, and there is a
  ** frame for each slot of the stack */
  if ((char *)L->stack_last - (char *)top > p->vroom && lua_callhook == NULL) {
    lua_assert(ci + 1 < L->end_ci);
    STEP();
    StkId ntop = func + 1 + p->vparams;
    while (top < ntop) setnil(top++);
    /* extra arguments stay above the parameters: the callee's top starts there */
    top = ntop;
    ci = luaD_setframe(ci + 1, func, p->vcode, p, c, i->a);
    L->ci = ci;
    pc = p->vcode;
    base = func + 1;
    k = p->consts;
    NEXT;
  }
othercall:
  L->top = top;
  if (ttype(func) == LUA_T_CPROTO) {
    luai_step();
    /* rawgettable of a table and a key, with nothing for it to raise */
    if (fvalue(func) == luaB_rawgettable && i->b == 2 && ttype(func + 1) == LUA_T_ARRAY &&
        ttype(func + 2) != LUA_T_NIL && ci + 1 < L->end_ci && lua_callhook == NULL) {
      *func = *luaH_get(avalue(func + 1), func + 2);
      top = func + 1;
      if (i->a == MULT_RET || i->a == 1) NEXT;
      for (int j = 1; j < i->a; j++) setnil(top++);
      if (i->a == 0) top = func;
      NEXT;
    }
    luaD_callC(func, fvalue(func), NULL, i->a);
    top = L->top;
    NEXT;
  }
  if (luaD_precall(func, i->a)) {
    if (lua_callhook == NULL) goto newframe;
    /* with a call hook the callee runs in an execution of its own, whose
    ** end reports the return */
    luaV_execute(L->ci);
  }
  top = L->top;
  NEXT;
}

x_SETLINE:
  ci->line = i->a;
  if (lua_linehook) {
    L->top = top;
    luaD_linehook(i->a);
  }
  NEXT;

x_POP:
  top -= i->a + 1;
  NEXT;

x_INVALID:
  L->top = top;
  luaD_error("bad code: invalid opcode");

ret: {
  /* the results go down to the function's slot, adjusted to what the caller wants */
  StkId res = ci->func;
  int wanted = ci->nresults;
  lua_assert(base <= firstResult && firstResult <= top);
  int n = (int)(top - firstResult);
  if (wanted == 1) {
    if (n > 0) *res = *firstResult;
    else setnil(res);
  } else {
    if (wanted == MULT_RET) wanted = n;
    int m = n < wanted ? n : wanted;
    /* res lies below firstResult: a forward copy */
    for (int j = 0; j < m; j++) res[j] = firstResult[j];
    for (int j = m; j < wanted; j++) setnil(&res[j]);
  }
  top = res + wanted;
}
returned:
  if (ci == entry) {
    L->top = top;
    if (hookedentry && lua_callhook) luaD_returnhook();
    L->ci = ci - 1;
    return;
  }
  /* back in the calling frame, one this loop runs */
  ci--;
  L->ci = ci;
  pc = ci->pc;
  base = ci->func + 1;
  k = ci->p->consts;
  NEXT;
}
