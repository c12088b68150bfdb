/*
** The scanner: source bytes to tokens. The $ directives are handled as each
** line starts, so the parser never sees them nor the lines they skip.
*/
#ifndef llex_h
#define llex_h

#include <stddef.h>

#include "lobject.h"

/* Tokens: single characters stand for themselves; the rest follow. The
** reserved words keep the order of their spelling table in llex.cpp. */
enum Token {
  TK_AND = 257, TK_DO, TK_ELSE, TK_ELSEIF, TK_END, TK_FUNCTION, TK_IF, TK_LOCAL, TK_NIL,
  TK_NOT, TK_OR, TK_REPEAT, TK_RETURN, TK_THEN, TK_UNTIL, TK_WHILE,
  TK_NAME, TK_NUMBER, TK_STRING, TK_CONCAT, TK_DOTS, TK_EQ, TK_NE, TK_LE, TK_GE, TK_EOS
};

/* end of input, in place of a byte */
#define EOZ (-1)

/* the longest token name token_name() writes, with its terminator */
#define TOKEN_NAME_SIZE 12

/* creates the strings of the reserved words, marked with their tokens */
void luaX_init(void);

struct Scanner {
  int tok;        /* the look-ahead token */
  real num;       /* its value, for TK_NUMBER */
  TString *str;   /* its string, for TK_NAME and TK_STRING */
  int line;       /* the line the cursor is on */

  void open(const char *text, size_t size, const char *chunkname);
  void close();
  void advance() { tok = scan(); }
  /* errors show the text of the look-ahead token (or of the token being read) */
  [[noreturn]] void fail(const char *msg);
  [[noreturn]] void fail_showing(const char *msg, const char *shown);

 private:
  struct CondPart {
    bool in_else; /* its $else was seen */
    bool holds;   /* its condition */
    bool skip;    /* the lines of this part are ignored */
  };
  static const int kMaxConds = 5; /* level 0 is the text outside any $if */

  const char *cur, *lim;
  int ch; /* the byte under the cursor, or EOZ */
  const char *chunk;
  char *lexeme = nullptr; /* text of the current token, not terminated */
  size_t len, cap;
  CondPart conds[kMaxConds];
  int ncond;

  void step() { ch = cur < lim ? (unsigned char)*cur++ : EOZ; }
  void keep(int c);
  void take() { keep(ch); step(); }
  int scan();
  int pair(int single, int doubled);
  void newline();
  void begin_line();
  bool directive();
  void directive_word(char *w);
  bool condition_of(const char *w);
  void skip_blanks();
  void long_string();
  void quoted(int quote);
  void escape();
  void numeral(bool from_point);
};

/* the spelling of a token in messages: the character, the word, or its class */
void token_name(int tok, char *out);

#endif
