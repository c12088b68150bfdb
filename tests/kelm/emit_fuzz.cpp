// Fuzz bytes as emitter animation keys, then frames of update and drawing
// into the recording entry table. The first byte picks the update type
// (out of range too), the second the frame time; then each record of 18
// bytes is a property (60 to 86), a track kind and a 16-byte key value.
#include <cstring>

#include "drawfix.h"
#include "glrec.h"
#include "hookrec.h"
#include "kelm/klemit.h"
#include "kelm/klmodel.h"
#include "zent/ztmem.h"
#include "zent/zttime.h"

namespace {

void startOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  GlRecorder r;
  klGobInit();
  resetHooks();
  startDrawing();
  klXformPerspective(60, 1, 0.3f, 5000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enum { kHead = 2, kRecord = 2 + sizeof(klModValue), kFrames = 8 };
  if (size < kHead) return 0;
  startOnce();
  GlRecorder r;
  ztSeedRand15(data[0]);
  ztSetDeltaT((float)(data[1] + 1) / 256);
  KLSCENE* scene = klSceneCreate();
  KLGOB* camera = makeCamera(scene);
  MatrixIdentity(&camera->camera->view);
  scene->renderCamera = camera;
  KLGOB* gob = klGobCreate("emitter");
  klGobAttach(scene, nullptr, gob, -1);
  gob->emitter = klGobEmitterCreate(data[0] % 40);
  if (gob->emitter) {
    gob->emitter->updateType = data[0] % 7;
    for (size_t at = kHead; at + kRecord <= size; at += kRecord) {
      klModValue v;
      memcpy(&v, data + at + 2, sizeof v);
      klAnimEmitterKey(gob, 60 + data[at] % 27, data[at + 1] % 8, &v);
    }
    for (int f = 0; f < kFrames; f++) {
      klGobEmitterUpdate(scene, gob);
      klPolyDrawEmitter(scene, gob);
    }
  }
  scene->renderCamera = nullptr;
  klSceneReset(scene);
  klGobFlushDeleted(scene);
  klSceneFree(scene);
  return 0;
}
