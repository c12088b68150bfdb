/*
 * Keeps a klList's count items packed at the front of items, growing the array by doubling when an
 * append finds it full. Removal shifts the tail down, so item order is kept. Every allocation goes
 * through ztMalloc and ztFree with the caller's file and line, and a failed allocation leaves the
 * list as it was.
 */
#include "zent/kllist.h"

#include <cstring>

#include "zent/ztmem.h"

void klListInit(klList* list) { memset(list, 0, sizeof *list); }

// The record is left empty, so a list freed twice or appended to after its
// release cannot reach the released array.
void klListFree(klList* list, const char* file, int line) {
  ztFree(list->items, file, line);
  klListInit(list);
}

void _klListAllocate(klList* list, int32_t capacity, const char* file, int line) {
  // A capacity below count is refused, so growing can never drop items; an equal capacity still
  // reallocates.
  if (capacity < list->count) return;
  klListItem* items =
      (klListItem*)ztMalloc((size_t)capacity * sizeof(klListItem), 0, file, line, "_klListAllocate");
  if (!items) return;   // the old array stays, and with it the list
  if (list->count) memcpy(items, list->items, (size_t)list->count * sizeof(klListItem));
  ztFree(list->items, file, line);
  list->items = items;
  list->capacity = capacity;
}

int klListAppendGrowing(klList* list, klListItem item, const char* file, int line) {
  if (list->count == list->capacity) {
    // Growth runs 16, 32, 64 and so on, starting from an empty record.
    _klListAllocate(list, list->capacity ? list->capacity * 2 : 16, file, line);
    // An unchanged capacity means the allocation failed; the items already stored stay.
    if (list->count == list->capacity) return -1;
  }
  list->items[list->count] = item;
  return list->count++;
}

int klListAppendUnique(klList* list, klListItem item, const char* file, int line) {
  int n = klListCountOf(list, item);
  return n ? n : klListAppend(list, item, file, line);
}

int klListCountOf(const klList* list, klListItem item) {
  int n = 0;
  // Each comparison adds 0 or 1, so duplicates are all counted.
  for (int32_t i = 0; i < list->count; i++) n += list->items[i] == item;
  return n;
}

void klListRemove(klList* list, klListItem item, const char* file, int line) {
  for (int32_t i = 0; i < list->count; i++)
    if (list->items[i] == item) {
      // Only the first match goes; later duplicates stay.
      klListRemoveAt(list, i, file, line);
      return;
    }
}

void klListRemoveAt(klList* list, int32_t index, const char* file, int line) {
  if (index < 0 || index >= list->count) return;
  // Count drops first, so count - index is the number of items after the hole: count 5, index 1
  // moves three items.
  list->count--;
  memmove(list->items + index, list->items + index + 1,
          (size_t)(list->count - index) * sizeof(klListItem));
}

// The array and capacity are kept, so refilling to the old size allocates nothing.
void klListClear(klList* list, const char* file, int line) { list->count = 0; }

void klListCopy(klList* dst, const klList* src, const char* file, int line) {
  klListItem* items = nullptr;
  if (src->count) {
    items = (klListItem*)ztMalloc((size_t)src->count * sizeof(klListItem), 0, file, line,
                                  "_klListAllocate");
    if (!items) return;   // the destination stays as it was
    memcpy(items, src->items, (size_t)src->count * sizeof(klListItem));
  }
  ztFree(dst->items, file, line);
  dst->items = items;
  // An empty source frees the destination's array and leaves capacity 0.
  dst->capacity = dst->count = src->count;
}
