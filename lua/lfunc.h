/*
** Function prototypes (compiled code) and closures (a function with the
** values of its upvalues).
*/
#ifndef lfunc_h
#define lfunc_h

#include "lobject.h"

Proto *luaF_proto(void);          /* empty, linked for the collector */
Closure *luaF_closure(int nupvalues); /* fn and the upvalues nil */
void luaF_dropproto(Proto *f);
void luaF_dropclosure(Closure *c);
void luaF_drainpools(void); /* the state closes */
/* the name of the n-th local (from 1) active at line, or NULL */
const char *luaF_localname(const Proto *f, int n, int line);

#endif
