// For the host layer's own files (the registry), named by system paths:
// the whole-file write of host/hfile.h without the case-insensitive search.
#pragma once
#include <cstddef>

int hostFileReplace(const char* path, const void* data, size_t size);
// Writes all n bytes to fd, again after an interruption; 1 on success.
int hostWriteAll(int fd, const void* data, size_t n);
