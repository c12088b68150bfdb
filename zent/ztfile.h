// Where resources are found: loose files in the search directories, in
// order, then the entries of the four archives opened at start-up.
#pragma once
#include <cstdio>

#include "zent/ztzip.h"

enum { ZT_SEARCH_DIRS = 5, ZT_ARCHIVES = 4 };

// The search directory at position i (0 to 4); the fourth is the language's.
const char* ztSearchDir(int i);

void ztOpenArchives(void);
void ztCloseArchives(void);
ztZipArchive* ztGetArchive(int i);  // the slot in look-up order, or null

// A resource name is a plain relative name: no drive, no leading separator,
// no ".." part, nothing that would leave the game's directories.
int ztIsSafeResourceName(const char* name);

FILE* ztOpenLooseFile(const char* name, const char* ext);
ztZipArchive* ztFindArchiveEntry(const char* name, const char* ext, int* index);
int ztResourceExists(const char* name, const char* ext);
