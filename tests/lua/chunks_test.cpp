// The loader of precompiled chunks rejects malformed and unsafe code with a
// Lua error and never crashes: header checks, truncation, constants, and the
// verifier of the code itself.
#include <gtest/gtest.h>

#include <string>

#include "lua/lua.h"
#include "testlua.h"

namespace {

using testlua::LuaTest;
using testlua::messages;

class Chunks : public LuaTest {
 protected:
  std::string chunk;
  size_t code;  // offset of the main function's code
  void SetUp() override {
    LuaTest::SetUp();
    chunk = testlua::compile("local a, t = 1, {} if a then a = a + 2 end t[1] = a return a", "c");
    code = 15 + 2 + 2 + 2 + 4;  // header, line, source "c", code size
  }
  int load(const std::string &bin) { return lua_dobuffer(bin.data(), (int)bin.size(), "chunk.luc"); }
  std::string error(const std::string &bin) {
    messages.clear();
    EXPECT_EQ(load(bin), 1);
    return messages.empty() ? "" : messages.back();
  }
};

TEST_F(Chunks, ValidChunkRuns) {
  ASSERT_EQ(load(chunk), 0);
  EXPECT_EQ(lua_getnumber(lua_getresult(1)), 3);
}

// The loader takes functions nested as deep as the compiler nests them.
TEST_F(Chunks, DeepestNestedFunctionsOfTheCompilerLoad) {
  for (int n : {250, 1199}) {
    std::string src = "return ", ends;
    for (int i = 0; i < n; i++) src += "function() return ", ends += " end";
    std::string deep = testlua::compile(src + "1" + ends, "deep");
    ASSERT_FALSE(deep.empty()) << n;
    messages.clear();
    EXPECT_EQ(load(deep), 0) << n << ": " << (messages.empty() ? "" : messages.back());
  }
}

TEST_F(Chunks, HeaderChecks) {
  struct Case {
    size_t at;
    char byte;
    const char *message;
  } cases[] = {
    {2, 'x', "bad signature in chunk.luc"},
    {4, '\x32', "chunk.luc too new: version=0x32; expected at most 0x31"},
    {4, '\x30', "chunk.luc too old: version=0x30; expected at least 0x31"},
    {5, 'f', "unknown number signature in chunk.luc: read 0x6608; expected 0x6408"},
    {6, '\x04', "unknown number signature in chunk.luc: read 0x6404; expected 0x6408"},
    {14, '\x13', "unknown number representation in chunk.luc: read 3.14159e+08; expected 3.14159e+08"},
  };
  for (const Case &c : cases) {
    std::string bad = chunk;
    bad[c.at] = c.byte;
    EXPECT_EQ(error(bad), c.message) << "byte " << c.at;
  }
}

TEST_F(Chunks, TruncationAnywhere) {
  for (size_t n = 1; n < chunk.size(); n++)
    EXPECT_EQ(error(chunk.substr(0, n)), "unexpected end of file in chunk.luc") << n;
}

size_t requested;  // bytes asked of the memory hook
lua_ReallocHook realHook;

void *countingRealloc(void *block, size_t size) {
  requested += size;
  return realHook(block, size);
}

// Runs fn with the bytes it asks of the memory hook counted.
template <typename F>
size_t bytesRequested(F fn) {
  requested = 0;
  realHook = lua_setreallochook(countingRealloc);
  fn();
  lua_setreallochook(realHook);
  return requested;
}

// A count of locals or constants sizes a vector only when the bytes left can
// hold its entries, besides the entries still owed by the enclosing
// functions: a thousand nested functions each claiming 40,000 constants,
// padded with 45,000 bytes, would otherwise ask for 640 MB; here only the
// outermost, which the bytes could hold, gets its vector.
TEST_F(Chunks, CountsBeyondTheBytesLeftAllocateNothing) {
  const std::string header = chunk.substr(0, 15);
  const std::string line0("\0\0", 2), source("\0\2c\0", 4), nocode("\0\0\0\0", 4);
  struct Case {
    const char *what;
    std::string bin;
  } cases[] = {
    {"locals", header + line0 + source + nocode + "\xff\xff" + std::string(200000, '\0')},
    {"constants", header + line0 + source + nocode + std::string(2, '\0') + "\xff\xff" +
                      std::string(60000, '\0')},
    {"nested constants", header}};
  for (int i = 0; i < 1000; i++)
    cases[2].bin += line0 + source + nocode + std::string(2, '\0') + "\x9c\x40\x04";
  cases[2].bin += std::string(45000, '\0');
  for (const Case &c : cases) {
    std::string msg;
    size_t bytes = bytesRequested([&] { msg = error(c.bin); });
    EXPECT_EQ(msg, "unexpected end of file in chunk.luc") << c.what;
    EXPECT_LT(bytes, (size_t)768 << 10) << c.what;
  }
}

// A loop that grows a string a byte at a time, found by the fuzzer: it loads,
// and what it allocates while running is the embedder's to bound.
TEST_F(Chunks, StringGrowingLoopEndsAtTheEmbeddersMemoryBound) {
  std::string bin = testlua::readFile(std::string(DREL_SOURCE_DIR) +
                                      "/tests/lua/fuzz_chunk_seeds/string_growth");
  ASSERT_EQ(bin.size(), 1254u);
  static size_t left;
  left = (size_t)64 << 20;
  realHook = lua_setreallochook([](void *block, size_t size) -> void * {
    if (size > left) return nullptr;
    left -= size;
    return realHook(block, size);
  });
  std::string msg = error("\033" + bin);
  lua_setreallochook(realHook);
  EXPECT_EQ(msg, "not enough memory");
}

TEST_F(Chunks, SequenceAndTrailingGarbage) {
  EXPECT_EQ(error(chunk + chunk + "x"), "chunk.luc is not a Lua binary file");
  // the chunks before the garbage have run
  ASSERT_EQ(run("return a"), 0);
}

TEST_F(Chunks, BadConstantType) {
  std::string bin = testlua::compile("return 'k'", "c");
  size_t k = bin.size() - 5;  // type byte of the one constant: 02 00 02 'k' 00
  ASSERT_EQ(bin[k], '\x02');
  bin[k] = '\x03';
  EXPECT_EQ(error(bin), "bad constant #0 in chunk.luc: type=-3 [table]");
  bin[k] = '\x63';
  EXPECT_EQ(error(bin), "bad constant #0 in chunk.luc: type=-99 [?]");
}

TEST_F(Chunks, VerifierRejectsUnsafeCode) {
  struct Case {
    size_t at;  // offset into the code
    unsigned char byte;
    const char *what;
  } cases[] = {
    {0, 0, "stack overflow"},           // declared stack too small
    {1, 200, "bad parameter count"},
    {2, 200, "invalid opcode"},
    {2, 0x16, "local index out of range"},  // PUSHLOCAL0 with no locals
  };
  for (const Case &c : cases) {
    std::string bad = chunk;
    bad[code + c.at] = (char)c.byte;
    std::string msg = error(bad);
    EXPECT_EQ(msg.rfind("bad code in chunk.luc: ", 0), 0u) << msg;
    EXPECT_NE(msg.find(c.what), std::string::npos) << "message: " << msg;
  }
}

TEST_F(Chunks, NoByteChangeCrashes) {
  // every byte replaced by a few values: the result is an error or a run
  const unsigned char values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  for (size_t i = 1; i < chunk.size(); i++) {
    for (unsigned char v : values) {
      std::string bad = chunk;
      bad[i] = (char)v;
      lua_beginblock();
      load(bad);
      lua_endblock();
    }
  }
  ASSERT_EQ(run("return 1"), 0);
}

}  // namespace
