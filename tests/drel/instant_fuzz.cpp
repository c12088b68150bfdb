// Arbitrary bytes as an instant save after its header (the input starts at
// the level byte): the check either refuses them or takes them, and in
// neither case changes a live object or a handle generation. The kinds are
// registered, so records of their classes reach the classes' own readers.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "drel/drelinstant.h"
#include "drel/drelgametab.h"
#include "drel/drelkinds.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/klscene.h"
#include "tools/modwrite.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"

namespace {

KLSCENE* scene;
KLGOB* live;

void startOnce() {
  if (scene) return;
  setenv("DREL_HEADLESS", "1", 1);
  char dir[] = "/tmp/instant_fuzz.XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) abort();
  std::filesystem::create_directories("data");
  if (!mwSave("data/robot.mod", mwWriteModel(mwTwoSlot()))) abort();
  ztSetLanguage(0);
  ztStartIoThread();
  ztInitResources();
  klModelInitHandlers();
  klGobInit();
  drelKindsReset();
  drelKindsRegisterAll();
  scene = klSceneCreate();
  live = klGobCreate("crate");   // slot 0, generation 1: the seed's own object
  klGobAttach(scene, nullptr, live, -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startOnce();
  std::vector<uint8_t> file(DREL_IS_LEVEL + size);
  file[0] = 7;
  if (size) memcpy(file.data() + DREL_IS_LEVEL, data, size);
  uint16_t generations[KLGOB_MAX_HANDLES];
  for (int i = 0; i < KLGOB_MAX_HANDLES; i++) generations[i] = klGobHandleGetGeneration(i);
  const klGobHandle handle = live->handle;
  drelInstantCheck(file.data(), file.size());
  if (klGobFromHandle(handle) != live || klSceneGetGob(scene, 0) != live || klSceneGetGob(scene, 1)) __builtin_trap();
  for (int i = 0; i < KLGOB_MAX_HANDLES; i++)
    if (generations[i] != klGobHandleGetGeneration(i)) __builtin_trap();
  return 0;
}
