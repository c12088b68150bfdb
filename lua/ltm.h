/*
** Tags and tag methods.
*/
#ifndef ltm_h
#define ltm_h

#include "lobject.h"

/* events, in the order used for name look-ups */
enum IMS {
  IM_GETTABLE = 0, IM_SETTABLE, IM_INDEX, IM_GETGLOBAL, IM_SETGLOBAL,
  IM_ADD, IM_SUB, IM_MUL, IM_DIV, IM_POW, IM_UNM,
  IM_LT, IM_LE, IM_GT, IM_GE, IM_CONCAT, IM_GC, IM_FUNCTION,
  IM_N
};

struct TMEntry {
  TValue method[IM_N];
};

extern const char *const luaT_eventname[];

void luaT_init(void);
int luaT_newtag(void);
int luaT_effectivetag(const TValue *o);
const TValue *luaT_getimbyObj(const TValue *o, int event);
int luaT_validevent(int tag, int event);
void luaT_checktag(int tag);          /* "T is not a valid tag" */
void luaT_realtag(int tag);           /* "tag T is not result of `newtag'" */
int luaT_findevent(const char *name); /* raises for unknown names */
void luaT_settagmethod(int tag, const char *event, TValue *func); /* func gets the old method */
int luaT_copytagmethods(int tagto, int tagfrom);
int luaT_gettag(const TValue *o); /* the stored tag (lua_tag) */

/* luaT_getim(tag, event) is in lstate.h */

#endif
