// The release notes beside a patch the user picks, on any bytes: every line
// reaches the memo whole and alone, the patch is still applied, and no
// error is shown for notes however they read.
#include <cstddef>
#include <cstdint>

#include "tests/updater/fuzztree.h"
#include "updater/upsites.h"

namespace {

// Records what the updater reports; memoReplaceLast and memoRemoveLast trap, so every notes line
// must reach the memo by memoAdd and is never rewritten or dropped afterwards.
class Report : public upReport {
 public:
  std::vector<std::string> memo;
  int errors = 0, applied = 0;
  std::string picked;
  void memoAdd(const std::string& line) override { memo.push_back(line); }
  void memoReplaceLast(const std::string&) override { __builtin_trap(); }
  void memoRemoveLast() override { __builtin_trap(); }
  void status(const std::string&) override {}
  void progress(int64_t, int64_t) override {}
  // Both show and showError count, so any message at all, not only an error, fails the input.
  void show(const std::string&) override { errors++; }
  void showError(const std::string&) override { errors++; }
  // Always hands back the prepared patch path and says yes, so patchFromFile goes on to the notes
  // beside it.
  bool pickFile(const std::string&, const std::string&, std::string* chosen) override {
    *chosen = picked;
    return true;
  }
  void closeEnabled(bool) override {}
  void pump() override {}
  void applyPatch(const std::string&, const std::string&) override { applied++; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzztree::scratch("notes_fuzz");
  fuzztree::make(dir, {{"inst/", {}},
                       {"pick/", {}},
                       {"pick/drel(1)0.rtp", fuzztree::bytes("a patch")},
                       {"pick/drel(1)0.txt", std::vector<uint8_t>(data, data + size)}});
  upSettings s;
  s.installDir = dir + "/inst/";
  s.major = "1";
  s.minor = "0";
  Report report;
  report.picked = dir + "/pick/drel(1)0.rtp";
  upUpdater(s, &report).patchFromFile();

  if (report.errors || report.applied != 1) __builtin_trap();
  // One memo line per newline plus one, less one for a trailing newline: a, newline, b, newline
  // gives 2 breaks, then 1, so 2 memo lines are expected; a zero-length input expects 1.
  size_t breaks = 0;
  for (size_t i = 0; i < size; i++) breaks += data[i] == '\n';
  if (size && data[size - 1] == '\n') breaks--;
  if (report.memo.size() != breaks + 1) __builtin_trap();
  for (const std::string& line : report.memo)
    if (line.find('\n') != std::string::npos) __builtin_trap();
  return 0;
}
