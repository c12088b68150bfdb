// Saving and loading the object trees: a seekable byte stream over a file
// or over memory, little-endian readers and writers of the engine's fields,
// the handle generations, and scenes with every object and component.
// Records hold pointers, so everything goes field by field, as the table
// beside each record describes (klSaveField, below).
//
// A stream's error is sticky: after the first failed read, write or seek
// every later one fails too, reads give zero bytes, and the caller looks at
// the result of its last step (or klSaveFailed) once. Saves are outside
// data: every count is checked before anything is allocated, and a record
// that fails is freed whole before the game sees it. The first failure is
// kept with its reason, the field it stopped at and the object being
// written or read, for the message that refuses the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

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
// From the start; not past the end. A negative position fails the stream
// as a value out of range: the way a reader refuses a value it does not take.
int klSaveSeek(klSaveStream* stream, long position);
int klSaveSeekEnd(klSaveStream* stream);

// Why a stream failed, each reason its own text in klSaveDescribe.
enum klSaveError : uint8_t {
  KL_SAVE_OK,
  KL_SAVE_CUT,           // the bytes end before the field does
  KL_SAVE_NOT_FINITE,    // a float of a place, a speed or a time that is not finite
  KL_SAVE_OUT_OF_RANGE,  // an index, count, enumeration or flag the code cannot take
  KL_SAVE_NAME_LONG,     // a name above 16 characters
  KL_SAVE_BAD_MARK,      // a presence byte other than 0 and 3
  KL_SAVE_BAD_HANDLE,    // an object handle the load cannot give its object
  KL_SAVE_NO_MEMORY,
  KL_SAVE_IO,            // the file did not read, write or seek
  KL_SAVE_REFUSED,       // the caller's own reason (klSaveRefuse)
};
// Each fails the stream (unless it failed before) and answers 0; the
// reason of klSaveRefuse and the field are texts that live as long as the
// program.
int klSaveFail(klSaveStream* stream, klSaveError error, const char* field = nullptr);
int klSaveRefuse(klSaveStream* stream, const char* why);
// The object the stream writes or reads now (null: none), named in the
// description of a failure; klSaveWriteGob and klSaveReadGob set it.
void klSaveSetObject(klSaveStream* stream, const char* name, uint32_t handle);
enum : uint32_t { KL_SAVE_NO_HANDLE = 0xffffffffu };   // not known (yet)
// The first failure in one line, for instance "a number that is not
// finite in 'position' of object 'crate' (handle 0x00010003)"; empty
// while the stream has not failed.
const char* klSaveDescribe(const klSaveStream* stream, char* out, size_t size);

// Each answers 1, or 0 once the stream has failed or when it is null; a
// read that answers 0 fills its buffer with zeros.
int klSaveRead(klSaveStream* stream, void* buffer, size_t n);
int klSaveWrite(klSaveStream* stream, const void* buffer, size_t n);
int klSaveReadU8(klSaveStream* stream, uint8_t* v);
int klSaveReadU16(klSaveStream* stream, uint16_t* v);
int klSaveReadU32(klSaveStream* stream, uint32_t* v);  // also for int32_t and float fields, below
int klSaveReadI32(klSaveStream* stream, int32_t* v);
int klSaveReadFloat(klSaveStream* stream, float* v);  // the 4 bytes as they were, NaN too
// A float that becomes a place, a speed or a time: one that is not finite
// fails the stream (and reads 0). The vector, quaternion and matrix
// readers below read their floats so.
int klSaveReadFiniteFloat(klSaveStream* stream, float* v);
// A word that the code uses as an index, a count or an enumeration: one
// outside lo to hi fails the stream (and reads lo).
int klSaveReadI32In(klSaveStream* stream, int32_t* v, int32_t lo, int32_t hi);
// The index of a sound, slot or animation of an object, or -1 for none:
// a model counts its slots and animations in 16 bits and an object holds
// at most 2048 sounds, so an index beyond 65535 can only be damage.
int klSaveReadIndex(klSaveStream* stream, int32_t* v);
int klSaveWriteU8(klSaveStream* stream, uint8_t v);
int klSaveWriteU16(klSaveStream* stream, uint16_t v);
int klSaveWriteU32(klSaveStream* stream, uint32_t v);
int klSaveWriteFloat(klSaveStream* stream, float v);
int klSaveWriteFiniteFloat(klSaveStream* stream, float v);  // klSaveReadFiniteFloat's twin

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

// A record's saved fields: a table of these beside the record, in the
// order of the stream, ended by KL_SAVE_END, walked by klSaveWriteFields
// and klSaveReadFields for the engine's components and the game's records
// alike. Numbers go as their bytes, little-endian, whatever their C type:
// a 32-bit word is an unsigned, a signed or a float field.
enum klSaveForm : uint8_t {
  KL_SAVE_STOP,      // the end of a table
  KL_SAVE_BYTES,     // count bytes
  KL_SAVE_HALVES,    // count 16-bit values
  KL_SAVE_WORDS,     // count 32-bit values
  KL_SAVE_HANDLES,   // a klList of handles (klSaveWriteList of handle items)
  KL_SAVE_RESOURCE,  // a ztResourceRecord* by name (klSaveWriteResource); more is the extension
  KL_SAVE_NAME,      // a char array of count: at most 16 characters then a NUL; what fits is kept
  KL_SAVE_RECORD,    // a record inside the record; more is its table
  KL_SAVE_FLOATS,    // count 32-bit floats; a value that is not finite fails the read
  KL_SAVE_RANGED,    // a signed 32-bit value; one outside the range in keep fails the read
};

struct klSaveField {
  uint16_t offset;
  uint8_t form;
  uint8_t count;
  uint32_t keep;     // the bits of a 16- or 32-bit value that go either way
  const void* more;
  const char* name;  // the C field's, for the message that refuses a file
};

// Writing takes the bits kept of each value; reading fills the fields in
// place and fails for a name above 16 characters, a list above 2048
// handles, a float field that is not finite or a ranged word outside its
// range (the code indexes with it). Reading into a null record reads the
// bytes, checks them and keeps nothing. The writer applies the reader's
// test of each float and ranged value, so that what it writes reads back:
// a value the reader would refuse fails the writing stream at its field.
int klSaveWriteFields(klSaveStream* stream, const void* record, const klSaveField* fields);
int klSaveReadFields(klSaveStream* stream, void* record, const klSaveField* fields);

// Descriptions of the fields of record type T; the size of the C field is
// checked against the form when the table is compiled.
bool klSaveSizeMismatch(void);  // never defined nor constant: a mismatch does not compile
constexpr uint8_t klSaveSized(size_t have, size_t want, uint8_t count) {
  return have == want ? count : (klSaveSizeMismatch(), count);
}
#define KL_SAVE_AT(T, f) ((uint16_t)offsetof(T, f))
#define KL_SAVE_SIZEOF(T, f) sizeof(((T*)nullptr)->f)
#define KL_SAVE_BYTES_OF(T, f, n) \
  klSaveField{KL_SAVE_AT(T, f), KL_SAVE_BYTES, klSaveSized(KL_SAVE_SIZEOF(T, f), (n), (n)), 0xffffffffu, nullptr, #f}
#define KL_SAVE_HALF(T, f) \
  klSaveField{KL_SAVE_AT(T, f), KL_SAVE_HALVES, klSaveSized(KL_SAVE_SIZEOF(T, f), 2, 1), 0xffffffffu, nullptr, #f}
#define KL_SAVE_HALF_KEEP(T, f, keep) \
  klSaveField{KL_SAVE_AT(T, f), KL_SAVE_HALVES, klSaveSized(KL_SAVE_SIZEOF(T, f), 2, 1), (keep), nullptr, #f}
// Words of a float type (a float, a vector, an orientation, arrays of
// them) are floats, which must be finite.
template <class F>
constexpr uint8_t klSaveWordForm(void) {
  using E = std::remove_cv_t<std::remove_all_extents_t<F>>;
  return std::is_same_v<E, float> || std::is_same_v<E, fvector> || std::is_same_v<E, quaternion> ||
                 std::is_same_v<E, klVec4> || std::is_same_v<E, klMatrix> || std::is_same_v<E, klMatrix3>
             ? KL_SAVE_FLOATS
             : KL_SAVE_WORDS;
}
#define KL_SAVE_WORD(T, f) KL_SAVE_WORDS_OF(T, f, 1)
#define KL_SAVE_WORDS_OF(T, f, n)                                                                    \
  klSaveField{KL_SAVE_AT(T, f), klSaveWordForm<decltype(((T*)nullptr)->f)>(),                        \
              klSaveSized(KL_SAVE_SIZEOF(T, f), 4 * (n), (n)), 0xffffffffu, nullptr, #f}
// A signed word from lo to hi (each within 16 bits), as an index or an
// enumeration the code relies on.
constexpr uint32_t klSaveRange(int32_t lo, int32_t hi) {
  return lo >= INT16_MIN && hi <= INT16_MAX && lo <= hi ? (uint32_t)(uint16_t)lo | (uint32_t)(uint16_t)hi << 16
                                                        : (klSaveSizeMismatch(), 0u);
}
inline int32_t klSaveRangeLow(const klSaveField* f) { return (int16_t)(f->keep & 0xffffu); }
inline int32_t klSaveRangeHigh(const klSaveField* f) { return (int16_t)(f->keep >> 16); }
#define KL_SAVE_WORD_IN(T, f, lo, hi) \
  klSaveField{KL_SAVE_AT(T, f), KL_SAVE_RANGED, klSaveSized(KL_SAVE_SIZEOF(T, f), 4, 1), klSaveRange((lo), (hi)), \
              nullptr, #f}
// A count that the code steps by one, or -1: kept far from int's limits.
enum { KL_SAVE_COUNTER_MAX = INT16_MAX };
#define KL_SAVE_COUNTER(T, f) KL_SAVE_WORD_IN(T, f, -1, KL_SAVE_COUNTER_MAX)
// A model's slot index or -1 (a model counts its slots in 16 signed bits).
#define KL_SAVE_SLOT_INDEX(T, f) KL_SAVE_WORD_IN(T, f, -1, INT16_MAX)
#define KL_SAVE_WORD_KEEP(T, f, keep) \
  klSaveField{KL_SAVE_AT(T, f), KL_SAVE_WORDS, klSaveSized(KL_SAVE_SIZEOF(T, f), 4, 1), (keep), nullptr, #f}
#define KL_SAVE_VECTOR(T, f) KL_SAVE_WORDS_OF(T, f, 3)
#define KL_SAVE_QUAD(T, f) KL_SAVE_WORDS_OF(T, f, 4)  // a klVec4, or a quaternion w first
#define KL_SAVE_HANDLE_LIST(T, f) \
  klSaveField{KL_SAVE_AT(T, f), KL_SAVE_HANDLES, klSaveSized(KL_SAVE_SIZEOF(T, f), sizeof(klList), 1), 0, nullptr, #f}
#define KL_SAVE_RESOURCE_OF(T, f, ext) \
  klSaveField{KL_SAVE_AT(T, f), KL_SAVE_RESOURCE, klSaveSized(KL_SAVE_SIZEOF(T, f), sizeof(void*), 1), 0, (ext), #f}
#define KL_SAVE_NAME_OF(T, f) \
  klSaveField{KL_SAVE_AT(T, f), KL_SAVE_NAME, (uint8_t)KL_SAVE_SIZEOF(T, f), 0, nullptr, #f}
#define KL_SAVE_RECORD_OF(T, f, table) klSaveField{KL_SAVE_AT(T, f), KL_SAVE_RECORD, 1, 0, (table), #f}
#define KL_SAVE_END klSaveField{0, KL_SAVE_STOP, 0, 0, nullptr, nullptr}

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
