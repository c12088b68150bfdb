/*
 * Registers with tolua a user type KLGOB, with a text and an integer field on the global testGob,
 * and two functions. Each wrapper follows the generated pattern: check every argument's type, read
 * it with its default, call, push the result, or raise the function's error. drelTestCall records
 * what reached it in testCall, so tests can see how script values convert. testBindOpen resets
 * both globals and sets tag_KLGOB, which every wrapper checks against.
 */
#include "testbind.h"

#include <cstdio>
#include <cstring>

#include "drel/drellua.h"
#include "tolua/tolua.h"

TestGob testGob;
TestCall testCall;

namespace {

int tag_KLGOB;

// drelTestCall(KLGOB, int, [float=0.5], [text=nil]) -> int
int drelTestCall(TestGob* gob, int count, float scale, const char* label) {
  testCall.calls++;
  testCall.gob = gob;
  testCall.count = count;
  testCall.scale = scale;
  // Cleared first, so a call without a label leaves null rather than the previous call's copy; a
  // copy is cut at 63 characters.
  testCall.label = nullptr;
  if (label) {
    snprintf(testCall.labelBuf, sizeof testCall.labelBuf, "%s", label);
    testCall.label = testCall.labelBuf;
  }
  return count * 10;
}

TestGob* drelTestGob(int which) { return which == 1 ? &testGob : nullptr; }

void toluaI_drelTestCall(void) {
  // A final flag of 1 makes arguments 3 and 4 optional, and tolua_isnoobj(5) rejects a fifth
  // argument.
  if (!tolua_istype(1, tag_KLGOB, 0) || !tolua_istype(2, TOLUA_T_NUMBER, 0) ||
      !tolua_istype(3, TOLUA_T_NUMBER, 1) || !tolua_istype(4, TOLUA_T_STRING, 1) ||
      !tolua_isnoobj(5))
    goto error;
  {
    TestGob* a1 = (TestGob*)tolua_getusertype(1, 0);
    int a2 = (int)tolua_getnumber(2, 0);
    // 0.5 is used only when the argument is absent; drelTestCall(g, 4) returns 40.
    float a3 = (float)tolua_getnumber(3, 0.5);
    const char* a4 = tolua_getstring(4, 0);
    int r = drelTestCall(a1, a2, a3, a4);
    tolua_pushnumber((double)r);
  }
  return;
error:
  tolua_error("#ferror in function 'drelTestCall'.");
}

void toluaI_drelTestGob(void) {
  if (!tolua_istype(1, TOLUA_T_NUMBER, 0) || !tolua_isnoobj(2)) goto error;
  {
    int a1 = (int)tolua_getnumber(1, 0);
    // Any value but 1 pushes a null record.
    tolua_pushusertype(drelTestGob(a1), tag_KLGOB);
  }
  return;
error:
  tolua_error("#ferror in function 'drelTestGob'.");
}

TestGob* self(const char* field) {
  TestGob* g = (TestGob*)tolua_getusertype(1, 0);
  if (!g) {
    char msg[80];
    snprintf(msg, sizeof msg, "invalid 'self' in accessing variable '%s'", field);
    tolua_error(msg);
  }
  return g;
}

void toluaI_get_KLGOB_name(void) { tolua_pushstring(self("name")->name); }

void toluaI_set_KLGOB_name(void) {
  TestGob* g = self("name");
  if (!tolua_istype(2, TOLUA_T_STRING, 0)) tolua_error("#vinvalid type in variable assignment.");
  drelLuaSetText(&g->name, g->nameBuf, tolua_getstring(2, 0));
}

void toluaI_get_KLGOB_id(void) { tolua_pushnumber((double)self("id")->id); }

void toluaI_set_KLGOB_id(void) {
  TestGob* g = self("id");
  if (!tolua_istype(2, TOLUA_T_NUMBER, 0)) tolua_error("#vinvalid type in variable assignment.");
  // The cast truncates, so 41.9 stores 41.
  g->id = (int)tolua_getnumber(2, 0);
}

}  // namespace

void testBindOpen(void) {
  // The old name is handed to drelLuaFreeText before the reset, because the reset would lose the
  // pointer; on the first call name is still null.
  if (testGob.name) drelLuaFreeText(&testGob.name, testGob.nameBuf);
  testGob = TestGob();
  snprintf(testGob.nameBuf, sizeof testGob.nameBuf, "gob");
  testGob.name = testGob.nameBuf;
  testCall = TestCall();
  tolua_open();
  tolua_usertype("KLGOB");
  tag_KLGOB = tolua_tag("KLGOB");
  tolua_cclass("KLGOB", "");
  tolua_tablevar("KLGOB", "name", toluaI_get_KLGOB_name, toluaI_set_KLGOB_name);
  tolua_tablevar("KLGOB", "id", toluaI_get_KLGOB_id, toluaI_set_KLGOB_id);
  tolua_function(nullptr, "drelTestCall", toluaI_drelTestCall);
  tolua_function(nullptr, "drelTestGob", toluaI_drelTestGob);
}
