// klList: the one growable array of the engine, the platform and the game.
// Items are pointer-sized (handles, pointers, string pointers); the list
// never owns what they point to. An all-zero record is an empty list. Calls
// that allocate or free pass the caller's file and line (ZT_HERE) to the allocator.
#pragma once
#include <cstdint>

#include "zent/ztmem.h"

typedef uintptr_t klListItem;

struct klList {
  int32_t count;
  int32_t capacity;
  klListItem* items;
};

void klListInit(klList* list);
void klListFree(klList* list, const char* file, int line);
void _klListAllocate(klList* list, int32_t capacity, const char* file, int line);
// Appends where the array is full; klListAppend's slow side.
int  klListAppendGrowing(klList* list, klListItem item, const char* file, int line);
// The index of the appended item, or -1 when the array could not grow.
// Inline: the lists rebuilt every frame append thousands of items into
// arrays that kept their capacity.
inline int klListAppend(klList* list, klListItem item, const char* file, int line) {
  if (list->count < list->capacity) {
    list->items[list->count] = item;
    return list->count++;
  }
  return klListAppendGrowing(list, item, file, line);
}
int  klListAppendUnique(klList* list, klListItem item, const char* file, int line);
int  klListCountOf(const klList* list, klListItem item);
void klListRemove(klList* list, klListItem item, const char* file, int line);
void klListRemoveAt(klList* list, int32_t index, const char* file, int line);
void klListClear(klList* list, const char* file, int line);
void klListCopy(klList* dst, const klList* src, const char* file, int line);

// The item at index; an index outside the list reads as 0 (no object).
static inline klListItem klListGet(const klList* list, int32_t index) {
  return index >= 0 && index < list->count ? list->items[index] : 0;
}
