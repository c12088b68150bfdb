// Textures in OpenGL: the upload of decoded texture files (the scripts'
// GetTexInfo options, the size limit, box reduction, mipmaps, FXT1
// payloads), the texture names with their memory estimate, and binding.
// A texture's name is its slot among 1024; a slot's byte count of 0 means
// free.
#pragma once
#include <cstddef>
#include <cstdint>

enum { ZT_TEXTURE_SLOTS = 1024, ZT_TEX_HEADER_SIZE = 44 };

enum {
  ZT_TEXFLAG_FOG = 0x08,    // fog applies to this texture
  ZT_TEXFLAG_FXT1 = 0x20,   // the payload is FXT1 levels
};

// The eleven words at the start of a texture file.
typedef struct ztTexHeader {
  uint32_t magic, version, width, height;
  uint32_t components;   // 3 RGB or 4 RGBA
  uint32_t mipmap, noReduce, clamp;
  uint32_t blendMode;    // as ztSetBlendMode
  uint32_t flags;        // after upload only ZT_TEXFLAG_FOG remains
  uint32_t word10;
} ztTexHeader;

// A texture's options as the scripts may override them at upload (their
// function GetTexInfo, which the game asks through drelCallGetTexInfo).
typedef struct ztTexOptions {
  uint32_t mipmap, clamp, noReduce, blendMode;
  int32_t fog;   // not 0: fog applies
} ztTexOptions;

// FXT1 payload: its own size, then the file offsets of the mip levels by
// the base-2 logarithm of their widths. Levels wider than 4 texels are FXT1
// blocks, narrower ones raw texels in B, G, R, A order.
enum { ZT_FXT1_WIDTH = 8, ZT_FXT1_HEIGHT = 12, ZT_FXT1_OFFSETS = 16 };

// The B, G, R, A texels of the w x h level of an FXT1 payload, decoded or
// copied into texels (w x h x 4 bytes); 0 when the payload lacks it.
int ztReadFxt1Level(const uint8_t* payload, size_t size, int32_t w, int32_t h, uint8_t* texels);

// 1 when the payload holds everything the upload may read for this header
// (every mip level of an FXT1 payload); else 0 with the reason in err.
int ztCheckTexture(const ztTexHeader* h, const uint8_t* payload, size_t size, char* err, size_t errSize);

// Uploads size bytes of payload as the header (which GetTexInfo may change)
// says, binds the texture and returns its name; ZT_TEXTURE_SLOTS (no
// texture) when ztCheckTexture rejects the payload.
uint32_t ztUploadTexture(const char* resourceName, ztTexHeader* h, const uint8_t* payload, size_t size);
void ztBindTexture(const ztTexHeader* h, uint32_t name);
void ztDeleteTexture(uint32_t name);
int32_t ztGetTextureMemory(void);
void ztClearTextureSlots(void);
int32_t ztGetTextureBytes(uint32_t name);   // one slot's byte count

// Halves each side above 1; each component is the mean of the four texels
// it covers (a side of 1 covers its one texel twice). Frees pixels.
uint8_t* ztBoxReduce(uint8_t* pixels, int* width, int* height, int components);
