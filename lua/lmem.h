/*
** All memory of the library goes through one reallocation hook.
*/
#ifndef lmem_h
#define lmem_h

#include <stddef.h>

void *luaM_realloc(void *block, size_t size); /* raises "not enough memory" */
void luaM_free(void *block);
void *luaM_rawalloc(size_t size); /* NULL when the hook has no memory */

#define luaM_malloc(s) luaM_realloc(NULL, (s))
#define luaM_new(t) ((t *)luaM_malloc(sizeof(t)))
#define luaM_newvector(n, t) ((t *)luaM_malloc((size_t)(n) * sizeof(t)))
#define luaM_reallocvector(v, n, t) ((t *)luaM_realloc(v, (size_t)(n) * sizeof(t)))

/* Free lists of blocks of one size each, kept by the state for reuse: a
** script that makes and drops many small objects then neither pays the C
** library for each nor has the heap shrunk and regrown under it. All the
** lists of a state hold at most a fixed number of bytes. */
void *luaM_poolget(void **head, size_t bytes);          /* NULL: the list is empty */
void luaM_poolput(void **head, void *block, size_t bytes); /* frees it when the lists are full */
void luaM_pooldrain(void **head, size_t bytes);         /* frees the whole list */

/* A block owned by a scope: an error unwinding through it frees the block,
** unless it was handed on with release(). */
template <class T>
struct luaM_Block {
  T *p = nullptr;
  luaM_Block() = default;
  explicit luaM_Block(T *b) : p(b) {}
  luaM_Block(const luaM_Block &) = delete;
  luaM_Block &operator=(const luaM_Block &) = delete;
  ~luaM_Block() { luaM_free(p); }
  T *release() {
    T *b = p;
    p = nullptr;
    return b;
  }
};

#endif
