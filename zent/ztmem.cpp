#include "zent/ztmem.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "zent/ztmain.h"

static int32_t allocatedBytes;
// The blocks handed out, by address with their usable size: the heap walk of
// the statistics counts them.
static std::unordered_map<void*, size_t>* liveBlocks;
static int32_t smallStats[8], mediumStats[8], largeStats[8];

static void noteBlock(void* p) {
  if (!liveBlocks) liveBlocks = new std::unordered_map<void*, size_t>;
  (*liveBlocks)[p] = malloc_usable_size(p);
}

static void forgetBlock(void* p) {
  if (liveBlocks) liveBlocks->erase(p);
}

void* ztMalloc(size_t size, int flags, const char* file, int line, const char* tag) {
  void* p = malloc(size ? size : 1);
  if (!p) {
    ztUserMessage("Malloc failed!");
    return nullptr;
  }
  allocatedBytes += (int32_t)size;
  noteBlock(p);
  return p;
}

void* ztRealloc(void* p, size_t size, int flags, const char* file, int line, const char* tag) {
  if (!p) return ztMalloc(size, flags, file, line, tag);
  if (size == 0) {
    ztFree(p, file, line);
    return nullptr;
  }
  size_t old = malloc_usable_size(p);
  forgetBlock(p);
  void* q = realloc(p, size);
  if (!q) {
    noteBlock(p);
    ztUserMessage("Realloc failed!");
    return nullptr;
  }
  allocatedBytes += (int32_t)size - (int32_t)old;
  noteBlock(q);
  return q;
}

void ztFree(void* p, const char* file, int line) {
  if (!p) return;
  allocatedBytes -= (int32_t)malloc_usable_size(p);
  forgetBlock(p);
  free(p);
}

size_t ztMemSize(void* p) { return p ? malloc_usable_size(p) : 0; }

void* ztMallocData(size_t size, int flags, const char* file, int line, const char* tag) {
  return ztMalloc(size, flags, file, line, tag);
}

void ztFreeData(void* p, const char* file, int line) { ztFree(p, file, line); }

int32_t ztGetAllocatedBytes(void) { return allocatedBytes; }

static void fillStats(int32_t out[8], int64_t usedBytes, int64_t usedBlocks, int64_t usedMax,
                      int64_t freeBytes, int64_t freeBlocks, int64_t freeMax) {
  out[0] = (int32_t)usedBytes;
  out[1] = (int32_t)usedBlocks;
  out[2] = (int32_t)usedMax;
  out[3] = usedBlocks ? (int32_t)(usedBytes / usedBlocks) : 0;
  out[4] = (int32_t)freeBytes;
  out[5] = (int32_t)freeBlocks;
  out[6] = (int32_t)freeMax;
  out[7] = freeBlocks ? (int32_t)(freeBytes / freeBlocks) : 0;
}

void ztUpdateHeapStats(void) {
  // The small heap is a reserved arena that nothing allocates from: one free
  // block behind its 8-byte header. The medium heap is never computed.
  fillStats(smallStats, 0, 0, 0, 819192, 1, 819192);
  fillStats(mediumStats, 0, 0, 0, 0, 0, 0);
  int64_t usedBytes = 0, usedMax = 0, usedBlocks = 0;
  if (liveBlocks)
    for (const auto& b : *liveBlocks) {
      usedBytes += (int64_t)b.second;
      usedMax = std::max<int64_t>(usedMax, (int64_t)b.second);
      usedBlocks++;
    }
  // The run-time heap reports its free chunks in total; the top chunk is
  // its largest free block.
  struct mallinfo2 mi = mallinfo2();
  int64_t freeBytes = (int64_t)mi.fordblks, freeBlocks = (int64_t)mi.ordblks;
  int64_t freeMax = std::min<int64_t>((int64_t)mi.keepcost, freeBytes);
  fillStats(largeStats, usedBytes, usedBlocks, usedMax, freeBytes, freeBlocks, freeMax);
}

void ztGetSmallHeapStats(int32_t out[8]) { std::copy(smallStats, smallStats + 8, out); }
void ztGetMediumHeapStats(int32_t out[8]) { std::copy(mediumStats, mediumStats + 8, out); }
void ztGetLargeHeapStats(int32_t out[8]) { std::copy(largeStats, largeStats + 8, out); }
