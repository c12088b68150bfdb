/*
** The executor and the semantics of the operations that tag methods can change.
*/
#ifndef lvm_h
#define lvm_h

#include "lstate.h"

int luaV_tonumber(TValue *obj); /* in place; 0 on success */
int luaV_tostring(TValue *obj); /* in place; 0 on success */
void luaV_gettable(const TValue *t, const TValue *key, StkId res);
void luaV_settable(const TValue *t, const TValue *key, const TValue *val);
void luaV_rawsettable(const TValue *t, const TValue *key, const TValue *val);
void luaV_getglobal(TString *ts, StkId res);
void luaV_setglobal(TString *ts, const TValue *val);
void luaV_execute(CallInfo *entry);

/* One instruction as the executor runs it: the operand decoded, jumps as
** instruction indices, and common runs of instructions joined into one. */
struct VMInstr {
  uint16_t op;
  uint16_t flag;
  int32_t a;
  union {
    int32_t b;
    real n;
    TString *name; /* a global's name, from the constants */
  };
};

const VMInstr *luaV_translate(Proto *p);
/* made once, then kept with the prototype */
inline const VMInstr *luaV_code(Proto *p) {
  return p->vcode ? p->vcode : luaV_translate(p);
}

#endif
