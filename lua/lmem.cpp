/*
** The memory hook. The default uses the C library; an embedding program can
** route every allocation of the library elsewhere.
*/
#include <stdlib.h>

#include "lmem.h"
#include "lua.h"

static void *default_realloc(void *block, size_t size) {
  if (size == 0) {
    free(block);
    return NULL;
  }
  return realloc(block, size);
}

static lua_ReallocHook realloc_hook = default_realloc;

lua_ReallocHook lua_setreallochook(lua_ReallocHook hook) {
  lua_ReallocHook old = realloc_hook;
  realloc_hook = hook ? hook : default_realloc;
  return old;
}

void *luaM_realloc(void *block, size_t size) {
  if (size == 0) {
    if (block) realloc_hook(block, 0);
    return NULL;
  }
  void *b = realloc_hook(block, size);
  if (b == NULL) lua_error("not enough memory");
  return b;
}

void luaM_free(void *block) {
  if (block) realloc_hook(block, 0);
}
