#include "zent/ztres.h"

#include <cstdio>
#include <cstring>

#include "host/hbox.h"
#include "zent/ztfile.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztmem.h"
#include "zent/ztsnd.h"
#include "zent/ztstr.h"

static klList ztLoadQueue;
static klList ztFetchedList;

namespace {

enum { UNLOAD_FREE, UNLOAD_HANDLER, UNLOAD_KEEP };

struct TypeInfo {
  const char* ext;
  int unload;
  ztResourceHandler loadFn = nullptr;
  ztResourceHandler unloadFn = nullptr;
};

TypeInfo types[ZT_RES_TYPES] = {
    {nullptr, UNLOAD_FREE},  {".tex", UNLOAD_HANDLER}, {".mod", UNLOAD_HANDLER},
    {".bsp", UNLOAD_HANDLER}, {".sta", UNLOAD_FREE},   {".str", UNLOAD_FREE},
    {".wav", UNLOAD_HANDLER}, {".wav", UNLOAD_KEEP},   {".kat", UNLOAD_FREE},
    {".kat", UNLOAD_FREE},   {".lua", UNLOAD_FREE},   {".klm", UNLOAD_FREE},
    {".drv", UNLOAD_FREE},
};

// Extensions in the order they are tried; anything else is a texture.
const struct {
  const char* ext;
  int type;
} kTypeByExt[] = {
    {".mod", ZT_RES_MODEL}, {".tex", ZT_RES_TEXTURE}, {".wav", ZT_RES_WAVE},
    {".str", ZT_RES_STRINGS}, {".bsp", ZT_RES_BSP},  {".kat", ZT_RES_KAT},
    {".lua", ZT_RES_SCRIPT}, {".sta", ZT_RES_STARS}, {".klm", ZT_RES_RECORDING},
    {".drv", ZT_RES_DRIVER},
};

constexpr int kMaxFailedReads = 5;

ztResourceRecord table[ZT_MAX_RESOURCES];
uint32_t tableSize;  // 0 until the table is first used
ztResourceRecord* current;  // being opened or read
bool posted;                // current's read is with the loader thread
int failedReads;

// Compares at most n characters without regard to case.
bool sameFolded(const char* a, const char* b, size_t n) { return ztStrNCaseCmp(a, b, n) == 0; }

void makeTable(void) {
  if (tableSize == 0) tableSize = ZT_MAX_RESOURCES;
}

void dropData(ztResourceRecord* r) {
  ztFreeData(r->data, ZT_HERE);
  ZT_FREE(r->object);
  r->data = nullptr;
  r->object = nullptr;
}

// The resource table's message box, for failed reads and refused bytes alike.
void resourceBox(const char* text) { hostMessageBox(ztGetWindow(), text, "Kelm", HOST_MB_ICONHAND | HOST_MB_OK); }

// A record that keeps failing is read again at every demand, which for
// some callers is every frame: the user hears of it once, until it loads.
bool firstReport(ztResourceRecord* r) {
  if (r->reported) return false;
  r->reported = 1;
  return true;
}

void failure(const char* format, ztResourceRecord* r) {
  if (!firstReport(r)) return;
  char text[128];
  const char* ext = ztResourceExt(r->type);
  snprintf(text, sizeof text, format, r->name, ext ? ext : "");
  resourceBox(text);
}

// The end of a read: a good one goes to the type's post-load handler. A
// failed one (short file, bad stream, CRC mismatch) that was waited for
// takes the open failure's path and leaves no data behind; the pump counts
// its own failures instead and reads again.
void finishRead(ztResourceRecord* r, int done) {
  if (done < 0) {
    dropData(r);
    r->state = ZT_RES_NOT_LOADED;
    failure("Cannot Open Resource '%s%s'", r);
    return;
  }
  r->state = ZT_RES_LOADED;
  failedReads = 0;
  if (ztResourceHandler load = types[r->type].loadFn) load(r);
  if (r->data || r->object) r->reported = 0;   // a refusal by the handler leaves neither
}

// Ends the loader's work on the current record. It is cleared before any
// handler runs, since a handler may itself load resources.
void finishCurrent(void) {
  ztResourceRecord* r = current;
  if (!r) return;
  current = nullptr;
  if (posted) {
    posted = false;
    finishRead(r, ztIoWait());
    return;
  }
  // Taken from the queue but not opened yet: it goes back to the front.
  klListAppend(&ztLoadQueue, 0, ZT_HERE);
  std::memmove(ztLoadQueue.items + 1, ztLoadQueue.items, (ztLoadQueue.count - 1) * sizeof(klListItem));
  ztLoadQueue.items[0] = reinterpret_cast<klListItem>(r);
}

void removeFromQueue(ztResourceRecord* r) {
  klListItem item = reinterpret_cast<klListItem>(r);
  while (klListCountOf(&ztLoadQueue, item) > 0) klListRemove(&ztLoadQueue, item, ZT_HERE);
}

bool validType(int type) { return type > 0 && type < ZT_RES_TYPES; }

}  // namespace

void ztSetResourceHandlers(int type, ztResourceHandler load, ztResourceHandler unload) {
  if (!validType(type)) return;
  types[type].loadFn = load;
  types[type].unloadFn = unload;
}

void ztInitResources(void) {
  ztIoWait();
  ztIoReset();
  for (uint32_t i = 0; i < tableSize; i++) dropData(&table[i]);
  std::memset(table, 0, sizeof table);
  tableSize = 0;
  current = nullptr;
  posted = false;
  failedReads = 0;
  ztFreeResourceLists();
}

void ztFreeResourceLists(void) {
  klListFree(&ztLoadQueue, ZT_HERE);
  klListFree(&ztFetchedList, ZT_HERE);
}

int ztResourceTypeOf(const char* name, const char* ext) {
  for (const auto& t : kTypeByExt) {
    if (!sameFolded(ext, t.ext, 5)) continue;
    if (t.type == ZT_RES_KAT) {
      size_t n = std::strlen(name);
      if (n >= 2 && name[n - 2] == 'd' && name[n - 1] == '0') return ZT_RES_KAT_D0;
    }
    return t.type;
  }
  return ZT_RES_TEXTURE;
}

const char* ztResourceExt(int type) { return validType(type) ? types[type].ext : nullptr; }

uint32_t ztResourceHash(const char* name, const char* ext) {
  if (tableSize == 0) return 0;
  int32_t s = 0;
  for (int i = 0; i < 5 && ext[i]; i++) s += static_cast<int8_t>(ext[i]);
  uint32_t h = static_cast<uint32_t>((s % 9) * 27);
  uint32_t p = 1;
  for (int i = 0; i < ZT_RESOURCE_NAME && name[i]; i++) {
    uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(name[i])));
    uint32_t t = (c % 47) << i;
    h += t;
    p *= t % tableSize;
  }
  return (p + h) % tableSize;
}

ztResourceRecord* ztFindResourceSlot(const char* name, const char* ext) {
  if (!name || !ext) return nullptr;
  makeTable();
  uint32_t slot = ztResourceHash(name, ext);
  for (uint32_t step = 0; step < tableSize; step++) {
    ztResourceRecord* r = &table[slot];
    if (r->name[0] == 0) return r;
    // A stored name holds at most 15 characters: a longer name is matched by
    // those, so that looking it up again finds the record made before.
    const char* rext = ztResourceExt(r->type);
    if (sameFolded(r->name, name, ZT_RESOURCE_NAME - 1) && rext && sameFolded(rext, ext, 5)) return r;
    slot = (slot + 1) % tableSize;
  }
  return nullptr;
}

ztResourceRecord* ztFindLoadedData(const void* p) {
  if (!p) return nullptr;
  for (ztResourceRecord& r : table)
    if (r.data == p && r.state == ZT_RES_LOADED) return &r;
  return nullptr;
}

ztResourceRecord* ztFindResource(const char* name, const char* ext) {
  if (!name || !name[0] || !ext) return nullptr;
  // The record keeps 15 characters of a name and opens its file by them:
  // the file looked for now is that one too.
  char stored[ZT_RESOURCE_NAME] = {};
  std::strncpy(stored, name, ZT_RESOURCE_NAME - 1);
  name = stored;
  if (!ztResourceExists(name, ext)) return nullptr;
  makeTable();
  int type = ztResourceTypeOf(name, ext);
  // An unknown extension is read as a texture: it is entered under ".tex",
  // so that looking it up again finds the record instead of taking a slot.
  if (!sameFolded(ext, ztResourceExt(type), 5)) ext = ztResourceExt(type);
  ztResourceRecord* r = ztFindResourceSlot(name, ext);
  if (r && r->name[0] == 0) ztInitResource(r, name, type);
  return r;
}

void ztInitResource(ztResourceRecord* r, const char* name, int type) {
  if (!r) return;
  if (r == current) {  // its buffer may be in the loader's hands
    if (posted) ztIoWait();
    current = nullptr;
    posted = false;
  }
  removeFromQueue(r);
  std::memset(r->name, 0, sizeof r->name);
  std::strncpy(r->name, name, sizeof r->name);
  r->name[ZT_RESOURCE_NAME - 1] = 0;
  for (char& c : r->name) c = ztCharToLower(c);
  r->type = static_cast<int8_t>(type);
  dropData(r);
  r->size = 0;
  r->state = ZT_RES_NOT_LOADED;
  r->reported = 0;
  r->refCount = 0;
}

void ztDemandResource(ztResourceRecord* r) {
  if (!r) return;
  r->refCount++;
  if (!r->data && r->state == ZT_RES_NOT_LOADED) {
    r->state = ZT_RES_LOADING;
    klListAppend(&ztLoadQueue, reinterpret_cast<klListItem>(r), ZT_HERE);
  }
}

void* ztGetResource(ztResourceRecord* r) {
  if (!r) return nullptr;
  if (!r->data && r->state == ZT_RES_NOT_LOADED) ztDemandResource(r);
  if (r->state == ZT_RES_LOADING) {
    klListAppendUnique(&ztFetchedList, reinterpret_cast<klListItem>(r), ZT_HERE);
    while (r->state == ZT_RES_LOADING) ztLoadResourceNow(r);
  }
  return r->object;
}

void ztReleaseResource(ztResourceRecord* r) {
  if (!r || r->refCount <= 0) return;
  if (--r->refCount > 0) return;
  if (r->state == ZT_RES_LOADING) {
    if (r == current) {
      if (posted) ztIoWait();
      current = nullptr;
      posted = false;
      failedReads = 0;
      ztUnloadResource(r);
      r->state = ZT_RES_NOT_LOADED;
      return;
    }
    removeFromQueue(r);
  }
  ztUnloadResource(r);
  r->state = ZT_RES_NOT_LOADED;
}

void ztUnloadResource(ztResourceRecord* r) {
  if (!r) return;
  const TypeInfo& t = types[validType(r->type) ? r->type : 0];
  if (r->state == ZT_RES_LOADED && t.unload == UNLOAD_KEEP) return;
  if (r->state == ZT_RES_LOADED && t.unload == UNLOAD_HANDLER && t.unloadFn) {
    t.unloadFn(r);
    return;
  }
  dropData(r);
}

int ztOpenResource(ztResourceRecord* r) {
  if (!r || r->name[0] == 0) return 0;
  ztIoReset();
  const char* ext = ztResourceExt(r->type);
  if (!ext) ext = "";
  ztZipArchive* zip = nullptr;
  int entry = -1;
  uint64_t size = 0;
  FILE* f = ztOpenLooseFile(r->name, ext);
  if (f) {
    long n = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    if (n < 0 || n > static_cast<long>(UINT32_MAX) || fseek(f, 0, SEEK_SET) != 0) {
      fclose(f);
      failure("Cannot Open Resource '%s%s'", r);
      return 0;
    }
    size = static_cast<uint64_t>(n);
  } else {
    zip = ztFindArchiveEntry(r->name, ext, &entry);
    if (!zip) {
      failure("Cannot Open Resource '%s%s'", r);
      return 0;
    }
    size = ztZipEntrySize(zip, entry);
  }
  if (size == 0) {
    failure("Empty Resource '%s%s'", r);
    if (f) fclose(f);
    return 0;
  }
  dropData(r);
  void* data = ztMallocData(size, 0, ZT_HERE, r->name);
  if (!data) {  // the allocator has said so; nothing goes to the loader
    if (f) fclose(f);
    return 0;
  }
  r->data = data;
  r->size = static_cast<uint32_t>(size);
  ztIoPost(r, f, zip, entry);
  return 1;
}

void ztUpdateResources(void) {
  if (!current) {
    if (ztLoadQueue.count > 0) {
      current = reinterpret_cast<ztResourceRecord*>(klListGet(&ztLoadQueue, 0));
      klListRemoveAt(&ztLoadQueue, 0, ZT_HERE);
      posted = false;
      if (current->state == ZT_RES_LOADED || current->refCount <= 0) {
        if (current->state == ZT_RES_LOADING) current->state = ZT_RES_NOT_LOADED;
        current = nullptr;
      }
    }
    if (!current) return;
  }
  if (failedReads >= kMaxFailedReads) return;
  if (!posted) {
    if (!ztOpenResource(current)) {
      // After failed reads the record stays to be tried again; each failed
      // open then counts too, so that a file gone for good ends the tries.
      if (failedReads > 0) {
        failedReads++;
        return;
      }
      current->state = ZT_RES_NOT_LOADED;
      current = nullptr;
      return;
    }
    posted = true;
  }
  ztSleep(10);
  int done = ztIoDone();
  if (done > 0) {
    ztResourceRecord* r = current;
    current = nullptr;
    posted = false;
    finishRead(r, done);
  } else if (done < 0) {
    // Read again on the next turn; after five failures the pump waits
    // until the loading screen's player asks for another try.
    posted = false;
    dropData(current);
    failedReads++;
    const char* ext = ztResourceExt(current->type);
    ztReport("Cannot read the resource %s%s", current->name, ext ? ext : "");
  }
}

void ztLoadResourceNow(ztResourceRecord* r) {
  if (!r) return;
  // The music stops for a read that is posted, the current one's or this
  // record's; a file that cannot be opened is not read, and a record asked
  // for every frame while it keeps failing would otherwise silence it.
  if (posted) ztSndSyncLoad();
  if (r == current) failedReads = 0;   // its failures are this load's to report now
  finishCurrent();
  if (r->state == ZT_RES_LOADED || r->refCount <= 0) {
    if (r->state == ZT_RES_LOADING) r->state = ZT_RES_NOT_LOADED;
    return;
  }
  removeFromQueue(r);  // read now, ahead of the queue
  current = r;
  r->state = ZT_RES_LOADING;
  if (!ztOpenResource(r)) {
    r->state = ZT_RES_NOT_LOADED;
    current = nullptr;
    return;
  }
  posted = true;
  ztSndSyncLoad();
  finishCurrent();
}

// After a mode change the textures of the old context are gone: every
// texture record that is loaded or on its way is read and uploaded again.
void ztReloadTextures(void) {
  for (uint32_t i = 0; i < tableSize; i++) {
    ztResourceRecord* r = &table[i];
    if (r->type != ZT_RES_TEXTURE || (r->state != ZT_RES_LOADING && r->state != ZT_RES_LOADED)) continue;
    if (r == current) finishCurrent();  // its buffer may be in the loader's hands
    ztUnloadResource(r);
    r->state = ZT_RES_NOT_LOADED;
    ztLoadResourceNow(r);
  }
}

static void reject(ztResourceRecord* r, const char* ext, const char* why, bool box) {
  if (firstReport(r)) {
    char text[256];
    snprintf(text, sizeof text, "Bad Resource '%s%s': %s", r->name, ext, why);
    if (box) resourceBox(text);
    else ztReport("%s", text);
  }
  ztFreeData(r->data, ZT_HERE);
  r->data = nullptr;
  r->object = nullptr;
}

void ztRejectResource(ztResourceRecord* r, const char* ext, const char* why) { reject(r, ext, why, true); }
void ztRejectResourceQuietly(ztResourceRecord* r, const char* ext, const char* why) { reject(r, ext, why, false); }

const klList* ztGetLoadQueue(void) { return &ztLoadQueue; }
const klList* ztGetFetchedList(void) { return &ztFetchedList; }

void ztReleaseFetchedResources(void) {
  for (int i = 0; i < ztFetchedList.count; i++) {
    ztResourceRecord* r = reinterpret_cast<ztResourceRecord*>(klListGet(&ztFetchedList, i));
    if (r && (r->state == ZT_RES_LOADED || r->state == ZT_RES_LOADING)) ztReleaseResource(r);
  }
  klListClear(&ztFetchedList, ZT_HERE);
}

int ztIsLoadingResources(void) { return current != nullptr || ztLoadQueue.count > 0; }
int ztGetResourceFailCount(void) { return failedReads; }
void ztRetryResourceLoad(void) { failedReads = 1; }
