// String tables through the resource table: texts and voice names by id,
// entries without either, other versions, and damaged files.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "scriptrig.h"
#include "kelm/klstrtab.h"
#include "tools/strwrite.h"
#include "zent/ztres.h"

namespace {

// Each test runs on the script rig with klStringTableInit already called; TearDown clears the
// ZT_RES_STRINGS handlers before the rig goes, so no later test finds them still set.
class StringTable : public ScriptRig {
 protected:
  void SetUp() override {
    ScriptRig::SetUp();
    klStringTableInit();
  }
  void TearDown() override {
    ztSetResourceHandlers(ZT_RES_STRINGS, nullptr, nullptr);
    ScriptRig::TearDown();
  }
  // Writes the bytes as data/<name>.str and loads it.
  ztResourceRecord* load(const char* name, const std::vector<uint8_t>& file) {
    // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that returns a
    // value; the caller still gets the record to check.
    EXPECT_TRUE(swWrite(std::string("data/") + name + ".str", file));
    ztResourceRecord* r = ztFindResource(name, ".str");
    EXPECT_NE(r, nullptr);
    // The return is not kept: the tests read r->object, r->data and r->state, which show whether
    // the file was accepted.
    ztGetResource(r);
    return r;
  }
  static std::u16string text(const klStringTable* t, int32_t id, int max = 64) {
    char16_t buf[64];
    char name[KL_STR_NAME + 1];
    if (!klStringTableGet(t, id, buf, max, name)) return u"<none>";
    return buf;
  }
  static std::string name(const klStringTable* t, int32_t id) {
    // Only the name is wanted, so the text buffer is small; n has room for the longest name and
    // its zero, as the sixteen-character name below shows.
    char16_t buf[4];
    char n[KL_STR_NAME + 1];
    if (!klStringTableGet(t, id, buf, 4, n)) return "<none>";
    return n;
  }
};

// hasText false writes an entry with no text at all, which is not the same as an empty text.
swEntry entry(int32_t id, std::u16string text, std::string name = "", bool hasText = true) {
  swEntry e;
  e.id = id;
  e.text = std::move(text);
  e.name = std::move(name);
  e.hasText = hasText;
  return e;
}

TEST_F(StringTable, TextsAndVoiceNamesByNumber) {
  ztResourceRecord* r = load("drel", swBuild({
      entry(700, u"Slow machine", "kurt_700"),
      entry(-5, u"negative"),
      entry(2, u"caf\u00e9 \u4e2d", "exactly16charsxx"),
      entry(3, u"", "", false),
      entry(100000, u"far", "v"),
  }));
  const auto* t = (const klStringTable*)r->object;
  ASSERT_NE(t, nullptr);
  // Five entries, counting the one with neither text nor name.
  EXPECT_EQ(t->count, 5u);
  EXPECT_EQ(text(t, 700), u"Slow machine");
  EXPECT_EQ(name(t, 700), "kurt_700");
  EXPECT_EQ(text(t, -5), u"negative");
  EXPECT_EQ(name(t, -5), "");
  EXPECT_EQ(text(t, 2), u"caf\u00e9 \u4e2d");
  EXPECT_EQ(name(t, 2), "exactly16charsxx");   // sixteen characters, not terminated in the file
  EXPECT_EQ(text(t, 3), u"");
  EXPECT_EQ(text(t, 100000), u"far");
  // An id between or below the stored ids finds nothing; INT_MIN lies well below the lowest id,
  // -5.
  EXPECT_EQ(text(t, 701), u"<none>");
  EXPECT_EQ(text(t, INT_MIN), u"<none>");
  EXPECT_EQ(text(t, 700, 5), u"Slow");   // cut to the buffer
  // A null table gives 0, even with a null buffer and a null name.
  EXPECT_EQ(klStringTableGet(nullptr, 700, nullptr, 0, nullptr), 0);
}

// Writes v in the machine's byte order at byte offset at; the damaged files below patch header and
// index fields with it.
void set32(std::vector<uint8_t>& f, size_t at, uint32_t v) { memcpy(f.data() + at, &v, 4); }

// Another version, or a magic with one bit lost, is no table: the file is
// named in the message, and the game's texts are empty afterwards.
TEST_F(StringTable, AnotherKindOrVersionIsRejectedByName) {
  std::vector<uint8_t> flipped = swBuild({entry(1, u"one")});
  // Flips one bit in the second byte of the magic, so the file is nearly, but not quite, a string
  // table.
  flipped[1] ^= 0x04;
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    const char* why;
  } kCases[] = {
      {"old", swBuild({entry(1, u"one")}, 1), "not version 2"},
      {"drel", flipped, "not a string table"},
  };
  for (const auto& c : kCases) {
    testing::internal::CaptureStderr();
    ztResourceRecord* r = load(c.name, c.file);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(std::string("Kelm: Bad Resource '") + c.name + ".str': " + c.why), std::string::npos)
        << c.name << " / " << said;
    // A rejected file still counts as loaded, with its data and object freed, so the next
    // ztGetResource returns null without reading or reporting it again.
    EXPECT_EQ(r->state, ZT_RES_LOADED) << c.name;
    EXPECT_EQ(r->data, nullptr) << c.name;
    EXPECT_EQ(r->object, nullptr) << c.name;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ztGetResource(r), nullptr);   // told once
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
  }
}

TEST_F(StringTable, DamagedFilesAreRejected) {
  const std::vector<uint8_t> good = swBuild({entry(1, u"one", "a"), entry(2, u"two", "b")});
  // The good file has two 12-byte index entries after 24 header bytes, so its text area starts at
  // 48; "one" and "two" with their zeros take 16 bytes as UTF-16 before the names.
  const size_t textArea = 24 + 24, nameArea = textArea + 16;
  struct Case {
    const char* why;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  auto damaged = [&](const char* why, auto change) {
    std::vector<uint8_t> f = good;
    change(f);
    cases.push_back({why, f});
  };
  damaged("shorter than its header", [](auto& f) { f.resize(20); });
  // The field at byte 20 is an offset into the file; one past the file's size lies outside it.
  damaged("offset outside the file", [&](auto& f) { set32(f, 20, (uint32_t)f.size() + 1); });
  damaged("index outside the file", [](auto& f) { f[8] = 200; });
  // The first id becomes 9, which is above the second id 2, so the index is no longer ascending.
  damaged("index not sorted by id", [](auto& f) { set32(f, 24, 9); });
  // INT_MIN and INT_MAX are 4294967295 apart, a span that does not fit in an int32.
  damaged("ids too far apart", [](auto& f) {
    set32(f, 24, (uint32_t)INT_MIN);
    set32(f, 36, INT_MAX);
  });
  // The first entry's text offset, at byte 28, becomes -7.
  damaged("negative offset", [](auto& f) { set32(f, 28, (uint32_t)-7); });
  damaged("text runs past the end of the file", [&](auto& f) { set32(f, 28, (uint32_t)(f.size() - textArea)); });
  damaged("text runs past the end of the file", [&](auto& f) {   // "one" without its zero
    // The file keeps its 48 header and index bytes plus 6 more, three UTF-16 characters of "one";
    // the field at 20 is set to 48 and every other offset to -1, so only the first text is
    // checked, and it has no zero.
    f.resize(textArea + 6);
    set32(f, 20, (uint32_t)textArea);
    set32(f, 32, (uint32_t)-1);
    set32(f, 40, (uint32_t)-1);
    set32(f, 44, (uint32_t)-1);
  });
  damaged("name outside the file", [&](auto& f) { set32(f, 32, (uint32_t)(f.size() - nameArea + 1)); });
  // The last 16 bytes are overwritten with 'x' and 4 bytes are cut off, so the last name has no
  // zero before the file ends.
  damaged("name runs past the end of the file", [](auto& f) {
    memset(f.data() + f.size() - 16, 'x', 16);
    f.resize(f.size() - 4);
  });
  for (size_t i = 0; i < cases.size(); i++) {
    // A new name for each case gives a fresh record; a name used before would come back already
    // loaded and would not be read again.
    std::string name = "bad" + std::to_string(i);
    testing::internal::CaptureStderr();
    ztResourceRecord* r = load(name.c_str(), cases[i].file);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r->object, nullptr) << cases[i].why;
    EXPECT_EQ(r->data, nullptr) << cases[i].why;
    EXPECT_NE(said.find("Kelm: Bad Resource '" + name + ".str': " + cases[i].why), std::string::npos)
        << cases[i].why << " / " << said;
  }
}

TEST_F(StringTable, TheSourceFormatOfTheWriter) {
  std::vector<swEntry> e;
  std::string err;
  // Lines starting with # and blank lines are skipped, and CRLF or LF ends a line. The
  // tab-separated fields are the id, the voice name or '-' for none, and the text; \n in the text
  // becomes a newline, and UTF-8 is read into UTF-16.
  ASSERT_TRUE(swParse("# comment\r\n698\t-\tNo configuration\\nfound\r\n\n12\tvoice01\tcaf\xc3\xa9\n", &e, &err)) << err;
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].id, 698);
  EXPECT_EQ(e[0].name, "");
  EXPECT_EQ(e[0].text, u"No configuration\nfound");
  EXPECT_EQ(e[1].name, "voice01");
  EXPECT_EQ(e[1].text, u"caf\u00e9");
  e.clear();
  // A line without tabs fails, and so does a text that ends in half a UTF-8 character.
  EXPECT_FALSE(swParse("12 no tabs\n", &e, &err));
  EXPECT_FALSE(swParse("1\t-\t\xc3\n", &e, &err));
}

}  // namespace
