/*
 * Keeps the registries the kinds fill at start-up: type ranges mapped to set-up functions, each
 * class's operations (passed on through drelGobClassStore), and per-class HUD drawers and answers,
 * plus per-play-mode cut-scene and save-point functions. drelKindsReset empties all of them and
 * registration then adds entries. The Find functions answer null, or an all-null answers record,
 * for anything unregistered or out of range. Ranges never share a type, so a type finds at most
 * one set-up.
 */
#include "drel/drelkinds.h"

#include <cstring>


namespace {

// An inclusive range of types, first to last, and the set-up that runs for each of them.
struct SetupRange {
  int first, last;
  drelSetupFn setup;
};

// Core registers about a dozen ranges and the kinds some hundred.
constexpr int kMaxRanges = 256;
// Only the first rangeCount entries are live, and registration stops at kMaxRanges.
SetupRange ranges[kMaxRanges];
int rangeCount;
drelHudFn huds[DREL_GOBCLASS_COUNT];
drelCutSceneFn cutScenes[DREL_PLAYMODE_COUNT];
drelSavePointFn savePoints[DREL_PLAYMODE_COUNT];
drelKindAnswers answers[DREL_GOBCLASS_COUNT];

// The operation slots a row fills, as the class table's bits.
uint16_t filledSlots(const drelGobClass& ops) {
  // The operations are listed in bit order, so entry i is bit i of the mask; a row with only think
  // and onDamage set gives 0x22.
  const void* slots[DREL_OP_COUNT] = {
      (void*)ops.playerThink, (void*)ops.think,        (void*)ops.forceField,  (void*)ops.onCustomKey,
      (void*)ops.onHear,      (void*)ops.onDamage,     (void*)ops.unused6,     (void*)ops.onCollision,
      (void*)ops.onShotLanded, (void*)ops.onDestroy,   (void*)ops.onStep,      (void*)ops.onAnimLoop,
      (void*)ops.saveState,   (void*)ops.loadState};
  uint16_t mask = 0;
  for (int i = 0; i < DREL_OP_COUNT; i++)
    if (slots[i]) mask |= (uint16_t)(1u << i);
  return mask;
}

}  // namespace

void drelKindsReset(void) {
  rangeCount = 0;
  drelGobClassClearAll();
  memset(huds, 0, sizeof huds);
  memset(cutScenes, 0, sizeof cutScenes);
  memset(savePoints, 0, sizeof savePoints);
  memset(answers, 0, sizeof answers);
}

int drelKindsSetup(int first, int last, drelSetupFn setup) {
  // Refuses a reversed range, a null set-up or a full table, then any range that shares a type
  // with an earlier one: 10–20 after 15–30 is refused because 10 <= 30 and 15 <= 20.
  if (first > last || !setup || rangeCount == kMaxRanges) return 0;
  for (int i = 0; i < rangeCount; i++)
    if (first <= ranges[i].last && ranges[i].first <= last) return 0;
  ranges[rangeCount++] = {first, last, setup};
  return 1;
}

int drelKindsSetupRow(int factoryRow, drelSetupFn setup) {
  // All of the row or nothing.
  int before = rangeCount;
  // Resetting rangeCount to before removes the ranges of this row that were already added when a
  // later one is refused; a row with no range at all answers 0.
  for (const drelFactoryRange& r : drelFactoryRanges) {
    if (r.row != factoryRow) continue;
    if (!drelKindsSetup(r.first, r.last, setup)) {
      rangeCount = before;
      return 0;
    }
  }
  return rangeCount > before;
}

drelSetupFn drelKindsFindSetup(int type) {
  for (int i = 0; i < rangeCount; i++)
    if (type >= ranges[i].first && type <= ranges[i].last) return ranges[i].setup;
  return nullptr;
}

int drelKindsClass(int classId, const drelGobClass& ops) {
  if (classId < 0 || classId >= DREL_GOBCLASS_COUNT) return 0;
  // Any bit outside the class's slots refuses the row: slots 0x02 and a row filling 0x22 leave
  // 0x20.
  if (filledSlots(ops) & ~drelGobClassSlots[classId]) return 0;
  drelGobClassStore(classId, ops);
  return 1;
}

int drelKindsHud(int classId, drelHudFn draw) {
  if (classId < 0 || classId >= DREL_GOBCLASS_COUNT) return 0;
  // A null draw clears the class's drawer.
  huds[classId] = draw;
  return 1;
}

drelHudFn drelKindsFindHud(int classId) {
  return classId >= 0 && classId < DREL_GOBCLASS_COUNT ? huds[classId] : nullptr;
}

int drelKindsPlayMode(int mode, drelCutSceneFn cutSceneAllowed, drelSavePointFn savePoint) {
  if (mode < 0 || mode >= DREL_PLAYMODE_COUNT) return 0;
  cutScenes[mode] = cutSceneAllowed;
  savePoints[mode] = savePoint;
  return 1;
}

drelCutSceneFn drelKindsFindCutScene(int mode) {
  return mode >= 0 && mode < DREL_PLAYMODE_COUNT ? cutScenes[mode] : nullptr;
}

drelSavePointFn drelKindsFindSavePoint(int mode) {
  return mode >= 0 && mode < DREL_PLAYMODE_COUNT ? savePoints[mode] : nullptr;
}

int drelKindsAnswer(int classId, const drelKindAnswers& a) {
  if (classId < 0 || classId >= DREL_GOBCLASS_COUNT) return 0;
  answers[classId] = a;
  return 1;
}

const drelKindAnswers& drelKindsFindAnswers(int classId) {
  // A static all-null record, so an id out of range still gets a reference that stays valid.
  static const drelKindAnswers none = {};
  return classId >= 0 && classId < DREL_GOBCLASS_COUNT ? answers[classId] : none;
}
