/*
 * Turns ".tex" resources into OpenGL textures. After a load, the file is checked and uploaded, its
 * bytes are freed, and a klTextureData holding the name and header becomes the object; unloading
 * deletes the texture. klBoundTexture caches the last name bound so that klTextureBind can skip a
 * repeated bind, and a load resets it because the upload binds a texture of its own.
 * klTextureCreate builds the file's bytes in memory and runs them through the same load.
 */
#include "kelm/kltexture.h"

#include <cstring>

#include "kelm/klres.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/ztstate.h"

static_assert(sizeof(ztTexHeader) == ZT_TEX_HEADER_SIZE, "the header is the file's eleven words");

// Kept in 64 bits so that a negative mark never equals any 32-bit name.
static int64_t klBoundTexture = -1;   // OpenGL name bound last; negative: none

void klTextureInit(void) {
  klBoundTexture = -1;
  ztSetResourceHandlers(ZT_RES_TEXTURE, klTextureLoad, klTextureUnload);
}

void klTextureLoad(ztResourceRecord* r) {
  // Any negative value matches no name, so the next klTextureBind binds again.
  klBoundTexture = -5;   // the upload binds its own texture
  const auto* data = (const uint8_t*)r->data;
  uint32_t words[2] = {0, 0};
  if (data && r->size >= 8) memcpy(words, data, 8);
  // A file with another magic or version is left without an object and without a rejection
  // message.
  if (words[0] != KL_TEX_MAGIC || words[1] != KL_TEX_VERSION) return;   // no object
  if (r->size < ZT_TEX_HEADER_SIZE) return klResourceReject(r, ".tex", "shorter than its header");
  ztTexHeader h;
  memcpy(&h, data, sizeof h);
  char why[128];
  size_t size = r->size - ZT_TEX_HEADER_SIZE;
  if (!ztCheckTexture(&h, data + ZT_TEX_HEADER_SIZE, size, why, sizeof why))
    return klResourceReject(r, ".tex", why);
  auto* t = (klTextureData*)ZT_ALLOC(sizeof(klTextureData), r->name);
  if (!t) return klResourceReject(r, ".tex", "out of memory");
  t->name = ztUploadTexture(r->name, &h, data + ZT_TEX_HEADER_SIZE, size);
  t->header = h;
  // From here on, the header copy in the object is all that remains of the file.
  ztFreeData(r->data, ZT_HERE);
  r->data = nullptr;
  r->object = t;
}

void klTextureUnload(ztResourceRecord* r) {
  if (auto* t = (klTextureData*)r->object) {
    ztDeleteTexture(t->name);
    ZT_FREE(t);
  }
  // This also frees bytes left behind by a load that rejected the file.
  ztFreeData(r->data, ZT_HERE);
  r->data = nullptr;
  r->object = nullptr;
}

ztResourceRecord* klTextureFind(const char* name) { return klResourceLookup(name, ".tex"); }

int klTextureGetBlend(ztResourceRecord* r) {
  const auto* t = r ? (const klTextureData*)r->object : nullptr;
  return t ? (int)t->header.blendMode : 0;
}

void klTextureBind(ztResourceRecord* r, int mode) {
  if (!r) {
    klBoundTexture = -1;
    ztSetBlendMode(mode == -1 ? 0 : mode);
    ztDisableTexturing();
    return;
  }
  auto* t = (klTextureData*)ztGetResource(r);
  if (!t) return;
  ztSetBlendMode(mode == -1 ? (int)t->header.blendMode : mode);
  if ((int64_t)t->name == klBoundTexture) {
    // Drawing outside the textures (bars, boxes) may have turned texturing
    // off without a bind; the texture itself is still bound.
    ztEnableTexturing();
    return;
  }
  ztBindTexture(&t->header, t->name);
  klBoundTexture = t->name;
}

ztResourceRecord* klTextureCreate(const char* name, const ztTexHeader* header, const uint8_t* pixels) {
  ztResourceRecord* r = ztFindResourceSlot(name, ".tex");
  if (!r) return nullptr;
  // A texture made before under the name gives its OpenGL texture back
  // first: dropping only the record's object would keep its slot taken.
  if (r->name[0] && r->type == ZT_RES_TEXTURE && r->object) klTextureUnload(r);
  ztInitResource(r, name, ZT_RES_TEXTURE);
  // The size is computed in 64 bits: 4096 x 4096 x 4 gives 67108864 pixel bytes, which is fine. A
  // total past UINT32_MAX returns the record with neither data nor object.
  uint64_t size = (uint64_t)header->width * header->height * header->components + ZT_TEX_HEADER_SIZE;
  if (size > UINT32_MAX) return r;
  auto* data = (uint8_t*)ztMallocData((size_t)size, 0, ZT_HERE, r->name);
  if (!data) return r;
  memcpy(data, header, ZT_TEX_HEADER_SIZE);
  memcpy(data + ZT_TEX_HEADER_SIZE, pixels, (size_t)size - ZT_TEX_HEADER_SIZE);
  r->data = data;
  r->size = (uint32_t)size;
  r->type = ZT_RES_TEXTURE;
  r->refCount = 1;
  r->state = ZT_RES_LOADED;
  // The load checks, uploads and frees the copy just made. With refCount at 1, releasing the
  // record is left to the caller.
  klTextureLoad(r);
  return r;
}
