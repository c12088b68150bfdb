// The counted allocator that serves the whole game program and its heap
// statistics.
// Every call names its caller (source file, line) and a tag; the allocator
// keeps a running total of the bytes handed out. Failure shows a message
// and returns null: every caller accepts null.
#pragma once
#include <cstddef>
#include <cstdint>

// Every allocation names its caller: ZT_ALLOC/ZT_FREE for the common case,
// ZT_HERE where another entry point takes the file and line.
#define ZT_HERE __FILE__, __LINE__
#define ZT_ALLOC(size, tag) ztMalloc((size), 0, __FILE__, __LINE__, (tag))
#define ZT_FREE(p) ztFree((p), __FILE__, __LINE__)

void*  ztMalloc(size_t size, int flags, const char* file, int line, const char* tag);
void*  ztRealloc(void* p, size_t size, int flags, const char* file, int line, const char* tag);
void   ztFree(void* p, const char* file, int line);
size_t ztMemSize(void* p);
void*  ztMallocData(size_t size, int flags, const char* file, int line, const char* tag);
void   ztFreeData(void* p, const char* file, int line);
int32_t ztGetAllocatedBytes(void);   // the running total, held within 32 bits

// Eight values each: used bytes, used blocks, largest used, average used,
// free bytes, free blocks, largest free, average free.
void ztUpdateHeapStats(void);
void ztGetSmallHeapStats(int32_t out[8]);
void ztGetMediumHeapStats(int32_t out[8]);
void ztGetLargeHeapStats(int32_t out[8]);
