/*
 * Keeps one progress record in memory, zeroed and registered with the platform by
 * drelCreateEmptyGame, and the current level beside it. Save points are found by their level and
 * checkpoint bytes. drelSavePoint appends a new entry, or rewrites the existing one when forced,
 * and then hands it to the writer the play mode's kind provides, which fills the state bytes from
 * the player object. drelParseAutoSave checks the size, the mark word and every range before
 * giving out level, checkpoint and difficulty, and drelReadAutoSave feeds it the file's bytes.
 */
#include "drel/drelprogress.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "klu/kluconsole.h"
#include "zent/ztbytes.h"
#include "zent/ztinput.h"
#include "zent/ztwrite.h"

static drelGameProgress progress;
const char drelAutoSaveFile[] = "save\\auto.sav";

namespace {

// -1 for none; kept outside the record, so it is not part of what the platform holds.
int currentLevel = -1;

// Levels and checkpoints compare as signed bytes, so that no checkpoint
// (0xFFFF) meets an entry's 0xFF.
int findCurrent(void) {
  // Example: level 3 with checkpoint 0xFFFF gives (3, -1), which matches an entry whose bytes are
  // 3 and 0xFF.
  const int8_t level = (int8_t)currentLevel, checkpoint = (int8_t)progress.checkpoint;
  // Bounded by the table size too, so a count larger than the table cannot read past it.
  for (int i = 0; i < progress.count && i < DREL_SAVED_POINTS; i++) {
    const uint8_t* b = progress.points[i].bytes;
    if ((int8_t)b[DREL_SP_LEVEL] == level && (int8_t)b[DREL_SP_CHECKPOINT] == checkpoint) return i;
  }
  return -1;
}

// Only the header and the current level are reset; the table's bytes stay, and a count of 1 leaves
// entry 0 as the only one searched.
void resetHead(void) {
  currentLevel = -1;
  progress.version = DREL_PROGRESS_VERSION;
  progress.checkpoint = DREL_NO_CHECKPOINT;
  progress.count = 1;
}

}  // namespace

void drelCreateEmptyGame(void) {
  memset(&progress, 0, sizeof progress);
  resetHead();
  // Entry 0 starts as level 1 checkpoint 11 with no state (zeroed), so drelFindCurrentSavedPoint
  // gives null for it until it is written.
  progress.points[0].bytes[DREL_SP_LEVEL] = 1;
  progress.points[0].bytes[DREL_SP_CHECKPOINT] = 11;
  ztRegisterGameData(&progress, (int)sizeof progress);
}

int drelLoadGame(void) {
  resetHead();
  return 1;
}

int drelSavePoint(int force) {
  int i = findCurrent();
  // An existing entry is left as it was and 0 returned unless force is set.
  if (i >= 0 && !force) return 0;
  if (i < 0) {
    if (progress.count >= DREL_SAVED_POINTS) {
      kluConsolePrint("Save point of level %d checkpoint %d refused: all %d are taken", currentLevel,
                       (int)(int16_t)progress.checkpoint, DREL_SAVED_POINTS);
      return 0;
    }
    i = progress.count++;
    // Level and checkpoint are stored as their low byte; findCurrent and the getters read them
    // back signed.
    progress.points[i].bytes[DREL_SP_LEVEL] = (uint8_t)currentLevel;
    progress.points[i].bytes[DREL_SP_CHECKPOINT] = (uint8_t)progress.checkpoint;
  }
  drelSavedPoint* point = &progress.points[i];
  // Hyde keeps no state of his own: the Doctor's is what a level start
  // gives back, so it is written from the Doctor's object.
  int mode = drelGetPlayMode();
  KLGOB* player = drelGetPlayerGob();
  if (player && mode == PLAYMODE_HYDE) {
    mode = PLAYMODE_DOC;
    player = drelGetPlayModePlayerGob(PLAYMODE_DOC);
  }
  // With no player object the entry is still kept, marked as holding no state, and 1 is returned.
  point->bytes[DREL_SP_HASSTATE] = player ? 1 : 0;
  if (!player) return 1;
  // A kind without a writer leaves the state bytes as they were.
  if (drelSavePointFn write = drelKindsFindSavePoint(mode)) write(player, point);
  return 1;
}

int drelSavedPointCount(const uint8_t* p) {
  // Example: 0x3FFF has bit 0x2000 set, so it reads 0x3FFF - 0x4000 = -1; 0xC005 reads 5.
  const int v = ztReadU16(p) & 0x3fff;
  return v & 0x2000 ? v - 0x4000 : v;
}

drelSavedPoint* drelFindCurrentSavedPoint(void) {
  int i = findCurrent();
  return i >= 0 && progress.points[i].bytes[DREL_SP_HASSTATE] ? &progress.points[i] : nullptr;
}

const drelGameProgress* drelGetProgress(void) { return &progress; }
// Bounded by the table size, not by the count.
drelSavedPoint* drelGetSavedPointAt(int i) { return i >= 0 && i < DREL_SAVED_POINTS ? &progress.points[i] : nullptr; }

int drelGetNumberSavedPoints(void) { return progress.count; }

int drelGetSavePointLevel(int i) {
  return i >= 0 && i < progress.count ? (int8_t)progress.points[i].bytes[DREL_SP_LEVEL] : -1;
}

int drelGetSavedPointCheckpoint(int i) {
  return i >= 0 && i < progress.count ? (int8_t)progress.points[i].bytes[DREL_SP_CHECKPOINT] : -1;
}

int drelGetCurrentLevel(void) { return currentLevel; }
void drelSetCurrentLevel(int level) { currentLevel = level; }
int drelGetCurrentCheckpoint(void) { return progress.checkpoint; }
// Stored in 16 bits: -1 becomes 0xFFFF, DREL_NO_CHECKPOINT, and then reads back as 65535.
void drelSetCurrentCheckpoint(int checkpoint) { progress.checkpoint = (uint16_t)checkpoint; }

int drelParseAutoSave(const uint8_t* bytes, size_t size, drelAutoSave* out) {
  // drelReadAutoSave reads one byte extra, so a longer file arrives with a size of 21 and is
  // refused here.
  if (!bytes || size != DREL_AUTOSAVE_SIZE) return 0;
  if (ztReadU32(bytes + DREL_AUTOSAVE_MARK) != 0) return 0;
  drelAutoSave a;
  a.level = ztReadI32(bytes + DREL_AUTOSAVE_LEVEL);
  a.checkpoint = ztReadI32(bytes + DREL_AUTOSAVE_CHECKPOINT);
  a.difficulty = ztReadF32(bytes + DREL_AUTOSAVE_DIFFICULTY);
  if (a.level < 0 || a.level > 127 || a.checkpoint < 0 || a.checkpoint > 49) return 0;
  // Written as a negated test so that a NaN difficulty fails it.
  if (!(a.difficulty >= DREL_DIFFICULTY_MIN && a.difficulty <= DREL_DIFFICULTY_MAX)) return 0;
  *out = a;
  return 1;
}

int drelReadAutoSave(drelAutoSave* out) {
  FILE* f = ztFileOpen(drelAutoSaveFile, "rb");
  if (!f) return 0;
  // One byte more than the file should hold, so that a longer file shows.
  uint8_t bytes[DREL_AUTOSAVE_SIZE + 1];
  size_t n = fread(bytes, 1, sizeof bytes, f);
  ztFileClose(f);
  return drelParseAutoSave(bytes, n, out);
}
