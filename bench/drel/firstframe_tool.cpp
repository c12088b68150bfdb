// The game from its entry to the end of its first swapped frame, then exit;
// drel_startup_bench runs it in a fresh copy of the sample data.
#include <cstring>

#include "drel/drelframe.h"
#include "zent/ztmain.h"

namespace {

bool swapped;

// The step after the swap of the first frame ends the run.
void afterFirstSwap(const char* step) {
  if (swapped || strcmp(step, "slow guard") != 0) return;
  swapped = true;
  ztQuit(0);
}

}  // namespace

int main() {
  static char instance;
  drelSetGameTrace(afterFirstSwap);
  WinMain(&instance, nullptr, "", 1);
  return swapped ? 0 : 1;
}
