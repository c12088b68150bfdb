/*
** The memory hook. The default uses the C library; an embedding program can
** route every allocation of the library elsewhere.
*/
#include <stdlib.h>

#include <string.h>

#include "lmem.h"
#include "lstate.h"
#include "lua.h"

/* The C library's heap gives memory back whenever more than its trim
** threshold lies free at its top, and hands blocks above its mapping
** threshold to the system one by one. A collection that frees the newest
** blocks then shrinks the heap, and the next allocations grow it again: a
** system call and fresh pages per collection. Freeing a mapped block raises
** both thresholds to that block's size (the trim one to twice it), up to
** the library's ceiling of 32 MiB; so the default hook begins with one such
** block, never touched, and from then on the heap grows and shrinks in
** steps of tens of megabytes. */
#define HEAP_STEP (((size_t)32 << 20) - ((size_t)64 << 10))

static void raise_heap_step(void) {
  static int raised = 0;
  if (raised) return;
  raised = 1;
  void *volatile step = malloc(HEAP_STEP); /* volatile: the pair must not be optimised away */
  free(step);
}

static void *default_realloc(void *block, size_t size) {
  raise_heap_step();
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

void *luaM_rawalloc(size_t size) {
  return realloc_hook(NULL, size);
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
  void *next;
  memcpy(&next, b, sizeof(void *));
  *head = next;
  /* the block was freed long ago and is cold; the next one will be wanted soon */
  if (next) __builtin_prefetch(next, 1);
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
