/*
 * Tests klList appends with doubling growth, value lookup and removal, bounded reads, clearing
 * that keeps the array, and exact-size copies, with every list freed at the end.
 */
#include <gtest/gtest.h>

#include "zent/kllist.h"
#include "zent/ztmem.h"

TEST(KlList, GrowsByDoublingFrom16) {
  klList l = {};
  // Items 0, 1, 2, ... are appended; the appends at positions 1, 17 and 33 each change the
  // capacity, to 16, 32 and 64.
  const int growthAt[] = {1, 17, 33};
  const int capacityAfter[] = {16, 32, 64};
  int n = 0;
  for (int k = 0; k < 3; k++) {
    while (n < growthAt[k] - 1) klListAppend(&l, (klListItem)n++, ZT_HERE);
    int32_t before = l.capacity;
    EXPECT_EQ(klListAppend(&l, (klListItem)n, ZT_HERE), n);
    n++;
    EXPECT_NE(before, l.capacity);
    EXPECT_EQ(l.capacity, capacityAfter[k]);
  }
  for (int i = 0; i < n; i++) EXPECT_EQ(l.items[i], (klListItem)i);
  klListFree(&l, ZT_HERE);
  EXPECT_EQ(l.items, nullptr);
}

TEST(KlList, UniqueRemoveAndClear) {
  klList l;
  klListInit(&l);
  klListAppend(&l, 5, ZT_HERE);
  klListAppend(&l, 7, ZT_HERE);
  klListAppend(&l, 5, ZT_HERE);
  EXPECT_EQ(klListAppendUnique(&l, 5, ZT_HERE), 2);
  EXPECT_EQ(l.count, 3);
  EXPECT_EQ(klListAppendUnique(&l, 9, ZT_HERE), 3);
  EXPECT_EQ(klListCountOf(&l, 5), 2);
  // 42 is not in the list [5, 7, 5, 9], so the count stays 4.
  klListRemove(&l, 42, ZT_HERE);
  EXPECT_EQ(l.count, 4);
  klListRemove(&l, 5, ZT_HERE);   // the first 5 only
  ASSERT_EQ(l.count, 3);
  EXPECT_EQ(l.items[0], 7u);
  EXPECT_EQ(l.items[1], 5u);
  EXPECT_EQ(l.items[2], 9u);
  // Removing index 0 shifts 5 and 9 down to a count of 2, so index 2 is past the end.
  klListRemoveAt(&l, 0, ZT_HERE);
  EXPECT_EQ(l.items[0], 5u);
  EXPECT_EQ(klListGet(&l, 2), 0u);   // past the count reads as no item
  EXPECT_EQ(klListGet(&l, -1), 0u);

  klListItem* array = l.items;
  int32_t allocated = ztGetAllocatedBytes();
  klListClear(&l, ZT_HERE);
  for (int i = 0; i < 16; i++) klListAppend(&l, (klListItem)i, ZT_HERE);
  EXPECT_EQ(l.items, array);   // reused without allocating
  EXPECT_EQ(ztGetAllocatedBytes(), allocated);
  klListFree(&l, ZT_HERE);
}

TEST(KlList, CopyMakesAnExactArray) {
  klList a = {}, b = {};
  for (int i = 0; i < 20; i++) klListAppend(&a, (klListItem)(i * 3), ZT_HERE);
  klListAppend(&b, 99, ZT_HERE);
  // a holds 20 items in 32 slots; the copy gives b a fresh array of exactly 20.
  klListCopy(&b, &a, ZT_HERE);
  EXPECT_EQ(b.count, 20);
  EXPECT_EQ(b.capacity, 20);
  EXPECT_NE(b.items, a.items);
  for (int i = 0; i < 20; i++) EXPECT_EQ(b.items[i], a.items[i]);
  klListFree(&a, ZT_HERE);
  klListFree(&b, ZT_HERE);
}
