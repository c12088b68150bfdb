// The script host: the game program's one script state. It opens the state
// with the string and math libraries, registers its own package (the error
// method, which reports every script error on the console as "lua: ...",
// print, which prints nothing, echo, and dofile, which runs script
// resources) and then the other script packages, and runs scripts by
// resource name or as text. All memory of the script library
// goes through the platform's counted allocator. Main thread only.
//
// The host is the one way into the script state: the platform asks it for
// texture options, the engine runs font scripts, reads their widths and
// runs console lines through it (the functions declared in kelm/klhooks.h).
#pragma once
#include <cstddef>

#include "kelm/klhooks.h"

struct ztTexOptions;

// A script reference cache uses this for "no reference": the script library
// hands out references from 0 and gives -1 for nil.
enum { DREL_LUA_NOREF = -2 };

void drelLuaInit(void);
// The game package registers first and opens the binding run-time; the
// game, which sits above the host, hands it over here before drelLuaInit.
// Without one the host opens the run-time itself.
void drelLuaSetGamePackage(int (*open)(void));
// The instant save's two packages, registered after the engine package;
// handed over as the game package is.
void drelLuaSetInstantPackages(int (*save)(void), int (*resolve)(void));
// The host's own package and the engine and platform package (both
// generated from drel/bind); 1.
int drelLuaOpenHost(void);
int drelLuaOpenEngine(void);

// The tag of the script type KLGOB in the current state, taken when
// drelLuaInit has registered the packages.
int drelGobTag(void);

// Runs body(arg) inside one protected call of the script library; what
// drelScript (drel/drelscript.h) does for every caller, which is where its
// rule is told.
int drelLuaProtect(void (*body)(void* arg), void* arg);

// GetTexInfo(name) of the scripts: results 1 to 4 replace the mipmap, clamp
// and no-reduce flags and the blend mode, result 7 says whether fog applies;
// a result that is missing or no number in an integer's range, a missing
// function or an error inside it leaves the option as it was.
void drelLuaGetTexInfo(const char* resourceName, ztTexOptions* options);

// Script-callable natives of the host's package.
void drelLuaError(void);    // the error method: "lua: %s" on the console
void drelLuaPrint(void);    // print(...): nothing
void drelLuaEcho(void);     // echo(text)
void drelLuaDoFile(void);   // dofile(name)

// The script library's memory routine: size 0 frees, else allocates or
// resizes through the counted allocator; null when that fails.
void* drelLuaRealloc(void* block, size_t size);

// Stores text in a record's text field as a copy the record owns, so the
// field never points into a script string the collector may reclaim. own is
// the record's inline buffer the field may point at (never freed; may be
// null). A null text leaves the field null. Free with drelLuaFreeText.
void drelLuaSetText(char** field, const char* own, const char* text);
void drelLuaFreeText(char** field, const char* own);
