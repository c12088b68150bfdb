// The ".wav" loader ("RIFF" and "WAVC") on a loopback device: whatever the
// bytes, every read stays inside the resource, and a wave that loads gives
// an instance that plays.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/hsound.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"

static HSndDevice* device;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!device) {
    setenv("DREL_HEADLESS", "1", 1);
    if (hsndCreateLoopback(22050, &device) != HSND_OK) abort();
    ztSndUseDevice(device);
    if (ztSndInit() != 0) abort();
  }
  ztResourceRecord r;
  memset(&r, 0, sizeof r);
  strcpy(r.name, "fuzz");
  r.type = ZT_RES_WAVE;
  r.state = ZT_RES_LOADED;
  r.size = (uint32_t)size;
  r.data = ztMallocData(size ? size : 1, 0, ZT_HERE, r.name);  // exactly sized
  if (size) memcpy(r.data, data, size);
  ztSndLoadWave(&r);
  if (ztSoundInstance* s = ztSndCreateInstance((ztSoundInstance*)r.object)) {
    ztSndPlay(s, 0, 0, 0.5f);
    hsndRender(device, nullptr, 64);
    ztSndFree(s);
  }
  ztSndUnloadWave(&r);
  return 0;
}
