// What the driver loader learns about libraries on disk.
//
// The system directory is the directory from which the dynamic linker loads
// the system GL library (libGL.so.1); finding it loads that library, which
// then stays loaded. A file's last-write time is given as a Windows FILETIME
// (100 ns units since 1601) and its version comes from the numbers after
// ".so." in the name of the file a link points to ("libGL.so.1.7.0" is
// 1.7.0.0). Full path names are absolute and lexically tidied; case is kept.
#pragma once
#include <cstddef>
#include <cstdint>

// Length of the directory written to out (no trailing slash); 0 when there is
// none or it does not fit.
size_t hostLibSystemDirectory(char* out, size_t size);
// Tests: use dir as the system directory; null goes back to the linker's.
void hostLibSystemDirectoryOverride(const char* dir);

// 1 when the file exists and opens for reading; fills its last-write time.
int hostFileLastWriteTime(const char* path, uint32_t* high, uint32_t* low);
// 1 when the file name carries a version: most and least significant words.
int hostLibFileVersion(const char* path, uint32_t* ms, uint32_t* ls);
// Length of the full path written to out; 0 when it does not fit.
size_t hostFullPathName(const char* path, char* out, size_t size);
