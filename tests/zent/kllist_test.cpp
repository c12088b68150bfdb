/*
 * Checks the klList growable array: capacity doubling from 16, lookup and removal by value, reads
 * outside the count, reuse of the array after a clear, and a copy sized to its source.
 */
#include <gtest/gtest.h>

#include "zent/kllist.h"
#include "zent/ztmem.h"

TEST(KlList, GrowsByDoublingFrom16) {
  klList l = {};
  // The 1st append allocates 16 slots, the 17th grows them to 32 and the 33rd to 64; each append
  // returns the index the new item landed at.
  const int growthAt[] = {1, 17, 33};
  const int capacityAfter[] = {16, 32, 64};
  int n = 0;
  for (int k = 0; k < 3; k++) {
    while (n < growthAt[k] - 1) klListAppend(&l, (klListItem)n++, __FILE__, __LINE__);
    int32_t before = l.capacity;
    EXPECT_EQ(klListAppend(&l, (klListItem)n, __FILE__, __LINE__), n);
    n++;
    EXPECT_NE(before, l.capacity);
    EXPECT_EQ(l.capacity, capacityAfter[k]);
  }
  for (int i = 0; i < n; i++) EXPECT_EQ(l.items[i], (klListItem)i);
  klListFree(&l, __FILE__, __LINE__);
  EXPECT_EQ(l.items, nullptr);
}

TEST(KlList, UniqueRemoveAndClear) {
  klList l;
  klListInit(&l);
  klListAppend(&l, 5, __FILE__, __LINE__);
  klListAppend(&l, 7, __FILE__, __LINE__);
  klListAppend(&l, 5, __FILE__, __LINE__);
  EXPECT_EQ(klListAppendUnique(&l, 5, __FILE__, __LINE__), 2);
  EXPECT_EQ(l.count, 3);
  // 5 was present already, so the count stayed 3; 9 is new and lands at index 3.
  EXPECT_EQ(klListAppendUnique(&l, 9, __FILE__, __LINE__), 3);
  EXPECT_EQ(klListCountOf(&l, 5), 2);
  // An absent value leaves the list as it was.
  klListRemove(&l, 42, __FILE__, __LINE__);
  EXPECT_EQ(l.count, 4);
  klListRemove(&l, 5, __FILE__, __LINE__);   // the first 5 only
  ASSERT_EQ(l.count, 3);
  EXPECT_EQ(l.items[0], 7u);
  EXPECT_EQ(l.items[1], 5u);
  EXPECT_EQ(l.items[2], 9u);
  klListRemoveAt(&l, 0, __FILE__, __LINE__);
  EXPECT_EQ(l.items[0], 5u);
  EXPECT_EQ(klListGet(&l, 2), 0u);   // past the count reads as no item
  EXPECT_EQ(klListGet(&l, -1), 0u);

  klListItem* array = l.items;
  int32_t allocated = ztGetAllocatedBytes();
  klListClear(&l, __FILE__, __LINE__);
  // Sixteen items fit the 16 slots that the clear kept, so neither the array pointer nor the
  // allocated total changes.
  for (int i = 0; i < 16; i++) klListAppend(&l, (klListItem)i, __FILE__, __LINE__);
  EXPECT_EQ(l.items, array);   // reused without allocating
  EXPECT_EQ(ztGetAllocatedBytes(), allocated);
  klListFree(&l, __FILE__, __LINE__);
}

TEST(KlList, CopyMakesAnExactArray) {
  klList a = {}, b = {};
  for (int i = 0; i < 20; i++) klListAppend(&a, (klListItem)(i * 3), __FILE__, __LINE__);
  klListAppend(&b, 99, __FILE__, __LINE__);
  // b's one item is replaced, and its new array holds a's 20 items with capacity 20, not a's 32.
  klListCopy(&b, &a, __FILE__, __LINE__);
  EXPECT_EQ(b.count, 20);
  EXPECT_EQ(b.capacity, 20);
  EXPECT_NE(b.items, a.items);
  for (int i = 0; i < 20; i++) EXPECT_EQ(b.items[i], a.items[i]);
  klListFree(&a, __FILE__, __LINE__);
  klListFree(&b, __FILE__, __LINE__);
}
