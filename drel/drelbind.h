// What every generated script wrapper shares: the number conversions and
// the script values of records. A script value may outlive its record (an
// object flushed since, a sound of an object gone, a cleared menu's item),
// so a wrapper hands the engine only the records the engine knows as live,
// found without reading the value as an address; any other becomes null.
#pragma once

struct KLGOB;
struct KLSCENE;
struct fvector;

// Toward zero; NaN reads 0 and values beyond an int's range its limit.
int drelBindInt(double d);
// The nearest single-precision value; beyond its range an infinity.
float drelBindFloat(double d);

// The conversions of the wrappers: a script number that is NaN raises
// "<function>: argument N is not a finite number", and so does one that
// is (or rounds to) a float infinity unless the function gives infinity a
// meaning. Fields and variables raise "<field>: value is not a finite
// number" for the same values.
int drelBindIntArg(double d, const char* function, int n);
float drelBindFloatArg(double d, const char* function, int n, int infinite);
int drelBindIntField(double d, const char* field);
float drelBindFloatField(double d, const char* field);

// A vector a function made for a script's vector (an object's own
// position): stored in place only when its three components pass the
// fields' check, else "<function>: result is not a finite number" is raised
// and place stays as it was.
void drelBindStoreVector(fvector* place, const fvector* value, const char* function);

// Raises the variable-assignment type error for a value that reads as nil
// (nil itself, or a value whose record is gone) where a field or variable
// needs a value of type expected: tolua's own test lets nil through.
void drelBindRefuseNil(const char* expected);

// Script values of records that go while scripts still hold them. Such a
// value is never the record's address: it holds the record's kind and what
// names it for as long as it lives (an object's handle, a sound's own
// number, a kept record's number), so that it reads as that record and, once
// the record is gone, as null: also when another record takes its memory or
// its handle slot, or an instant load makes a new one in its place.
enum drelBindKind {
  DREL_BIND_GOB = 1,       // by handle; an instant load ends the values made before it
  DREL_BIND_POSITION,      // an object's own position, by the object's handle, likewise
  DREL_BIND_ORIENTATION,   // an object's own orientation, likewise
  DREL_BIND_SOUND,         // by the slot of the object that lists it and its number
  DREL_BIND_LIGHT,         // a light made for a script: kept from its first value on
  DREL_BIND_MENU,          // kept by the game from creation to freeing
  DREL_BIND_MENUITEM,      // likewise
};
// The value of a live record of that kind (a position or orientation inside
// a live object, a sound listed on one); null for null and for a record of
// no value (a sound listed nowhere, a menu the game does not keep).
void* drelBindValue(const void* record, int kind);
// The live record a value of that kind names, or null; the value is never
// taken for an address.
void* drelBindRecord(void* value, int kind);
// The game keeps each menu and item from its creation to its freeing; a
// record kept again after it was forgotten gets values of its own.
void drelBindKeep(const void* record, int kind);
void drelBindForget(const void* record);
// Every value of an object or of its position or orientation made so far
// reads as null from now on: called when an instant load puts its saved
// handles in place.
void drelBindGobValuesEnd(void);
// An object's value and the object a value names, for the many places that
// hold objects.
inline void* drelBindGobValue(const KLGOB* gob) { return drelBindValue(gob, DREL_BIND_GOB); }
inline KLGOB* drelBindGob(void* p) { return static_cast<KLGOB*>(drelBindRecord(p, DREL_BIND_GOB)); }
KLSCENE* drelBindScene(void* p);

// Playback only of the bytes of a loaded resource, and of no more of them
// than it holds: 1 when data and size pass.
int drelBindPlayBackGuard(const void* data, int size);

// One script function of a package, for tests: its name and its argument
// types in order, an optional one in brackets ("KLGOB, int, [float]").
struct drelBindEntry {
  const char* name;
  const char* args;
};
extern const drelBindEntry drelLuaEngineCatalog[];
extern const int drelLuaEngineCatalog_count;
