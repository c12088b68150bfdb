/*
** Mark-and-sweep garbage collection, run by an allocation count.
*/
#ifndef lgc_h
#define lgc_h

#include "lobject.h"

void luaC_link(GCObject *o);
void luaC_checkGC(void);
long luaC_collect(long limit); /* full collection; returns the blocks freed */
void luaC_freeall(void);       /* lua_close: gc methods of every object, then free all */
int luaC_ref(const TValue *o, int lock);
const TValue *luaC_getref(int ref); /* NULL for no object */
void luaC_unref(int ref);

#endif
