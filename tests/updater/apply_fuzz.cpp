// The patch applier on any bytes, signed here with the target's own key so
// that the fuzzer gets past the signature to the planning, the decoding and
// the writing: a patch that is refused or not applied leaves the
// installation as it was, one that is applied leaves no journal and no file
// of its own beside the ones it made.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/hsign.h"
#include "tests/updater/fuzztree.h"
#include "updater/drelpatch.h"

namespace {

const uint8_t kSeed[32] = {7, 1, 9, 3, 5};

bool leftover(const std::string& rel) {
  auto ends = [&rel](const char* s) {
    size_t n = std::strlen(s);
    return rel.size() >= n && rel.compare(rel.size() - n, n, s) == 0;
  };
  return ends(".drelnew") || ends(".drelold") || rel == DP_JOURNAL || rel == "update.journal.new";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool configured = [] {
    drelPatchSettings s{};
    hostEd25519Public(kSeed, s.publicKey);
    drelPatchConfigure(&s);
    return true;
  }();
  (void)configured;
  const std::string& top = fuzztree::scratch("apply_fuzz");
  hostFsMkdir(top.c_str());
  const std::string dir = top + "/inst", patch = top + "/patch.rtp";
  std::vector<uint8_t> file(data, data + size);
  if (size >= DP_SIG_SIZE) hostEd25519Sign(kSeed, file.data(), size - DP_SIG_SIZE, file.data() + size - DP_SIG_SIZE);
  hostFsReplace(patch.c_str(), file.data(), file.size());
  fuzztree::make(dir, fuzztree::base());

  std::string cmd = "\"" + dir + "\" \"" + patch + "\"";
  unsigned r = drelPatchApply32(cmd.c_str(), nullptr, 1);
  fuzztree::Tree after = fuzztree::read(dir);
  if (r == DRELPATCH_APPLIED) {
    for (const auto& item : after)
      if (leftover(item.first)) __builtin_trap();
  } else if (r == DRELPATCH_REFUSED || r == DRELPATCH_NOT_APPLIED) {
    if (after != fuzztree::base()) __builtin_trap();
  } else {
    __builtin_trap();
  }
  return 0;
}
