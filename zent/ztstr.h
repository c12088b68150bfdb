// Helpers for 8-bit and 16-bit (char16_t) strings. 16-bit texts are UTF-16
// code units ending with a 0 unit. Copies come from the counted allocator.
#pragma once
#include <cstddef>

#include "zent/ztmem.h"

char*     ztStrDup(const char* s, const char* file, int line);
char16_t* ztStrDupW(const char16_t* s, const char* file, int line);
char16_t* ztStrNCpyW(char16_t* dst, const char16_t* src, int n);
char16_t* ztStrCpyW(char16_t* dst, const char16_t* src);
int       ztStrLenW(const char16_t* s);
int       ztIsSpaceW(char16_t c);
char16_t  ztCharToWide(char c);
void      ztWideToNarrow(char* dst, const char16_t* src, int n);
void      ztNarrowToWide(char16_t* dst, const char* src, int n);

// Compares as the platform does everywhere (ASCII letters fold to lower
// case): below 0, 0 or above 0 as a sorts before, equal to or after b.
int  ztStrCaseCmp(const char* a, const char* b);
int  ztStrNCaseCmp(const char* a, const char* b, size_t n);   // at most n bytes
char ztCharToLower(char c);
