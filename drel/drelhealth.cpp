#include "drel/drelhealth.h"

#include "kelm/klsave.h"

drelHealthBarState drelHealthBar;

void drelHideBossHealthBar(void) { drelHealthBar.timeLeft = 0; }

namespace {
constexpr klSaveField barSaved[] = {
    KL_SAVE_WORD(drelHealthBarState, timeLeft), KL_SAVE_WORD(drelHealthBarState, value),
    KL_SAVE_WORD(drelHealthBarState, maximum),  KL_SAVE_WORD(drelHealthBarState, boss),
    KL_SAVE_RESOURCE_OF(drelHealthBarState, texture, ".tex"), KL_SAVE_END};
}  // namespace

int drelHealthBarSave(klSaveStream* s) { return klSaveWriteFields(s, &drelHealthBar, barSaved); }

int drelHealthBarLoad(klSaveStream* s) {
  drelHealthBarState b{};
  if (!klSaveReadFields(s, &b, barSaved)) return 0;
  if (!klSaveIsCheck(s)) drelHealthBar = b;
  return 1;
}
