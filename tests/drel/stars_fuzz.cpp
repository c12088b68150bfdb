// Feeds arbitrary bytes to the star-file step as the resource table would
// (a buffer of exactly the file's size), then builds the stars of what it
// kept into an emitter of the star field's capacity.
#include <cstring>

#include "drel/drelfactory.h"
#include "kelm/klemit.h"
#include "kelm/klgob.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ztResourceRecord r = {};
  r.data = ztMallocData(size ? size : 1, 0, ZT_HERE, "fuzz");
  if (!r.data) return 0;
  memcpy(r.data, data, size);
  r.size = (uint32_t)size;
  strcpy(r.name, "stars");
  r.type = ZT_RES_STARS;
  drelStarFileLoaded(&r);
  static drelStar stars[DREL_STARS_MAX];
  int n = drelStarsParse(r.data, r.data ? r.size : 0, stars, DREL_STARS_MAX);
  if (n < 0 || n > DREL_STARS_MAX || (n > 0 && !r.data)) __builtin_trap();
  KLGOB gob = {};
  gob.emitter = klGobEmitterCreate(DREL_STARS_MAX);
  if (drelCreateStars(&gob, stars, n, 5000.0f) != n) __builtin_trap();
  klGobEmitterFree(&gob);
  ztFreeData(r.data, ZT_HERE);
  return 0;
}
