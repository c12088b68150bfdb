/*
** Prototypes and closures.
*/
#include <stddef.h>

#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lstate.h"

Proto *luaF_newproto(void) {
  Proto *f = luaM_new(Proto);
  f->next = NULL;
  f->tt = LUA_T_PROTO;
  f->marked = 0;
  f->gclist = NULL;
  f->lineDefined = 0;
  f->ncode = 0;
  f->nconsts = 0;
  f->nlocvars = 0;
  f->maxupvalue = 0;
  f->source = NULL;
  f->code = NULL;
  f->consts = NULL;
  f->locvars = NULL;
  f->vcode = NULL;
  luaC_link(f);
  L->nblocks += gcprotoblocks;
  return f;
}

static size_t closurebytes(int nelems) {
  return sizeof(Closure) + (size_t)(nelems > 1 ? nelems - 1 : 0) * sizeof(TValue);
}

/* the pool of closures with nelems upvalues (those of 0 and 1 are one size); -1 for none */
static int closurepool(int nelems) {
  int k = nelems > 1 ? nelems - 1 : 0;
  return k < CLOSURE_POOLS ? k : -1;
}

Closure *luaF_newclosure(int nelems) {
  int k = closurepool(nelems);
  Closure *c = k >= 0 ? (Closure *)luaM_poolget(&L->closurepool[k], closurebytes(nelems)) : NULL;
  if (c == NULL) c = (Closure *)luaM_malloc(closurebytes(nelems));
  c->next = NULL;
  c->tt = LUA_T_CLOSURE;
  c->marked = 0;
  c->gclist = NULL;
  c->nupvalues = nelems;
  setnil(&c->fn);
  for (int i = 0; i < nelems; i++) setnil(&c->upvalue[i]);
  luaC_link(c);
  L->nblocks += gcclosureblocks;
  return c;
}

void luaF_freeproto(Proto *f) {
  L->nblocks -= gcprotoblocks;
  luaM_free(f->code);
  luaM_free(f->consts);
  luaM_free(f->locvars);
  luaM_free(f->vcode);
  luaM_free(f);
}

void luaF_freeclosure(Closure *c) {
  L->nblocks -= gcclosureblocks;
  int k = closurepool(c->nupvalues);
  if (k >= 0) luaM_poolput(&L->closurepool[k], c, closurebytes(c->nupvalues));
  else luaM_free(c);
}

void luaF_freepools(void) {
  for (int k = 0; k < CLOSURE_POOLS; k++) luaM_pooldrain(&L->closurepool[k], closurebytes(k + 1));
}

const char *luaF_getlocalname(const Proto *func, int local_number, int line) {
  const char *varname = NULL;
  const LocVar *lv = func->locvars;
  if (lv == NULL) return NULL;
  /* replay the activations up to the line: a stack of active names */
  const TString *active[256];
  int nactive = 0;
  for (int i = 0; i < func->nlocvars && lv[i].line <= line; i++) {
    if (lv[i].name) {
      if (nactive < 256) active[nactive++] = lv[i].name;
    } else if (nactive > 0) {
      nactive--;
    }
  }
  if (local_number >= 1 && local_number <= nactive) varname = active[local_number - 1]->data;
  return varname;
}
