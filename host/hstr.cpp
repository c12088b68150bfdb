/*
 * Case-insensitive compares in the C locale: each byte pair is folded, and the walk stops at the
 * first difference or at a shared terminator.
 */
#include "host/hstr.h"

#include <cstdint>

char hostFoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int hostCaseCompareN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    int ca = (unsigned char)hostFoldCase(a[i]), cb = (unsigned char)hostFoldCase(b[i]);
    if (ca != cb || ca == 0) return ca - cb;
  }
  return 0;
}

int hostCaseCompare(const char* a, const char* b) { return hostCaseCompareN(a, b, SIZE_MAX); }
