// Textures as resources (".tex", type 1): the post-load handler checks the
// file, has the platform upload it and keeps a small record as the
// resource's object; binding with a blend mode, cheap when the texture is
// bound already; textures made from pixels in memory.
#pragma once
#include <cstdint>

#include "zent/zttexture.h"

struct ztResourceRecord;

enum { KL_TEX_MAGIC = 2001, KL_TEX_VERSION = 21 };

typedef struct klTextureData {
  uint32_t name;        // the OpenGL texture
  ztTexHeader header;   // as the upload left it: the values in force
} klTextureData;

void klTextureInit(void);   // also registers the handlers of type 1
void klTextureLoad(ztResourceRecord* r);
void klTextureUnload(ztResourceRecord* r);
ztResourceRecord* klTextureFind(const char* name);   // null when no such file
int  klTextureGetBlend(ztResourceRecord* r);         // 0 for null or not loaded
// mode -1: the texture's own blend mode. A null record turns texturing off.
void klTextureBind(ztResourceRecord* r, int mode);
// The texture record of the name made from the header and pixels (width x
// height x components bytes) and loaded at once; released by the caller.
ztResourceRecord* klTextureCreate(const char* name, const ztTexHeader* header, const uint8_t* pixels);
