/*
** The string library: the str* functions, strfind and gsub over patterns,
** and format. Results are built in the scratch buffer of lauxlib.
*/
#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lauxlib.h"
#include "ldo.h"
#include "lmem.h"
#include "lobject.h"
#include "lualib.h"

/* ---- arguments and the result buffer ---- */

static long intarg(int n) {
  return luaO_toint(luaL_check_number(n));
}

static long optintarg(int n, double absent) {
  return luaO_toint(luaL_opt_number(n, absent));
}

/* a position counted from the end when negative (-1 is the last byte) */
static long frontpos(long pos, long len) {
  return pos < 0 ? len + pos + 1 : pos;
}

/* The buffer counts in ints: a result that would pass INT_MAX bytes cannot
** be held, whatever the machine has. */
static char *reserve(size_t n) {
  if (n > INT_MAX) lua_error("not enough memory");
  return luaL_openspace((int)n);
}

static void putbytes(const char *s, size_t n) {
  if (n == 0) return; /* no buffer may exist yet */
  memcpy(reserve(n), s, n);
  luaL_addsize((int)n);
}

static void pushbuffer(void) {
  lua_pushlstring(luaL_buffer(), luaL_getsize());
}

/* ---- the plain functions ---- */

static void sf_len(void) {
  long len;
  luaL_check_lstr(1, &len);
  lua_pushnumber(len);
}

static void sf_sub(void) {
  long len;
  const char *s = luaL_check_lstr(1, &len);
  long from = frontpos(intarg(2), len);
  long to = frontpos(optintarg(3, -1), len);
  if (from >= 1 && from <= to && to <= len) lua_pushlstring(s + from - 1, to - from + 1);
  else lua_pushstring("");
}

static void mapbytes(int (*map)(int)) {
  long len;
  const char *s = luaL_check_lstr(1, &len);
  luaL_resetbuffer();
  for (const char *c = s; c < s + len; c++) luaL_addchar(map((unsigned char)*c));
  pushbuffer();
}

static void sf_lower(void) {
  mapbytes(tolower);
}

static void sf_upper(void) {
  mapbytes(toupper);
}

static void sf_rep(void) {
  long len;
  const char *s = luaL_check_lstr(1, &len);
  long times = intarg(2);
  luaL_resetbuffer();
  if (len > 0 && times > 0) {
    if ((double)len * (double)times > INT_MAX / 2) lua_error("not enough memory");
    while (times-- > 0) putbytes(s, (size_t)len);
  }
  pushbuffer();
}

static void sf_byte(void) {
  long len;
  const char *s = luaL_check_lstr(1, &len);
  long pos = frontpos(optintarg(2, 1), len);
  luaL_arg_check(pos >= 1 && pos <= len, 2, "out of range");
  lua_pushnumber((unsigned char)s[pos - 1]);
}

static void sf_char(void) {
  luaL_resetbuffer();
  for (int n = 1; lua_getparam(n) != LUA_NOOBJECT; n++) {
    double code = luaL_check_number(n);
    luaL_arg_check(code >= 0 && code <= 255 && code == (double)(int)code, n, "invalid value");
    luaL_addchar((int)code);
  }
  pushbuffer();
}

/* ---- patterns ---- */

#define MAX_CAPTURES 9
#define OPEN_CAPTURE (-1)
#define MAX_RECURSION 2000
#define PATTERN_SIGNS "^$*?.([%-"

/* The work a single strfind or gsub may do, counted in calls of the matcher
** and bytes compared by %b and back references: a base and a share of each
** subject byte, so that only backtracking that explodes runs out of it. */
#define WORK_BASE 20000000L
#define WORK_PER_BYTE 16

struct Capture {
  const char *at;
  long len; /* OPEN_CAPTURE until its ')' is passed */
};

struct Matcher {
  const char *end; /* of the subject */
  int ncaptures;
  int recursion;
  long work; /* left */
  Capture captures[MAX_CAPTURES];
};

static void startmatcher(Matcher *m, const char *subject, long len) {
  m->end = subject + len;
  m->recursion = 0;
  m->work = WORK_BASE + WORK_PER_BYTE * len;
}

static void spendwork(Matcher *m, long n) {
  luai_work((size_t)n * (STEP_UNITS / 16));
  m->work -= n;
  if (m->work < 0) lua_error("pattern too complex");
}

/* Step limits only: an item of the pattern read against n subject bytes,
** each byte of the item as dear as a call of the matcher (a long set costs
** as long to read as it is). */
static inline void spenditem(const char *p, const char *ep, long n) {
  luai_work((size_t)(ep - p) * (size_t)n * (STEP_UNITS / 16));
}

/* the capture a digit names, which must be closed */
static int closedcapture(const Matcher *m, int digit) {
  int k = digit - '1';
  if (k < 0 || k >= m->ncaptures || m->captures[k].len == OPEN_CAPTURE)
    lua_error("invalid capture index");
  return k;
}

/* the classes a `%' letter names; its upper case is the complement */
static int iszero(int c) {
  return c == 0;
}

static const struct {
  char letter;
  int (*test)(int);
} classes[] = {
  {'a', isalpha}, {'c', iscntrl}, {'d', isdigit}, {'l', islower}, {'p', ispunct},
  {'s', isspace}, {'u', isupper}, {'w', isalnum}, {'z', iszero},
};

/* c against `%' followed by cl: a class, or cl itself */
static int inclass(int c, int cl) {
  int lower = tolower(cl);
  for (const auto &k : classes)
    if (k.letter == lower) return (k.test(c) != 0) != (isupper(cl) != 0);
  return c == cl;
}

/* the `]' of the set opened at p: the set's first character never closes it */
static const char *setclose(const char *p) {
  const char *q = p + 1;
  if (*q == '^') q++;
  do {
    if (*q == '\0') lua_error("incorrect pattern (missing `]')");
    q++;
  } while (*q != ']');
  return q;
}

/* c against the set from open (its `[') to close (its `]') */
static int inset(int c, const char *open, const char *close) {
  const char *p = open + 1;
  int found = 1;
  if (*p == '^') {
    found = 0;
    p++;
  }
  for (; p < close; p++) {
    if (*p == '%') {
      p++; /* a class or literal; this may be the `]' itself */
      if (inclass(c, (unsigned char)*p)) return found;
    } else if (p[1] == '-' && p + 2 < close) {
      if ((unsigned char)p[0] <= c && c <= (unsigned char)p[2]) return found;
      p += 2;
    } else if ((unsigned char)*p == c) {
      return found;
    }
  }
  return !found;
}

int luaI_singlematch(int c, const char *p, const char **ep) {
  if (*p == '.') {
    *ep = p + 1;
    return 1;
  }
  if (*p == '%') {
    if (p[1] == '\0') lua_error("incorrect pattern (ends with `%')");
    *ep = p + 2;
    return inclass(c, (unsigned char)p[1]);
  }
  if (*p == '[') {
    const char *close = setclose(p);
    *ep = close + 1;
    return inset(c, p, close);
  }
  *ep = p + 1;
  return (unsigned char)*p == c;
}

/* items that may match more than one byte: %1..%9 and %bxy */
static int isbackref(const char *p) {
  return p[0] == '%' && isdigit((unsigned char)p[1]);
}

static int isbalance(const char *p) {
  return p[0] == '%' && p[1] == 'b';
}

/* where the item at p ends (before any quantifier); its faults are raised
** here, before anything is matched */
static const char *itemend(const Matcher *m, const char *p) {
  if (isbackref(p)) {
    closedcapture(m, p[1]);
    return p + 2;
  }
  if (isbalance(p)) {
    if (p[2] == '\0' || p[3] == '\0') lua_error("unbalanced pattern");
    return p + 4;
  }
  if (*p == '%') {
    if (p[1] == '\0') lua_error("incorrect pattern (ends with `%')");
    return p + 2;
  }
  if (*p == '[') return setclose(p) + 1;
  return p + 1;
}

/* a run from `open' to its matching `close' at s */
static const char *balanced(Matcher *m, const char *s, int open, int close) {
  if (s >= m->end || *s != open) return NULL;
  int depth = 1;
  const char *q = s + 1;
  for (; q < m->end; q++) {
    if (*q == close) {
      if (--depth == 0) break;
    } else if (*q == open) {
      depth++;
    }
  }
  spendwork(m, q - s);
  return q < m->end ? q + 1 : NULL;
}

static const char *sameas(Matcher *m, const char *s, int digit) {
  const Capture *c = &m->captures[closedcapture(m, digit)];
  spendwork(m, c->len);
  if (m->end - s < c->len || memcmp(c->at, s, (size_t)c->len) != 0) return NULL;
  return s + c->len;
}

/* one occurrence of the item at p, at s: where it ends, or NULL */
static const char *once(Matcher *m, const char *s, const char *p) {
  if (isbackref(p)) return sameas(m, s, p[1]);
  if (isbalance(p)) return balanced(m, s, p[2], p[3]);
  const char *after;
  return s < m->end && luaI_singlematch((unsigned char)*s, p, &after) ? s + 1 : NULL;
}

static const char *matchhere(Matcher *m, const char *s, const char *p);

/* The longest run first, giving back one occurrence at a time. Items of one
** byte are simply counted; the ends of longer ones are kept in a list. */
static const char *longest(Matcher *m, const char *s, const char *p, const char *rest) {
  if (!isbackref(p) && !isbalance(p)) {
    const char *after;
    const char *e = s;
    while (e < m->end && luaI_singlematch((unsigned char)*e, p, &after)) e++;
    spenditem(p, rest, e - s + 1);
    for (;; e--) {
      const char *r = matchhere(m, e, rest);
      if (r || e == s) return r;
    }
  }
  luaM_Block<const char *> ends;
  long n = 0, cap = 0;
  const char *at = s;
  for (;;) {
    if (n == cap) {
      cap = cap ? 2 * cap : 16;
      ends.p = luaM_reallocvector(ends.p, cap, const char *);
    }
    ends.p[n++] = at;
    const char *next = once(m, at, p);
    if (next == NULL || next == at) break;
    at = next;
  }
  while (n > 0) {
    const char *r = matchhere(m, ends.p[--n], rest);
    if (r) return r;
  }
  return NULL;
}

/* the shortest run first, one more occurrence at a time */
static const char *shortest(Matcher *m, const char *s, const char *p, const char *rest) {
  for (;;) {
    const char *r = matchhere(m, s, rest);
    if (r) return r;
    spenditem(p, rest, 1);
    const char *next = once(m, s, p);
    if (next == NULL || next == s) return NULL;
    s = next;
  }
}

static const char *opencapture(Matcher *m, const char *s, const char *p) {
  if (m->ncaptures >= MAX_CAPTURES) lua_error("too many captures");
  Capture *c = &m->captures[m->ncaptures++];
  c->at = s;
  c->len = OPEN_CAPTURE;
  const char *r = matchhere(m, s, p);
  if (r == NULL) m->ncaptures--;
  return r;
}

static const char *closecapture(Matcher *m, const char *s, const char *p) {
  Capture *c = NULL;
  for (int k = m->ncaptures - 1; k >= 0 && c == NULL; k--)
    if (m->captures[k].len == OPEN_CAPTURE) c = &m->captures[k];
  if (c == NULL) lua_error("invalid pattern capture");
  c->len = s - c->at;
  const char *r = matchhere(m, s, p);
  if (r == NULL) c->len = OPEN_CAPTURE;
  return r;
}

/* the rest of the pattern p against the subject from s: the end of the
** match, or NULL */
static const char *matchhere(Matcher *m, const char *s, const char *p) {
  struct Level {
    Matcher *m;
    explicit Level(Matcher *mm) : m(mm) {
      if (++m->recursion > MAX_RECURSION) lua_error("pattern too complex");
      spendwork(m, 1);
    }
    ~Level() { m->recursion--; }
  } level(m);
  for (;;) {
    if (*p == '\0') return s;
    if (*p == '(') return opencapture(m, s, p + 1);
    if (*p == ')') return closecapture(m, s, p + 1);
    /* a final `$' anchors at the subject's end; elsewhere it is itself */
    if (*p == '$' && p[1] == '\0' && s == m->end) return s;
    const char *ep = itemend(m, p);
    spenditem(p, ep, 1);
    if (*ep == '*') return longest(m, s, p, ep + 1);
    if (*ep == '-') return shortest(m, s, p, ep + 1);
    if (*ep == '?') {
      const char *next = once(m, s, p);
      if (next) {
        const char *r = matchhere(m, next, ep + 1);
        if (r) return r;
      }
      p = ep + 1;
      continue;
    }
    s = once(m, s, p);
    if (s == NULL) return NULL;
    p = ep;
  }
}

static void pushcaptures(const Matcher *m) {
  for (const Capture *c = m->captures; c < m->captures + m->ncaptures; c++) {
    if (c->len == OPEN_CAPTURE) lua_error("unfinished capture");
    lua_pushlstring(c->at, c->len);
  }
}

static void sf_find(void) {
  long len;
  const char *s = luaL_check_lstr(1, &len);
  const char *p = luaL_check_string(2);
  long start = frontpos(optintarg(3, 1), len) - 1;
  luaL_arg_check(start >= 0 && start <= len, 3, "out of range");
  if (lua_getparam(4) != LUA_NOOBJECT || strpbrk(p, PATTERN_SIGNS) == NULL) {
    /* a plain search, which stops at a zero byte of either */
    luai_spend((size_t)(len - start));
    const char *hit = strstr(s + start, p);
    if (hit == NULL) {
      lua_pushnil();
      return;
    }
    lua_pushnumber(hit - s + 1);
    lua_pushnumber(hit - s + (long)strlen(p));
    return;
  }
  Matcher m;
  startmatcher(&m, s, len);
  int anchored = *p == '^';
  if (anchored) p++;
  for (const char *at = s + start; at <= m.end; at++) {
    m.ncaptures = 0;
    const char *e = matchhere(&m, at, p);
    if (e) {
      lua_pushnumber(at - s + 1);
      lua_pushnumber(e - s);
      pushcaptures(&m);
      return;
    }
    if (anchored) break;
  }
  lua_pushnil();
}

/* a replacement string: %1..%9 insert captures, `%' and anything else that
** character, and a `%' at the very end itself */
static void putreplacement(const Matcher *m, const char *r, long len) {
  const char *end = r + len;
  for (; r < end; r++) {
    if (*r != '%') {
      luaL_addchar(*r);
      continue;
    }
    if (++r == end) {
      luaL_addchar('%');
      break;
    }
    if (isdigit((unsigned char)*r)) {
      const Capture *c = &m->captures[closedcapture(m, *r)];
      putbytes(c->at, (size_t)c->len);
    } else {
      luaL_addchar(*r);
    }
  }
}

/* a replacement function runs protected in a block of its own, with a buffer
** of its own; a string or number it returns is inserted */
static void putcallresult(const Matcher *m, lua_Object f) {
  int outer = luaL_newbuffer(0);
  lua_beginblock();
  pushcaptures(m);
  int failed = lua_callfunction(f);
  luaL_oldbuffer(outer);
  if (failed) lua_error(NULL); /* already reported where it happened */
  lua_Object r = lua_getresult(1);
  if (lua_isstring(r)) putbytes(lua_getstring(r), (size_t)lua_strlen(r));
  lua_endblock();
}

static void sf_gsub(void) {
  long len;
  const char *s = luaL_check_lstr(1, &len);
  const char *p = luaL_check_string(2);
  lua_Object with = lua_getparam(3);
  long most = lua_getparam(4) == LUA_NOOBJECT ? len + 1 : intarg(4);
  int anchored = *p == '^';
  if (anchored) p++;
  luaL_arg_check(lua_isstring(with) || lua_isfunction(with), 3, "string or function expected");
  luaL_resetbuffer();
  Matcher m;
  startmatcher(&m, s, len);
  long count = 0;
  while (count < most) {
    m.ncaptures = 0;
    const char *e = matchhere(&m, s, p);
    if (e) {
      count++;
      if (lua_isstring(with)) putreplacement(&m, lua_getstring(with), lua_strlen(with));
      else putcallresult(&m, with);
    }
    if (e && e > s) s = e;
    else if (s < m.end) luaL_addchar(*s++);
    else break;
    if (anchored) break;
  }
  putbytes(s, (size_t)(m.end - s));
  pushbuffer();
  lua_pushnumber(count);
}

/* ---- format ---- */

/* what a conversion letter takes */
enum Takes { TAKES_NOTHING, TAKES_INT, TAKES_UINT, TAKES_DOUBLE, TAKES_STRING, TAKES_QUOTED };

static Takes takes(int conversion) {
  switch (conversion) {
    case 'c': case 'd': case 'i': return TAKES_INT;
    case 'o': case 'u': case 'x': case 'X': return TAKES_UINT;
    case 'e': case 'E': case 'f': case 'g': case 'G': return TAKES_DOUBLE;
    case 's': return TAKES_STRING;
    case 'q': return TAKES_QUOTED;
    default: return TAKES_NOTHING;
  }
}

#define FLAG_CHARS "-+ #0"
#define MAX_FLAGS 9
#define MAX_DIGITS 2 /* of a width or a precision */

/* One directive, read from just after its `%': the printf conversion
** in `conv', an explicit argument number in *argno (left alone if none).
** Returns the conversion letter and moves *f past it. */
static int readdirective(const char **f, char *conv, int *argno) {
  const char *q = *f;
  char *out = conv;
  *out++ = '%';
  if (isdigit((unsigned char)q[0]) && q[1] == '$') {
    *argno = q[0] - '0';
    q += 2;
  }
  for (int n = 0; *q && strchr(FLAG_CHARS, *q) && n < MAX_FLAGS; n++) *out++ = *q++;
  for (int part = 0; part < 2; part++) {
    if (part == 1) {
      if (*q != '.') break;
      *out++ = *q++;
    }
    for (int n = 0; n < MAX_DIGITS && isdigit((unsigned char)*q); n++) *out++ = *q++;
    if (isdigit((unsigned char)*q)) lua_error("invalid format (width or precision too long)");
  }
  int conversion = (unsigned char)*q;
  *out++ = *q;
  *out = '\0';
  *f = *q ? q + 1 : q;
  return conversion;
}

static void putquoted(const char *s) {
  luaL_addchar('"');
  for (; *s; s++) {
    if (*s == '"' || *s == '\\' || *s == '\n') luaL_addchar('\\');
    luaL_addchar(*s);
  }
  luaL_addchar('"');
}

/* C conversions of out-of-range doubles are undefined; this gives what the
** x86-64 builds of the reference gave */
static unsigned int asuint(double d) {
  return (d > -9.2e18 && d < 9.2e18) ? (unsigned int)(long long)d : 0u;
}

/* the C library's text for one directive, up to its first zero byte */
template <class T>
static void putprinted(const char *conv, T value) {
  int n = snprintf(NULL, 0, conv, value);
  if (n < 0) lua_error("invalid option in `format'");
  char *at = reserve((size_t)n + 1);
  snprintf(at, (size_t)n + 1, conv, value);
  luaL_addsize((int)strlen(at));
}

/* A string at least as long as any width is its own text unless a precision
** cuts it: it is copied as it stands, whatever its length (the C library
** cannot print more than INT_MAX bytes in one go). */
static void putstring(const char *conv, const char *s) {
  size_t len = strlen(s);
  if (len >= 99 && strchr(conv, '.') == NULL) putbytes(s, len);
  else putprinted(conv, s);
}

static void sf_format(void) {
  int arg = 1;
  const char *f = luaL_check_string(arg);
  luaL_resetbuffer();
  while (*f) {
    if (f[0] != '%') {
      luaL_addchar(*f++);
      continue;
    }
    if (f[1] == '%') {
      luaL_addchar('%');
      f += 2;
      continue;
    }
    f++;
    char conv[32];
    int conversion = readdirective(&f, conv, &arg);
    switch (takes(conversion)) {
      case TAKES_INT: putprinted(conv, luaO_toint(luaL_check_number(++arg))); break;
      case TAKES_UINT: putprinted(conv, asuint(luaL_check_number(++arg))); break;
      case TAKES_DOUBLE: putprinted(conv, luaL_check_number(++arg)); break;
      case TAKES_STRING: putstring(conv, luaL_check_string(++arg)); break;
      case TAKES_QUOTED: putquoted(luaL_check_string(++arg)); break;
      case TAKES_NOTHING: lua_error("invalid option in `format'");
    }
  }
  pushbuffer();
}

/* registered in this order: strbyte, made after ascii, names their errors */
static const struct luaL_reg functions[] = {
  {"strlen", sf_len},   {"strsub", sf_sub},   {"strlower", sf_lower}, {"strupper", sf_upper},
  {"strchar", sf_char}, {"strrep", sf_rep},   {"ascii", sf_byte},     {"strbyte", sf_byte},
  {"format", sf_format}, {"strfind", sf_find}, {"gsub", sf_gsub},
};

void lua_strlibopen(void) {
  luaL_openlib(functions, (int)(sizeof(functions) / sizeof(functions[0])));
}
