/*
** The scanner. It keeps the text of the token being read, which every
** compile error quotes. Directive lines ($debug, $if ...) are recognised at
** the start of any line, strings included, and are removed with the lines a
** false $if skips.
*/
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "ldo.h"
#include "llex.h"
#include "lmem.h"
#include "lstring.h"
#include "luadebug.h"

int lua_debug = 0;

// Indexed by token minus TK_AND, so the order must follow the Token enum. The reserved words come
// first, which is what kWords counts.
static const char *const kSpelling[] = {
  "and", "do", "else", "elseif", "end", "function", "if", "local", "nil", "not",
  "or", "repeat", "return", "then", "until", "while",
  "NAME", "NUMBER", "STRING", "..", "...", "==", "~=", "<=", ">=", "<eof>"
};
static_assert(sizeof(kSpelling) / sizeof(kSpelling[0]) == TK_EOS - TK_AND + 1,
              "one spelling per token");

static const int kWords = TK_WHILE - TK_AND + 1;

/* the longest directive word and $if condition */
static const int kWordMax = 20;

void luaX_init(void) {
  // Each word's fixed string is tagged with its index plus 1, so 0 means not reserved. "do" (index
  // 1) is tagged 2, and scan turns that into TK_AND + 1, TK_DO.
  for (int i = 0; i < kWords; i++) luaS_newfixed(kSpelling[i])->reserved = (uint8_t)(i + 1);
}

void token_name(int tok, char *out) {
  // Values below 256 are single characters; out needs TOKEN_NAME_SIZE bytes.
  if (tok < 256) {
    out[0] = (char)tok;
    out[1] = '\0';
  } else {
    snprintf(out, TOKEN_NAME_SIZE, "%s", kSpelling[tok - TK_AND]);
  }
}

void Scanner::fail_showing(const char *msg, const char *shown) {
  luaD_verror("%.100s;\n  last token read: `%.50s' at line %d in chunk `%.50s'", msg,
              *shown ? shown : "<eof>", line, chunk);
}

void Scanner::fail(const char *msg) {
  // The terminator is needed so the lexeme can be printed; the token is abandoned anyway.
  keep('\0');
  fail_showing(msg, lexeme);
}

void Scanner::keep(int c) {
  // The buffer grows while one byte of room remains after this one, which keeps space for the
  // terminator fail adds. With cap 64 and len 63 it doubles to 128 first.
  if (len + 1 >= cap) {
    cap *= 2;
    lexeme = luaM_reallocvector(lexeme, cap, char);
  }
  lexeme[len++] = (char)c;
}

void Scanner::open(const char *text, size_t size, const char *chunkname) {
  cur = text;
  lim = text + size;
  chunk = chunkname;
  line = 1;
  cap = 64;
  len = 0;
  lexeme = luaM_newvector(cap, char);
  ncond = 0;
  // in_else is set at level 0, so a $else outside any $if fails and $else never reads conds[-1].
  conds[0] = {true, true, false}; /* no $else at the outer level */
  step();
  // Once open returns, ch is on the first line the parser should see. The '#' line and any
  // directive or skipped lines after it have been consumed.
  if (ch == '#') /* a first line for the system's program loader */
    while (ch != '\n' && ch != EOZ) step();
  begin_line();
}

void Scanner::close() {
  luaM_free(lexeme);
  lexeme = nullptr;
}

/* --- directives --- */

void Scanner::skip_blanks() {
  while (ch == ' ' || ch == '\t' || ch == '\r') step();
}

void Scanner::directive_word(char *w) {
  int n = 0;
  skip_blanks();
  // w needs kWordMax + 1 bytes. A 21st character fails, showing the 20 already read. The word is
  // empty if no word character follows.
  while (isalnum(ch) || ch == '_') {
    if (n == kWordMax) {
      w[n] = '\0';
      fail_showing("pragma too long", w);
    }
    w[n++] = (char)ch;
    step();
  }
  w[n] = '\0';
}

/* a $if condition holds for `1' and for a name whose global is set */
bool Scanner::condition_of(const char *w) {
  // "nil" never holds and "1" always does. Any other word must start like a name: $if DEBUG holds
  // when the global DEBUG is not nil, and $if 2 fails.
  if (strcmp(w, "nil") == 0) return false;
  if (strcmp(w, "1") == 0) return true;
  if (!(isalpha((unsigned char)w[0]) || w[0] == '_')) fail_showing("invalid $if condition", w);
  return ttype(&luaS_new(w)->gval) != LUA_T_NIL;
}

/* The cursor is on a `$' that starts a line. Acts on the directive and
** tells whether its line ended with a newline (rather than the input). */
bool Scanner::directive() {
  enum Word { DEBUG, NODEBUG, ENDINPUT, END, IFNOT, IF, ELSE, UNKNOWN };
  static const char *const names[] = {"debug", "nodebug", "endinput", "end", "ifnot", "if", "else"};
  char w[kWordMax + 1];
  // Read before the directive changes it, so $debug or $endinput in a skipped part has no effect.
  // $if, $else and $end still keep count of the nesting there.
  bool skipping = conds[ncond].skip;
  step();
  directive_word(w);
  int word = 0;
  while (word < UNKNOWN && strcmp(w, names[word]) != 0) word++;
  switch (word) {
    case DEBUG:
    case NODEBUG:
      if (!skipping) lua_debug = (word == DEBUG);
      break;
    case ENDINPUT:
      if (!skipping) {
        cur = lim;
        ch = EOZ;
        // Open $ifs are dropped with the rest of the input, so the end-of-input check in scan does
        // not fail.
        ncond = 0;
      }
      break;
    case END:
      if (ncond == 0) fail_showing("unmatched $end", "$end");
      ncond--;
      break;
    case IFNOT:
    case IF: {
      if (ncond == kMaxConds - 1) fail_showing("too many nested $ifs", "$if");
      directive_word(w);
      bool holds = condition_of(w) != (word == IFNOT);
      // $ifnot inverts the condition. A nested part is skipped whenever its parent is skipped,
      // whatever its condition.
      conds[++ncond] = {false, holds, skipping || !holds};
      break;
    }
    case ELSE: {
      CondPart &part = conds[ncond];
      if (part.in_else) fail_showing("unmatched $else", "$else");
      part.in_else = true;
      // The $else part is skipped if its parent is skipped or if the $if part held. After $if 1,
      // holds is true, so the $else lines are dropped.
      part.skip = conds[ncond - 1].skip || part.holds;
      break;
    }
    default:
      fail_showing("unknown pragma", w);
  }
  skip_blanks();
  // True lets begin_line step over the newline and count the line.
  if (ch == '\n') return true;
  if (ch != EOZ) fail_showing("invalid pragma format", w);
  return false;
}

/* the cursor is on the first byte of a line */
void Scanner::begin_line() {
  for (;;) {
    // Directive lines are eaten. In a skipped part, whole lines are dropped and counted until a
    // line that is seen. A directive ending the input returns false and falls through to the skip
    // test.
    if (ch == '$' && directive()) {
      step();
      line++;
      continue;
    }
    if (!conds[ncond].skip) return;
    while (ch != '\n') {
      if (ch == EOZ) fail_showing("input ends inside a $if", "");
      step();
    }
    step();
    line++;
  }
}

void Scanner::newline() {
  // Newlines in code, in long strings and in escaped string lines all come here, so a directive
  // line is removed even from inside a string.
  step();
  line++;
  begin_line();
}

/* --- tokens --- */

/* [[ ... ]] with nested pairs; the first `[' is kept already */
void Scanner::long_string() {
  // open counts inner [[ pairs, and each ]] closes the innermost; the ]] reached at open 0 ends
  // the string.
  int open = 0;
  take();
  for (;;) {
    if (ch == EOZ) fail("unfinished long string");
    if (ch == '\n') {
      keep('\n');
      newline();
      continue;
    }
    int c = ch;
    take();
    if (c == '[' && ch == '[') {
      open++;
      take();
    } else if (c == ']' && ch == ']') {
      take();
      if (open == 0) break;
      open--;
    }
  }
  // Two brackets are dropped from each side: [[ab]] has len 6 and yields "ab".
  str = luaS_newlstr(lexeme + 2, len - 4);
}

/* after a backslash, which is not kept */
void Scanner::escape() {
  static const char letters[] = {'a', 'b', 'f', 'n', 'r', 't', 'v'};
  static const char bytes[] = {'\a', '\b', '\f', '\n', '\r', '\t', '\v'};
  for (int i = 0; i < 7; i++)
    if (ch == letters[i]) {
      keep(bytes[i]);
      step();
      return;
    }
  // A backslash before a newline keeps the newline and counts the line.
  if (ch == '\n') {
    keep('\n');
    newline();
  } else if (isdigit(ch)) {
    // Up to three decimal digits make one byte. \0659 gives byte 65 then '9', and \300 fails. Any
    // other character is kept as itself, so \" gives a quote.
    int value = 0;
    for (int digits = 0; digits < 3 && isdigit(ch); digits++) {
      value = 10 * value + (ch - '0');
      step();
    }
    if (value > 255) fail("escape sequence too large");
    keep(value);
  } else if (ch != EOZ) {
    take();
  }
}

void Scanner::quoted(int quote) {
  take();
  while (ch != quote) {
    if (ch == EOZ || ch == '\n') fail("unfinished string");
    if (ch == '\\') {
      step();
      escape();
    } else {
      take();
    }
  }
  take();
  // Both quotes are in the lexeme, hence the offset of 1 and the two bytes less.
  str = luaS_newlstr(lexeme + 1, len - 2);
}

/* The value is built digit by digit in this order, which decides the last
** bit of many numerals. from_point: the numeral began with its `.'. */
void Scanner::numeral(bool from_point) {
  real value = 0.0;
  bool fraction = from_point;
  if (!from_point) {
    while (isdigit(ch)) {
      value = 10.0 * value + (ch - '0');
      take();
    }
    if (ch == '.') {
      take();
      // "1..2" fails, with the second dot kept so that the message shows "1..".
      if (ch == '.') {
        keep('.');
        fail("ambiguous syntax (decimal point x string concatenation)");
      }
      fraction = true;
    }
  }
  if (fraction) {
    real scale = 0.1;
    for (; isdigit(ch); take()) {
      value += (ch - '0') * scale;
      scale /= 10.0;
    }
  }
  if (ch == 'e' || ch == 'E') {
    take();
    bool negative = (ch == '-');
    if (ch == '+' || ch == '-') take();
    if (!isdigit(ch)) fail("invalid numeral format");
    unsigned exponent = 0;
    for (; isdigit(ch); take())
      if (exponent < 100000000) exponent = 10 * exponent + (ch - '0'); /* beyond: 0 or inf anyway */
    // The exponent is applied by squaring. For 2.5e2 (exponent binary 10), bit 0 is clear, the
    // factor becomes 100, and bit 1 gives 250. A negative exponent multiplies by powers of 0.1
    // rather than dividing.
    real factor = negative ? 0.1 : 10.0;
    for (; exponent != 0; exponent >>= 1) {
      if (exponent & 1) value *= factor;
      factor *= factor;
    }
  }
  num = value;
}

/* `c' alone, or `c=' as the token given */
int Scanner::pair(int single, int doubled) {
  take();
  if (ch != '=') return single;
  take();
  return doubled;
}

int Scanner::scan() {
  for (;;) {
    // Reset on each pass, so blanks and comments skipped before a token are not in its text.
    len = 0;
    switch (ch) {
      case ' ': case '\t': case '\r':
        step();
        break;
      case '\n':
        newline();
        break;
      case '-':
        take();
        // A comment runs to the newline, which the next pass hands to newline(), so a directive on
        // the following line is still seen.
        if (ch != '-') return '-';
        while (ch != '\n' && ch != EOZ) step();
        break;
      case '[':
        take();
        if (ch != '[') return '[';
        long_string();
        return TK_STRING;
      case '=': return pair('=', TK_EQ);
      case '<': return pair('<', TK_LE);
      case '>': return pair('>', TK_GE);
      case '~': return pair('~', TK_NE);
      case '"': case '\'':
        quoted(ch);
        return TK_STRING;
      case '.':
        take();
        if (ch == '.') {
          take();
          if (ch != '.') return TK_CONCAT;
          take();
          return TK_DOTS;
        }
        if (!isdigit(ch)) return '.';
        numeral(true);
        return TK_NUMBER;
      case EOZ:
        // The input may not end while a $if is open.
        if (ncond > 0) fail_showing("input ends inside a $if", "");
        return TK_EOS;
      default:
        if (isdigit(ch)) {
          numeral(false);
          return TK_NUMBER;
        }
        if (isalpha(ch) || ch == '_') {
          while (isalnum(ch) || ch == '_') take();
          TString *ts = luaS_newlstr(lexeme, len);
          // Names are interned, so a reserved word finds the fixed string luaX_init tagged.
          if (ts->reserved) return TK_AND + ts->reserved - 1;
          str = ts;
          return TK_NAME;
        }
        if (iscntrl(ch)) {
          char shown[8];
          // A control byte is shown in hex, for example 0x7 for a bell.
          snprintf(shown, sizeof shown, "0x%X", ch);
          fail_showing("invalid control char", shown);
        }
        // Any other byte is its own token.
        int c = ch;
        take();
        return c;
    }
  }
}
