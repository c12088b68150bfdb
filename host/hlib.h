// Dynamic libraries: load, resolve a symbol, unload.
#pragma once

void*       hostLibOpen(const char* path);          // null on failure
void*       hostLibSym(void* lib, const char* name); // null when absent
void        hostLibClose(void* lib);
const char* hostLibError(void);                     // text of the last failure
