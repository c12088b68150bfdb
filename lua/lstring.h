/*
** Interned strings (which also carry the global variable of their name) and
** interned userdata (one object per pointer and tag).
*/
#ifndef lstring_h
#define lstring_h

#include "lobject.h"
#include "lstate.h"

void luaS_init(void);
TString *luaS_newlstr(const char *str, size_t l);
TString *luaS_new(const char *str);
TString *luaS_concat(const TString *a, const TString *b);
TString *luaS_newfixed(const char *str);
Udata *luaS_newudata(void *p, int tag);
Udata *luaS_findudata(void *p); /* any tag, or NULL */
void luaS_rawsetglobal(TString *ts, const TValue *v);
void luaS_freestring(TString *ts);
void luaS_freeudata(Udata *u);
void luaS_freeall(void);

/* The hash of a user datum's pointer, and the datum of a pointer and tag
** (NULL when none was made), inline for the field reads of bound records. */
inline uint32_t luaS_hashpointer(void *p) {
  uintptr_t x = (uintptr_t)p;
  x ^= x >> 17;
  x *= 0x9E3779B97F4A7C15ull;
  return (uint32_t)(x >> 32);
}

inline Udata *luaS_findudatatag(void *p, int tag) {
  for (Udata *u = L->udt[luaS_hashpointer(p) & (L->udsize - 1)]; u; u = u->hnext)
    if (u->p == p && u->utag == tag) return u;
  return NULL;
}

#define gcstringblocks(len) (1 + (unsigned long)(len) / 64)

#endif
