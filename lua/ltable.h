/*
** Tables: an array part for the keys 1..n and an open-addressed hash part.
** Keys of removed fields stay in place (with a nil value) until a rehash.
*/
#ifndef ltable_h
#define ltable_h

#include "lobject.h"

/* A table whose slots, array part and hash part's room together, are no
** more than the most fields a table holds cannot pass that limit without a
** rehash, which counts. A larger one has `fieldroom': the new fields it takes
** before it counts them again. */
#define FIELDROOM_ANY UINT32_MAX /* the slots alone keep the table within the limit */

Table *luaH_new(int nhash);
void luaH_free(Table *t);
void luaH_freepools(void); /* the state closes */
const TValue *luaH_get(Table *t, const TValue *key); /* nilobject if absent */
TValue *luaH_set(Table *t, const TValue *key); /* key must not be nil */
TValue *luaH_setint(Table *t, int key);
void luaH_reservearray(Table *t, uint32_t n);
Table *luaH_newargs(const TValue *v, int n, TString *field); /* a vararg table */
/* 1: *k, *v hold the field after key (nil: the first); 0: no more; -1: key not found */
int luaH_next(Table *t, const TValue *key, TValue *k, TValue *v);
/* the next field with a value at or after position *pos; 0 at the end */
int luaH_iterate(Table *t, uint32_t *pos, TValue *k, TValue *v);
unsigned long luaH_blocks(const Table *t);

/* the 1-based index in the array part of the number key d, or 0 */
inline uint32_t luaH_arrayindex(const Table *t, real d) {
  /* bounded first, so that the conversion is defined; then the unsigned
  ** bound on the int needs no conversion of the size */
  if (!(d >= 1 && d < 2147483648.0)) return 0;
  int32_t i = (int32_t)d;
  return ((real)i == d && (uint32_t)i <= t->sizearray) ? (uint32_t)i : 0;
}

/* may a value be stored into this slot of t without luaH_set? Not when it
** would make a new field of a table that counts them */
inline bool luaH_freestore(const Table *t, const TValue *slot) {
  return ttype(slot) != LUA_T_NIL || t->fieldroom == FIELDROOM_ANY;
}

/* the slot of a field by name, whether its value is nil or not; NULL when
** the name is not a key */
inline TValue *luaH_findstr(const Table *t, const TString *key) {
  if (t->sizenode == 0) return NULL;
  uint32_t mask = t->sizenode - 1;
  for (uint32_t i = key->hash & mask;; i = (i + 1) & mask) {
    Node *n = &t->node[i];
    if (ttype(&n->key) == LUA_T_STRING && tsvalue(&n->key) == key) return &n->val;
    if (ttype(&n->key) == LUA_T_NIL) return NULL;
  }
}

/* the commonest look-up, a field by name, inline */
inline const TValue *luaH_getstr(const Table *t, const TString *key) {
  const TValue *v = luaH_findstr(t, key);
  return v ? v : &luaO_nil;
}

#endif
