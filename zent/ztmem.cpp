#include "zent/ztmem.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <unordered_map>

#include "host/hheap.h"
#include "zent/ztmain.h"

// Kept wide, so that no number of large blocks can overflow it; read as the
// signed 32-bit figure, held at its limits.
static int64_t allocatedBytes;
// The blocks handed out, by address with their usable size: the heap walk of
// the statistics counts them.
typedef std::unordered_map<void*, size_t> BlockMap;
static BlockMap* liveBlocks;
static int32_t smallStats[8], mediumStats[8], largeStats[8];

static int32_t saturate32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// The bookkeeping takes memory of its own; when none is left the block is
// given back and the allocation fails like any other.
static bool noteBlock(void* p) {
  try {
    if (!liveBlocks) liveBlocks = new BlockMap;
    (*liveBlocks)[p] = hostHeapBlockSize(p);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

static void forgetBlock(void* p) {
  if (liveBlocks) liveBlocks->erase(p);
}

void* ztMalloc(size_t size, int flags, const char* file, int line, const char* tag) {
  void* p = malloc(size ? size : 1);
  if (p && !noteBlock(p)) {
    free(p);
    p = nullptr;
  }
  if (!p) {
    ztUserMessage("Malloc failed!");
    return nullptr;
  }
  allocatedBytes += (int64_t)size;
  return p;
}

void* ztRealloc(void* p, size_t size, int flags, const char* file, int line, const char* tag) {
  if (!p) return ztMalloc(size, flags, file, line, tag);
  if (size == 0) {
    ztFree(p, file, line);
    return nullptr;
  }
  size_t old = hostHeapBlockSize(p);
  // The block's own entry moves to the new address: resizing never needs
  // memory for the bookkeeping.
  BlockMap::node_type entry;
  if (liveBlocks) entry = liveBlocks->extract(p);
  void* q = realloc(p, size);
  if (entry) {
    entry.key() = q ? q : p;
    entry.mapped() = hostHeapBlockSize(q ? q : p);
    liveBlocks->insert(std::move(entry));
  }
  if (!q) {
    ztUserMessage("Realloc failed!");
    return nullptr;
  }
  allocatedBytes += (int64_t)size - (int64_t)old;
  return q;
}

void ztFree(void* p, const char* file, int line) {
  if (!p) return;
  allocatedBytes -= (int64_t)hostHeapBlockSize(p);
  forgetBlock(p);
  free(p);
}

size_t ztMemSize(void* p) { return hostHeapBlockSize(p); }

void* ztMallocData(size_t size, int flags, const char* file, int line, const char* tag) {
  return ztMalloc(size, flags, file, line, tag);
}

void ztFreeData(void* p, const char* file, int line) { ztFree(p, file, line); }

int32_t ztGetAllocatedBytes(void) { return saturate32(allocatedBytes); }

static void fillStats(int32_t out[8], int64_t usedBytes, int64_t usedBlocks, int64_t usedMax,
                      int64_t freeBytes, int64_t freeBlocks, int64_t freeMax) {
  out[0] = saturate32(usedBytes);
  out[1] = saturate32(usedBlocks);
  out[2] = saturate32(usedMax);
  out[3] = usedBlocks ? saturate32(usedBytes / usedBlocks) : 0;
  out[4] = saturate32(freeBytes);
  out[5] = saturate32(freeBlocks);
  out[6] = saturate32(freeMax);
  out[7] = freeBlocks ? saturate32(freeBytes / freeBlocks) : 0;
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
  hostHeapFree heap;
  hostHeapFreeStats(&heap);
  fillStats(largeStats, usedBytes, usedBlocks, usedMax, heap.bytes, heap.blocks, heap.largest);
}

void ztGetSmallHeapStats(int32_t out[8]) { std::copy(smallStats, smallStats + 8, out); }
void ztGetMediumHeapStats(int32_t out[8]) { std::copy(mediumStats, mediumStats + 8, out); }
void ztGetLargeHeapStats(int32_t out[8]) { std::copy(largeStats, largeStats + 8, out); }
