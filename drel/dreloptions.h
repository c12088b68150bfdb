// The player's settings and the small files beside the progress: the look
// and turn options, the two option scripts the options menu writes
// (save\opt.lua and save\keys.lua, run again at start-up), the auto-save a
// new level start leaves, and the furthest movie reached (save\movie.sav).
//
// Every file is written whole through a temporary file renamed over the old
// one, so a failed write leaves the old file as it was. The scripts are
// written in the C locale whatever the program's locale, and hold finite
// numbers only: a sensitivity that is not finite is refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "drel/drelgametab.h"

void drelOptionsInit(void);   // the start values; the scene start-up calls it
// The two look inversions (+1 normal, -1 reversed), read by the characters'
// look code, and the flag drelOptionsHaveBeenSet sets.
float drelGetLookInversion(void);
float drelGetSniperLookInversion(void);
int drelGetOptionsSetFlag(void);

void drelOptionsHaveBeenSet(int on);
void drelReverseUpDown(int on);
void drelReverseSniperUpDown(int on);
int drelGetReverseUpDown(void);         // 1 when reversed
int drelGetSniperReverseUpDown(void);
// Stores s and sets the two turning (looking) axes to scale s*s + 0.05,
// exponents 1.0 and 0.8; a value whose scale is not finite is refused with
// a console line and changes nothing.
void drelSetTurnSensitivity(float s);
float drelGetTurnSensitivity(void);
void drelSetLookSensitivity(float s);
float drelGetLookSensitivity(void);
// 4*s*s + 0.1 of the turn (look) sensitivity: the characters' keyboard
// turning (looking) rates are multiplied by it.
float drelGetTurnFactor(void);
float drelGetLookFactor(void);

// The texts of the two scripts as they are written.
std::string drelOptionsScript(void);
// For every command, key 1 then key 2 when it is a key (>= 0) or forced
// unbound (-2); a command without a name is written by its number.
std::string drelKeysScript(void);
// 1 when the file was written. The script functions drop the answer: a
// write that fails leaves the old file and shows nothing.
int drelWriteOptions(void);
int drelWriteControlSettings(void);
void drelSaveOptions(void);
void drelSaveControlSettings(void);

// save\auto.sav with the current difficulty; a written file forgets the
// last instant save, so that a restart continues from here. 1 when written.
int drelWriteAutoSave(int level, int checkpoint);
void drelSetAutoSave(int level, int checkpoint);
// 1, the stored level and checkpoint (and the difficulty taken over) when
// the file reads as an auto-save; else 0 and both left as they were.
int drelGetAutoSave(int* level, int* checkpoint);

// The movie file's text: the bytes up to the first line end or zero byte,
// at most DREL_MOVIE_TEXT of them, a carriage return before the line end
// dropped. out holds DREL_MOVIE_TEXT + 1 bytes; the length is returned.
enum { DREL_MOVIE_TEXT = 62 };
size_t drelParseMovie(const uint8_t* bytes, size_t size, char* out);
// Records "%02d%s" of the movie when it sorts after the stored text (bytes
// compared unsigned, a prefix first). A number outside 0-99, a name with a
// line end or a text longer than DREL_MOVIE_TEXT is refused with a console
// line, since it would not read back as written. 1 when the file was written.
int drelRecordMovie(int number, const char* name);
void drelSaveMovie(int number, const char* name);
// The stored text (a buffer shared by the calls), or null when there is no
// file.
const char* drelGetSavedMovie(void);

int drelGetVMUSaveFileBlockSize(void);   // 12
int drelVMUStatus(int unit);             // -2

// The name of the last instant save made or loaded (at most
// DREL_INSTANT_NAME_MAX characters, drel/drelinstant.h): a restart loads it
// again. Null or "" clears it, and so does a name a save would refuse (too
// long, or outside the save folder; with a console line); the getter answers
// null when there is none.
void drelSetLastSaveFile(const char* name);
const char* drelGetLastSaveFile(void);
