/*
** The interpreter state: value stack, active calls, the C view of the stack,
** tag methods, the collector's lists and the scratch buffer.
*/
#ifndef lstate_h
#define lstate_h

#include "lobject.h"
#include "ltm.h"

/* The stack holds at most STACK_LIMIT slots; it is allocated once with room
** for the largest request that can reach the limit, so slots never move. */
#define STACK_LIMIT 6000
#define STACK_UNIT 128
#define STACK_PHYSICAL (STACK_LIMIT + 2048)
/* the top slots of the allocation, beyond the largest size the stack grows
** to: the error method runs there when an overflow leaves it no room */
#define STACK_RESERVE 512
#define EXTRA_STACK 5 /* room above a Lua function's declared stack size */
#define MAX_C_BLOCKS 10
#define MULT_RET 255
#define RECORD_POOLS 8 /* tables with a hash part of 0 or 4..256 slots in their record */
#define NODE_POOLS 12  /* hash parts of 4..4096 slots */
#define ARRAY_POOLS 5 /* array parts of 1..16 slots */
#define CLOSURE_POOLS 4 /* closures of 0 or 1..4 upvalues */

struct CallInfo {
  StkId func;       /* the frame's base is func + 1 */
  const VMInstr *pc; /* Lua functions: where to resume */
  Proto *p;          /* NULL for C functions */
  Closure *cl;       /* the closure, if the function has one */
  int nresults;
  int line;          /* last line mark passed (0: none) */
};

/* what a C function sees: lua2C[0..num-1] are its arguments (or the results
** of its last call); values from base to top are what it pushed */
struct C_Lua_Stack {
  StkId base;
  StkId lua2C;
  int num;
};

enum RefStatus { REF_FREE, REF_LOCK, REF_HOLD, REF_COLLECTED };
struct Ref {
  TValue o;
  int status;
};

struct lua_State {
  TValue *stack;
  StkId top;
  StkId stack_last; /* last usable slot of the current (accounted) size */
  CallInfo *base_ci;
  CallInfo *ci;
  CallInfo *end_ci;
  C_Lua_Stack Cstack;
  C_Lua_Stack Cblocks[MAX_C_BLOCKS];
  int numCblocks;
  int nprotected;  /* active protected calls */
  int inerrormethod;
  int inhook;
  TValue errorim;
  TagRow *tagrows; /* the methods of each tag, indexed by -tag */
  int tagrowcap;
  int newesttag;
  /* collector */
  GCObject *rootgc; /* tables, prototypes, closures */
  TString **strt;
  uint32_t strsize, strnuse;
  Udata **udt;
  uint32_t udsize, udnuse;
  TString *rootglobal; /* global names, newest first */
  Ref *refArray;
  int refSize;
  unsigned long nblocks;
  unsigned long GCthreshold;
  int gcrunning;
  /* freed blocks of small tables and closures kept for new ones, by size (lmem) */
  void *tablepool[RECORD_POOLS];
  void *nodepool[NODE_POOLS];
  void *arraypool[ARRAY_POOLS];
  void *closurepool[CLOSURE_POOLS];
  size_t pooledbytes;
  TString *eventstrings[EV_COUNT]; /* the event names, passed to the methods */
  TString *argcountname;           /* "n", the field of a vararg table */
  /* scratch buffer of lauxlib */
  char *Mbuffer;
  int Mbuffsize;
  int Mbuffnext;
  int Mbuffbase;
  uint32_t randseed;
};

#define L lua_state

inline const TValue *luaT_method(int tag, int event) {
  return &L->tagrows[-tag].on[event];
}

inline const TValue *luaT_methodfor(const TValue *o, int event) {
  return luaT_method(luaT_eventtag(o), event);
}

#endif
