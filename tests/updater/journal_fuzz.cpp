// The update journal as the next start finds it, on any bytes: recovery
// either finishes or undoes what the journal names, inside the
// installation, or refuses and leaves the journal where it is.
#include <cstddef>
#include <cstdint>

#include "tests/updater/fuzztree.h"
#include "updater/drelpatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzztree::scratch("journal_fuzz");
  // the base tree with what an interrupted update leaves beside it
  fuzztree::Tree tree = fuzztree::base();
  tree["readme.txt.drelold"] = fuzztree::bytes("the old readme\n");
  tree["data/level1.lvl.drelnew"] = fuzztree::bytes("level one, patched");
  tree["data/Maps/"];
  tree["data/Maps/new.map"] = fuzztree::bytes("added");
  tree[DP_JOURNAL] = std::vector<uint8_t>(data, data + size);
  fuzztree::make(dir, tree);

  int r = drelPatchRecover(dir.c_str(), nullptr);
  fuzztree::Tree after = fuzztree::read(dir);
  if (r == 1 && after.count(DP_JOURNAL)) __builtin_trap();  // recovered, yet still in an update
  if (r == -1 && after[DP_JOURNAL] != tree[DP_JOURNAL]) __builtin_trap();  // a refused journal stays as it was
  if (r != 1 && r != -1) __builtin_trap();
  if (r == 1 && drelPatchRecover(dir.c_str(), nullptr) != 0) __builtin_trap();  // nothing left for the next start
  return 0;
}
