/*
** The code emitter: the byte code of one function as it is compiled, with
** the count of values on the stack, the constant table, the debug
** information and the patching of jumps whose targets come later.
*/
#ifndef lemit_h
#define lemit_h

#include "lobject.h"
#include "lopcodes.h"

struct Scanner;

/* the size of a gap left for an instruction whose operand comes later */
#define GAP_SIZE 2

struct Emitter {
  Proto *proto;
  Scanner *sc;    /* for the position shown by errors */
  int size;       /* bytes of code so far */
  int cap;        /* bytes allocated for the code */
  int kcap;       /* constants allocated */
  int depth;      /* values on the stack at this point of the code */
  int peak;       /* the deepest the stack gets */
  int nvarinfo;   /* entries of local variable information, or -1: none kept */
  int varcap;
  int markedline; /* line of the last SETLINE */
};

void emit_begin(Emitter *e, Scanner *sc, TString *source);
Proto *emit_end(Emitter *e);

void emit_depth(Emitter *e, int delta);
void emit_byte(Emitter *e, int b);
void emit_plain(Emitter *e, int op, int delta);           /* an opcode without operand */
void emit_op(Emitter *e, int family, int arg, int delta);  /* the shortest form for arg */
void emit_line(Emitter *e);                                /* SETLINE where due */
void emit_balance(Emitter *e, int extra);                  /* pops extra values, or pushes nils */
void emit_number(Emitter *e, real r);
void emit_string(Emitter *e, TString *s);

/* gaps: reserved now, filled when the operand is known; filling returns how
** far the code after the gap moved */
int emit_gap(Emitter *e);
int emit_fill(Emitter *e, int at, int family, int arg);
int emit_fill_jump(Emitter *e, int at, int family, int target);
void emit_drop_gap(Emitter *e);  /* the gap at the very end is not needed */
void emit_back_jump(Emitter *e, int family, int target);
/* [test][body] becomes [JMP][body][test][IFTUPJMP back to body] */
void emit_loop(Emitter *e, int start, int test_end);

int emit_kstring(Emitter *e, TString *s);
int emit_kproto(Emitter *e, Proto *p);

void emit_varinfo(Emitter *e, TString *name, int line);  /* NULL: the last open one ends */

#endif
