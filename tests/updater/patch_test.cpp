// Signed patches applied to trees made here: the new tree exactly, or the
// old one untouched, whatever the patch holds or wherever the process dies.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/hsign.h"
#include "tools/patchwrite.h"
#include "updater/drelpatch.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Two hex digits per byte, read pairwise from the start; a lone trailing digit is ignored, and a
// pair that is not hex makes std::stoul throw.
Bytes unhex(const std::string& s) {
  Bytes out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back((uint8_t)std::stoul(s.substr(i, 2), nullptr, 16));
  return out;
}

// Parent directories are made first so nested paths such as New Dir/sub/added.txt can be written;
// the stream is a temporary closed at the end of its statement, so chmod then sets exactly the
// given bits rather than those the umask left at creation.
void writeFile(const fs::path& p, const Bytes& data, unsigned mode = 0644) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), (std::streamsize)data.size());
  chmod(p.c_str(), mode);
}

Bytes readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry below root: files with their bytes and permission bits,
// directories as such, so any leftover shows.
using Tree = std::map<std::string, std::pair<Bytes, unsigned>>;
// Directories go in with a trailing slash and no bytes, so an empty leftover directory makes two
// snapshots differ; files compare by content and by their low nine mode bits.
Tree snapshot(const fs::path& root) {
  Tree t;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).generic_string();
    struct stat st;
    // lstat, so a link to a directory is not recorded as a directory.
    lstat(e.path().c_str(), &st);
    if (S_ISDIR(st.st_mode)) t[rel + "/"] = {{}, 0};
    else t[rel] = {readFile(e.path()), st.st_mode & 0777};
  }
  return t;
}

// One call to the library's hook: its id, the copied text for ids that carry a string, and the
// pointer argument kept as a number, which for id 6 is the item count.
struct Call {
  unsigned id;
  std::string text;
  uintptr_t value;
};
// Global because the hook is a plain function taking only the id and the data; each test clears it
// before the calls it checks.
std::vector<Call> gCalls;

// Checks every id against the set the tests allow, copies the string for ids 1, 3 and 7 when one
// is given, and always returns nullptr.
void* record(unsigned id, void* data) {
  EXPECT_TRUE(id == 1 || id == 3 || (id >= 5 && id <= 8)) << id;  // never 0, 2, 4 or 9 and above
  Call c{id, "", reinterpret_cast<uintptr_t>(data)};
  if ((id == 1 || id == 3 || id == 7) && data) c.text = static_cast<const char*>(data);
  gCalls.push_back(c);
  return nullptr;
}

// The message codes the application reported, in order.
std::vector<std::string> codes() {
  std::vector<std::string> out;
  // Only ids 1 and 3 carry messages; the code is the seven characters from offset 7 of the text,
  // such as ept0003, and a text shorter than seven characters makes substr throw.
  for (const Call& c : gCalls)
    if (c.id == 1 || c.id == 3) out.push_back(c.text.substr(7, 7));
  return out;
}

class Patch : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed, so every test signs with the same key and the public key handed to the library
    // matches it; the values run 1, 8, 15 up to 218, all within a byte.
    for (int i = 0; i < 32; i++) seed[i] = (uint8_t)(i * 7 + 1);
    drelPatchSettings s{};
    ASSERT_TRUE(hostEd25519Public(seed, s.publicKey));
    drelPatchConfigure(&s);
    // Named by a running counter and removed first, so each test starts from an empty directory
    // even if one of that name was left behind.
    root = fs::absolute("patch" + std::to_string(counter++));
    fs::remove_all(root);
    install = root / "install";
    fresh = root / "new";
    gCalls.clear();
    // the installation, and the tree it should become
    writeFile(install / "readme.txt", bytesOf("version one\r\n"));
    writeFile(install / "Data/Level.dat", big('a', 20000));
    writeFile(install / "Data/old.bin", bytesOf("to be deleted"));
    writeFile(install / "bin/tool", bytesOf("#!/bin/sh\necho one\n"), 0755);
    writeFile(install / "same.txt", bytesOf("unchanged"));
    writeFile(install / "empty.txt", {});
    // fresh starts as a copy and then differs in six ways: readme text, one byte of Level.dat,
    // old.bin removed, tool's mode from 0755 to 0700, a file in two new directories, and empty.txt
    // filled; same.txt stays equal.
    fs::copy(install, fresh, fs::copy_options::recursive);
    writeFile(fresh / "readme.txt", bytesOf("version two\r\n"));
    Bytes level = big('a', 20000);
    level[12345] = 'X';
    writeFile(fresh / "Data/Level.dat", level);
    fs::remove(fresh / "Data/old.bin");
    writeFile(fresh / "bin/tool", bytesOf("#!/bin/sh\necho one\n"), 0700);
    writeFile(fresh / "New Dir/sub/added.txt", bytesOf("added"), 0600);
    writeFile(fresh / "empty.txt", bytesOf("no longer empty"));
  }
  void TearDown() override {
    // Hook and settings are reset so the next test does not inherit them.
    drelPatchSetOperationHook(nullptr);
    drelPatchConfigure(nullptr);
    fs::remove_all(root);
  }
  // Bytes cycle through 17 values from fill: with 'a', index 0 is 'a', 16 is 'q', 17 is 'a' again,
  // and index 12345, 3 past a multiple of 17, holds 'd', which SetUp turns into 'X'.
  static Bytes big(char fill, size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = (uint8_t)(fill + i % 17);
    return b;
  }
  // Items that turn install into fresh, each payload made in the given kind; with PW_SMALLEST the
  // writer picks the kind per file.
  std::vector<pwItem> diff(int kind = PW_SMALLEST) {
    std::vector<pwItem> items;
    std::string err;
    EXPECT_TRUE(pwDiffTrees(install.string(), fresh.string(), kind, &items, &err)) << err;
    return items;
  }
  // Always the same path, so each save replaces the patch written before it.
  fs::path save(const Bytes& patch) {
    fs::path p = root / "patch.rtp";
    writeFile(p, patch);
    return p;
  }
  unsigned apply(const fs::path& patch) {
    // The command line the library accepts: installation, then patch, each in double quotes, one
    // space between.
    std::string cmd = "\"" + install.string() + "\" \"" + patch.string() + "\"";
    return drelPatchApply32(cmd.c_str(), record, 1);
  }
  // Built and signed with the fixture's seed, with a default pwVersion unless one is given.
  unsigned apply(const std::vector<pwItem>& items, pwVersion v = {}) { return apply(save(pwBuild(v, items, seed))); }

  uint8_t seed[32];
  fs::path root, install, fresh;
  static inline int counter = 0;
};

TEST_F(Patch, MakesTheNewTreeWithItsModesByEveryPayloadKind) {
  for (int kind : {PW_SMALLEST, (int)DP_STORED, (int)DP_ZSTD, (int)DP_DELTA}) {
    SCOPED_TRACE(kind);
    Tree old = snapshot(install);
    std::vector<pwItem> items = diff(kind);
    // Six items, one for each change SetUp made to fresh.
    ASSERT_EQ(items.size(), 6u);
    gCalls.clear();
    EXPECT_EQ(apply(items), DRELPATCH_APPLIED);
    EXPECT_EQ(snapshot(install), snapshot(fresh));
    EXPECT_TRUE(codes().empty());
    // 6 with the count, then 7, 5 and 8 for each file
    ASSERT_EQ(gCalls.size(), 1 + 3 * items.size());
    EXPECT_EQ(gCalls[0].id, 6u);
    EXPECT_EQ(gCalls[0].value, items.size());
    for (size_t i = 0; i < items.size(); i++) {
      EXPECT_EQ(gCalls[1 + 3 * i].id, 7u);
      EXPECT_EQ(gCalls[2 + 3 * i].id, 5u);
      EXPECT_EQ(gCalls[2 + 3 * i].value, 0x8000u);
      EXPECT_EQ(gCalls[3 + 3 * i].id, 8u);
    }
    // back to the start for the next kind
    fs::remove_all(install);
    fs::create_directories(install);
    // Rebuilt from the snapshot, modes included, because the apply just made install equal to
    // fresh and the next kind must diff from the old tree again.
    for (const auto& [rel, file] : old)
      if (rel.back() == '/') fs::create_directories(install / rel);
      else writeFile(install / rel, file.first, file.second);
  }
}

TEST_F(Patch, ChoosesTheDeltaForASmallChangeToALargeFile) {
  for (const pwItem& it : diff())
    if (it.path == "Data/Level.dat") {
      // One byte of 20000 differs, so a delta is chosen and stays under 200 bytes.
      EXPECT_EQ(it.kind, DP_DELTA);
      EXPECT_LT(it.payload.size(), 200u);
    }
}

TEST_F(Patch, ZstdCommandLineDecodesADelta) {
  // A delta payload is a zstd frame that the zstd tool decodes against the old file; the test
  // needs zstd on the PATH and fails if the command returns nonzero.
  for (const pwItem& it : diff(DP_DELTA)) {
    if (it.path != "Data/Level.dat") continue;
    writeFile(root / "delta.zst", it.payload);
    std::string cmd = "zstd -q -d --patch-from=" + (install / "Data/Level.dat").string() + " " +
                      (root / "delta.zst").string() + " -o " + (root / "out").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(readFile(root / "out"), readFile(fresh / "Data/Level.dat"));
  }
}

// Any byte changed anywhere, another key, or not a patch at all: refused
// before anything is written.
TEST_F(Patch, RefusesEveryChangedRegionAndAForeignKey) {
  Bytes good = pwBuild({}, diff(), seed);
  const size_t n = good.size();
  // Each named offset lands in one region of the patch, n-80 and n-10 counting back from its end;
  // flipping bit 0x20 at any of them must be refused with the single code ept0003 and the tree
  // left as it was.
  std::vector<std::pair<const char*, size_t>> flips = {
      {"magic", 0}, {"format", 8}, {"version", 14}, {"count", 28}, {"table", 60},
      {"path", DP_HEADER_SIZE + DP_ENTRY_SIZE}, {"payload", n - 80}, {"signature", n - 10}};
  Tree before = snapshot(install);
  for (auto [name, at] : flips) {
    SCOPED_TRACE(name);
    Bytes bad = good;
    bad[at] ^= 0x20;
    gCalls.clear();
    EXPECT_EQ(apply(save(bad)), DRELPATCH_REFUSED);
    EXPECT_EQ(codes(), std::vector<std::string>{"ept0003"});
    EXPECT_EQ(snapshot(install), before);
  }
  uint8_t other[32];
  std::memcpy(other, seed, 32);
  // A seed one bit off gives another key: the patch is signed properly, but not by the configured
  // one.
  other[0] ^= 1;
  EXPECT_EQ(apply(save(pwBuild({}, diff(), other))), DRELPATCH_REFUSED);
  // Cut to 100 bytes, not a patch at all, and a file that does not exist: all refused, and the
  // tree is checked once more after them.
  EXPECT_EQ(apply(save(Bytes(good.begin(), good.begin() + 100))), DRELPATCH_REFUSED);
  EXPECT_EQ(apply(save(bytesOf("not a patch"))), DRELPATCH_REFUSED);
  EXPECT_EQ(apply(root / "missing.rtp"), DRELPATCH_REFUSED);
  EXPECT_EQ(snapshot(install), before);
}

TEST_F(Patch, RefusesACommandLineThatIsNotTwoQuotedPaths) {
  std::string dir = install.string();
  // In order: empty, unquoted, one quoted path, an unquoted second path, no space between the two,
  // an empty first path, and text after the second.
  for (std::string cmd : std::vector<std::string>{"", dir, "\"" + dir + "\"", "\"" + dir + "\" patch.rtp",
                          "\"" + dir + "\"\"p\"", "\"\" \"p\"", "\"" + dir + "\" \"p\" x"}) {
    gCalls.clear();
    EXPECT_EQ(drelPatchApply32(cmd.c_str(), record, 1), DRELPATCH_REFUSED) << cmd;
    EXPECT_EQ(codes(), std::vector<std::string>{"ept0001"});
  }
  // No command line and no hook: still refused, with nothing to report through.
  EXPECT_EQ(drelPatchApply32(nullptr, nullptr, 1), DRELPATCH_REFUSED);
}

TEST_F(Patch, RefusesPathsThatEscapeOrCollide) {
  struct Case {
    std::vector<std::string> paths;
  } cases[] = {
      {{"../outside.txt"}}, {{"/etc/passwd"}}, {{"Data/../../x"}}, {{"./readme.txt"}}, {{"Data\\x"}},
      {{"Data//x"}},        {{"Data/"}},       {{"x.drelnew"}},    {{"Data/X.DrelOld"}}, {{"update.journal"}},
      {{"UPDATE.JOURNAL"}}, {{"a\x01" "b"}},   {{"a\nb"}},         {{""}},               {{"dup.txt", "DUP.txt"}},
      {{"f", "f/inside"}},  {{std::string(1100, 'a')}},
  };
  Tree before = snapshot(install);
  // Each case becomes a signed patch of adds; either ept0004 or ept0005 is accepted. The pairs
  // collide only together: dup.txt with DUP.txt by case, and f as a file with f/inside beneath it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths[0]);
    std::vector<pwItem> items;
    for (const std::string& p : c.paths) items.push_back(pwAdd(p, bytesOf("x"), 0644));
    gCalls.clear();
    EXPECT_EQ(apply(items), DRELPATCH_REFUSED);
    std::vector<std::string> got = codes();
    EXPECT_TRUE(got == std::vector<std::string>{"ept0005"} || got == std::vector<std::string>{"ept0004"});
    EXPECT_EQ(snapshot(install), before);
  }
  // The ../ case must not have written beside install either.
  EXPECT_FALSE(fs::exists(root / "outside.txt"));
}

TEST_F(Patch, RefusesALinkOnTheWay) {
  fs::create_directories(root / "elsewhere");
  writeFile(root / "elsewhere/target.txt", bytesOf("outside"));
  // A directory link, Linked, and a file link, link.txt, both pointing outside install.
  fs::create_directory_symlink(root / "elsewhere", install / "Linked");
  fs::create_symlink(root / "elsewhere/target.txt", install / "link.txt");
  // linked/new.txt reaches the directory link through a name differing only in case; the others
  // replace or delete through a link, and each must be refused with ept0017.
  std::vector<std::vector<pwItem>> patches = {
      {pwAdd("linked/new.txt", bytesOf("x"), 0644)},
      {pwReplace("Linked/target.txt", bytesOf("outside"), bytesOf("changed"), 0644)},
      {pwReplace("link.txt", bytesOf("outside"), bytesOf("changed"), 0644)},
      {pwDelete("link.txt", bytesOf("outside"))},
  };
  for (const auto& items : patches) {
    gCalls.clear();
    EXPECT_EQ(apply(items), DRELPATCH_REFUSED);
    EXPECT_EQ(codes(), std::vector<std::string>{"ept0017"});
  }
  // elsewhere still holds only its one file, with its bytes unchanged.
  EXPECT_EQ(snapshot(root / "elsewhere").size(), 1u);
  EXPECT_EQ(readFile(root / "elsewhere/target.txt"), bytesOf("outside"));
}

// Not for this installation: nothing changes.
TEST_F(Patch, LeavesAnotherInstallationAlone) {
  // same.txt no longer holds what the patches below expect, so replacing or deleting it must fail.
  writeFile(install / "same.txt", bytesOf("changed by the user"));
  Tree before = snapshot(install);
  // Each case fails a check against this installation: old bytes differ, the file is absent,
  // READme.TXT exists as readme.txt in another case, or a file stands where a directory is needed.
  struct Case {
    const char* name;
    std::vector<pwItem> items;
    const char* code;
  } cases[] = {
      {"changed", {pwReplace("same.txt", bytesOf("unchanged"), bytesOf("new"), 0644)}, "ept0009"},
      {"missing", {pwReplace("gone.txt", bytesOf("x"), bytesOf("y"), 0644)}, "ept0008"},
      {"deleted changed", {pwDelete("same.txt", bytesOf("unchanged"))}, "ept0009"},
      {"added exists", {pwAdd("READme.TXT", bytesOf("y"), 0644)}, "ept0010"},
      {"file in the way", {pwAdd("readme.txt/x", bytesOf("y"), 0644)}, "ept0010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gCalls.clear();
    // NOT_APPLIED rather than REFUSED, with exactly one code each and the tree unchanged.
    EXPECT_EQ(apply(c.items), DRELPATCH_NOT_APPLIED);
    EXPECT_EQ(codes(), std::vector<std::string>{c.code});
    EXPECT_EQ(snapshot(install), before);
  }
  // Version checking on: with minor 1 the same add fails with ept0007, and with minor 0 it
  // applies.
  drelPatchSettings s{};
  hostEd25519Public(seed, s.publicKey);
  s.checkVersion = true;
  s.major = 1000;
  s.minor = 1;
  drelPatchConfigure(&s);
  gCalls.clear();
  EXPECT_EQ(apply({pwAdd("x.txt", bytesOf("x"), 0644)}), DRELPATCH_NOT_APPLIED);
  EXPECT_EQ(codes(), std::vector<std::string>{"ept0007"});
  s.minor = 0;
  drelPatchConfigure(&s);
  EXPECT_EQ(apply({pwAdd("x.txt", bytesOf("x"), 0644)}), DRELPATCH_APPLIED);
}

TEST_F(Patch, MatchesExistingNamesWithoutCase) {
  // Names in other cases match the existing Data directory and Level.dat, so the replace and the
  // add land there and no data or DATA directory is made.
  EXPECT_EQ(apply({pwReplace("data/LEVEL.DAT", big('a', 20000), bytesOf("small"), 0640),
                   pwAdd("DATA/added.txt", bytesOf("added"), 0644)}),
            DRELPATCH_APPLIED);
  EXPECT_EQ(readFile(install / "Data/Level.dat"), bytesOf("small"));
  EXPECT_EQ(readFile(install / "Data/added.txt"), bytesOf("added"));
  EXPECT_FALSE(fs::exists(install / "data"));
  EXPECT_FALSE(fs::exists(install / "DATA"));
}

// A signed entry whose payload does not decode to its hash is found only
// while staging: what was written by then is undone.
TEST_F(Patch, UndoesAFailureAfterWritingBegan) {
  Tree before = snapshot(install);
  std::vector<pwItem> items = {pwAdd("Brand/new/a.txt", bytesOf("a"), 0644),
                               pwReplace("readme.txt", bytesOf("version one\r\n"), bytesOf("two"), 0644),
                               pwAdd("Brand/new/b.txt", bytesOf("b"), 0644, DP_ZSTD)};
  // Flipped before pwBuild signs, so the signature holds and only the decoded bytes disagree with
  // the hash; the two items before it are in the patch ahead of it.
  items[2].newHash[0] ^= 1;
  EXPECT_EQ(apply(items), DRELPATCH_NOT_APPLIED);
  EXPECT_EQ(codes(), std::vector<std::string>{"ept0012"});
  // Brand/new is gone as well, and no journal is left behind.
  EXPECT_EQ(snapshot(install), before);
  EXPECT_FALSE(drelPatchJournalPresent(install.c_str()));
}

// Global because the hook receives only the operation number.
int gKillAt = 0;
void killAt(int n) {
  // SIGKILL cannot be caught, so nothing in the library runs after it.
  if (n == gKillAt) kill(getpid(), SIGKILL);
}

// The process dies after its k-th write, for every k; the start-up after
// it finds the old tree or the new one, never a mix.
TEST_F(Patch, RecoversFromAKillAfterAnyOperation) {
  const Tree old = snapshot(install), wanted = snapshot(fresh);
  fs::path patch = save(pwBuild({}, diff(), seed));
  fs::path pristine = root / "pristine";
  fs::copy(install, pristine, fs::copy_options::recursive);
  int sawOld = 0, sawNew = 0;
  // Kills after the first write, then the second, and so on; the first child that exits by itself
  // made fewer writes than gKillAt, so its apply ran to the end and the loop stops.
  for (gKillAt = 1;; gKillAt++) {
    SCOPED_TRACE(gKillAt);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Set only in the child, so the parent's own calls are never counted.
      drelPatchSetOperationHook(killAt);
      _exit(apply(patch) == DRELPATCH_APPLIED ? 0 : 1);
    }
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(snapshot(install), wanted);
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    // The parent recovers as the next start would; the tree must then be exactly the old one or
    // the new one.
    EXPECT_GE(drelPatchRecover(install.c_str(), record), 0);
    EXPECT_FALSE(drelPatchJournalPresent(install.c_str()));
    Tree now = snapshot(install);
    bool isOld = now == old, isNew = now == wanted;
    EXPECT_TRUE(isOld || isNew);
    sawOld += isOld;
    sawNew += isNew;
    // install is put back from the untouched copy for the next k.
    fs::remove_all(install);
    fs::copy(pristine, install, fs::copy_options::recursive);
  }
  // More than five kills must have left the old tree, and at least one the new tree.
  EXPECT_GT(sawOld, 5);
  EXPECT_GT(sawNew, 0);
}

// A journal found at start-up is undone before anything else.
TEST_F(Patch, ApplyingUndoesAnEarlierJournalFirst) {
  fs::path patch = save(pwBuild({}, diff(), seed));
  // A journal in the apply phase naming stray.txt as added, with the file and its .drelnew both
  // present.
  writeFile(install / "update.journal", bytesOf("DRELJOURNAL 1\nphase apply\nadd stray.txt\nend\n"));
  writeFile(install / "stray.txt", bytesOf("half-made"));
  writeFile(install / "stray.txt.drelnew", bytesOf("half-made"));
  EXPECT_TRUE(drelPatchJournalPresent(install.c_str()));
  // Apply undoes that journal first, reporting ept0015, then applies the patch; stray.txt and its
  // .drelnew are gone, as the comparison with fresh shows.
  EXPECT_EQ(apply(patch), DRELPATCH_APPLIED);
  EXPECT_EQ(codes(), std::vector<std::string>{"ept0015"});
  EXPECT_EQ(snapshot(install), snapshot(fresh));
  // a journal that does not read stays, and the patch is not applied
  writeFile(install / "update.journal", bytesOf("DRELJOURNAL 1\nphase apply\nadd ../x\nend\n"));
  // A journal naming a path that climbs out of install cannot be read: it stays, ept0016 is
  // reported and the patch is not applied.
  gCalls.clear();
  EXPECT_EQ(apply(patch), DRELPATCH_NOT_APPLIED);
  EXPECT_EQ(codes(), std::vector<std::string>{"ept0016"});
  EXPECT_TRUE(drelPatchJournalPresent(install.c_str()));
}

// The program: a key pair, then a patch between two trees that the
// updater, given the printed public key, applies.
TEST_F(Patch, TheProgramMakesKeysAndPatches) {
  fs::path key = root / "release.key", out = root / "tool.rtp";
  // PATCHWRITE is the program's path; --keygen writes the key file and prints the public key,
  // whose first 64 characters are read as hex.
  std::string keygen = std::string(PATCHWRITE) + " --keygen " + key.string() + " > " + (root / "pub").string();
  ASSERT_EQ(std::system(keygen.c_str()), 0);
  std::string pubHex(64, ' ');
  std::ifstream(root / "pub").read(pubHex.data(), 64);
  drelPatchSettings s{};
  Bytes pub = unhex(pubHex);
  ASSERT_EQ(pub.size(), 32u);
  std::memcpy(s.publicKey, pub.data(), 32);
  // Version checking on at 3.7, the --from version the writer is given below.
  s.checkVersion = true;
  s.major = 3;
  s.minor = 7;
  drelPatchConfigure(&s);
  std::string write = std::string(PATCHWRITE) + " --key " + key.string() + " --from 3.7 --to 3.8 " +
                      install.string() + " " + fresh.string() + " " + out.string() + " > /dev/null";
  ASSERT_EQ(std::system(write.c_str()), 0);
  EXPECT_EQ(apply(out), DRELPATCH_APPLIED);
  EXPECT_EQ(snapshot(install), snapshot(fresh));
  // A --from that is not a version must make the program exit nonzero.
  std::string bad = std::string(PATCHWRITE) + " --key " + key.string() + " --from x " + install.string() + " " +
                    fresh.string() + " " + out.string() + " 2> /dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0);
}

// Every message code the library reports has its English text in the
// sample data's update.ini.
TEST(PatchTexts, EveryCodeHasItsSampleText) {
  // Reads the [PatchEnglish] section as key and text split at the first '='; carriage returns are
  // dropped so the file reads the same with either line ending.
  std::ifstream in(DREL_SOURCE_DIR "/data/sample/update.ini");
  std::string line, section;
  std::map<std::string, std::string> patch;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') section = line;
    else if (section == "[PatchEnglish]" && line.find('=') != std::string::npos)
      patch[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
  }
  // Every code from EPT_COMMAND_LINE to EPT_LINK, as ept and four digits; operator[] turns a
  // missing key into an empty string, which fails.
  for (int code = EPT_COMMAND_LINE; code <= EPT_LINK; code++) {
    char key[16];
    std::snprintf(key, sizeof key, "ept%04d", code);
    EXPECT_FALSE(patch[key].empty()) << key;
  }
  for (const char* key : {"note001", "note002", "result1", "result2", "result3"}) EXPECT_FALSE(patch[key].empty()) << key;
}

// RFC 8032, section 7.1, tests 1 to 3.
TEST(Ed25519, SignsAndVerifiesTheStandardVectors) {
  struct Vector {
    const char *secret, *pub, *msg, *sig;
  } vectors[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
  };
  for (const Vector& v : vectors) {
    // Each vector: the public key derived from the secret, a signature equal to the given one, and
    // verification of it.
    Bytes secret = unhex(v.secret), pub = unhex(v.pub), msg = unhex(v.msg), sig = unhex(v.sig);
    uint8_t derived[32], made[64];
    ASSERT_TRUE(hostEd25519Public(secret.data(), derived));
    EXPECT_EQ(Bytes(derived, derived + 32), pub);
    ASSERT_TRUE(hostEd25519Sign(secret.data(), msg.data(), msg.size(), made));
    EXPECT_EQ(Bytes(made, made + 64), sig);
    EXPECT_TRUE(hostEd25519Verify(pub.data(), msg.data(), msg.size(), sig.data()));
    // One bit of the signature flipped must fail, and with that bit restored a message one byte
    // longer must fail too.
    sig[63] ^= 0x01;
    EXPECT_FALSE(hostEd25519Verify(pub.data(), msg.data(), msg.size(), sig.data()));
    msg.push_back(0);
    sig[63] ^= 0x01;
    EXPECT_FALSE(hostEd25519Verify(pub.data(), msg.data(), msg.size(), sig.data()));
  }
}

TEST(Sha256, DigestsTheStandardMessages) {
  uint8_t out[32];
  // A three-byte message and a zero-length one, each digest compared whole.
  hostSha256("abc", 3, out);
  EXPECT_EQ(Bytes(out, out + 32), unhex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  hostSha256("", 0, out);
  EXPECT_EQ(Bytes(out, out + 32), unhex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

}  // namespace
