// Feeds arbitrary bytes to the string-table handler as the resource table
// would, selects the table for the game's look-up and runs the 16-bit,
// tagged and 8-bit look-ups of every entry, with tags set from entries and
// small and full maximums.
#include <cstring>
#include <initializer_list>

#include "drel/drelstr.h"
#include "kelm/klstrtab.h"
#include "tests/kelm/strrecord.h"
#include "zent/ztgame.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztResourceRecord r;
  if (!loadStringRecord(&r, data, size)) return 0;
  if (const auto* t = (const klStringTable*)r.object) {
    drelStringUseRecord(&r);
    char16_t text[300];
    char narrow[256];
    char voice[DREL_VOICE_NAME];
    volatile int sum = 0;
    for (uint32_t i = 0; i < t->count; i++) {
      int32_t id;
      memcpy(&id, t->index + 12 * (size_t)i, 4);
      drelStringSetTagStrId((int)(i % DREL_STRING_TAGS), id);
      for (int max : {1, 2, 7, 255, 300}) {
        drelStringGetTagged(id, max, text, voice);
        sum = sum + text[0] + voice[0];
      }
      drelStringGetA(id, 255, narrow);
      drelStringGetA(id, 5, narrow);
      sum = sum + narrow[0];
    }
    drelStringUseRecord(nullptr);   // releases the record: bytes and table go
    drelStringClearTags();
  }
  ztFreeData(r.data, ZT_HERE);
  ZT_FREE(r.object);
  return 0;
}
