// What every generated script wrapper shares: the number conversions and
// the checks that a record a script value carries still exists. A script
// value is a bare address that may outlive its record (an object flushed
// since, a sound of an object gone), so a wrapper hands the engine only the
// records the engine knows as live, found without reading the address;
// any other becomes null.
#pragma once

struct KLGOB;
struct KLSCENE;
struct KLGOBSOUND;
struct fvector;
struct quaternion;
struct drelMenu;
struct drelMenuItem;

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

// Raises the variable-assignment type error for a value that reads as nil
// (nil itself, or a value whose record is gone) where a field or variable
// needs a value of type expected: tolua's own test lets nil through.
void drelBindRefuseNil(const char* expected);

// An object's script value names it by handle, never by address: it reads
// as the object while that object lives and as null from its deletion on,
// also when another object takes its handle slot or an instant load
// remakes it (a load makes new values for what it restores).
void* drelBindGobValue(const KLGOB* gob);
KLGOB* drelBindGob(void* p);
// Every object value made so far reads as null from now on: called when an
// instant load puts its saved handles in place.
void drelBindGobValuesEnd(void);
KLSCENE* drelBindScene(void* p);
KLGOBSOUND* drelBindSound(void* p);
// Records that the game frees while scripts may still hold them (menus and
// their items): the game lists each one while it lives, and only a listed
// one of the right kind passes.
enum { DREL_BIND_MENU = 1, DREL_BIND_MENUITEM = 2 };
void drelBindKeep(const void* p, int kind);
void drelBindForget(const void* p);
drelMenu* drelBindMenu(void* p);
drelMenuItem* drelBindMenuItem(void* p);
// Vectors and orientations exist for scripts only as an object's own
// position and orientation.
fvector* drelBindVector(void* p);
quaternion* drelBindQuat(void* p);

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
