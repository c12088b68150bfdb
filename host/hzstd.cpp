/*
 * Compresses and decompresses single zstd frames, optionally against a reference buffer used as a
 * raw prefix, so data close to the reference shrinks to its differences. Both sides derive the
 * window log from the reference size plus the content size, so the decoder can reach back into the
 * prefix.
 */
#include "host/hzstd.h"

#include <zstd.h>

#include <memory>

namespace {

struct CFree {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DFree {
  void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};

// The smallest window log that covers n bytes, within zstd's range.
int windowFor(size_t n) {
  int log = 10;
  while (log < 31 && ((size_t)1 << log) < n) log++;
  return log;
}

}  // namespace

int hostZstdCompress(const void* src, size_t size, const void* ref, size_t refSize, int level,
                     std::vector<uint8_t>* out) {
  std::unique_ptr<ZSTD_CCtx, CFree> c(ZSTD_createCCtx());
  if (!c) return 0;
  ZSTD_CCtx_setParameter(c.get(), ZSTD_c_compressionLevel, level);
  // The frame records its content size, which decompression checks against the caller's outSize.
  ZSTD_CCtx_setParameter(c.get(), ZSTD_c_contentSizeFlag, 1);
  ZSTD_CCtx_setParameter(c.get(), ZSTD_c_checksumFlag, 0);
  if (refSize > 0) {
    int log = windowFor(refSize + size);
    ZSTD_CCtx_setParameter(c.get(), ZSTD_c_windowLog, log);
    ZSTD_CCtx_setParameter(c.get(), ZSTD_c_enableLongDistanceMatching, 1);
    if (ZSTD_isError(ZSTD_CCtx_refPrefix(c.get(), ref, refSize))) return 0;
  }
  out->resize(ZSTD_compressBound(size));
  size_t n = ZSTD_compress2(c.get(), out->data(), out->size(), src, size);
  if (ZSTD_isError(n)) return 0;
  // The output was sized to the worst case and is trimmed to the bytes actually written.
  out->resize(n);
  return 1;
}

int hostZstdDecompress(const void* src, size_t size, const void* ref, size_t refSize, void* out,
                       size_t outSize) {
  unsigned long long declared = ZSTD_getFrameContentSize(src, size);
  if (declared != outSize) return 0;  // unknown, an error or another size
  if (ZSTD_findFrameCompressedSize(src, size) != size) return 0;  // one frame, nothing after it
  std::unique_ptr<ZSTD_DCtx, DFree> d(ZSTD_createDCtx());
  if (!d) return 0;
  // Caps the window the decoder accepts at the one a matching compress call would have chosen.
  ZSTD_DCtx_setParameter(d.get(), ZSTD_d_windowLogMax, windowFor(refSize + outSize));
  if (refSize > 0 && ZSTD_isError(ZSTD_DCtx_refPrefix(d.get(), ref, refSize))) return 0;
  size_t n = ZSTD_decompressDCtx(d.get(), out, outSize, src, size);
  return !ZSTD_isError(n) && n == outSize;
}
