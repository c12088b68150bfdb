// The health bar of a boss or of the last object the player hit: its state,
// and that state in instant saves.
#pragma once
#include <cstdint>

struct KLGOB;
struct klSaveStream;
struct ztResourceRecord;

struct drelHealthBarState {
  float timeLeft;   // the bar shows while positive
  float value, maximum;
  int32_t boss;
  ztResourceRecord* texture;   // "alienhealth"
};
// The bar's state as it stands; the set replaces it whole.
const drelHealthBarState* drelGetHealthBar(void);
void drelSetHealthBar(const drelHealthBarState& state);
void drelSetHealthBarTexture(ztResourceRecord* texture);   // the menus' start-up and shutdown

// Shows gob's hitpoints: up to a maximum of 200 as the absolute amount
// (0.005 a point), above as the share of the maximum. The bar shows for
// 0.5 s, a boss's until hidden; a gob with none left replaces the value
// shown but neither restarts the bar nor changes whose it is.
void drelShowHealthBar(KLGOB* gob);
void drelHideBossHealthBar(void);
// Once a frame: the time left falls unless the bar is a boss's.
void drelHealthBarDraw(void);
// Time left, value, maximum and boss as 4 bytes each, then the texture's
// name. The load changes nothing on a failed stream, nor in a check.
int drelHealthBarSave(klSaveStream* stream);
int drelHealthBarLoad(klSaveStream* stream);
