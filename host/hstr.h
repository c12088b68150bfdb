// Text compares as the original platform's run-time made them in its C
// locale: ASCII letters fold to lower case, every other byte stands as it is.
#pragma once
#include <cstddef>

// c with an ASCII capital folded to lower case.
char hostFoldCase(char c);

// Below 0, 0 or above 0 as a sorts before, equal to or after b.
int hostCaseCompare(const char* a, const char* b);
// The same over at most n bytes: texts equal that far compare equal.
int hostCaseCompareN(const char* a, const char* b, size_t n);
