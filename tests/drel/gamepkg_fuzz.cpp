// Calls of the game package's script functions, built from the input:
// which function, how many arguments and of what kind (numbers of any
// value, texts, nil, tables, functions, and user-type values of live
// objects of each kind, flushed objects and made-up addresses under any
// tag), run through the script host on a level of one object of each kind,
// with a scene update after each call.
#include <cstdint>
#include <cstring>
#include <string>

#include "drel/drelbind.h"
#include "drel/dreldeath.h"
#include "drel/dreldilate.h"
#include "drel/drelfactory.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelgui.h"
#include "drel/drelmode.h"
#include "drel/drelpause.h"
#include "fuzzgame.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klscene.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "tolua/tolua.h"
#include "zent/zttime.h"

namespace {

// Functions that clear and swap the screen at once, which needs a window
// (gamepkg_test calls them on one).
const char* const kLeftOut[] = {"drelShowLoadingScreen", "drelNewGame", "drelStartLevel"};

struct Kind {
  const char* name;
  int type;
};
const Kind kKinds[] = {{"camera", 110}, {"kurt", 100},     {"max", 101},        {"doc", 102},        {"hyde", 103},
                       {"walker", 201}, {"fish", 212},     {"doganfish", 218},  {"turret", 230},     {"sphere", 240},
                       {"civ", 250},    {"item", 300},     {"shot", 401},       {"blower", 500},     {"generator", 510},
                       {"lava", 530},   {"spawner", 540},  {"refueller", 560},  {"decoy", 570},      {"glove", 590},
                       {"crate", 800},  {"box", 801},      {"dialog", 1000},    {"ambient", 1101}};
const int kKindCount = (int)(sizeof kKinds / sizeof kKinds[0]);

KLSCENE* scene;
KLSCENE* gui;

void setup() { fuzzStartGame("gamepkgfuzz", &scene, &gui); }

KLGOB* object(const Kind& k) {
  uint32_t params[4];
  for (uint32_t& p : params) p = drelParamFromFloat(1);
  return drelCreateObject(k.name, k.type, scene, nullptr, -1, nullptr, nullptr, "crate", params);
}

// Every object goes, by a flush: the next input starts with none.
void dropObjects() {
  klSceneReset(scene);
  klSceneReset(gui);
  for (int slot = 0; slot < KLGOB_MAX_HANDLES; slot++)
    klGobDelete(klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(slot), (uint16_t)slot)));
  klGobFlushDeleted(scene);
  klGobFlushDeleted(gui);
}

std::string argument(FuzzBytes& in, int values) {
  switch (in.byte() % 10) {
    case 0: return in.number();
    case 1: return std::to_string((int)(int8_t)in.byte());
    case 2: return std::to_string(in.byte() % 12 * 100 + in.byte() % 60);   // near a kind's type
    case 3: return in.text();
    case 4: return "nil";
    case 5: return in.byte() & 1 ? "{}" : "function(self) end";
    default: return "v" + std::to_string(in.byte() % values);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setup(), true);
  (void)ready;
  if (size > 4096) return 0;
  FuzzBytes in = {data, size};
  // The level, then a flushed object; the menus of an earlier input are gone.
  KLGOB* kinds[kKindCount];
  for (int i = 0; i < kKindCount; i++) kinds[i] = object(kKinds[i]);
  drelSetPlayModeGobs(PLAYMODE_KURT, kinds[1], nullptr);
  drelApplyPlayMode(PLAYMODE_KURT);
  KLGOB* gone = klGobCreate("gone");
  klGobAttach(scene, nullptr, gone, -1);
  void* goneAt = drelBindGobValue(gone);
  klGobDelete(gone);
  klGobFlushDeleted(scene);
  drelGuiShutdown();
  drelGuiInit();
  drelMenu* menu = drelCreateMenu(0, 0, 1, 1, 1, 0, 0, -1);
  drelMenuItem* item = drelCreateMenuItem(menu, "item");

  const char* tagNames[] = {"KLGOB", "KLSCENE", "fvector", "quaternion", "DRELMENU", "DRELMENUITEM", "DRELGAMECONTROL"};
  int tags[7];
  for (int i = 0; i < 7; i++) tags[i] = tolua_tag(tagNames[i]);
  int values = 0;
  for (int i = 0; i < kKindCount; i++) fuzzSetValue(values++, drelBindGobValue(kinds[i]), tags[0]);
  fuzzSetValue(values++, goneAt, tags[0]);
  fuzzSetValue(values++, scene, tags[1]);
  fuzzSetValue(values++, gui, tags[1]);
  fuzzSetValue(values++, drelBindValue(&kinds[1]->position, DREL_BIND_POSITION), tags[2]);
  fuzzSetValue(values++, drelBindValue(&kinds[1]->orientation, DREL_BIND_ORIENTATION), tags[3]);
  fuzzSetValue(values++, drelBindValue(menu, DREL_BIND_MENU), tags[4]);
  fuzzSetValue(values++, drelBindValue(item, DREL_BIND_MENUITEM), tags[5]);
  fuzzSetValue(values++, &drelControl, tags[6]);
  // Addresses under any tag: objects, a flushed one, inside one, made up.
  void* odd[] = {kinds[in.byte() % kKindCount], goneAt, (char*)kinds[0] + 4, menu, item,
                 (void*)(uintptr_t)in.word()};
  for (int extra = in.byte() % 4; extra > 0; extra--) fuzzSetValue(values++, odd[in.byte() % 6], tags[in.byte() % 7]);

  for (int calls = 0; in.n > 0 && calls < 24; calls++) {
    const drelBindEntry& f = drelLuaGameCatalog[in.byte() % drelLuaGameCatalog_count];
    if (fuzzLeftOut(kLeftOut, f.name)) continue;
    drelLuaDoString(fuzzCall(f, in, [&](FuzzBytes& b) { return argument(b, values); }).c_str());
    drelPauseOff();
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    klSceneUpdate(scene);
  }
  kluClearConsole();
  drelDeathReset();
  drelDilateStop();
  drelPauseCameraStop(1);
  dropObjects();
  return 0;
}
