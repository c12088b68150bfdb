// zstd frames for the update patches: whole buffers, optionally against a
// reference (the old file) as zstd's patch-from mode uses it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Compresses src (against ref when refSize > 0) into out; 1 on success.
// The frame records its content size, and its window covers reference
// and content, so "zstd -d --patch-from=old" decodes it too.
int hostZstdCompress(const void* src, size_t size, const void* ref, size_t refSize, int level,
                     std::vector<uint8_t>* out);
// Decodes one frame of exactly outSize bytes into out, against ref when
// refSize > 0. The window may not exceed what reference and content need,
// so a frame cannot ask for more memory than its entry declares. 1 on success.
int hostZstdDecompress(const void* src, size_t size, const void* ref, size_t refSize, void* out,
                       size_t outSize);
