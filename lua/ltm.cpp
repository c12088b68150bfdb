/*
** Tags and their method rows.
*/
#include <string.h>

#include "lauxlib.h"
#include "lmem.h"
#include "lstate.h"
#include "lstring.h"
#include "ltm.h"

/* the fixed tags as bits: bit n stands for tag -n */
#define T_UDATA (1u << 0)
// Bit n of a mask stands for the fixed tag -n, so luaT_cansetmethod shifts a mask right by -tag to
// test that tag.
#define T_NUM (1u << 1)
#define T_STR (1u << 2)
#define T_TABLE (1u << 3)
#define T_LUAFN (1u << 4)
#define T_CFN (1u << 5)
#define T_NIL (1u << 6)
#define T_FNS (T_LUAFN | T_CFN)
#define T_ALL (T_UDATA | T_NUM | T_STR | T_TABLE | T_FNS | T_NIL)

/* each event: its name and the fixed tags that may hold a method for it
** (tags made by newtag may hold every event) */
static const struct {
  const char *name;
  // The fixed tags that may hold a method for this event, as a mask of the bits above.
  unsigned fixed;
} events[EV_COUNT] = {
  {"gettable", T_ALL & ~T_TABLE},
  {"settable", T_ALL & ~T_TABLE},
  {"index", T_TABLE | T_NIL},
  {"getglobal", T_NIL},
  {"setglobal", T_FNS | T_NIL},
  {"add", T_UDATA | T_TABLE | T_FNS | T_NIL},
  {"sub", T_UDATA | T_TABLE | T_FNS | T_NIL},
  {"mul", T_UDATA | T_TABLE | T_FNS | T_NIL},
  {"div", T_UDATA | T_TABLE | T_FNS | T_NIL},
  {"pow", T_ALL & ~T_STR},
  {"unm", T_UDATA | T_TABLE | T_FNS | T_NIL},
  {"lt", T_UDATA | T_TABLE | T_FNS | T_NIL},
  {"le", T_UDATA | T_TABLE | T_FNS | T_NIL},
  {"gt", T_UDATA | T_TABLE | T_FNS | T_NIL},
  {"ge", T_UDATA | T_TABLE | T_FNS | T_NIL},
  {"concat", T_UDATA | T_TABLE | T_FNS | T_NIL},
  {"gc", T_TABLE | T_NIL},
  {"function", T_UDATA | T_NUM | T_STR | T_TABLE | T_NIL},
};

// No range check: event must already be in 0..EV_COUNT-1, as luaT_event returns.
const char *luaT_eventname(int event) {
  return events[event].name;
}

// Starting capacity of L->tagrows; luaT_newtag doubles it when a new tag reaches the end.
#define FIRST_ROWS 16

static void clearrow(int tag) {
  // Rows are indexed by -tag, so tag 0 is row 0 and more negative tags sit further along.
  TagRow *row = &L->tagrows[-tag];
  for (TValue *m = row->on; m < row->on + EV_COUNT; m++) setnil(m);
}

void luaT_open(void) {
  L->tagrows = luaM_newvector(FIRST_ROWS, TagRow);
  L->tagrowcap = FIRST_ROWS;
  L->newesttag = LAST_FIXED_TAG;
  for (int tag = LAST_FIXED_TAG; tag <= 0; tag++) clearrow(tag);
  for (int e = 0; e < EV_COUNT; e++) L->eventstrings[e] = luaS_newfixed(events[e].name);
  L->argcountname = luaS_newfixed("n");
}

// Tags are handed out downward from L->newesttag. With capacity 16 and newest tag -15, the next
// tag is -16; 16 >= 16, so capacity becomes 32.
int luaT_newtag(void) {
  int tag = L->newesttag - 1;
  if (-tag >= L->tagrowcap) {
    int cap = 2 * L->tagrowcap;
    L->tagrows = luaM_reallocvector(L->tagrows, cap, TagRow);
    L->tagrowcap = cap;
  }
  L->newesttag = tag;
  clearrow(tag);
  return tag;
}

int luaT_event(const char *name) {
  for (int e = 0; e < EV_COUNT; e++)
    if (strcmp(events[e].name, name) == 0) return e;
  luaL_verror("`%.50s' is not a valid event name", name);
  return -1;
}

// Tags below LAST_FIXED_TAG come from newtag and accept every event. For example, tag -3 (T_TABLE)
// may hold "index" but not "gettable", whose mask leaves bit 3 clear.
int luaT_cansetmethod(int tag, int event) {
  if (tag < LAST_FIXED_TAG) return 1;
  return (events[event].fixed >> -tag) & 1;
}

// Known tags run from L->newesttag up to 0.
void luaT_checkknowntag(int tag) {
  if (tag > 0 || tag < L->newesttag) luaL_verror("%d is not a valid tag", tag);
}

void luaT_checkusertag(int tag) {
  if (tag >= LAST_FIXED_TAG || tag < L->newesttag)
    luaL_verror("tag %d is not result of `newtag'", tag);
}

// Tables and userdata carry a stored tag, closures report the type of their function, and every
// other value reports its own type.
int luaT_tagof(const TValue *o) {
  if (ttype(o) == LUA_T_ARRAY) return avalue(o)->htag;
  if (ttype(o) == LUA_T_USERDATA) return uvalue(o)->utag;
  if (ttype(o) == LUA_T_CLOSURE) return ttype(&clvalue(o)->fn);
  return ttype(o);
}

int luaT_eventtag(const TValue *o) {
  int tag = luaT_tagof(o);
  /* userdata with a tag of their own above 0 behave as the default userdata */
  return (ttype(o) == LUA_T_USERDATA && tag > 0) ? LUA_T_USERDATA : tag;
}

// The event name is checked first, then the tag, then whether the tag may hold that event. The
// swap hands the old method back through method.
void luaT_setmethod(int tag, const char *event, TValue *method) {
  int e = luaT_event(event);
  luaT_checkknowntag(tag);
  if (!luaT_cansetmethod(tag, e))
    luaL_verror("settagmethod: cannot change tag method `%.20s' for tag %d", events[e].name, tag);
  TValue *slot = &L->tagrows[-tag].on[e];
  TValue previous = *slot;
  *slot = *method;
  *method = previous;
}

// Events that tagto may not hold keep their current methods. Returning tagto lets lua_clonetag
// yield the new tag.
int luaT_copymethods(int tagto, int tagfrom) {
  luaT_checkknowntag(tagto);
  luaT_checkknowntag(tagfrom);
  const TagRow *from = &L->tagrows[-tagfrom];
  TagRow *to = &L->tagrows[-tagto];
  for (int e = 0; e < EV_COUNT; e++)
    if (luaT_cansetmethod(tagto, e)) to->on[e] = from->on[e];
  return tagto;
}
