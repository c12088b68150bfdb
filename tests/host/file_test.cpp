// Windows-style paths on a case-sensitive file system.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/hfile.h"
#include "tests/support/fifoguard.h"

namespace fs = std::filesystem;

namespace {

// mkdtemp fills a relative template, so root is a directory under the current one; each test
// starts with Data/Textures/Wall.TEX holding "wall".
class HostFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "hfileXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
    fs::create_directories(root + "/Data/Textures");
    put("Data/Textures/Wall.TEX", "wall");
  }
  void TearDown() override { fs::remove_all(root); }
  // Writes with the real spelling through the standard library, apart from the code under test.
  void put(const std::string& rel, const std::string& text) {
    std::ofstream(root + "/" + rel, std::ios::binary) << text;
  }
  std::string read(const std::string& winPath) {
    FILE* f = hostFileOpen((root + "\\" + winPath).c_str(), "rb");
    if (!f) return "<none>";
    char buf[64] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    return std::string(buf, n);
  }
  std::string root;
};

TEST_F(HostFile, BackslashPathsMatchAnyCase) {
  EXPECT_EQ(read("Data\\Textures\\Wall.TEX"), "wall");
  EXPECT_EQ(read("data\\textures\\wall.tex"), "wall");
  EXPECT_EQ(read("DATA/TEXTURES/WALL.tex"), "wall");
  EXPECT_EQ(read("data\\textures\\floor.tex"), "<none>");
  EXPECT_EQ(read("nodir\\wall.tex"), "<none>");
  // The path names a directory, and a directory must not open as a file.
  EXPECT_EQ(read("data\\textures"), "<none>");  // a directory is not a file
}

// A FIFO or a folder where a file is expected opens as no file, at once,
// in every mode, and is left as it was.
TEST_F(HostFile, OnlyRegularFilesOpenAndNoneWaits) {
  FifoGuard fifo(root + "/Data/Pipe.lua");
  ASSERT_TRUE(fifo.made());
  fs::create_directories(root + "/Data/Folder.lua");
  // Each name is tried in every mode, including the writing modes, which would create or empty a
  // regular file.
  for (const char* name : {"Data\\Pipe.lua", "DATA\\pipe.LUA", "Data\\Folder.lua"}) {
    for (const char* mode : {"rb", "r+b", "wb", "ab", "w+b"}) {
      FILE* f = hostFileOpen((root + "\\" + name).c_str(), mode);
      EXPECT_EQ(f, nullptr) << name << " " << mode;
      if (f) fclose(f);
    }
  }
  EXPECT_FALSE(fifo.fired());
  // The attempts must leave the FIFO and the folder of the same type as before.
  EXPECT_TRUE(fs::is_fifo(root + "/Data/Pipe.lua"));
  EXPECT_TRUE(fs::is_directory(root + "/Data/Folder.lua"));
  // A regular file still opens in each mode, and "w" still empties it.
  EXPECT_EQ(read("Data\\Textures\\Wall.TEX"), "wall");
  FILE* f = hostFileOpen((root + "\\Data\\Textures\\Wall.TEX").c_str(), "ab");
  ASSERT_NE(f, nullptr);
  // "ab" appends to the end, so "wall" becomes "walls".
  fputs("s", f);
  fclose(f);
  EXPECT_EQ(read("Data\\Textures\\Wall.TEX"), "walls");
  // "wb" empties the existing file.
  f = hostFileOpen((root + "\\Data\\Textures\\Wall.TEX").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(read("Data\\Textures\\Wall.TEX"), "");
}

// Lookups must reflect the directory as it is now, both after a file is added and after it is
// removed.
TEST_F(HostFile, FilesAddedAfterALookupAreFound) {
  EXPECT_EQ(read("data\\textures\\floor.tex"), "<none>");
  put("Data/Textures/FLOOR.tex", "floor");
  EXPECT_EQ(read("data\\textures\\floor.tex"), "floor");
  fs::remove(root + "/Data/Textures/FLOOR.tex");
  EXPECT_EQ(read("data\\textures\\floor.tex"), "<none>");
}

// When two spellings exist, the one that matches exactly is opened, and the other case only when
// none does.
TEST_F(HostFile, ExactSpellingWinsOverAnotherCase) {
  put("Data/Textures/wall.tex", "lower");
  EXPECT_EQ(read("data\\textures\\wall.tex"), "lower");
  EXPECT_EQ(read("data\\textures\\Wall.TEX"), "wall");
}

TEST_F(HostFile, WritingUsesTheExistingSpelling) {
  // Writing under another case writes the existing Wall.TEX rather than making a second file.
  FILE* f = hostFileOpen((root + "\\DATA\\textures\\wall.tex").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("new", f);
  fclose(f);
  EXPECT_FALSE(fs::exists(root + "/Data/Textures/wall.tex"));
  EXPECT_EQ(read("Data\\Textures\\Wall.TEX"), "new");

  // Existing directories are matched in any case, while the new file keeps the name as given.
  f = hostFileOpen((root + "\\data\\TEXTURES\\Fresh.lua").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_TRUE(fs::exists(root + "/Data/Textures/Fresh.lua"));
  // Opening for writing makes no missing directory.
  EXPECT_EQ(hostFileOpen((root + "\\missing\\x.lua").c_str(), "wb"), nullptr);

  char real[256];
  ASSERT_EQ(hostFileResolve((root + "\\data\\textures\\wall.tex").c_str(), real, sizeof real), 1);
  EXPECT_EQ(std::string(real), root + "/Data/Textures/Wall.TEX");
  // A buffer of 4 bytes cannot hold the resolved path, so the call answers 0.
  EXPECT_EQ(hostFileResolve((root + "\\data\\textures\\wall.tex").c_str(), real, 4), 0);
}

TEST_F(HostFile, WholeFileWritesResolveReplaceAndKeepTheMode) {
  std::string win = root + "\\data\\textures\\wall.tex";
  chmod((root + "/Data/Textures/Wall.TEX").c_str(), 0640);
  // The whole file is replaced under its existing spelling and keeps mode 0640.
  ASSERT_EQ(hostFileWrite(win.c_str(), "written", 7), 1);
  EXPECT_EQ(read("Data\\Textures\\Wall.TEX"), "written");
  EXPECT_FALSE(fs::exists(root + "/Data/Textures/wall.tex"));   // no second copy
  struct stat st;
  ASSERT_EQ(stat((root + "/Data/Textures/Wall.TEX").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A zero-length write still creates the file, under the spelling asked for.
  ASSERT_EQ(hostFileWrite((root + "\\DATA\\New.lua").c_str(), "", 0), 1);   // empty, new spelling kept
  EXPECT_TRUE(fs::exists(root + "/Data/New.lua"));
  EXPECT_EQ(fs::file_size(root + "/Data/New.lua"), 0u);

  // Nowhere to write: no directory, or a directory in the file's place.
  EXPECT_EQ(hostFileWrite((root + "\\missing\\x.lua").c_str(), "x", 1), 0);
  // A directory in the file's place is refused and left as it is.
  EXPECT_EQ(hostFileWrite((root + "\\data\\textures").c_str(), "x", 1), 0);
  EXPECT_TRUE(fs::is_directory(root + "/Data/Textures"));
  int entries = 0;
  // Exactly one regular file, Wall.TEX, may remain in the directory.
  for (const auto& e : fs::directory_iterator(root + "/Data/Textures")) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);   // no temporary left behind
}

TEST_F(HostFile, MissingDirectoriesOfARelativePathAreMade) {
  const fs::path was = fs::current_path();
  // Relative paths resolve against the current directory, so the test moves into root.
  fs::current_path(root);
  EXPECT_EQ(hostFileMakeDirs("save\\opt.lua"), 1);
  EXPECT_TRUE(fs::is_directory("save"));
  // The existing Data is matched in another case, and only new and deeper are created under it.
  EXPECT_EQ(hostFileMakeDirs("data\\new\\deeper\\x.lua"), 1);   // Data matched, the rest made
  EXPECT_TRUE(fs::is_directory("Data/new/deeper"));
  EXPECT_FALSE(fs::exists("data"));
  EXPECT_EQ(hostFileMakeDirs("x.lua"), 1);   // nothing to make
  std::ofstream("plain") << "a file";
  // Refused: a plain file where a directory belongs, a ".." component and an absolute path.
  for (const char* refused : {"plain\\x.lua", "save\\..\\up\\x.lua", "/tmp/x/y"})
    EXPECT_EQ(hostFileMakeDirs(refused), 0) << refused;
  EXPECT_FALSE(fs::exists("up"));
  // Moves back because root is relative: left inside it, TearDown's remove_all would look for root
  // within root.
  fs::current_path(was);
}

}  // namespace
