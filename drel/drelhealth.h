// The health bar of a boss or of the last object the player hit: its state,
// and that state in instant saves.
#pragma once
#include <cstdint>

struct klSaveStream;
struct ztResourceRecord;

struct drelHealthBarState {
  float timeLeft;   // the bar shows while positive
  float value, maximum;
  int32_t boss;
  ztResourceRecord* texture;   // "alienhealth"
};
extern drelHealthBarState drelHealthBar;

void drelHideBossHealthBar(void);
void drelHealthBarDraw(void);
// Time left, value, maximum and boss as 4 bytes each, then the texture's
// name. The load changes nothing on a failed stream, nor in a check.
int drelHealthBarSave(klSaveStream* stream);
int drelHealthBarLoad(klSaveStream* stream);
