// A ".str" record as the resource table hands it to the post-load handler:
// a buffer of exactly the file's size, decoded in place. False when no
// buffer could be had; the caller frees data and object.
#pragma once
#include <cstring>

#include "kelm/klstrtab.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"

inline bool loadStringRecord(ztResourceRecord* r, const uint8_t* data, size_t size) {
  *r = {};
  r->data = ztMallocData(size ? size : 1, 0, ZT_HERE, "fuzz");
  if (!r->data) return false;
  memcpy(r->data, data, size);
  r->size = (uint32_t)size;
  strcpy(r->name, "fuzz");
  r->type = ZT_RES_STRINGS;
  klStringTableLoad(r);
  return true;
}
