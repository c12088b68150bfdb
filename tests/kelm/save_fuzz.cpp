// Fuzz bytes as a save: the handle generations, then the GUI scene and the
// game scene, read from a memory stream. Two models are on disk, so that
// model blocks are checked against a real model as well as dropped.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "hookrec.h"
#include "kelm/klgobgm.h"
#include "kelm/klsave.h"
#include "tools/modwrite.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"

namespace {

KLSCENE* gui;
KLSCENE* game;

void startOnce() {
  if (gui) return;
  setenv("DREL_HEADLESS", "1", 1);
  char dir[] = "/tmp/klsave_fuzz.XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) abort();
  std::filesystem::create_directories("data");
  mwModel world = mwWorld();
  world.hasBsp = true;
  world.textures[1].name = "wall";
  if (!mwSave("data/robot.mod", mwWriteModel(mwTwoSlot())) || !mwSave("data/wall.mod", mwWriteModel(world))) abort();
  ztSetLanguage(0);
  ztStartIoThread();
  ztInitResources();
  klModelInitHandlers();
  klGobInit();
  resetHooks();
  gui = klSceneCreate();
  game = klSceneCreate();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startOnce();
  klSaveStream* s = klSaveOpenMemory(data, size);
  if (klSaveReadHandles(s) && klSaveReadScene(s, gui)) klSaveReadScene(s, game);
  klSaveClose(s);
  // What loaded must be whole: every slot of every instance places.
  for (int i = 0; i < KLGOB_MAX_HANDLES; i++) {
    KLGOB* gob = klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(i), (uint16_t)i));
    for (int slot = 0; gob && gob->model && slot < klGobGMGetTotalSlots(gob); slot++) {
      fvector p;
      quaternion q;
      klGobGMGetSlotWorld(gob, slot, &p, &q);
    }
  }
  klGobDeleteAll();
  hooks.log.clear();
  return 0;
}
