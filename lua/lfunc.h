/*
** Function prototypes and closures.
*/
#ifndef lfunc_h
#define lfunc_h

#include "lobject.h"

#define gcprotoblocks 5
#define gcclosureblocks 1

Proto *luaF_newproto(void);
Closure *luaF_newclosure(int nelems);
void luaF_freeproto(Proto *f);
void luaF_freeclosure(Closure *c);
void luaF_freepools(void); /* the state closes */
/* name of the local_number-th local (from 1) active at line, or NULL */
const char *luaF_getlocalname(const Proto *func, int local_number, int line);

#endif
