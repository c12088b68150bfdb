/*
** The string library: 3.1's functions, patterns and format.
*/
#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lauxlib.h"
#include "lmem.h"
#include "lobject.h"
#include "lualib.h"

/* room for n more bytes; the buffer's sizes are ints */
static char *openspace(size_t n) {
  if (n > INT_MAX) lua_error("not enough memory");
  return luaL_openspace((int)n);
}

static void addlstring(const char *s, size_t l) {
  if (l == 0) return; /* the buffer may not exist yet */
  memcpy(openspace(l), s, l);
  luaL_addsize((int)l);
}

static void closeandpush(void) {
  lua_pushlstring(luaL_buffer(), luaL_getsize());
}

static void str_len(void) {
  long l;
  luaL_check_lstr(1, &l);
  lua_pushnumber(l);
}

static long posrelat(long pos, long len) {
  return (pos >= 0) ? pos : len + pos + 1;
}

static void str_sub(void) {
  long l;
  const char *s = luaL_check_lstr(1, &l);
  long start = posrelat(luaO_toint(luaL_check_number(2)), l);
  long end = posrelat(luaO_toint(luaL_opt_number(3, -1)), l);
  if (1 <= start && start <= end && end <= l) lua_pushlstring(s + start - 1, end - start + 1);
  else lua_pushstring("");
}

static void str_map(int (*f)(int)) {
  long l;
  const char *s = luaL_check_lstr(1, &l);
  luaL_resetbuffer();
  for (long i = 0; i < l; i++) luaL_addchar(f((unsigned char)s[i]));
  closeandpush();
}

static void str_lower(void) {
  str_map(tolower);
}

static void str_upper(void) {
  str_map(toupper);
}

static void str_rep(void) {
  long l;
  const char *s = luaL_check_lstr(1, &l);
  int n = luaO_toint(luaL_check_number(2));
  luaL_resetbuffer();
  if (n > 0 && l > 0 && (double)l * n > INT_MAX / 2) lua_error("not enough memory");
  if (l > 0)
    for (; n > 0; n--) addlstring(s, (size_t)l);
  closeandpush();
}

static void str_byte(void) {
  long l;
  const char *s = luaL_check_lstr(1, &l);
  long pos = posrelat(luaO_toint(luaL_opt_number(2, 1)), l);
  luaL_arg_check(0 < pos && pos <= l, 2, "out of range");
  lua_pushnumber((unsigned char)s[pos - 1]);
}

static void str_char(void) {
  int i = 0;
  luaL_resetbuffer();
  while (lua_getparam(++i) != LUA_NOOBJECT) {
    double c = luaL_check_number(i);
    luaL_arg_check(c >= 0 && c <= 255 && (double)(int)c == c, i, "invalid value");
    luaL_addchar((int)c);
  }
  closeandpush();
}

/* --- patterns --- */

#define MAX_CAPT 9
#define CAP_UNFINISHED (-1)
#define MAX_MATCHDEPTH 2000
#define SPECIALS "^$*?.([%-"

/* The work one strfind or gsub may do: a base, and a share for each byte of
** the subject so that patterns that go through it once never come near.
** Backtracking that explodes runs out and raises "pattern too complex". A
** step is a call of match or a byte compared by %b or a back reference. */
#define MATCH_STEPS 20000000L
#define MATCH_STEPS_PER_BYTE 16

struct MatchState {
  const char *src_end;
  int level;
  int depth;
  long steps; /* left */
  struct {
    const char *init;
    long len;
  } capture[MAX_CAPT];
};

static const char *match(MatchState *ms, const char *s, const char *p);

static void initmatch(MatchState *ms, const char *s, long l) {
  ms->src_end = s + l;
  ms->depth = 0;
  ms->steps = MATCH_STEPS + MATCH_STEPS_PER_BYTE * l;
}

static void spend(MatchState *ms, long n) {
  ms->steps -= n;
  if (ms->steps < 0) lua_error("pattern too complex");
}

static int check_capture(MatchState *ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == CAP_UNFINISHED)
    lua_error("invalid capture index");
  return l;
}

static int capture_to_close(MatchState *ms) {
  int level = ms->level;
  for (level--; level >= 0; level--)
    if (ms->capture[level].len == CAP_UNFINISHED) return level;
  lua_error("invalid pattern capture");
  return 0;
}

/* end of the set that starts at p ('['); the first character never closes it */
static const char *bracket_end(const char *p) {
  p++;
  if (*p == '^') p++;
  do {
    if (*p == '\0') lua_error("incorrect pattern (missing `]')");
    p++;
  } while (*p != ']');
  return p;
}

static int matchclass(int c, int cl) {
  int res;
  switch (tolower(cl)) {
    case 'a': res = isalpha(c); break;
    case 'c': res = iscntrl(c); break;
    case 'd': res = isdigit(c); break;
    case 'l': res = islower(c); break;
    case 'p': res = ispunct(c); break;
    case 's': res = isspace(c); break;
    case 'u': res = isupper(c); break;
    case 'w': res = isalnum(c); break;
    case 'z': res = (c == 0); break;
    default: return (cl == c);
  }
  if (isupper(cl)) res = !res;
  return res;
}

static int matchbracketclass(int c, const char *p, const char *end) {
  int sig = 1;
  if (*(p + 1) == '^') {
    sig = 0;
    p++;
  }
  while (++p < end) {
    if (*p == '%') {
      p++;
      if (matchclass(c, (unsigned char)*p)) return sig;
    } else if (*(p + 1) == '-' && p + 2 < end) {
      p += 2;
      if ((unsigned char)*(p - 2) <= c && c <= (unsigned char)*p) return sig;
    } else if ((unsigned char)*p == c) {
      return sig;
    }
  }
  return !sig;
}

int luaI_singlematch(int c, const char *p, const char **ep) {
  switch (*p) {
    case '.':
      *ep = p + 1;
      return 1;
    case '%':
      if (*(p + 1) == '\0') lua_error("incorrect pattern (ends with `%')");
      *ep = p + 2;
      return matchclass(c, (unsigned char)*(p + 1));
    case '[': {
      const char *end = bracket_end(p);
      *ep = end + 1;
      return matchbracketclass(c, p, end);
    }
    default:
      *ep = p + 1;
      return ((unsigned char)*p == c);
  }
}

static const char *matchbalance(MatchState *ms, const char *s, const char *p) {
  if (*p == '\0' || *(p + 1) == '\0') lua_error("unbalanced pattern");
  if (s >= ms->src_end || *s != *p) return NULL;
  int b = *p, e = *(p + 1), cont = 1;
  const char *start = s;
  while (++s < ms->src_end) {
    if (*s == e) {
      if (--cont == 0) break;
    } else if (*s == b) {
      cont++;
    }
  }
  spend(ms, s - start);
  return s < ms->src_end ? s + 1 : NULL;
}

/* one occurrence of the item at p; *ep is set past the item */
static const char *matchitem(MatchState *ms, const char *s, const char *p, const char **ep) {
  if (*p == '%' && isdigit((unsigned char)p[1])) {
    int l = check_capture(ms, p[1]);
    *ep = p + 2;
    long len = ms->capture[l].len;
    spend(ms, len);
    if (ms->src_end - s >= len && memcmp(ms->capture[l].init, s, (size_t)len) == 0) return s + len;
    return NULL;
  }
  if (*p == '%' && p[1] == 'b') {
    *ep = p + 2 + (p[2] ? 1 : 0) + (p[2] && p[3] ? 1 : 0);
    return matchbalance(ms, s, p + 2);
  }
  int m = (s < ms->src_end) && luaI_singlematch((unsigned char)*s, p, ep);
  return m ? s + 1 : NULL;
}

static int issingle(const char *p) {
  return !(*p == '%' && (isdigit((unsigned char)p[1]) || p[1] == 'b'));
}

/* longest repetition: single characters are counted; other items keep their ends */
static const char *max_expand(MatchState *ms, const char *s, const char *p, const char *ep) {
  if (issingle(p)) {
    long i = 0;
    const char *e;
    while (s + i < ms->src_end && luaI_singlematch((unsigned char)s[i], p, &e)) i++;
    while (i >= 0) {
      const char *res = match(ms, s + i, ep + 1);
      if (res) return res;
      i--;
    }
    return NULL;
  }
  /* variable-length items (%b, back references): remember every end */
  struct Ends {
    luaM_Block<const char *> v;
    long n = 0, size = 0;
    void add(const char *e) {
      if (n == size) {
        size = size ? size * 2 : 16;
        v.p = luaM_reallocvector(v.p, size, const char *);
      }
      v.p[n++] = e;
    }
  } ends;
  ends.add(s);
  const char *e;
  for (;;) {
    const char *t = matchitem(ms, ends.v.p[ends.n - 1], p, &e);
    if (t == NULL || t == ends.v.p[ends.n - 1]) break;
    ends.add(t);
  }
  while (ends.n > 0) {
    const char *res = match(ms, ends.v.p[--ends.n], ep + 1);
    if (res) return res;
  }
  return NULL;
}

static const char *min_expand(MatchState *ms, const char *s, const char *p, const char *ep) {
  for (;;) {
    const char *res = match(ms, s, ep + 1);
    if (res) return res;
    const char *e;
    const char *t = matchitem(ms, s, p, &e);
    if (t == NULL || t == s) return NULL;
    s = t;
  }
}

static const char *start_capture(MatchState *ms, const char *s, const char *p) {
  if (ms->level >= MAX_CAPT) lua_error("too many captures");
  ms->capture[ms->level].init = s;
  ms->capture[ms->level].len = CAP_UNFINISHED;
  ms->level++;
  const char *res = match(ms, s, p);
  if (res == NULL) ms->level--;
  return res;
}

static const char *end_capture(MatchState *ms, const char *s, const char *p) {
  int l = capture_to_close(ms);
  ms->capture[l].len = s - ms->capture[l].init;
  const char *res = match(ms, s, p);
  if (res == NULL) ms->capture[l].len = CAP_UNFINISHED;
  return res;
}

static const char *match(MatchState *ms, const char *s, const char *p) {
  struct Depth {
    MatchState *ms;
    explicit Depth(MatchState *m) : ms(m) {
      if (++ms->depth > MAX_MATCHDEPTH) lua_error("pattern too complex");
      spend(ms, 1);
    }
    ~Depth() { ms->depth--; }
  } depth(ms);
  for (;;) {
    switch (*p) {
      case '\0':
        return s;
      case '(':
        return start_capture(ms, s, p + 1);
      case ')':
        return end_capture(ms, s, p + 1);
      case '$':
        /* a final '$' that is not at the subject's end is tried as a
           literal '$' */
        if (*(p + 1) == '\0' && s == ms->src_end) return s;
        [[fallthrough]];
      default: {
        const char *ep;
        if (issingle(p)) {
          /* find where the item ends, to read its quantifier */
          if (*p == '%') {
            if (p[1] == '\0') lua_error("incorrect pattern (ends with `%')");
            ep = p + 2;
          } else if (*p == '[') {
            ep = bracket_end(p) + 1;
          } else {
            ep = p + 1;
          }
        } else {
          matchitem(ms, s, p, &ep);
        }
        switch (*ep) {
          case '*':
            return max_expand(ms, s, p, ep);
          case '-':
            return min_expand(ms, s, p, ep);
          case '?': {
            const char *e;
            const char *t = matchitem(ms, s, p, &e);
            if (t) {
              const char *res = match(ms, t, ep + 1);
              if (res) return res;
            }
            p = ep + 1;
            continue;
          }
          default: {
            const char *e;
            s = matchitem(ms, s, p, &e);
            if (s == NULL) return NULL;
            p = ep;
            continue;
          }
        }
      }
    }
  }
}

static void push_captures(MatchState *ms) {
  for (int i = 0; i < ms->level; i++) {
    if (ms->capture[i].len == CAP_UNFINISHED) lua_error("unfinished capture");
    lua_pushlstring(ms->capture[i].init, ms->capture[i].len);
  }
}

static void str_find(void) {
  long l;
  const char *s = luaL_check_lstr(1, &l);
  const char *p = luaL_check_string(2);
  long init = posrelat(luaO_toint(luaL_opt_number(3, 1)), l) - 1;
  luaL_arg_check(0 <= init && init <= l, 3, "out of range");
  if (lua_getparam(4) != LUA_NOOBJECT || strpbrk(p, SPECIALS) == NULL) {
    const char *s2 = strstr(s + init, p);
    if (s2) {
      lua_pushnumber(s2 - s + 1);
      lua_pushnumber(s2 - s + (long)strlen(p));
    } else {
      lua_pushnil();
    }
    return;
  }
  MatchState ms;
  initmatch(&ms, s, l);
  int anchor = (*p == '^') ? (p++, 1) : 0;
  const char *s1 = s + init;
  do {
    ms.level = 0;
    const char *res = match(&ms, s1, p);
    if (res) {
      lua_pushnumber(s1 - s + 1);
      lua_pushnumber(res - s);
      push_captures(&ms);
      return;
    }
  } while (s1++ < ms.src_end && !anchor);
  lua_pushnil();
}

static void add_s(MatchState *ms, const char *news, long lnews) {
  for (long i = 0; i < lnews; i++) {
    if (news[i] != '%') {
      luaL_addchar(news[i]);
    } else if (++i >= lnews) {
      luaL_addchar('%'); /* a lone '%' at the end stands for itself */
    } else if (isdigit((unsigned char)news[i])) {
      int level = check_capture(ms, news[i]);
      addlstring(ms->capture[level].init, (size_t)ms->capture[level].len);
    } else {
      luaL_addchar(news[i]);
    }
  }
}

static void add_value(MatchState *ms, lua_Object newp) {
  if (lua_isstring(newp)) {
    add_s(ms, lua_getstring(newp), lua_strlen(newp));
    return;
  }
  /* the function runs in a block of its own, with a fresh buffer */
  int status;
  int old = luaL_newbuffer(0);
  lua_beginblock();
  push_captures(ms);
  status = lua_callfunction(newp);
  luaL_oldbuffer(old);
  if (status != 0) lua_error(NULL);
  lua_Object res = lua_getresult(1);
  if (lua_isstring(res)) addlstring(lua_getstring(res), (size_t)lua_strlen(res));
  lua_endblock();
}

static void str_gsub(void) {
  long srcl;
  const char *src = luaL_check_lstr(1, &srcl);
  const char *p = luaL_check_string(2);
  lua_Object newp = lua_getparam(3);
  long max_s = lua_getparam(4) == LUA_NOOBJECT ? srcl + 1 : luaO_toint(luaL_check_number(4));
  int anchor = (*p == '^') ? (p++, 1) : 0;
  long n = 0;
  MatchState ms;
  luaL_arg_check(lua_isstring(newp) || lua_isfunction(newp), 3, "string or function expected");
  luaL_resetbuffer();
  initmatch(&ms, src, srcl);
  while (n < max_s) {
    ms.level = 0;
    const char *e = match(&ms, src, p);
    if (e) {
      n++;
      add_value(&ms, newp);
    }
    if (e && e > src) src = e;
    else if (src < ms.src_end) luaL_addchar(*src++);
    else break;
    if (anchor) break;
  }
  addlstring(src, (size_t)(ms.src_end - src));
  closeandpush();
  lua_pushnumber(n);
}

/* --- format --- */

#define MAX_FORMAT 32

static void addquoted(const char *s) {
  luaL_addchar('"');
  for (; *s; s++) {
    if (*s == '"' || *s == '\\' || *s == '\n') luaL_addchar('\\');
    luaL_addchar(*s);
  }
  luaL_addchar('"');
}

/* C conversions of out-of-range doubles are undefined; this gives what the
** x86-64 builds of the reference gave */
static unsigned int touint(double d) {
  if (d > -9.2e18 && d < 9.2e18) return (unsigned int)(long long)d;
  return 0;
}

template <class T>
static void addformatted(const char *form, T value) {
  int n = snprintf(NULL, 0, form, value);
  if (n < 0) lua_error("invalid option in `format'");
  char *b = openspace((size_t)n + 1);
  snprintf(b, (size_t)n + 1, form, value);
  luaL_addsize((int)strlen(b));
}

static void str_format(void) {
  int arg = 1;
  const char *strfrmt = luaL_check_string(arg);
  luaL_resetbuffer();
  while (*strfrmt) {
    if (*strfrmt != '%') {
      luaL_addchar(*strfrmt++);
    } else if (*++strfrmt == '%') {
      luaL_addchar(*strfrmt++);
    } else {
      char form[MAX_FORMAT];
      char *f = form;
      *f++ = '%';
      if (isdigit((unsigned char)*strfrmt) && *(strfrmt + 1) == '$') {
        arg = *strfrmt - '0';
        strfrmt += 2;
      }
      while (*strfrmt && strchr("-+ #0", *strfrmt) && f < form + 10) *f++ = *strfrmt++;
      for (int i = 0; i < 2 && isdigit((unsigned char)*strfrmt); i++) *f++ = *strfrmt++;
      if (isdigit((unsigned char)*strfrmt))
        lua_error("invalid format (width or precision too long)");
      if (*strfrmt == '.') {
        *f++ = *strfrmt++;
        for (int i = 0; i < 2 && isdigit((unsigned char)*strfrmt); i++) *f++ = *strfrmt++;
        if (isdigit((unsigned char)*strfrmt))
          lua_error("invalid format (width or precision too long)");
      }
      *f++ = *strfrmt;
      *f = '\0';
      switch (*strfrmt++) {
        case 'q':
          addquoted(luaL_check_string(++arg));
          continue;
        case 's':
          addformatted(form, luaL_check_string(++arg));
          break;
        case 'c': case 'd': case 'i':
          addformatted(form, luaO_toint(luaL_check_number(++arg)));
          break;
        case 'o': case 'u': case 'x': case 'X':
          addformatted(form, touint(luaL_check_number(++arg)));
          break;
        case 'e': case 'E': case 'f': case 'g': case 'G':
          addformatted(form, luaL_check_number(++arg));
          break;
        default:
          lua_error("invalid option in `format'");
      }
    }
  }
  closeandpush();
}

static const struct luaL_reg strlib[] = {
  {"strlen", str_len}, {"strsub", str_sub}, {"strlower", str_lower}, {"strupper", str_upper},
  {"strchar", str_char}, {"strrep", str_rep}, {"ascii", str_byte}, {"strbyte", str_byte},
  {"format", str_format}, {"strfind", str_find}, {"gsub", str_gsub},
};

void lua_strlibopen(void) {
  luaL_openlib(strlib, (int)(sizeof(strlib) / sizeof(strlib[0])));
}
