/*
 * Finds a resource record only when both name and extension are given, and rejects a bad resource
 * by reporting it and dropping its bytes and object.
 */
#include "kelm/klres.h"

#include <cstdio>

#include "zent/ztmem.h"
#include "zent/ztres.h"

ztResourceRecord* klResourceLookup(const char* name, const char* ext) {
  return name && ext ? ztFindResource(name, ext) : nullptr;
}

void klResourceReject(ztResourceRecord* r, const char* ext, const char* why) {
  char text[256];
  snprintf(text, sizeof text, "Bad Resource '%s%s': %s", r->name, ext, why);
  ztResourceMessage(text);
  ztFreeData(r->data, ZT_HERE);
  r->data = nullptr;
  r->object = nullptr;
}
