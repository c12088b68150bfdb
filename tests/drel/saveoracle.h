// What a soak asks of the world after every frame: that an instant save of
// it is written, and that what the file holds is what the game held.
//
//   SaveOracle o;
//   frames(1);
//   ASSERT_EQ(o.afterFrame([this] { frames(1); }), "");
//
// A save is refused only for a reason of the moment, which the oracle
// reads from the game's state itself (no level running, a level change
// waiting, a load under way or asked for, a death running, a player
// without hit points or with the fatal blow counted down to its death):
// then the save must be refused and write nothing. At any other moment it
// must be written, and:
// - the file's level and section are the game's, and its points and Save
//   table, read here on their own, equal the live tables: strings as
//   strings, numbers as the floats they are, every point with x, y and z
//   (its heading when it has one), functions by name, objects by handle;
// - every few frames (loadEvery), the game not paused, the file is loaded,
//   and right after the load every object written again (its engine
//   blocks, record and class data) gives the same bytes (unless its model
//   was still to be built: the load builds it), and its script fields, the
//   Save table and the points equal those at the save.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drel/drelbind.h"
#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/dreldialog.h"
#include "drel/drelframe.h"
#include "drel/drelgametab.h"
#include "drel/drelgob.h"
#include "drel/drelinstant.h"
#include "drel/drellevel.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "drel/drelpause.h"
#include "drel/kinds/drelkurt.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klsave.h"
#include "kelm/klscene.h"
#include "lua/lua.h"
#include "tolua/tolua.h"
#include "samplerun.h"
#include "savewatch.h"

// The game's own state that keeps a save from being taken now, or null.
inline const char* saveOracleMoment(void) {
  if (drelLevelChangePending()) return "a level change waits";
  if (drelGetLevel() < 0) return "no level runs";
  if (drelInstantLoadPending() || drelInstantRequest == DREL_INSTANT_LOAD) return "a load";
  if (drelDeathGetState() != 0) return "a death runs";
  KLGOB* player = drelGetPlayerGob();
  if (player && player->record && player->record->hitPoints <= 0) return "no hit points";
  if (const drelKurtData* k = player ? drelKurtDataOf(player) : nullptr)
    if (k->deathCountdown != 0) return "the fatal blow counts down";
  return nullptr;
}

namespace saveoracle {

// Script tables as lines path=value (keys joined by '/', which no number
// reads as part of it), each key and value typed: n: a number
// (as its float), s: a string, f:table:name a function by the name the save
// finds, g:handle an object, scene and gui the two scenes. What a save
// drops by design (other values, nameless functions, sounds, a table met
// again inside itself) has no line.
inline const char kLines[] =
    "function OracleAtom(v)\n"
    "  local t = type(v)\n"
    "  if t == 'number' then return 'n:' .. format('%.17g', v) end\n"
    "  if t == 'string' then return 's:' .. v end\n"
    "  if t == 'function' then\n"
    "    local n = FindGlobalFunc(v)\n"
    "    if n then return 'f::' .. n end\n"
    "    n = FindTableFunc(Level, v)\n"
    "    if n then return 'f:Level:' .. n end\n"
    "    return nil\n"
    "  end\n"
    "  if t == 'userdata' then return oracleUserdata(v) end\n"
    "  return nil\n"
    "end\n"
    "function OracleWalk(t, path, out, on)\n"
    "  on[t] = 1\n"
    "  local k, v = next(t, nil)\n"
    "  while k do\n"
    "    local kt = type(k)\n"
    "    if kt == 'number' or kt == 'string' then\n"
    "      local key = path .. '/' .. OracleAtom(k)\n"
    "      if type(v) == 'table' then\n"
    "        if not on[v] then OracleWalk(v, key, out, on) end\n"
    "      else\n"
    "        local a = OracleAtom(v)\n"
    "        if a then out.n = out.n + 1  out[out.n] = key .. '=' .. a end\n"
    "      end\n"
    "    end\n"
    "    k, v = next(t, k)\n"
    "  end\n"
    "  on[t] = nil\n"
    "end\n"
    "function OracleLines(t, path)\n"
    "  local out = {n = 0}\n"
    "  if type(t) == 'table' then OracleWalk(t, path, out, {}) end\n"
    "  local s, i = '', 1\n"
    "  while i <= out.n do s = s .. out[i] .. '\\n'  i = i + 1 end\n"
    "  oracleLines = s\n"
    "end\n"
    // The points as a save should hold them: name x y z [f], for every
    // entry whose table has three numbers x, y and z.
    "function OraclePoints()\n"
    "  local s = ''\n"
    "  if type(points) == 'table' then\n"
    "    local k, p = next(points, nil)\n"
    "    while k do\n"
    "      if type(p) == 'table' and tonumber(p.x) and tonumber(p.y) and tonumber(p.z) then\n"
    "        s = s .. k .. '\\n' .. format('%.17g %.17g %.17g', tonumber(p.x), tonumber(p.y), tonumber(p.z))\n"
    "        if tonumber(p.f) then s = s .. format(' %.17g', tonumber(p.f)) end\n"
    "        s = s .. '\\n'\n"
    "      end\n"
    "      k, p = next(points, k)\n"
    "    end\n"
    "  end\n"
    "  oraclePoints = s\n"
    "end\n";

inline void luaUserdata(void) {
  lua_Object v = lua_getparam(1);
  if (!lua_isuserdata(v)) return;
  void* p = lua_getuserdata(v);
  char text[32] = "";
  if (lua_tag(v) == tolua_tag("KLSCENE")) {
    if (p && p == drelGetScene()) snprintf(text, sizeof text, "scene");
    else if (p && p == drelGetGuiScene()) snprintf(text, sizeof text, "gui");
  } else if (lua_tag(v) == drelGobTag()) {
    const KLGOB* g = drelBindGob(p);
    if (g && !(g->flags & KLGOB_DELETED)) snprintf(text, sizeof text, "g:%08x", g->handle);
  }
  if (text[0]) lua_pushstring(text);
}

inline void useLines(void) {
  tolua_function(nullptr, "oracleUserdata", luaUserdata);
  drelLuaDoString(kLines);
}

inline std::string global(const char* name) {
  lua_beginblock();
  lua_Object s = lua_getglobal(name);
  std::string out = lua_isstring(s) ? lua_getstring(s) : "";
  lua_endblock();
  return out;
}

inline std::string floatText(float v) {
  if (std::isnan(v)) return "nan";
  char b[48];
  snprintf(b, sizeof b, "%.9g", (double)v);
  return b;
}

// Numbers of a line as the floats a save keeps; lines sorted.
inline std::vector<std::string> canonical(const std::string& lines) {
  std::vector<std::string> out;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    std::string c;
    size_t at = 0;
    while (true) {
      const size_t n = line.find("n:", at);
      if (n == std::string::npos) break;
      c += line.substr(at, n + 2 - at);
      char* stop = nullptr;
      const double v = strtod(line.c_str() + n + 2, &stop);
      if (stop == line.c_str() + n + 2) {
        at = n + 2;
        continue;
      }
      c += floatText(drelBindFloat(v));
      at = (size_t)(stop - line.c_str());
    }
    out.push_back(c + line.substr(at));
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::string> tableLines(const char* global, const char* path) {
  drelLuaDoString((std::string("OracleLines(") + global + ", '" + path + "')").c_str());
  return canonical(saveoracle::global("oracleLines"));
}

// The script fields an object carries, as lines.
inline std::vector<std::string> objectLines(const KLGOB* g) {
  lua_beginblock();
  lua_Object mate = lua_rawgetglobal(".tolua_mate");
  bool has = false;
  if (lua_istable(mate)) {
    lua_pushobject(mate);
    lua_pushuserdata(drelBindGobValue(g));
    lua_Object entry = lua_rawgettable();
    if (lua_istable(entry)) {
      lua_pushobject(entry);
      lua_setglobal("oracleFields");
      has = true;
    }
  }
  lua_endblock();
  if (!has) return {};
  std::vector<std::string> lines = tableLines("oracleFields", "o");
  drelLuaDoString("oracleFields = nil");
  return lines;
}

struct Point {
  float v[4];
  bool hasF;
};
using Points = std::map<std::string, Point>;

inline bool sameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

inline Points livePoints(void) {
  drelLuaDoString("OraclePoints()");
  Points out;
  std::istringstream in(global("oraclePoints"));
  for (std::string name, nums; std::getline(in, name) && std::getline(in, nums);) {
    double d[4] = {0, 0, 0, 0};
    const int n = sscanf(nums.c_str(), "%lf %lf %lf %lf", &d[0], &d[1], &d[2], &d[3]);
    Point p{{drelBindFloat(d[0]), drelBindFloat(d[1]), drelBindFloat(d[2]), drelBindFloat(d[3])}, n == 4};
    out[name] = p;
  }
  return out;
}

// The body's points and Save table, read on their own from the file.
struct Reader {
  const std::vector<uint8_t>& b;
  size_t at;
  bool ok = true;
  uint8_t u8() {
    if (at + 1 > b.size()) return ok = false, 0;
    return b[at++];
  }
  uint16_t u16() {
    const uint16_t lo = u8();
    return (uint16_t)(lo | u8() << 8);
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | (uint32_t)u16() << 16;
  }
  float f32() {
    const uint32_t w = u32();
    float f;
    memcpy(&f, &w, 4);
    return f;
  }
  std::string text() {
    std::string s;
    for (uint8_t c; ok && (c = u8()) != 0;) s += (char)c;
    return s;
  }
  void table(const std::string& path, std::vector<std::string>* out, int depth) {
    const int count = u16();
    for (int i = 0; i < count && ok && depth < 40; i++) {
      const uint8_t kt = u8();
      std::string key = path + "/";
      if (kt == DREL_SV_NUMBER) key += "n:" + floatText(f32());
      else if (kt == DREL_SV_STRING) key += "s:" + text();
      else return void(ok = false);
      const uint8_t vt = u8();
      switch (vt) {
        case DREL_SV_NUMBER: out->push_back(key + "=n:" + floatText(f32())); break;
        case DREL_SV_STRING: out->push_back(key + "=s:" + text()); break;
        case DREL_SV_TABLE: table(key, out, depth + 1); break;
        case DREL_SV_FUNCTION: {
          const std::string t = text();
          out->push_back(key + "=f:" + t + ":" + text());
          break;
        }
        case DREL_SV_GOB: {
          char h[16];
          snprintf(h, sizeof h, "%08x", u32());
          out->push_back(key + "=g:" + h);
          break;
        }
        case DREL_SV_SOUND: u32(); break;
        case DREL_SV_GAMESCENE: out->push_back(key + "=scene"); break;
        case DREL_SV_GUISCENE: out->push_back(key + "=gui"); break;
        default: ok = false;
      }
    }
  }
};

// What differs between two sorted sets of lines, for the message.
inline std::string lineDiff(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::string d;
  std::set<std::string> a(want.begin(), want.end()), b(got.begin(), got.end());
  for (const std::string& l : a)
    if (!b.count(l)) d += "  held " + l + "\n";
  for (const std::string& l : b)
    if (!a.count(l)) d += "  saved " + l + "\n";
  return d.substr(0, 2000);
}

inline std::string pointText(const std::string& name, const Point& p) {
  std::string s = name + " " + floatText(p.v[0]) + " " + floatText(p.v[1]) + " " + floatText(p.v[2]);
  return p.hasF ? s + " f " + floatText(p.v[3]) : s;
}

// The objects as the save writes them: each one's engine blocks, record
// and class data (its script fields apart, by line), by handle.
// A model still waiting to be built (the scene builds one a frame after a
// level starts) is built by a load: its object's blocks are not held
// against the load's then.
inline const char kPendingModel[] = "a model waiting to be built";

inline void objectTree(KLGOB* g, std::map<uint32_t, std::string>* out,
                       std::map<uint32_t, std::vector<std::string>>* fields) {
  if ((g->flags & KLGOB_DELETED) || g == drelDialogGetObject()) return;
  if (g->model && !g->model->slots) {
    (*out)[g->handle] = kPendingModel;
    (*fields)[g->handle] = objectLines(g);
  } else if (!(g->name && !strcmp(g->name, "matrixcamera"))) {
    klSaveStream* s = klSaveOpenMemoryWrite();
    // A byte first: the stream's memory is made by its first write, which
    // must not be the empty text of a nameless object.
    klSaveWriteU8(s, 0);
    klSaveWriteGob(s, g);
    size_t n = 0;
    const uint8_t* data = klSaveGetData(s, &n);
    (*out)[g->handle] = std::string((const char*)data, n);
    klSaveClose(s);
    (*fields)[g->handle] = objectLines(g);
  }
  for (int i = 0, n = klGobGetChildCount(g); i < n; i++)
    if (KLGOB* c = klGobGetChild(g, i)) objectTree(c, out, fields);
}

inline std::map<uint32_t, std::string> objectBytes(std::map<uint32_t, std::vector<std::string>>* fields) {
  std::map<uint32_t, std::string> out;
  drelBlinkShowOwn(1);
  for (KLSCENE* scene : {drelGetGuiScene(), drelGetScene()})
    for (int i = 0; scene && i < scene->roots.count; i++)
      if (KLGOB* g = klGobFromHandle((klGobHandle)scene->roots.items[i])) objectTree(g, &out, fields);
  drelBlinkShowOwn(0);
  return out;
}

// The world at a save, to hold against the world a load of it makes.
struct Image {
  std::map<uint32_t, std::string> objects;
  std::map<uint32_t, std::vector<std::string>> fields;
  std::vector<std::string> save;
  Points points;
};

// The objects are taken only for a load (objects: 0, the tables only).
inline Image image(bool objects = true) {
  Image i;
  if (objects) i.objects = objectBytes(&i.fields);
  i.save = tableLines("Save", "Save");
  i.points = livePoints();
  return i;
}

inline std::string hex(const std::string& bytes, size_t from) {
  std::string out;
  char b[4];
  for (size_t i = from; i < bytes.size() && i < from + 16; i++) {
    snprintf(b, sizeof b, "%02x", (uint8_t)bytes[i]);
    out += b;
  }
  return out;
}

inline std::string compare(const Image& at, const Image& now) {
  std::string d;
  for (const auto& [h, bytes] : at.objects) {
    char name[64];
    const KLGOB* g = klGobFromHandle(h);
    snprintf(name, sizeof name, "%08x '%s'", h, g && g->name ? g->name : "");
    auto it = now.objects.find(h);
    if (it == now.objects.end()) d += std::string("object ") + name + " is gone\n";
    else if (it->second != bytes && bytes != kPendingModel) {
      size_t k = 0;
      while (k < bytes.size() && k < it->second.size() && bytes[k] == it->second[k]) k++;
      d += std::string("object ") + name + " is written otherwise from byte " + std::to_string(k) + ": " +
           hex(bytes, k) + " became " + hex(it->second, k) + "\n";
    }
    auto f = now.fields.find(h);
    const std::vector<std::string> none;
    const std::string fd = lineDiff(at.fields.at(h), f == now.fields.end() ? none : f->second);
    if (!fd.empty()) d += std::string("object ") + name + " fields:\n" + fd;
  }
  for (const auto& [h, bytes] : now.objects)
    if (!at.objects.count(h)) d += "object " + std::to_string(h) + " is new\n";
  const std::string sd = lineDiff(at.save, now.save);
  if (!sd.empty()) d += "Save:\n" + sd;
  return d.substr(0, 4000);
}

}  // namespace saveoracle

namespace saveoracle {

// What differs between the points a game held and those saved or loaded.
// loaded: the points a load made, where a point without a heading is one
// without a heading again.
inline std::string comparePoints(const Points& held, const Points& saved, bool loaded) {
  std::string d;
  for (const auto& [name, p] : held) {
    auto it = saved.find(name);
    if (it == saved.end()) {
      d += "point " + pointText(name, p) + " is missing\n";
      continue;
    }
    const Point& q = it->second;
    bool same = true;
    for (int k = 0; k < 3; k++) same = same && sameFloat(p.v[k], q.v[k]);
    // The heading goes as radians and back; what stands for a point
    // without one is the writer's own.
    if (p.hasF)
      same = same && q.hasF &&
             (sameFloat(p.v[3], q.v[3]) || std::fabs(p.v[3] - q.v[3]) <= 1e-5f * std::fmax(1.0f, std::fabs(p.v[3])));
    else if (loaded)
      same = same && !q.hasF;
    if (!same) d += "point " + pointText(name, p) + " became " + pointText(name, q) + "\n";
  }
  for (const auto& [name, p] : saved)
    if (!held.count(name)) d += "point " + name + " was not in the game\n";
  return d;
}

}  // namespace saveoracle

class SaveOracle {
 public:
  int loadEvery = 5;   // a load of the save every that many frames (0: never)
  int written = 0, refusedInMoment = 0, loaded = 0;


  // "" when the rule held after this frame; else what broke it. runFrame
  // runs one frame of the game, for the load.
  std::string afterFrame(const std::function<void()>& runFrame) {
    if (frame++ == 0) saveoracle::useLines();
    const char* moment = saveOracleMoment();
    const SaveWatch w = saveWatchStart(kName);
    // A load ends a pause by design (its orbit camera, the game camera
    // switched off meanwhile): the load waits for a frame unpaused.
    if (loadEvery > 0 && frame % loadEvery == 0) loadDue = true;
    const bool load = !moment && loadDue && !drelIsGamePaused() && !drelGetPauseCamera();
    const saveoracle::Image at = moment ? saveoracle::Image{} : saveoracle::image(load);
    const int wrote = drelInstantSaveWrite(kName);
    const std::vector<uint8_t> file = saveWatchBytes(kName);
    if (moment) {
      if (wrote || file != w.before) return std::string("written while the game cannot save (") + moment + ")";
      refusedInMoment++;
      return "";
    }
    if (!wrote) return "refused: " + saveWatchConsoleSince(w);
    if (const std::string d = fileHolds(file, at); !d.empty()) return d;
    written++;
    if (!load) return "";
    loadDue = false;
    return loadBack(at, runFrame);
  }

  std::string figures() const {
    return std::to_string(written) + " saves written and held, " + std::to_string(loaded) + " of them loaded back, " +
           std::to_string(refusedInMoment) + " refused in a moment the game cannot save";
  }

 private:
  static constexpr const char* kName = "oracle";
  int frame = 0;
  bool loadDue = false;

  static std::string fileHolds(const std::vector<uint8_t>& file, const saveoracle::Image& at) {
    // The level and section a load goes to.
    if (file.size() < DREL_IS_BODY || (int8_t)file[DREL_IS_LEVEL] != drelGetLevel() ||
        (int8_t)file[DREL_IS_SECTION] != drelGetSection())
      return "the file's level " + std::to_string(file.size() < DREL_IS_BODY ? 0 : (int8_t)file[DREL_IS_LEVEL]) +
             " and section are not the game's (level " + std::to_string(drelGetLevel()) + ", section " +
             std::to_string(drelGetSection()) + ")";
    saveoracle::Reader r{file, DREL_IS_BODY};
    saveoracle::Points saved;
    const int count = r.u16();
    for (int i = 0; i < count && r.ok; i++) {
      const std::string name = r.text();
      saveoracle::Point p{{r.f32(), r.f32(), r.f32(), r.f32()}, true};
      saved[name] = p;
    }
    std::vector<std::string> save;
    if (r.u8() == 10) r.table("Save", &save, 0);
    std::sort(save.begin(), save.end());
    if (!r.ok) return "the file's points and Save do not read";
    std::string d = saveoracle::comparePoints(at.points, saved, false);
    if (const std::string sd = saveoracle::lineDiff(at.save, save); !sd.empty()) d += "Save:\n" + sd;
    return d.empty() ? "" : "the file does not hold what the game held:\n" + d;
  }

  // The file loaded; the world right after the load is resolved, before
  // the scene moves, against the world at the save.
  std::string loadBack(const saveoracle::Image& at, const std::function<void()>& runFrame) {
    bool began = false, taken = false;
    saveoracle::Image after;
    const SaveWatch w = saveWatchStart(kName);
    const auto outer = SampleRun::onStep;
    SampleRun::onStep = [&](const char* step) {
      if (outer) outer(step);
      if (!strcmp(step, "level change")) began = began || drelInstantLoadPending();
      if (!strcmp(step, "play mode") && began && !taken && !drelInstantLoadPending()) {
        after = saveoracle::image();
        taken = true;
      }
    };
    drelStartInstantLoad(kName);
    for (int i = 0; i < 10 && !taken; i++) runFrame();
    SampleRun::onStep = outer;
    if (!taken) return "the load did not complete: " + saveWatchConsoleSince(w);
    loaded++;
    std::string d = saveoracle::compare(at, after) + saveoracle::comparePoints(at.points, after.points, true);
    return d.empty() ? "" : "the load differs from the save:\n" + d + "the console:\n" + saveWatchConsoleSince(w);
  }
};
