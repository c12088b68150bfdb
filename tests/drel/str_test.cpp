// The game's string look-up on tables written by strwrite: selecting and
// replacing the table, tags, cuts at the caller's maximum, the 8-bit copy
// and a missing table, which leaves every text empty.
#include <gtest/gtest.h>

#include <string>

#include "drel/drelstr.h"
#include "kelm/klstrtab.h"
#include "scriptrig.h"
#include "strentry.h"
#include "tools/strwrite.h"
#include "zent/ztgame.h"
#include "zent/ztinput.h"
#include "zent/ztres.h"

namespace {

class Strings : public ScriptRig {
 protected:
  // ScriptRig's setup runs before the string-table handlers are installed, and the tags are
  // cleared because a tag set by an earlier test would otherwise expand in this one.
  void SetUp() override {
    ScriptRig::SetUp();
    klStringTableInit();
    drelStringClearTags();
  }
  // The selected table is released while the strings handlers are still set, and only then are the
  // handlers removed.
  void TearDown() override {
    drelStringShutdown();
    drelStringClearTags();
    ztSetResourceHandlers(ZT_RES_STRINGS, nullptr, nullptr);
    ScriptRig::TearDown();
  }
  // ASSERT_TRUE inside this void helper returns only from the helper, so a failed write leaves the
  // test running with no table.
  static void table(const char* name, std::vector<swEntry> entries) {
    ASSERT_TRUE(swWrite(std::string("data/") + name + ".str", swBuild(std::move(entries))));
  }
  // The result ends at the first zero in buf, so this relies on the look-up terminating whatever
  // it writes within max.
  static std::u16string tagged(int id, int max = 64) {
    char16_t buf[300];
    drelStringGetTagged(id, max, buf, nullptr);
    return buf;
  }
  static std::u16string wide(int id, int max = 64, std::string* voice = nullptr) {
    char16_t buf[300];
    char v[DREL_VOICE_NAME];
    drelStringGetW(id, max, buf, v);
    if (voice) *voice = v;
    return buf;
  }
};

TEST_F(Strings, TextsAndVoicesOfTheSelectedTableAndReplacingIt) {
  table("drel", {entry(10, u"Hello", "kurt_10"), entry(11, u"Bye")});
  table("deutsch", {entry(10, u"Hallo")});
  drelSetStringFile("drel");
  std::string voice;
  EXPECT_EQ(wide(10, 64, &voice), u"Hello");
  EXPECT_EQ(voice, "kurt_10");
  EXPECT_EQ(wide(11, 64, &voice), u"Bye");
  EXPECT_EQ(voice, "");
  EXPECT_EQ(wide(12, 64, &voice), u"");
  // A maximum of 3 counts the terminator, so it keeps two characters.
  EXPECT_EQ(wide(10, 3), u"He");
  ztResourceRecord* first = drelStringGetRecord();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->refCount, 1);
  drelSetStringFile("deutsch");
  EXPECT_EQ(first->refCount, 0);   // the replaced table is released
  EXPECT_EQ(first->object, nullptr);
  EXPECT_EQ(wide(10), u"Hallo");

  // A maximum below 1 writes nothing; no outputs at all is no fault.
  char16_t untouched[2] = {u'x', 0};
  drelStringGetW(10, 0, untouched, nullptr);
  drelStringGetTagged(10, 0, untouched, nullptr);
  EXPECT_EQ(untouched[0], u'x');
  drelStringGetW(10, 8, nullptr, nullptr);
  char narrow[2] = {'x', 0};
  drelStringGetA(10, 0, narrow);
  EXPECT_EQ(narrow[0], 'x');
}

TEST_F(Strings, TagsPercentSignsAndCuts) {
  table("drel", {entry(1, u"Kurt"), entry(2, u"%2 runs"), entry(3, u"100%% sure"), entry(4, u"%xyz"),
                 entry(5, u"a%1b%2c"), entry(6, u"%2%2%2%2"), entry(7, u"end%"), entry(8, u"%%2"),
                 entry(9, u"a very long name indeed that goes past thirty-nine characters"),
                 entry(12, u"%0 and %9")});
  drelSetStringFile("drel");
  // Tag 2 now names string 1, so "%2" in a text expands to "Kurt".
  drelStringSetTagStrId(2, 1);
  drelStringSetTagStrId(1, 4);   // a tag's own markers are not expanded
  drelStringSetTagStrId(10, 1);  // out of range: ignored
  drelStringSetTagStrId(-1, 1);
  struct Case {
    int id, max;
    std::u16string want;
  } cases[] = {
      {2, 64, u"Kurt runs"}, {3, 64, u"100% sure"}, {4, 64, u"xyz"},       {5, 64, u"a%xyzbKurtc"},
      {6, 64, u"KurtKurtKurtKurt"}, {6, 11, u"KurtKurtKu"}, {2, 6, u"Kurt "}, {7, 64, u"end"},
      {8, 64, u"%2"},        {12, 64, u" and "}, {2, 2, u""},   {2, 1, u""},  // the cut comes first
  };
  // Streaming the id and the maximum identifies which case failed.
  for (const Case& c : cases) EXPECT_EQ(tagged(c.id, c.max), c.want) << c.id << " max " << c.max;
  // Entry 12 uses only %0 and %9, so a tag on slot 3 leaves it unchanged.
  drelStringSetTagStrId(3, 9);
  EXPECT_EQ(tagged(12), u" and ");
  table("drel2", {entry(1, u"%3")});
  drelStringSetTagStrId(3, 9);
  // Switching to drel2, which has no entry 9, still gives 39 characters, so the tag's text was
  // taken when it was set.
  drelSetStringFile("drel2");
  EXPECT_EQ(tagged(1).size(), 39u);   // tags keep 39 characters
}

TEST_F(Strings, NarrowCopyKeepsLowBytesAndItsMaximum) {
  // The low bytes of U+0141, U+00E9 and U+2122 are 0x41, 0xE9 and 0x22.
  table("drel", {entry(5, u"\u0141\u00e9A\u2122"), entry(6, std::u16string(300, u'x'))});
  drelSetStringFile("drel");
  char out[256];
  drelStringGetA(5, 255, out);
  EXPECT_EQ(std::string(out), std::string("\x41\xe9\x41\x22"));
  // A maximum of 3 keeps two bytes and the terminator.
  drelStringGetA(5, 3, out);
  EXPECT_EQ(std::string(out), std::string("\x41\xe9"));
  drelStringGetA(6, 255, out);
  EXPECT_EQ(std::string(out).size(), 254u);   // the look-up holds 254
}

TEST_F(Strings, MissingTableMakesEveryTextEmptyAlsoThePlatforms) {
  table("drel", {entry(634, u"Left Button"), entry(5, u"text")});
  drelSetStringFile("drel");
  char name[64];
  // Input code 1000 resolves to the selected table's entry 634, and the call returns 1.
  ASSERT_EQ(ztGetInputName(name, 1000, sizeof name), 1);
  EXPECT_STREQ(name, "Left Button");
  // Selecting a table that does not exist releases the old one, so no record is left.
  drelSetStringFile("klingon");
  EXPECT_EQ(drelStringGetRecord(), nullptr);
  EXPECT_EQ(wide(5), u"");
  EXPECT_EQ(tagged(5), u"");
  char out[16] = "junk";
  drelStringGetA(5, 16, out);
  EXPECT_STREQ(out, "");
  // With no table, the platform's input names come out empty too.
  ztGetInputName(name, 1000, sizeof name);
  EXPECT_STREQ(name, "");
}

}  // namespace
