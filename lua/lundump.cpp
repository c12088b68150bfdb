/*
** Loading precompiled chunks. All words are big-endian, 2 or 4 bytes wide,
** whatever the host's int and long are.
*/
#include <limits.h>
#include <string.h>

#include "ldo.h"
#include "lfunc.h"
#include "lmem.h"
#include "lstate.h"
#include "lstring.h"
#include "lundump.h"

// The first byte every chunk must have; luaU_undump1 rejects a chunk that starts with anything
// else.
#define ID_CHUNK 27
#define SIGNATURE "Lua"
// VERSION0 and VERSION bound the accepted versions; since both are equal, loadheader accepts only
// a chunk of version 0x31.
#define VERSION 0x31
#define VERSION0 0x31
#define ID_NUMBER 'd'
#define SIZEOF_NUMBER 8
// Read back with loadnumber, this must compare exactly equal, so a chunk whose reals differ in
// byte order or format fails in loadheader.
#define TEST_NUMBER 3.14159265358979323846E8
/* as deep as the compiler nests functions; loading and verifying a level
** take well under 1 KB of C stack each (a few KB in sanitizer builds) */
#define MAX_NESTING 1200

void luaU_initload(LoadState *S, const char *buff, size_t size, const char *name) {
  S->p = (const uint8_t *)buff;
  S->end = S->p + size;
  S->name = name;
  S->owed = 0;
}

[[noreturn]] static void unexpected_eof(LoadState *S) {
  luaD_verror("unexpected end of file in %.50s", S->name);
}

static void need(LoadState *S, size_t n) {
  // Comparing the bytes left, rather than forming S->p + n, keeps the test from pointing past the
  // buffer for a huge n.
  if ((size_t)(S->end - S->p) < n) unexpected_eof(S);
}

/* A count read from the chunk sizes a vector only once the bytes its entries
** take at least are there, besides those the enclosing functions' entries
** still to come take: a short chunk allocates nothing for entries it lacks,
** nor nested functions for constants the stream cannot hold. */
static void needentries(LoadState *S, size_t count, size_t minsize) {
  size_t left = (size_t)(S->end - S->p);
  // Testing left < owed first keeps left - owed from wrapping. With 10 bytes left, 4 owed and
  // minsize 4, at most (10 - 4) / 4 = 1 entry is allowed.
  if (left < S->owed || count > (left - S->owed) / minsize) unexpected_eof(S);
}

static int loadbyte(LoadState *S) {
  need(S, 1);
  return *S->p++;
}

static unsigned loadword(LoadState *S) {
  need(S, 2);
  // Big-endian: bytes 0x01 0x02 give 0x0102, that is 258.
  unsigned w = ((unsigned)S->p[0] << 8) | S->p[1];
  S->p += 2;
  return w;
}

static unsigned long loadlong(LoadState *S) {
  // The high word is read in its own statement because the two loadword calls in one expression
  // would be unsequenced.
  unsigned long hi = loadword(S);
  return (hi << 16) | loadword(S);
}

static real loadnumber(LoadState *S) {
  need(S, 8);
  uint64_t bits = 0;
  // The 8 bytes are assembled most significant first and their bits are then copied into the real
  // unchanged.
  for (int i = 0; i < 8; i++) bits = (bits << 8) | S->p[i];
  S->p += 8;
  real r;
  memcpy(&r, &bits, sizeof(r));
  return r;
}

/* NULL for the absent string (size 0) */
static TString *loadstring(LoadState *S) {
  unsigned size = loadword(S);
  if (size == 0) return NULL;
  need(S, size);
  // The stored size counts one byte past the text: size 4 makes a 3-character string, and all 4
  // bytes are skipped.
  TString *ts = luaS_newlstr((const char *)S->p, size - 1);
  S->p += size;
  return ts;
}

static const char *constname(int t) {
  switch (t) {
    case LUA_T_USERDATA: return "userdata";
    case LUA_T_NUMBER: return "number";
    case LUA_T_STRING: return "string";
    case LUA_T_ARRAY: return "table";
    case LUA_T_PROTO: case LUA_T_CPROTO: return "function";
    case LUA_T_NIL: return "nil";
    default: return "?";
  }
}

static Proto *loadfunction(LoadState *S, int level) {
  // Nesting is limited before any further recursion, so a deeply nested chunk fails here instead
  // of exhausting the C stack.
  if (level > MAX_NESTING) luaD_verror("bad code in %.50s: too many nested functions", S->name);
  Proto *tf = luaF_proto();
  tf->lineDefined = (int)loadword(S);
  tf->source = loadstring(S);
  if (tf->source == NULL) tf->source = luaS_new(S->name);
  unsigned long ncode = loadlong(S);
  // The code bytes must be present before anything is allocated for them; the vector has at least
  // one byte, so empty code still gets a buffer.
  need(S, ncode);
  if (ncode > INT_MAX) luaD_verror("bad code in %.50s: function too long", S->name);
  tf->code = luaM_newvector(ncode > 0 ? ncode : 1, uint8_t);
  memcpy(tf->code, S->p, ncode);
  tf->ncode = (int)ncode;
  S->p += ncode;
  unsigned nlocvars = loadword(S);
  needentries(S, nlocvars, 4); /* line and string size */
  if (nlocvars > 0) {
    tf->locvars = luaM_newvector(nlocvars, LocVar);
    for (unsigned i = 0; i < nlocvars; i++) {
      tf->locvars[i].line = (int)loadword(S);
      tf->locvars[i].name = loadstring(S);
      // Raising nlocvars one entry at a time keeps it equal to the entries already filled when a
      // later read raises.
      tf->nlocvars = (int)i + 1;
    }
  }
  unsigned nconsts = loadword(S);
  needentries(S, nconsts, 1); /* type byte */
  if (nconsts > 0) {
    tf->consts = luaM_newvector(nconsts, TValue);
    // All constants are nil and counted before the first is read, so an error raised partway
    // leaves no unset value in the vector.
    for (unsigned i = 0; i < nconsts; i++) setnil(&tf->consts[i]);
    tf->nconsts = (int)nconsts;
    // Each constant still owes its type byte; nested functions read below see these bytes through
    // needentries and cannot claim them.
    S->owed += nconsts;
    for (unsigned i = 0; i < nconsts; i++) {
      TValue *o = &tf->consts[i];
      S->owed--;
      // Type tags are negative, so the byte stores their magnitude.
      int t = -loadbyte(S);
      switch (t) {
        case LUA_T_NUMBER:
          setnumber(o, loadnumber(S));
          break;
        case LUA_T_STRING: {
          TString *ts = loadstring(S);
          if (ts == NULL)
            luaD_verror("bad constant #%u in %.50s: type=%d [%s]", i, S->name, t, "no string");
          setstring(o, ts);
          break;
        }
        case LUA_T_PROTO:
          o->value.tf = loadfunction(S, level + 1);
          o->ttype = LUA_T_PROTO;
          break;
        case LUA_T_NIL:
          setnil(o);
          break;
        default:
          luaD_verror("bad constant #%u in %.50s: type=%d [%s]", i, S->name, t, constname(t));
      }
    }
  }
  return tf;
}

static void loadheader(LoadState *S) {
  need(S, 3);
  if (memcmp(S->p, SIGNATURE, 3) != 0) luaD_verror("bad signature in %.50s", S->name);
  S->p += 3;
  int version = loadbyte(S);
  if (version > VERSION)
    luaD_verror("%.50s too new: version=0x%02x; expected at most 0x%02x", S->name, version, VERSION);
  if (version < VERSION0)
    luaD_verror("%.50s too old: version=0x%02x; expected at least 0x%02x", S->name, version, VERSION0);
  int id = loadbyte(S);
  int sizeofR = loadbyte(S);
  if (id != ID_NUMBER || sizeofR != SIZEOF_NUMBER)
    luaD_verror("unknown number signature in %.50s: read 0x%02x%02x; expected 0x%02x%02x", S->name,
                id, sizeofR, ID_NUMBER, SIZEOF_NUMBER);
  real f = loadnumber(S);
  if (f != TEST_NUMBER)
    luaD_verror("unknown number representation in %.50s: read %g; expected %g", S->name, f,
                TEST_NUMBER);
}

Proto *luaU_undump1(LoadState *S) {
  // NULL once no bytes remain, so a buffer holding several chunks is loaded one call at a time.
  if (S->p >= S->end) return NULL;
  if (*S->p++ != ID_CHUNK) luaD_verror("%.50s is not a Lua binary file", S->name);
  S->owed = 0;
  loadheader(S);
  Proto *tf = loadfunction(S, 0);
  luaU_verify(tf, S->name);
  // The main function has no enclosing function to supply upvalues; maxupvalue is the count the
  // verifier just computed.
  if (tf->maxupvalue > 0) luaD_verror("bad code in %.50s: main function uses upvalues", S->name);
  return tf;
}
