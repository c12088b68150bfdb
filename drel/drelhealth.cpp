#include "drel/drelhealth.h"

#include "kelm/klsave.h"

drelHealthBarState drelHealthBar;

void drelHideBossHealthBar(void) { drelHealthBar.timeLeft = 0; }

int drelHealthBarSave(klSaveStream* s) {
  klSaveWriteFloat(s, drelHealthBar.timeLeft);
  klSaveWriteFloat(s, drelHealthBar.value);
  klSaveWriteFloat(s, drelHealthBar.maximum);
  klSaveWriteU32(s, (uint32_t)drelHealthBar.boss);
  return klSaveWriteResource(s, drelHealthBar.texture);
}

int drelHealthBarLoad(klSaveStream* s) {
  drelHealthBarState b{};
  klSaveReadFloat(s, &b.timeLeft);
  klSaveReadFloat(s, &b.value);
  klSaveReadFloat(s, &b.maximum);
  klSaveReadI32(s, &b.boss);
  if (!klSaveReadResource(s, &b.texture, ".tex")) return 0;
  if (!klSaveIsCheck(s)) drelHealthBar = b;
  return 1;
}
