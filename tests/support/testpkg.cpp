/*
 * Two tolua packages over shared C records. openGamePackage registers Vec3 and Gob, the Gob class,
 * GOB_MAX, counter and four functions. openEnginePackage registers the same type names again, with
 * the Vec3 class and two functions. Each package's wrappers check against that package's own tag
 * variables, so an engine function accepts a game value only because tolua_tag gives one tag per
 * name. Scripts reach the four gobs through gobGet.
 */
#include "testpkg.h"

#include <cstdio>
#include <cstring>

#include "lua/lua.h"
#include "tolua/tolua.h"

Gob gobs[4];
int counter;
Gob *lastGob;

namespace {

// Zero until the open functions set them after tolua_usertype has named each type.
int tag_Gob, tag_Vec3;  // the game package's tag variables
int etag_Gob, etag_Vec3; // the engine package's

// gobGet(int index) -> Gob
void toluaI_gobGet(void) {
  if (!tolua_istype(1, TOLUA_T_NUMBER, 0) || !tolua_isnoobj(2)) goto error;
  {
    int i = (int)tolua_getnumber(1, 0);
    // Only indices 0 to 3 select a gob; any other index pushes null, which the script sees as nil.
    tolua_pushusertype(i >= 0 && i < 4 ? &gobs[i] : nullptr, tag_Gob);
  }
  return;
error:
  tolua_error("#ferror in function 'gobGet'.");
}

// gobName(Gob) -> text; a null record answers nil
void toluaI_gobName(void) {
  if (!tolua_istype(1, tag_Gob, 0) || !tolua_isnoobj(2)) goto error;
  {
    Gob *g = (Gob *)tolua_getusertype(1, nullptr);
    // Set even when the record is null, so a test can see that nil arrived as null.
    lastGob = g;
    tolua_pushstring(g ? g->name : nullptr);
  }
  return;
error:
  tolua_error("#ferror in function 'gobName'.");
}

// sum(int a, [int b=10], [float c=0.5]) -> real
void toluaI_sum(void) {
  if (!tolua_istype(1, TOLUA_T_NUMBER, 0) || !tolua_istype(2, TOLUA_T_NUMBER, 1) ||
      !tolua_istype(3, TOLUA_T_NUMBER, 1) || !tolua_isnoobj(4))
    goto error;
  {
    // Absent b and c take 10 and 0.5, and a and b truncate to int: sum(5) gives 15.5, and sum(2.9,
    // -2.9, 0.25) gives 2 - 2 + 0.25.
    int a = (int)tolua_getnumber(1, 0);
    int b = (int)tolua_getnumber(2, 10);
    float c = (float)tolua_getnumber(3, 0.5);
    tolua_pushnumber(a + b + c);
  }
  return;
error:
  tolua_error("#ferror in function 'sum'.");
}

// label(text, [text=nil]) -> text
void toluaI_label(void) {
  if (!tolua_istype(1, TOLUA_T_STRING, 0) || !tolua_istype(2, TOLUA_T_STRING, 1) ||
      !tolua_isnoobj(3))
    goto error;
  {
    const char *a = tolua_getstring(1, nullptr);
    const char *b = tolua_getstring(2, nullptr);
    // One static buffer is reused by every call; null arguments print as "null", so label('a')
    // gives "a/null", cut at 99 characters.
    static char buff[100];
    snprintf(buff, sizeof buff, "%s/%s", a ? a : "null", b ? b : "null");
    tolua_pushstring(buff);
  }
  return;
error:
  tolua_error("#ferror in function 'label'.");
}

// vecLength2(Vec3) -> real (engine package)
void toluaI_vecLength2(void) {
  if (!tolua_istype(1, etag_Vec3, 0) || !tolua_isnoobj(2)) goto error;
  {
    Vec3 *v = (Vec3 *)tolua_getusertype(1, nullptr);
    // -1 stands for a null vector; (1, 2, 2) gives 9.
    tolua_pushnumber(v ? v->x * v->x + v->y * v->y + v->z * v->z : -1);
  }
  return;
error:
  tolua_error("#ferror in function 'vecLength2'.");
}

// gobId(Gob) -> int (engine package: the game's Gob values pass its check)
void toluaI_gobId(void) {
  // Checks against the engine's Gob tag, which equals the game's, so values from gobGet pass.
  if (!tolua_istype(1, etag_Gob, 0) || !tolua_isnoobj(2)) goto error;
  {
    Gob *g = (Gob *)tolua_getusertype(1, nullptr);
    tolua_pushnumber(g ? g->id : -1);
  }
  return;
error:
  tolua_error("#ferror in function 'gobId'.");
}

// Raises an error naming the field when the user value is null, as in "invalid 'self' in accessing
// variable 'id'".
Gob *self(const char *field) {
  Gob *g = (Gob *)tolua_getusertype(1, nullptr);
  if (!g) {
    char msg[100];
    snprintf(msg, sizeof msg, "invalid 'self' in accessing variable '%s'", field);
    tolua_error(msg);
  }
  return g;
}

void toluaI_get_Gob_id(void) {
  tolua_pushnumber(self("id")->id);
}

void toluaI_set_Gob_id(void) {
  Gob *g = self("id");
  if (!tolua_istype(2, TOLUA_T_NUMBER, 0)) tolua_error("#vinvalid type in variable assignment.");
  g->id = (int)tolua_getnumber(2, 0);
}

void toluaI_get_Gob_name(void) {
  tolua_pushstring(self("name")->name);
}

void toluaI_set_Gob_name(void) {
  Gob *g = self("name");
  if (!tolua_istype(2, TOLUA_T_STRING, 0)) tolua_error("#vinvalid type in variable assignment.");
  g->name = tolua_getstring(2, nullptr);
}

void toluaI_get_Gob_position(void) {
  // Pushes the address of the record's own position, so writes through that vector change the
  // record; the setter copies instead.
  tolua_pushusertype(&self("position")->position, tag_Vec3);
}

void toluaI_set_Gob_position(void) {
  Gob *g = self("position");
  if (!tolua_istype(2, tag_Vec3, 0)) tolua_error("#vinvalid type in variable assignment.");
  Vec3 *v = (Vec3 *)tolua_getusertype(2, nullptr);
  // A null vector leaves the position unchanged.
  if (v) g->position = *v;
}

Vec3 *vself(const char *field) {
  Vec3 *v = (Vec3 *)tolua_getusertype(1, nullptr);
  if (!v) {
    char msg[100];
    snprintf(msg, sizeof msg, "invalid 'self' in accessing variable '%s'", field);
    tolua_error(msg);
  }
  return v;
}

// Each use defines a getter and a setter for one float field; #f supplies the field's name for the
// 'self' error.
#define VEC_FIELD(f)                                                                        \
  void toluaI_get_Vec3_##f(void) { tolua_pushnumber(vself(#f)->f); }                        \
  void toluaI_set_Vec3_##f(void) {                                                          \
    Vec3 *v = vself(#f);                                                                    \
    if (!tolua_istype(2, TOLUA_T_NUMBER, 0)) tolua_error("#vinvalid type in variable assignment."); \
    v->f = (float)tolua_getnumber(2, 0);                                                    \
  }
VEC_FIELD(x)
VEC_FIELD(y)
VEC_FIELD(z)

void toluaI_get_counter(void) {
  tolua_pushnumber(counter);
}

void toluaI_set_counter(void) {
  // A global's setter finds the new value at argument 1, not at 2 as field setters do, since those
  // take the record at 1; 12.7 stores 12.
  if (!tolua_istype(1, TOLUA_T_NUMBER, 0)) tolua_error("#vinvalid type in variable assignment.");
  counter = (int)tolua_getnumber(1, 0);
}

}  // namespace

int openGamePackage(void) {
  tolua_open();
  tolua_usertype("Vec3");
  tolua_usertype("Gob");
  tag_Gob = tolua_tag("Gob");
  tag_Vec3 = tolua_tag("Vec3");
  // 4 matches the size of gobs.
  tolua_constant(nullptr, "GOB_MAX", 4);
  tolua_globalvar("counter", toluaI_get_counter, toluaI_set_counter);
  tolua_cclass("Gob", "");
  tolua_tablevar("Gob", "name", toluaI_get_Gob_name, toluaI_set_Gob_name);
  tolua_tablevar("Gob", "position", toluaI_get_Gob_position, toluaI_set_Gob_position);
  tolua_tablevar("Gob", "id", toluaI_get_Gob_id, toluaI_set_Gob_id);
  tolua_function(nullptr, "gobGet", toluaI_gobGet);
  tolua_function(nullptr, "gobName", toluaI_gobName);
  tolua_function(nullptr, "sum", toluaI_sum);
  tolua_function(nullptr, "label", toluaI_label);
  return 1;
}

int openEnginePackage(void) {
  tolua_open();
  // The same names in the other order; tolua_tag still gives the same tags, so the Vec3 fields
  // registered here also reach the game's position values.
  tolua_usertype("Gob");
  tolua_usertype("Vec3");
  etag_Gob = tolua_tag("Gob");
  etag_Vec3 = tolua_tag("Vec3");
  tolua_cclass("Vec3", "");
  tolua_tablevar("Vec3", "x", toluaI_get_Vec3_x, toluaI_set_Vec3_x);
  tolua_tablevar("Vec3", "y", toluaI_get_Vec3_y, toluaI_set_Vec3_y);
  tolua_tablevar("Vec3", "z", toluaI_get_Vec3_z, toluaI_set_Vec3_z);
  tolua_function(nullptr, "vecLength2", toluaI_vecLength2);
  tolua_function(nullptr, "gobId", toluaI_gobId);
  return 1;
}
