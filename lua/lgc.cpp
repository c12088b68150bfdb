/*
** The collector. Marking uses an intrusive list of gray objects, so a
** collection allocates nothing. Objects with a "gc" tag method get it called
** before they are freed; an object that a method makes reachable again
** survives (the reference freed it anyway and left a dangling reference).
*/
#include <string.h>

#include <exception>

#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

// The chain of objects that are marked but not yet traversed. Tables, prototypes and closures link
// through their own gclist field, so marking allocates nothing. markroots empties it before each
// marking.
static GCObject *gray;

void luaC_link(GCObject *o) {
  o->next = L->rootgc;
  L->rootgc = o;
}

// The live bit is set only once; an object already marked returns at once, which ends cycles. Only
// tables, prototypes and closures hold references to follow, so only they go on the gray chain;
// strings and userdata are marked and left.
static void markgc(GCObject *o) {
  if (o->marked & MARK_LIVE) return;
  o->marked |= MARK_LIVE;
  switch (o->tt) {
    case LUA_T_ARRAY: ((Table *)o)->gclist = gray; gray = o; break;
    case LUA_T_PROTO: ((Proto *)o)->gclist = gray; gray = o; break;
    case LUA_T_CLOSURE: ((Closure *)o)->gclist = gray; gray = o; break;
    default: break;
  }
}

static void markvalue(const TValue *o) {
  switch (ttype(o)) {
    case LUA_T_STRING: case LUA_T_USERDATA: case LUA_T_ARRAY:
    case LUA_T_PROTO: case LUA_T_CLOSURE:
      markgc((GCObject *)o->value.p);
      break;
    default: break;
  }
}

static int iscollectable(const TValue *o) {
  switch (ttype(o)) {
    case LUA_T_STRING: case LUA_T_USERDATA: case LUA_T_ARRAY:
    case LUA_T_PROTO: case LUA_T_CLOSURE: return 1;
    default: return 0;
  }
}

// A value that carries no object counts as marked, so clearrefs never drops a reference to a
// number or nil. Fixed objects also count as marked.
static int ismarked(const TValue *o) {
  return !iscollectable(o) || (((GCObject *)o->value.p)->marked & (MARK_LIVE | MARK_FIXED));
}

static void traversetable(Table *t) {
  for (uint32_t i = 0; i < t->sizearray; i++) markvalue(&t->array[i]);
  for (uint32_t i = 0; i < t->sizenode; i++) {
    Node *n = &t->node[i];
    if (ttype(&n->val) == LUA_T_NIL) {
      /* a removed field: its key may die, so it must never match again */
      if (iscollectable(&n->key)) ttype(&n->key) = LUA_T_DEADKEY;
    } else {
      markvalue(&n->key);
      markvalue(&n->val);
    }
  }
}

static void traverseproto(Proto *f) {
  if (f->source) markgc(f->source);
  for (int i = 0; i < f->nconsts; i++) markvalue(&f->consts[i]);
  for (int i = 0; i < f->nlocvars; i++)
    if (f->locvars[i].name) markgc(f->locvars[i].name);
}

static void traverseclosure(Closure *c) {
  markvalue(&c->fn);
  for (int i = 0; i < c->nupvalues; i++) markvalue(&c->upvalue[i]);
}

// Each object is popped before it is traversed, because the traversal can push more objects onto
// gray. markgc pushes an object only on its first mark, so each object is traversed at most once.
// The default branch is for closures, the only other type markgc pushes.
static void propagate(void) {
  while (gray) {
    GCObject *o = gray;
    switch (o->tt) {
      case LUA_T_ARRAY: gray = ((Table *)o)->gclist; traversetable((Table *)o); break;
      case LUA_T_PROTO: gray = ((Proto *)o)->gclist; traverseproto((Proto *)o); break;
      default: gray = ((Closure *)o)->gclist; traverseclosure((Closure *)o); break;
    }
  }
}

// Held references (REF_HOLD) are not roots, which lets clearrefs find the ones that die.
static void markroots(void) {
  gray = NULL;
  for (StkId o = L->stack; o < L->top; o++) markvalue(o);
  for (TString *g = L->rootglobal; g; g = g->nextglobal) {
    if (ttype(&g->gval) != LUA_T_NIL) {
      markgc(g);
      markvalue(&g->gval);
    }
  }
  for (int i = 0; i < L->refSize; i++)
    if (L->refArray[i].status == REF_LOCK) markvalue(&L->refArray[i].o);
  // Tags run from 0 down to the negative newesttag, so -t indexes the rows from 0 upwards; with
  // newesttag -3, rows 0 to 3 are marked.
  for (int t = 0; t >= L->newesttag; t--)
    for (int e = 0; e < EV_COUNT; e++) markvalue(&L->tagrows[-t].on[e]);
  markvalue(&L->errorim);
  propagate();
}

// Clears only the live bit, so a fresh markroots starts from nothing while MARK_FIXED stays.
static void unmarkall(void) {
  for (GCObject *o = L->rootgc; o; o = o->next) o->marked &= ~MARK_LIVE;
  for (uint32_t i = 0; i < L->strsize; i++)
    for (TString *ts = L->strt[i]; ts; ts = ts->hnext) ts->marked &= ~MARK_LIVE;
  for (uint32_t i = 0; i < L->udsize; i++)
    for (Udata *u = L->udt[i]; u; u = u->hnext) u->marked &= ~MARK_LIVE;
}

// A quick test so that a collection with no gc methods builds no dying lists. It asks tables, nil,
// and each tag from LAST_FIXED_TAG - 1 down to the newest.
static int hasgcmethods(void) {
  if (L->tagrows == NULL) return 0; /* a state whose opening failed */
  if (ttype(luaT_method(LUA_T_ARRAY, EV_GC)) != LUA_T_NIL) return 1;
  if (ttype(luaT_method(LUA_T_NIL, EV_GC)) != LUA_T_NIL) return 1;
  for (int t = LAST_FIXED_TAG - 1; t >= L->newesttag; t--)
    if (ttype(luaT_method(t, EV_GC)) != LUA_T_NIL) return 1;
  return 0;
}

static void callgcmethod(const TValue *obj) {
  const TValue *im = luaT_methodfor(obj, EV_GC);
  if (ttype(im) == LUA_T_NIL) return;
  TValue f = *im, o = *obj;
  luaD_pcallTM(&f, &o);
}

/* calls the gc methods of the objects that are about to die (all of them
** when `all' is set); returns 1 if any method ran */
static int callgcmethods(int all) {
  if (!hasgcmethods()) return 0;
  // Both walks finish before any method runs, so no method runs while rootgc or the userdata table
  // is being walked. Tables reuse gclist for this chain, which is free again because propagate
  // emptied gray.
  GCObject *dyingt = NULL;
  Udata *dyingu = NULL;
  for (GCObject *o = L->rootgc; o; o = o->next) {
    if (o->tt == LUA_T_ARRAY && (all || !(o->marked & MARK_LIVE))) {
      ((Table *)o)->gclist = dyingt;
      dyingt = o;
    }
  }
  for (uint32_t i = 0; i < L->udsize; i++) {
    for (Udata *u = L->udt[i]; u; u = u->hnext) {
      if (all || !(u->marked & MARK_LIVE)) {
        u->gclist = dyingu;
        dyingu = u;
      }
    }
  }
  while (dyingt) {
    TValue o;
    settable(&o, (Table *)dyingt);
    dyingt = ((Table *)dyingt)->gclist;
    callgcmethod(&o);
  }
  while (dyingu) {
    TValue o;
    o.ttype = LUA_T_USERDATA;
    o.value.u = dyingu;
    dyingu = dyingu->gclist;
    callgcmethod(&o);
  }
  // After every object's method, the nil tag's gc method is called once, with nil.
  TValue nil;
  setnil(&nil);
  callgcmethod(&nil);
  return 1;
}

static void clearrefs(void) {
  for (int i = 0; i < L->refSize; i++) {
    Ref *r = &L->refArray[i];
    // The slot stays in the array, but luaC_getref then gives NULL for it.
    if (r->status == REF_HOLD && !ismarked(&r->o)) r->status = REF_COLLECTED;
  }
}

// Anything that is not a table or a prototype is taken to be a closure.
static void freeobject(GCObject *o) {
  switch (o->tt) {
    case LUA_T_ARRAY: luaH_free((Table *)o); break;
    case LUA_T_PROTO: luaF_dropproto((Proto *)o); break;
    default: luaF_dropclosure((Closure *)o); break;
  }
}

static void sweep(void) {
  GCObject **p = &L->rootgc;
  while (*p) {
    GCObject *o = *p;
    // Survivors lose the live bit here, ready for the next marking.
    if (o->marked & (MARK_LIVE | MARK_FIXED)) {
      o->marked &= ~MARK_LIVE;
      p = &o->next;
    } else {
      *p = o->next;
      freeobject(o);
    }
  }
  // This pass must come before the string table pass. That pass frees dead strings and clears the
  // live bit of survivors, and this one reads both marks and nextglobal. Unlinking here frees
  // nothing.
  TString **g = &L->rootglobal;
  while (*g) {
    TString *ts = *g;
    if (ts->marked & (MARK_LIVE | MARK_FIXED)) g = &ts->nextglobal;
    else *g = ts->nextglobal;
  }
  for (uint32_t i = 0; i < L->strsize; i++) {
    TString **s = &L->strt[i];
    while (*s) {
      TString *ts = *s;
      if (ts->marked & (MARK_LIVE | MARK_FIXED)) {
        ts->marked &= ~MARK_LIVE;
        s = &ts->hnext;
      } else {
        *s = ts->hnext;
        luaS_freestring(ts);
      }
    }
  }
  for (uint32_t i = 0; i < L->udsize; i++) {
    Udata **u = &L->udt[i];
    while (*u) {
      Udata *ud = *u;
      if (ud->marked & MARK_LIVE) {
        ud->marked &= ~MARK_LIVE;
        u = &ud->hnext;
      } else {
        *u = ud->hnext;
        luaS_freeudata(ud);
      }
    }
  }
}

/* A collection under way; one that an exception cuts short (from a gc
** method of the program: script errors there are caught) leaves no marks. */
struct Collecting {
  // The count of exceptions in flight at the start. A higher count in the destructor means that
  // this collection is being unwound, so its live bits are cleared and the next marking starts
  // clean.
  int unwinding = std::uncaught_exceptions();
  Collecting() { L->gcrunning = 1; }
  ~Collecting() {
    L->gcrunning = 0;
    if (std::uncaught_exceptions() > unwinding) unmarkall();
  }
};

long luaC_collect(long limit) {
  // A collection started from inside a gc method does not nest; it frees nothing and reports 0.
  if (L->gcrunning) return 0;
  unsigned long before = L->nblocks;
  luai_spend(before * STEP_UNITS);
  {
    Collecting collecting;
    markroots();
    // When any method ran, marking is redone from scratch, since a method may have stored a dying
    // object where it can be reached again.
    if (callgcmethods(0)) {
      unmarkall();
      markroots();
    }
    clearrefs();
    sweep();
  }
  // With a limit of 0 and 300 blocks left, the threshold is 600. With a limit of 50 it is 350.
  if (limit > 0) L->GCthreshold = L->nblocks + (unsigned long)limit;
  else L->GCthreshold = 2 * L->nblocks;
  return (long)(before - L->nblocks);
}

void luaC_checkGC(void) {
  if (L->nblocks >= L->GCthreshold) luaC_collect(0);
}

void luaC_freeall(void) {
  // gcrunning stays set, so allocations made by the final methods start no collection. The methods
  // run for every table and userdata, dead or not.
  L->gcrunning = 1;
  try {
    callgcmethods(1);
  } catch (...) {
    /* a C++ exception from a gc method of the program: the state is going
    ** away, and what it holds is freed all the same */
  }
  while (L->rootgc) {
    GCObject *o = L->rootgc;
    L->rootgc = o->next;
    freeobject(o);
  }
  // Must come after the frees, since luaF_dropclosure puts freed closures back on the pools.
  luaH_freepools();
  luaF_drainpools();
  luaS_freeall();
}

int luaC_ref(const TValue *o, int lock) {
  // nil is not stored: -1 stands for it, and luaC_getref(-1) gives the nil value.
  if (ttype(o) == LUA_T_NIL) return -1;
  int ref;
  for (ref = 0; ref < L->refSize; ref++)
    if (L->refArray[ref].status == REF_FREE) break;
  if (ref == L->refSize) {
    // When no slot is free, the array doubles, starting at 16: with 16 slots in use it grows to
    // 32, and ref 16 is returned.
    int ns = L->refSize ? L->refSize * 2 : 16;
    L->refArray = luaM_reallocvector(L->refArray, ns, Ref);
    for (int i = L->refSize; i < ns; i++) L->refArray[i].status = REF_FREE;
    L->refSize = ns;
  }
  L->refArray[ref].o = *o;
  L->refArray[ref].status = lock ? REF_LOCK : REF_HOLD;
  return ref;
}

const TValue *luaC_getref(int ref) {
  if (ref == -1) return &luaO_nil;
  if (ref >= 0 && ref < L->refSize &&
      (L->refArray[ref].status == REF_LOCK || L->refArray[ref].status == REF_HOLD))
    return &L->refArray[ref].o;
  return NULL;
}

void luaC_unref(int ref) {
  if (ref >= 0 && ref < L->refSize) L->refArray[ref].status = REF_FREE;
}
