/*
** The parser and code generator. Expressions are compiled for a stack
** machine; a variable is kept undischarged (vardesc) until it is known
** whether it is read or assigned, and a call stays open until the number of
** results its context needs is known.
*/
#include <stdio.h>
#include <string.h>

#include "ldo.h"
#include "lfunc.h"
#include "llex.h"
#include "lmem.h"
#include "lopcodes.h"
#include "lparser.h"
#include "lstate.h"
#include "lstring.h"
#include "luadebug.h"

#define MAXLOCALS 32
#define MAXUPVALUES 16
#define MAXSTACK 255
#define MAXOPS 20
/* nested expressions, blocks and assignments: a level takes up to about
   1.5 KB of C stack (nested functions, sanitizer builds), so this stays
   well inside the smallest usual stack while leaving room for 1,000 nested
   statements or parentheses */
#define MAXNESTING 1200
#define JMPSIZE 2
#define LFIELDS_PER_FLUSH 64
#define RFIELDS_PER_FLUSH 32

enum VarKind {
  VGLOBAL,   /* info: constant with the name */
  VLOCAL,    /* info: local index */
  VDOT,      /* table on the stack; info: constant with the field name */
  VINDEXED,  /* table and key on the stack */
  VEXP       /* value on the stack, or an open call (info = its code position) */
};

struct vardesc {
  VarKind k;
  int info;
  int nparams; /* open call: arguments, receiver included */
};

struct listdesc {
  int n;       /* number of expressions */
  int pc;      /* 0, or the position of an open call at the end */
  int nparams;
};

struct FuncState {
  Proto *f;
  FuncState *prev;
  int pc;
  int codesize;
  int constsize;
  int locvarsize;
  int stacksize;
  int maxstacksize;
  int nlocalvar;
  int nupvalues;
  int nvars; /* -1: no debug information */
  int lastsetline;
  vardesc upvalues[MAXUPVALUES];
  TString *localvar[MAXLOCALS];
};

static void exp0(LexState *ls, vardesc *v);
static void exp1(LexState *ls);
static void explist1(LexState *ls, listdesc *d);
static void chunk(LexState *ls);
static void block(LexState *ls);
static void constructor(LexState *ls);
static void body(LexState *ls, int needself, int line);

/* --- token helpers --- */

static void next(LexState *ls) {
  luaX_next(ls);
}

[[noreturn]] static void error_expected(LexState *ls, int token) {
  char buff[100], t[20];
  luaX_token2str(token, t);
  snprintf(buff, sizeof(buff), "`%s' expected", t);
  luaX_error(ls, buff);
}

static void check(LexState *ls, int c) {
  if (ls->token != c) error_expected(ls, c);
  next(ls);
}

static int optional(LexState *ls, int c) {
  if (ls->token == c) {
    next(ls);
    return 1;
  }
  return 0;
}

static void check_debugline(LexState *ls);

static void check_closing(LexState *ls, int what, int who, int where) {
  if (ls->token != what) {
    if (where == ls->linenumber) error_expected(ls, what);
    char buff[100], t_what[20], t_who[20];
    luaX_token2str(what, t_what);
    luaX_token2str(who, t_who);
    snprintf(buff, sizeof(buff), "`%s' expected (to close `%s' at line %d)", t_what, t_who, where);
    luaX_error(ls, buff);
  }
  next(ls);
}

/* the closing token of a block or constructor also marks its line */
static void check_match(LexState *ls, int what, int who, int where) {
  check_debugline(ls);
  check_closing(ls, what, who, where);
}

/* the name of the current token, not consumed */
static TString *current_name(LexState *ls) {
  if (ls->token != NAME) error_expected(ls, NAME);
  return ls->seminfo.ts;
}

static TString *str_checkname(LexState *ls) {
  TString *ts = current_name(ls);
  next(ls);
  return ts;
}

/* bounds the recursion of the parser, so deep input cannot exhaust the C stack */
struct Nesting {
  LexState *ls;
  explicit Nesting(LexState *l) : ls(l) {
    if (++ls->nestlevel > MAXNESTING) luaX_error(ls, "too many nested levels");
  }
  ~Nesting() { ls->nestlevel--; }
};

/* --- code buffer --- */

static void code_byte(FuncState *fs, int c) {
  if (fs->pc >= fs->codesize) {
    int ns = fs->codesize * 2;
    fs->f->code = luaM_reallocvector(fs->f->code, ns, uint8_t);
    fs->codesize = ns;
  }
  fs->f->code[fs->pc++] = (uint8_t)c;
}

static void deltastack(LexState *ls, int delta) {
  FuncState *fs = ls->fs;
  fs->stacksize += delta;
  if (fs->stacksize > fs->maxstacksize) {
    if (fs->stacksize > MAXSTACK) luaX_error(ls, "function/expression too complex");
    fs->maxstacksize = fs->stacksize;
  }
}

/* op is a family's byte form; arg goes in the form with it built in, else in
** the byte form, else in the word form */
static int oparg_size(int op, int arg) {
  if (arg < luaP_opcodes.op[op].builtin) return 1;
  if (arg <= 255) return 2;
  return 3;
}

static void write_oparg(uint8_t *code, int op, int arg) {
  const OpInfo &info = luaP_opcodes.op[op];
  int builtin = info.builtin;
  lua_assert(info.family == op && info.width == 1 && (arg <= 255 || info.word));
  if (arg < builtin) {
    code[0] = (uint8_t)(op + 1 + arg);
  } else if (arg <= 255) {
    code[0] = (uint8_t)op;
    code[1] = (uint8_t)arg;
  } else {
    code[0] = (uint8_t)(op + 1 + builtin);
    code[1] = (uint8_t)(arg >> 8);
    code[2] = (uint8_t)(arg & 0xFF);
  }
}

static void code_oparg(LexState *ls, int op, int arg, int delta) {
  FuncState *fs = ls->fs;
  if (arg > MAX_WORD) luaX_error(ls, "code too long (limit=64K)");
  int size = oparg_size(op, arg);
  for (int i = 0; i < size; i++) code_byte(fs, 0);
  write_oparg(fs->f->code + fs->pc - size, op, arg);
  deltastack(ls, delta);
}

static void code_opcode(LexState *ls, int op, int delta) {
  code_byte(ls->fs, op);
  deltastack(ls, delta);
}

/* rewrites the 2-byte instruction reserved at pc in its right size; returns
** how much the code after it moved */
static int fix_opcode(LexState *ls, int pc, int op, int arg) {
  FuncState *fs = ls->fs;
  if (arg > MAX_WORD) luaX_error(ls, "code too long (limit=64K)");
  int size = oparg_size(op, arg);
  int delta = size - JMPSIZE;
  int oldend = fs->pc;
  if (delta > 0) code_byte(fs, 0);
  uint8_t *code = fs->f->code;
  memmove(code + pc + size, code + pc + JMPSIZE, (size_t)(oldend - pc - JMPSIZE));
  if (delta < 0) fs->pc += delta;
  write_oparg(code + pc, op, arg);
  return delta;
}

static int fix_jump(LexState *ls, int pc, int op, int n) {
  return fix_opcode(ls, pc, op, n - (pc + JMPSIZE));
}

static void fix_upjmp(LexState *ls, int op, int pos) {
  int delta = ls->fs->pc + JMPSIZE - pos;
  if (delta > 255) delta++;
  code_oparg(ls, op, delta, -1);
}

static int SaveWord(LexState *ls) {
  int pc = ls->fs->pc;
  code_byte(ls->fs, 0);
  code_byte(ls->fs, 0);
  return pc;
}

static int SaveWordPop(LexState *ls) {
  deltastack(ls, -1);
  return SaveWord(ls);
}

static void check_debugline(LexState *ls) {
  if (lua_debug && ls->linenumber != ls->fs->lastsetline) {
    code_oparg(ls, SETLINE, ls->linenumber, 0);
    ls->fs->lastsetline = ls->linenumber;
  }
}

static void adjuststack(LexState *ls, int n) {
  if (n > 0) code_oparg(ls, POP, n - 1, -n);
  else if (n < 0) code_oparg(ls, PUSHNIL, (-n) - 1, -n);
}

/* --- constants --- */

static int next_constant(FuncState *fs) {
  Proto *f = fs->f;
  if (f->nconsts >= MAX_WORD) luaD_error("constant table overflow");
  if (f->nconsts >= fs->constsize) {
    int ns = fs->constsize ? fs->constsize * 2 : 16;
    f->consts = luaM_reallocvector(f->consts, ns, TValue);
    fs->constsize = ns;
  }
  return f->nconsts++;
}

static int string_constant(FuncState *fs, TString *s) {
  Proto *f = fs->f;
  int c = s->constindex;
  if (!(c >= 0 && c < f->nconsts && ttype(&f->consts[c]) == LUA_T_STRING &&
        tsvalue(&f->consts[c]) == s)) {
    c = next_constant(fs);
    setstring(&f->consts[c], s);
    s->constindex = c;
  }
  return c;
}

static int real_constant(FuncState *fs, real r) {
  Proto *f = fs->f;
  int c = f->nconsts;
  int lim = c < 20 ? 0 : c - 20;
  while (--c >= lim)
    if (ttype(&f->consts[c]) == LUA_T_NUMBER && nvalue(&f->consts[c]) == r) return c;
  c = next_constant(fs);
  setnumber(&f->consts[c], r);
  return c;
}

static void code_constant(LexState *ls, int c) {
  code_oparg(ls, PUSHCONSTANT, c, 1);
}

static void code_string(LexState *ls, TString *s) {
  code_constant(ls, string_constant(ls->fs, s));
}

static void code_number(LexState *ls, real f) {
  if (f >= 0 && f <= MAX_WORD && (real)(int)f == f) code_oparg(ls, PUSHNUMBER, (int)f, 1);
  else code_constant(ls, real_constant(ls->fs, f));
}

/* --- variables --- */

static void registerlocalvar(FuncState *fs, TString *name, int line) {
  if (fs->nvars == -1) return;
  Proto *f = fs->f;
  if (fs->nvars >= fs->locvarsize) {
    int ns = fs->locvarsize ? fs->locvarsize * 2 : 16;
    f->locvars = luaM_reallocvector(f->locvars, ns, LocVar);
    fs->locvarsize = ns;
  }
  f->locvars[fs->nvars].name = name;
  f->locvars[fs->nvars].line = line;
  fs->nvars++;
  f->nlocvars = fs->nvars;
}

static void store_localvar(LexState *ls, TString *name, int n) {
  FuncState *fs = ls->fs;
  if (fs->nlocalvar + n >= MAXLOCALS) luaX_error(ls, "too many local variables (limit=32)");
  fs->localvar[fs->nlocalvar + n] = name;
}

static void adjustlocalvars(LexState *ls, int nvars, int line) {
  FuncState *fs = ls->fs;
  fs->nlocalvar += nvars;
  for (int i = fs->nlocalvar - nvars; i < fs->nlocalvar; i++)
    registerlocalvar(fs, fs->localvar[i], line);
}

static void add_localvar(LexState *ls, TString *name, int line) {
  store_localvar(ls, name, 0);
  adjustlocalvars(ls, 1, line);
}

static int aux_localname(FuncState *fs, TString *n) {
  for (int i = fs->nlocalvar - 1; i >= 0; i--)
    if (n == fs->localvar[i]) return i;
  return -1;
}

/* resolves a name in fs (the current function, or its parent if prev) */
static void singlevar(LexState *ls, TString *n, vardesc *var, int prev) {
  FuncState *fs = prev ? ls->fs->prev : ls->fs;
  int i = aux_localname(fs, n);
  if (i >= 0) {
    var->k = VLOCAL;
    var->info = i;
    return;
  }
  for (FuncState *level = fs->prev; level; level = level->prev)
    if (aux_localname(level, n) >= 0) luaX_error(ls, "cannot access a variable in outer scope");
  var->k = VGLOBAL;
  var->info = string_constant(fs, n);
}

static int indexupvalue(LexState *ls, const vardesc *v) {
  FuncState *fs = ls->fs;
  for (int i = 0; i < fs->nupvalues; i++)
    if (fs->upvalues[i].k == v->k && fs->upvalues[i].info == v->info) return i;
  if (fs->nupvalues >= MAXUPVALUES)
    luaX_error(ls, "too many upvalues in a single function (limit=16)");
  fs->upvalues[fs->nupvalues] = *v;
  return fs->nupvalues++;
}

static void pushupvalue(LexState *ls) {
  FuncState *fs = ls->fs;
  TString *n = current_name(ls);
  if (fs->prev == NULL) {
    /* the token after the name is read first, so a lexical error there is the
       one reported */
    char name[64];
    snprintf(name, sizeof name, "%s", n->data);
    next(ls);
    luaX_syntaxerror(ls, "cannot access upvalue in main", name);
  }
  if (aux_localname(fs, n) >= 0) luaX_error(ls, "cannot access an upvalue in current scope");
  vardesc v;
  singlevar(ls, n, &v, 1);
  next(ls);
  code_oparg(ls, PUSHUPVALUE, indexupvalue(ls, &v), 1);
}

static void close_call(LexState *ls, int pc, int nparams, int nresults) {
  if (pc == 0) return;
  FuncState *fs = ls->fs;
  if (pc != fs->pc) luaX_error(ls, "internal error: call not at end of code");
  code_oparg(ls, CALLFUNC, nresults, 0);
  code_byte(fs, nparams);
  if (nresults != MULT_RET) deltastack(ls, nresults);
  deltastack(ls, -(nparams + 1));
}

static void lua_pushvar(LexState *ls, vardesc *var) {
  switch (var->k) {
    case VLOCAL: code_oparg(ls, PUSHLOCAL, var->info, 1); break;
    case VGLOBAL: code_oparg(ls, GETGLOBAL, var->info, 1); break;
    case VDOT: code_oparg(ls, GETDOTTED, var->info, 0); break;
    case VINDEXED: code_opcode(ls, GETTABLE, -1); break;
    case VEXP: close_call(ls, var->info, var->nparams, 1); break;
  }
  var->k = VEXP;
  var->info = 0;
}

static void storevar(LexState *ls, const vardesc *var) {
  switch (var->k) {
    case VLOCAL: code_oparg(ls, SETLOCAL, var->info, -1); break;
    case VGLOBAL: code_oparg(ls, SETGLOBAL, var->info, -1); break;
    case VINDEXED: code_opcode(ls, SETTABLE0, -3); break;
    default: luaX_error(ls, "internal error: cannot store");
  }
}

static void unloaddot(LexState *ls, vardesc *v) {
  if (v->k == VDOT) {
    code_constant(ls, v->info);
    v->k = VINDEXED;
  }
}

/* --- functions --- */

static void init_state(LexState *ls, FuncState *fs, TString *source) {
  fs->prev = ls->fs;
  ls->fs = fs;
  fs->pc = 0;
  fs->codesize = 64;
  fs->constsize = 0;
  fs->locvarsize = 0;
  fs->stacksize = 0;
  fs->maxstacksize = 0;
  fs->nlocalvar = 0;
  fs->nupvalues = 0;
  fs->nvars = lua_debug ? 0 : -1;
  fs->lastsetline = 0;
  Proto *f = luaF_newproto();
  fs->f = f;
  f->source = source;
  f->code = luaM_newvector(fs->codesize, uint8_t);
  code_byte(fs, 0); /* maximum stack size */
  code_byte(fs, 0); /* parameters */
}

static void close_func(LexState *ls) {
  FuncState *fs = ls->fs;
  Proto *f = fs->f;
  code_opcode(ls, ENDCODE, 0);
  f->code[0] = (uint8_t)fs->maxstacksize;
  f->ncode = fs->pc;
  f->code = luaM_reallocvector(f->code, fs->pc, uint8_t);
  if (f->nconsts > 0) f->consts = luaM_reallocvector(f->consts, f->nconsts, TValue);
  if (fs->nvars > 0) f->locvars = luaM_reallocvector(f->locvars, fs->nvars, LocVar);
  ls->fs = fs->prev;
}

static void func_onstack(LexState *ls, FuncState *func) {
  FuncState *fs = ls->fs;
  int c = next_constant(fs);
  fs->f->consts[c].ttype = LUA_T_PROTO;
  fs->f->consts[c].value.tf = func->f;
  if (func->nupvalues == 0) {
    code_constant(ls, c);
  } else {
    for (int i = 0; i < func->nupvalues; i++) lua_pushvar(ls, &func->upvalues[i]);
    code_oparg(ls, CLOSURE, c, -func->nupvalues + 1);
    code_byte(fs, func->nupvalues);
  }
}

static void parlist(LexState *ls, int line) {
  FuncState *fs = ls->fs;
  int nparams = 0, dots = 0;
  if (ls->token != ')') {
    for (;;) {
      if (ls->token == DOTS) {
        next(ls);
        dots = 1;
        break;
      }
      if (ls->token != NAME) luaX_error(ls, "NAME or `...' expected");
      store_localvar(ls, str_checkname(ls), nparams++);
      if (ls->token != ',') break;
      next(ls);
    }
  }
  adjustlocalvars(ls, nparams, line);
  int nfixed = fs->nlocalvar;
  if (dots) {
    fs->f->code[1] = (uint8_t)(nfixed + ZEROVARARG);
    add_localvar(ls, luaS_new("arg"), line);
  } else {
    fs->f->code[1] = (uint8_t)nfixed;
  }
  deltastack(ls, fs->nlocalvar);
}

static void body(LexState *ls, int needself, int line) {
  FuncState newfs;
  init_state(ls, &newfs, ls->fs->f->source);
  newfs.f->lineDefined = line;
  check(ls, '(');
  if (needself) add_localvar(ls, luaS_new("self"), line);
  parlist(ls, line);
  check(ls, ')');
  chunk(ls);
  check_match(ls, END, FUNCTION, line);
  close_func(ls);
  func_onstack(ls, &newfs);
}

/* --- expressions --- */

static int is_in(int tok, const int *toks) {
  for (int i = 0; toks[i] != -1; i++)
    if (toks[i] == tok) return i;
  return -1;
}

static void explist(LexState *ls, listdesc *d) {
  switch (ls->token) {
    case ELSE: case ELSEIF: case END: case UNTIL: case EOS: case ';': case ')':
      d->pc = 0;
      d->n = 0;
      d->nparams = 0;
      break;
    default:
      explist1(ls, d);
  }
}

static void funcparams(LexState *ls, int slf, vardesc *v) {
  FuncState *fs = ls->fs;
  int nparams = 1; /* a string or a constructor */
  switch (ls->token) {
    case '(': {
      int line = ls->linenumber;
      listdesc e;
      next(ls);
      explist(ls, &e);
      check_closing(ls, ')', '(', line);
      close_call(ls, e.pc, e.nparams, 1);
      nparams = e.n;
      break;
    }
    case '{':
      constructor(ls);
      break;
    case STRING:
      code_string(ls, ls->seminfo.ts);
      next(ls);
      break;
    default:
      luaX_error(ls, "function arguments expected");
  }
  v->k = VEXP;
  v->info = fs->pc;
  v->nparams = nparams + slf;
}

static void var_or_func_tail(LexState *ls, vardesc *v) {
  for (;;) {
    switch (ls->token) {
      case '.':
        next(ls);
        lua_pushvar(ls, v);
        v->k = VDOT;
        v->info = string_constant(ls->fs, str_checkname(ls));
        break;
      case '[':
        next(ls);
        lua_pushvar(ls, v);
        exp1(ls);
        check(ls, ']');
        v->k = VINDEXED;
        break;
      case ':': {
        next(ls);
        TString *name = str_checkname(ls);
        lua_pushvar(ls, v);
        code_oparg(ls, PUSHSELF, string_constant(ls->fs, name), 1);
        funcparams(ls, 1, v);
        break;
      }
      case '(': case STRING: case '{':
        lua_pushvar(ls, v);
        funcparams(ls, 0, v);
        break;
      default:
        return;
    }
  }
}

static void var_or_func(LexState *ls, vardesc *v) {
  if (optional(ls, '%')) {
    pushupvalue(ls);
    v->k = VEXP;
    v->info = 0;
  } else {
    singlevar(ls, current_name(ls), v, 0);
    next(ls);
  }
  var_or_func_tail(ls, v);
}

/* unary operators, then binary ones by increasing priority */
enum { INDNOT, INDMINUS, INDEQ, INDNE, INDGT, INDLT, INDLE, INDGE, INDCONC,
       INDADD, INDSUB, INDMULT, INDDIV, INDPOW };
static const int binop[] = {EQ, NE, '>', '<', LE, GE, CONC, '+', '-', '*', '/', '^', -1};
static const int opcodes[] = {NOTOP, MINUSOP, EQOP, NEQOP, GTOP, LTOP, LEOP, GEOP, CONCOP,
                              ADDOP, SUBOP, MULTOP, DIVOP, POWOP};
static const int priority[] = {5, 5, 1, 1, 1, 1, 1, 1, 2, 3, 3, 4, 4, 6};

struct stack_op {
  int ops[MAXOPS];
  int top;
};

static void push(LexState *ls, stack_op *s, int op) {
  if (s->top >= MAXOPS) luaX_error(ls, "expression too complex");
  s->ops[s->top++] = op;
}

static void pop_to(LexState *ls, stack_op *s, int prio) {
  int op;
  while (s->top > 0 && priority[(op = s->ops[s->top - 1])] >= prio) {
    code_opcode(ls, opcodes[op], op <= INDMINUS ? 0 : -1);
    s->top--;
  }
}

static void simpleexp(LexState *ls, vardesc *v) {
  check_debugline(ls);
  switch (ls->token) {
    case NUMBER:
      code_number(ls, ls->seminfo.r);
      next(ls);
      break;
    case STRING:
      code_string(ls, ls->seminfo.ts);
      next(ls);
      break;
    case NIL:
      adjuststack(ls, -1);
      next(ls);
      break;
    case '{':
      constructor(ls);
      break;
    case FUNCTION: {
      int line = ls->linenumber;
      next(ls);
      body(ls, 0, line);
      break;
    }
    case '(':
      next(ls);
      exp0(ls, v);
      check(ls, ')');
      return;
    case NAME: case '%':
      var_or_func(ls, v);
      return;
    default:
      luaX_error(ls, "<expression> expected");
  }
  v->k = VEXP;
  v->info = 0;
}

static void prefixexp(LexState *ls, vardesc *v, stack_op *s) {
  while (ls->token == NOT || ls->token == '-') {
    push(ls, s, ls->token == NOT ? INDNOT : INDMINUS);
    next(ls);
  }
  simpleexp(ls, v);
}

static void exp2(LexState *ls, vardesc *v) {
  stack_op s;
  int op;
  s.top = 0;
  prefixexp(ls, v, &s);
  while ((op = is_in(ls->token, binop)) >= 0) {
    op += INDEQ;
    lua_pushvar(ls, v);
    /* '^' is right associative: it does not pop an equal priority */
    pop_to(ls, &s, op == INDPOW ? priority[op] + 1 : priority[op]);
    push(ls, &s, op);
    next(ls);
    prefixexp(ls, v, &s);
    lua_pushvar(ls, v);
  }
  if (s.top > 0) {
    lua_pushvar(ls, v);
    pop_to(ls, &s, 0);
  }
}

static void exp0(LexState *ls, vardesc *v) {
  Nesting nesting(ls);
  exp2(ls, v);
  while (ls->token == AND || ls->token == OR) {
    int op = (ls->token == AND) ? ONFJMP : ONTJMP;
    lua_pushvar(ls, v);
    next(ls);
    int pc = SaveWordPop(ls);
    exp2(ls, v);
    lua_pushvar(ls, v);
    fix_jump(ls, pc, op, ls->fs->pc);
  }
}

static void exp1(LexState *ls) {
  static const int expfollow[] = {ELSE, ELSEIF, THEN, IF, WHILE, REPEAT, DO, NAME, LOCAL,
                                  FUNCTION, END, UNTIL, RETURN, ')', ']', '}', ';', EOS,
                                  ',', -1};
  vardesc v;
  exp0(ls, &v);
  lua_pushvar(ls, &v);
  if (is_in(ls->token, expfollow) < 0) luaX_error(ls, "ill formed expression");
}

static void explist1(LexState *ls, listdesc *d) {
  vardesc v;
  exp0(ls, &v);
  d->n = 1;
  while (ls->token == ',') {
    d->n++;
    lua_pushvar(ls, &v);
    next(ls);
    exp0(ls, &v);
  }
  if (v.k == VEXP && v.info != 0) {
    d->pc = v.info;
    d->nparams = v.nparams;
  } else {
    lua_pushvar(ls, &v);
    d->pc = 0;
    d->nparams = 0;
  }
}

/* --- constructors --- */

struct constdesc {
  int n;
  int k; /* 0 list, 1 record, else the token of an empty part */
};

static void flush_record(LexState *ls, int n) {
  if (n > 0) code_oparg(ls, SETMAP, n - 1, -2 * n);
}

static void flush_list(LexState *ls, int m, int n) {
  if (n == 0) return;
  code_oparg(ls, SETLIST, m, -n);
  code_byte(ls->fs, n);
}

static void recfield(LexState *ls) {
  switch (ls->token) {
    case NAME:
      code_string(ls, str_checkname(ls));
      break;
    case '[':
      next(ls);
      exp1(ls);
      check(ls, ']');
      break;
    default:
      luaX_error(ls, "NAME or `[' expected");
  }
  check(ls, '=');
  exp1(ls);
}

static int recfields(LexState *ls) {
  int n = 1; /* the first field was read */
  while (ls->token == ',') {
    next(ls);
    if (ls->token == ';' || ls->token == '}') break;
    recfield(ls);
    n++;
    if (n % RFIELDS_PER_FLUSH == 0) flush_record(ls, RFIELDS_PER_FLUSH);
  }
  flush_record(ls, n % RFIELDS_PER_FLUSH);
  return n;
}

static int listfields(LexState *ls) {
  int n = 1; /* the first item was read */
  while (ls->token == ',') {
    next(ls);
    if (ls->token == ';' || ls->token == '}') break;
    exp1(ls);
    n++;
    if (n % LFIELDS_PER_FLUSH == 0) flush_list(ls, n / LFIELDS_PER_FLUSH - 1, LFIELDS_PER_FLUSH);
  }
  flush_list(ls, n / LFIELDS_PER_FLUSH, n % LFIELDS_PER_FLUSH);
  return n;
}

static void constructor_part(LexState *ls, constdesc *cd) {
  switch (ls->token) {
    case ';': case '}':
      cd->n = 0;
      cd->k = ls->token;
      return;
    case NAME: {
      vardesc v;
      exp0(ls, &v);
      if (ls->token == '=') {
        switch (v.k) {
          case VGLOBAL: code_constant(ls, v.info); break;
          case VLOCAL: code_string(ls, ls->fs->localvar[v.info]); break;
          default: luaX_error(ls, "`=' unexpected");
        }
        next(ls);
        exp1(ls);
        cd->n = recfields(ls);
        cd->k = 1;
      } else {
        lua_pushvar(ls, &v);
        cd->n = listfields(ls);
        cd->k = 0;
      }
      return;
    }
    case '[':
      recfield(ls);
      cd->n = recfields(ls);
      cd->k = 1;
      return;
    default:
      exp1(ls);
      cd->n = listfields(ls);
      cd->k = 0;
  }
}

static void constructor(LexState *ls) {
  int line = ls->linenumber;
  int pc = SaveWord(ls);
  deltastack(ls, 1);
  check(ls, '{');
  constdesc cd;
  constructor_part(ls, &cd);
  int nelems = cd.n;
  if (optional(ls, ';')) {
    constdesc other;
    constructor_part(ls, &other);
    if (cd.k == other.k) luaX_error(ls, "invalid constructor syntax");
    nelems += other.n;
  }
  check_match(ls, '}', '{', line);
  fix_opcode(ls, pc, CREATEARRAY, nelems);
}

/* --- statements --- */

static void adjust_mult_assign(LexState *ls, int nvars, listdesc *d) {
  int diff = d->n - nvars;
  if (d->pc == 0) {
    adjuststack(ls, diff);
  } else {
    diff--; /* the call itself */
    if (diff <= 0) {
      close_call(ls, d->pc, d->nparams, -diff);
    } else {
      close_call(ls, d->pc, d->nparams, 0);
      adjuststack(ls, diff);
    }
  }
}

static int assignment(LexState *ls, vardesc *v, int nvars) {
  Nesting nesting(ls);
  int left = 0;
  unloaddot(ls, v);
  if (ls->token == ',') {
    vardesc nv;
    next(ls);
    var_or_func(ls, &nv);
    if (nv.k == VEXP) luaX_error(ls, "syntax error");
    left = assignment(ls, &nv, nvars + 1);
  } else {
    listdesc d;
    check(ls, '=');
    explist1(ls, &d);
    adjust_mult_assign(ls, nvars, &d);
  }
  if (v->k != VINDEXED || left + (nvars - 1) == 0) {
    storevar(ls, v);
  } else {
    /* table and key stay below the other values; popped at the end */
    code_oparg(ls, SETTABLE, left + (nvars - 1), -1);
    left += 2;
  }
  return left;
}

/* if, elseif and else: a loop over the parts, so a long chain costs no C
** stack. Each part's jump past the rest needs the final size of the rest, so
** the jumps are fixed from the last part back to the first; fixing a part
** moves only code after it, so the places noted for earlier parts hold. */
static void ifstat(LexState *ls) {
  FuncState *fs = ls->fs;
  struct Part {
    int cond; /* the jump to the next part when the condition fails */
    int exit; /* the jump past the rest of the statement */
  };
  luaM_Block<Part> parts;
  int nparts = 0, size = 0;
  do {
    next(ls); /* IF or ELSEIF */
    exp1(ls);
    int c = SaveWordPop(ls);
    check(ls, THEN);
    block(ls);
    if (nparts == size) {
      size = size ? size * 2 : 8;
      parts.p = luaM_reallocvector(parts.p, size, Part);
    }
    parts.p[nparts].cond = c;
    parts.p[nparts].exit = SaveWord(ls);
    nparts++;
  } while (ls->token == ELSEIF);
  if (optional(ls, ELSE)) block(ls);
  while (nparts-- > 0) {
    const Part &part = parts.p[nparts];
    int elseinit = part.exit + JMPSIZE;
    if (fs->pc > elseinit) {
      elseinit += fix_jump(ls, part.exit, JMP, fs->pc);
    } else {
      fs->pc -= JMPSIZE; /* nothing follows: the jump is not needed */
      elseinit -= JMPSIZE;
    }
    fix_jump(ls, part.cond, IFFJMP, elseinit);
  }
}

static void whilestat(LexState *ls, int line) {
  FuncState *fs = ls->fs;
  int while_init = fs->pc;
  next(ls);
  exp1(ls);
  deltastack(ls, -1); /* the condition is consumed by the jump back */
  int cond_end = fs->pc;
  check(ls, DO);
  block(ls);
  check_match(ls, END, WHILE, line);
  /* [cond][body] becomes [JMP cond][body][cond][IFTUPJMP body] */
  int cond_size = cond_end - while_init;
  int body_size = fs->pc - cond_end;
  uint8_t *saved = luaM_newvector(cond_size > 0 ? cond_size : 1, uint8_t);
  uint8_t *code = fs->f->code;
  memcpy(saved, code + while_init, (size_t)cond_size);
  memmove(code + while_init, code + cond_end, (size_t)body_size);
  memcpy(code + while_init + body_size, saved, (size_t)cond_size);
  luaM_free(saved);
  int jmpsize = oparg_size(JMP, body_size);
  for (int i = 0; i < jmpsize; i++) code_byte(fs, 0);
  code = fs->f->code;
  memmove(code + while_init + jmpsize, code + while_init, (size_t)(body_size + cond_size));
  write_oparg(code + while_init, JMP, body_size);
  deltastack(ls, 1);
  fix_upjmp(ls, IFTUPJMP, while_init + jmpsize);
}

static void repeatstat(LexState *ls, int line) {
  int repeat_init = ls->fs->pc;
  next(ls);
  block(ls);
  check_match(ls, UNTIL, REPEAT, line);
  exp1(ls);
  fix_upjmp(ls, IFFUPJMP, repeat_init);
}

static int funcname(LexState *ls, vardesc *v) {
  int needself = 0;
  singlevar(ls, current_name(ls), v, 0);
  next(ls);
  if (ls->token == ':' || ls->token == '.') {
    needself = (ls->token == ':');
    next(ls);
    lua_pushvar(ls, v);
    code_string(ls, str_checkname(ls));
    v->k = VINDEXED;
  }
  return needself;
}

static int stat(LexState *ls) {
  Nesting nesting(ls);
  int line = ls->linenumber;
  FuncState *fs = ls->fs;
  switch (ls->token) {
    case IF:
      ifstat(ls);
      check_match(ls, END, IF, line);
      return 1;
    case WHILE:
      whilestat(ls, line);
      return 1;
    case DO:
      next(ls);
      block(ls);
      check_match(ls, END, DO, line);
      return 1;
    case REPEAT:
      repeatstat(ls, line);
      return 1;
    case FUNCTION: {
      if (fs->prev != NULL) return 0; /* function statements only in a main chunk */
      check_debugline(ls);
      next(ls);
      vardesc v;
      int needself = funcname(ls, &v);
      body(ls, needself, line);
      storevar(ls, &v);
      return 1;
    }
    case LOCAL: {
      check_debugline(ls);
      next(ls);
      int nvars = 0;
      do {
        store_localvar(ls, str_checkname(ls), nvars++);
      } while (optional(ls, ','));
      listdesc d;
      if (optional(ls, '=')) {
        explist1(ls, &d);
      } else {
        d.n = 0;
        d.pc = 0;
        d.nparams = 0;
      }
      adjust_mult_assign(ls, nvars, &d);
      adjustlocalvars(ls, nvars, line);
      return 1;
    }
    case NAME: case '%': {
      vardesc v;
      check_debugline(ls);
      var_or_func(ls, &v);
      if (v.k == VEXP) {
        if (v.info == 0) luaX_error(ls, "syntax error");
        close_call(ls, v.info, v.nparams, 0);
      } else {
        int left = assignment(ls, &v, 1);
        adjuststack(ls, left);
      }
      return 1;
    }
    case RETURN: case ';': case ELSE: case ELSEIF: case END: case UNTIL: case EOS:
      return 0;
    default:
      luaX_error(ls, "<statement> expected");
  }
}

static void ret(LexState *ls) {
  if (ls->token == RETURN) {
    FuncState *fs = ls->fs;
    listdesc e;
    check_debugline(ls);
    next(ls);
    explist(ls, &e);
    close_call(ls, e.pc, e.nparams, MULT_RET);
    code_oparg(ls, RETCODE, fs->nlocalvar, 0);
    fs->stacksize = fs->nlocalvar;
    optional(ls, ';');
  }
}

static void chunk(LexState *ls) {
  while (stat(ls)) optional(ls, ';');
  ret(ls);
}

static void block(LexState *ls) {
  FuncState *fs = ls->fs;
  int nlocalvar = fs->nlocalvar;
  chunk(ls);
  adjuststack(ls, fs->nlocalvar - nlocalvar);
  for (; fs->nlocalvar > nlocalvar; fs->nlocalvar--) registerlocalvar(fs, NULL, ls->linenumber);
}

Proto *luaY_parser(const char *buff, size_t size, const char *chunkname) {
  LexState lexstate;
  struct Input {
    LexState *ls;
    ~Input() { luaX_freeinput(ls); }
  } input{&lexstate};
  lexstate.buff = NULL;
  lexstate.fs = NULL;
  /* the main function exists before the first line is read: a $debug there
  ** gives it line marks but no local names */
  FuncState fs;
  init_state(&lexstate, &fs, luaS_new(chunkname));
  luaX_setinput(&lexstate, buff, size, chunkname);
  next(&lexstate);
  chunk(&lexstate);
  if (lexstate.token != EOS) luaX_error(&lexstate, "<eof> expected");
  close_func(&lexstate);
  return fs.f;
}
