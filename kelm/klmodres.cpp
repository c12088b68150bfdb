// The ".mod" and ".bsp" resource types: decoding when a file's bytes are in,
// the resources a model depends on, and release.
#include <cstdio>
#include <cstring>

#include "kelm/klgobgm.h"
#include "kelm/klres.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/ztstr.h"

namespace {

void copyName(char* out, const char* in, size_t n) {
  memcpy(out, in, n);
  out[n] = 0;
}

// The record that the embedded tree of a world model becomes: the ".bsp"
// of the model's own name. A record of that name in use already (a tree
// file read or queued before) is kept as it is; the model then only takes
// a reference on it.
void enterEmbeddedTree(klModelData* md, ztResourceRecord* r) {
  ztResourceRecord* b = ztFindResourceSlot(r->name, ".bsp");
  if (b && b->name[0] == 0) ztInitResource(b, r->name, ZT_RES_BSP);
  if (b && b->state == ZT_RES_NOT_LOADED) {
    b->type = ZT_RES_BSP;
    b->data = nullptr;
    b->size = md->bspSize;
    b->object = md->bspNodes;
    b->state = ZT_RES_LOADED;
    md->bspNodes = nullptr;
  }
  klBspFree(md->bspNodes);  // when the record had a tree already
  md->bspNodes = nullptr;
  if (!b) return;
  ztDemandResource(b);  // loaded or queued: a reference only
  klListAppend(&md->deps, (klListItem)b, ZT_HERE);
}

void demandDependencies(klModelData* md) {
  bool embedded = md->header->worldModel && md->bspData;
  for (int i = 0; i < md->textureCount; i++) {
    char name[KL_MOD_NAME + 1], ext[6];
    copyName(name, md->textures[i].name, KL_MOD_NAME);
    copyName(ext, md->textures[i].ext, 5);
    if (embedded && ztStrNCaseCmp(ext, ".bsp", 5) == 0) continue;
    ztResourceRecord* dep = klResourceLookup(name, ext);
    if (!dep) continue;
    ztDemandResource(dep);
    klListAppend(&md->deps, (klListItem)dep, ZT_HERE);
  }
}

void findSlotTextures(klModelData* md) {
  for (int i = 0; i < md->slotCount; i++) {
    const klModSlot* s = &md->slots[i];
    if (s->hidden || s->textureIndex < 0) continue;
    char name[KL_MOD_NAME + 1];
    copyName(name, md->textures[s->textureIndex].name, KL_MOD_NAME);
    md->slotTextures[i] = klResourceLookup(name, ".tex");
  }
}

}  // namespace

void klHModelLoad(ztResourceRecord* r) {
  klModelData* md = (klModelData*)ZT_ALLOC(sizeof(klModelData), r->name);
  if (!md) return klResourceReject(r, ".mod", "out of memory");
  char why[200];
  if (!klModelDecode(md, (uint8_t*)r->data, r->size, why, sizeof why)) {
    ZT_FREE(md);
    return klResourceReject(r, ".mod", why);
  }
  r->object = md;
  if (md->bspData) enterEmbeddedTree(md, r);
  findSlotTextures(md);
  demandDependencies(md);
}

void klHModelUnload(ztResourceRecord* r) {
  klModelData* md = (klModelData*)r->object;
  if (md) {
    klList deps = md->deps;  // releasing may reach this record again
    klListInit(&md->deps);
    for (int i = 0; i < deps.count; i++) ztReleaseResource((ztResourceRecord*)deps.items[i]);
    klListFree(&deps, ZT_HERE);
    klModelFree(md);
    ZT_FREE(md);
  }
  ztFreeData(r->data, ZT_HERE);
  r->data = nullptr;
  r->object = nullptr;
}

// A tree file keeps its bytes; the decoded nodes are the object.
void klBspLoad(ztResourceRecord* r) {
  char why[200];
  int32_t count;
  klBspNode* nodes = klBspDecode((const uint8_t*)r->data, r->size, &count, why, sizeof why);
  if (!nodes) return klResourceReject(r, ".bsp", why);
  r->object = nodes;
}

// A tree cut out of a world model has no bytes of its own.
void klBspUnload(ztResourceRecord* r) {
  klBspFree((klBspNode*)r->object);
  ztFreeData(r->data, ZT_HERE);
  r->data = nullptr;
  r->object = nullptr;
}

void klModelInitHandlers(void) {
  ztSetResourceHandlers(ZT_RES_MODEL, klHModelLoad, klHModelUnload);
  ztSetResourceHandlers(ZT_RES_BSP, klBspLoad, klBspUnload);
}
