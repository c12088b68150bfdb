// Feeds arbitrary bytes to the model decoder, as the resource table would
// hand them over (a buffer of exactly the file's size).
#include <cstring>

#include "kelm/klmodel.h"
#include "zent/ztmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t* bytes = (uint8_t*)ztMallocData(size ? size : 1, 0, ZT_HERE, "fuzz");
  if (!bytes) return 0;
  memcpy(bytes, data, size);
  klModelData md;
  char err[256];
  if (klModelDecode(&md, bytes, (uint32_t)size, err, sizeof err)) {
    // Touch what consumers read: every slot's strips and vertices.
    volatile float sum = 0;
    for (int i = 0; i < md.slotCount; i++) {
      const klModSlot* s = &md.slots[i];
      for (int k = 0; k < s->stripCount; k++) {
        const klModStrip* st = &md.strips[s->firstStrip + k];
        for (int v = 0; v < st->vertexCount; v++) sum = sum + md.vertices[st->firstVertex + v].position.x;
      }
    }
    for (int i = 0; i < md.keyCount; i++) sum = sum + md.values[md.keys[i].value].f[0];
    klModelFree(&md);
  }
  ztFreeData(bytes, ZT_HERE);
  return 0;
}
