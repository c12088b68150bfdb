// 8-bit and 16-bit string helpers. 16-bit texts are UTF-16 code units,
// always char16_t, ending with a 0 unit.
#include <cstring>

#include "zent/ztstr.h"

#include "host/hstr.h"

char* ztStrDup(const char* s, const char* file, int line) {
  // The count includes the terminating 0, so the copy carries it.
  size_t n = strlen(s) + 1;
  char* d = (char*)ztMalloc(n, 0, file, line, "ztStrDup");
  if (d) memcpy(d, s, n);
  return d;
}

char16_t* ztStrDupW(const char16_t* s, const char* file, int line) {
  size_t n = (size_t)ztStrLenW(s) + 1;
  // The byte count is units times two; for example "ab" is 3 units and 6 bytes. On a null
  // allocation nothing is copied and null is returned.
  char16_t* d = (char16_t*)ztMalloc(n * 2, 0, file, line, "ztStrDupW");
  if (d) memcpy(d, s, n * 2);
  return d;
}

char16_t* ztStrNCpyW(char16_t* dst, const char16_t* src, int n) {
  // Copies at most n units and stops after the 0 unit. A source of n or more units leaves dst
  // unterminated, and there is no padding.
  for (int i = 0; i < n; i++) {
    dst[i] = src[i];
    if (!src[i]) break;
  }
  return dst;
}

char16_t* ztStrCpyW(char16_t* dst, const char16_t* src) {
  int i = 0;
  while ((dst[i] = src[i]) != 0) i++;
  return dst;
}

int ztStrLenW(const char16_t* s) {
  int n = 0;
  while (s[n]) n++;
  return n;
}

int ztIsSpaceW(char16_t c) { return c == 32 || c == 10; }

// Going through unsigned char maps bytes 128..255 to units 128..255 without sign extension.
char16_t ztCharToWide(char c) { return (char16_t)(unsigned char)c; }

void ztWideToNarrow(char* dst, const char16_t* src, int n) {
  for (int i = 0; i < n; i++) {
    // Only the low byte is kept, so 0x0141 becomes 0x41.
    dst[i] = (char)(src[i] & 0xff);
    if (!src[i]) break;
  }
}

void ztNarrowToWide(char16_t* dst, const char* src, int n) {
  for (int i = 0; i < n; i++) {
    dst[i] = (char16_t)(unsigned char)src[i];
    if (!src[i]) break;
  }
}

int ztStrCaseCmp(const char* a, const char* b) { return hostCaseCompare(a, b); }
int ztStrNCaseCmp(const char* a, const char* b, size_t n) { return hostCaseCompareN(a, b, n); }
char ztCharToLower(char c) { return hostFoldCase(c); }
