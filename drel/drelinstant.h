// Instant save and load: the whole running game in one file (a header with a
// description and a thumbnail, the level and section, the scripts' tables,
// both scenes with every object's record and script fields, and the game's
// global state), the two script packages that drive it, and the script-side
// protocol (LuaTableEnum, FindGlobalFunc, FindTableFunc and the resolve
// table functions the scripts provide).
//
// Files are outside data: a load reads the whole file into memory and
// checks all of it, engine blocks included, before anything changes; a
// refused file leaves the game as it was and says why on the console. A
// save is put in place whole (a temporary file renamed over the old one),
// and only once the load's own check takes its bytes: a save that could
// not load is refused on the console and the older file stays.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lua/lua.h"

struct KLGOB;
struct drelTextElement;
struct klSaveStream;
struct ztResourceRecord;

enum { DREL_INSTANT_VERSION = 7, DREL_INSTANT_NAME_MAX = 15, DREL_INSTANT_DESC_MAX = 127 };

// A save's name (at most 15 characters) names a file of the save folder:
// "save\\name" as it stands, a plain "name" placed there. Any other name
// (another folder, a root, a drive, "." or "..") is refused: 0. path gets
// the file's path ("save\\name").
enum { DREL_INSTANT_PATH_MAX = DREL_INSTANT_NAME_MAX + 6 };
int drelInstantSavePath(const char* name, char path[DREL_INSTANT_PATH_MAX]);
int drelInstantNameIsSafe(const char* name);

// The two frames of a save: the file with its description, then the
// thumbnail. Each answers 1 when the save's file is written; the later
// steps touch only the file the first step of the same save wrote.
int drelInstantSaveWrite(const char* name);
int drelSaveFileSetDesc(const char* name, const char* description);
int drelInstantSaveThumbnail(const char* name);
// edge: a power of two up to 256; pixels: 196608 bytes.
int drelSaveFileSetThumbnail(const char* name, int edge, const uint8_t* pixels);
// 1 and the edge and 196608 bytes when the file shows a thumbnail (its
// edge a power of two up to 256), else 0.
int drelSaveFileGetThumbnail(const char* name, int* edge, uint8_t* pixels);

// The first frame of a load: read, check, then ask for the level change.
int drelInstantLoadBegin(const char* name);   // 1 when the level change is asked for
// Why the bytes would be refused, or null when a load would take them:
// the reason, with the object and field the read stopped at, in a buffer
// the next check reuses. Changes nothing. Every save passes it before its
// file is replaced.
const char* drelInstantCheck(const uint8_t* data, size_t size);
void drelRestartInstantLoad(const char* name);

// The level script's two steps of a load; each acts only in its turn.
void drelGobCreateInstant(void);
void drelGobResolveInstant(void);
int drelInstantLoadPending(void);   // 1 from a load's begin until it resolves
int drelInstantLoadCompleted(void);   // 1 once the last load begun has been read and resolved
// After the level script of every level change: a load that script did not
// finish ends here, whatever stopped it (a script error, another level
// change asked for over the load's). One it read is resolved; one it did
// not read is dropped, with its resolve table, and the console says so.
void drelInstantLevelBuilt(void);

void drelInstantDropLoad(void);   // forgets a load in progress (tests, shutdown)

// The script packages 1 and 2 (generated from drel/bind/packages.tsv) and
// the functions they bind. A name is at most 15 characters of the save
// folder: any other is refused on the console; a null name or description
// is empty. A request refused (a name, or a game that cannot save now)
// says why on the console and drops the tool-tip asked for with it.
int drelLuaOpenInstantSave(void);
int drelLuaOpenInstantResolve(void);
void drelStartInstantSave(const char* name, const char* description);
void drelStartInstantLoad(const char* name);
int drelSaveFileExists(const char* name);   // 1 when the file opens for reading
// The file's 128 description bytes up to the first zero, in a buffer the
// next call reuses; null when the file does not open.
const char* drelGetSaveFileDesc(const char* name);
int drelCanSaveGameNow(void);   // 0 while a level change is pending
// LuaTableEnum's way back to the game's entry writers: the table, a key, its
// value, the writer and the walk it was handed. Only the writer and walk of
// the walk running now are accepted.
int drelInstantWalkAccepts(lua_Object table, lua_Object key, lua_Object value, void* writer, void* walk);
void drelLuaTableEnumCallback(lua_Object table, lua_Object key, lua_Object value, void* writer, void* walk);
// The object whose handle has the bit pattern of the number, or null.
KLGOB* drelGetGob(float handleBits);

// The load menu's picture and description of a file: a text element of the
// description (stringId -1) or of a tagged text, and the texture
// "screenshot" when the file shows a thumbnail. Hiding also resumes the
// music.
void drelShowInstantSaveScreenShot(const char* name, int stringId);
void drelHideInstantSaveScreenShot(void);
const drelTextElement* drelInstantScreenShotText(void);   // null when none shows
ztResourceRecord* drelInstantScreenShotPicture(void);
