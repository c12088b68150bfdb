// The script host: the game program's one script state. It opens the state
// with the string and math libraries, reports every script error on the
// console as "lua: ...", replaces print (it prints nothing) and dofile (it
// runs script resources), adds echo, registers the script packages, and
// runs scripts by resource name or as text. All memory of the script library
// goes through the platform's counted allocator. Main thread only.
#pragma once
#include <cstddef>

// A script reference cache uses this for "no reference": the script library
// hands out references from 0 and gives -1 for nil.
enum { DREL_LUA_NOREF = -2 };

void drelLuaInit(void);
// 1 when the script resource exists, has data and its chunk ran without an
// error; 0 when there is no such script or it failed (the error is on the
// console).
int  drelLuaRunScript(const char* name);
void drelLuaDoString(const char* text);

// Script-callable natives.
void drelLuaError(void);    // the error method: "lua: %s" on the console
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
