/*
** Value helpers: raw equality and the conversions between numbers and text.
*/
#include <stdio.h>
#include <stdlib.h>

#include "lobject.h"

const TValue luaO_nilobject = {{0}, LUA_T_NIL};

#if DREL_CHECKS
void luaO_checkfailed(const char *what, const char *file, int line) {
  fprintf(stderr, "lua: internal check failed: %s (%s:%d)\n", what, file, line);
  abort();
}
#endif

int luaO_equalObj(const TValue *t1, const TValue *t2) {
  if (ttype(t1) != ttype(t2)) return 0;
  switch (ttype(t1)) {
    case LUA_T_NIL: return 1;
    case LUA_T_NUMBER: return nvalue(t1) == nvalue(t2);
    case LUA_T_CPROTO: return fvalue(t1) == fvalue(t2);
    default: return t1->value.p == t2->value.p;
  }
}

/* A numeral as the C library reads it ("%lf" followed by nothing but blanks). */
int luaO_str2d(const char *s, real *result) {
  double d;
  char c;
  if (sscanf(s, "%lf %c", &d, &c) != 1) return 0;
  *result = d;
  return 1;
}

void luaO_num2str(real n, char *buff) {
  if (n >= -2147483645.0 && n <= 2147483645.0 && (real)(int)n == n)
    snprintf(buff, 32, "%d", (int)n);
  else
    snprintf(buff, 32, "%g", n);
}

const char *luaO_typename(const TValue *o) {
  switch (ttype(o)) {
    case LUA_T_USERDATA: return "userdata";
    case LUA_T_NUMBER: return "number";
    case LUA_T_STRING: return "string";
    case LUA_T_ARRAY: return "table";
    case LUA_T_PROTO: case LUA_T_CPROTO: case LUA_T_CLOSURE: return "function";
    default: return "nil";
  }
}
