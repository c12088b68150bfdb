#include "zent/zttexture.h"

#include <cstdio>
#include <cstring>

#include "gls/glsgl.h"
#include "zent/ztbytes.h"
#include "zent/ztfog.h"
#include "zent/ztfxt1.h"
#include "zent/ztgame.h"
#include "zent/ztmem.h"
#include "zent/ztstate.h"
#include "zent/ztvideo.h"

static int32_t ztTextureBytes[ZT_TEXTURE_SLOTS];

static int ztLog2(int32_t v) {
  int n = 0;
  while (v > 1) v >>= 1, n++;
  return n;
}

// Bytes a payload level of this size reads: FXT1 blocks above 4 texels of
// width, raw 32-bit texels below.
static size_t ztFxt1DataSize(int32_t w, int32_t h) {
  return w > 4 ? ztFxt1LevelSize(w, h) : (size_t)w * (size_t)h * 4;
}

// The level of an FXT1 payload for this width, or null when the payload
// does not hold it (only after ztCheckTexture said no).
static const uint8_t* ztFxt1LevelData(const uint8_t* payload, size_t size, int32_t w, int32_t h) {
  size_t entry = ZT_FXT1_OFFSETS + 4 * (size_t)ztLog2(w);
  if (entry + 4 > size) return nullptr;
  uint32_t offset = ztReadU32(payload + entry);   // from the start of the file
  if (offset < ZT_TEX_HEADER_SIZE) return nullptr;
  size_t at = offset - ZT_TEX_HEADER_SIZE;
  if (at > size || ztFxt1DataSize(w, h) > size - at) return nullptr;
  return payload + at;
}

static int ztFail(char* err, size_t n, const char* text) {
  if (err && n) snprintf(err, n, "%s", text);
  return 0;
}

int ztCheckTexture(const ztTexHeader* h, const uint8_t* payload, size_t size, char* err, size_t errSize) {
  if (h->components != 3 && h->components != 4) return ztFail(err, errSize, "components not 3 or 4");
  if (!(h->flags & ZT_TEXFLAG_FXT1)) {
    if (h->width == 0 || h->height == 0) return ztFail(err, errSize, "no pixels");
    if ((uint64_t)h->width * h->height * h->components > size) return ztFail(err, errSize, "pixels pass the end");
    return 1;
  }
  if (size < ZT_FXT1_OFFSETS) return ztFail(err, errSize, "FXT1 payload too short");
  int32_t w = (int32_t)ztReadU32(payload + ZT_FXT1_WIDTH), hh = (int32_t)ztReadU32(payload + ZT_FXT1_HEIGHT);
  if (w < 1 || hh < 1) return ztFail(err, errSize, "FXT1 size not positive");
  // Every level the upload may start from, whatever the size limit.
  for (; w >= 1 && hh >= 1; w /= 2, hh /= 2)
    if (!ztFxt1LevelData(payload, size, w, hh)) return ztFail(err, errSize, "FXT1 level passes the end");
  return 1;
}

void ztClearTextureSlots(void) { memset(ztTextureBytes, 0, sizeof ztTextureBytes); }

int32_t ztGetTextureBytes(uint32_t name) { return name < ZT_TEXTURE_SLOTS ? ztTextureBytes[name] : 0; }

int32_t ztGetTextureMemory(void) {
  int64_t sum = 0;
  for (int32_t n : ztTextureBytes) sum += n;
  return sum > INT32_MAX ? INT32_MAX : (int32_t)sum;
}

void ztBindTexture(const ztTexHeader* h, uint32_t name) {
  if (ztFogIsEnabled()) {
    if (h->flags & ZT_TEXFLAG_FOG)
      glEnable(GL_FOG);
    else
      glDisable(GL_FOG);
  }
  ztEnableTexturing();
  glBindTexture(GL_TEXTURE_2D, name);
}

void ztDeleteTexture(uint32_t name) {
  if (name >= ZT_TEXTURE_SLOTS) return;
  GLuint n = name;
  if (glDeleteTextures) glDeleteTextures(1, &n);
  ztTextureBytes[name] = 0;
}

uint8_t* ztBoxReduce(uint8_t* pixels, int* width, int* height, int components) {
  int w = *width, h = *height;
  int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
  auto* out = (uint8_t*)ZT_ALLOC((size_t)nw * nh * components, 0);
  if (out) {
    size_t row = (size_t)w * components;
    for (int y = 0; y < nh; y++) {
      const uint8_t* r0 = pixels + (size_t)(h > 1 ? 2 * y : 0) * row;
      const uint8_t* r1 = pixels + (size_t)(h > 1 ? 2 * y + 1 : 0) * row;
      for (int x = 0; x < nw; x++) {
        size_t c0 = (size_t)(w > 1 ? 2 * x : 0) * components, c1 = (size_t)(w > 1 ? 2 * x + 1 : 0) * components;
        uint8_t* o = out + ((size_t)y * nw + x) * components;
        for (int k = 0; k < components; k++) o[k] = (uint8_t)((r0[c0 + k] + r0[c1 + k] + r1[c0 + k] + r1[c1 + k]) >> 2);
      }
    }
    *width = nw;
    *height = nh;
  }
  ZT_FREE(pixels);
  return out;
}

// The scripts may override a texture's options; the FXT1 bit has been
// read already, and after the upload the flags hold only the fog bit.
static void ztAskTexInfo(const char* resourceName, ztTexHeader* h) {
  ztTexOptions o = {h->mipmap, h->clamp, h->noReduce, h->blendMode, 1};
  drelCallGetTexInfo(resourceName, &o);
  h->mipmap = o.mipmap;
  h->clamp = o.clamp;
  h->noReduce = o.noReduce;
  h->blendMode = o.blendMode;
  h->flags = o.fog ? ZT_TEXFLAG_FOG : 0;
}

static int ztEdgeClampOffered(void) {
  int major = 0, minor = 0;
  const char* v = (const char*)glGetString(GL_VERSION);
  if (v && sscanf(v, "%d.%d", &major, &minor) == 2 && (major > 1 || minor >= 2)) return 1;
  const char* e = (const char*)glGetString(GL_EXTENSIONS);
  return e && (strstr(e, "GL_EXT_texture_edge_clamp") || strstr(e, "GL_SGIS_texture_edge_clamp"));
}

static void ztSetTextureParameters(const ztTexHeader* h, int mip) {
  // Plain clamping blends the border colour into the edge texels.
  GLint wrap = !h->clamp ? GL_REPEAT : ztEdgeClampOffered() ? GL_CLAMP_TO_EDGE : GL_CLAMP;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  static const GLint mipFilters[3][2] = {
      {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
      {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST},
      {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
  };
  int mode = ztGetVideoSettings()->filterMode;
  GLint mag = GL_LINEAR, min = GL_LINEAR;
  if (mip && mode >= 0 && mode <= 2) {
    mag = mipFilters[mode][0];
    min = mipFilters[mode][1];
  } else if (!mip && mode == 0) {
    mag = min = GL_NEAREST;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

static void ztTexImage(int level, int components, int w, int h, const uint8_t* pixels) {
  glTexImage2D(GL_TEXTURE_2D, level, components, w, h, 0, components == 3 ? GL_RGB : GL_RGBA,
               GL_UNSIGNED_BYTE, pixels);
}

static int ztExceedsLimit(int w, int h) {
  return (w > ztGetTextureMaxSize() && w > 1) || (h > ztGetTextureMaxSize() && h > 1);
}

// The rest of a mip chain, from the level last uploaded down to 1 x 1. A
// chain that stops when one side reaches 1 is incomplete, and OpenGL then
// draws the texture as if it had none.
static void ztFinishMipChain(uint8_t* pixels, int level, int w, int h, int components) {
  while (pixels && (w > 1 || h > 1)) {
    pixels = ztBoxReduce(pixels, &w, &h, components);
    if (pixels) ztTexImage(++level, components, w, h, pixels);
  }
  ZT_FREE(pixels);
}

static void ztUploadPixels(uint32_t name, const ztTexHeader* h, const uint8_t* payload, int mip) {
  int w = (int)h->width, hh = (int)h->height, c = (int)h->components;
  size_t bytes = (size_t)w * hh * c;
  auto* pixels = (uint8_t*)ZT_ALLOC(bytes, 0);
  if (!pixels) return;
  memcpy(pixels, payload, bytes);
  // The extra halving of a low texture quality comes after the reduction to
  // the size limit, so it halves what the limit would otherwise keep.
  while (pixels && ztExceedsLimit(w, hh)) pixels = ztBoxReduce(pixels, &w, &hh, c);
  if (pixels && !h->noReduce && ztGetTextureHalveOnce()) pixels = ztBoxReduce(pixels, &w, &hh, c);
  if (!pixels) return;
  int64_t screen = (int64_t)w * hh * ztGetVideoSettings()->colourBits / 8;
  ztTextureBytes[name] = (int32_t)(mip ? screen * 1.333 : (double)screen);
  if (ztTextureBytes[name] <= 0) ztTextureBytes[name] = 1;
  ztTexImage(0, c, w, hh, pixels);
  if (mip)
    ztFinishMipChain(pixels, 0, w, hh, c);
  else
    ZT_FREE(pixels);
}

// The decoded B, G, R, A texels of a level in the upload's order: R, G, B,
// A, or R, G, B for a 3-component texture.
int ztReadFxt1Level(const uint8_t* payload, size_t size, int32_t w, int32_t h, uint8_t* texels) {
  const uint8_t* data = ztFxt1LevelData(payload, size, w, h);
  if (!data) return 0;
  size_t count = (size_t)w * h;
  if (w > 4) {
    memset(texels, 0, count * 4);
    ztFxt1Level l = {w, h, (uint32_t*)texels};
    ztFxt1Decode(&l, data);
  } else {
    memcpy(texels, data, count * 4);
  }
  return 1;
}

static void ztReorderTexels(uint8_t* t, size_t count, int components) {
  for (size_t i = 0; i < count; i++) {
    uint8_t b = t[4 * i], g = t[4 * i + 1], r = t[4 * i + 2], a = t[4 * i + 3];
    uint8_t* o = t + i * components;
    o[0] = r;
    o[1] = g;
    o[2] = b;
    if (components == 4) o[3] = a;
  }
}

static void ztUploadFxt1(uint32_t name, const ztTexHeader* h, const uint8_t* payload, size_t size, int mip) {
  int32_t w = (int32_t)ztReadU32(payload + ZT_FXT1_WIDTH), hh = (int32_t)ztReadU32(payload + ZT_FXT1_HEIGHT);
  int c = (int)h->components;
  while (w > 0 && hh > 0 && (w > ztGetTextureMaxSize() || hh > ztGetTextureMaxSize())) w /= 2, hh /= 2;
  if (!h->noReduce && ztGetTextureHalveOnce()) w /= 2, hh /= 2;
  if (w < 1 || hh < 1) return;
  int texel = ztGetVideoSettings()->colourBits == 16 ? 2 : c;
  ztTextureBytes[name] = (int32_t)((double)w * hh * texel * (mip ? 1.333333 : 1.0));
  auto* work = (uint8_t*)ZT_ALLOC((size_t)w * hh * 4, 0);
  if (!work) return;
  int level = 0, lastW = w, lastH = hh;
  for (; w >= 1 && hh >= 1; level++, w /= 2, hh /= 2) {
    if (!ztReadFxt1Level(payload, size, w, hh, work)) break;
    size_t count = (size_t)w * hh;
    ztReorderTexels(work, count, c);
    ztTexImage(level, c, w, hh, work);
    lastW = w;
    lastH = hh;
    if (!mip) break;
  }
  if (mip && level > 0)
    ztFinishMipChain(work, level - 1, lastW, lastH, c);
  else
    ZT_FREE(work);
}

static uint32_t ztFreeSlot(void) {
  for (uint32_t i = 0; i < ZT_TEXTURE_SLOTS; i++)
    if (ztTextureBytes[i] == 0) return i;
  return 0;
}

uint32_t ztUploadTexture(const char* resourceName, ztTexHeader* h, const uint8_t* payload, size_t size) {
  int fxt1 = (h->flags & ZT_TEXFLAG_FXT1) != 0;
  if (ztCheckTexture(h, payload, size, nullptr, 0) == 0) return ZT_TEXTURE_SLOTS;
  ztAskTexInfo(resourceName, h);
  uint32_t name = ztFreeSlot();
  // The name is handed out whatever the upload comes to, so its slot is
  // taken until the texture is deleted.
  if (ztTextureBytes[name] == 0) ztTextureBytes[name] = 1;
  ztBindTexture(h, name);
  int mip = ztGetVideoSettings()->mipmap && h->mipmap;
  ztSetTextureParameters(h, mip);
  if (fxt1)
    ztUploadFxt1(name, h, payload, size, mip);
  else
    ztUploadPixels(name, h, payload, mip);
  return name;
}
