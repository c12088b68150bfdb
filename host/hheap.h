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
