// The game's progress in memory: the current level and checkpoint and the
// save points that carry the player character's state from one level start
// to the next; and the reader of the auto-save file that a restart after a
// death continues from.
#pragma once
#include <cstddef>
#include <cstdint>

#include "drel/drelgametab.h"

enum { DREL_SAVED_POINTS = 62, DREL_PROGRESS_VERSION = 7, DREL_PROGRESS_SIZE = 5256, DREL_NO_CHECKPOINT = 0xFFFF };

// Addressed by byte position (DREL_SP_*): the characters' writers and
// readers own the state part.
struct drelSavedPoint {
  uint8_t bytes[DREL_SP_SIZE];
};

struct drelGameProgress {
  uint8_t version;
  uint16_t checkpoint;   // DREL_NO_CHECKPOINT none
  uint16_t count;        // save points in use
  drelSavedPoint points[DREL_SAVED_POINTS];
  uint8_t spare[42];     // handed to the platform with the rest; stays zero
};
static_assert(sizeof(drelGameProgress) == DREL_PROGRESS_SIZE, "the progress record's size");

// The record as it stands (the one handed to the platform), and an entry of
// its table by index, in use or not (null past the table).
const drelGameProgress* drelGetProgress(void);
drelSavedPoint* drelGetSavedPointAt(int i);

void drelCreateEmptyGame(void);   // also registers the record with the platform
int drelLoadGame(void);           // 1
// A save point for the current level and checkpoint: the first visit's is
// kept unless force is non-zero. A 63rd distinct point is refused with a
// console line; 1 when an entry was written.
int drelSavePoint(int force = 0);
drelSavedPoint* drelFindCurrentSavedPoint(void);   // null unless it holds a state
// A save point's slot count: the low 14 bits of the 16-bit word at p, signed
// (the top two bits are the character's mark).
int drelSavedPointCount(const uint8_t* p);
int drelGetNumberSavedPoints(void);
int drelGetSavePointLevel(int i);        // -1 for an index past the count
int drelGetSavedPointCheckpoint(int i);  // -1 likewise

int drelGetCurrentLevel(void);   // -1 none
void drelSetCurrentLevel(int level);
int drelGetCurrentCheckpoint(void);   // DREL_NO_CHECKPOINT none
void drelSetCurrentCheckpoint(int checkpoint);

struct drelAutoSave {
  int32_t level, checkpoint;
  float difficulty;
};
// The range the options give the difficulty.
constexpr float DREL_DIFFICULTY_MIN = 0.0f, DREL_DIFFICULTY_MAX = 1.0f;
// The 20 bytes of an auto-save file. 0 for any other size, a first word
// other than 0, a level outside 0-127, a checkpoint outside 0-49 or a
// difficulty outside the options' range (or not a number).
int drelParseAutoSave(const uint8_t* bytes, size_t size, drelAutoSave* out);
extern const char drelAutoSaveFile[];   // "save\auto.sav"
// drelAutoSaveFile read and parsed; 0 when it does not open or parse.
int drelReadAutoSave(drelAutoSave* out);
