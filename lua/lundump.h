/*
** The loader of precompiled chunks (format version 0x31). Every function is
** verified before it can run.
*/
#ifndef lundump_h
#define lundump_h

#include "lobject.h"

struct LoadState {
  const uint8_t *p;
  const uint8_t *end;
  const char *name;
  size_t owed; /* bytes the entries still to come in open functions take at least */
};

void luaU_initload(LoadState *S, const char *buff, size_t size, const char *name);
Proto *luaU_undump1(LoadState *S); /* the next chunk, or NULL at the end */

/* raises "bad code in NAME: ..." unless the code is safe to run */
void luaU_verify(Proto *f, const char *name);

#endif
