/*
 * Builds a test fixture that runs the game's object factory and scene code on top of the script
 * host. SetUp creates a game scene and a GUI scene, starts the scene state with fixed control
 * settings and a 0.125 time step, and registers four script functions that make and steer objects
 * in the game scene. Tests then step frames, run script text or fixture files, and read objects
 * back from script globals. Model records gathered in held by make and guiObject are released to a
 * zero count in TearDown, after both scenes are reset; the resource handlers are cleared last.
 */
#include "gamerig.h"

#include <fstream>
#include <sstream>

#include "drel/drelbind.h"
#include "drel/drelfactory.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "kelm/klcommand.h"
#include "kelm/klgobgm.h"
#include "lua/lua.h"
#include "tolua/tolua.h"
#include "zent/ztres.h"
#include "zent/zttime.h"

namespace {

// Copy of the game scene for luaCreate, which takes no arguments; SetUp assigns it.
KLSCENE* rigScene;

KLGOB* gobArg(int n) { return drelBindGob(tolua_getusertype(n, nullptr)); }

// create(name or nil, type, [model], [p0, p1, p2, p3]) -> object
void luaCreate(void) {
  // A first argument that isn't a string, such as nil, gives a null name, and that object sets no
  // named global.
  const char* name = lua_isstring(lua_getparam(1)) ? lua_getstring(lua_getparam(1)) : nullptr;
  int type = (int)tolua_getnumber(2, 0);
  const char* model = tolua_getstring(3, nullptr);
  uint32_t params[4];
  // Arguments 4 to 7 default to 0 when absent, and each is converted to the factory's 32-bit
  // parameter form.
  for (int i = 0; i < 4; i++) params[i] = drelParamFromFloat((float)tolua_getnumber(4 + i, 0));
  drelPushGob(drelCreateObject(name, type, rigScene, nullptr, -1, nullptr, nullptr, model, params));
}

void luaDelete(void) { klGobDelete(gobArg(1)); }
void luaSetEvent(void) { drelSetLuaEvent(gobArg(1), tolua_getstring(2, ""), lua_getparam(3)); }
void luaGobType(void) { tolua_pushnumber(drelGetGobType(gobArg(1))); }

}  // namespace

std::vector<std::vector<std::string>> tableRows(const std::string& path) {
  // The path is relative to the source tree given by DREL_SOURCE_DIR, not to the working
  // directory.
  std::ifstream f(std::string(DREL_SOURCE_DIR) + "/" + path);
  // A file that fails to open only fails this expectation; the loops then read nothing and the
  // table is empty.
  EXPECT_TRUE(f.good()) << path;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  // The first line that doesn't start with '#' is consumed here as the header, so a table must
  // have a header line even when it has no comment lines.
  while (std::getline(f, line) && line[0] == '#') {}   // comments, then the header
  while (std::getline(f, line)) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    // Cells split on tabs; an empty line gives an empty row, and a trailing tab adds no empty
    // cell.
    for (std::string c; std::getline(s, c, '\t');) cells.push_back(c);
    rows.push_back(cells);
  }
  return rows;
}

void GameRig::SetUp() {
  ScriptRig::SetUp();
  klGobInit();
  klModelInitHandlers();
  scene = rigScene = klSceneCreate();
  gui = klSceneCreate();
  drelSceneSetScenes(scene, gui);
  drelSceneInit();
  drelControl = {1, 0, 0, 0, 1, 0};
  // A fixed step makes timers repeatable: a 0.1 s timer runs out within the first frame.
  ztSetDeltaT(0.125f);
  tolua_usertype("KLGOB");
  tolua_function(nullptr, "create", luaCreate);
  tolua_function(nullptr, "delete", luaDelete);
  tolua_function(nullptr, "setEvent", luaSetEvent);
  tolua_function(nullptr, "gobType", luaGobType);
}

void GameRig::TearDown() {
  klSceneReset(scene);
  klSceneReset(gui);
  // Each held record is released until its count reaches zero, however many references the objects
  // took.
  for (ztResourceRecord* r : held)
    while (r->refCount > 0) ztReleaseResource(r);
  drelSceneSetScenes(nullptr, nullptr);
  ScriptRig::TearDown();
  for (int t = 0; t < ZT_RES_TYPES; t++) ztSetResourceHandlers(t, nullptr, nullptr);
}

void GameRig::frame(bool probeGround) {
  // A klGobDelete made by a test takes effect here, at the next frame.
  klGobFlushDeleted(scene);
  klSceneBuildLists(scene);
  if (probeGround) drelSceneProbeGround(scene);
  klSceneUpdate(scene);
}

void GameRig::run(const std::string& text) { drelLuaDoString(text.c_str()); }

void GameRig::script(const char* name) {
  copyFixture(std::string("drel/scripts/") + name + ".lua", std::string("scripts/") + name + ".lua");
  EXPECT_EQ(drelLuaRunScript(name), 1) << consoleText();
}

KLGOB* GameRig::gob(const char* global) {
  lua_beginblock();
  lua_Object o = lua_getglobal(global);
  // Only userdata carrying the game-object tag counts; nil, numbers or other userdata give null.
  KLGOB* g = lua_isuserdata(o) && lua_tag(o) == drelGobTag() ? drelBindGob(lua_getuserdata(o)) : nullptr;
  lua_endblock();
  return g;
}

KLGOB* GameRig::make(const char* name, int type, const char* model, float p0, float p1, float p2, float p3) {
  uint32_t params[4] = {drelParamFromFloat(p0), drelParamFromFloat(p1), drelParamFromFloat(p2),
                        drelParamFromFloat(p3)};
  KLGOB* g = drelCreateObject(name, type, scene, nullptr, -1, nullptr, nullptr, model, params);
  // Only an object that got a model has its record kept for release.
  if (g && g->model) held.push_back(g->model->model);
  return g;
}

void GameRig::putModel(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream("data/" + name + ".mod", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  (std::streamsize)bytes.size());
}

std::vector<uint8_t> memoryWrite(const std::function<void(klSaveStream*)>& write) {
  klSaveStream* s = klSaveOpenMemoryWrite();
  write(s);
  size_t n = 0;
  // The bytes are copied out before klSaveClose, while the stream still holds them.
  const uint8_t* d = klSaveGetData(s, &n);
  std::vector<uint8_t> bytes(d, d + n);
  klSaveClose(s);
  return bytes;
}

KLGOB* GameRig::guiObject(const char* model) {
  KLGOB* g = klGobCreate(model);
  klGobAttach(gui, nullptr, g, -1);
  g->model = klGobGMCreate(model);
  held.push_back(g->model->model);
  return g;
}

void GameRig::press(std::initializer_list<int> commands, bool on) {
  for (int c : commands) {
    klCommand* k = klGetCommand(c);
    // Both fields stay set until release is called.
    k->fired = on;
    k->value = on ? 1.0f : 0.0f;
  }
}
