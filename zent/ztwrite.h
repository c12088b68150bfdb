// Files the game reads and writes by path. Paths use '\' or '/' between
// directories, and each part matches without regard to case. Whole files
// the game writes go to a temporary file beside them that is then renamed
// over the old one, so that a failed write leaves the old file; the missing
// directories of a relative path are made first.
#pragma once
#include <cstddef>
#include <cstdio>

// 1 on success.
int ztWriteWholeFile(const char* path, const void* data, size_t size);
// At start-up: removes the temporary files that writes cut short (a killed
// process) left in the game's directory and its "save" folder.
void ztRemoveStaleWrites(void);

// Opens like fopen (for reading the file must exist under some spelling);
// null when it cannot. ztFileClose closes it: 0 on success, as fclose.
FILE* ztFileOpen(const char* path, const char* mode);
int   ztFileClose(FILE* f);
