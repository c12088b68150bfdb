/*
** The lexer, with the $ pre-processor built in.
*/
#ifndef llex_h
#define llex_h

#include "lobject.h"

#define FIRST_RESERVED 260

/* reserved words must stay in alphabetical order with luaX_tokens */
enum RESERVED {
  AND = FIRST_RESERVED, DO, ELSE, ELSEIF, END, FUNCTION, IF, LOCAL, NIL, NOT, OR,
  REPEAT, RETURN, THEN, UNTIL, WHILE,
  /* other terminal symbols */
  NAME, CONC, DOTS, EQ, GE, LE, NE, NUMBER, STRING, EOS
};

#define MAX_IFS 5

struct IfState {
  int elsepart;  /* already inside the $else part */
  int condition; /* the condition of the $if */
  int skip;      /* this part is being skipped */
};

struct FuncState;

struct LexState {
  const char *p;   /* next byte to read */
  const char *end;
  int current;     /* current byte, or EOZ */
  int token;       /* look-ahead token */
  union {
    real r;
    TString *ts;
  } seminfo;
  int linenumber;
  int nestlevel; /* recursion depth of the parser */
  int iflevel;
  IfState ifstate[MAX_IFS];
  FuncState *fs;
  const char *chunkname;
  char *buff;      /* text of the current token (no terminator while reading) */
  size_t bufflen;
  size_t buffsize;
};

#define EOZ (-1)

void luaX_init(void); /* creates the reserved words */
void luaX_setinput(LexState *ls, const char *buff, size_t size, const char *chunkname);
void luaX_freeinput(LexState *ls);
void luaX_next(LexState *ls);
[[noreturn]] void luaX_error(LexState *ls, const char *s);
[[noreturn]] void luaX_syntaxerror(LexState *ls, const char *s, const char *token);
void luaX_token2str(int token, char *s); /* s of at least 20 bytes */

#endif
