// The arcx tool on the fixture archives and streams.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/zipwrite.h"

namespace {

// Fixtures are read from the source tree named by DREL_SOURCE_DIR.
const std::string kDir = std::string(DREL_SOURCE_DIR) + "/tests/host/dcl/";
// ctest runs the cases side by side in one directory.
const std::string kErr = "arcx." + std::to_string(getpid()) + ".err";

struct ToolRun {
  int status;
  std::string out;
};

// Runs the tool through the shell, sends stderr to kErr and reads all of stdout; status is -1 if
// popen fails or the tool did not exit normally.
ToolRun arcx(const std::string& args) {
  std::string cmd = std::string(ARCX) + " " + args + " 2>" + kErr;
  FILE* p = popen(cmd.c_str(), "r");
  ToolRun r{-1, ""};
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Deletes the file after reading it, so the next call sees only errors from a later run; a missing
// file gives empty text.
std::string err() {
  std::ifstream f(kErr);
  std::string text{std::istreambuf_iterator<char>(f), {}};
  std::remove(kErr.c_str());
  return text;
}

// Binary mode keeps the bytes exact for comparison.
std::string slurp(const std::string& name) {
  std::ifstream f(kDir + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

TEST(Arcx, ListsTheUsableEntries) {
  ToolRun r = arcx("list " + kDir + "bad_method8.zip");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "First.txt\t184\t222\tb44bfb29\nLast.lua\t321\t657\tf7feb564\n");
  EXPECT_EQ(arcx("list " + kDir + "missing.zip").status, 1);
}

TEST(Arcx, CatWritesAnEntryOrRefusesABadOne) {
  ToolRun r = arcx("cat " + kDir + "good.zip readme.TXT");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, slurp("short.orig"));
  // A CRC failure exits 1 and writes nothing to stdout.
  r = arcx("cat " + kDir + "bad_crc.zip BadCrc.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(err().find("CRC-32 mismatch"), std::string::npos);
  r = arcx("cat " + kDir + "bad_truncstream.zip Truncated.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(err().find("truncated"), std::string::npos);
  EXPECT_EQ(arcx("cat " + kDir + "good.zip nothing.txt").status, 1);
}

TEST(Arcx, AnEmptyEntryCatsAsNothing) {
  // The pid keeps parallel cases apart, and the file is removed before the expectations, so a
  // failure leaves nothing behind.
  const std::string zip = "empty." + std::to_string(getpid()) + ".zip";
  ASSERT_TRUE(zipwWrite(zip, {zipwFile("Empty.txt", {})}));
  // The entry was written as Empty.txt, so this passes only if names match without regard to case.
  ToolRun r = arcx("cat " + zip + " empty.txt");
  std::remove(zip.c_str());
  EXPECT_EQ(r.status, 0) << err();
  EXPECT_TRUE(r.out.empty());
}

TEST(Arcx, ExplodeDecodesARawStream) {
  ToolRun r = arcx("explode " + kDir + "reptext64k.ascii.1024.dcl");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, slurp("reptext64k.orig"));
  r = arcx("explode " + kDir + "short.orig");  // not a stream
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(err().empty());
  // An unknown command exits 2, distinct from the 1 of a failing input.
  EXPECT_EQ(arcx("frobnicate x").status, 2);
}

}  // namespace
