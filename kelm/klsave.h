// Saving and loading the object trees: a seekable byte stream over a file
// or over memory, little-endian readers and writers of the engine's fields,
// the handle generations, and scenes with every object and component.
// Records hold pointers, so everything goes field by field.
//
// A stream's error is sticky: after the first failed read, write or seek
// every later one fails too, reads give zero bytes, and the caller looks at
// the result of its last step (or klSaveFailed) once. Saves are outside
// data: every count is checked before anything is allocated, and a record
// that fails is freed whole before the game sees it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kelm/klmath.h"
#include "zent/kllist.h"

struct KLGOB;
struct KLSCENE;
struct klContact;
struct ztResourceRecord;

struct klSaveStream;

// Reading from size bytes that stay the caller's while the stream is open.
klSaveStream* klSaveOpenMemory(const void* data, size_t size);
// Writing into memory the stream owns; klSaveGetData shows it.
klSaveStream* klSaveOpenMemoryWrite(void);
// A file by the game's path. "rb" reads and "r+b" updates the file in
// place; "wb" collects the bytes and puts them in place as a whole file at
// klSaveClose, so that a failed save leaves the old file. Null when the
// file does not open.
klSaveStream* klSaveOpenFile(const char* path, const char* mode);
// 1 when every step succeeded (and a "wb" file was put in place).
int klSaveClose(klSaveStream* stream);
const uint8_t* klSaveGetData(const klSaveStream* stream, size_t* size);
// A check reads everything the way a load does and changes nothing: the
// handle generations, scenes and live objects stay as they are, each object
// is read into a scratch record that is freed again (after the game's hook
// has read its part), and a handle the load would refuse fails the check.
void klSaveSetCheck(klSaveStream* stream, int on);
int klSaveIsCheck(const klSaveStream* stream);
int klSaveFailed(const klSaveStream* stream);
long klSaveTell(const klSaveStream* stream);
int klSaveSeek(klSaveStream* stream, long position);  // from the start; not past the end
int klSaveSeekEnd(klSaveStream* stream);

// Each answers 1, or 0 once the stream has failed or when it is null; a
// read that answers 0 fills its buffer with zeros.
int klSaveRead(klSaveStream* stream, void* buffer, size_t n);
int klSaveWrite(klSaveStream* stream, const void* buffer, size_t n);
int klSaveReadU8(klSaveStream* stream, uint8_t* v);
int klSaveReadU16(klSaveStream* stream, uint16_t* v);
int klSaveReadU32(klSaveStream* stream, uint32_t* v);  // also for int32_t and float fields, below
int klSaveReadI32(klSaveStream* stream, int32_t* v);
int klSaveReadFloat(klSaveStream* stream, float* v);  // the 4 bytes as they were, NaN too
int klSaveWriteU8(klSaveStream* stream, uint8_t v);
int klSaveWriteU16(klSaveStream* stream, uint16_t v);
int klSaveWriteU32(klSaveStream* stream, uint32_t v);
int klSaveWriteFloat(klSaveStream* stream, float v);

int klSaveReadVector(klSaveStream* stream, fvector* v);
int klSaveWriteVector(klSaveStream* stream, const fvector* v);
int klSaveReadVec4(klSaveStream* stream, klVec4* v);
int klSaveWriteVec4(klSaveStream* stream, const klVec4* v);
int klSaveReadQuat(klSaveStream* stream, quaternion* q);  // w first
int klSaveWriteQuat(klSaveStream* stream, const quaternion* q);
int klSaveReadMatrix(klSaveStream* stream, klMatrix* m);
int klSaveWriteMatrix(klSaveStream* stream, const klMatrix* m);
int klSaveReadMatrix3(klSaveStream* stream, klMatrix3* m);
int klSaveWriteMatrix3(klSaveStream* stream, const klMatrix3* m);

// Reads up to and including a NUL; keeps size - 1 characters, terminated,
// and drops the rest. A stream that ends before the NUL fails.
int klSaveReadString(klSaveStream* stream, char* buffer, int size);
int klSaveWriteString(klSaveStream* stream, const char* text);
int klSaveWriteStringN(klSaveStream* stream, const char* text, int n);  // at most n characters, then the NUL

// A list: capacity, count, then count items. The reader empties the list,
// fails for a capacity or count above maxCount or a count above the
// capacity, reserves the capacity and appends what the item reader gives.
// An item reader that fails frees what it made of that item.
typedef int (*klSaveItemWriter)(klSaveStream* stream, klListItem item);
typedef int (*klSaveItemReader)(klSaveStream* stream, klListItem* item);
int klSaveWriteList(klSaveStream* stream, const klList* list, klSaveItemWriter writer);
int klSaveReadList(klSaveStream* stream, klList* list, klSaveItemReader reader, int maxCount);
int klSaveWriteHandleItem(klSaveStream* stream, klListItem item);
int klSaveReadHandleItem(klSaveStream* stream, klListItem* item);

// A resource by its name, empty for none. Reading: ".tex" through the
// texture table, other extensions through klResourceLookup; nothing is
// loaded, and a name that no longer exists gives null. Names above 16
// characters fail.
int klSaveWriteResource(klSaveStream* stream, const ztResourceRecord* record);
int klSaveReadResource(klSaveStream* stream, ztResourceRecord** record, const char* ext);

int klSaveWriteContact(klSaveStream* stream, const klContact* contact);
int klSaveReadContact(klSaveStream* stream, klContact* contact);

// The 2048 handle generations. Reading begins a load: it deletes and
// flushes every live object, so that none shares a handle with a loaded
// one, then sets the generations; 0, changing nothing, inside a walk over
// objects or for a short stream.
int klSaveWriteHandles(klSaveStream* stream);
int klSaveReadHandles(klSaveStream* stream);

// A scene's floor height, gravity and objects, each root's tree depth
// first. Reading replaces the scene's roots with the saved ones; on a
// failure the objects read before the bad one stay. A check needs no scene.
int klSaveWriteScene(klSaveStream* stream, KLSCENE* scene);
int klSaveReadScene(klSaveStream* stream, KLSCENE* scene);

// One object with its components, then the game's part (drelHookGobSave,
// drelHookGobLoad). The reader gives the object, attached to its saved
// parent or to the scene's roots, or null (always, in a check).
int klSaveWriteGob(klSaveStream* stream, KLGOB* gob);
KLGOB* klSaveReadGob(klSaveStream* stream, KLSCENE* scene);
