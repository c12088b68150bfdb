/*
** The instructions of the virtual machine (the precompiled chunk format).
** Most take an operand, and come as a family of consecutive opcodes: the
** form with a byte operand, the forms with the operand built in (NAME0,
** NAME1, ...), then the form with a word operand (NAMEW). LUA_OPCODES is the
** one description of the families: the opcode numbers, the compiler's choice
** of form, the verifier's decoding and the executor's all come from it.
*/
#ifndef lopcodes_h
#define lopcodes_h

/* In opcode order. OP(name): no operand. FAMILY(name, forms with the operand
** built in, has a form with a word operand, a second byte operand follows). */
#define LUA_OPCODES(OP, FAMILY)                                      \
  OP(ENDCODE)                                                        \
  FAMILY(PUSHNIL, 1, 0, 0)                                           \
  FAMILY(PUSHNUMBER, 3, 1, 0)                                        \
  FAMILY(PUSHCONSTANT, 8, 1, 0)                                      \
  FAMILY(PUSHUPVALUE, 2, 0, 0)                                       \
  FAMILY(PUSHLOCAL, 8, 0, 0)                                         \
  FAMILY(GETGLOBAL, 8, 1, 0)                                         \
  OP(GETTABLE)                                                       \
  FAMILY(GETDOTTED, 8, 1, 0)                                         \
  FAMILY(PUSHSELF, 8, 1, 0)                                          \
  FAMILY(CREATEARRAY, 2, 1, 0)                                       \
  FAMILY(SETLOCAL, 8, 0, 0)                                          \
  FAMILY(SETGLOBAL, 8, 1, 0)                                         \
  OP(SETTABLE0)                                                      \
  FAMILY(SETTABLE, 0, 0, 0)                                          \
  FAMILY(SETLIST, 1, 1, 1)                                           \
  FAMILY(SETMAP, 1, 0, 0)                                            \
  OP(EQOP) OP(NEQOP) OP(LTOP) OP(LEOP) OP(GTOP) OP(GEOP)             \
  OP(ADDOP) OP(SUBOP) OP(MULTOP) OP(DIVOP) OP(POWOP) OP(CONCOP)      \
  OP(MINUSOP) OP(NOTOP)                                              \
  FAMILY(ONTJMP, 0, 1, 0)                                            \
  FAMILY(ONFJMP, 0, 1, 0)                                            \
  FAMILY(JMP, 0, 1, 0)                                               \
  FAMILY(IFFJMP, 0, 1, 0)                                            \
  FAMILY(IFTUPJMP, 0, 1, 0)                                          \
  FAMILY(IFFUPJMP, 0, 1, 0)                                          \
  FAMILY(CLOSURE, 0, 1, 1)                                           \
  FAMILY(CALLFUNC, 2, 0, 1)                                          \
  FAMILY(RETCODE, 0, 0, 0)                                           \
  FAMILY(SETLINE, 0, 1, 0)                                           \
  FAMILY(POP, 2, 0, 0)

/* a family's built-in forms and its word form, each as each(name, form) */
#define LUA_OPFORMS_0(name, each)
#define LUA_OPFORMS_1(name, each) each(name, name##0)
#define LUA_OPFORMS_2(name, each) LUA_OPFORMS_1(name, each) each(name, name##1)
#define LUA_OPFORMS_3(name, each) LUA_OPFORMS_2(name, each) each(name, name##2)
#define LUA_OPFORMS_8(name, each) \
  LUA_OPFORMS_3(name, each) each(name, name##3) each(name, name##4) each(name, name##5) \
  each(name, name##6) each(name, name##7)
#define LUA_OPWORD_0(name, each)
#define LUA_OPWORD_1(name, each) each(name, name##W)

#define LUA_OPNAME_(name) name,
#define LUA_OPFORMNAME_(name, form) form,
#define LUA_OPFAMILYNAMES_(name, builtin, word, count) \
  name, LUA_OPFORMS_##builtin(name, LUA_OPFORMNAME_) LUA_OPWORD_##word(name, LUA_OPFORMNAME_)

enum OpCode { LUA_OPCODES(LUA_OPNAME_, LUA_OPFAMILYNAMES_) NUM_OPCODES };

static_assert(NUM_OPCODES == 128, "the chunk format has 128 opcodes");

/* How each opcode decodes. */
struct OpInfo {
  int family;  /* the opcode of its family's byte form, or the opcode itself */
  int builtin; /* how many forms of the family have the operand built in */
  int word;    /* the family has a form with a word operand */
  int implied; /* this form's built-in operand, or -1 */
  int width;   /* bytes of the operand: 0, 1 or 2 */
  int count;   /* a second byte operand follows */
};

struct OpTable {
  OpInfo op[NUM_OPCODES];
};

#define LUA_OPINFO_(name) t.op[name] = {name, 0, 0, -1, 0, 0};
#define LUA_OPFAMILYINFO_(name, builtin, word, count)                          \
  t.op[name] = {name, builtin, word, -1, 1, count};                           \
  for (int i = 0; i < builtin; i++)                                           \
    t.op[name + 1 + i] = {name, builtin, word, i, 0, count};                  \
  if (word) t.op[name + 1 + builtin] = {name, builtin, word, -1, 2, count};

constexpr OpTable luaP_maketable() {
  OpTable t{};
  LUA_OPCODES(LUA_OPINFO_, LUA_OPFAMILYINFO_)
  return t;
}

inline constexpr OpTable luaP_opcodes = luaP_maketable();

#define ZEROVARARG 64
#define MAX_WORD 65534

#endif
