/*
** The lexer. The text of the token being read is kept for error messages.
** Lines that begin with $ are pre-processor directives, wherever they are
** (also inside long strings); parts skipped by $if are never tokenised.
*/
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "lauxlib.h"
#include "ldo.h"
#include "llex.h"
#include "lmem.h"
#include "lstate.h"
#include "lstring.h"

int lua_debug = 0;

static const char *const reserved[] = {
  "and", "do", "else", "elseif", "end", "function", "if", "local", "nil", "not",
  "or", "repeat", "return", "then", "until", "while"
};

#define PRAGMASIZE 20

void luaX_init(void) {
  for (size_t i = 0; i < sizeof(reserved) / sizeof(reserved[0]); i++) {
    TString *ts = luaS_newfixed(reserved[i]);
    ts->reserved = (uint8_t)(i + 1);
  }
}

static void next(LexState *ls) {
  ls->current = (ls->p < ls->end) ? (unsigned char)*ls->p++ : EOZ;
}

static void save(LexState *ls, int c) {
  if (ls->bufflen + 1 >= ls->buffsize) {
    size_t ns = ls->buffsize * 2;
    ls->buff = luaM_reallocvector(ls->buff, ns, char);
    ls->buffsize = ns;
  }
  ls->buff[ls->bufflen++] = (char)c;
}

static void save_and_next(LexState *ls) {
  save(ls, ls->current);
  next(ls);
}

void luaX_syntaxerror(LexState *ls, const char *s, const char *token) {
  if (token[0] == '\0') token = "<eof>";
  luaD_verror("%.100s;\n  last token read: `%.50s' at line %d in chunk `%.50s'", s, token,
              ls->linenumber, ls->chunkname);
}

void luaX_error(LexState *ls, const char *s) {
  save(ls, '\0');
  ls->bufflen--;
  luaX_syntaxerror(ls, s, ls->buff);
}

void luaX_token2str(int token, char *s) {
  if (token < 256) {
    s[0] = (char)token;
    s[1] = '\0';
  } else if (token < NAME) {
    strcpy(s, reserved[token - FIRST_RESERVED]);
  } else {
    static const char *const others[] = {"NAME", "..", "...", "==", ">=", "<=", "~=",
                                         "NUMBER", "STRING", "<eof>"};
    strcpy(s, others[token - NAME]);
  }
}

/* --- pre-processor --- */

static void skipspace(LexState *ls) {
  while (ls->current == ' ' || ls->current == '\t' || ls->current == '\r') next(ls);
}

static void readname(LexState *ls, char *buff) {
  int i = 0;
  skipspace(ls);
  while (isalnum(ls->current) || ls->current == '_') {
    if (i >= PRAGMASIZE) {
      buff[PRAGMASIZE] = '\0';
      luaX_syntaxerror(ls, "pragma too long", buff);
    }
    buff[i++] = (char)ls->current;
    next(ls);
  }
  buff[i] = '\0';
}

static int checkcond(LexState *ls, const char *buff) {
  if (strcmp(buff, "nil") == 0) return 0;
  if (strcmp(buff, "1") == 0) return 1;
  if (isalpha((unsigned char)buff[0]) || buff[0] == '_')
    return ttype(&luaS_new(buff)->gval) != LUA_T_NIL;
  luaX_syntaxerror(ls, "invalid $if condition", buff);
}

/* a directive; current is the '$'. Returns 1 if it ended at a new line. */
static int pragma(LexState *ls) {
  static const char *const pragmas[] = {"debug", "nodebug", "endinput", "end",
                                        "ifnot", "if", "else", NULL};
  char buff[PRAGMASIZE + 1];
  int ifnot = 0;
  int skip = ls->ifstate[ls->iflevel].skip;
  next(ls);
  readname(ls, buff);
  switch (luaL_findstring(buff, pragmas)) {
    case 0:
      if (!skip) lua_debug = 1;
      break;
    case 1:
      if (!skip) lua_debug = 0;
      break;
    case 2:
      if (!skip) {
        ls->current = EOZ;
        ls->p = ls->end;
        ls->iflevel = 0;
      }
      break;
    case 3:
      if (ls->iflevel == 0) luaX_syntaxerror(ls, "unmatched $end", "$end");
      ls->iflevel--;
      break;
    case 4:
      ifnot = 1;
      /* fall through */
    case 5: {
      if (ls->iflevel == MAX_IFS - 1) luaX_syntaxerror(ls, "too many nested $ifs", "$if");
      readname(ls, buff);
      IfState *st = &ls->ifstate[++ls->iflevel];
      st->elsepart = 0;
      st->condition = checkcond(ls, buff) ? !ifnot : ifnot;
      st->skip = skip || !st->condition;
      break;
    }
    case 6: {
      IfState *st = &ls->ifstate[ls->iflevel];
      if (st->elsepart) luaX_syntaxerror(ls, "unmatched $else", "$else");
      st->elsepart = 1;
      st->skip = ls->ifstate[ls->iflevel - 1].skip || st->condition;
      break;
    }
    default:
      luaX_syntaxerror(ls, "unknown pragma", buff);
  }
  skipspace(ls);
  if (ls->current == '\n') return 1;
  if (ls->current != EOZ) luaX_syntaxerror(ls, "invalid pragma format", buff);
  return 0;
}

/* starts a new line (current is at its first byte): directives and skipped parts */
static void startline(LexState *ls) {
  for (;;) {
    if (ls->current == '$' && pragma(ls)) {
      next(ls);
      ls->linenumber++;
      continue;
    }
    if (!ls->ifstate[ls->iflevel].skip) return;
    while (ls->current != '\n') {
      if (ls->current == EOZ) luaX_syntaxerror(ls, "input ends inside a $if", "");
      next(ls);
    }
    next(ls);
    ls->linenumber++;
  }
}

static void inclinenumber(LexState *ls) {
  next(ls); /* skip '\n' */
  ls->linenumber++;
  startline(ls);
}

void luaX_setinput(LexState *ls, const char *buff, size_t size, const char *chunkname) {
  ls->p = buff;
  ls->end = buff + size;
  ls->linenumber = 1;
  ls->nestlevel = 0;
  ls->iflevel = 0;
  ls->ifstate[0].skip = 0;
  ls->ifstate[0].elsepart = 1; /* to avoid a free $else */
  ls->ifstate[0].condition = 1;
  ls->chunkname = chunkname;
  ls->buffsize = 64;
  ls->bufflen = 0;
  ls->buff = luaM_newvector(ls->buffsize, char);
  next(ls);
  if (ls->current == '#') {
    while (ls->current != '\n' && ls->current != EOZ) next(ls);
  }
  startline(ls);
}

void luaX_freeinput(LexState *ls) {
  luaM_free(ls->buff);
  ls->buff = NULL;
}

/* --- tokens --- */

static void read_long_string(LexState *ls) {
  int cont = 0;
  save_and_next(ls); /* the second '[' */
  for (;;) {
    switch (ls->current) {
      case EOZ:
        luaX_error(ls, "unfinished long string");
      case '[':
        save_and_next(ls);
        if (ls->current == '[') {
          cont++;
          save_and_next(ls);
        }
        continue;
      case ']':
        save_and_next(ls);
        if (ls->current == ']') {
          if (cont == 0) goto endloop;
          cont--;
          save_and_next(ls);
        }
        continue;
      case '\n':
        save(ls, '\n');
        inclinenumber(ls);
        continue;
      default:
        save_and_next(ls);
    }
  }
endloop:
  save_and_next(ls);
  ls->seminfo.ts = luaS_newlstr(ls->buff + 2, ls->bufflen - 4);
}

static void read_string(LexState *ls, int del) {
  save_and_next(ls);
  while (ls->current != del) {
    switch (ls->current) {
      case EOZ:
      case '\n':
        luaX_error(ls, "unfinished string");
      case '\\':
        next(ls); /* the backslash is not kept */
        switch (ls->current) {
          case 'a': save(ls, '\a'); next(ls); break;
          case 'b': save(ls, '\b'); next(ls); break;
          case 'f': save(ls, '\f'); next(ls); break;
          case 'n': save(ls, '\n'); next(ls); break;
          case 'r': save(ls, '\r'); next(ls); break;
          case 't': save(ls, '\t'); next(ls); break;
          case 'v': save(ls, '\v'); next(ls); break;
          case '\n':
            save(ls, '\n');
            inclinenumber(ls);
            break;
          default:
            if (isdigit(ls->current)) {
              int c = 0, i = 0;
              do {
                c = 10 * c + (ls->current - '0');
                next(ls);
              } while (++i < 3 && isdigit(ls->current));
              if (c >= 256) luaX_error(ls, "escape sequence too large");
              save(ls, c);
            } else if (ls->current != EOZ) {
              save_and_next(ls);
            }
        }
        break;
      default:
        save_and_next(ls);
    }
  }
  save_and_next(ls);
  ls->seminfo.ts = luaS_newlstr(ls->buff + 1, ls->bufflen - 2);
}

/* numerals are computed digit by digit, as the reference lexer does;
** `fraction' is set when the numeral started with its decimal point */
static void read_number(LexState *ls, int fraction) {
  real a = 0.0;
  if (!fraction) {
    while (isdigit(ls->current)) {
      a = 10.0 * a + (ls->current - '0');
      save_and_next(ls);
    }
    if (ls->current == '.') {
      save_and_next(ls);
      if (ls->current == '.') {
        save(ls, '.');
        luaX_error(ls, "ambiguous syntax (decimal point x string concatenation)");
      }
      fraction = 1;
    }
  }
  if (fraction) {
    real da = 0.1;
    while (isdigit(ls->current)) {
      a += (ls->current - '0') * da;
      da /= 10.0;
      save_and_next(ls);
    }
  }
  if (ls->current == 'e' || ls->current == 'E') {
    unsigned e = 0;
    int neg;
    real ea;
    save_and_next(ls);
    neg = (ls->current == '-');
    if (ls->current == '+' || ls->current == '-') save_and_next(ls);
    if (!isdigit(ls->current)) luaX_error(ls, "invalid numeral format");
    do {
      if (e < 100000000) e = 10 * e + (ls->current - '0'); /* beyond, the result is 0 or inf */
      save_and_next(ls);
    } while (isdigit(ls->current));
    ea = neg ? 0.1 : 10.0;
    while (e) {
      if (e & 1) a *= ea;
      ea *= ea;
      e >>= 1;
    }
  }
  ls->seminfo.r = a;
}

static int lex(LexState *ls) {
  for (;;) {
    ls->bufflen = 0;
    switch (ls->current) {
      case ' ': case '\t': case '\r':
        next(ls);
        continue;
      case '\n':
        inclinenumber(ls);
        continue;
      case '-':
        save_and_next(ls);
        if (ls->current != '-') return '-';
        while (ls->current != '\n' && ls->current != EOZ) next(ls);
        continue;
      case '[':
        save_and_next(ls);
        if (ls->current != '[') return '[';
        read_long_string(ls);
        return STRING;
      case '=':
        save_and_next(ls);
        if (ls->current != '=') return '=';
        save_and_next(ls);
        return EQ;
      case '<':
        save_and_next(ls);
        if (ls->current != '=') return '<';
        save_and_next(ls);
        return LE;
      case '>':
        save_and_next(ls);
        if (ls->current != '=') return '>';
        save_and_next(ls);
        return GE;
      case '~':
        save_and_next(ls);
        if (ls->current != '=') return '~';
        save_and_next(ls);
        return NE;
      case '"': case '\'':
        read_string(ls, ls->current);
        return STRING;
      case '.':
        save_and_next(ls);
        if (ls->current == '.') {
          save_and_next(ls);
          if (ls->current == '.') {
            save_and_next(ls);
            return DOTS;
          }
          return CONC;
        }
        if (!isdigit(ls->current)) return '.';
        read_number(ls, 1);
        return NUMBER;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        read_number(ls, 0);
        return NUMBER;
      case EOZ:
        if (ls->iflevel > 0) luaX_syntaxerror(ls, "input ends inside a $if", "");
        return EOS;
      default:
        if (isalpha(ls->current) || ls->current == '_') {
          do {
            save_and_next(ls);
          } while (isalnum(ls->current) || ls->current == '_');
          TString *ts = luaS_newlstr(ls->buff, ls->bufflen);
          if (ts->reserved) return ts->reserved - 1 + FIRST_RESERVED;
          ls->seminfo.ts = ts;
          return NAME;
        }
        if (iscntrl(ls->current)) {
          char buff[8];
          snprintf(buff, sizeof(buff), "0x%X", ls->current);
          luaX_syntaxerror(ls, "invalid control char", buff);
        } else {
          int c = ls->current;
          save_and_next(ls);
          return c;
        }
    }
  }
}

void luaX_next(LexState *ls) {
  ls->token = lex(ls);
}
