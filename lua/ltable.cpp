/*
** Tables. The array part holds integer keys 1..sizearray; other keys live in
** the hash part, probed linearly from the key's main position. The hash part
** always keeps a free slot, so every probe ends.
*/
#include <string.h>

#include "ldo.h"
#include "lgc.h"
#include "lmem.h"
#include "lstate.h"
#include "ltable.h"

#define MAX_ARRAY_BITS 26

/* The most fields a table holds (13158023 hash slots at 70% load); a new
** key beyond them is "table overflow". A table with no more slots than
** that meets the limit in a rehash, which counts the fields; a larger one
** (a sparse array part beside a large hash part) counts them again when
** the new fields it was granted at its last count are spent. */
#define MAX_FIELDS 9210616u

static uint32_t mix64(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  return (uint32_t)x;
}

static uint32_t hashnum(real d) {
  if (d == 0) return 0; /* 0 and -0 are one key */
  if (d >= -9.2e18 && d <= 9.2e18) {
    int64_t i = (int64_t)d;
    if ((real)i == d) return mix64((uint64_t)i);
  }
  uint64_t bits;
  memcpy(&bits, &d, sizeof(bits));
  return mix64(bits);
}

static inline uint32_t hashkey(const TValue *k) {
  if (ttype(k) == LUA_T_STRING) return tsvalue(k)->hash; /* the commonest, first */
  switch (ttype(k)) {
    case LUA_T_NUMBER: return hashnum(nvalue(k));
    case LUA_T_CPROTO: return mix64((uint64_t)(uintptr_t)fvalue(k));
    default: return mix64((uint64_t)(uintptr_t)k->value.p);
  }
}

static inline int keyeq(const TValue *a, const TValue *b) {
  if (ttype(a) != ttype(b)) return 0;
  if (ttype(a) == LUA_T_NUMBER) return nvalue(a) == nvalue(b);
  if (ttype(a) == LUA_T_CPROTO) return fvalue(a) == fvalue(b);
  return a->value.p == b->value.p;
}

/* index in the array part (1-based), or 0 */
static inline uint32_t arrayindex(const Table *t, const TValue *key) {
  return ttype(key) == LUA_T_NUMBER ? luaH_arrayindex(t, nvalue(key)) : 0;
}

unsigned long luaH_blocks(const Table *t) {
  return 1 + ((unsigned long)t->sizearray + t->sizenode) / 16;
}

static uint32_t hashsize_for(uint32_t n) {
  if (n == 0) return 0;
  uint32_t size = 4;
  while (size * 3 / 4 <= n) size *= 2;
  return size;
}

/* the keys the hash part takes before the next one rehashes */
static inline uint32_t hashroom(const Table *t) {
  return t->sizenode * 3 / 4;
}

/* the table's new layout holds `live' fields at most */
static void settle(Table *t, uint32_t live) {
  if ((uint64_t)t->sizearray + hashroom(t) <= MAX_FIELDS) t->fieldroom = FIELDROOM_ANY;
  else t->fieldroom = MAX_FIELDS - live;
}

static uint32_t countfields(const Table *t) {
  uint32_t live = 0;
  for (uint32_t i = 0; i < t->sizearray; i++) live += ttype(&t->array[i]) != LUA_T_NIL;
  for (uint32_t i = 0; i < t->sizenode; i++) live += ttype(&t->node[i].val) != LUA_T_NIL;
  return live;
}

/* a new field in a table that counts them: the last of its room is taken
** only after a count shows the table has room */
static void claimfield(Table *t) {
  if (t->fieldroom == 0) {
    uint32_t live = countfields(t);
    if (live >= MAX_FIELDS) luaD_error("table overflow");
    t->fieldroom = MAX_FIELDS - live;
  }
  t->fieldroom--;
}

static void clearnodes(Node *n, uint32_t size) {
  for (uint32_t i = 0; i < size; i++) {
    setnil(&n[i].key);
    setnil(&n[i].val);
  }
}

/* Records, hash parts and array parts of small tables go back to pools of
** the state when freed and are handed out again before the C library is
** asked (see lmem). */
#define UNPOOLED 255 /* blockkind of a record too large for the pools */

/* the pool of a hash part of `size' slots among `pools': 0 for none, k for
** 2^(k+1); -1 when too large */
static int poolof(uint32_t size, int pools) {
  if (size == 0) return 0;
  int k = 30 - __builtin_clz(size);
  return k < pools ? k : -1;
}

static size_t recordbytes(uint32_t size) {
  return sizeof(Table) + (size_t)size * sizeof(Node);
}

/* the pool of an array part of n slots: pool k holds blocks of 2^k slots,
** the smallest that fits n; -1 for none */
static int arraypool(uint32_t n) {
  if (n == 0 || n > (1u << (ARRAY_POOLS - 1))) return -1;
  return n == 1 ? 0 : 32 - __builtin_clz(n - 1);
}

static TValue *newarray(uint32_t n) {
  int k = arraypool(n);
  if (k < 0) return luaM_newvector(n, TValue);
  TValue *a = (TValue *)luaM_poolget(&L->arraypool[k], sizeof(TValue) << k);
  return a ? a : luaM_newvector(1u << k, TValue);
}

static void freearray(TValue *a, uint32_t n) {
  int k = arraypool(n);
  if (a == NULL) return;
  if (k >= 0) luaM_poolput(&L->arraypool[k], a, sizeof(TValue) << k);
  else luaM_free(a);
}

/* an array part grown to n slots, its values kept */
static TValue *growarray(TValue *a, uint32_t oldn, uint32_t n) {
  if (a == NULL) return newarray(n);
  int k = arraypool(n);
  if (k < 0) return luaM_reallocvector(a, n, TValue); /* a pooled block is a whole block too */
  if (arraypool(oldn) == k) return a;
  TValue *b = newarray(n);
  memcpy(b, a, oldn * sizeof(TValue));
  freearray(a, oldn);
  return b;
}

void luaH_freepools(void) {
  for (int k = 0; k < RECORD_POOLS; k++) luaM_pooldrain(&L->tablepool[k], recordbytes(k ? 2u << k : 0));
  for (int k = 1; k < NODE_POOLS; k++) luaM_pooldrain(&L->nodepool[k], (size_t)(2u << k) * sizeof(Node));
  for (int k = 0; k < ARRAY_POOLS; k++) luaM_pooldrain(&L->arraypool[k], (size_t)(1u << k) * sizeof(TValue));
}

static Node *newnodes(uint32_t size) {
  if (size == 0) return NULL;
  int k = poolof(size, NODE_POOLS);
  Node *n = k > 0 ? (Node *)luaM_poolget(&L->nodepool[k], size * sizeof(Node)) : NULL;
  if (n == NULL) n = luaM_newvector(size, Node);
  clearnodes(n, size);
  return n;
}

/* A table made with room for fields has its first hash part in the same
** block: one allocation for the common small record. */
static inline Node *firstnodes(Table *t) {
  return (Node *)(t + 1);
}

static void freenodes(Table *t, Node *n, uint32_t size) {
  if (n == NULL || (t->blockkind != 0 && n == firstnodes(t))) return;
  int k = poolof(size, NODE_POOLS);
  if (k > 0) luaM_poolput(&L->nodepool[k], n, size * sizeof(Node));
  else luaM_free(n);
}

Table *luaH_new(int nhash) {
  uint32_t size = nhash > 0 ? hashsize_for((uint32_t)nhash) : 0;
  int k = poolof(size, RECORD_POOLS);
  Table *t = k >= 0 ? (Table *)luaM_poolget(&L->tablepool[k], recordbytes(size)) : NULL;
  if (t == NULL) t = (Table *)luaM_malloc(recordbytes(size));
  t->tt = LUA_T_ARRAY;
  t->marked = 0;
  t->blockkind = k >= 0 ? (uint8_t)k : UNPOOLED;
  t->htag = LUA_T_ARRAY;
  t->sizearray = 0;
  t->array = NULL;
  t->sizenode = size;
  t->node = NULL;
  t->nodeused = 0;
  t->fieldroom = FIELDROOM_ANY;
  if (size > 0) {
    t->node = firstnodes(t);
    clearnodes(t->node, size);
  }
  luaC_link(t);
  L->nblocks += luaH_blocks(t);
  return t;
}

void luaH_free(Table *t) {
  L->nblocks -= luaH_blocks(t);
  freearray(t->array, t->sizearray);
  freenodes(t, t->node, t->sizenode);
  int k = t->blockkind;
  if (k != UNPOOLED) luaM_poolput(&L->tablepool[k], t, recordbytes(k ? 2u << k : 0));
  else luaM_free(t);
}

static Node *findnode(const Table *t, const TValue *key) {
  if (t->sizenode == 0) return NULL;
  uint32_t mask = t->sizenode - 1;
  uint32_t i = hashkey(key) & mask;
  for (;;) {
    Node *n = &t->node[i];
    if (ttype(&n->key) == LUA_T_NIL) return NULL;
    if (keyeq(&n->key, key)) return n;
    i = (i + 1) & mask;
  }
}

const TValue *luaH_get(Table *t, const TValue *key) {
  if (ttype(key) == LUA_T_STRING) return luaH_getstr(t, tsvalue(key));
  uint32_t i = arrayindex(t, key);
  if (i) return &t->array[i - 1];
  Node *n = findnode(t, key);
  return n ? &n->val : &luaO_nil;
}

/* places a key known to be absent; the hash part has room */
static TValue *newkey(Table *t, const TValue *key) {
  uint32_t mask = t->sizenode - 1;
  uint32_t i = hashkey(key) & mask;
  Node *reuse = NULL;
  for (;;) {
    Node *n = &t->node[i];
    if (ttype(&n->key) == LUA_T_NIL) break;
    if (reuse == NULL && ttype(&n->val) == LUA_T_NIL) reuse = n;
    i = (i + 1) & mask;
  }
  Node *n = reuse;
  if (n == NULL) {
    n = &t->node[i];
    t->nodeused++;
    lua_assert(t->nodeused < t->sizenode);
  }
  n->key = *key;
  setnil(&n->val);
  return &n->val;
}

/* the slice of the array-size histogram a key 1..2^MAX_ARRAY_BITS counts
** in: b with 2^(b-1) < k <= 2^b */
static inline int slice(uint32_t k) {
  return k <= 1 ? 0 : 32 - __builtin_clz(k - 1);
}

static void countint(const TValue *key, uint32_t *nums) {
  if (ttype(key) != LUA_T_NUMBER) return;
  real d = nvalue(key);
  if (d < 1 || d > (real)(1u << MAX_ARRAY_BITS)) return;
  uint32_t k = (uint32_t)d;
  if ((real)k != d) return;
  nums[slice(k)]++;
}

/* counts the used slots of the array part into the histogram, a slice at a time */
static uint32_t countarray(const Table *t, uint32_t *nums) {
  uint32_t total = 0, i = 0;
  for (int b = 0; i < t->sizearray; b++) {
    uint32_t end = b <= MAX_ARRAY_BITS ? 1u << b : t->sizearray;
    if (end > t->sizearray) end = t->sizearray;
    uint32_t used = 0;
    for (; i < end; i++) used += ttype(&t->array[i]) != LUA_T_NIL;
    if (b <= MAX_ARRAY_BITS) nums[b] += used; /* keys above the largest array are not counted */
    total += used;
  }
  return total;
}

static void resize(Table *t, uint32_t nasize, uint32_t nhsize) {
  uint32_t oldasize = t->sizearray, oldhsize = t->sizenode;
  Node *oldnode = t->node;
  luaM_Block<Node> newnode(newnodes(nhsize));
  TValue *oldarray = t->array, *array;
  if (nasize >= oldasize) {
    /* a growing array keeps its slots where it stands: no copy, and the
    ** allocator can often extend the block in place */
    if (nasize == oldasize) array = oldarray;
    else array = growarray(oldarray, oldasize, nasize);
    oldarray = NULL;
    for (uint32_t i = oldasize; i < nasize; i++) setnil(&array[i]);
  } else {
    array = nasize ? newarray(nasize) : NULL;
    if (nasize) memcpy(array, t->array, nasize * sizeof(TValue));
  }
  L->nblocks -= luaH_blocks(t);
  t->array = array;
  t->sizearray = nasize;
  t->node = newnode.release();
  t->sizenode = nhsize;
  t->nodeused = 0;
  L->nblocks += luaH_blocks(t);
  for (uint32_t i = nasize; i < oldasize; i++) {
    if (ttype(&oldarray[i]) != LUA_T_NIL) {
      TValue k;
      setnumber(&k, i + 1);
      *newkey(t, &k) = oldarray[i];
    }
  }
  for (uint32_t i = 0; i < oldhsize; i++) {
    Node *old = &oldnode[i];
    if (ttype(&old->val) == LUA_T_NIL) continue;
    uint32_t ai = arrayindex(t, &old->key);
    if (ai) t->array[ai - 1] = old->val;
    else *newkey(t, &old->key) = old->val;
  }
  freearray(oldarray, oldasize);
  freenodes(t, oldnode, oldhsize);
}

/* the largest power of 2 whose slots would be more than half used, and how
** many of the counted keys it holds; no more than `total' keys were counted,
** so no size above twice that can qualify; nor one above the limit. */
static uint32_t arraysize(const uint32_t *nums, uint32_t total, uint32_t *inarray) {
  uint32_t acc = 0, nasize = 0;
  *inarray = 0;
  for (int b = 0; b <= MAX_ARRAY_BITS && (1u << b) / 2 < total; b++) {
    acc += nums[b];
    if (acc > (1u << b) / 2 && (1u << b) <= MAX_FIELDS) {
      nasize = 1u << b;
      *inarray = acc;
    }
  }
  return nasize;
}

/* new sizes for the live fields plus one more key */
static void rehash(Table *t, const TValue *extra) {
  uint32_t nums[MAX_ARRAY_BITS + 1];
  memset(nums, 0, sizeof(nums));
  uint32_t total = 1;
  countint(extra, nums);
  total += countarray(t, nums);
  for (uint32_t i = 0; i < t->sizenode; i++) {
    if (ttype(&t->node[i].val) != LUA_T_NIL) {
      countint(&t->node[i].key, nums);
      total++;
    }
  }
  if (total > MAX_FIELDS) luaD_error("table overflow");
  uint32_t inarray;
  uint32_t nasize = arraysize(nums, total, &inarray);
  resize(t, nasize, hashsize_for(total - inarray));
  settle(t, total);
}

TValue *luaH_set(Table *t, const TValue *key) {
  TValue *v;
  if (ttype(key) == LUA_T_STRING) {
    v = luaH_findstr(t, tsvalue(key));
  } else {
    uint32_t i = arrayindex(t, key);
    if (i) {
      v = &t->array[i - 1];
    } else {
      Node *n = findnode(t, key);
      v = n ? &n->val : NULL;
    }
  }
  if (v) {
    if (!luaH_freestore(t, v)) claimfield(t);
    return v;
  }
  if (t->nodeused + 1 > hashroom(t)) {
    rehash(t, key); /* counted the key in */
    uint32_t i = arrayindex(t, key);
    if (i) return &t->array[i - 1];
  } else if (t->fieldroom != FIELDROOM_ANY) {
    claimfield(t);
  }
  return newkey(t, key);
}

TValue *luaH_setint(Table *t, int key) {
  if (key >= 1 && (uint32_t)key <= t->sizearray && luaH_freestore(t, &t->array[key - 1]))
    return &t->array[key - 1];
  TValue k;
  setnumber(&k, key);
  return luaH_set(t, &k);
}

/* The values v[0..n-1] at 1..n and the field `field' = n, built in one go
** but laid out exactly as reserving n array slots, storing the values and
** then setting the field (which finds no room and rehashes) would. */
Table *luaH_newargs(const TValue *v, int n, TString *field) {
  TValue key, count;
  setstring(&key, field);
  setnumber(&count, n);
  if (n <= 0) {
    Table *t = luaH_new(1);
    *luaH_set(t, &key) = count;
    return t;
  }
  uint32_t nums[MAX_ARRAY_BITS + 1];
  memset(nums, 0, sizeof(nums));
  uint32_t total = 1;
  for (int i = 0; i < n; i++) {
    if (ttype(&v[i]) == LUA_T_NIL) continue;
    total++;
    if ((uint32_t)i < (1u << MAX_ARRAY_BITS)) nums[slice((uint32_t)i + 1)]++;
  }
  uint32_t inarray;
  uint32_t nasize = arraysize(nums, total, &inarray);
  Table *t = luaH_new((int)(total - inarray));
  if (nasize > 0) {
    TValue *array = newarray(nasize);
    L->nblocks -= luaH_blocks(t);
    t->array = array;
    t->sizearray = nasize;
    L->nblocks += luaH_blocks(t);
    uint32_t copied = nasize < (uint32_t)n ? nasize : (uint32_t)n;
    memcpy(t->array, v, copied * sizeof(TValue));
    for (uint32_t i = copied; i < nasize; i++) setnil(&t->array[i]);
  }
  for (uint32_t i = nasize; i < (uint32_t)n; i++) {
    if (ttype(&v[i]) == LUA_T_NIL) continue;
    TValue k;
    setnumber(&k, i + 1);
    *newkey(t, &k) = v[i];
  }
  *newkey(t, &key) = count;
  settle(t, total);
  return t;
}

/* room for the keys 1..n in the array part (list constructors) */
void luaH_reservearray(Table *t, uint32_t n) {
  if (n <= t->sizearray) return;
  if ((uint64_t)n + t->nodeused > MAX_FIELDS) luaD_error("table overflow");
  uint32_t live = t->sizearray + t->nodeused; /* at most */
  uint32_t nh = t->sizenode;
  if (t->nodeused == 0) nh = 0;
  resize(t, n, nh);
  settle(t, live);
}

int luaH_next(Table *t, const TValue *key, TValue *k, TValue *v) {
  uint32_t i;
  if (ttype(key) == LUA_T_NIL) i = 0;
  else if ((i = arrayindex(t, key)) != 0) {
    if (ttype(&t->array[i - 1]) == LUA_T_NIL) return -1;
  } else {
    Node *n = findnode(t, key);
    if (n == NULL || ttype(&n->val) == LUA_T_NIL) return -1;
    i = t->sizearray + (uint32_t)(n - t->node) + 1;
  }
  uint32_t pos = i;
  return luaH_iterate(t, &pos, k, v);
}

int luaH_iterate(Table *t, uint32_t *pos, TValue *k, TValue *v) {
  struct Spend {
    uint32_t *at, from;
    ~Spend() { luai_spend(*at - from); } /* the slots passed over */
  } spend{pos, *pos};
  for (; *pos < t->sizearray; (*pos)++) {
    if (ttype(&t->array[*pos]) != LUA_T_NIL) {
      setnumber(k, *pos + 1);
      *v = t->array[(*pos)++];
      return 1;
    }
  }
  for (uint32_t i = *pos - t->sizearray; i < t->sizenode; i++) {
    if (ttype(&t->node[i].val) != LUA_T_NIL) {
      *k = t->node[i].key;
      *v = t->node[i].val;
      *pos = t->sizearray + i + 1;
      return 1;
    }
  }
  *pos = t->sizearray + t->sizenode;
  return 0;
}
