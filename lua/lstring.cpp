/*
** String and userdata tables: chained hash tables that double when full.
*/
#include <string.h>

#include "ldo.h"
#include "lgc.h"
#include "lmem.h"
#include "lstate.h"
#include "lstring.h"

/* long strings are hashed on 32 sampled bytes: building strings piece by
** piece must not cost a full pass over every intermediate result */
static uint32_t hash_bytes(const char *s, size_t l) {
  uint32_t h = 2166136261u ^ (uint32_t)l;
  size_t step = (l >> 5) + 1;
  for (size_t i = l; i >= step; i -= step) h = (h ^ (uint8_t)s[i - 1]) * 16777619u;
  return h;
}


void luaS_init(void) {
  /* each size is set once its table exists: a failed open frees what is there */
  L->strt = luaM_newvector(64, TString *);
  memset(L->strt, 0, 64 * sizeof(TString *));
  L->strsize = 64;
  L->udt = luaM_newvector(16, Udata *);
  memset(L->udt, 0, 16 * sizeof(Udata *));
  L->udsize = 16;
}

/* doubles a chained hash table of objects with `hash' and `hnext' fields */
template <class T>
static void grow(T **&table, uint32_t &size) {
  uint32_t ns = size * 2;
  T **nt = luaM_newvector(ns, T *);
  memset(nt, 0, ns * sizeof(T *));
  for (uint32_t i = 0; i < size; i++) {
    T *o = table[i];
    while (o) {
      T *next = o->hnext;
      uint32_t h = o->hash & (ns - 1);
      o->hnext = nt[h];
      nt[h] = o;
      o = next;
    }
  }
  luaM_free(table);
  table = nt;
  size = ns;
}

/* str may be NULL when l is 0 (an empty buffer) */
static TString *find(const char *str, size_t l, uint32_t h) {
  for (TString *ts = L->strt[h & (L->strsize - 1)]; ts; ts = ts->hnext)
    if (ts->len == l && ts->hash == h && (l == 0 || memcmp(str, ts->data, l) == 0)) return ts;
  return NULL;
}

static TString *newstring(size_t l) {
  TString *ts = (TString *)luaM_malloc(sizeof(TString) + l);
  ts->next = NULL;
  ts->tt = LUA_T_STRING;
  ts->marked = 0;
  ts->reserved = 0;
  ts->isglobal = 0;
  ts->len = l;
  ts->constindex = -1;
  ts->nextglobal = NULL;
  setnil(&ts->gval);
  ts->data[l] = '\0';
  return ts;
}

/* the table grows before a string is made, so that running out of memory
** there leaves no string that belongs to nobody */
static void reserve(void) {
  if (L->strnuse >= L->strsize) grow(L->strt, L->strsize);
}

static void link(TString *ts, uint32_t h) {
  lua_assert(L->strnuse < L->strsize);
  ts->hash = h;
  uint32_t slot = h & (L->strsize - 1);
  ts->hnext = L->strt[slot];
  L->strt[slot] = ts;
  L->strnuse++;
  L->nblocks += gcstringblocks(ts->len);
}

TString *luaS_newlstr(const char *str, size_t l) {
  luai_spend(l);
  uint32_t h = hash_bytes(str, l);
  TString *ts = find(str, l, h);
  if (ts) return ts;
  reserve();
  ts = newstring(l);
  if (l > 0) memcpy(ts->data, str, l);
  link(ts, h);
  return ts;
}

TString *luaS_concat(const TString *a, const TString *b) {
  size_t l = a->len + b->len;
  luai_spend(l);
  reserve();
  TString *ts = newstring(l);
  memcpy(ts->data, a->data, a->len);
  memcpy(ts->data + a->len, b->data, b->len);
  uint32_t h = hash_bytes(ts->data, l);
  TString *old = find(ts->data, l, h);
  if (old) {
    luaM_free(ts);
    return old;
  }
  link(ts, h);
  return ts;
}

TString *luaS_new(const char *str) {
  return luaS_newlstr(str, strlen(str));
}

TString *luaS_newfixed(const char *str) {
  TString *ts = luaS_new(str);
  ts->marked |= MARK_FIXED;
  return ts;
}

void luaS_rawsetglobal(TString *ts, const TValue *v) {
  if (!ts->isglobal) {
    ts->isglobal = 1;
    ts->nextglobal = L->rootglobal;
    L->rootglobal = ts;
  }
  ts->gval = *v;
}

void luaS_freestring(TString *ts) {
  L->nblocks -= gcstringblocks(ts->len);
  L->strnuse--;
  luaM_free(ts);
}

Udata *luaS_newudata(void *p, int tag) {
  Udata *found = luaS_findudatatag(p, tag);
  if (found) return found;
  uint32_t h = luaS_hashpointer(p);
  if (L->udnuse >= L->udsize) grow(L->udt, L->udsize);
  Udata *u = luaM_new(Udata);
  u->next = NULL;
  u->tt = LUA_T_USERDATA;
  u->marked = 0;
  u->p = p;
  u->utag = tag;
  u->hash = h;
  uint32_t slot = h & (L->udsize - 1);
  u->hnext = L->udt[slot];
  L->udt[slot] = u;
  L->udnuse++;
  L->nblocks += 1;
  return u;
}

Udata *luaS_findudata(void *p) {
  uint32_t h = luaS_hashpointer(p);
  for (Udata *u = L->udt[h & (L->udsize - 1)]; u; u = u->hnext)
    if (u->p == p) return u;
  return NULL;
}

void luaS_freeudata(Udata *u) {
  L->nblocks -= 1;
  L->udnuse--;
  luaM_free(u);
}

void luaS_freeall(void) {
  for (uint32_t i = 0; i < L->strsize; i++) {
    TString *ts = L->strt[i];
    while (ts) {
      TString *next = ts->hnext;
      luaM_free(ts);
      ts = next;
    }
  }
  for (uint32_t i = 0; i < L->udsize; i++) {
    Udata *u = L->udt[i];
    while (u) {
      Udata *next = u->hnext;
      luaM_free(u);
      u = next;
    }
  }
  luaM_free(L->strt);
  luaM_free(L->udt);
  L->strt = NULL;
  L->udt = NULL;
}
