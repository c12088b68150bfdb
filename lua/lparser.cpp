/*
** The compiler: a recursive-descent parser over the scanner's tokens,
** writing through the emitter in one pass.
**
** An expression is first held as an Operand, which says where its value is
** without fetching it: a variable may still become the target of an
** assignment, and a call still open at the end of the code may still be
** given the number of results its place needs.
**
** Recursion is bounded by a depth count, so no input can exhaust the C
** stack; long chains (elseif parts, assignment lists) are loops.
*/
#include <stdio.h>
#include <string.h>

#include "ldo.h"
#include "lemit.h"
#include "llex.h"
#include "lmem.h"
#include "lopcodes.h"
#include "lparser.h"
#include "lstate.h"
#include "lstring.h"

static const int kMaxLocals = 32;
static const int kMaxUpvalues = 16;
/* operators waiting for their right operand in one expression */
static const int kMaxPending = 20;
/* A level of expression, statement or assignment nesting takes up to about
** 1.5 KB of C stack (more in sanitizer builds), so this stays well inside
** the smallest usual stack while taking 1,000 nested statements or
** parentheses. */
static const int kMaxDepth = 1200;
/* constructor items are stored in batches of these sizes */
static const int kListBatch = 64;
static const int kRecordBatch = 32;

enum class Kind : uint8_t {
  Global, /* arg: the constant with its name */
  Local,  /* arg: its stack slot */
  Field,  /* the table is on the stack; arg: the constant with the field's name */
  Index,  /* the table and the key are on the stack */
  Value,  /* on the stack */
  Call    /* an open call; arg: where its CALLFUNC goes, nargs: values above the function */
};

struct Operand {
  Kind kind;
  int arg;
  int nargs;
};

/* a list of expressions: all on the stack but the last, which may be an open call */
struct ExprList {
  int count;
  Operand last;
};

struct FuncScope {
  Emitter em;
  FuncScope *outer;
  int nactive;                 /* locals in scope */
  TString *names[kMaxLocals];  /* of the locals, and of those being declared */
  int nups;
  Operand ups[kMaxUpvalues];   /* Local or Global operands of the outer function */
};

struct Parser {
  Scanner sc;
  FuncScope *fs;
  int depth;
};

/* one level of the recursion bound */
struct Depth {
  Parser *p;
  explicit Depth(Parser *parser) : p(parser) {
    if (++p->depth > kMaxDepth) p->sc.fail("too many nested levels");
  }
  ~Depth() { p->depth--; }
};

static void expr(Parser *p, Operand *e);
static void single(Parser *p);
static void expr_list_opt(Parser *p, ExprList *l);
static void statements(Parser *p);
static void block(Parser *p);
static void table(Parser *p);
static void func_body(Parser *p, bool method, int line);

/* --- tokens --- */

static inline int tok(Parser *p) {
  return p->sc.tok;
}

static inline void advance(Parser *p) {
  p->sc.advance();
}

[[noreturn]] static void missing(Parser *p, int what) {
  char name[TOKEN_NAME_SIZE], msg[64];
  token_name(what, name);
  snprintf(msg, sizeof msg, "`%s' expected", name);
  p->sc.fail(msg);
}

static void expect(Parser *p, int what) {
  if (tok(p) != what) missing(p, what);
  advance(p);
}

static bool accept(Parser *p, int what) {
  if (tok(p) != what) return false;
  advance(p);
  return true;
}

/* the token closing what `opener' opened at `line' */
static void expect_closing(Parser *p, int what, int opener, int line) {
  if (tok(p) != what) {
    if (line == p->sc.line) missing(p, what);
    char w[TOKEN_NAME_SIZE], o[TOKEN_NAME_SIZE], msg[100];
    token_name(what, w);
    token_name(opener, o);
    snprintf(msg, sizeof msg, "`%s' expected (to close `%s' at line %d)", w, o, line);
    p->sc.fail(msg);
  }
  advance(p);
}

/* an `end', `until' or `}' also gets a line mark of its own */
static void expect_end(Parser *p, int what, int opener, int line) {
  emit_line(&p->fs->em);
  expect_closing(p, what, opener, line);
}

static TString *peek_name(Parser *p) {
  if (tok(p) != TK_NAME) missing(p, TK_NAME);
  return p->sc.str;
}

static TString *take_name(Parser *p) {
  TString *name = peek_name(p);
  advance(p);
  return name;
}

/* --- names --- */

static int local_slot(FuncScope *fs, TString *name) {
  for (int i = fs->nactive - 1; i >= 0; i--)
    if (fs->names[i] == name) return i;
  return -1;
}

/* A name in fs: its local, else a global, unless a function further out
** has a local of that name, which fs cannot reach. */
static Operand resolve(Parser *p, FuncScope *fs, TString *name) {
  int slot = local_slot(fs, name);
  if (slot >= 0) return {Kind::Local, slot, 0};
  for (FuncScope *up = fs->outer; up != nullptr; up = up->outer)
    if (local_slot(up, name) >= 0) p->sc.fail("cannot access a variable in outer scope");
  return {Kind::Global, emit_kstring(&fs->em, name), 0};
}

/* the name `offset' places past the active locals, not yet in scope */
static void declare(Parser *p, TString *name, int offset) {
  FuncScope *fs = p->fs;
  if (fs->nactive + offset >= kMaxLocals) p->sc.fail("too many local variables (limit=32)");
  fs->names[fs->nactive + offset] = name;
}

static void activate(Parser *p, int n, int line) {
  FuncScope *fs = p->fs;
  for (int i = 0; i < n; i++) emit_varinfo(&fs->em, fs->names[fs->nactive + i], line);
  fs->nactive += n;
}

static void declare_now(Parser *p, TString *name, int line) {
  declare(p, name, 0);
  activate(p, 1, line);
}

/* %name: the value a name has in the enclosing function when the closure is made */
static void upvalue(Parser *p) {
  FuncScope *fs = p->fs;
  TString *name = peek_name(p);
  if (fs->outer == nullptr) {
    advance(p); /* a scanning error just after the name comes first */
    p->sc.fail_showing("cannot access upvalue in main", name->data);
  }
  if (local_slot(fs, name) >= 0) p->sc.fail("cannot access an upvalue in current scope");
  Operand source = resolve(p, fs->outer, name);
  advance(p);
  int i = 0;
  while (i < fs->nups && !(fs->ups[i].kind == source.kind && fs->ups[i].arg == source.arg)) i++;
  if (i == fs->nups) {
    if (fs->nups == kMaxUpvalues) p->sc.fail("too many upvalues in a single function (limit=16)");
    fs->ups[fs->nups++] = source;
  }
  emit_op(&fs->em, PUSHUPVALUE, i, 1);
}

/* --- operands --- */

static void finish_call(Parser *p, const Operand *call, int nresults) {
  Emitter *em = &p->fs->em;
  if (call->arg != em->size) p->sc.fail("internal error: call not at end of code");
  emit_op(em, CALLFUNC, nresults, 0);
  emit_byte(em, call->nargs);
  if (nresults != MULT_RET) emit_depth(em, nresults);
  emit_depth(em, -(call->nargs + 1));
}

/* the operand's value onto the stack */
static void to_stack(Parser *p, Operand *e) {
  Emitter *em = &p->fs->em;
  switch (e->kind) {
    case Kind::Local: emit_op(em, PUSHLOCAL, e->arg, 1); break;
    case Kind::Global: emit_op(em, GETGLOBAL, e->arg, 1); break;
    case Kind::Field: emit_op(em, GETDOTTED, e->arg, 0); break;
    case Kind::Index: emit_plain(em, GETTABLE, -1); break;
    case Kind::Call: finish_call(p, e, 1); break;
    case Kind::Value: break;
  }
  e->kind = Kind::Value;
}

/* a stored value leaves the stack with table and key, if any */
static void store(Parser *p, const Operand *v) {
  Emitter *em = &p->fs->em;
  switch (v->kind) {
    case Kind::Local: emit_op(em, SETLOCAL, v->arg, -1); break;
    case Kind::Global: emit_op(em, SETGLOBAL, v->arg, -1); break;
    case Kind::Index: emit_plain(em, SETTABLE0, -3); break;
    default: p->sc.fail("internal error: cannot store");
  }
}

static bool is_open_call(const Operand *e) {
  return e->kind == Kind::Call;
}

/* --- expressions --- */

/* the arguments of a call whose function (and receiver, if self) is on the stack */
static void call_args(Parser *p, Operand *e, int self) {
  Emitter *em = &p->fs->em;
  int nargs = 1; /* a table or a string */
  switch (tok(p)) {
    case '(': {
      int line = p->sc.line;
      ExprList args;
      advance(p);
      expr_list_opt(p, &args);
      expect_closing(p, ')', '(', line);
      if (is_open_call(&args.last)) finish_call(p, &args.last, 1);
      nargs = args.count;
      break;
    }
    case '{':
      table(p);
      break;
    case TK_STRING:
      emit_string(em, p->sc.str);
      advance(p);
      break;
    default:
      p->sc.fail("function arguments expected");
  }
  *e = {Kind::Call, em->size, nargs + self};
}

/* a name or %name, then its fields, indexes, method and plain calls */
static void prefix(Parser *p, Operand *e) {
  Emitter *em = &p->fs->em;
  if (accept(p, '%')) {
    upvalue(p);
    *e = {Kind::Value, 0, 0};
  } else {
    *e = resolve(p, p->fs, peek_name(p));
    advance(p);
  }
  for (;;) {
    switch (tok(p)) {
      case '.':
        advance(p);
        to_stack(p, e);
        *e = {Kind::Field, emit_kstring(em, take_name(p)), 0};
        break;
      case '[':
        advance(p);
        to_stack(p, e);
        single(p);
        expect(p, ']');
        *e = {Kind::Index, 0, 0};
        break;
      case ':': {
        advance(p);
        TString *method = take_name(p);
        to_stack(p, e);
        emit_op(em, PUSHSELF, emit_kstring(em, method), 1);
        call_args(p, e, 1);
        break;
      }
      case '(': case '{': case TK_STRING:
        to_stack(p, e);
        call_args(p, e, 0);
        break;
      default:
        return;
    }
  }
}

static void primary(Parser *p, Operand *e) {
  Emitter *em = &p->fs->em;
  emit_line(em);
  switch (tok(p)) {
    case TK_NUMBER:
      emit_number(em, p->sc.num);
      advance(p);
      break;
    case TK_STRING:
      emit_string(em, p->sc.str);
      advance(p);
      break;
    case TK_NIL:
      emit_balance(em, -1);
      advance(p);
      break;
    case '{':
      table(p);
      break;
    case TK_FUNCTION: {
      int line = p->sc.line;
      advance(p);
      func_body(p, false, line);
      break;
    }
    case '(': /* the inner operand as it is: (f()) keeps all results */
      advance(p);
      expr(p, e);
      expect(p, ')');
      return;
    case TK_NAME: case '%':
      prefix(p, e);
      return;
    default:
      p->sc.fail("<expression> expected");
  }
  *e = {Kind::Value, 0, 0};
}

/* The operators, in rising priority; the unary ones bind tighter than all
** binary ones but `^', the only one that groups to the right. */
struct OpRule {
  int token;
  uint8_t opcode;
  uint8_t priority;
  bool unary;
  bool right;
};
static const OpRule kBinary[] = {
  {TK_EQ, EQOP, 1, false, false}, {TK_NE, NEQOP, 1, false, false},
  {'>', GTOP, 1, false, false}, {'<', LTOP, 1, false, false},
  {TK_LE, LEOP, 1, false, false}, {TK_GE, GEOP, 1, false, false},
  {TK_CONCAT, CONCOP, 2, false, false}, {'+', ADDOP, 3, false, false},
  {'-', SUBOP, 3, false, false}, {'*', MULTOP, 4, false, false},
  {'/', DIVOP, 4, false, false}, {'^', POWOP, 6, false, true}
};
static const OpRule kUnary[] = {{TK_NOT, NOTOP, 5, true, false}, {'-', MINUSOP, 5, true, false}};

static const OpRule *find_rule(const OpRule *rules, int n, int t) {
  for (int i = 0; i < n; i++)
    if (rules[i].token == t) return &rules[i];
  return nullptr;
}

/* operators whose right operand is still being read */
struct Pending {
  const OpRule *op[kMaxPending];
  int n;
};

static void hold(Parser *p, Pending *ops, const OpRule *r) {
  if (ops->n == kMaxPending) p->sc.fail("expression too complex");
  ops->op[ops->n++] = r;
}

/* applies the waiting operators that bind at least as tightly as `priority' */
static void reduce(Parser *p, Pending *ops, int priority) {
  for (; ops->n > 0 && ops->op[ops->n - 1]->priority >= priority; ops->n--) {
    const OpRule *r = ops->op[ops->n - 1];
    emit_plain(&p->fs->em, r->opcode, r->unary ? 0 : -1);
  }
}

/* An expression of the non-logical operators, by operator precedence: each
** operand's prefix operators wait with the binary ones until an operator
** that binds less tightly, or the end, applies them. A lone operand stays
** as it is, so it can still be assigned or called for more results. */
static void arith(Parser *p, Operand *e) {
  Pending ops;
  ops.n = 0;
  for (;;) {
    for (const OpRule *u; (u = find_rule(kUnary, 2, tok(p))) != nullptr; advance(p)) hold(p, &ops, u);
    primary(p, e);
    const OpRule *r = find_rule(kBinary, sizeof kBinary / sizeof kBinary[0], tok(p));
    if (r == nullptr && ops.n == 0) return;
    to_stack(p, e);
    if (r == nullptr) {
      reduce(p, &ops, 0);
      return;
    }
    reduce(p, &ops, r->right ? r->priority + 1 : r->priority);
    hold(p, &ops, r);
    advance(p);
  }
}

/* `and' and `or' leave the left value when it decides, else jump to the right one */
static void expr(Parser *p, Operand *e) {
  Depth depth(p);
  Emitter *em = &p->fs->em;
  arith(p, e);
  while (tok(p) == TK_AND || tok(p) == TK_OR) {
    int jump = (tok(p) == TK_AND) ? ONFJMP : ONTJMP;
    to_stack(p, e);
    advance(p);
    emit_depth(em, -1);
    int gap = emit_gap(em);
    arith(p, e);
    to_stack(p, e);
    emit_fill_jump(em, gap, jump, em->size);
  }
}

/* one value, which only certain tokens may follow */
static void single(Parser *p) {
  static const int follow[] = {TK_ELSE, TK_ELSEIF, TK_THEN, TK_IF, TK_WHILE, TK_REPEAT, TK_DO,
                               TK_NAME, TK_LOCAL, TK_FUNCTION, TK_END, TK_UNTIL, TK_RETURN,
                               ')', ']', '}', ';', TK_EOS, ','};
  Operand e;
  expr(p, &e);
  to_stack(p, &e);
  for (int t : follow)
    if (tok(p) == t) return;
  p->sc.fail("ill formed expression");
}

static void expr_list(Parser *p, ExprList *l) {
  l->count = 1;
  expr(p, &l->last);
  while (tok(p) == ',') {
    to_stack(p, &l->last);
    advance(p);
    expr(p, &l->last);
    l->count++;
  }
  if (!is_open_call(&l->last)) to_stack(p, &l->last);
}

/* a list that may be empty where a block or a call's arguments end */
static void expr_list_opt(Parser *p, ExprList *l) {
  switch (tok(p)) {
    case TK_ELSE: case TK_ELSEIF: case TK_END: case TK_UNTIL: case TK_EOS: case ';': case ')':
      *l = {0, {Kind::Value, 0, 0}};
      return;
    default:
      expr_list(p, l);
  }
}

/* leaves exactly `wanted' values of the list on the stack */
static void fit_list(Parser *p, int wanted, ExprList *l) {
  Emitter *em = &p->fs->em;
  int extra = l->count - wanted;
  if (!is_open_call(&l->last)) {
    emit_balance(em, extra);
  } else if (extra <= 1) {
    finish_call(p, &l->last, 1 - extra);
  } else {
    finish_call(p, &l->last, 0);
    emit_balance(em, extra - 1);
  }
}

/* --- table constructors --- */

/* A constructor has up to two parts, a list and a record in either order,
** separated by `;'. An empty part is told apart by the token that ended it,
** so `{;}' is two different empty parts and `{;;}' two alike. */
enum { PART_LIST = -1, PART_RECORD = -2 };

static void flush_list(Parser *p, int batch, int n) {
  Emitter *em = &p->fs->em;
  if (n == 0) return;
  emit_op(em, SETLIST, batch, -n);
  emit_byte(em, n);
}

static void flush_record(Parser *p, int n) {
  if (n > 0) emit_op(&p->fs->em, SETMAP, n - 1, -2 * n);
}

/* after the first item: the rest, stored in batches; returns the count */
static int list_rest(Parser *p) {
  int n = 1;
  while (accept(p, ',')) {
    if (tok(p) == ';' || tok(p) == '}') break;
    single(p);
    if (++n % kListBatch == 0) flush_list(p, n / kListBatch - 1, kListBatch);
  }
  flush_list(p, n / kListBatch, n % kListBatch);
  return n;
}

static void record_item(Parser *p) {
  if (tok(p) == TK_NAME) {
    emit_string(&p->fs->em, take_name(p));
  } else if (tok(p) == '[') {
    advance(p);
    single(p);
    expect(p, ']');
  } else {
    p->sc.fail("NAME or `[' expected");
  }
  expect(p, '=');
  single(p);
}

static int record_rest(Parser *p) {
  int n = 1;
  while (accept(p, ',')) {
    if (tok(p) == ';' || tok(p) == '}') break;
    record_item(p);
    if (++n % kRecordBatch == 0) flush_record(p, kRecordBatch);
  }
  flush_record(p, n % kRecordBatch);
  return n;
}

/* one part; returns its kind and adds its items to *count */
static int table_part(Parser *p, int *count) {
  Emitter *em = &p->fs->em;
  switch (tok(p)) {
    case ';': case '}':
      return tok(p);
    case TK_NAME: {
      /* an expression, unless `=' shows the name was a key */
      Operand e;
      expr(p, &e);
      if (tok(p) != '=') {
        to_stack(p, &e);
        *count += list_rest(p);
        return PART_LIST;
      }
      if (e.kind == Kind::Global) emit_op(em, PUSHCONSTANT, e.arg, 1);
      else if (e.kind == Kind::Local) emit_string(em, p->fs->names[e.arg]);
      else p->sc.fail("`=' unexpected");
      advance(p);
      single(p);
      *count += record_rest(p);
      return PART_RECORD;
    }
    case '[':
      record_item(p);
      *count += record_rest(p);
      return PART_RECORD;
    default:
      single(p);
      *count += list_rest(p);
      return PART_LIST;
  }
}

static void table(Parser *p) {
  Emitter *em = &p->fs->em;
  int line = p->sc.line;
  int gap = emit_gap(em);
  emit_depth(em, 1);
  expect(p, '{');
  int count = 0;
  int first = table_part(p, &count);
  if (accept(p, ';') && table_part(p, &count) == first) p->sc.fail("invalid constructor syntax");
  expect_end(p, '}', '{', line);
  emit_fill(em, gap, CREATEARRAY, count);
}

/* --- functions --- */

static void open_scope(Parser *p, FuncScope *fs, TString *source) {
  fs->outer = p->fs;
  fs->nactive = 0;
  fs->nups = 0;
  p->fs = fs;
  emit_begin(&fs->em, &p->sc, source);
}

static Proto *close_scope(Parser *p) {
  FuncScope *fs = p->fs;
  Proto *f = emit_end(&fs->em);
  p->fs = fs->outer;
  return f;
}

static void params(Parser *p, int line) {
  FuncScope *fs = p->fs;
  int n = 0;
  bool vararg = false;
  if (tok(p) != ')') {
    do {
      if (accept(p, TK_DOTS)) {
        vararg = true;
        break;
      }
      if (tok(p) != TK_NAME) p->sc.fail("NAME or `...' expected");
      declare(p, take_name(p), n++);
    } while (accept(p, ','));
  }
  activate(p, n, line);
  int fixed = fs->nactive;
  fs->em.proto->code[1] = (uint8_t)(vararg ? fixed + ZEROVARARG : fixed);
  if (vararg) declare_now(p, luaS_new("arg"), line);
  emit_depth(&fs->em, fs->nactive);
}

/* the function's value: its prototype, closed over its upvalues if it has any */
static void push_function(Parser *p, FuncScope *inner, Proto *f) {
  Emitter *em = &p->fs->em;
  int k = emit_kproto(em, f);
  if (inner->nups == 0) {
    emit_op(em, PUSHCONSTANT, k, 1);
    return;
  }
  for (int i = 0; i < inner->nups; i++) to_stack(p, &inner->ups[i]);
  emit_op(em, CLOSURE, k, 1 - inner->nups);
  emit_byte(em, inner->nups);
}

static void func_body(Parser *p, bool method, int line) {
  FuncScope fs;
  open_scope(p, &fs, p->fs->em.proto->source);
  fs.em.proto->lineDefined = line;
  expect(p, '(');
  if (method) declare_now(p, luaS_new("self"), line);
  params(p, line);
  expect(p, ')');
  statements(p);
  expect_end(p, TK_END, TK_FUNCTION, line);
  Proto *f = close_scope(p);
  push_function(p, &fs, f);
}

/* --- statements --- */

/* The targets of `v1, v2, ... = list', the first already read. All go on
** the stack first, then the values; the stores run from the last target to
** the first. Each target counts as a level of nesting. */
static void assignment(Parser *p, Operand *first) {
  Emitter *em = &p->fs->em;
  Operand inline_targets[8];
  luaM_Block<Operand> spill;
  Operand *targets = inline_targets;
  int cap = 8, n = 0;
  int levels = 0;
  struct Release {
    Parser *p;
    int *levels;
    ~Release() { p->depth -= *levels; }
  } release{p, &levels};
  Operand v = *first;
  for (;;) {
    levels++;
    if (++p->depth > kMaxDepth) p->sc.fail("too many nested levels");
    if (v.kind == Kind::Field) { /* its key joins the table on the stack */
      emit_op(em, PUSHCONSTANT, v.arg, 1);
      v.kind = Kind::Index;
    }
    if (n == cap) {
      cap *= 2;
      spill.p = luaM_reallocvector(spill.p, cap, Operand);
      if (targets == inline_targets) memcpy(spill.p, inline_targets, sizeof inline_targets);
      targets = spill.p;
    }
    targets[n++] = v;
    if (!accept(p, ',')) break;
    prefix(p, &v);
    if (v.kind == Kind::Value || v.kind == Kind::Call) p->sc.fail("syntax error");
  }
  ExprList values;
  expect(p, '=');
  expr_list(p, &values);
  fit_list(p, n, &values);
  /* table and key pairs of targets already stored stay below the values
  ** still to store, and go at the end */
  int below = 0;
  for (int i = n - 1; i >= 0; i--) {
    if (targets[i].kind == Kind::Index && below + i > 0) {
      emit_op(em, SETTABLE, below + i, -1);
      below += 2;
    } else {
      store(p, &targets[i]);
    }
  }
  emit_balance(em, below);
}

/* if, elseif and else in a loop, so a long chain costs no C stack. A
** part's jump past the rest needs the final size of the rest, so the gaps
** are filled from the last part back to the first: filling one moves only
** the code after it. */
static void if_stat(Parser *p, int line) {
  Emitter *em = &p->fs->em;
  struct Part {
    int test; /* the jump to the next part when the test fails */
    int done; /* the jump past the rest */
  };
  luaM_Block<Part> parts;
  int n = 0, cap = 0;
  do {
    advance(p);
    single(p);
    emit_depth(em, -1);
    int test = emit_gap(em);
    expect(p, TK_THEN);
    block(p);
    if (n == cap) {
      cap = cap ? 2 * cap : 8;
      parts.p = luaM_reallocvector(parts.p, cap, Part);
    }
    parts.p[n++] = {test, emit_gap(em)};
  } while (tok(p) == TK_ELSEIF);
  if (accept(p, TK_ELSE)) block(p);
  while (n-- > 0) {
    const Part &part = parts.p[n];
    int next = part.done + GAP_SIZE;
    if (em->size > next) {
      next += emit_fill_jump(em, part.done, JMP, em->size);
    } else { /* nothing follows */
      emit_drop_gap(em);
      next -= GAP_SIZE;
    }
    emit_fill_jump(em, part.test, IFFJMP, next);
  }
  expect_end(p, TK_END, TK_IF, line);
}

static void while_stat(Parser *p, int line) {
  Emitter *em = &p->fs->em;
  int start = em->size;
  advance(p);
  single(p);
  emit_depth(em, -1);
  int test_end = em->size;
  expect(p, TK_DO);
  block(p);
  expect_end(p, TK_END, TK_WHILE, line);
  emit_loop(em, start, test_end);
}

static void repeat_stat(Parser *p, int line) {
  Emitter *em = &p->fs->em;
  int start = em->size;
  advance(p);
  block(p);
  expect_end(p, TK_UNTIL, TK_REPEAT, line);
  single(p);
  emit_back_jump(em, IFFUPJMP, start);
}

/* function f, function t.f, function t:m */
static void func_stat(Parser *p, int line) {
  Emitter *em = &p->fs->em;
  emit_line(em);
  advance(p);
  Operand target = resolve(p, p->fs, peek_name(p));
  advance(p);
  bool method = false;
  if (tok(p) == ':' || tok(p) == '.') {
    method = (tok(p) == ':');
    advance(p);
    to_stack(p, &target);
    emit_string(em, take_name(p));
    target.kind = Kind::Index;
  }
  func_body(p, method, line);
  store(p, &target);
}

static void local_stat(Parser *p, int line) {
  emit_line(&p->fs->em);
  advance(p);
  int n = 0;
  do {
    TString *name = take_name(p);
    declare(p, name, n++);
  } while (accept(p, ','));
  ExprList values = {0, {Kind::Value, 0, 0}};
  if (accept(p, '=')) expr_list(p, &values);
  fit_list(p, n, &values);
  activate(p, n, line);
}

/* a call or an assignment */
static void expr_stat(Parser *p) {
  Operand e;
  emit_line(&p->fs->em);
  prefix(p, &e);
  if (e.kind == Kind::Call) finish_call(p, &e, 0);
  else if (e.kind == Kind::Value) p->sc.fail("syntax error");
  else assignment(p, &e);
}

/* false at a token that ends the list of statements */
static bool statement(Parser *p) {
  Depth depth(p);
  int line = p->sc.line;
  switch (tok(p)) {
    case TK_IF:
      if_stat(p, line);
      return true;
    case TK_WHILE:
      while_stat(p, line);
      return true;
    case TK_DO:
      advance(p);
      block(p);
      expect_end(p, TK_END, TK_DO, line);
      return true;
    case TK_REPEAT:
      repeat_stat(p, line);
      return true;
    case TK_FUNCTION:
      if (p->fs->outer != nullptr) return false; /* only a main chunk has function statements */
      func_stat(p, line);
      return true;
    case TK_LOCAL:
      local_stat(p, line);
      return true;
    case TK_NAME: case '%':
      expr_stat(p);
      return true;
    case TK_RETURN: case ';': case TK_ELSE: case TK_ELSEIF: case TK_END: case TK_UNTIL: case TK_EOS:
      return false;
    default:
      p->sc.fail("<statement> expected");
  }
}

static void return_stat(Parser *p) {
  FuncScope *fs = p->fs;
  ExprList values;
  emit_line(&fs->em);
  advance(p);
  expr_list_opt(p, &values);
  if (is_open_call(&values.last)) finish_call(p, &values.last, MULT_RET);
  emit_op(&fs->em, RETCODE, fs->nactive, 0);
  fs->em.depth = fs->nactive;
  accept(p, ';');
}

static void statements(Parser *p) {
  while (statement(p)) accept(p, ';');
  if (tok(p) == TK_RETURN) return_stat(p);
}

static void block(Parser *p) {
  FuncScope *fs = p->fs;
  int outer = fs->nactive;
  statements(p);
  emit_balance(&fs->em, fs->nactive - outer);
  for (; fs->nactive > outer; fs->nactive--) emit_varinfo(&fs->em, nullptr, p->sc.line);
}

Proto *luaY_parser(const char *buff, size_t size, const char *chunkname) {
  Parser p;
  p.fs = nullptr;
  p.depth = 0;
  struct Input {
    Scanner *sc;
    ~Input() { sc->close(); }
  } input{&p.sc};
  /* the main function exists before the first line is read: a $debug there
  ** gives it line marks but no local names */
  FuncScope main;
  open_scope(&p, &main, luaS_new(chunkname));
  p.sc.open(buff, size, chunkname);
  advance(&p);
  statements(&p);
  if (tok(&p) != TK_EOS) p.sc.fail("<eof> expected");
  return close_scope(&p);
}
