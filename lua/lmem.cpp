/*
** The memory hook. The default uses the C library; an embedding program can
** route every allocation of the library elsewhere.
*/
#include <stdlib.h>

#include <string.h>

#include "lmem.h"
#include "lstate.h"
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

#define POOL_LIMIT ((size_t)16 << 20)

/* Under the address sanitizer nothing is pooled: every freed block goes back
** at once, so that a use after free is caught there. */
#if defined(__SANITIZE_ADDRESS__)
#define POOLS_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOLS_OFF 1
#endif
#endif
#ifndef POOLS_OFF
#define POOLS_OFF 0
#endif

/* a pooled block's link to the next lives in its first word */
void *luaM_poolget(void **head, size_t bytes) {
  void *b = *head;
  if (b == NULL) return NULL;
  memcpy(head, b, sizeof(void *));
  L->pooledbytes -= bytes;
  return b;
}

void luaM_poolput(void **head, void *block, size_t bytes) {
  if (POOLS_OFF || L->pooledbytes + bytes > POOL_LIMIT) {
    luaM_free(block);
    return;
  }
  memcpy(block, head, sizeof(void *));
  *head = block;
  L->pooledbytes += bytes;
}

void luaM_pooldrain(void **head, size_t bytes) {
  while (void *b = luaM_poolget(head, bytes)) luaM_free(b);
}
