#include "host/hheap.h"

#include <malloc.h>

#include <algorithm>

size_t hostHeapBlockSize(void* p) { return p ? malloc_usable_size(p) : 0; }

void hostHeapFreeStats(hostHeapFree* out) {
  // glibc reports its free chunks in total only; the top chunk is the one
  // free block it names on its own.
  struct mallinfo2 mi = mallinfo2();
  out->bytes = (int64_t)mi.fordblks;
  out->blocks = (int64_t)mi.ordblks;
  out->largest = std::min<int64_t>((int64_t)mi.keepcost, out->bytes);
}

void hostHeapKeepLean(void) {
  // Setting them also ends their automatic raising.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024);
}
