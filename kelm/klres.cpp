#include "kelm/klres.h"

#include "zent/ztres.h"

ztResourceRecord* klResourceLookup(const char* name, const char* ext) {
  return name && ext ? ztFindResource(name, ext) : nullptr;
}

void klResourceReject(ztResourceRecord* r, const char* ext, const char* why) { ztRejectResource(r, ext, why); }
