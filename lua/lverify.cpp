/*
** The verifier. Precompiled code comes from outside (scripts can hand chunks
** to dostring's cousins), so before a function runs it is checked: every
** instruction decodes inside the code, operands index existing locals,
** upvalues and constants of the right type, jumps land on instructions, and
** the stack depth is the same on every path and within the declared size.
*/
#include <string.h>

#include "ldo.h"
#include "lmem.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lundump.h"

namespace {

struct Instr {
  int family;
  int a; /* main operand */
  int n; /* second operand */
  int size;
};

struct Verifier {
  Proto *f;
  const char *name;
  // -2 marks bytes inside an instruction or in the header; run sets -1 on each instruction start,
  // and flow records the depth when a path first reaches it.
  short *depth; /* per byte: stack depth on entry, -1 unknown; -2 not an instruction start */
  // Starts whose entry depth is known but whose successors are unchecked; flow queues a start only
  // when its depth changes from -1, so one slot per code byte is enough.
  int *work;
  int nwork;
  int maxstack;

  [[noreturn]] void fail(const char *what, int pc) {
    luaD_verror("bad code in %.50s: %s at byte %d of the function at line %d", name, what, pc,
                f->lineDefined);
  }

  int decode(int pc, Instr *in) {
    const uint8_t *code = f->code;
    int op = code[pc];
    if (op >= NUM_OPCODES) fail("invalid opcode", pc);
    const OpInfo &d = luaP_opcodes.op[op];
    // Opcode, then a width-byte operand a, then count bytes of which the last is n. Example: width
    // 2 and count 1 give size 4, a = code[pc+1] * 256 + code[pc+2], n = code[pc+3].
    int size = 1 + d.width + d.count;
    if (pc + size > f->ncode) fail("truncated instruction", pc);
    in->family = d.family;
    in->size = size;
    if (d.implied >= 0) in->a = d.implied;
    else if (d.width == 1) in->a = code[pc + 1];
    else if (d.width == 2) in->a = (code[pc + 1] << 8) | code[pc + 2];
    else in->a = 0;
    in->n = d.count ? code[pc + size - 1] : 0;
    return size;
  }

  void flow(int from, int to, int d) {
    // Targets below 2 would fall in the two header bytes; a target whose depth is -2 lies inside
    // an instruction.
    if (to < 2 || to >= f->ncode || depth[to] == -2) fail("jump out of the code", from);
    if (d < 0) fail("stack underflow", from);
    if (d > maxstack) fail("stack overflow", from);
    if (depth[to] == -1) {
      depth[to] = (short)d;
      work[nwork++] = to;
    } else if (depth[to] != d) {
      // A start reached again must show the depth it showed the first time.
      fail("inconsistent stack depth", to);
    }
  }

  const TValue *constant(int pc, int i) {
    if (i >= f->nconsts) fail("constant index out of range", pc);
    return &f->consts[i];
  }

  void step(int pc) {
    Instr in;
    int d = depth[pc];
    int next = pc + decode(pc, &in);
    int a = in.a;
    auto need = [&](int n) {
      if (d < n) fail("stack underflow", pc);
    };
    switch (in.family) {
      case ENDCODE:
        return;
      case RETCODE:
        // a is the slot where the results begin, and it cannot lie above the current top.
        if (a > d) fail("return below the locals", pc);
        return;
      // PUSHNIL pushes a + 1 nils.
      case PUSHNIL: flow(pc, next, d + a + 1); return;
      case PUSHNUMBER: flow(pc, next, d + 1); return;
      case PUSHCONSTANT: {
        const TValue *k = constant(pc, a);
        if (ttype(k) == LUA_T_PROTO && k->value.tf->maxupvalue > 0)
          fail("function with upvalues pushed without them", pc);
        flow(pc, next, d + 1);
        return;
      }
      case PUSHUPVALUE:
        // The highest upvalue index used, plus one, becomes maxupvalue, which the enclosing
        // function checks at PUSHCONSTANT and CLOSURE.
        if (a + 1 > f->maxupvalue) f->maxupvalue = a + 1;
        flow(pc, next, d + 1);
        return;
      case PUSHLOCAL:
        if (a >= d) fail("local index out of range", pc);
        flow(pc, next, d + 1);
        return;
      case GETGLOBAL:
        if (ttype(constant(pc, a)) != LUA_T_STRING) fail("global name is not a string", pc);
        flow(pc, next, d + 1);
        return;
      case GETTABLE: need(2); flow(pc, next, d - 1); return;
      case GETDOTTED: need(1); constant(pc, a); flow(pc, next, d); return;
      case PUSHSELF: need(1); constant(pc, a); flow(pc, next, d + 1); return;
      case CREATEARRAY: flow(pc, next, d + 1); return;
      case SETLOCAL:
        need(1);
        // The value is popped before the store, so the local has to lie below d - 1.
        if (a >= d - 1) fail("local index out of range", pc);
        flow(pc, next, d - 1);
        return;
      case SETGLOBAL:
        need(1);
        if (ttype(constant(pc, a)) != LUA_T_STRING) fail("global name is not a string", pc);
        flow(pc, next, d - 1);
        return;
      case SETTABLE0: need(3); flow(pc, next, d - 3); return;
      // SETTABLE leaves a slots between the table and key and the value at the top; only the value
      // is popped.
      case SETTABLE: need(a + 3); flow(pc, next, d - 1); return;
      case SETLIST: need(in.n + 1); flow(pc, next, d - in.n); return;
      // SETMAP pops a + 1 key and value pairs above the table: with a = 1 it pops 4 slots and
      // needs 5.
      case SETMAP: need(2 * (a + 1) + 1); flow(pc, next, d - 2 * (a + 1)); return;
      case EQOP: case NEQOP: case LTOP: case LEOP: case GTOP: case GEOP:
      case ADDOP: case SUBOP: case MULTOP: case DIVOP: case POWOP: case CONCOP:
        need(2);
        flow(pc, next, d - 1);
        return;
      case MINUSOP: case NOTOP: need(1); flow(pc, next, d); return;
      case ONTJMP: case ONFJMP:
        need(1);
        // The jump keeps the tested value on the stack, and the fall-through pops it.
        flow(pc, next + a, d);
        flow(pc, next, d - 1);
        return;
      case JMP: flow(pc, next + a, d); return;
      case IFFJMP: need(1); flow(pc, next + a, d - 1); flow(pc, next, d - 1); return;
      case IFTUPJMP: case IFFUPJMP:
        need(1);
        // Upward jumps subtract a from the next instruction's offset.
        flow(pc, next - a, d - 1);
        flow(pc, next, d - 1);
        return;
      case CLOSURE: {
        const TValue *k = constant(pc, a);
        if (ttype(k) != LUA_T_PROTO) fail("closure of a constant that is not a function", pc);
        if (k->value.tf->maxupvalue > in.n) fail("closure with too few upvalues", pc);
        need(in.n);
        // The n values on top become the closure's upvalues and are replaced by the closure.
        flow(pc, next, d - in.n + 1);
        return;
      }
      case CALLFUNC:
        need(in.n + 1);
        if (a == MULT_RET) {
          /* all results: only a return can follow */
          if (next >= f->ncode || f->code[next] != RETCODE) fail("open call not returned", pc);
          flow(pc, next, d - in.n - 1);
        } else {
          flow(pc, next, d - in.n - 1 + a);
        }
        return;
      case SETLINE: flow(pc, next, d); return;
      case POP: need(a + 1); flow(pc, next, d - a - 1); return;
      default:
        fail("invalid opcode", pc);
    }
  }

  void run() {
    if (f->ncode < 3) fail("code too short", 0);
    maxstack = f->code[0];
    int params = f->code[1];
    // Below ZEROVARARG, params is the fixed parameter count; from ZEROVARARG up it adds one slot
    // to the params - ZEROVARARG fixed parameters, so ZEROVARARG + 2 enters with depth 3.
    int entry = params < ZEROVARARG ? params : params - ZEROVARARG + 1;
    if (params >= 2 * ZEROVARARG || entry > maxstack) fail("bad parameter count", 1);
    /* nested functions first: their upvalue needs are checked at each use */
    for (int i = 0; i < f->nconsts; i++)
      if (ttype(&f->consts[i]) == LUA_T_PROTO) luaU_verify(f->consts[i].value.tf, name);
    f->maxupvalue = 0;
    for (int i = 0; i < f->ncode; i++) depth[i] = -2;
    int pc = 2, last = 2;
    // A linear pass marks each instruction start; decode rejects an invalid opcode or an
    // instruction that runs past the end.
    while (pc < f->ncode) {
      Instr in;
      depth[pc] = -1;
      last = pc;
      pc += decode(pc, &in);
    }
    // Ending in ENDCODE means straight-line code cannot run off the end; any flow past the last
    // byte already fails in flow.
    if (f->code[last] != ENDCODE) fail("code does not end with ENDCODE", last);
    nwork = 0;
    flow(0, 2, entry);
    while (nwork > 0) step(work[--nwork]);
  }
};

}  // namespace

void luaU_verify(Proto *f, const char *name) {
  Verifier v;
  v.f = f;
  v.name = name;
  // At least one element, so code of length 0 still gets vectors and then fails in run as too
  // short.
  size_t n = f->ncode > 0 ? (size_t)f->ncode : 1;
  luaM_Block<short> depth(luaM_newvector(n, short));
  luaM_Block<int> work(luaM_newvector(n, int));
  v.depth = depth.p;
  v.work = work.p;
  v.run();
}
