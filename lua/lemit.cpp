/*
** The code emitter. Every instruction with an operand is written in the
** shortest of its family's forms; a gap of two bytes is left where the
** operand is not known yet (forward jumps, the size of a table) and is
** refitted to the operand's form later, moving the code after it.
*/
#include <algorithm>
#include <string.h>

#include "ldo.h"
#include "lemit.h"
#include "lfunc.h"
#include "llex.h"
#include "lmem.h"
#include "luadebug.h"

/* the stack slots a function may use */
static const int kMaxDepth = 255;
/* a number constant is looked for among this many last constants */
static const int kNumberReach = 20;

[[noreturn]] static void too_long(Emitter *e) {
  e->sc->fail("code too long (limit=64K)");
}

void emit_byte(Emitter *e, int b) {
  if (e->size == e->cap) {
    e->cap *= 2;
    e->proto->code = luaM_reallocvector(e->proto->code, e->cap, uint8_t);
  }
  e->proto->code[e->size++] = (uint8_t)b;
}

void emit_begin(Emitter *e, Scanner *sc, TString *source) {
  *e = Emitter{};
  e->sc = sc;
  e->cap = 64;
  e->nvarinfo = lua_debug ? 0 : -1;
  Proto *f = luaF_proto();
  e->proto = f;
  f->source = source;
  f->code = luaM_newvector(e->cap, uint8_t);
  emit_byte(e, 0); /* the stack size, known at the end */
  emit_byte(e, 0); /* the parameters, known after the parameter list */
}

Proto *emit_end(Emitter *e) {
  Proto *f = e->proto;
  emit_plain(e, ENDCODE, 0);
  f->code[0] = (uint8_t)e->peak;
  f->ncode = e->size;
  f->code = luaM_reallocvector(f->code, e->size, uint8_t);
  if (f->nconsts > 0) f->consts = luaM_reallocvector(f->consts, f->nconsts, TValue);
  if (e->nvarinfo > 0) f->locvars = luaM_reallocvector(f->locvars, e->nvarinfo, LocVar);
  return f;
}

void emit_depth(Emitter *e, int delta) {
  e->depth += delta;
  if (e->depth > e->peak) {
    if (e->depth > kMaxDepth) e->sc->fail("function/expression too complex");
    e->peak = e->depth;
  }
}

void emit_plain(Emitter *e, int op, int delta) {
  emit_byte(e, op);
  emit_depth(e, delta);
}

/* bytes of the form of `family' that carries arg */
static int form_size(int family, int arg) {
  if (arg < luaP_opcodes.op[family].builtin) return 1;
  return arg <= 255 ? 2 : 3;
}

static void put_form(uint8_t *at, int family, int arg) {
  const OpInfo &info = luaP_opcodes.op[family];
  lua_assert(info.family == family && info.width == 1 && arg <= MAX_WORD && (arg <= 255 || info.word));
  switch (form_size(family, arg)) {
    case 1:
      at[0] = (uint8_t)(family + 1 + arg);
      break;
    case 2:
      at[0] = (uint8_t)family;
      at[1] = (uint8_t)arg;
      break;
    default:
      at[0] = (uint8_t)(family + 1 + info.builtin);
      at[1] = (uint8_t)(arg >> 8);
      at[2] = (uint8_t)arg;
  }
}

void emit_op(Emitter *e, int family, int arg, int delta) {
  if (arg > MAX_WORD) too_long(e);
  int n = form_size(family, arg);
  for (int i = 0; i < n; i++) emit_byte(e, 0);
  put_form(e->proto->code + e->size - n, family, arg);
  emit_depth(e, delta);
}

void emit_line(Emitter *e) {
  int line = e->sc->line;
  if (lua_debug && line != e->markedline) {
    emit_op(e, SETLINE, line, 0);
    e->markedline = line;
  }
}

void emit_balance(Emitter *e, int extra) {
  if (extra > 0) emit_op(e, POP, extra - 1, -extra);
  else if (extra < 0) emit_op(e, PUSHNIL, -extra - 1, -extra);
}

/* --- gaps and jumps --- */

int emit_gap(Emitter *e) {
  int at = e->size;
  for (int i = 0; i < GAP_SIZE; i++) emit_byte(e, 0);
  return at;
}

int emit_fill(Emitter *e, int at, int family, int arg) {
  if (arg > MAX_WORD) too_long(e);
  int n = form_size(family, arg);
  int end = e->size;
  if (n > GAP_SIZE) emit_byte(e, 0);
  uint8_t *code = e->proto->code;
  memmove(code + at + n, code + at + GAP_SIZE, (size_t)(end - at - GAP_SIZE));
  e->size = end + n - GAP_SIZE;
  put_form(code + at, family, arg);
  return n - GAP_SIZE;
}

/* forward offsets count from the end of the jump's gap: when the jump
** grows, its target moves with the code after it */
int emit_fill_jump(Emitter *e, int at, int family, int target) {
  return emit_fill(e, at, family, target - (at + GAP_SIZE));
}

void emit_drop_gap(Emitter *e) {
  e->size -= GAP_SIZE;
}

/* Backward offsets count from the end of the jump; the test's value is
** consumed. The distance is taken for the short form and grows with the
** wide one. */
void emit_back_jump(Emitter *e, int family, int target) {
  int distance = e->size + GAP_SIZE - target;
  if (distance > 255) distance++;
  emit_op(e, family, distance, -1);
}

void emit_loop(Emitter *e, int start, int test_end) {
  uint8_t *code = e->proto->code;
  int body = e->size - test_end;
  std::rotate(code + start, code + test_end, code + e->size);
  if (body > MAX_WORD) too_long(e);
  int n = form_size(JMP, body);
  for (int i = 0; i < n; i++) emit_byte(e, 0);
  code = e->proto->code;
  memmove(code + start + n, code + start, (size_t)(e->size - n - start));
  put_form(code + start, JMP, body);
  emit_depth(e, 1); /* the test's value, as it runs */
  emit_back_jump(e, IFTUPJMP, start + n);
}

/* --- constants --- */

static int new_constant(Emitter *e) {
  Proto *f = e->proto;
  if (f->nconsts >= MAX_WORD) luaD_error("constant table overflow");
  if (f->nconsts == e->kcap) {
    e->kcap = e->kcap ? 2 * e->kcap : 16;
    f->consts = luaM_reallocvector(f->consts, e->kcap, TValue);
  }
  return f->nconsts++;
}

/* A string remembers the slot it was last given; that slot is reused when
** it belongs to this function. */
static bool holds_string(const Proto *f, int k, const TString *s) {
  return k >= 0 && k < f->nconsts && ttype(&f->consts[k]) == LUA_T_STRING && tsvalue(&f->consts[k]) == s;
}

int emit_kstring(Emitter *e, TString *s) {
  if (holds_string(e->proto, s->constindex, s)) return s->constindex;
  int k = new_constant(e);
  setstring(&e->proto->consts[k], s);
  return s->constindex = k;
}

static int knumber(Emitter *e, real r) {
  Proto *f = e->proto;
  for (int k = f->nconsts - 1; k >= 0 && k >= f->nconsts - kNumberReach; k--)
    if (ttype(&f->consts[k]) == LUA_T_NUMBER && nvalue(&f->consts[k]) == r) return k;
  int k = new_constant(e);
  setnumber(&f->consts[k], r);
  return k;
}

int emit_kproto(Emitter *e, Proto *p) {
  int k = new_constant(e);
  TValue *o = &e->proto->consts[k];
  o->ttype = LUA_T_PROTO;
  o->value.tf = p;
  return k;
}

void emit_number(Emitter *e, real r) {
  if (r >= 0 && r <= MAX_WORD && (real)(int)r == r) emit_op(e, PUSHNUMBER, (int)r, 1);
  else emit_op(e, PUSHCONSTANT, knumber(e, r), 1);
}

void emit_string(Emitter *e, TString *s) {
  emit_op(e, PUSHCONSTANT, emit_kstring(e, s), 1);
}

/* --- debug information --- */

void emit_varinfo(Emitter *e, TString *name, int line) {
  if (e->nvarinfo < 0) return;
  Proto *f = e->proto;
  if (e->nvarinfo == e->varcap) {
    e->varcap = e->varcap ? 2 * e->varcap : 16;
    f->locvars = luaM_reallocvector(f->locvars, e->varcap, LocVar);
  }
  f->locvars[e->nvarinfo].name = name;
  f->locvars[e->nvarinfo].line = line;
  f->nlocvars = ++e->nvarinfo;
}
