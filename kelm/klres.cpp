#include "kelm/klres.h"

#include <cstdio>

#include "host/hbox.h"
#include "zent/ztmain.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"

ztResourceRecord* klResourceLookup(const char* name, const char* ext) {
  return name && ext ? ztFindResource(name, ext) : nullptr;
}

void klResourceReject(ztResourceRecord* r, const char* ext, const char* why) {
  char text[256];
  snprintf(text, sizeof text, "Bad Resource '%s%s': %s", r->name, ext, why);
  hostMessageBox(ztWindow, text, "Kelm", HOST_MB_ICONHAND | HOST_MB_OK);
  ztFreeData(r->data, __FILE__, __LINE__);
  r->data = nullptr;
  r->object = nullptr;
}
