/*
** Interned strings (which also carry the global variable of their name) and
** interned userdata (one object per pointer and tag).
*/
#ifndef lstring_h
#define lstring_h

#include "lobject.h"

void luaS_init(void);
TString *luaS_newlstr(const char *str, size_t l);
TString *luaS_new(const char *str);
TString *luaS_concat(const TString *a, const TString *b);
TString *luaS_newfixed(const char *str);
Udata *luaS_newudata(void *p, int tag);
Udata *luaS_findudata(void *p); /* any tag, or NULL */
Udata *luaS_findudatatag(void *p, int tag); /* NULL when none was made */
void luaS_rawsetglobal(TString *ts, const TValue *v);
void luaS_freestring(TString *ts);
void luaS_freeudata(Udata *u);
void luaS_freeall(void);

#define gcstringblocks(len) (1 + (unsigned long)(len) / 64)

#endif
