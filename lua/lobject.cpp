/*
** What every value shares: the nil constant, raw equality, the names of the
** types and the text forms of numbers.
*/
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include "ldo.h"
#include "lobject.h"

const TValue luaO_nil = {{0}, LUA_T_NIL};

#if DREL_CHECKS
void luaO_checkfailed(const char *what, const char *file, int line) {
  fprintf(stderr, "lua: internal check failed: %s (%s:%d)\n", what, file, line);
  abort();
}
#endif

/* the name of each type, indexed by -type (closures are functions too) */
static const char *const kindnames[] = {
  "userdata", "number", "string", "table", "function", "function", "nil", "function",
};

const char *luaO_kindname(const TValue *o) {
  int k = -ttype(o);
  return k >= 0 && k < (int)(sizeof(kindnames) / sizeof(kindnames[0])) ? kindnames[k] : "nil";
}

int luaO_rawequal(const TValue *a, const TValue *b) {
  if (ttype(a) != ttype(b)) return 0;
  if (ttype(a) == LUA_T_NUMBER) return nvalue(a) == nvalue(b);
  if (ttype(a) == LUA_T_NIL) return 1;
  if (ttype(a) == LUA_T_CPROTO) return fvalue(a) == fvalue(b);
  return a->value.p == b->value.p; /* strings are interned: one object per text */
}

/* The C library's reading of a double, and nothing after it but blanks.
** Its scanner, not strtod: it also takes a dangling exponent ("1e"). */
int luaO_text2num(const char *s, real *out) {
  double d;
  int used = 0;
  luai_spend(strlen(s));
  if (sscanf(s, "%lf%n", &d, &used) != 1) return 0;
  for (const char *rest = s + used; *rest; rest++)
    if (!isspace((unsigned char)*rest)) return 0;
  *out = d;
  return 1;
}

/* integers of a safe range as such, everything else with six digits */
#define INT_TEXT_LIMIT 2147483645.0

void luaO_num2text(real n, char *out) {
  int whole = n >= -INT_TEXT_LIMIT && n <= INT_TEXT_LIMIT && (real)(int)n == n;
  if (whole) snprintf(out, 32, "%d", (int)n);
  else snprintf(out, 32, "%g", n);
}
