// Named resources: one fixed table of records, found by name and extension,
// reference-counted, read in the background by the loader thread (or at
// once on demand) and turned into their objects by the post-load handler of
// their type. Records are never removed; only their data and object come
// and go.
#pragma once
#include <cstdint>

#include "zent/kllist.h"

enum { ZT_MAX_RESOURCES = 4608, ZT_RESOURCE_NAME = 16 };

enum ztResourceState { ZT_RES_NOT_LOADED = 0, ZT_RES_LOADING = 1, ZT_RES_LOADED = 2 };

enum ztResourceType {
  ZT_RES_TEXTURE = 1, ZT_RES_MODEL = 2, ZT_RES_BSP = 3, ZT_RES_STARS = 4, ZT_RES_STRINGS = 5,
  ZT_RES_WAVE = 6, ZT_RES_WAVE_KEPT = 7, ZT_RES_KAT_D0 = 8, ZT_RES_KAT = 9, ZT_RES_SCRIPT = 10,
  ZT_RES_RECORDING = 11, ZT_RES_DRIVER = 12, ZT_RES_TYPES
};

typedef struct ztResourceRecord {
  void* data;      // the file bytes (ztMallocData), or null
  void* object;    // what the post-load handler made, or null
  uint32_t size;   // bytes of data
  char name[ZT_RESOURCE_NAME];  // lower case, at most 15 characters; empty: free slot
  int8_t type;     // ztResourceType
  int32_t refCount;  // kept wider than 8 bits so that it cannot wrap
  int8_t state;    // ztResourceState
  int8_t reported;  // its failure was told once; a repeat is silent until a good load
} ztResourceRecord;

// A post-load handler sets object (null when the data is not valid) and may
// free data and set it null; an unload handler frees what its load kept.
typedef void (*ztResourceHandler)(ztResourceRecord* r);
void ztSetResourceHandlers(int type, ztResourceHandler load, ztResourceHandler unload);

const klList* ztGetLoadQueue(void);     // records waiting to be read, first in first out
const klList* ztGetFetchedList(void);   // records that ztGetResource had to load at once
// Releases the fetched records still loaded or loading, and empties the list.
void ztReleaseFetchedResources(void);

void ztInitResources(void);
void ztFreeResourceLists(void);

int ztResourceTypeOf(const char* name, const char* ext);
const char* ztResourceExt(int type);
uint32_t ztResourceHash(const char* name, const char* ext);

ztResourceRecord* ztFindResource(const char* name, const char* ext);
ztResourceRecord* ztFindResourceSlot(const char* name, const char* ext);
void ztInitResource(ztResourceRecord* r, const char* name, int type);
// The loaded record whose file bytes start at p, else null; p is never read.
ztResourceRecord* ztFindLoadedData(const void* p);

// A record whose read failed is back in state 0 and is read again at its
// next demand; only its first failure shows a box.
void ztDemandResource(ztResourceRecord* r);
void* ztGetResource(ztResourceRecord* r);
void ztReleaseResource(ztResourceRecord* r);
void ztUnloadResource(ztResourceRecord* r);
void ztLoadResourceNow(ztResourceRecord* r);
int ztOpenResource(ztResourceRecord* r);
void ztUpdateResources(void);
void ztReloadTextures(void);   // after a video mode change

// A file that does not decode: the user is told which and why (a box
// captioned "Kelm", once for the record), and the record keeps neither
// bytes nor object.
void ztRejectResource(ztResourceRecord* r, const char* ext, const char* why);
// The same with no box: the reason is one line on stderr and the game's console.
void ztRejectResourceQuietly(ztResourceRecord* r, const char* ext, const char* why);

int ztIsLoadingResources(void);
int ztGetResourceFailCount(void);
void ztRetryResourceLoad(void);
