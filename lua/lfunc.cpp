/*
** Prototypes and closures: making them, freeing them, and the names of a
** function's locals.
*/
#include <stddef.h>
#include <string.h>

#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lstate.h"

/* what each object counts towards the collector's threshold */
enum { PROTO_WEIGHT = 5, CLOSURE_WEIGHT = 1 };

Proto *luaF_proto(void) {
  Proto *f = luaM_new(Proto);
  memset(static_cast<void *>(f), 0, sizeof(*f));
  f->tt = LUA_T_PROTO;
  f->vparams = -1; /* no executor's code yet */
  f->vroom = PTRDIFF_MAX;
  luaC_link(f);
  L->nblocks += PROTO_WEIGHT;
  return f;
}

void luaF_dropproto(Proto *f) {
  luaM_free(f->vcode);
  luaM_free(f->locvars);
  luaM_free(f->consts);
  luaM_free(f->code);
  luaM_free(f);
  L->nblocks -= PROTO_WEIGHT;
}

/* Closures of up to CLOSURE_POOLS sizes are kept for reuse. The record holds
** one upvalue already, so those of 0 and 1 upvalues share a size: shelf 0.*/
static int shelf(int nupvalues) {
  return nupvalues <= 1 ? 0 : nupvalues - 1;
}

static size_t closuresize(int nupvalues) {
  return sizeof(Closure) + (size_t)(shelf(nupvalues)) * sizeof(TValue);
}

static void **shelfhead(int nupvalues) {
  int s = shelf(nupvalues);
  return s < CLOSURE_POOLS ? &L->closurepool[s] : NULL;
}

Closure *luaF_closure(int nupvalues) {
  size_t bytes = closuresize(nupvalues);
  void **head = shelfhead(nupvalues);
  Closure *c = head ? (Closure *)luaM_poolget(head, bytes) : NULL;
  if (c == NULL) c = (Closure *)luaM_malloc(bytes);
  c->next = NULL;
  c->tt = LUA_T_CLOSURE;
  c->marked = 0;
  c->gclist = NULL;
  c->nupvalues = nupvalues;
  setnil(&c->fn);
  for (TValue *u = c->upvalue; u < c->upvalue + nupvalues; u++) setnil(u);
  luaC_link(c);
  L->nblocks += CLOSURE_WEIGHT;
  return c;
}

void luaF_dropclosure(Closure *c) {
  void **head = shelfhead(c->nupvalues);
  if (head) luaM_poolput(head, c, closuresize(c->nupvalues));
  else luaM_free(c);
  L->nblocks -= CLOSURE_WEIGHT;
}

void luaF_drainpools(void) {
  for (int s = 0; s < CLOSURE_POOLS; s++) luaM_pooldrain(&L->closurepool[s], closuresize(s + 1));
}

/* The local records are a bracketing: a name opens a local, a NULL record
** closes the innermost one. Walking them up to the line, the n-th active
** local is the last one opened at depth n that no close has reached since. */
const char *luaF_localname(const Proto *f, int n, int line) {
  if (f->locvars == NULL || n < 1) return NULL;
  int depth = 0;
  const TString *found = NULL;
  for (const LocVar *v = f->locvars; v < f->locvars + f->nlocvars && v->line <= line; v++) {
    if (v->name == NULL) {
      if (depth > 0 && depth-- == n) found = NULL;
    } else if (++depth == n) {
      found = v->name;
    }
  }
  return found ? found->data : NULL;
}
