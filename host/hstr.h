// Text compares as the original platform's run-time made them in its C
// locale: ASCII letters fold to lower case, every other byte stands as it is.
#pragma once

// Below 0, 0 or above 0 as a sorts before, equal to or after b.
int hostCaseCompare(const char* a, const char* b);
