// Feeds arbitrary bytes to the string-table handler as the resource table
// would (a buffer of exactly the file's size), then looks up every id of an
// accepted table and the ids around them.
#include <cstring>

#include "kelm/klstrtab.h"
#include "strrecord.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztResourceRecord r;
  if (!loadStringRecord(&r, data, size)) return 0;
  if (const auto* t = (const klStringTable*)r.object) {
    char16_t text[300];
    char name[KL_STR_NAME + 1];
    volatile int sum = 0;
    for (uint32_t i = 0; i < t->count; i++) {
      int32_t id;
      memcpy(&id, t->index + 12 * (size_t)i, 4);
      for (int32_t d = -1; d <= 1; d++) {
        if (klStringTableGet(t, (int32_t)((uint32_t)id + (uint32_t)d), text, 300, name)) sum = sum + text[0] + name[0];
      }
    }
  }
  ztFreeData(r.data, ZT_HERE);
  ZT_FREE(r.object);
  return 0;
}
