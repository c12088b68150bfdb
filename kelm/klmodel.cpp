/*
 * Decodes a model file in place: its tables are pointers into the caller's bytes, or into aligned
 * copies listed in md->copies. Each table sits at a header offset, must lie inside the file, must
 * not overlap another table, and is sized by the largest index the records before it use. Slots
 * are checked first, then collision, then either a world model's embedded BSP or the animations
 * with their key arcs and plain-animation flags. Slot arrays, the parent tree, mesh trees and
 * hulls come after. The Decode record keeps the first error; on any failure everything built is
 * freed and md is zeroed.
 */
#include "kelm/klmodel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kelm/klkeys.h"
#include "kelm/klmesh.h"
#include "kelm/klquat.h"
#include "zent/ztmem.h"
#include "zent/ztstr.h"

// Tables are read by casting file bytes to these records, so their sizes and field offsets must
// match the file layout exactly.
#define CHECK_LAYOUT(type, field, offset) static_assert(offsetof(type, field) == offset)
static_assert(sizeof(klModHeader) == KL_MOD_HEADER_SIZE);
CHECK_LAYOUT(klModHeader, slotOffset, 32);
CHECK_LAYOUT(klModHeader, animIdOffset, 80);
CHECK_LAYOUT(klModHeader, worldModel, 156);
CHECK_LAYOUT(klModHeader, hasBsp, 162);
CHECK_LAYOUT(klModHeader, boxMin, 164);
CHECK_LAYOUT(klModHeader, collMax, 200);
static_assert(sizeof(klModSlot) == 136);
CHECK_LAYOUT(klModSlot, colour, 64);
CHECK_LAYOUT(klModSlot, radius, 96);
CHECK_LAYOUT(klModSlot, parent, 108);
CHECK_LAYOUT(klModSlot, collGroup, 122);
CHECK_LAYOUT(klModSlot, textureIndex, 135);
static_assert(sizeof(klModAnim) == 32 && sizeof(klModTrack) == 8 && sizeof(klModTarget) == 4);
static_assert(sizeof(klModKey) == 8 && sizeof(klModValue) == 16 && sizeof(klModStrip) == 32);
static_assert(sizeof(klModVertex) == 32);
CHECK_LAYOUT(klModVertex, normal, 20);
CHECK_LAYOUT(klModVertex, colour, 29);
static_assert(sizeof(klModTexEntry) == 21 && sizeof(klModCollGroup) == 32 && sizeof(klModCollTri) == 24);

namespace {

// One decode: the model being filled and the first error met.
struct Decode {
  klModelData* md;
  char* err;
  size_t errSize;
  // Once set, table() returns null at once and the loops guarded by it stop, so only the first
  // problem is reported.
  bool failed;
  // The file's bytes each table takes. The decoder and the engine write
  // into some tables (a slot's hidden flag, a world model's header), so no
  // two may share bytes: a write would change a table already checked.
  struct Span {
    const char* what;
    int64_t from, to;
  } spans[16];
  int spanCount;

  // Keeps only the first message; returning false lets callers write `return d.fail(...)`.
  bool fail(const char* fmt, ...) {
    if (!failed && err && errSize) {
      va_list ap;
      va_start(ap, fmt);
      vsnprintf(err, errSize, fmt, ap);
      va_end(ap);
    }
    failed = true;
    return false;
  }

  // The address of count records of size bytes at offset, checked against
  // the file size. Records of 4-byte fields that the file places off a
  // 4-byte boundary are read from an aligned copy.
  void* table(const char* what, int64_t offset, int64_t count, int64_t size, bool words = true) {
    if (failed) return nullptr;
    if (count < 0) {
      fail("%s: negative count %lld", what, (long long)count);
      return nullptr;
    }
    // An empty table gives null without failing and takes no bytes, so it can never overlap
    // another.
    if (count == 0) return nullptr;
    // Dividing instead of multiplying avoids overflow in count·size: in a 1000-byte file, 32-byte
    // records at offset 900 fit at most 3.
    if (offset < 0 || offset > md->size || count > (md->size - offset) / size) {
      fail("%s: %lld records at offset %lld pass the end of the file (%u bytes)", what,
           (long long)count, (long long)offset, md->size);
      return nullptr;
    }
    const int64_t to = offset + count * size;
    // Ranges are half-open, so a table ending where another starts does not overlap it.
    for (int i = 0; i < spanCount; i++)
      if (offset < spans[i].to && spans[i].from < to) {
        fail("%s: its bytes overlap the %s", what, spans[i].what);
        return nullptr;
      }
    if (spanCount < (int)(sizeof spans / sizeof spans[0])) spans[spanCount++] = {what, offset, to};
    uint8_t* p = md->data + offset;
    // Byte tables (words false) and tables at aligned positions are used in place.
    if (!words || (uintptr_t)p % 4 == 0) return p;
    void* copy = ZT_ALLOC((size_t)(count * size), 0);
    if (!copy) {
      fail("%s: out of memory", what);
      return nullptr;
    }
    memcpy(copy, p, (size_t)(count * size));
    // Listed so klModelFree can free the copy.
    klListAppend(&md->copies, (klListItem)copy, ZT_HERE);
    return copy;
  }

  template <class T>
  T* alloc(int32_t n) {
    // Zeroed, with at least one element, so a count of 0 still gives a non-null pointer and null
    // always means failure.
    T* p = (T*)ZT_ALLOC(sizeof(T) * (size_t)(n ? n : 1), 0);
    if (!p) {
      fail("out of memory");
      return nullptr;
    }
    memset(p, 0, sizeof(T) * (size_t)(n ? n : 1));
    return p;
  }
};

// Largest first + count of a range, after checking both are not negative;
// a range of count 0 is valid wherever it starts.
bool extend(Decode& d, const char* what, int i, int64_t first, int64_t count, int64_t* end) {
  // Example: strips (first 5, count 3) and (first 0, count 2) leave end at 8, the number of strip
  // records to read.
  if (count < 0) return d.fail("%s %d: negative count %lld", what, i, (long long)count);
  if (count == 0) return true;
  if (first < 0) return d.fail("%s %d: negative first index %lld", what, i, (long long)first);
  if (first + count > *end) *end = first + count;
  return true;
}

int32_t tableCount(Decode& d, const char* what, int64_t n) {
  // After this failure the truncated value is harmless: table() returns null and the loops guarded
  // by d.failed stop.
  if (n > INT32_MAX) d.fail("%s: %lld entries", what, (long long)n);
  return (int32_t)n;
}

bool decodeSlots(Decode& d) {
  klModelData* md = d.md;
  const klModHeader* h = md->header;
  md->slotCount = h->slotCount;
  // A failure here leaves slots null, which the check after the texture table catches.
  md->slots = (klModSlot*)d.table("slots", h->slotOffset, h->slotCount, sizeof(klModSlot));
  md->textureCount = h->textureCount;
  md->textures = (klModTexEntry*)d.table("texture table", h->textureOffset, h->textureCount,
                                         sizeof(klModTexEntry), false);
  if (d.failed) return false;
  int64_t strips = 0;
  for (int i = 0; i < md->slotCount; i++) {
    const klModSlot* s = &md->slots[i];
    // A parent of -1 marks a root; a slot may not be its own parent.
    if (s->parent < -1 || s->parent >= md->slotCount || s->parent == i)
      return d.fail("slot %d: parent %d out of range", i, s->parent);
    if (s->textureIndex >= md->textureCount)
      return d.fail("slot %d: texture %d out of range", i, s->textureIndex);
    if (!extend(d, "slot", i, s->firstStrip, s->stripCount, &strips)) return false;
  }
  // Every parent chain must reach a root: 1 marks a slot on the chain being
  // walked, 2 one known to reach a root.
  uint8_t* mark = d.alloc<uint8_t>(md->slotCount);
  if (!mark) return false;
  bool ok = true;
  // Example: parents 0→1→2→-1 mark 0, 1 and 2 with 1, reach -1, then turn them to 2; a later chain
  // stops at any 2. With 0→1→0 the walk returns to 0 still marked 1, which is a loop.
  for (int i = 0; i < md->slotCount && ok; i++) {
    int j = i;
    while (j >= 0 && mark[j] == 0) {
      mark[j] = 1;
      j = md->slots[j].parent;
    }
    if (j >= 0 && mark[j] == 1) ok = d.fail("slot %d: its parents form a loop", i);
    for (j = i; j >= 0 && mark[j] == 1; j = md->slots[j].parent) mark[j] = 2;
  }
  ZT_FREE(mark);
  if (!ok) return false;

  // The strip table's length is the largest range the slots use, not a count from the header.
  md->stripCount = tableCount(d, "strips", strips);
  md->strips = (klModStrip*)d.table("strips", h->stripOffset, strips, sizeof(klModStrip));
  int64_t vertices = 0;
  for (int i = 0; i < md->stripCount && !d.failed; i++)
    extend(d, "strip", i, md->strips[i].firstVertex, md->strips[i].vertexCount, &vertices);
  md->vertexCount = tableCount(d, "vertices", vertices);
  md->vertices = (klModVertex*)d.table("vertices", h->vertexOffset, vertices, sizeof(klModVertex));
  return !d.failed;
}

bool decodeCollision(Decode& d) {
  klModelData* md = d.md;
  const klModHeader* h = md->header;
  // A negative offset means no collision data; the counts stay zero from the memset in
  // klModelDecode.
  if (h->collGroupOffset < 0 || h->collTriOffset < 0 || h->collVertOffset < 0) return true;
  md->collGroupCount = h->collGroupCount;
  md->collGroups = (klModCollGroup*)d.table("collision groups", h->collGroupOffset,
                                            h->collGroupCount, sizeof(klModCollGroup));
  int64_t tris = 0;
  for (int i = 0; i < md->collGroupCount && !d.failed; i++)
    extend(d, "collision group", i, md->collGroups[i].firstTri, md->collGroups[i].triCount, &tris);
  md->collTriCount = tableCount(d, "collision triangles", tris);
  md->collTris = (klModCollTri*)d.table("collision triangles", h->collTriOffset, tris,
                                        sizeof(klModCollTri));
  int64_t verts = 0;
  for (int i = 0; i < md->collTriCount && !d.failed; i++)
    for (int k = 0; k < 3; k++) extend(d, "collision triangle", i, md->collTris[i].vertex[k], 1, &verts);
  md->collVertCount = tableCount(d, "collision vertices", verts);
  md->collVerts = (fvector*)d.table("collision vertices", h->collVertOffset, verts, sizeof(fvector));
  // Only world models use the slots' collision groups, so only they are range-checked.
  if (d.failed || !h->worldModel) return !d.failed;
  for (int i = 0; i < md->slotCount; i++)
    if (md->slots[i].collGroup >= md->collGroupCount)
      return d.fail("slot %d: collision group %d out of range", i, md->slots[i].collGroup);
  return true;
}

bool decodeAnimations(Decode& d) {
  klModelData* md = d.md;
  const klModHeader* h = md->header;
  md->animCount = h->animCount;
  // With no animations the track, target, key and value tables are never read.
  if (md->animCount == 0) return true;
  md->targetCount = h->targetCount;
  md->anims = (klModAnim*)d.table("animations", h->animOffset, h->animCount, sizeof(klModAnim));
  int64_t tracks = 0, ids = 0;
  for (int i = 0; i < md->animCount && !d.failed; i++) {
    const klModAnim* a = &md->anims[i];
    extend(d, "animation", i, a->firstTrack, a->trackCount, &tracks);
    // ids becomes the highest animation id plus one, the length of the id table.
    if (a->id >= 0 && a->id + (int64_t)1 > ids) ids = a->id + (int64_t)1;
  }
  md->trackCount = tableCount(d, "tracks", tracks);
  md->tracks = (klModTrack*)d.table("tracks", h->trackOffset, tracks, sizeof(klModTrack));
  md->targets = (klModTarget*)d.table("track targets", h->targetOffset, h->targetCount,
                                      sizeof(klModTarget));
  int64_t keys = 0;
  for (int i = 0; i < md->trackCount && !d.failed; i++) {
    const klModTrack* t = &md->tracks[i];
    if (t->target < 0 || t->target >= md->targetCount)
      return d.fail("track %d: target %d out of range", i, t->target);
    extend(d, "track", i, t->firstKey, t->keyCount, &keys);
  }
  // A negative target slot passes here; slotTrackOf treats it as not a slot track.
  for (int i = 0; i < md->targetCount && !d.failed; i++)
    if (md->targets[i].slot >= md->slotCount)
      return d.fail("track target %d: slot %d out of range", i, md->targets[i].slot);
  md->keyCount = tableCount(d, "keys", keys);
  md->keys = (klModKey*)d.table("keys", h->keyOffset, keys, sizeof(klModKey));
  int64_t values = 0;
  for (int i = 0; i < md->keyCount && !d.failed; i++) extend(d, "key", i, md->keys[i].value, 1, &values);
  md->valueCount = tableCount(d, "key values", values);
  md->values = (klModValue*)d.table("key values", h->valueOffset, values, sizeof(klModValue));
  md->animIdCount = tableCount(d, "animation ids", ids);
  md->animIds = (uint8_t*)d.table("animation ids", h->animIdOffset, ids, 1, false);
  for (int i = 0; i < md->animIdCount && !d.failed; i++)
    if (md->animIds[i] != 255 && md->animIds[i] >= md->animCount)
      return d.fail("animation id %d: record %d out of range", i, md->animIds[i]);
  return !d.failed;
}

bool decodeWorld(Decode& d) {
  klModelData* md = d.md;
  klModHeader* h = md->header;
  // Writes into the header, one reason table() forbids overlapping tables. A world model reuses
  // animOffset as its BSP's offset, -1 meaning none.
  h->animCount = 0;
  md->targetCount = 0;
  if (h->animOffset == -1) return true;
  if (h->animOffset < 0 || (uint32_t)h->animOffset > md->size)
    return d.fail("embedded BSP offset %d out of range", h->animOffset);
  md->bspData = md->data + h->animOffset;
  // The BSP runs from its offset to the end of the file.
  md->bspSize = md->size - (uint32_t)h->animOffset;
  char why[128];
  md->bspNodes = klBspDecode(md->bspData, md->bspSize, &md->bspNodeCount, why, sizeof why);
  if (!md->bspNodes) return d.fail("embedded BSP: %s", why);
  return true;
}

bool buildSlotTree(Decode& d) {
  klModelData* md = d.md;
  // One child record per slot, indexed by slot, appended to its parent's children or, for a root,
  // to md->roots; decodeSlots has already checked every parent index and ruled out loops.
  md->childRecords = d.alloc<klModelChild>(md->slotCount);
  if (!md->childRecords) return false;
  for (int i = 0; i < md->slotCount; i++) {
    klModelChild* c = &md->childRecords[i];
    c->slot = i;
    int p = md->slots[i].parent;
    if (p < 0) {
      klListAppend(&md->roots, (klListItem)c, ZT_HERE);
    } else {
      c->parent = &md->childRecords[p];
      klListAppend(&c->parent->children, (klListItem)c, ZT_HERE);
    }
  }
  return true;
}

// The arcs that sampling a rotation track blends along, made once here
// rather than at every sample.
void buildKeyArcs(klModelData* md) {
  bool any = false;
  // Only rotation targets (kind 1) get arcs, so a model without one allocates none.
  for (int i = 0; i < md->trackCount; i++) any = any || md->targets[md->tracks[i].target].kind == 1;
  if (!any || md->keyCount < 2) return;
  md->keyArcs = (klQuatArc*)ZT_ALLOC(sizeof(klQuatArc) * (size_t)md->keyCount, "key arcs");
  if (!md->keyArcs) return;
  memset(md->keyArcs, 0, sizeof(klQuatArc) * (size_t)md->keyCount);
  for (int i = 0; i < md->trackCount; i++) {
    const klModTrack* t = &md->tracks[i];
    if (md->targets[t->target].kind != 1) continue;
    // The arc from key k - 1 to key k is stored at k; each track's first key keeps a zeroed arc.
    for (int k = t->firstKey + 1; k < t->firstKey + t->keyCount; k++) {
      int32_t va = md->keys[k - 1].value, vb = md->keys[k].value;
      // A pair outside the value table is skipped and keeps its zeroed arc.
      if (va < 0 || va >= md->valueCount || vb < 0 || vb >= md->valueCount) continue;
      const float* a = md->values[va].f;
      const float* b = md->values[vb].f;
      quaternion qa = {a[0], a[1], a[2], a[3]}, qb = {b[0], b[1], b[2], b[3]};
      QuatArcOf(&md->keyArcs[k], &qa, &qb);
    }
  }
}

// Stricter than the decode checks: every track needs at least one key and every range must fit the
// tables read. The result, kept in md->tracksInRange, gates findPlainAnims.
bool tracksInRange(const klModelData* md) {
  for (int i = 0; i < md->animCount; i++) {
    const klModAnim& a = md->anims[i];
    if (a.trackCount > 0 && (a.firstTrack < 0 || (int64_t)a.firstTrack + a.trackCount > md->trackCount)) return false;
  }
  for (int i = 0; i < md->trackCount; i++) {
    const klModTrack& t = md->tracks[i];
    if (t.target < 0 || t.target >= md->targetCount || t.keyCount <= 0 || t.firstKey < 0 ||
        t.firstKey + t.keyCount > md->keyCount)
      return false;
    for (int k = t.firstKey; k < t.firstKey + t.keyCount; k++)
      if (md->keys[k].value < 0 || md->keys[k].value >= md->valueCount) return false;
  }
  return true;
}

// A track the animation step takes as a slot's place (1) or turn (2); 0 another.
int slotTrackOf(const klModelData* md, const klModTrack& t) {
  // Target kind 0 with the position property is a place; kind 1 with the rotation property is a
  // turn.
  const klModTarget& target = md->targets[t.target];
  if (target.slot < 0) return 0;
  if (target.kind == 0 && target.property == KL_KEY_SLOT_POSITION) return 1;
  if (target.kind == 1 && target.property == KL_KEY_SLOT_ROTATION) return 2;
  return 0;
}

// Times must rise strictly; equal or NaN times fail the negated test.
bool keyTimesRise(const klModelData* md, const klModTrack& t) {
  for (int k = t.firstKey + 1; k < t.firstKey + t.keyCount; k++)
    if (!(md->keys[k - 1].time < md->keys[k].time)) return false;
  return true;
}

// Plain means every track drives a slot's place or turn with rising key times and no slot has two
// tracks of the same sort. Example: two place tracks on slot 3 fail when the second finds bit 1
// already set.
bool plainAnim(const klModelData* md, const klModAnim& a) {
  enum { SLOTS = 128 };
  uint8_t set[SLOTS] = {};  // bit 1 a place, bit 2 a turn
  for (int i = a.firstTrack; i < a.firstTrack + a.trackCount; i++) {
    const klModTrack& t = md->tracks[i];
    int what = slotTrackOf(md, t);
    if (!what || !keyTimesRise(md, t)) return false;
    int slot = md->targets[t.target].slot;
    if (set[slot] & what) return false;
    set[slot] = (uint8_t)(set[slot] | what);
  }
  return true;
}

// Compares bit patterns, so times must be identical: 0.0 and -0.0 differ. An animation with no
// tracks never counts as shared.
bool sharedKeyTimes(const klModelData* md, const klModAnim& a) {
  if (a.trackCount <= 0) return false;
  const klModTrack& first = md->tracks[a.firstTrack];
  for (int i = a.firstTrack + 1; i < a.firstTrack + a.trackCount; i++) {
    const klModTrack& t = md->tracks[i];
    if (t.keyCount != first.keyCount) return false;
    for (int k = 0; k < t.keyCount; k++)
      if (memcmp(&md->keys[t.firstKey + k].time, &md->keys[first.firstKey + k].time, sizeof(float)) != 0) return false;
  }
  return true;
}

void findPlainAnims(klModelData* md) {
  // The plain flags index tracks, targets and keys freely, so they are worked out only when
  // tracksInRange held.
  if (!md->tracksInRange || md->animCount <= 0) return;
  md->plainAnims = (uint8_t*)ZT_ALLOC((size_t)md->animCount, "plain anims");
  if (!md->plainAnims) return;
  for (int i = 0; i < md->animCount; i++) {
    const klModAnim& a = md->anims[i];
    md->plainAnims[i] = !plainAnim(md, a) ? 0
                        : sharedKeyTimes(md, a) ? KL_PLAIN_ANIM | KL_PLAIN_SHARED_TIMES
                                                : KL_PLAIN_ANIM;
  }
}

}  // namespace

int klModelDecode(klModelData* md, uint8_t* data, uint32_t size, char* err, size_t errSize) {
  // Zeroed first so that klModelFree can run on a partly built model.
  memset(md, 0, sizeof *md);
  md->data = data;
  md->size = size;
  if (err && errSize) err[0] = 0;
  Decode d = {md, err, errSize, false, {}, 0};
  if (!data || size < KL_MOD_HEADER_SIZE) {
    d.fail("%u bytes is too short for a model", size);
  } else {
    // Recording the header as a table keeps every other table off its bytes.
    md->header = (klModHeader*)d.table("header", 0, 1, KL_MOD_HEADER_SIZE);
    const klModHeader* h = md->header;
    if (h && (h->slotCount < 0 || h->textureCount < 0 || h->targetCount < 0))
      d.fail("negative slot, texture or target count");
    // Slots come first because the collision and animation checks compare against slotCount.
    if (!d.failed && decodeSlots(d) && decodeCollision(d)) {
      if (h->worldModel) decodeWorld(d);
      else if (decodeAnimations(d)) {
        buildKeyArcs(md);
        md->tracksInRange = tracksInRange(md);
        findPlainAnims(md);
      }
    }
    if (!d.failed) {
      // One zeroed entry per slot, so an unset texture or hull reads as null.
      md->slotTextures = d.alloc<ztResourceRecord*>(md->slotCount);
      md->slotHulls = d.alloc<klHull*>(md->slotCount);
    }
    if (!d.failed) buildSlotTree(d);
    if (!d.failed) klMeshBuildModel(md);
    // forceHidden 1 sets the slot's hidden flag in its record, a write into the file's bytes or
    // their aligned copy.
    for (int i = 0; i < md->slotCount && !d.failed; i++) {
      klModSlot* s = &md->slots[i];
      if (s->forceHidden == 1) s->hidden = 1;
      if (s->shadowMesh == 1) md->slotHulls[i] = klHModelBuildHull(md, i);
    }
  }
  // The error text stays in err; md is left zeroed.
  if (d.failed) {
    klModelFree(md);
    memset(md, 0, sizeof *md);
    return 0;
  }
  return 1;
}

// Each pointer is nulled after it is freed; the file bytes in md->data are not freed here.
void klModelFree(klModelData* md) {
  klMeshFreeModel(md);
  ZT_FREE(md->keyArcs);
  md->keyArcs = nullptr;
  ZT_FREE(md->plainAnims);
  md->plainAnims = nullptr;
  if (md->childRecords) {
    // Each record's children list is freed before the records that hold those lists.
    for (int i = 0; i < md->slotCount; i++) klListFree(&md->childRecords[i].children, ZT_HERE);
    ZT_FREE(md->childRecords);
    md->childRecords = nullptr;
  }
  klListFree(&md->roots, ZT_HERE);
  if (md->slotHulls) {
    for (int i = 0; i < md->slotCount; i++) klHModelFreeHull(md->slotHulls[i]);
    ZT_FREE(md->slotHulls);
    md->slotHulls = nullptr;
  }
  klBspFree(md->bspNodes);
  md->bspNodes = nullptr;
  ZT_FREE(md->slotTextures);
  md->slotTextures = nullptr;
  // The aligned table copies made by table().
  for (int i = 0; i < md->copies.count; i++) ZT_FREE((void*)md->copies.items[i]);
  klListFree(&md->copies, ZT_HERE);
  klListFree(&md->deps, ZT_HERE);
}

// An id outside the id table, or one mapped to 255, gives -1.
int klModelAnimIndex(const klModelData* md, int32_t id) {
  if (!md || id < 0 || id >= md->animIdCount || md->animCount == 0) return -1;
  int i = md->animIds[id];
  return i == 255 ? -1 : i;
}

// Case-insensitive comparison of at most KL_MOD_NAME characters; 1 when equal.
int klNameEqual(const char* a, const char* b) { return ztStrNCaseCmp(a, b, KL_MOD_NAME) == 0; }
