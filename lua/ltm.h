/*
** Tags and the methods stored for them. Each tag owns one row of methods,
** one per event; the rows live in the state, indexed by -tag.
*/
#ifndef ltm_h
#define ltm_h

#include "lobject.h"

/* the events; their order is the order of the names in look-ups */
enum TagEvent {
  EV_GETTABLE, EV_SETTABLE, EV_INDEX, EV_GETGLOBAL, EV_SETGLOBAL,
  EV_ADD, EV_SUB, EV_MUL, EV_DIV, EV_POW, EV_UNM,
  EV_LT, EV_LE, EV_GT, EV_GE, EV_CONCAT, EV_GC, EV_FUNCTION,
  EV_COUNT
};

struct TagRow {
  TValue on[EV_COUNT];
};

const char *luaT_eventname(int event);

void luaT_open(void); /* the rows of the fixed tags and the event name strings */
int luaT_newtag(void);
int luaT_event(const char *name); /* raises "`NAME' is not a valid event name" */
int luaT_cansetmethod(int tag, int event);
void luaT_checkknowntag(int tag); /* raises "T is not a valid tag" */
void luaT_checkusertag(int tag);  /* raises "tag T is not result of `newtag'" */
int luaT_tagof(const TValue *o);    /* the tag a value carries (lua_tag) */
int luaT_eventtag(const TValue *o); /* the tag whose methods the value uses */
void luaT_setmethod(int tag, const char *event, TValue *method); /* method gets the old one */
int luaT_copymethods(int tagto, int tagfrom);

/* luaT_method(tag, event) and luaT_methodfor(value, event) are in lstate.h */

#endif
