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

#endif
