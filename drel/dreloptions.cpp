/*
 * Keeps the player's option settings in one file-level struct and writes them, the key bindings,
 * an autosave point and a movie record into files under save. Options and keys are written as
 * script text through to_chars, so the process locale never changes the output. The autosave is a
 * fixed little-endian byte record that its own parser must accept before it is written. The movie
 * file holds one line, a two-digit number followed by a name, replaced only by text that sorts
 * higher.
 */
#include "drel/dreloptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "drel/drelinstant.h"
#include "drel/drelmode.h"
#include "drel/drelprogress.h"
#include "kelm/klcommand.h"
#include "klu/kluconsole.h"
#include "zent/ztwrite.h"

// Reset to start values by drelOptionsInit; all getters and setters below read and write this one
// struct.
static drelOptionSettings opts;

namespace {

const char kOptionsFile[] = "save\\opt.lua";
const char kKeysFile[] = "save\\keys.lua";
const char kMovieFile[] = "save\\movie.sav";

char drelLastSaveFile[DREL_INSTANT_NAME_MAX + 1];
// Filled by readMovie; the pointer drelGetSavedMovie returns is overwritten by the next read.
char movieText[DREL_MOVIE_TEXT + 2];   // shared by the movie calls

// "%d" and "%f" as the C locale prints them, whatever the process locale:
// the script reader wants a point. Six decimals, correctly rounded, as the
// C library's "%f" gives them.
void appendWhole(std::string* out, int v) {
  // 16 bytes hold any int, -2147483648 being 11 characters.
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, r.ptr);
}

void appendReal(std::string* out, float v) {
  if (!std::isfinite(v)) v = 0.0f;   // the scripts hold finite numbers only
  char buf[64];
  // The largest float, about 3.4e38, is 39 digits; with a sign, a point and six decimals that is
  // 47 characters, well within 64.
  auto r = std::to_chars(buf, buf + sizeof buf, (double)v, std::chars_format::fixed, 6);
  out->append(buf, r.ptr);
}

bool setSensitivity(float s, float* field, int axis, int sniperAxis, const char* what) {
  // Both s² + 0.05 and the factor the getters return, 4s² + 0.1, must be finite. s = 0.5 gives 0.3
  // and 1.1, while a huge s overflows s² to infinity and is refused with the field and axes
  // unchanged.
  const float scale = s * s + 0.05f;
  if (!std::isfinite(scale) || !std::isfinite(4.0f * s * s + 0.1f)) {
    kluConsolePrint("%s refused: the sensitivity is not a finite number", what);
    return false;
  }
  *field = s;
  klConfigureAxis(axis, scale, 1.0f, 0.0f);
  klConfigureAxis(sniperAxis, scale, 0.8f, 0.0f);
  return true;
}

void appendBinding(std::string* out, const char* command, int index, int key) {
  // A negative key other than DREL_COM_KEY_FORCEUNBOUND writes nothing; a forced unbinding is
  // written so that it takes effect.
  if (key < 0 && key != DREL_COM_KEY_FORCEUNBOUND) return;   // unbound: the default keys stay
  out->append(command);
  out->push_back('(');
  if (index < DREL_COMMAND_NAMES) out->append(drelCommandNames[index]);
  else appendWhole(out, index);   // no script constant names it
  out->push_back(',');
  appendWhole(out, key);
  out->append(")\n");
}

void putU32(uint8_t* p, uint32_t v) {
  // Little-endian order: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// The stored movie text, or false when there is no file.
bool readMovie(void) {
  FILE* f = ztFileOpen(kMovieFile, "rb");
  if (!f) return false;
  uint8_t bytes[DREL_MOVIE_TEXT + 2];   // room for a line end after the longest text
  size_t n = fread(bytes, 1, sizeof bytes, f);
  ztFileClose(f);
  drelParseMovie(bytes, n, movieText);
  return true;
}

// Bytes compared unsigned, the first difference deciding, a prefix first.
int compareText(const std::string& a, const std::string& b) {
  // For example, "05a" against "05" answers 1, and "05" against "06" answers a negative number.
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  if (int d = memcmp(a.data(), b.data(), n)) return d;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

void drelOptionsInit(void) {
  opts = drelOptionSettings{};
  drelOptionSettingsStartValues(&opts);
}

float drelGetLookInversion(void) { return opts.lookInversion; }
float drelGetSniperLookInversion(void) { return opts.sniperLookInversion; }
int drelGetOptionsSetFlag(void) { return opts.optionsSetFlag; }

void drelOptionsHaveBeenSet(int on) {
  // This only sets the flag; nothing here clears it except drelOptionsInit.
  if (on) opts.optionsSetFlag = 1;
}

void drelReverseUpDown(int on) { opts.lookInversion = on ? -1.0f : 1.0f; }
void drelReverseSniperUpDown(int on) { opts.sniperLookInversion = on ? -1.0f : 1.0f; }
int drelGetReverseUpDown(void) { return opts.lookInversion < 0 ? 1 : 0; }
int drelGetSniperReverseUpDown(void) { return opts.sniperLookInversion < 0 ? 1 : 0; }

void drelSetTurnSensitivity(float s) {
  setSensitivity(s, &opts.turnSensitivity, AXIS_MOUSELEFTRIGHT, AXIS_SMMOUSELEFTRIGHT,
                 "drelSetTurnSensitivity");
}

void drelSetLookSensitivity(float s) {
  setSensitivity(s, &opts.lookSensitivity, AXIS_LOOKUPDOWN, AXIS_SMLOOKUPDOWN, "drelSetLookSensitivity");
}

float drelGetTurnSensitivity(void) { return opts.turnSensitivity; }
float drelGetLookSensitivity(void) { return opts.lookSensitivity; }

float drelGetTurnFactor(void) {
  const float s = opts.turnSensitivity;
  return 4.0f * s * s + 0.1f;
}

float drelGetLookFactor(void) {
  const float s = opts.lookSensitivity;
  return 4.0f * s * s + 0.1f;
}

std::string drelOptionsScript(void) {
  std::string text;
  for (const drelOptionLine& line : drelOptionLines) {
    text.append(line.head);
    if (line.real) appendReal(&text, line.real());
    if (line.whole) appendWhole(&text, line.whole());
    text.append(line.tail);
  }
  return text;
}

std::string drelKeysScript(void) {
  std::string text;
  // Runs until klGetCommand gives null, writing each command's two key slots.
  for (int i = 0; const klCommand* c = klGetCommand(i); i++) {
    appendBinding(&text, "klBindCommandI", i, c->key1);
    appendBinding(&text, "klBindCommandI2", i, c->key2);
  }
  return text;
}

int drelWriteOptions(void) {
  const std::string text = drelOptionsScript();
  return ztWriteWholeFile(kOptionsFile, text.data(), text.size());
}

int drelWriteControlSettings(void) {
  const std::string text = drelKeysScript();
  return ztWriteWholeFile(kKeysFile, text.data(), text.size());
}

void drelSaveOptions(void) { drelWriteOptions(); }
void drelSaveControlSettings(void) { drelWriteControlSettings(); }

int drelWriteAutoSave(int level, int checkpoint) {
  // Unfilled bytes stay zero, and the difficulty's float bits go in through memcpy.
  uint8_t bytes[DREL_AUTOSAVE_SIZE] = {};
  putU32(bytes + DREL_AUTOSAVE_LEVEL, (uint32_t)level);
  putU32(bytes + DREL_AUTOSAVE_CHECKPOINT, (uint32_t)checkpoint);
  // The file keeps the difficulty inside the options' range, which is
  // what its reader takes.
  const float difficulty = std::clamp(drelGetDifficulty(), DREL_DIFFICULTY_MIN, DREL_DIFFICULTY_MAX);
  uint32_t bits;
  memcpy(&bits, &difficulty, sizeof bits);
  putU32(bytes + DREL_AUTOSAVE_DIFFICULTY, bits);
  // What the reader would refuse is not written: the old point stays.
  drelAutoSave check;
  if (!drelParseAutoSave(bytes, sizeof bytes, &check)) {
    kluConsolePrint("drelSetAutoSave(%d, %d) refused: no level and checkpoint a restart can reach", level,
                    checkpoint);
    return 0;
  }
  if (!ztWriteWholeFile(drelAutoSaveFile, bytes, sizeof bytes)) return 0;
  // A written autosave clears the last save name.
  drelSetLastSaveFile(nullptr);
  return 1;
}

void drelSetAutoSave(int level, int checkpoint) { drelWriteAutoSave(level, checkpoint); }

int drelGetAutoSave(int* level, int* checkpoint) {
  drelAutoSave a;
  if (!drelReadAutoSave(&a)) return 0;
  if (level) *level = a.level;
  if (checkpoint) *checkpoint = a.checkpoint;
  // Reading the autosave also sets the difficulty from it.
  drelSetDifficulty(a.difficulty);
  return 1;
}

size_t drelParseMovie(const uint8_t* bytes, size_t size, char* out) {
  size_t n = 0;
  for (size_t i = 0; bytes && i < size && n < DREL_MOVIE_TEXT; i++) {
    const uint8_t c = bytes[i];
    // Stops at a line feed, a NUL, a carriage return followed by a line feed, or after
    // DREL_MOVIE_TEXT characters; a lone carriage return is kept. "07Intro\r\n" gives "07Intro"
    // and 7. out must hold DREL_MOVIE_TEXT + 1 bytes.
    if (c == '\n' || c == 0 || (c == '\r' && i + 1 < size && bytes[i + 1] == '\n')) break;
    out[n++] = (char)c;
  }
  out[n] = 0;
  return n;
}

int drelRecordMovie(int number, const char* name) {
  if (!name) name = "";
  // Two digits plus a name of at most DREL_MOVIE_TEXT - 2 characters fill at most DREL_MOVIE_TEXT,
  // so the stored text reads back whole.
  if (number < 0 || number > 99 || strpbrk(name, "\r\n") || strlen(name) > DREL_MOVIE_TEXT - 2) {
    kluConsolePrint("drelSaveMovie refused: movie %d needs a number 0-99 and a name of one line up to %d "
                    "characters", number, DREL_MOVIE_TEXT - 2);
    return 0;
  }
  std::string text(1, (char)('0' + number / 10));
  text.push_back((char)('0' + number % 10));
  text.append(name);
  // The file is written only when it is absent or the new text sorts higher: "05a" replaces "03x",
  // but "02z" answers 0 and changes nothing.
  if (readMovie() && compareText(movieText, text) >= 0) return 0;
  return ztWriteWholeFile(kMovieFile, text.data(), text.size());
}

void drelSaveMovie(int number, const char* name) { drelRecordMovie(number, name); }

const char* drelGetSavedMovie(void) { return readMovie() ? movieText : nullptr; }

int drelGetVMUSaveFileBlockSize(void) { return 12; }
int drelVMUStatus(int) { return -2; }

void drelSetLastSaveFile(const char* name) {
  // The name is cleared first, so a refused name leaves no last save; copying n + 1 bytes includes
  // the terminator.
  drelLastSaveFile[0] = 0;
  if (!name || !name[0]) return;
  const size_t n = strlen(name);
  if (n > DREL_INSTANT_NAME_MAX) {
    kluConsolePrint("Save name %.40s is longer than %d characters: a restart will not load it", name,
                    DREL_INSTANT_NAME_MAX);
    return;
  }
  if (!drelInstantNameIsSafe(name)) {
    kluConsolePrint("Save name %s is not a name in the save folder: a restart will not load it", name);
    return;
  }
  memcpy(drelLastSaveFile, name, n + 1);
}

const char* drelGetLastSaveFile(void) { return drelLastSaveFile[0] ? drelLastSaveFile : nullptr; }
