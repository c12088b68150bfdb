#include "drel/drelinstant.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "drel/drelbind.h"
#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/dreldialog.h"
#include "drel/dreldilate.h"
#include "drel/drelframe.h"
#include "drel/drelgob.h"
#include "drel/drelhealth.h"
#include "drel/drelkinds.h"
#include "drel/drellevel.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/dreloptions.h"
#include "drel/drelroom.h"
#include "drel/drelscript.h"
#include "drel/drelstr.h"
#include "drel/dreltext.h"
#include "kelm/klgob.h"
#include "kelm/klgobsnd.h"
#include "kelm/klsave.h"
#include "kelm/klfont.h"
#include "kelm/klscene.h"
#include "kelm/kltexture.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "tolua/tolua.h"
#include "zent/ztbytes.h"
#include "zent/ztfog.h"
#include "zent/ztmain.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/zttexture.h"
#include "zent/ztshot.h"
#include "zent/ztsnd.h"
#include "zent/ztstr.h"
#include "zent/zttime.h"
#include "zent/ztvideo.h"
#include "zent/ztwrite.h"

namespace {

const int kTextMax = 255;         // strings and names in a serialised table
const int kDepthMax = 32;         // nested tables
const int kEntriesMax = 65535;    // a table's count is 16 bits
const size_t kFileMax = 64u << 20;
// The heading of a saved point that has none: a NaN of its own, which no
// heading of a point is written as.
const uint32_t kNoHeading = 0x7fc00001u;   // quiet: a copy through a double keeps it
const uint8_t kMarkRecord = 3, kMarkTable = 10;
const char kNotInSaveFolder[] = "not a name in the save folder";
const char kCannotSaveNow[] = "the game cannot save now";

// The file the last save step wrote: the description and thumbnail steps
// touch only that one, never an older file of the name.
char written[DREL_INSTANT_NAME_MAX + 1];
bool wasWritten(const char* name) { return written[0] && name && strcmp(name, written) == 0; }

// The load between its begin and its resolve.
struct Load {
  std::vector<uint8_t> bytes;
  int phase = 0;   // 0 none, 1 checked and the level change asked for, 2 read
  char name[DREL_INSTANT_NAME_MAX + 1] = "";
  int16_t music = 0, environment = 0;
} load;
int restarting;
int loadCompleted;   // the last load begun was read and resolved

int sceneTag, soundTag;
void takeTags(void) {
  sceneTag = tolua_tag("KLSCENE");
  soundTag = tolua_tag("KLGOBSOUND");
}

void copyName(char* out, size_t size, const char* name) { snprintf(out, size, "%s", name ? name : ""); }

// -- whole files --------------------------------------------------------------

// A save opened to read; null for a name that is refused.
klSaveStream* openSaved(const char* name) {
  char path[DREL_INSTANT_PATH_MAX];
  return drelInstantSavePath(name, path) ? klSaveOpenFile(path, "rb") : nullptr;
}

bool writeSaved(const char* name, const void* data, size_t size) {
  char path[DREL_INSTANT_PATH_MAX];
  return drelInstantSavePath(name, path) && ztWriteWholeFile(path, data, size) != 0;
}

bool readWhole(const char* name, std::vector<uint8_t>* out) {
  klSaveStream* s = openSaved(name);
  if (!s) return false;
  bool ok = klSaveSeekEnd(s);
  long size = klSaveTell(s);
  ok = ok && size >= 0 && (size_t)size <= kFileMax && klSaveSeek(s, 0);
  if (ok) {
    out->resize((size_t)size);
    ok = size == 0 || klSaveRead(s, out->data(), (size_t)size);
  }
  klSaveClose(s);
  return ok;
}

// Rewrites part of a save's header: the file is read whole, changed in
// memory and put in place whole again.
bool patchHeader(const char* name, size_t offset, const void* bytes, size_t n) {
  std::vector<uint8_t> file;
  if (!readWhole(name, &file) || file.size() < DREL_IS_BODY || offset + n > DREL_IS_BODY) return false;
  memcpy(file.data() + offset, bytes, n);
  return writeSaved(name, file.data(), file.size());
}

bool edgeShows(uint32_t edge) { return edge >= 1 && edge <= 256 && (edge & (edge - 1)) == 0; }

// The edge of the thumbnail a file shows, or 0 when it shows none.
uint32_t thumbnailEdge(const std::vector<uint8_t>& file) {
  if (file.size() < DREL_IS_BODY || ztReadU32(file.data()) != DREL_INSTANT_VERSION) return 0;
  const uint32_t edge = ztReadU32(file.data() + DREL_IS_EDGE);
  return edgeShows(edge) ? edge : 0;
}

// One timing step with game time paused, so that the time a save or a load
// took does not reach the game clock; the pause state is the one found.
void pausedTimingStep(void) {
  const int was = ztIsTimePaused();
  ztSetTimePaused(1);
  ztUpdateTime();
  ztSetTimePaused(was);
}

// The body's state after the scenes: the conversation dialog's object, the
// global, game and measured frame times and the fog; and at its end, after
// the scene state and the health bar, the global timer (duration, start),
// the music track and the sound environment.
struct Clock {
  klGobHandle dialog;
  float times[3];
  uint32_t fogOn;
  float fog[6];  // start, end, red, green, blue, alpha
};
constexpr klSaveField clockSaved[] = {KL_SAVE_WORD(Clock, dialog), KL_SAVE_WORDS_OF(Clock, times, 3),
                                      KL_SAVE_WORD(Clock, fogOn), KL_SAVE_WORDS_OF(Clock, fog, 6), KL_SAVE_END};

struct Closing {
  float timer[2];
  int16_t music, environment;
};
constexpr klSaveField closingSaved[] = {KL_SAVE_WORDS_OF(Closing, timer, 2), KL_SAVE_HALF(Closing, music),
                                        KL_SAVE_HALF(Closing, environment), KL_SAVE_END};

// -- writing ------------------------------------------------------------------

// A walk over one script table: where its entries go, how many went, the
// object whose own table it is (sounds are written only there), and where
// the table is, for a refusal to name: the walk whose entry it is and its
// key there, or for a top table its name ("Save"; an object's own is
// named by the stream).
struct Walk {
  klSaveStream* s;
  int count;
  KLGOB* owner;
  int depth;
  const Walk* outer;
  char at[40];
};
Walk* activeWalk;    // the walk whose LuaTableEnum runs now
int visitedRef = -1; // the tables being walked, against cycles

// The callbacks the scripts' LuaTableEnum hands back: the game's own
// writers, known by these addresses.
const char entryWriterId = 0, pointsWriterId = 0;

bool visited(lua_Object t, int mark) {
  lua_Object set = lua_getref(visitedRef);
  if (!lua_istable(set)) return true;
  lua_pushobject(set);
  lua_pushobject(t);
  bool was = !lua_isnil(lua_rawgettable());
  if (mark >= 0) {
    lua_pushobject(set);
    lua_pushobject(t);
    if (mark) lua_pushnumber(1);
    else lua_pushnil();
    lua_rawsettable();
  }
  return was;
}

// Count, then the entries LuaTableEnum walks; the count is written last.
// A nested table's walk runs inside the entry writer, a function the
// script library calls, whose pushes go when it returns: only the outer
// walk opens a block, so that the script library's few nested blocks do
// not bound how deep tables nest.
void walkTable(lua_Object table, Walk* w, const void* writer) {
  klSaveStream* s = w->s;
  const long at = klSaveTell(s);
  klSaveWriteU16(s, 0);
  Walk* outer = activeWalk;
  activeWalk = w;
  if (w->depth == 0) lua_beginblock();
  lua_Object f = lua_getglobal("LuaTableEnum");
  if (lua_isfunction(f)) {
    lua_pushobject(table);
    lua_pushuserdata(const_cast<void*>(writer));
    lua_pushuserdata(w);
    // An error ends the walk part-way: its count would not be the
    // entries written.
    if (lua_callfunction(f) != 0) klSaveRefuse(s, "a script error");
  }
  if (w->depth == 0) lua_endblock();
  activeWalk = outer;
  klSaveSeek(s, at);
  klSaveWriteU16(s, (uint16_t)w->count);
  klSaveSeekEnd(s);
}

// A value's own type, asked before any test that would turn a numeral
// string into a number in its slot: a string that reads as a number is
// written as the string it is, and a number as a number.
const int kTagNumber = -1, kTagString = -2;
bool isNumber(lua_Object o) { return lua_tag(o) == kTagNumber; }
bool isString(lua_Object o) { return lua_tag(o) == kTagString; }

// A key as text: a string as it stands, a number as %.9g.
std::string keyText(lua_Object key) {
  if (isString(key)) return std::string(lua_getstring(key)).substr(0, 32);
  const double d = lua_getnumber(key);
  char text[32];
  snprintf(text, sizeof text, "%.9g", d);
  return std::isnan(d) ? "nan" : text;
}

// Where a walk's table is: "Save.deep[2]"; empty for an object's own.
std::string tablePath(const Walk* w) { return w ? tablePath(w->outer) + w->at : ""; }

// "key <k> of <table>", in a buffer that lasts: the stream keeps the
// field's text until the refusal is told.
const char* keyField(const Walk* w, lua_Object key) {
  static char field[160];
  const std::string path = tablePath(w);
  snprintf(field, sizeof field, "key %s%s%s", keyText(key).c_str(), path.empty() ? "" : " of ", path.c_str());
  return field;
}

// A number key becomes a float: one beyond the float range would not index
// the table it is read into, and refuses the save, naming it.
bool writeKey(Walk* w, lua_Object key) {
  klSaveStream* s = w->s;
  if (isNumber(key)) {
    const float k = drelBindFloat(lua_getnumber(key));
    if (!std::isfinite(k)) return klSaveFail(s, KL_SAVE_NOT_FINITE, keyField(w, key));
    klSaveWriteU8(s, DREL_SV_NUMBER);
    return klSaveWriteFloat(s, k);
  }
  klSaveWriteU8(s, DREL_SV_STRING);
  return klSaveWriteStringN(s, lua_getstring(key), kTextMax);
}

// The walk of the table at key of the walk w.
void innerWalk(Walk* inner, const Walk* w, lua_Object key) {
  *inner = Walk{w->s, 0, nullptr, w->depth + 1, w, ""};
  const std::string k = keyText(key);
  if (isNumber(key)) snprintf(inner->at, sizeof inner->at, "[%s]", k.c_str());
  else snprintf(inner->at, sizeof inner->at, "%s%s", tablePath(w).empty() ? "" : ".", k.c_str());
}

// The name of a function: FindGlobalFunc, else FindTableFunc on Level.
bool functionName(lua_Object fn, char* table, char* name) {
  bool found = false;
  lua_beginblock();
  lua_Object r = LUA_NOOBJECT;
  lua_Object g = lua_getglobal("FindGlobalFunc");
  if (lua_isfunction(g)) {
    lua_pushobject(fn);
    if (lua_callfunction(g) == 0) r = lua_getresult(1);
  }
  table[0] = 0;
  if (r == LUA_NOOBJECT || lua_isnil(r)) {
    r = LUA_NOOBJECT;
    lua_Object t = lua_getglobal("FindTableFunc");
    lua_Object level = lua_getglobal("Level");
    if (lua_isfunction(t)) {
      lua_pushobject(level);
      lua_pushobject(fn);
      if (lua_callfunction(t) == 0) r = lua_getresult(1);
    }
    strcpy(table, "Level");
  }
  if (r != LUA_NOOBJECT && lua_isstring(r) && !lua_isnumber(r)) {
    snprintf(name, kTextMax + 1, "%s", lua_getstring(r));
    found = true;
  }
  lua_endblock();
  return found;
}

void writeEntry(Walk* w, lua_Object key, lua_Object value) {
  klSaveStream* s = w->s;
  if (w->count >= kEntriesMax || klSaveFailed(s)) return;
  if (!isNumber(key) && !isString(key)) return;
  if (isNumber(value)) {
    if (!writeKey(w, key)) return;
    klSaveWriteU8(s, DREL_SV_NUMBER);
    klSaveWriteFloat(s, drelBindFloat(lua_getnumber(value)));
  } else if (isString(value)) {
    if (!writeKey(w, key)) return;
    klSaveWriteU8(s, DREL_SV_STRING);
    klSaveWriteStringN(s, lua_getstring(value), kTextMax);
  } else if (lua_istable(value)) {
    if (visited(value, -1)) return;   // a cycle is cut where it closes
    if (w->depth + 1 >= kDepthMax) {
      klSaveRefuse(s, "tables nest too deep");
      return;
    }
    if (!writeKey(w, key)) return;
    klSaveWriteU8(s, DREL_SV_TABLE);
    Walk inner;
    innerWalk(&inner, w, key);
    visited(value, 1);
    walkTable(value, &inner, &entryWriterId);
    visited(value, 0);
  } else if (lua_isuserdata(value)) {
    const int tag = lua_tag(value);
    void* p = lua_getuserdata(value);
    if (tag == sceneTag && p && (p == drelGetScene() || p == drelGetGuiScene())) {
      if (!writeKey(w, key)) return;
      klSaveWriteU8(s, p == drelGetScene() ? DREL_SV_GAMESCENE : DREL_SV_GUISCENE);
    } else if (tag == drelGobTag()) {
      KLGOB* g = drelBindGob(p);
      if (!g || (g->flags & KLGOB_DELETED)) return;
      if (!writeKey(w, key)) return;
      klSaveWriteU8(s, DREL_SV_GOB);
      klSaveWriteU32(s, g->handle);
    } else if (tag == soundTag && w->owner) {
      const int index = klGobGSGetIndex(w->owner, static_cast<KLGOBSOUND*>(drelBindRecord(p, DREL_BIND_SOUND)));
      if (index < 0) return;
      if (!writeKey(w, key)) return;
      klSaveWriteU8(s, DREL_SV_SOUND);
      klSaveWriteU32(s, (uint32_t)index);
    } else {
      return;
    }
  } else if (lua_isfunction(value)) {
    char table[8], name[kTextMax + 1];
    if (!functionName(value, table, name)) return;
    if (!writeKey(w, key)) return;
    klSaveWriteU8(s, DREL_SV_FUNCTION);
    klSaveWriteString(s, table);
    klSaveWriteString(s, name);
  } else {
    return;
  }
  w->count++;
}

// Field key of the point table t when it reads as a number, as a float.
bool pointField(lua_Object t, const char* key, float* out) {
  lua_pushobject(t);
  lua_pushstring(key);
  lua_Object v = lua_rawgettable();
  if (!lua_isnumber(v)) return false;
  *out = drelBindFloat(lua_getnumber(v));
  return true;
}

// A point is a table whose x, y and z read as numbers, with a heading f
// in degrees when its f does; anything else in the table is not a point
// and is left out (a load leaves the table's own entry of that name). The
// numbers go as the table holds them, finite or not, as the read takes
// them: the points table is the scripts' data, checked where a point is
// used. A point without a heading has the mark in its place.
void writePoint(Walk* w, lua_Object key, lua_Object value) {
  klSaveStream* s = w->s;
  if (w->count >= kEntriesMax || klSaveFailed(s)) return;
  if ((!isString(key) && !isNumber(key)) || !lua_istable(value)) return;   // numbers too, as their text
  float v[4];
  if (!pointField(value, "x", &v[0]) || !pointField(value, "y", &v[1]) || !pointField(value, "z", &v[2])) return;
  if (!pointField(value, "f", &v[3])) v[3] = std::bit_cast<float>(kNoHeading);
  else if (std::isnan(v[3])) v[3] = std::numeric_limits<float>::quiet_NaN();   // never the mark
  klSaveWriteStringN(s, lua_getstring(key), kTextMax);
  for (float f : v) klSaveWriteFloat(s, f);
  w->count++;
}

void writeScriptTable(klSaveStream* s, lua_Object t, KLGOB* owner, const char* name) {
  Walk w{s, 0, owner, 0, nullptr, ""};
  snprintf(w.at, sizeof w.at, "%s", name);
  if (lua_istable(t)) {
    visited(t, 1);
    walkTable(t, &w, &entryWriterId);
    visited(t, 0);
  } else {
    klSaveWriteU16(s, 0);
  }
}

void writeBody(klSaveStream* s) {
  lua_beginblock();
  Walk points{s, 0, nullptr, 0, nullptr, "points"};
  lua_Object p = lua_getglobal("points");
  if (lua_istable(p)) walkTable(p, &points, &pointsWriterId);
  else klSaveWriteU16(s, 0);
  lua_Object save = lua_getglobal("Save");
  if (lua_istable(save)) {
    klSaveWriteU8(s, kMarkTable);
    writeScriptTable(s, save, nullptr, "Save");
  } else {
    klSaveWriteU8(s, 0);
  }
  lua_endblock();

  klSaveWriteHandles(s);
  klSaveWriteScene(s, drelGetGuiScene());
  klSaveWriteScene(s, drelGetScene());
  KLGOB* dialog = drelDialogGetObject();
  ztFogState fog;
  ztFogGetState(&fog);
  const Clock clock{dialog ? dialog->handle : KLGOB_NONE, {ztGetGlobalTime(), ztGetDeltaT(), ztGetRealDeltaT()},
                    (uint32_t)fog.enabled, {fog.start, fog.end, fog.r, fog.g, fog.b, fog.a}};
  klSaveWriteFields(s, &clock, clockSaved);
  drelDilateSave(s);
  klSaveWriteFields(s, &drelScene, drelSceneStateSaved);
  drelHealthBarSave(s);
  Closing end{};
  drelGlobalTimerGet(&end.timer[0], &end.timer[1]);
  end.music = (int16_t)ztSndGetMusicTrack();
  end.environment = (int16_t)ztSndGetEnvironment();
  klSaveWriteFields(s, &end, closingSaved);
}

// -- reading ------------------------------------------------------------------

// A load reads into the game; a check (the stream's check mode) reads the
// same bytes into nothing. The stream keeps the first reason to refuse
// them, its own (a cut file, a number not finite, a word out of range) or
// the game's, with the object and field it stopped at.
bool refuse(klSaveStream* s, const char* why) {
  klSaveRefuse(s, why);   // fails the stream: everything after reads nothing
  return false;
}

bool intact(klSaveStream* s) { return !klSaveFailed(s); }

// The first reason, in a buffer the next call reuses.
const char* reasonOf(const klSaveStream* s) {
  static char text[256];
  return klSaveFailed(s) ? klSaveDescribe(s, text, sizeof text) : "a bad object";
}

// A zero-terminated text of at most max characters.
bool readText(klSaveStream* s, char* out, int max) {
  for (int n = 0;; n++) {
    uint8_t c;
    if (!klSaveReadU8(s, &c)) return false;
    if (n > max) return refuse(s, "a text is too long");
    out[n] = (char)c;
    if (c == 0) return true;
  }
}

bool finite(klSaveStream* s, float v, const char* field) {
  return std::isfinite(v) || klSaveFail(s, KL_SAVE_NOT_FINITE, field);
}

// Where read entries go: a table, or an object's own fields (table is
// then the object's entry in the binding's table of script fields, set
// raw, so that no field's setter can raise in the middle of the read).
// The resolve functions get the object itself.
// A container is held by a locked reference, not by a stack value: each
// entry is read in a block of its own that ends before the next, so a
// nested table's entries are read with no block of the outer level open.
struct Container {
  int ref;
  KLGOB* gob;
  void push() const {
    if (gob) drelPushGob(gob);
    else lua_pushref(ref);
  }
  lua_Object table() const { return lua_getref(ref); }
};

// The object's entry in the binding's table of script fields, made when
// asked for; LUA_NOOBJECT when there is none.
lua_Object fieldsOf(KLGOB* gob, bool create) {
  lua_Object mate = lua_rawgetglobal(".tolua_mate");
  if (!lua_istable(mate)) return LUA_NOOBJECT;
  lua_pushobject(mate);
  lua_pushuserdata(drelBindGobValue(gob));
  lua_Object entry = lua_rawgettable();
  if (lua_istable(entry)) return entry;
  if (!create) return LUA_NOOBJECT;
  entry = lua_createtable();
  lua_pushobject(mate);
  lua_pushuserdata(drelBindGobValue(gob));
  lua_pushobject(entry);
  lua_rawsettable();
  return entry;
}

void pushKey(int type, float number, const char* text) {
  if (type == DREL_SV_NUMBER) lua_pushnumber(number);
  else lua_pushstring(text);
}

void callResolve(const char* fn, const Container& c, int keyType, float number, const char* text,
                 std::initializer_list<const char*> names, const double* handle) {
  lua_Object f = lua_getglobal(fn);
  if (!lua_isfunction(f)) return;
  c.push();
  pushKey(keyType, number, text);
  for (const char* n : names) lua_pushstring(n);
  if (handle) lua_pushnumber(*handle);
  lua_callfunction(f);
}

bool readTable(klSaveStream* s, const Container* into, int depth, bool ownTable) {
  const bool check = klSaveIsCheck(s);
  uint16_t count = 0;
  klSaveReadU16(s, &count);
  if (!intact(s)) return false;
  for (int i = 0; i < count; i++) {
    uint8_t keyType = 0, type = 0;
    float number = 0;
    char key[kTextMax + 1] = "";
    klSaveReadU8(s, &keyType);
    if (!intact(s)) return false;
    if (keyType == DREL_SV_NUMBER) {
      klSaveReadFloat(s, &number);
      if (!intact(s) || !finite(s, number, "key")) return false;   // a NaN key would not index
    } else if (keyType == DREL_SV_STRING) {
      if (!readText(s, key, kTextMax)) return false;
    } else {
      return refuse(s, "a key of an unknown type");
    }
    klSaveReadU8(s, &type);
    if (!intact(s)) return false;
    if (!check) lua_beginblock();
    bool ok = true;
    auto set = [&](auto pushValue) {
      if (check) return;
      lua_pushobject(into->table());
      pushKey(keyType, number, key);
      pushValue();
      lua_rawsettable();
    };
    switch (type) {
      case DREL_SV_NUMBER: {
        float v = 0;
        ok = klSaveReadFloat(s, &v);
        if (ok) set([&] { lua_pushnumber(v); });
        break;
      }
      case DREL_SV_STRING: {
        char text[kTextMax + 1];
        ok = readText(s, text, kTextMax);
        if (ok) set([&] { lua_pushstring(text); });
        break;
      }
      case DREL_SV_TABLE: {
        if (depth + 1 >= kDepthMax) {
          ok = refuse(s, "tables nest too deep");
          break;
        }
        if (check) {
          ok = readTable(s, nullptr, depth + 1, false);
          break;
        }
        lua_Object t = lua_createtable();
        set([&] { lua_pushobject(t); });
        lua_pushobject(t);
        Container inner{lua_ref(1), nullptr};
        lua_endblock();
        ok = readTable(s, &inner, depth + 1, false);
        lua_unref(inner.ref);
        lua_beginblock();
        break;
      }
      case DREL_SV_FUNCTION: {
        char table[kTextMax + 1], name[kTextMax + 1];
        ok = readText(s, table, kTextMax) && readText(s, name, kTextMax);
        if (ok && !check) callResolve("AddResolveFunction", *into, keyType, number, key, {table, name}, nullptr);
        break;
      }
      case DREL_SV_GOB: {
        uint32_t h = 0;
        ok = klSaveReadU32(s, &h);
        const double n = std::bit_cast<float>(h);
        if (ok && !check) callResolve("AddResolveGob", *into, keyType, number, key, {}, &n);
        break;
      }
      case DREL_SV_SOUND: {
        uint32_t index = 0;
        ok = klSaveReadU32(s, &index);
        if (ok && !ownTable) ok = refuse(s, "a sound outside an object's own table");
        if (ok) set([&] {
          KLGOBSOUND* snd = index <= INT32_MAX ? klGobGSGetByIndex(into->gob, (int)index) : nullptr;
          tolua_pushusertype(drelBindValue(snd, DREL_BIND_SOUND), soundTag);
        });
        break;
      }
      case DREL_SV_GAMESCENE:
      case DREL_SV_GUISCENE:
        set([&] { tolua_pushusertype(type == DREL_SV_GAMESCENE ? drelGetScene() : drelGetGuiScene(), sceneTag); });
        break;
      default:
        ok = refuse(s, "a value of an unknown type");
    }
    if (!check) lua_endblock();
    if (!ok) return false;
  }
  return true;
}

bool readPoints(klSaveStream* s) {
  const bool check = klSaveIsCheck(s);
  uint16_t count = 0;
  klSaveReadU16(s, &count);
  if (!intact(s)) return false;
  // The saved points go over the scripts' table, as Save's entries do,
  // and take none of its other points away: a level script reads points
  // it made once for the whole session, and a file without one (from a
  // script that had dropped it) would break that level for good.
  lua_Object points = LUA_NOOBJECT;
  if (!check) {
    points = lua_getglobal("points");
    if (!lua_istable(points)) {
      points = lua_createtable();
      lua_pushobject(points);
      lua_setglobal("points");
    }
  }
  for (int i = 0; i < count; i++) {
    char name[kTextMax + 1];
    float v[4];
    if (!readText(s, name, kTextMax)) return false;
    for (float& f : v) klSaveReadFloat(s, &f);
    if (!intact(s)) return false;
    if (check) continue;
    lua_beginblock();
    lua_Object p = lua_createtable();
    const char* fields[4] = {"x", "y", "z", "f"};
    const int n = std::bit_cast<uint32_t>(v[3]) == kNoHeading ? 3 : 4;
    for (int k = 0; k < n; k++) {
      lua_pushobject(p);
      lua_pushstring(fields[k]);
      lua_pushnumber(v[k]);
      lua_rawsettable();
    }
    lua_pushobject(points);
    lua_pushstring(name);
    lua_pushobject(p);
    lua_rawsettable();
    lua_endblock();
  }
  return true;
}

bool readSave(klSaveStream* s) {
  uint8_t mark = 0;
  klSaveReadU8(s, &mark);
  if (!intact(s)) return false;
  if (mark == 0) return true;
  if (mark != kMarkTable) return refuse(s, "a bad Save marker");
  if (klSaveIsCheck(s)) return readTable(s, nullptr, 0, false);
  lua_Object save = lua_getglobal("Save");
  if (!lua_istable(save)) {
    save = lua_createtable();
    lua_pushobject(save);
    lua_setglobal("Save");
  }
  lua_pushobject(save);
  Container c{lua_ref(1), nullptr};
  const bool ok = readTable(s, &c, 0, false);
  lua_unref(c.ref);
  return ok;
}

bool validMode(int32_t m, int lowest) { return m >= lowest && m < DREL_PLAYMODE_COUNT; }

// From the points to the end: everything a load reads after the level
// change, read or checked.
bool readBody(klSaveStream* s) {
  const bool check = klSaveIsCheck(s);
  if (!readPoints(s) || !readSave(s)) return false;
  if (!klSaveReadHandles(s)) return intact(s) && refuse(s, "the objects cannot be replaced now");
  // The saved handles are back: a value kept from before would name
  // whatever object the read gives its handle.
  // So would a placement or stasis toggle queued for an object gone now.
  if (!check) {
    drelBindGobValuesEnd();
    drelGobSyncInit();
  }
  // Every object before the read is gone now: so are the rooms made on them.
  if (!check) drelRoomsFree();
  if (!klSaveReadScene(s, check ? nullptr : drelGetGuiScene()) || !klSaveReadScene(s, check ? nullptr : drelGetScene()))
    return intact(s) && refuse(s, "a bad object");
  Clock clock{};
  klSaveReadFields(s, &clock, clockSaved);
  const float* times = clock.times;
  const float* fog = clock.fog;
  if (!intact(s)) return false;   // its floats are finite, as the table's float fields are
  if (!check) {
    if (KLGOB* g = klGobFromHandle(clock.dialog)) klGobDelete(g);
    ztSetGlobalTime(times[0]);
    ztSetDeltaT(times[1]);
    ztSetRealDeltaT(times[2]);
    if (clock.fogOn) {
      ztFogStartEnd(fog[0], fog[1]);
      ztFogColor(fog[2], fog[3], fog[4], fog[5]);
      ztFogEnable();
    } else {
      ztFogDisable();
    }
  }
  drelDilateLoad(s);
  drelSceneState state = drelScene;
  klSaveReadFields(s, &state, drelSceneStateSaved);
  if (!intact(s)) return false;
  if (!validMode(state.playMode, 0) || !validMode(state.pendingPlayMode, -1))
    return refuse(s, "a play mode out of range");
  if (!drelHealthBarLoad(s)) return intact(s) && refuse(s, "a bad health bar");
  Closing end{};
  klSaveReadFields(s, &end, closingSaved);
  if (!intact(s)) return false;
  size_t size = 0;
  klSaveGetData(s, &size);
  if (check && (size_t)klSaveTell(s) != size) return refuse(s, "bytes after the end");
  if (!check) {
    drelScene = state;
    drelGlobalTimerRestore(end.timer[0], end.timer[1]);
    load.music = end.music;
    load.environment = end.environment;
  }
  return true;
}

void refusedLoad(const char* name, const char* why) {
  kluConsolePrint("Instant load refused: %s: %s", name ? name : "", why);
}

}  // namespace

// -- the game's hooks ------------------------------------------------------------

void drelHookGobSave(KLGOB* gob, klSaveStream* s) {
  if (drelGobRecord* r = drelGobGetRecord(gob)) {
    klSaveWriteU8(s, kMarkRecord);
    klSaveWriteFields(s, r, drelGobRecordSaved);
    if (const auto save = drelGobClassOf(r)->saveState) save(gob, s);
  } else {
    klSaveWriteU8(s, 0);
  }
  if (!lua_state || visitedRef < 0) {
    klSaveWriteU8(s, 0);
    return;
  }
  lua_beginblock();
  lua_Object entry = fieldsOf(gob, false);
  if (entry != LUA_NOOBJECT) {
    klSaveWriteU8(s, kMarkTable);
    writeScriptTable(s, entry, gob, "");
  } else {
    klSaveWriteU8(s, 0);
  }
  lua_endblock();
}

void drelHookGobLoad(KLGOB* gob, klSaveStream* s) {
  const bool check = klSaveIsCheck(s);
  // The name's global, unless it holds a value of another kind (a script
  // table, a function, a bound variable), which an object must not replace.
  if (!check && gob->name && gob->name[0] && lua_state) {
    lua_beginblock();
    lua_Object held = lua_rawgetglobal(gob->name);
    if (lua_isnil(held) || (lua_isuserdata(held) && lua_tag(held) == drelGobTag())) {
      drelPushGob(gob);
      lua_rawsetglobal(gob->name);
    }
    lua_endblock();
  }
  uint8_t mark = 0;
  klSaveReadU8(s, &mark);
  if (!intact(s)) return;
  if (mark == kMarkRecord) {
    drelGobRecord* r = drelGobRecordCreate(gob);
    if (!r) {
      klSaveFail(s, KL_SAVE_NO_MEMORY);
      return;
    }
    klSaveReadFields(s, r, drelGobRecordSaved);
    if (intact(s))
      if (const auto loadState = drelGobClassOf(r)->loadState) loadState(gob, s);
    if (check) {
      // The scratch object goes back without its class ever hearing of it.
      if (r->classData) ZT_FREE(r->classData);
      ZT_FREE(r);
      gob->record = nullptr;
    }
    if (!intact(s)) return;
  } else if (mark != 0) {
    refuse(s, "a bad record marker");
    return;
  }
  klSaveReadU8(s, &mark);
  if (!intact(s) || mark == 0) return;
  if (mark != kMarkTable) {
    refuse(s, "a bad table marker");
    return;
  }
  if (check) {
    readTable(s, nullptr, 0, true);
    return;
  }
  if (!lua_state) {
    refuse(s, "no script state");
    return;
  }
  lua_beginblock();
  lua_Object fields = fieldsOf(gob, true);
  if (fields == LUA_NOOBJECT) {
    refuse(s, "no table of script fields");
  } else {
    lua_pushobject(fields);
    Container c{lua_ref(1), gob};
    readTable(s, &c, 0, true);
    lua_unref(c.ref);
  }
  lua_endblock();
}

// -- names ----------------------------------------------------------------------

int drelInstantSavePath(const char* name, char path[DREL_INSTANT_PATH_MAX]) {
  if (!name || strlen(name) > DREL_INSTANT_NAME_MAX) return 0;
  const char* file = name;
  if (ztStrNCaseCmp(name, "save", 4) == 0 && (name[4] == '\\' || name[4] == '/')) file = name + 5;
  if (!file[0] || strpbrk(file, "/\\:") || strcmp(file, ".") == 0 || strcmp(file, "..") == 0) return 0;
  snprintf(path, DREL_INSTANT_PATH_MAX, "save\\%s", file);
  return 1;
}

int drelInstantNameIsSafe(const char* name) {
  char path[DREL_INSTANT_PATH_MAX];
  return drelInstantSavePath(name, path);
}

namespace {

const char* nameRefusal(const char* name) {
  if (name && strlen(name) > DREL_INSTANT_NAME_MAX) return "a name longer than 15 characters";
  return drelInstantNameIsSafe(name) ? nullptr : kNotInSaveFolder;
}

// Why the game cannot save now, or null when it can. A save holds the
// world as it stands: not while a level change waits (the file would take
// the new level's number over the old level's objects), while a load is
// under way or asked for, nor during a death sequence, which is not saved
// and would load as a player who never restarts; nor once the fatal blow
// fell and the death is still to begin, whatever hit points the blow left
// (a lethal kind of damage kills at any): every restart would load that
// death again.
const char* cannotSaveWhy(void) {
  if (drelLevelChangePending()) return "a level change waits";
  if (drelInstantLoadPending() || drelInstantRequest == DREL_INSTANT_LOAD) return "a load is under way";
  if (drelDeathGetState() != 0) return "the player is dying";
  KLGOB* player = drelGetPlayerGob();
  if (player && player->record && player->record->hitPoints <= 0) return "the player has no hit points left";
  const auto fatallyHit = player ? drelKindsFindAnswers(drelGobClassId(player)).fatallyHit : nullptr;
  if (fatallyHit && fatallyHit(player)) return "the player is dying";
  return nullptr;
}

// Why a save of the name is refused before anything is written, or null.
const char* saveRefusal(const char* name, char* text, size_t size) {
  if (const char* why = nameRefusal(name)) return why;
  if (const char* why = cannotSaveWhy()) {
    snprintf(text, size, "%s (%s)", kCannotSaveNow, why);
    return text;
  }
  return lua_state ? nullptr : "no script state";
}

void refusedSave(const char* name, const char* why) {
  kluConsolePrint("Instant save refused: %.40s: %s", name ? name : "", why);
}

}  // namespace

// -- saving ---------------------------------------------------------------------

// Zeros from a small block: a thumbnail-sized constant of zeros would sit in
// the program's read-only pages, resident for the whole run.
static void writeZeros(klSaveStream* s, size_t n) {
  static const uint8_t zeros[1024] = {};
  for (size_t k; n > 0; n -= k) {
    k = n < sizeof zeros ? n : sizeof zeros;
    klSaveWrite(s, zeros, k);
  }
}

int drelInstantSaveWrite(const char* name) {
  written[0] = 0;
  char text[96];
  if (const char* why = saveRefusal(name, text, sizeof text)) {
    refusedSave(name, why);
  } else {
    klSaveStream* s = klSaveOpenMemoryWrite();
    if (!s) {
      refusedSave(name, "out of memory");
    } else {
      klSaveWriteU32(s, DREL_INSTANT_VERSION);
      klSaveWriteU32(s, 256);   // the description's first bytes until it is written
      writeZeros(s, DREL_IS_DESC_SIZE);
      writeZeros(s, DREL_IS_THUMB_SIZE);
      klSaveWriteU8(s, (uint8_t)drelGetLevel());
      klSaveWriteU8(s, (uint8_t)drelGetSection());
      drelBlinkShowOwn(1);
      const int raised = drelScript([&] {
        takeTags();
        visitedRef = (lua_pushobject(lua_createtable()), lua_ref(1));
        writeBody(s);
      });
      drelBlinkShowOwn(0);
      // A script error unwinds past the counts still to be written: the
      // stream holds no whole save then.
      if (raised) klSaveRefuse(s, "a script error");
      activeWalk = nullptr;
      if (visitedRef >= 0) drelScript([] { lua_unref(visitedRef); });
      visitedRef = -1;
      size_t size = 0;
      const uint8_t* data = klSaveGetData(s, &size);
      // What is written is what a load takes: the load's own check reads
      // the bytes before they replace the file.
      const char* why = klSaveFailed(s) ? reasonOf(s) : drelInstantCheck(data, size);
      if (why) {
        refusedSave(name, why);
      } else if (!writeSaved(name, data, size)) {
        kluConsolePrint("Instant save failed: %s: the file does not write", name);
      } else {
        drelSetLastSaveFile(name);
        copyName(written, sizeof written, name);
      }
      klSaveClose(s);
    }
  }
  pausedTimingStep();
  return written[0] != 0;
}

int drelSaveFileSetDesc(const char* name, const char* description) {
  char desc[DREL_IS_DESC_SIZE] = {};
  if (description) strncpy(desc, description, DREL_INSTANT_DESC_MAX);
  return wasWritten(name) && patchHeader(name, DREL_IS_DESC, desc, sizeof desc);
}

int drelSaveFileSetThumbnail(const char* name, int edge, const uint8_t* pixels) {
  if (!pixels || !edgeShows((uint32_t)edge)) return 0;
  std::vector<uint8_t> part(DREL_IS_EDGE_SIZE + DREL_IS_THUMB_SIZE);
  for (int i = 0; i < 4; i++) part[i] = (uint8_t)((uint32_t)edge >> (8 * i));
  memcpy(part.data() + DREL_IS_EDGE_SIZE, pixels, DREL_IS_THUMB_SIZE);
  return patchHeader(name, DREL_IS_EDGE, part.data(), part.size());
}

int drelSaveFileGetThumbnail(const char* name, int* edge, uint8_t* pixels) {
  std::vector<uint8_t> file;
  const uint32_t e = readWhole(name, &file) ? thumbnailEdge(file) : 0;
  if (!e) return 0;
  *edge = (int)e;
  memcpy(pixels, file.data() + DREL_IS_THUMB, DREL_IS_THUMB_SIZE);
  return 1;
}

int drelInstantSaveThumbnail(const char* name) {
  if (!wasWritten(name)) return 0;
  const int width = ztGetClientWidth(), height = ztGetClientHeight();
  int edge = 256;
  while (edge > 1 && (width < edge || height < edge)) edge /= 2;
  ztSetWindowSize(edge, edge);
  drelFrameDrawLayers();
  // Should the window not take the size, the picture is the grab's lower
  // left edge x edge pixels, rows bottom first as the grab gives them.
  const int cw = ztGetClientWidth(), ch = ztGetClientHeight();
  std::vector<uint8_t> grab((size_t)(cw > 0 ? cw : 0) * (ch > 0 ? ch : 0) * 3 + 3);
  ztGrabScreen(grab.data());
  ztSetWindowSize(width, height);
  if (cw < edge || ch < edge) return 1;   // saved, without a picture
  std::vector<uint8_t> thumb(DREL_IS_THUMB_SIZE);
  for (int row = 0; row < edge; row++)
    memcpy(thumb.data() + (size_t)row * edge * 3, grab.data() + (size_t)row * cw * 3, (size_t)edge * 3);
  drelSaveFileSetThumbnail(name, edge, thumb.data());
  return 1;
}

// -- loading --------------------------------------------------------------------

const char* drelInstantCheck(const uint8_t* data, size_t size) {
  if (size < DREL_IS_BODY) return "the file ends early";
  if (ztReadU32(data) != DREL_INSTANT_VERSION) return "not version 7";
  const int8_t level = (int8_t)data[DREL_IS_LEVEL], section = (int8_t)data[DREL_IS_SECTION];
  if (level < 0) return "a level out of range";
  if (section < -1 || section >= DREL_SECTIONS) return "a section out of range";
  klSaveStream* s = klSaveOpenMemory(data, size);
  if (!s) return "out of memory";
  klSaveSetCheck(s, 1);
  klSaveSeek(s, DREL_IS_BODY);
  const bool ok = readBody(s) && !klSaveFailed(s);
  const char* why = ok ? nullptr : reasonOf(s);
  klSaveClose(s);
  return why;
}

int drelInstantLoadBegin(const char* name) {
  const int restart = restarting;
  restarting = 0;
  loadCompleted = 0;
  std::vector<uint8_t> bytes;
  const char* why = nameRefusal(name);
  if (!why && !readWhole(name, &bytes)) why = "the file does not read";
  if (!why) why = drelInstantCheck(bytes.data(), bytes.size());
  if (why) {
    refusedLoad(name, why);
    if (restart) drelRestartFromAutoSave();
    return 0;
  }
  load.bytes = std::move(bytes);
  load.phase = 1;
  copyName(load.name, sizeof load.name, name);
  drelSetLastSaveFile(name);
  drelScript([] {
    lua_Object f = lua_getglobal("CreateResolveTable");
    if (lua_isfunction(f)) lua_callfunction(f);
  });
  drelRequestInstantLevel((int8_t)load.bytes[DREL_IS_LEVEL], (int8_t)load.bytes[DREL_IS_SECTION]);
  return 1;
}

void drelRestartInstantLoad(const char* name) {
  restarting = 1;
  drelRequestInstantLoad(name);
}

int drelInstantLoadPending(void) { return load.phase != 0; }
int drelInstantLoadCompleted(void) { return loadCompleted; }

void drelInstantDropLoad(void) {
  load = Load{};
  restarting = 0;
  loadCompleted = 0;
}

void drelGobCreateInstant(void) {
  if (load.phase != 1 || !drelLoadLevelIsInstant()) return;
  takeTags();
  klSaveStream* s = klSaveOpenMemory(load.bytes.data(), load.bytes.size());
  if (!s) return;
  klSaveSeek(s, DREL_IS_BODY);
  lua_beginblock();
  const bool ok = readBody(s) && !klSaveFailed(s);
  lua_endblock();
  if (!ok) kluConsolePrint("Instant load failed: %s: %s", load.name, reasonOf(s));
  klSaveClose(s);
  load.bytes = {};
  load.phase = ok ? 2 : 0;
}

void drelInstantLevelBuilt(void) {
  if (load.phase == 2) {
    drelScript([] { drelGobResolveInstant(); });
  } else if (load.phase == 1) {
    kluConsolePrint("Instant load failed: %s: the level script did not read the file", load.name);
    load = Load{};
    drelScript([] {
      lua_Object f = lua_getglobal("DestroyResolveTable");
      if (lua_isfunction(f)) lua_callfunction(f);
    });
  }
}

void drelGobResolveInstant(void) {
  if (load.phase != 2) return;
  load.phase = 0;
  loadCompleted = 1;
  for (const char* fn : {"ProcessResolveTable", "DestroyResolveTable"}) {
    lua_beginblock();
    lua_Object f = lua_getglobal(fn);
    if (lua_isfunction(f)) lua_callfunction(f);
    lua_endblock();
  }
  pausedTimingStep();
  ztSndSwitchMusic(load.music);
  ztSndSetEnvironment(load.environment);
  // A pause or death camera saved half-way would hold the view for good: it
  // goes, and the default camera it had taken over comes back. Any other
  // state of the default camera is the saved one.
  if (KLGOB* camera = klGobFromHandle(klGobFindByName("matrixcamera"))) {
    klGobDelete(camera);
    drelEnableDefaultCamera();
  }
}

// -- the load menu's picture ------------------------------------------------------

namespace {
drelTextElement* shownText;
ztResourceRecord* shownPicture;

void removeScreenShot() {
  drelTextElementFree(shownText);
  shownText = nullptr;
  if (shownPicture) ztReleaseResource(shownPicture);
  shownPicture = nullptr;
}
}  // namespace

void drelShowInstantSaveScreenShot(const char* name, int stringId) {
  removeScreenShot();
  std::vector<uint8_t> file;
  if (!readWhole(name, &file) || file.size() < DREL_IS_BODY) return;
  char16_t text[257] = {};
  if (stringId == -1) {
    for (int i = 0; i < DREL_IS_DESC_SIZE && file[DREL_IS_DESC + i]; i++) text[i] = file[DREL_IS_DESC + i];
  } else {
    drelStringGetTagged(stringId, 129, text, nullptr);
  }
  shownText = drelTextElementCreate(0.4695f, 0.657656f, 0.336f, 0.109375f, 0.7f, 1.0f, 0.05f, 0.04375f, 41,
                                    klFontFind("dialogfont"), text);
  if (shownText) shownText->depth = 1.0f;
  const uint32_t edge = thumbnailEdge(file);
  if (!edge) return;
  ztTexHeader h{};
  h.magic = KL_TEX_MAGIC;
  h.version = KL_TEX_VERSION;
  h.width = h.height = edge;
  h.components = 3;
  h.flags = 1;
  shownPicture = klTextureCreate("screenshot", &h, file.data() + DREL_IS_THUMB);
}

void drelHideInstantSaveScreenShot(void) {
  removeScreenShot();
  ztSndSwitchMusic(0);
}

const drelTextElement* drelInstantScreenShotText(void) { return shownText; }
ztResourceRecord* drelInstantScreenShotPicture(void) { return shownPicture; }

// -- the script packages ----------------------------------------------------------

// A refused request leaves no tool-tip: the one the script set for it would
// show at the next save or load that happens.
void drelStartInstantSave(const char* name, const char* description) {
  if (!name) name = "";
  char text[96];
  if (const char* why = saveRefusal(name, text, sizeof text)) {
    refusedSave(name, why);
    drelShowInstantSaveMessage(-1);
    return;
  }
  char desc[DREL_INSTANT_DESC_MAX + 1];
  copyName(desc, sizeof desc, description);
  drelRequestInstantSave(name, desc);
}

void drelStartInstantLoad(const char* name) {
  if (!name) name = "";
  if (const char* why = nameRefusal(name)) {
    kluConsolePrint("Instant load refused: %.40s: %s", name, why);
    drelShowInstantSaveMessage(-1);
    return;
  }
  drelRequestInstantLoad(name);
}

int drelSaveFileExists(const char* name) {
  klSaveStream* s = openSaved(name);
  const int exists = s != nullptr;
  klSaveClose(s);
  return exists;
}

const char* drelGetSaveFileDesc(const char* name) {
  static char desc[DREL_IS_DESC_SIZE + 1];
  klSaveStream* s = openSaved(name);
  if (!s) return nullptr;
  memset(desc, 0, sizeof desc);
  klSaveSeek(s, DREL_IS_DESC);
  klSaveRead(s, desc, DREL_IS_DESC_SIZE);   // a short file gives what it has: zeros
  klSaveClose(s);
  return desc;
}

int drelCanSaveGameNow(void) { return cannotSaveWhy() ? 0 : 1; }

// Only the game's own writers, and only for the walk that runs now.
int drelInstantWalkAccepts(lua_Object, lua_Object, lua_Object, void* writer, void* walk) {
  return activeWalk && walk == activeWalk && (writer == &entryWriterId || writer == &pointsWriterId);
}

void drelLuaTableEnumCallback(lua_Object, lua_Object key, lua_Object value, void* writer, void* walk) {
  Walk* w = static_cast<Walk*>(walk);
  if (writer == &pointsWriterId) writePoint(w, key, value);
  else writeEntry(w, key, value);
}

KLGOB* drelGetGob(float handleBits) { return klGobFromHandle(std::bit_cast<uint32_t>(handleBits)); }
