/*
 * Checks the engine allocator's running byte total and its failure handling, then string
 * duplication and wide-string helpers. Global operator new is replaced so a test can make it
 * throw, which shows that a fresh allocation's bookkeeping goes through new while resizing does
 * not. The total adds the size requested on allocation and subtracts the block's usable size on
 * free or resize; its reported value is held at INT32_MAX while the true sum is above it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "zent/ztmem.h"
#include "zent/ztstr.h"

// Allocations by new can be made to fail, as they do when memory runs out.
static bool newFails;

// Both kept out of line: once inlined, the compiler sees malloc on one side
// and the sized delete on the other and takes the two for a mismatch.
[[gnu::noinline]] void* operator new(size_t n) {
  // A zero-byte request becomes one byte so a valid pointer still comes back, as new requires.
  void* p = newFails ? nullptr : malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept { free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { free(p); }

TEST(ZentMem, TotalCountsRequestsUpAndUsableSizesDown) {
  int32_t base = ztGetAllocatedBytes();
  void* a = ZT_ALLOC(100, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ztGetAllocatedBytes(), base + 100);
  size_t usable = ztMemSize(a);
  EXPECT_GE(usable, 100u);
  memset(a, 7, 100);
  a = ztRealloc(a, 1000, 0, ZT_HERE, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(((unsigned char*)a)[99], 7);   // contents kept
  // The resize adds the 1000 requested and takes off the old block's usable size, at least 100,
  // not the 100 that was asked for.
  EXPECT_EQ(ztGetAllocatedBytes(), base + 100 + 1000 - (int32_t)usable);
  int32_t beforeFree = ztGetAllocatedBytes();
  size_t size = ztMemSize(a);
  ZT_FREE(a);
  EXPECT_EQ(ztGetAllocatedBytes(), beforeFree - (int32_t)size);
  ZT_FREE(nullptr);
  EXPECT_EQ(ztMemSize(nullptr), 0u);
}

TEST(ZentMem, ReallocNullAllocatesAndZeroFrees) {
  int32_t base = ztGetAllocatedBytes();
  void* a = ztRealloc(nullptr, 100, 0, ZT_HERE, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ztGetAllocatedBytes(), base + 100);
  size_t usable = ztMemSize(a);
  // Size 0 frees the block and returns null; the total drops by its usable size.
  EXPECT_EQ(ztRealloc(a, 0, 0, ZT_HERE, 0), nullptr);
  EXPECT_EQ(ztGetAllocatedBytes(), base + 100 - (int32_t)usable);
}

TEST(ZentMem, FailureShowsTheTextAndReturnsNull) {
  int32_t base = ztGetAllocatedBytes();
  testing::internal::CaptureStderr();
  // 2^62 bytes cannot be had: null comes back, the message goes to stderr, and nothing is counted.
  void* p = ZT_ALLOC((size_t)1 << 62, 0);
  std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p, nullptr);
  EXPECT_THAT(shown, testing::EndsWith("DREL: Malloc failed!\n"));
  EXPECT_EQ(ztGetAllocatedBytes(), base);

  void* a = ZT_ALLOC(16, 0);
  memset(a, 3, 16);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ztRealloc(a, (size_t)1 << 62, 0, ZT_HERE, 0), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::EndsWith("DREL: Realloc failed!\n"));
  EXPECT_EQ(((unsigned char*)a)[15], 3);   // the old block stays valid
  ZT_FREE(a);
}

TEST(ZentMem, TotalsPastTwoGigabytesHoldAtTheLimit) {
  int32_t base = ztGetAllocatedBytes();
  // Two blocks of 1,074,790,400 bytes sum to 2,149,580,800, past INT32_MAX of 2,147,483,647, so
  // the total reads INT32_MAX until they are freed.
  const size_t giga = ((size_t)1 << 30) + ((size_t)1 << 20);   // a little over, whatever came before
  void* a = ZT_ALLOC(giga, 0);
  void* b = ZT_ALLOC(giga, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ztGetAllocatedBytes(), INT32_MAX);
  int64_t expected = (int64_t)base + 2 * (int64_t)giga - (int64_t)ztMemSize(a) - (int64_t)ztMemSize(b);
  ZT_FREE(a);
  ZT_FREE(b);
  // Subtracting both usable sizes lands on the exact sum, so the excess over the limit was kept
  // rather than clipped.
  EXPECT_EQ(ztGetAllocatedBytes(), expected);   // nothing lost on the way
}

TEST(ZentMem, BookkeepingWithoutMemoryFailsAsTheHeapWould) {
  void* a = ZT_ALLOC(16, 0);
  ASSERT_NE(a, nullptr);
  int32_t base = ztGetAllocatedBytes();
  size_t usable = ztMemSize(a);
  testing::internal::CaptureStderr();
  newFails = true;
  // With new failing, a fresh allocation fails and reports as if the heap had run out.
  void* p = ZT_ALLOC(100, 0);
  void* q = ztRealloc(a, 5000, 0, ZT_HERE, 0);   // resizing needs nothing new
  newFails = false;
  std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p, nullptr);
  EXPECT_THAT(shown, testing::EndsWith("DREL: Malloc failed!\n"));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(ztGetAllocatedBytes(), base + 5000 - (int32_t)usable);
  size_t size = ztMemSize(q);
  ZT_FREE(q);
  EXPECT_EQ(ztGetAllocatedBytes(), base + 5000 - (int32_t)usable - (int32_t)size);
}

TEST(ZentMem, HeapStatistics) {
  void* blocks[3];
  for (int i = 0; i < 3; i++) blocks[i] = ZT_ALLOC(1000 * (i + 1), 0);
  ztUpdateHeapStats();
  int32_t small[8], medium[8], large[8];
  ztGetSmallHeapStats(small);
  ztGetMediumHeapStats(medium);
  ztGetLargeHeapStats(large);
  // Small and medium rows are fixed; the large row covers at least these three blocks of 1000,
  // 2000 and 3000 bytes, and its fourth entry is the first divided by the second.
  const int32_t smallRow[8] = {0, 0, 0, 0, 819192, 1, 819192, 819192};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(small[i], smallRow[i]);
    EXPECT_EQ(medium[i], 0);
  }
  EXPECT_GE(large[0], 6000);
  EXPECT_GE(large[1], 3);
  EXPECT_GE(large[2], 3000);
  EXPECT_EQ(large[3], large[0] / large[1]);
  for (void* b : blocks) ZT_FREE(b);
}

TEST(ZentStr, DuplicatesAndWideHelpers) {
  char* d = ztStrDup("kelm", ZT_HERE);
  EXPECT_STREQ(d, "kelm");
  ZT_FREE(d);
  char16_t* w = ztStrDupW(u"text", ZT_HERE);
  EXPECT_EQ(ztStrLenW(w), 4);
  EXPECT_EQ(std::u16string(w), u"text");
  ZT_FREE(w);

  char16_t dst[8];
  for (char16_t& c : dst) c = u'#';
  ztStrNCpyW(dst, u"abc", 3);   // n equal to the length: no terminator
  EXPECT_EQ(dst[2], u'c');
  EXPECT_EQ(dst[3], u'#');
  // A source shorter than n gets one terminator and nothing past it: with n of 5, dst[3] keeps its
  // '#'.
  ztStrNCpyW(dst, u"ab", 5);
  EXPECT_EQ(dst[2], 0);
  EXPECT_EQ(dst[3], u'#');
  ztStrNCpyW(dst, u"zz", 0);
  EXPECT_EQ(dst[0], u'a');
  ztStrCpyW(dst, u"hello");
  EXPECT_EQ(std::u16string(dst), u"hello");

  EXPECT_TRUE(ztIsSpaceW(32));
  EXPECT_TRUE(ztIsSpaceW(10));
  // Space and newline count as white space; tab does not.
  EXPECT_FALSE(ztIsSpaceW(9));
  EXPECT_EQ(ztCharToWide((char)233), 233);

  char16_t wide[4] = {u'#', u'#', u'#', u'#'};
  ztNarrowToWide(wide, "\xe9" "a", 3);
  EXPECT_EQ(wide[0], 233);   // no sign extension
  EXPECT_EQ(wide[2], 0);
  char narrow[4] = {'#', '#', '#', '#'};
  const char16_t src[] = {0x141, u'b', 0};
  // Only the low byte of each wide character is kept, so 0x141 becomes 0x41, and with n of 2 no
  // terminator is written.
  ztWideToNarrow(narrow, src, 2);
  EXPECT_EQ((unsigned char)narrow[0], 0x41);
  EXPECT_EQ(narrow[1], 'b');
  EXPECT_EQ(narrow[2], '#');
}
