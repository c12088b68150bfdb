/*
** Argument checks, conversions and the binding error texts.
*/
#include <stdio.h>
#include <string>

#include "tolua/tolua.h"
#include "tolua/tolua_reg.h"

/* the last failed check */
static struct {
  // Only fail writes this record, and each failed check overwrites it, so tolua_error's "#f" and
  // "#v" lines always describe the most recent failure; each name is cut to 63 characters.
  int narg;
  char found[64];
  char expected[64];
} failure;

static const char *basicname(int tag) {
  switch (tag) {
    case TOLUA_T_USERDATA: return "userdata";
    case TOLUA_T_NUMBER: return "number";
    case TOLUA_T_STRING: return "string";
    case TOLUA_T_TABLE: return "table";
    // Tags that have no basic name return NULL, so tagname falls back to the registry.
    case TOLUA_T_FUNCTION: case -5: return "function";
    case -6: return "nil";
    default: return NULL;
  }
}

// The result is never NULL, which the "%s" formats in fail and tolua_error rely on: a basic name
// comes first, then the registered type name, then "[undefined]".
static const char *tagname(int tag) {
  const char *name = basicname(tag);
  if (name == NULL) name = toluaI_typename(tag);
  return name ? name : "[undefined]";
}

static const char *valuename(lua_Object lo) {
  return lo == LUA_NOOBJECT ? "[no object]" : tagname(lua_tag(lo));
}

// Returns 0 so that a check can end with "return fail(...)".
static int fail(int narg, const char *found, const char *expected) {
  failure.narg = narg;
  snprintf(failure.found, sizeof(failure.found), "%s", found);
  snprintf(failure.expected, sizeof(failure.expected), "%s", expected);
  return 0;
}

/* is a value of tag `tag' of the class `want' or of a class derived from it? */
static int derived(int tag, int want) {
  lua_Object record = toluaI_class(tag);
  // Starts at the value's own record and follows CLASS_BASE until a record's CLASS_TAG equals
  // want; for example, B (tag 5) based on A (tag 4) fails at B and matches at A. The depth cap of
  // 100 ends the loop on a cyclic base chain.
  for (int depth = 0; depth < 100 && lua_istable(record); depth++) {
    if ((int)lua_getnumber(toluaI_getindex(record, CLASS_TAG)) == want) return 1;
    record = toluaI_getindex(record, CLASS_BASE);
  }
  return 0;
}

int tolua_istype(int narg, int tag, int def) {
  lua_Object lo = lua_getparam(narg);
  // A missing argument passes only when def is set, which lets optional arguments be left off the
  // end of the call.
  if (lo == LUA_NOOBJECT) return def ? 1 : fail(narg, "[no object]", tagname(tag));
  int ok;
  switch (tag) {
    case TOLUA_T_NUMBER: ok = lua_isnumber(lo); break;
    case TOLUA_T_STRING: ok = lua_isstring(lo) || lua_isnil(lo); break;
    case TOLUA_T_USERDATA: ok = lua_isuserdata(lo) || lua_isnil(lo); break;
    case TOLUA_T_TABLE: ok = lua_istable(lo) || lua_isnil(lo); break;
    case TOLUA_T_FUNCTION: ok = lua_isfunction(lo) || lua_isnil(lo); break;
    default:
      // nil passes, so a NULL pushed by tolua_pushusertype checks again as the same type. A
      // userdata passes when its tag is the wanted one or a class derived from it.
      ok = lua_isnil(lo) || (lua_isuserdata(lo) && (lua_tag(lo) == tag || derived(lua_tag(lo), tag)));
      break;
  }
  return ok ? 1 : fail(narg, valuename(lo), tagname(tag));
}

int tolua_isnoobj(int narg) {
  lua_Object lo = lua_getparam(narg);
  // Checks that no argument is present at narg, which rejects extra arguments after the last
  // expected one.
  return lo == LUA_NOOBJECT ? 1 : fail(narg, valuename(lo), "[no object]");
}

double tolua_getnumber(int narg, double def) {
  lua_Object lo = lua_getparam(narg);
  return lo == LUA_NOOBJECT ? def : lua_getnumber(lo);
}

const char *tolua_getstring(int narg, const char *def) {
  lua_Object lo = lua_getparam(narg);
  return lo == LUA_NOOBJECT ? def : lua_getstring(lo);
}

void *tolua_getuserdata(int narg, void *def) {
  lua_Object lo = lua_getparam(narg);
  return lo == LUA_NOOBJECT ? def : lua_getuserdata(lo);
}

// Does not look at the tag, so callers check it first with tolua_istype.
void *tolua_getusertype(int narg, void *def) {
  return tolua_getuserdata(narg, def);
}

lua_Object tolua_getobject(int narg, lua_Object def) {
  lua_Object lo = lua_getparam(narg);
  return lo == LUA_NOOBJECT ? def : lo;
}

void tolua_pushnumber(double value) {
  lua_pushnumber(value);
}

void tolua_pushstring(const char *value) {
  lua_pushstring(value);
}

void tolua_pushuserdata(void *value) {
  if (value == NULL) lua_pushnil();
  else lua_pushuserdata(value);
}

void tolua_pushusertype(void *value, int tag) {
  if (value == NULL) lua_pushnil();
  else lua_pushusertag(value, tag);
}

void tolua_error(const char *msg) {
  std::string text;
  // The two-character marker is dropped (msg + 2). For example, "#fbad call" after fail(2,
  // "number", "Point") raises "bad call\n     argument #2 is 'number'; 'Point' expected.\n".
  if (msg[0] == '#' && msg[1] == 'f') {
    char line[200];
    snprintf(line, sizeof(line), "\n     argument #%d is '%s'; '%s' expected.\n", failure.narg,
             failure.found, failure.expected);
    text = std::string(msg + 2) + line;
  } else if (msg[0] == '#' && msg[1] == 'v') {
    char line[200];
    snprintf(line, sizeof(line), "\n     value is '%s'; '%s' expected.\n", failure.found,
             failure.expected);
    text = std::string(msg + 2) + line;
  } else {
    text = msg;
  }
  lua_error(text.c_str());
}
