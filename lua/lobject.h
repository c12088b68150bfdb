/*
** Values and the records of collectable objects.
*/
#ifndef lobject_h
#define lobject_h

#include <stddef.h>
#include <stdint.h>

#include "lua.h"

typedef double real;

/* Value types. The non-positive numbers are also the fixed tags. */
enum lua_Type {
  LUA_T_USERDATA = 0,
  LUA_T_NUMBER = -1,
  LUA_T_STRING = -2,
  LUA_T_ARRAY = -3,   /* table */
  LUA_T_PROTO = -4,   /* Lua function without upvalues */
  LUA_T_CPROTO = -5,  /* C function without upvalues */
  LUA_T_NIL = -6,
  LUA_T_CLOSURE = -7, /* a function with upvalues; tags as -4 or -5 */
  LUA_T_DEADKEY = -8  /* table key whose object was collected; never visible */
};

#define LAST_FIXED_TAG LUA_T_NIL

struct TString;
struct Udata;
struct Table;
struct Proto;
struct Closure;
struct VMInstr;

union Value {
  real n;
  TString *ts;
  Udata *u;
  Table *a;
  Proto *tf;
  Closure *cl;
  lua_CFunction f;
  void *p;
};

struct TValue {
  Value value;
  int ttype;
};

typedef TValue *StkId;

#define ttype(o) ((o)->ttype)
#define nvalue(o) ((o)->value.n)
#define tsvalue(o) ((o)->value.ts)
#define svalue(o) (tsvalue(o)->data)
#define avalue(o) ((o)->value.a)
#define uvalue(o) ((o)->value.u)
#define clvalue(o) ((o)->value.cl)
#define tfvalue(o) ((o)->value.tf)
#define fvalue(o) ((o)->value.f)

/* A value and its type are written in one 16-byte store. Values are copied
** whole, and a copy that reads a slot written by two smaller stores still on
** their way to memory waits for them (the store cannot be forwarded): every
** result of a call, every argument and every operand pushed would. */
#if defined(__GNUC__) && defined(__x86_64__)
typedef long long luaO_Pair __attribute__((vector_size(16), aligned(8)));
inline void luaO_setbits(TValue *o, long long low, int tt) {
  luaO_Pair v = {low, (long long)(unsigned)tt};
  __builtin_memcpy(o, &v, sizeof v);
}
#else
inline void luaO_setbits(TValue *o, long long low, int tt) {
  __builtin_memcpy(&o->value, &low, sizeof low);
  o->ttype = tt;
}
#endif
inline void setnil(TValue *o) { luaO_setbits(o, 0, LUA_T_NIL); }
inline void setnumber(TValue *o, real x) {
  long long bits;
  __builtin_memcpy(&bits, &x, sizeof bits);
  luaO_setbits(o, bits, LUA_T_NUMBER);
}
inline void luaO_setpointer(TValue *o, const void *p, int tt) {
  luaO_setbits(o, (long long)(uintptr_t)p, tt);
}
#define setstring(o, x) luaO_setpointer((o), (x), LUA_T_STRING)
#define settable(o, x) luaO_setpointer((o), (x), LUA_T_ARRAY)

extern const TValue luaO_nil;

/* collectable objects */
struct GCObject {
  GCObject *next;
  int8_t tt;
  uint8_t marked;
  uint8_t blockkind; /* tables: which pool their record returns to (in padding) */
  uint32_t fieldroom; /* tables: see ltable.h (in padding too) */
};

#define MARK_LIVE 1
#define MARK_FIXED 2 /* never collected (reserved words) */

struct TString : GCObject {
  uint8_t reserved;  /* token of a reserved word, else 0 */
  uint8_t isglobal;  /* is in the list of global names */
  uint32_t hash;
  size_t len;
  int constindex;    /* compiler: slot in the constants of the function that used it last */
  TString *hnext;    /* chain in the string table */
  TString *nextglobal;
  TValue gval;       /* the global variable of this name */
  char data[1];      /* len bytes and a terminating zero */
};

struct Udata : GCObject {
  Udata *gclist;
  void *p;
  int utag;
  uint32_t hash;
  Udata *hnext;
};

struct Node {
  TValue val;
  TValue key; /* LUA_T_NIL: free slot */
};

struct Table : GCObject {
  GCObject *gclist;
  int htag;
  uint32_t sizearray;  /* array part: keys 1..sizearray */
  uint32_t sizenode;   /* hash part: 0 or a power of 2 */
  uint32_t nodeused;   /* hash slots holding a key (dead or alive) */
  TValue *array;
  Node *node;
};

struct LocVar {
  TString *name; /* NULL: the innermost active local ends here */
  int line;
};

struct Proto : GCObject {
  GCObject *gclist;
  int lineDefined;
  int ncode;
  int nconsts;
  int nlocvars;
  int maxupvalue; /* highest upvalue index used + 1 (set by the verifier) */
  TString *source;
  uint8_t *code;
  TValue *consts;
  LocVar *locvars;
  VMInstr *vcode; /* the executor's form of code, made at the first call */
  /* set with vcode, for the executor's calls: the fixed parameters (-1 when
  ** the function takes varargs, or before vcode is made) and the bytes of
  ** stack a frame needs above the caller's top (PTRDIFF_MAX while the
  ** executor cannot set the frame up itself) */
  int vparams;
  ptrdiff_t vroom;
};

struct Closure : GCObject {
  GCObject *gclist;
  int nupvalues;
  TValue fn; /* LUA_T_PROTO or LUA_T_CPROTO */
  TValue upvalue[1];
};

/* Internal invariants: checked where DREL_CHECKS is set (the sanitizer
** build), nothing at all in release builds. */
#if DREL_CHECKS
[[noreturn]] void luaO_checkfailed(const char *what, const char *file, int line);
#define lua_assert(c) ((c) ? (void)0 : luaO_checkfailed(#c, __FILE__, __LINE__))
#else
#define lua_assert(c) ((void)0)
#endif

int luaO_rawequal(const TValue *a, const TValue *b); /* no tag methods */
int luaO_text2num(const char *s, real *out); /* the whole string must be a numeral */
void luaO_num2text(real n, char *out);       /* out of at least 32 bytes */
const char *luaO_kindname(const TValue *o);  /* "nil", "number", ... */

/* a number converted to int, toward zero; out of range (or NaN) gives INT_MIN,
** as the x86 conversion of the reference did, without undefined behaviour */
inline int luaO_toint(double d) {
  return (d > -2147483649.0 && d < 2147483648.0) ? (int)d : (-2147483647 - 1);
}

#endif
