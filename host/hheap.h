// What the C run-time library's heap says about itself: the usable size of
// a block and the totals of its free chunks.
#pragma once
#include <cstddef>
#include <cstdint>

size_t hostHeapBlockSize(void* p);   // 0 for null

typedef struct hostHeapFree {
  int64_t bytes;    // in free chunks
  int64_t blocks;   // free chunks
  int64_t largest;  // the largest free chunk the heap can name (its top)
} hostHeapFree;

void hostHeapFreeStats(hostHeapFree* out);

// Fixes the C library heap's thresholds for mapping a block of its own and
// for giving back the free top of the heap. Left to itself the heap raises
// both each time a mapped block is freed (up to 32 MiB mapped, 64 MiB kept
// free at the top), and from then on what the GL driver's shader compiler
// and the loaders free stays in the process.
void hostHeapKeepLean(void);
