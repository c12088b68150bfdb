// Arbitrary bytes as an instant save after its header (the input starts at
// the level byte), loaded for real: the begin reads and checks the file,
// the level change runs a level script that builds one object of each kind
// and then creates and resolves the saved objects, and 60 frames of the
// scene follow, each with every character's HUD drawn. A load either is
// refused or gives a world that runs without a fault, every object placed
// and turned at finite values, and that the writer saves as a file the
// check takes.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drel/dreldeath.h"
#include "drel/dreldilate.h"
#include "drel/drelfactory.h"
#include "drel/drelgob.h"
#include "drel/drelgui.h"
#include "drel/drelinstant.h"
#include "drel/drelkinds.h"
#include "drel/drellevel.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/drelpause.h"
#include "fuzzgame.h"
#include "gls/gls.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klscene.h"
#include "klu/kluconsole.h"
#include "tools/modwrite.h"
#include "zent/zttime.h"

namespace {

KLSCENE* scene;
KLSCENE* gui;

// The save protocol as the sample game's scripts have it.
std::string sampleProtocol(void) {
  std::ifstream f(std::string(DREL_SOURCE_DIR) + "/tools/sample/scripts/drel.lua", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  const size_t from = all.find("-- The save protocol:"), to = all.find("-- The end of the save protocol.");
  if (from == std::string::npos || to == std::string::npos || to < from) abort();
  return all.substr(from, to - from);
}

// The level: one object of each kind the factory makes, then, for an
// instant load, the saved objects.
const char kLevel[] =
    "kinds = {{'camera', 110}, {'kurt', 100}, {'max', 101}, {'doc', 102}, {'hyde', 103}, {'walker', 201},\n"
    "  {'fish', 212}, {'doganfish', 218}, {'turret', 230}, {'sphere', 240}, {'civ', 250}, {'item', 300},\n"
    "  {'shot', 401}, {'grenade', 405}, {'blower', 500}, {'generator', 510}, {'lava', 530}, {'spawner', 540},\n"
    "  {'refueller', 560}, {'decoy', 570}, {'glove', 590}, {'crate', 800}, {'box', 801}, {'light', 802},\n"
    "  {'dialog', 1000}, {'ambient', 1101}}\n"
    "function level(l, c, s)\n"
    "  local i = 1\n"
    "  while kinds[i] do\n"
    "    drelCreateObjectLua(kinds[i][1], kinds[i][2], drelGetScene(), nil, nil, i * 3, 0, 0, 1, 0, 0, 0, 'robot', 1, 1, 1, 1)\n"
    "    i = i + 1\n"
    "  end\n"
    "  if drelLoadLevelIsInstant() == 1 then\n"
    "    drelGobCreateInstant()\n"
    "    drelGobResolveInstant()\n"
    "  end\n"
    "end\n";

void setup() {
  fuzzStartGame("instantloadfuzz", &scene, &gui);
  // No window: a driver load that fails leaves every GL entry answering
  // failure, so what a load restores of the drawing state (the fog) calls
  // nothing.
  glsLoadDriverFiles("/nonexistent/libGL.so", "/nonexistent/libGLU.so");
  if (!mwSave("data/robot.mod", mwWriteModel(mwTwoSlot()))) abort();
  if (!mwSave("data/crate.mod", mwWriteModel(mwCube()))) abort();
  drelSceneGraphInit();
  drelControl = {1, 0, 0, 0, 1, 0};
  std::ofstream("scripts/protocol.lua", std::ios::binary) << sampleProtocol();
  std::ofstream("scripts/fixture.lua", std::ios::binary) << kLevel;
  if (drelLuaRunScript("protocol") != 1 || drelLuaRunScript("fixture") != 1) abort();
}

bool finite(const KLGOB* g) {
  const float v[] = {g->position.x, g->position.y, g->position.z, g->orientation.w,
                     g->orientation.x, g->orientation.y, g->orientation.z};
  for (float f : v)
    if (!std::isfinite(f)) return false;
  return true;
}

void forEachLive(void (*f)(KLGOB*)) {
  for (int slot = 0; slot < KLGOB_MAX_HANDLES; slot++)
    if (KLGOB* g = klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(slot), (uint16_t)slot))) f(g);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setup(), true);
  (void)ready;
  if (size > 65536) return 0;
  std::vector<uint8_t> file(DREL_IS_LEVEL + size);
  file[0] = DREL_INSTANT_VERSION;
  if (size) memcpy(file.data() + DREL_IS_LEVEL, data, size);
  std::ofstream("save/fuzz.sav", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), (std::streamsize)file.size());

  if (drelInstantLoadBegin("fuzz.sav") && drelLevelChangePending()) {
    drelChangeLevel();
    for (int frame = 0; frame < 60; frame++) {
      drelPauseOff();
      klGobFlushDeleted(scene);
      klGobFlushDeleted(gui);
      klSceneBuildLists(scene);
      drelSceneProbeGround(scene);
      klSceneUpdate(scene);
      klSceneUpdate(gui);
      // The HUDs turn the loaded numbers into text.
      forEachLive([](KLGOB* g) {
        if (drelHudFn hud = drelKindsFindHud(drelGobClassId(g))) hud(g);
      });
      forEachLive([](KLGOB* g) {
        if (finite(g)) return;
        fprintf(stderr, "not finite: %s (type %d) at %g %g %g\n", g->name ? g->name : "?", drelGetGobType(g),
                g->position.x, g->position.y, g->position.z);
        __builtin_trap();
      });
    }
    // What the world became saves again, as a file a load takes (for one
    // load in eight: the write and its check cost more than the frames).
    if (size % 8 == 0 && drelInstantSaveWrite("again.sav")) {
      std::ifstream f("save/again.sav", std::ios::binary);
      const std::vector<uint8_t> again{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
      if (const char* why = drelInstantCheck(again.data(), again.size())) {
        fprintf(stderr, "the save of a loaded world is refused: %s\n", why);
        __builtin_trap();
      }
    }
  }
  // The next input starts from an empty world.
  drelInstantDropLoad();
  kluClearConsole();
  drelDeathReset();
  drelDilateStop();
  drelPauseCameraStop(1);
  klSceneReset(scene);
  klSceneReset(gui);
  forEachLive([](KLGOB* g) { klGobDelete(g); });
  klGobFlushDeleted(scene);
  klGobFlushDeleted(gui);
  return 0;
}
